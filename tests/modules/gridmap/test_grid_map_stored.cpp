// GridMap's stored properties over the recording servers: the packed "cells"
// layout and its order, "data" written back into a fresh grid, the property
// list with its area entries, the area properties' checks, and hostile "data"
// (odd lengths, wrong types, huge or garbage arrays, baked keys naming no
// octant) refused or skipped without harm.
#include <cmath>
#include <random>

#include "tests/modules/gridmap/grid_map_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Builds the packed array that "cells" takes, three ints per cell, so a row can spell out its
// triples inline.
DVector<int> int_array(std::initializer_list<int> p_values) {
	DVector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

// Copies the array a Variant holds into a std::vector, which EXPECT_EQ compares and prints element
// by element.
std::vector<int> ints_of(const Variant &p_value) {
	DVector<int> a = p_value;
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++)
		out.push_back(a[i]);
	return out;
}

// Takes a Variant rather than an int array, so that the refused rows can also put a string or a
// real under "cells".
Dictionary data_with_cells(const Variant &p_cells) {
	Dictionary d;
	d["cells"] = p_cells;
	return d;
}

} // namespace

TEST_F(GridMapTest, CellsArePackedAsThreeIntsInKeyOrder) {
	GridMap *g = add_grid();
	// An empty grid still stores "cells"; the size of 1 shows that no "baked" entry is written
	// when nothing is baked.
	Dictionary empty = g->get("data");
	EXPECT_EQ(empty.size(), 1);
	ASSERT_TRUE(empty.has("cells"));
	EXPECT_EQ(empty["cells"].get_type(), Variant::INT_ARRAY);
	EXPECT_TRUE(ints_of(empty["cells"]).empty());

	g->set_cell_item(-1, 2, 3, 5, 10);
	// The first int holds x in its low 16 bits and y above them: 2 * 65536 + 0xFFFF = 196607 for x
	// -1 and y 2. The second is z. The third is the item plus the orientation shifted by 16: 10 *
	// 65536 + 5 = 655365.
	EXPECT_EQ(ints_of(Dictionary(g->get("data"))["cells"]), std::vector<int>({ 196607, 3, 655365 }));

	g->clear();
	// Placed out of order on purpose: z weighs most in the key, so this cell, placed first, is
	// written last, and x -1 follows x 1 because it compares as 0xFFFF.
	g->set_cell_item(0, 0, 1, 0);
	g->set_cell_item(-1, 0, 0, 1);
	g->set_cell_item(1, 0, 0, 2);
	g->set_cell_item(0, 0, 0, 0);
	EXPECT_EQ(ints_of(Dictionary(g->get("data"))["cells"]), std::vector<int>({ 0, 0, 0, 1, 0, 2, 0xFFFF, 0, 1, 0, 1, 0 }));
}

TEST_F(GridMapTest, DataWrittenBackGivesTheSameCellsAndOctants) {
	GridMap *g = add_grid();
	// The fixed seed repeats the run. Coordinates may repeat, a later cell then replacing the
	// earlier one, so the grid holds at most 200 cells here; the checks compare the two grids and
	// need no exact number.
	std::mt19937 rng(7);
	for (int i = 0; i < 200; i++)
		g->set_cell_item(int(rng() % 40) - 20, int(rng() % 10) - 5, int(rng() % 40) - 20, rng() % 3, rng() % 24);
	// The ends of the ranges: the lowest x, the highest y, the largest 16-bit item and the largest
	// 5-bit orientation, with a negative z that has to keep its sign through the packing.
	g->set_cell_item(-32768, 32767, -1, 65535, 31);
	GridMap *copy = memnew(GridMap);
	copy->set_theme(g->get_theme());
	ReportCapture reports;
	bool valid = false;
	copy->set("data", g->get("data"), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(ints_of(Dictionary(copy->get("data"))["cells"]), ints_of(Dictionary(g->get("data"))["cells"]));
	// Octants are not part of "cells"; the copy has to divide its cells again and arrive at the
	// same keys.
	EXPECT_EQ(octants(copy), octants(g));
	EXPECT_EQ(copy->get_cell_item_orientation(-32768, 32767, -1), 31);
	// The copy never entered the tree, so the test frees it itself.
	memdelete(copy);
}

TEST_F(GridMapTest, ThePropertyListEndsWithTheSettingsDataAndAreas) {
	GridMap *g = add_grid();
	g->create_area(3, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	g->create_area(-2, AABB(Vector3(5, 0, 0), Vector3(1, 1, 1)));
	List<PropertyInfo> list;
	g->get_property_list(&list);
	std::vector<std::string> names;
	bool after = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// The category entry named after the class opens its own properties; those listed before
		// it are inherited and skipped.
		if (E->get().name == "GridMap" && (E->get().usage & PROPERTY_USAGE_CATEGORY)) {
			after = true;
			continue;
		}
		if (after && E->get().name != "script/script") // the object's own, listed last
			names.push_back(E->get().name.utf8().get_data());
	}
	std::vector<std::string> expected = { "theme/theme", "theme/bake", "lighting/bake", "cell/size", "cell/octant_size", "cell/center_x", "cell/center_y", "cell/center_z", "cell/scale", "data" };
	// Areas are listed by signed id, -2 before 3, unlike octant keys, where a negative area sorts
	// last.
	for (const char *id : { "-2", "3" }) {
		for (const char *field : { "bounds", "name", "disable_distance", "disable_color", "exterior_portal" })
			expected.push_back(std::string("areas/") + id + "/" + field);
	}
	EXPECT_EQ(names, expected);
	EXPECT_EQ(g->get("areas/3/bounds"), Variant(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1))));
	EXPECT_EQ(String(g->get("areas/-2/name")), "Area -2");
}

TEST_F(GridMapTest, AreaPropertiesMakeAreasOnceAndSetOnlyExistingOnes) {
	GridMap *g = add_grid();
	ReportCapture reports;
	bool valid = false;
	g->set("areas/2/bounds", AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)), &valid);
	EXPECT_TRUE(valid);
	// These bounds do not overlap the first ones, so the refusal comes from the id being taken,
	// and the first bounds stay.
	g->set("areas/2/bounds", AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)), &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(reports.last().error, "Condition ' area_map.has(which) ' is true. returned: false");
	EXPECT_EQ(g->area_get_bounds(2), AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)));
	// Only "bounds" makes an area; any other field of an id that has none is refused.
	g->set("areas/9/name", "x", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(reports.last().error, "Condition ' !area_map.has(which) ' is true. returned: false");
	g->set("areas/2/exterior_portal", true);
	g->set("areas/2/disable_color", Color(1, 0, 0, 1));
	g->set("areas/2/disable_distance", 4.5);
	g->set("areas/2/name", "hall");
	EXPECT_TRUE(g->area_is_exterior_portal(2));
	EXPECT_EQ(g->area_get_portal_disable_color(2), Color(1, 0, 0, 1));
	EXPECT_FLOAT_EQ(g->area_get_portal_disable_distance(2), 4.5);
	EXPECT_EQ(g->area_get_name(2), "hall");
}

TEST_F(GridMapTest, HostileDataIsRefusedOrSkipped) {
	GridMap *g = add_grid();
	g->set_cell_item(1, 2, 3, 1, 4);
	// The state each refused write has to leave untouched: the one cell packs to 131073, 3,
	// 262145.
	const std::vector<int> before = ints_of(Dictionary(g->get("data"))["cells"]);

	Array huge_garbage;
	struct Row {
		const char *label;
		Variant data;
		bool accepted;
		const char *report; // "" when none
	};
	// The cells here are valid and empty, so a write that applied them before checking "baked"
	// would lose the placed cell and fail the comparison with before.
	Dictionary not_a_dict_baked = data_with_cells(int_array({}));
	not_a_dict_baked["baked"] = 12;
	const Row refused[] = {
		{ "odd length", data_with_cells(int_array({ 1, 2, 3, 4 })), false, "Condition ' amount%3 ' is true. returned: false" },
		{ "cells as a string", data_with_cells("1,2,3"), false, "Condition ' d[\"cells\"] is not an IntArray ' is true. returned: false" },
		{ "cells as a real", data_with_cells(3.5), false, "Condition ' d[\"cells\"] is not an IntArray ' is true. returned: false" },
		{ "data not a dictionary", int_array({ 0, 0, 0 }), false, "Condition ' p_value is not a Dictionary ' is true. returned: false" },
		{ "baked not a dictionary", not_a_dict_baked, false, "Condition ' d[\"baked\"] is not a Dictionary ' is true. returned: false" },
	};
	for (const Row &r : refused) {
		ReportCapture reports;
		// Starts as true, so that false can only come from the refused write.
		bool valid = true;
		g->set("data", r.data, &valid);
		EXPECT_EQ(valid, r.accepted) << r.label;
		ASSERT_FALSE(reports.empty()) << r.label;
		EXPECT_EQ(reports.last().error, r.report) << r.label;
		EXPECT_EQ(ints_of(Dictionary(g->get("data"))["cells"]), before) << r.label;
	}

	// A large array of random words files at most one cell per triple, each
	// inside the 16-bit ranges, with only the item and orientation bits kept.
	std::mt19937 rng(3);
	// 30000 ints are 10000 whole triples, so the length check passes; triples that share a key
	// would leave fewer cells, hence the upper bound below.
	DVector<int> garbage;
	for (int i = 0; i < 30000; i++)
		garbage.push_back(int(rng()));
	{
		ReportCapture reports;
		bool valid = false;
		g->set("data", data_with_cells(garbage), &valid);
		EXPECT_TRUE(valid);
	}
	EXPECT_LE(g->get_cell_map().size(), 10000);
	// The item takes 16 bits and the orientation 5, so the largest cell is 31 * 65536 + 65535 =
	// 2097151, one below 1 << 21.
	for (const Map<GridMap::IndexKey, GridMap::Cell>::Element *E = g->get_cell_map().front(); E; E = E->next())
		EXPECT_EQ(E->get().cell >> 21, 0u);
	{
		ReportCapture orientations; // rotations 24 to 31 are reported by the basis
		flush();
	}

	// Baked entries: a value that is no mesh, a key that is no plane, keys out
	// of range or naming no octant are skipped; the good one is applied.
	g->clear();
	// One cell makes one octant, (0, 0, 0) in area 0, which is the only one a baked key can name.
	g->set_cell_item(0, 0, 0, 0);
	Dictionary d = g->get("data");
	Dictionary baked;
	Ref<Mesh> mesh = memnew(Mesh);
	// A baked key is a Plane holding the octant's x, y, z and area; this is the one entry that
	// fits.
	baked[Plane(0, 0, 0, 0)] = mesh;
	baked[Plane(5, 0, 0, 0)] = mesh;
	baked[Plane(NAN, 0, 0, 0)] = mesh;
	baked[Plane(1e30, 0, 0, 0)] = mesh;
	baked[Plane(1, 1, 1, 1)] = 7;
	baked["x"] = mesh;
	d["baked"] = baked;
	GridMap *fresh = memnew(GridMap);
	fresh->set_theme(g->get_theme());
	{
		ReportCapture reports;
		bool valid = false;
		fresh->set("data", d, &valid);
		EXPECT_TRUE(valid);
		tree->get_root()->add_child(fresh); // entering the tree settles what is left
		std::vector<std::string> texts = reports.texts();
		// A NaN key finds no value again, so it counts as no mesh.
		EXPECT_EQ(std::count(texts.begin(), texts.end(), "Condition ' !octant_map.has(ok) ' is true. Continuing..:"), 2);
		// One is the value 7, the other the NaN key. The two reports of a missing octant belong to
		// the keys 5 and 1e30.
		EXPECT_EQ(std::count(texts.begin(), texts.end(), "Condition ' !b.is_valid() ' is true. Continuing..:"), 2);
		EXPECT_EQ(std::count(texts.begin(), texts.end(), "Condition ' baked key is not a Plane ' is true. Continuing..:"), 1);
		// Six entries and five reports: the good entry is silent, and entering the tree adds none.
		EXPECT_EQ(texts.size(), 5u);
	}
	EXPECT_EQ(fresh->get_octant_map().front()->get()->baked, mesh);
	// Skipped entries are not kept, so reading the data back gives the applied mesh alone.
	EXPECT_EQ(Dictionary(Dictionary(fresh->get("data"))["baked"]).size(), 1);
	flush();
}
