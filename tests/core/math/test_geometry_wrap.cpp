// Geometry's voxel shell, object separation and atlas packing: the shell's
// grid, side order and closure, hollow and separate solids, the grouping of
// faces into objects with its reports, and the atlas layouts of the examples
// with the inputs that allow no layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/math/geometry.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

namespace {

DVector<Face3> faces(std::initializer_list<Face3> p_faces) {
	DVector<Face3> v;
	for (const Face3 &f : p_faces)
		v.push_back(f);
	return v;
}

// The twelve triangles of a box, wound clockwise seen from outside.
void add_box(DVector<Face3> &r_faces, const Vector3 &p_from, const Vector3 &p_to) {
	Vector3 c[8];
	for (int i = 0; i < 8; i++)
		c[i] = Vector3(i & 4 ? p_to.x : p_from.x, i & 2 ? p_to.y : p_from.y, i & 1 ? p_to.z : p_from.z);
	const int quads[6][4] = { { 7, 6, 4, 5 }, { 7, 3, 2, 6 }, { 7, 5, 1, 3 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 }, { 0, 4, 6, 2 } };
	for (const auto &q : quads) {
		r_faces.push_back(Face3(c[q[0]], c[q[1]], c[q[2]]));
		r_faces.push_back(Face3(c[q[2]], c[q[3]], c[q[0]]));
	}
}

// Four faces wound consistently (clockwise seen from outside).
void add_tetrahedron(std::vector<Face3> &r_faces, const Vector3 &p_at) {
	Vector3 a = p_at, b = p_at + Vector3(1, 0, 0), c = p_at + Vector3(0, 1, 0), d = p_at + Vector3(0, 0, 1);
	r_faces.push_back(Face3(a, b, c));
	r_faces.push_back(Face3(a, d, b));
	r_faces.push_back(Face3(a, c, d));
	r_faces.push_back(Face3(b, d, c));
}

DVector<Face3> to_dvector(const std::vector<Face3> &p_faces) {
	DVector<Face3> v;
	for (const Face3 &f : p_faces)
		v.push_back(f);
	return v;
}

bool same_face(const Face3 &p_a, const Face3 &p_b) {
	return p_a.vertex[0] == p_b.vertex[0] && p_a.vertex[1] == p_b.vertex[1] && p_a.vertex[2] == p_b.vertex[2];
}

// Every edge of the shell is run once each way: closed and consistently wound.
bool is_closed(const DVector<Face3> &p_faces) {
	std::map<std::pair<Vector3, Vector3>, int> edges;
	for (int i = 0; i < p_faces.size(); i++) {
		for (int k = 0; k < 3; k++)
			edges[{ p_faces[i].vertex[k], p_faces[i].vertex[(k + 1) % 3] }]++;
	}
	for (const auto &e : edges) {
		auto back = edges.find({ e.first.second, e.first.first });
		if (e.second != 1 || back == edges.end() || back->second != 1)
			return false;
	}
	return true;
}

std::vector<Point2i> points(const Vector<Point2i> &p_v) {
	std::vector<Point2i> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(p_v[i]);
	return out;
}

Vector<Point2i> sizes(std::initializer_list<Point2i> p_sizes) {
	Vector<Point2i> v;
	for (const Point2i &p : p_sizes)
		v.push_back(p);
	return v;
}

} // namespace

TEST(GeometryWrap, NothingToWrap) {
	real_t error = 0;
	EXPECT_EQ(Geometry::wrap_geometry(DVector<Face3>(), &error).size(), 0);
	EXPECT_NEAR(error, Vector3(0.02f, 0.02f, 0.02f).length(), 1e-6);
	EXPECT_EQ(Geometry::wrap_geometry(DVector<Face3>()).size(), 0); // without the error output
}

TEST(GeometryWrap, OneCellGivesItsBoxInSideOrder) {
	const Face3 f(Vector3(0, 0, 0), Vector3(0.5, 0, 0), Vector3(0, 0.5, 0.5));
	real_t error = 0;
	DVector<Face3> shell = Geometry::wrap_geometry(faces({ f }), &error);
	ASSERT_EQ(shell.size(), 12);

	// The grown bounds are the one cell.
	const Vector3 pos(-0.01f, -0.01f, -0.01f);
	const Vector3 vs = Vector3(0.5, 0.5, 0.5) + Vector3(0.02f, 0.02f, 0.02f);
	EXPECT_NEAR(error, vs.length(), 1e-6);
	auto corner = [&](int c) { return Vector3((c >> 2) & 1, (c >> 1) & 1, c & 1) * vs + pos; };
	const int codes[6][4] = { { 7, 6, 4, 5 }, { 7, 3, 2, 6 }, { 7, 5, 1, 3 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 }, { 0, 4, 6, 2 } };
	for (int side = 0; side < 6; side++) {
		const int *q = codes[side];
		EXPECT_TRUE(same_face(shell[side * 2], Face3(corner(q[0]), corner(q[1]), corner(q[2])))) << side;
		EXPECT_TRUE(same_face(shell[side * 2 + 1], Face3(corner(q[2]), corner(q[3]), corner(q[0])))) << side;
	}
	EXPECT_TRUE(is_closed(shell));
	// Outward: every face's plane has the cell's centre under it.
	for (int i = 0; i < shell.size(); i++)
		EXPECT_FALSE(shell[i].get_plane().is_point_over(pos + vs * 0.5)) << i;
}

TEST(GeometryWrap, LongGeometryGetsTwentyCells) {
	const Face3 f(Vector3(0, 0, 0), Vector3(50, 0, 0), Vector3(0, 0.5, 0.5));
	DVector<Face3> shell = Geometry::wrap_geometry(faces({ f }));
	ASSERT_GT(shell.size(), 0);
	const real_t cell = (50 + 0.02f) / 20;
	// Every corner lies on the grid along x, and the shell spans it end to end.
	real_t min_x = 1e9, max_x = -1e9;
	for (int i = 0; i < shell.size(); i++) {
		for (int k = 0; k < 3; k++) {
			real_t x = shell[i].vertex[k].x;
			real_t steps = (x + 0.01f) / cell;
			EXPECT_NEAR(steps, std::round(steps), 1e-3) << x;
			min_x = std::min(min_x, x);
			max_x = std::max(max_x, x);
		}
	}
	EXPECT_NEAR(min_x, -0.01, 1e-4);
	EXPECT_NEAR(max_x, 50.01, 1e-3);
	EXPECT_TRUE(is_closed(shell));
	EXPECT_EQ(shell.size(), 20 * 4 * 2 + 2 * 2); // a 20 x 1 x 1 bar of cells
}

TEST(GeometryWrap, HollowBoxWrapsItsOutside) {
	DVector<Face3> box;
	add_box(box, Vector3(0, 0, 0), Vector3(10, 10, 10));
	DVector<Face3> shell = Geometry::wrap_geometry(box);
	// Eleven cells per axis, all of the outer layer solid: only the grid's own
	// faces are emitted, none between the walls and the enclosed cells.
	EXPECT_EQ(shell.size(), 6 * 11 * 11 * 2);
	EXPECT_TRUE(is_closed(shell));
	for (int i = 0; i < shell.size(); i++) {
		for (int k = 0; k < 3; k++) {
			const Vector3 &v = shell[i].vertex[k];
			bool on_outside = false;
			for (int a = 0; a < 3; a++)
				on_outside = on_outside || std::fabs(v[a] + 0.01f) < 1e-4 || std::fabs(v[a] - 10.01f) < 1e-3;
			ASSERT_TRUE(on_outside) << fmt_vec(v);
		}
	}
}

TEST(GeometryWrap, SeparateSolidsGiveSeparateClosedShells) {
	DVector<Face3> two;
	add_box(two, Vector3(0, 0, 0), Vector3(2, 2, 2));
	add_box(two, Vector3(10, 0, 0), Vector3(12, 2, 2));
	DVector<Face3> shell = Geometry::wrap_geometry(two);
	EXPECT_TRUE(is_closed(shell));
	ReportCapture capture;
	DVector<DVector<Face3>> objects = Geometry::separate_objects(shell);
	EXPECT_TRUE(capture.empty());
	ASSERT_EQ(objects.size(), 2);
	EXPECT_EQ(objects[0].size() + objects[1].size(), shell.size());
}

TEST(GeometrySeparate, TwoTetrahedra) {
	std::vector<Face3> a, b;
	add_tetrahedron(a, Vector3(0, 0, 0));
	add_tetrahedron(b, Vector3(5, 0, 0));
	// Interleaved, b first: objects are numbered by their lowest face index.
	std::vector<Face3> mixed;
	for (int i = 0; i < 4; i++) {
		mixed.push_back(b[i]);
		mixed.push_back(a[i]);
	}
	DVector<DVector<Face3>> objects = Geometry::separate_objects(to_dvector(mixed));
	ASSERT_EQ(objects.size(), 2);
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(same_face(objects[0][i], b[i]));
		EXPECT_TRUE(same_face(objects[1][i], a[i]));
	}
	EXPECT_EQ(objects[0].size(), 4);
	EXPECT_EQ(objects[1].size(), 4);
}

TEST(GeometrySeparate, OpenAndBrokenInput) {
	EXPECT_EQ(Geometry::separate_objects(DVector<Face3>()).size(), 0);
	EXPECT_EQ(Geometry::separate_objects(faces({ Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)) })).size(), 0);

	// Three faces on one edge: one runs it one way, two the other.
	const Vector3 p(0, 0, 0), q(1, 0, 0);
	ReportCapture capture;
	DVector<DVector<Face3>> none = Geometry::separate_objects(faces({ Face3(p, q, Vector3(0, 1, 0)), Face3(q, p, Vector3(0, -1, 0)), Face3(q, p, Vector3(0, 0, 1)) }));
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "already linked\n", "Condition ' error ' is true. returned: DVector< DVector< Face3 > >()" }));

	// The same edge run the same way by both faces links nothing.
	capture.clear();
	EXPECT_EQ(Geometry::separate_objects(faces({ Face3(p, q, Vector3(0, 1, 0)), Face3(p, q, Vector3(0, -1, 0)) })).size(), 0);
	EXPECT_TRUE(capture.empty());

	// A box with one side missing: the four faces at the hole are reached
	// from closed neighbours, reported once each, and left out.
	DVector<Face3> box;
	add_box(box, Vector3(0, 0, 0), Vector3(1, 1, 1));
	DVector<Face3> open;
	for (int i = 2; i < box.size(); i++)
		open.push_back(box[i]);
	capture.clear();
	DVector<DVector<Face3>> objects = Geometry::separate_objects(open);
	ASSERT_EQ(objects.size(), 1);
	EXPECT_EQ(objects[0].size(), 6);
	ASSERT_EQ(capture.count(), 4u);
	for (const Report &r : capture.reports)
		EXPECT_EQ(r.error, "Index p_faces[p_index].links[i].face out of size (len).");
}

TEST(GeometryAtlas, Layouts) {
	const struct {
		const char *name;
		Vector<Point2i> in;
		std::vector<Point2i> positions;
		Point2i size;
	} rows[] = {
		{ "one", sizes({ Point2i(10, 10) }), { Point2i(0, 0) }, Point2i(10, 10) },
		// 8 and 16 wide both have aspect 2: the narrower stays.
		{ "tie", sizes({ Point2i(8, 8), Point2i(4, 4), Point2i(3, 4) }), { Point2i(0, 0), Point2i(0, 8), Point2i(4, 8) }, Point2i(8, 12) },
		// Rectangles after a row's first stack in one column while they stay
		// under its top; the one that rises above moves the column on.
		{ "stack", sizes({ Point2i(3, 2), Point2i(1, 1), Point2i(4, 4), Point2i(2, 2) }), { Point2i(4, 0), Point2i(4, 4), Point2i(0, 0), Point2i(4, 2) }, Point2i(7, 5) },
		{ "zero widths beside others", sizes({ Point2i(0, 3), Point2i(2, 2) }), { Point2i(2, 0), Point2i(0, 0) }, Point2i(2, 3) },
	};
	for (const auto &r : rows) {
		Vector<Point2i> result;
		Point2i size;
		Geometry::make_atlas(r.in, result, size);
		EXPECT_EQ(points(result), r.positions) << r.name;
		EXPECT_EQ(size, r.size) << r.name;
	}
}

TEST(GeometryAtlas, NoLayoutLeavesTheOutputs) {
	const struct {
		const char *name;
		Vector<Point2i> in;
		const char *report;
	} rows[] = {
		{ "empty", Vector<Point2i>(), "Condition ' p_rects.size()==0 ' is true." },
		{ "too wide", sizes({ Point2i(5000, 1) }), "Condition ' best.size()==0 ' is true." },
		{ "all widths 0", sizes({ Point2i(0, 4), Point2i(0, 2) }), "Condition ' best.size()==0 ' is true." },
		{ "all heights 0", sizes({ Point2i(4, 0), Point2i(2, 0) }), "Condition ' best.size()==0 ' is true." },
		{ "negative", sizes({ Point2i(4, 4), Point2i(-2, 1) }), "Condition ' p_rects[i].width < 0 || p_rects[i].height < 0 ' is true." },
		{ "heights past int", sizes({ Point2i(1, 0x7FFFFFFF), Point2i(1, 2) }), "Condition ' height_sum > max_extent ' is true." },
	};
	for (const auto &r : rows) {
		Vector<Point2i> result;
		result.push_back(Point2i(42, 42));
		Point2i size(7, 7);
		ReportCapture capture;
		Geometry::make_atlas(r.in, result, size);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.report })) << r.name;
		EXPECT_EQ(points(result), std::vector<Point2i>({ Point2i(42, 42) })) << r.name;
		EXPECT_EQ(size, Point2i(7, 7)) << r.name;
	}
}
