// ColorRamp: the lookup against numpy.interp per channel, the point edits
// with growth, negative indices and NaN offsets, the order kept until a
// lookup sorts, and a ramp (with the curves) saved as .tres and loaded back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
// Opaque black is what growth gives new points, and what an empty ramp or an index out of range
// answers.
const Color BLACK(0, 0, 0, 1);

class ColorRampTest : public testing::Test {
protected:
	void SetUp() override { ObjectTypeDB::register_type<ColorRamp>(); }
};

// Reads the offsets in their stored order. It does no lookup and so never sorts, which lets the
// tests see the order before and after one.
std::vector<float> offsets_of(const Ref<ColorRamp> &p_ramp) {
	std::vector<float> out;
	DVector<float> o = p_ramp->get_offsets();
	for (int i = 0; i < o.size(); i++)
		out.push_back(o[i]);
	return out;
}

// Entry i belongs to entry i of offsets_of, provided no lookup sorts the ramp between the two
// calls.
std::vector<Color> colors_of(const Ref<ColorRamp> &p_ramp) {
	std::vector<Color> out;
	DVector<Color> c = p_ramp->get_colors();
	for (int i = 0; i < c.size(); i++)
		out.push_back(c[i]);
	return out;
}

DVector<float> reals(const std::vector<float> &p_values) {
	DVector<float> out;
	for (float v : p_values)
		out.push_back(v);
	return out;
}

DVector<Color> colors(const std::vector<Color> &p_values) {
	DVector<Color> out;
	for (const Color &c : p_values)
		out.push_back(c);
	return out;
}

TEST_F(ColorRampTest, NewRamp) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	EXPECT_EQ(r->get_points_count(), 2);
	// A new ramp runs from black at 0 to white at 1, so 0.5 gives mid grey, and offsets beyond the
	// ends, -3 and 7, take the end colours.
	const std::pair<float, Color> rows[] = {
		{ 0.5f, Color(0.5, 0.5, 0.5, 1) }, { 0, BLACK }, { 1, Color(1, 1, 1, 1) }, { -3, BLACK }, { 7, Color(1, 1, 1, 1) }
	};
	for (const auto &row : rows)
		EXPECT_EQ(r->get_color_at_offset(row.first), row.second) << row.first;
	EXPECT_EQ(r->get_save_type(), "ColorRamp");

	// The stored properties: offsets before colours, both declared REAL.
	List<PropertyInfo> props;
	r->get_property_list(&props);
	std::vector<std::string> stored;
	// Names are collected in list order, so the comparison after the loop checks the order as well
	// as the presence.
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "offsets" || e->get().name == "colors") {
			stored.push_back(e->get().name.utf8().get_data());
			EXPECT_EQ(e->get().type, Variant::REAL);
			EXPECT_EQ(e->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "offsets", "colors" }));
}

TEST_F(ColorRampTest, OrderUntilTheLookup) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	r->add_point(0.5, Color(1, 0, 0, 1));
	// The new point is appended, so it sits at index 2 although its offset lies between the other
	// two.
	EXPECT_EQ(r->get_offset(2), 0.5f);
	// This lookup sorts the points. 0.25 is halfway between black at 0 and red at 0.5, and the red
	// point has moved to index 1.
	EXPECT_EQ(r->get_color_at_offset(0.25), Color(0.5, 0, 0, 1));
	EXPECT_EQ(r->get_offset(1), 0.5f);
	EXPECT_EQ(r->get_offset(2), 1);

	// Edits through the list itself leave the order flag alone.
	r->get_points()[0].offset = 2;
	// The offsets are now 2, 0.5, 1 in that order. With no new sort, 0.75 falls halfway between
	// red at 0.5 and white at 1.
	EXPECT_EQ(r->get_color_at_offset(0.75), Color(1, 0.5, 0.5, 1)); // still searched as sorted
	// Puts the first offset back through the setter, so the lookup that follows works on 0, 0.5, 1
	// again.
	r->set_offset(0, 0);
	EXPECT_EQ(r->get_color_at_offset(0.25), Color(0.5, 0, 0, 1));

	// A shorter colour array keeps the order; a longer one does not.
	r->set_offsets(reals({ 0.75f, 0.25f, 0.5f }));
	// Two colours cut the ramp to two points: the one at 0.5 goes, leaving black at 0.75 and white
	// at 0.25.
	r->set_colors(colors({ BLACK, Color(1, 1, 1, 1) }));
	EXPECT_EQ(offsets_of(r), (std::vector<float>{ 0.75f, 0.25f }));
	EXPECT_EQ(r->get_color_at_offset(0.5), Color(0.5, 0.5, 0.5, 1)); // sorted: white at 0.25, black at 0.75
	EXPECT_EQ(offsets_of(r), (std::vector<float>{ 0.25f, 0.75f }));

	ReportCapture reports;
	Ref<ColorRamp> two = memnew(ColorRamp);
	// Refused, because removal must leave at least two points; the third point added next makes
	// removal possible.
	two->remove_point(0);
	two->add_point(0.5, BLACK);
	two->remove_point(5);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' points.size()<=2 ' is true.", "Index p_index out of size (points.size())." }));
	// No lookup has sorted this ramp, so the point at 0.5 is still last, at index 2.
	two->remove_point(2);
	EXPECT_EQ(offsets_of(two), (std::vector<float>{ 0, 1 }));
}

TEST_F(ColorRampTest, GrowthAndBadIndices) {
	const Color red(1, 0, 0, 1);
	Ref<ColorRamp> r = memnew(ColorRamp);
	// Setting an index past the end grows the ramp from two points to five; the points in between
	// get offset 0 and black.
	r->set_color(4, red);
	EXPECT_EQ(offsets_of(r), (std::vector<float>{ 0, 1, 0, 0, 0 }));
	EXPECT_EQ(colors_of(r), (std::vector<Color>{ BLACK, Color(1, 1, 1, 1), BLACK, BLACK, red }));

	Ref<ColorRamp> o = memnew(ColorRamp);
	o->set_offset(3, 0.7f);
	EXPECT_EQ(offsets_of(o), (std::vector<float>{ 0, 1, 0, 0.7f }));
	EXPECT_EQ(o->get_color(2), BLACK);
	// Growth works from the colour side too: the fifth colour adds a point at offset 0, and the
	// four existing offsets stay.
	o->set_colors(colors({ red, red, red, red, red }));
	EXPECT_EQ(offsets_of(o), (std::vector<float>{ 0, 1, 0, 0.7f, 0 }));

	{
		ReportCapture reports;
		EXPECT_EQ(o->get_offset(9), 0);
		EXPECT_EQ(o->get_color(9), BLACK);
		EXPECT_TRUE(reports.empty()); // past the end answers quietly
	}
	ReportCapture reports;
	// Unlike an index past the end, a negative one is reported, once for each of these four calls,
	// and the two setters neither grow nor change the ramp.
	EXPECT_EQ(o->get_offset(-1), 0);
	EXPECT_EQ(o->get_color(-1), BLACK);
	o->set_offset(-1, 0.5);
	o->set_color(-2, BLACK);
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(reports.reports[0].error, "Condition ' p_index < 0 ' is true. returned: 0");
	EXPECT_EQ(offsets_of(o), (std::vector<float>{ 0, 1, 0, 0.7f, 0 }));
	EXPECT_EQ(colors_of(o), std::vector<Color>(5, red));

	Ref<ColorRamp> none = memnew(ColorRamp);
	// The floor of two points holds for remove_point only; an array setter can empty the ramp.
	none->set_offsets(DVector<float>());
	EXPECT_EQ(none->get_points_count(), 0);
	EXPECT_EQ(none->get_color_at_offset(0.3), BLACK);
	Ref<ColorRamp> one = memnew(ColorRamp);
	one->set_offsets(reals({ 0.3f }));
	one->set_colors(colors({ red }));
	// With a single point there is nothing to blend, so offsets below, at and above 0.3 all give
	// its colour.
	for (float x : { -1.0f, 0.3f, 0.31f, 9.0f })
		EXPECT_EQ(one->get_color_at_offset(x), red) << x;
}

TEST_F(ColorRampTest, NaNOffsetsRefused) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	ReportCapture reports;
	r->set_offset(1, NaN);
	r->add_point(NaN, Color(1, 0, 0, 1));
	r->set_offsets(reals({ 0.25f, NaN, NaN, 0.75f }));
	// One report for each NaN: one from set_offset, one from add_point and two from the array.
	EXPECT_EQ(reports.count(), 4u);
	// The new point in the middle keeps the offset growth gave it.
	EXPECT_EQ(offsets_of(r), (std::vector<float>{ 0.25f, 1, 0, 0.75f }));
	for (float offset : offsets_of(r))
		EXPECT_FALSE(std::isnan(offset));

	// A stored "offsets" array with a NaN loads the rest.
	Ref<ColorRamp> loaded = memnew(ColorRamp);
	bool valid = false;
	loaded->set("offsets", reals({ NaN, 0.5f }), &valid);
	// Refusing one element does not make the property assignment as a whole invalid.
	EXPECT_TRUE(valid);
	EXPECT_EQ(offsets_of(loaded), (std::vector<float>{ 0, 0.5f }));

	// Looking up NaN answers a colour of the ramp and reads nothing outside it.
	Color c = r->get_color_at_offset(NaN);
	// Which point answers is left open; the colour only has to equal one of the ramp's own.
	bool known = false;
	for (const Color &k : colors_of(r))
		known = known || k == c;
	EXPECT_TRUE(known);
}

/* ------------------------------------------------------------ numpy */

const char *const NUMPY_INTERP = R"PY(
import sys
import numpy as np
rows = [[float(x) for x in l.split()] for l in open(sys.argv[1]) if l.strip()]
n = int(rows[0][0])
xp = np.array([r[0] for r in rows[1:1 + n]])
fp = np.array([r[1:5] for r in rows[1:1 + n]])
bad = []
for r in rows[1 + n:]:
    x, got = r[0], np.array(r[1:5])
    want = np.array([np.interp(x, xp, fp[:, k]) for k in range(4)])
    if np.max(np.abs(want - got)) > 1e-6:
        bad.append("x=%r: engine %s numpy %s" % (x, got, want))
print("\n".join(bad) if bad else "OK")
)PY";

// Runs the script on the data and returns what it printed: OK, or a line for each lookup that
// differs by more than 1e-6 in some channel. If python3 cannot start, the text returned can't
// equal the expected OK, so the test fails instead of passing unchecked.
std::string run_python(const TempFolder &p_tmp, const std::string &p_data) {
	p_tmp.write("interp.py", NUMPY_INTERP);
	p_tmp.write("ramp.txt", p_data);
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", p_tmp.at("interp.py"), p_tmp.at("ramp.txt") });
	if (!peer.started)
		return "cannot run python3";
	return peer.out;
}

TEST_F(ColorRampTest, AgainstNumpyInterp) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	// Offsets out of order, with two equal ones, so the ramp has to sort before its answers can
	// match.
	r->set_offsets(reals({ 0.9f, 0.2f, 0.5f, 0.5f, 0.65f }));
	r->set_colors(colors({ Color(0.1, 0.9, 0.3, 1), Color(1, 0, 0, 0.5), Color(0, 1, 0, 1), Color(0, 0, 1, 0), Color(0.25, 0.5, 0.75, 1) }));
	const Color equal_a(0, 1, 0, 1), equal_b(0, 0, 1, 0);
	// The first lookup sorts; numpy gets the order it left, equal offsets included.
	Color at_equal = r->get_color_at_offset(0.5);
	// Either colour at 0.5 is accepted, since the order of equal offsets is not fixed. For the
	// same reason xs goes close to 0.5 on both sides but leaves it out.
	EXPECT_TRUE(at_equal == equal_a || at_equal == equal_b);
	// Read after the lookup on purpose: numpy.interp needs increasing offsets, and before the sort
	// these were not.
	std::vector<float> xp = offsets_of(r);
	std::vector<Color> fp = colors_of(r);

	const float xs[] = { -5, 0, 0.2f, 0.3f, 0.4999f, 0.5001f, 0.55f, 0.65f, 0.7f, 0.8999f, 0.9f, 1, 3 };
	std::ostringstream data;
	// Nine significant digits are enough to write a float and read back the same value.
	data.precision(9);
	// The script uses this count to split the rows: that many points first, then the lookups with
	// the engine's answers.
	data << xp.size() << "\n";
	for (size_t i = 0; i < xp.size(); i++)
		data << xp[i] << " " << fp[i].r << " " << fp[i].g << " " << fp[i].b << " " << fp[i].a << "\n";
	for (float x : xs) {
		Color c = r->get_color_at_offset(x);
		data << x << " " << c.r << " " << c.g << " " << c.b << " " << c.a << "\n";
	}
	TempFolder tmp;
	EXPECT_EQ(run_python(tmp, data.str()), "OK\n");
}

/* ------------------------------------------------------------ .tres */

class StoredResourcesTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	// The curves are loaded from files as well, so the scene types are registered here and not
	// ColorRamp alone.
	void SetUp() override {
		register_scene_types();
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
	}
	void TearDown() override { delete globals; }
};

TEST_F(StoredResourcesTest, RoundTripsThroughTres) {
	Ref<ColorRamp> ramp = memnew(ColorRamp);
	ramp->add_point(0.25, Color(1, 0, 0, 1));
	ASSERT_EQ(ResourceSaver::save("res://ramp.tres", ramp), OK);
	std::string text = tmp.read("project/ramp.tres");
	EXPECT_NE(text.find("type=\"ColorRamp\""), std::string::npos) << text;
	// The setters resize the ramp one after the other, and this pins which of the two arrays the
	// file gives first.
	EXPECT_LT(text.find("offsets"), text.find("colors")) << text;

	Ref<ColorRamp> back = ResourceLoader::load("res://ramp.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	// No lookup came before the save, so the file keeps the order of insertion, with 0.25 last.
	EXPECT_EQ(offsets_of(back), (std::vector<float>{ 0, 1, 0.25f }));
	// The loaded ramp still sorts on its first lookup: 0.125 is halfway between black at 0 and red
	// at 0.25.
	EXPECT_EQ(back->get_color_at_offset(0.125), Color(0.5, 0, 0, 1));

	Ref<Curve2D> c2 = memnew(Curve2D);
	c2->add_point(Vector2(1, 2), Vector2(-1, 0), Vector2(1, 0));
	c2->add_point(Vector2(30, 4));
	c2->set_bake_interval(2);
	Ref<Curve3D> c3 = memnew(Curve3D);
	c3->add_point(Vector3(1, 2, 3));
	c3->add_point(Vector3(4, 5, 6), Vector3(0, 1, 0));
	c3->set_point_tilt(1, 0.5);
	ASSERT_EQ(ResourceSaver::save("res://c2.tres", c2), OK);
	ASSERT_EQ(ResourceSaver::save("res://c3.tres", c3), OK);
	Ref<Curve2D> c2_back = ResourceLoader::load("res://c2.tres", "", true);
	Ref<Curve3D> c3_back = ResourceLoader::load("res://c3.tres", "", true);
	ASSERT_TRUE(c2_back.is_valid() && c3_back.is_valid());
	EXPECT_EQ(c2_back->get_bake_interval(), 2);
	EXPECT_EQ(c2_back->get_point_in(0), Vector2(-1, 0));
	EXPECT_EQ(c2_back->get_point_pos(1), Vector2(30, 4));
	// The lengths are compared exactly, so a point, handle or bake interval that came back changed
	// could show up here.
	EXPECT_EQ(c2_back->get_baked_length(), c2->get_baked_length());
	EXPECT_EQ(c3_back->get_point_count(), 2);
	EXPECT_EQ(c3_back->get_point_in(1), Vector3(0, 1, 0));
	// 0.5 is exact in binary, so it can be compared without a tolerance.
	EXPECT_EQ(c3_back->get_point_tilt(1), 0.5f);
}

} // namespace
