// The navigation polygon: its stored form, the refusal of polygons that index
// past the vertices (at add_polygon and at load), the index checks of the
// list operations, and the convex partition of outlines with and without
// holes, checked with shapely in Debian's python3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/register_scene_types.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/servers/binding_check.h"
#include "tests/support/peer_process.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

DVector<Vector2> square(float p_x, float p_y, float p_size, bool p_clockwise = false) {
	DVector<Vector2> out;
	out.push_back(Vector2(p_x, p_y));
	if (p_clockwise) {
		out.push_back(Vector2(p_x, p_y + p_size));
		out.push_back(Vector2(p_x + p_size, p_y + p_size));
		out.push_back(Vector2(p_x + p_size, p_y));
	} else {
		out.push_back(Vector2(p_x + p_size, p_y));
		out.push_back(Vector2(p_x + p_size, p_y + p_size));
		out.push_back(Vector2(p_x, p_y + p_size));
	}
	return out;
}

DVector<int> ints(std::initializer_list<int> p_values) {
	DVector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

class NavigationPolygonTest : public testing::Test {
protected:
	SignalTally *tally = nullptr;
	Ref<NavigationPolygon> nav;
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		tally = memnew(SignalTally);
		nav = Ref<NavigationPolygon>(memnew(NavigationPolygon));
		tally->watch(nav.ptr());
	}
	void TearDown() override {
		nav.unref();
		memdelete(tally);
	}
};

TEST_F(NavigationPolygonTest, StoredFormAndItsIndexRefusals) {
	nav->set("vertices", square(0, 0, 4));
	Array polygons;
	polygons.push_back(ints({ 0, 1, 2 }));
	polygons.push_back(ints({ 0, 2, 4 })); // past the vertices: refused
	polygons.push_back(ints({ 0, -1, 2 })); // negative: refused
	polygons.push_back(ints({ 0, 2, 3 }));
	Array outlines;
	outlines.push_back(square(0, 0, 4));
	outlines.push_back(square(1, 1, 1));
	{
		ReportCapture reports;
		nav->set("polygons", polygons);
		EXPECT_EQ(reports.count(), 2u);
	}
	nav->set("outlines", outlines);
	EXPECT_EQ(tally->take(), 0);
	ASSERT_EQ(nav->get_polygon_count(), 2);
	EXPECT_TRUE(same_value(nav->get_polygon(1), ints({ 0, 2, 3 })));
	Array stored = nav->get("polygons");
	ASSERT_EQ(stored.size(), 2);
	EXPECT_EQ(stored[0].get_type(), Variant::INT_ARRAY);
	EXPECT_TRUE(same_value(nav->get("outlines"), outlines));
	EXPECT_TRUE(same_value(nav->get("vertices"), square(0, 0, 4)));

	List<PropertyInfo> props;
	nav->get_property_list(&props);
	int found = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		String name = E->get().name;
		if (name == "vertices" || name == "polygons" || name == "outlines") {
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_NOEDITOR);
			found++;
		}
	}
	EXPECT_EQ(found, 3);

	ReportCapture reports;
	nav->add_polygon(ints({ 3, 4 }));
	EXPECT_EQ(nav->get_polygon_count(), 2);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().function, "add_polygon");
	nav->add_polygon(ints({ 3, 0 }));
	EXPECT_EQ(nav->get_polygon_count(), 3);
}

TEST_F(NavigationPolygonTest, ListOperationsCheckTheirIndices) {
	nav->add_outline(square(0, 0, 1));
	nav->add_outline_at_index(square(5, 5, 1), 0);
	nav->add_outline_at_index(square(9, 9, 1), 2);
	ASSERT_EQ(nav->get_outline_count(), 3);
	EXPECT_TRUE(same_value(nav->get_outline(0), square(5, 5, 1)));
	EXPECT_TRUE(same_value(nav->get_outline(2), square(9, 9, 1)));
	nav->remove_outline(0);
	EXPECT_TRUE(same_value(nav->get_outline(0), square(0, 0, 1)));
	nav->set_outline(1, square(2, 2, 2));
	EXPECT_TRUE(same_value(nav->get_outline(1), square(2, 2, 2)));

	struct Row {
		std::function<void()> act;
		const char *text;
	};
	const char *outline_text = "Index p_idx out of size (outlines.size()).";
	const Row rows[] = {
		{ [&] { EXPECT_EQ(nav->get_polygon(0).size(), 0); }, "Index p_idx out of size (polygons.size())." },
		{ [&] { EXPECT_EQ(nav->get_polygon(-1).size(), 0); }, "Index p_idx out of size (polygons.size())." },
		{ [&] { EXPECT_EQ(nav->get_outline(2).size(), 0); }, outline_text },
		{ [&] { EXPECT_EQ(nav->get_outline(INT_MIN).size(), 0); }, outline_text },
		{ [&] { nav->set_outline(2, square(0, 0, 1)); }, outline_text },
		{ [&] { nav->remove_outline(-1); }, outline_text },
		{ [&] { nav->add_outline_at_index(square(0, 0, 1), 3); }, nullptr },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		ReportCapture reports;
		rows[i].act();
		ASSERT_EQ(reports.count(), 1u);
		if (rows[i].text) {
			EXPECT_EQ(reports.last().error, rows[i].text);
		}
	}
	EXPECT_EQ(nav->get_outline_count(), 2);
	nav->clear_outlines();
	EXPECT_EQ(nav->get_outline_count(), 0);
}

const char *const PARTITION_CHECK = R"PY(
import sys
from functools import reduce
from shapely.geometry import Polygon
# Each case: "outline" lines, then "part" lines, then "end".
cases, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "case":
        cur = {"name": w[1], "outlines": [], "parts": []}
    elif w[0] in ("outline", "part"):
        v = [float(x) for x in w[1:]]
        cur[w[0] + "s"].append(list(zip(v[0::2], v[1::2])))
    elif w[0] == "end":
        cases.append(cur)
bad = []
for c in cases:
    region = reduce(lambda a, b: a.symmetric_difference(b), [Polygon(o) for o in c["outlines"]])
    parts = [Polygon(p) for p in c["parts"]]
    for p in parts:
        if not p.is_valid or abs(p.convex_hull.area - p.area) > 1e-4:
            bad.append(c["name"] + ": a part is not convex")
    for i in range(len(parts)):
        for j in range(i + 1, len(parts)):
            if parts[i].intersection(parts[j]).area > 1e-4:
                bad.append(c["name"] + ": parts %d and %d overlap" % (i, j))
    union = reduce(lambda a, b: a.union(b), parts)
    if abs(union.area - region.area) > 1e-4 or union.symmetric_difference(region).area > 1e-4:
        bad.append(c["name"] + ": union %f, region %f" % (union.area, region.area))
print("\n".join(bad) if bad else "OK")
)PY";

TEST_F(NavigationPolygonTest, PartitionsAgreeWithShapely) {
	struct Case {
		const char *name;
		std::vector<DVector<Vector2>> outlines;
	};
	DVector<Vector2> l_shape;
	for (Vector2 p : { Vector2(0, 0), Vector2(6, 0), Vector2(6, 2), Vector2(2, 2), Vector2(2, 6), Vector2(0, 6) })
		l_shape.push_back(p);
	const Case cases[] = {
		{ "square", { square(0, 0, 10) } },
		{ "clockwise", { square(0, 0, 10, true) } },
		{ "l_shape", { l_shape } },
		{ "disjoint", { square(0, 0, 4), square(10, 0, 4) } },
		{ "hole", { square(0, 0, 10), square(3, 3, 4) } },
		{ "two_holes", { square(0, 0, 20), square(2, 2, 4), square(12, 12, 5, true) } },
		{ "nested", { square(0, 0, 30), square(5, 5, 20), square(10, 10, 10) } },
		{ "touching", { square(0, 0, 4), square(4, 0, 4) } },
	};
	std::ostringstream data;
	data.precision(9);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		nav->clear_outlines();
		for (const DVector<Vector2> &o : c.outlines)
			nav->add_outline(o);
		nav->make_polygons_from_outlines();
		EXPECT_EQ(tally->take(), 1);
		ASSERT_GT(nav->get_polygon_count(), 0);
		EXPECT_EQ(nav->get_outline_count(), (int)c.outlines.size()); // kept
		data << "case " << c.name << "\n";
		for (const DVector<Vector2> &o : c.outlines) {
			data << "outline";
			for (int i = 0; i < o.size(); i++)
				data << " " << o[i].x << " " << o[i].y;
			data << "\n";
		}
		DVector<Vector2> vertices = nav->get_vertices();
		for (int p = 0; p < vertices.size(); p++) {
			for (int q = p + 1; q < vertices.size(); q++)
				EXPECT_NE(vertices[p], vertices[q]); // each point once
		}
		for (int i = 0; i < nav->get_polygon_count(); i++) {
			DVector<int> indices = nav->get_polygon(i);
			data << "part";
			for (int k = 0; k < indices.size(); k++) {
				ASSERT_LT(indices[k], vertices.size());
				data << " " << vertices[indices[k]].x << " " << vertices[indices[k]].y;
			}
			data << "\n";
		}
		data << "end\n";
	}
	TempFolder tmp;
	tmp.write("check.py", PARTITION_CHECK);
	tmp.write("cases.txt", data.str());
	const std::string out = run_peer_merged({ "/usr/bin/python3", tmp.at("check.py"), tmp.at("cases.txt") }).out;
	EXPECT_EQ(out, "OK\n");
}

TEST_F(NavigationPolygonTest, PartitionReplacesHandMadePolygonsAndSkipsNonFiniteOutlines) {
	nav->set_vertices(square(0, 0, 1));
	nav->add_polygon(ints({ 0, 1, 2, 3 }));
	nav->add_outline(square(0, 0, 10));
	DVector<Vector2> broken = square(20, 20, 5);
	broken.set(1, Vector2(NaN, 20));
	nav->add_outline(broken);
	DVector<Vector2> infinite = square(40, 40, 5);
	infinite.set(2, Vector2(INF, 45));
	nav->add_outline(infinite);
	nav->add_outline(square(100, 100, 1).subarray(0, 1)); // two points: no part
	ReportCapture reports;
	nav->make_polygons_from_outlines();
	EXPECT_EQ(reports.count(), 2u);
	EXPECT_EQ(tally->take(), 1);
	DVector<Vector2> vertices = nav->get_vertices();
	EXPECT_EQ(vertices.size(), 4);
	for (int i = 0; i < vertices.size(); i++)
		EXPECT_TRUE(vertices[i].x >= 0 && vertices[i].x <= 10 && vertices[i].y >= 0 && vertices[i].y <= 10);
	ASSERT_EQ(nav->get_polygon_count(), 1);
	EXPECT_EQ(nav->get_polygon(0).size(), 4);
}

TEST_F(NavigationPolygonTest, FailedPartitionKeepsTheOldPolygons) {
	nav->add_outline(square(0, 0, 10));
	nav->make_polygons_from_outlines();
	tally->take();
	DVector<Vector2> before = nav->get_vertices();
	int polygons = nav->get_polygon_count();

	// A hole that crosses its outline's border cannot be bridged.
	nav->add_outline(square(8, 8, 4));
	PrintCapture prints;
	ReportCapture reports;
	nav->make_polygons_from_outlines();
	ASSERT_FALSE(prints.lines.empty());
	EXPECT_EQ(prints.lines.back(), "convex partition failed!");
	EXPECT_EQ(tally->take(), 0);
	EXPECT_TRUE(same_value(nav->get_vertices(), before));
	EXPECT_EQ(nav->get_polygon_count(), polygons);
}

} // namespace
