// The tile set: tiles by id (negative ones included) with their failure texts
// and defaults, the "changed" signals each operation emits or does not, the
// "<id>/<key>" property interface with its saturating id parse, the shapes
// list, and a set of two full tiles saved as .tres and .res and loaded back.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/tile_set.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Gives each test an empty set with a tally already watching it. The tally's take() answers the
// signals counted since the last take(), so a test calls it both to check a step and to throw away
// the signals of its preparation.
class TileSetTest : public testing::Test {
protected:
	SignalTally *tally = nullptr;
	Ref<TileSet> set;
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		tally = memnew(SignalTally);
		set = Ref<TileSet>(memnew(TileSet));
		tally->watch(set.ptr());
	}
	void TearDown() override {
		// The set goes before the tally, so the watcher outlives the object whose signals it
		// receives.
		set.unref();
		memdelete(tally);
	}
};

/* A tile's property, not one of the Resource base's ("resource/name"). */
bool is_tile_property(const String &p_name) {
	// The length test comes first, so an empty name is turned down before its first character is
	// read. That one character decides: "-2/name" and "10/name" pass, "resource/name" does not.
	return p_name.length() && (p_name[0] == '-' || (p_name[0] >= '0' && p_name[0] <= '9'));
}

// Asks through the bound script method rather than the C++ one, and keeps the order of the answer,
// so comparing with a written-out vector checks the ordering as well as the ids.
std::vector<int> ids_of(Ref<TileSet> p_set) {
	std::vector<int> out;
	Array ids = script_call(p_set.ptr(), "get_tiles_ids", {});
	for (int i = 0; i < ids.size(); i++)
		out.push_back(ids[i]);
	return out;
}

TEST_F(TileSetTest, TilesByIdInAscendingOrder) {
	EXPECT_EQ(set->get_last_unused_tile_id(), 0);
	EXPECT_TRUE(ids_of(set).empty());
	EXPECT_EQ(set->find_tile_by_name("a"), -1);
	List<PropertyInfo> props;
	set->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		EXPECT_FALSE(is_tile_property(E->get().name));

	set->create_tile(5);
	set->create_tile(0);
	set->create_tile(-3);
	EXPECT_EQ(tally->take(), 3);
	EXPECT_EQ(ids_of(set), (std::vector<int>{ -3, 0, 5 }));
	// The answer is the highest id plus one, here 5 + 1 = 6; the gaps at 1 to 4 are not offered.
	EXPECT_EQ(set->get_last_unused_tile_id(), 6);
	List<int> list;
	set->get_tile_list(&list);
	EXPECT_EQ(list.size(), 3);
	EXPECT_EQ(list.front()->get(), -3);

	// Tile 5 gets the name first, yet the lookup answers 0: among duplicate names the lowest id
	// wins, not the earliest named.
	set->tile_set_name(5, "grass");
	set->tile_set_name(0, "grass");
	EXPECT_EQ(set->find_tile_by_name("grass"), 0);
	EXPECT_EQ(set->find_tile_by_name("Grass"), -1);

	{
		ReportCapture reports;
		set->create_tile(0);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' tile_map.has(p_id) ' is true.");
	}
	EXPECT_EQ(set->tile_get_name(0), "grass");
	tally->take();

	set->remove_tile(0);
	set->remove_tile(5);
	EXPECT_EQ(tally->take(), 2);
	// Only -3 is left, so highest plus one gives -2; the answer is not raised to 0 while a tile
	// exists.
	EXPECT_EQ(set->get_last_unused_tile_id(), -2);
	set->clear();
	// Clearing an already empty set still emits, which makes the count 2.
	set->clear();
	EXPECT_EQ(tally->take(), 2);
	EXPECT_TRUE(ids_of(set).empty());
}

TEST_F(TileSetTest, MissingIdsReportAndAnswerTheEmptyValue) {
	ReportCapture reports;
	struct Row {
		const char *method;
		std::vector<Variant> args;
		Variant answer;
		const char *text;
	};
	const char *setter = "Condition ' !tile_map.has(p_id) ' is true.";
	const Row rows[] = {
		{ "tile_get_name", { 9 }, String(), "Condition ' !tile_map.has(p_id) ' is true. returned: String()" },
		{ "tile_get_texture", { 9 }, Variant(), "Condition ' !tile_map.has(p_id) ' is true. returned: Ref<Texture>()" },
		{ "tile_get_material", { 9 }, Variant(), "Condition ' !tile_map.has(p_id) ' is true. returned: Ref<CanvasItemMaterial>()" },
		{ "tile_get_texture_offset", { 9 }, Vector2(), "Condition ' !tile_map.has(p_id) ' is true. returned: Vector2()" },
		{ "tile_get_shape_offset", { 9 }, Vector2(), "Condition ' !tile_map.has(p_id) ' is true. returned: Vector2()" },
		{ "tile_get_occluder_offset", { 9 }, Vector2(), "Condition ' !tile_map.has(p_id) ' is true. returned: Vector2()" },
		{ "tile_get_navigation_polygon_offset", { 9 }, Vector2(), "Condition ' !tile_map.has(p_id) ' is true. returned: Vector2()" },
		{ "tile_get_region", { 9 }, Rect2(), "Condition ' !tile_map.has(p_id) ' is true. returned: Rect2()" },
		{ "tile_get_shape", { 9 }, Variant(), "Condition ' !tile_map.has(p_id) ' is true. returned: Ref<Shape2D>()" },
		{ "tile_get_shapes", { 9 }, Array(), "Condition ' !tile_map.has(p_id) ' is true. returned: Array()" },
		{ "tile_get_light_occluder", { 9 }, Variant(), "Condition ' !tile_map.has(p_id) ' is true. returned: Ref<OccluderPolygon2D>()" },
		{ "tile_get_navigation_polygon", { 9 }, Variant(), "Condition ' !tile_map.has(p_id) ' is true. returned: Ref<NavigationPolygon>()" },
		{ "tile_set_name", { 9, "x" }, Variant(), setter },
		{ "tile_set_region", { 9, Rect2() }, Variant(), setter },
		{ "tile_set_shapes", { 9, Array() }, Variant(), setter },
		{ "tile_set_occluder_offset", { 9, Vector2() }, Variant(), setter },
		{ "remove_tile", { 9 }, Variant(), setter },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.method);
		reports.clear();
		Variant got = script_call(set.ptr(), row.method, row.args);
		// A null reference may reach the script side as NIL or as an OBJECT variant holding null,
		// and either is accepted. Setters, which answer nothing, take this branch too.
		if (row.answer.get_type() == Variant::NIL) {
			EXPECT_TRUE(got.get_type() == Variant::NIL || (got.get_type() == Variant::OBJECT && got.is_zero()));
		} else {
			EXPECT_TRUE(same_value(got, row.answer));
		}
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.text);
		std::string function = row.method;
		// The report names the C++ function that failed. For the two shapes methods that name has
		// a leading underscore which the script name lacks, so "tile_get_shapes" is expected as
		// "_tile_get_shapes".
		if (function == "tile_set_shapes" || function == "tile_get_shapes")
			function = "_" + function;
		EXPECT_EQ(reports.last().function, function);
	}
	reports.clear();
	EXPECT_TRUE(set->tile_get_shapes(9).empty());
	EXPECT_EQ(reports.last().error, "Condition ' !tile_map.has(p_id) ' is true. returned: Vector<Ref<Shape2D> >()");
	// None of the refused calls emitted a signal or made tile 9. Setting a property by its name
	// behaves otherwise and creates the missing tile.
	EXPECT_EQ(tally->take(), 0);
	EXPECT_TRUE(ids_of(set).empty());
}

TEST_F(TileSetTest, SettersStoreAndMostEmitChanged) {
	set->create_tile(1);
	tally->take();
	Ref<CanvasItemMaterial> material = memnew(CanvasItemMaterial);
	Ref<OccluderPolygon2D> occluder = memnew(OccluderPolygon2D);
	Ref<NavigationPolygon> navigation = memnew(NavigationPolygon);
	Ref<Texture> texture = memnew(ImageTexture);
	struct Row {
		const char *setter;
		const char *getter;
		Variant value;
		int changed;
	};
	// The repeated texture row expects a signal again, as the setter does not hold back when the
	// value is unchanged. The last four rows, for the occluder and the navigation polygon with
	// their offsets, expect a stored value and no signal, so a listener is not told of those
	// changes.
	const Row rows[] = {
		{ "tile_set_name", "tile_get_name", "stone", 1 },
		{ "tile_set_texture", "tile_get_texture", texture, 1 },
		{ "tile_set_texture", "tile_get_texture", texture, 1 }, // the same again
		{ "tile_set_material", "tile_get_material", material, 1 },
		{ "tile_set_texture_offset", "tile_get_texture_offset", Vector2(1, 2), 1 },
		{ "tile_set_shape_offset", "tile_get_shape_offset", Vector2(3, 4), 1 },
		{ "tile_set_region", "tile_get_region", Rect2(1, -1, 16, 8), 1 },
		{ "tile_set_light_occluder", "tile_get_light_occluder", occluder, 0 },
		{ "tile_set_occluder_offset", "tile_get_occluder_offset", Vector2(5, 6), 0 },
		{ "tile_set_navigation_polygon", "tile_get_navigation_polygon", navigation, 0 },
		{ "tile_set_navigation_polygon_offset", "tile_get_navigation_polygon_offset", Vector2(7, 8), 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.setter);
		script_call(set.ptr(), row.setter, { 1, row.value });
		EXPECT_EQ(tally->take(), row.changed);
		EXPECT_TRUE(same_value(script_call(set.ptr(), row.getter, { 1 }), row.value));
	}
}

TEST_F(TileSetTest, RegionsTruncateTowardZeroAndSaturate) {
	set->create_tile(1);
	// Truncation drops the fraction toward zero: -1.9 becomes -1, where rounding down would give
	// -2. Values past the int range stop at its nearer end, so 3e9 becomes INT_MAX, infinities do
	// the same, and NaN becomes 0.
	const std::pair<Rect2, Rect2> rows[] = {
		{ Rect2(1.9, -1.9, 16.7, 8.2), Rect2(1, -1, 16, 8) },
		{ Rect2(1e10, -1e10, 3e9, -3e9), Rect2(INT_MAX, INT_MIN, INT_MAX, INT_MIN) },
		{ Rect2(NAN, INFINITY, -INFINITY, 0), Rect2(0, INT_MAX, INT_MIN, 0) },
	};
	for (const auto &row : rows) {
		set->tile_set_region(1, row.first);
		EXPECT_EQ(set->tile_get_region(1), row.second);
	}
}

TEST_F(TileSetTest, ShapesListKeepsOnlyShapes) {
	set->create_tile(1);
	Ref<Shape2D> s1 = memnew(CircleShape2D), s2 = memnew(RectangleShape2D), s3 = memnew(CircleShape2D);
	Vector<Ref<Shape2D>> three;
	three.push_back(s1);
	three.push_back(s2);
	three.push_back(s3);
	set->tile_set_shapes(1, three);
	EXPECT_EQ(set->tile_get_shapes(1).size(), 3);
	set->tile_set_shape(1, s2);
	ASSERT_EQ(set->tile_get_shapes(1).size(), 1);
	EXPECT_EQ(set->tile_get_shape(1), s2);
	// A null shape does not empty the list but leaves one null entry, so the size stays 1 while
	// the shape read back is null.
	set->tile_set_shape(1, Ref<Shape2D>());
	EXPECT_EQ(set->tile_get_shapes(1).size(), 1);
	EXPECT_TRUE(set->tile_get_shape(1).is_null());
	Array one = script_call(set.ptr(), "tile_get_shapes", { 1 });
	ASSERT_EQ(one.size(), 1);
	EXPECT_EQ(one[0].get_type(), Variant::OBJECT);
	tally->take();

	// From a script or a file: whatever is not a shape is skipped, with a report.
	Ref<Resource> foreign = memnew(NavigationPolygon);
	Array mixed;
	mixed.push_back(s1);
	mixed.push_back(5);
	mixed.push_back(Variant());
	mixed.push_back("a string");
	// The navigation polygon is a resource yet no shape, so a check that merely asked for an
	// object would let it through.
	mixed.push_back(foreign);
	mixed.push_back(s2);
	ReportCapture reports;
	script_call(set.ptr(), "tile_set_shapes", { 1, mixed });
	// One report for each of 5, the nil, the string and the navigation polygon. The two real
	// shapes keep their relative order, and the whole call emits one signal despite the skipped
	// entries.
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(tally->take(), 1);
	Vector<Ref<Shape2D>> kept = set->tile_get_shapes(1);
	ASSERT_EQ(kept.size(), 2);
	EXPECT_EQ(kept[0], s1);
	EXPECT_EQ(kept[1], s2);
}

TEST_F(TileSetTest, PropertyNamesAndTheirIds) {
	const std::pair<const char *, int> ids[] = {
		{ "7", 7 }, { "-3", -3 }, { "0", 0 }, { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
		{ "2147483648", INT_MAX }, { "123456789012345678901234567890", INT_MAX },
		{ "-123456789012345678901234567890", INT_MIN }, { "", 0 }, { "1.5", 1 }, { "x12", 12 }
	};
	// Numbers outside the int range stop at its nearer end instead of wrapping. Text that is no
	// plain number still gives an id: "" gives 0, "1.5" stops at the dot and gives 1, and "x12"
	// passes over the letter and gives 12.
	for (const auto &row : ids) {
		SCOPED_TRACE(row.first);
		EXPECT_EQ(TileSet::parse_tile_id(row.first), row.second);
	}

	// A property of a missing tile creates it; an unknown key leaves it made.
	bool valid = false;
	set->set("7/region", Rect2(1, 2, 3, 4), &valid);
	EXPECT_TRUE(valid);
	// One signal from creating tile 7 and one from setting its region.
	EXPECT_EQ(tally->take(), 2);
	EXPECT_EQ(set->tile_get_region(7), Rect2(1, 2, 3, 4));
	set->set("9/nonsense", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(set->has_tile(9));
	// Without a slash the name is refused and no tile is made, so the ids stay 7 and 9.
	set->set("noslash", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(ids_of(set), (std::vector<int>{ 7, 9 }));
	set->set("123456789012345678901234567890/name", "far", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(set->tile_get_name(INT_MAX), "far");
	{
		ReportCapture reports;
		// Reading, unlike setting, does not create the missing tile: it reports from _get and
		// leaves valid false.
		set->get("11/name", &valid);
		EXPECT_FALSE(valid);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' !tile_map.has(id) ' is true. returned: false");
		EXPECT_EQ(reports.last().function, "_get");
	}

	// The largest id in use: the next unused one is no int, and creating the
	// id answered is refused instead of wrapping round.
	{
		ReportCapture reports;
		EXPECT_EQ(set->get_last_unused_tile_id(), INT_MAX);
		EXPECT_EQ(reports.count(), 1u);
		// The inner call reports a second time and answers INT_MAX, which is taken, so create_tile
		// adds the third report. A wrapped sum would have made a tile at INT_MIN.
		set->create_tile(set->get_last_unused_tile_id());
		EXPECT_EQ(reports.count(), 3u);
	}
	EXPECT_FALSE(set->has_tile(INT_MIN));

	set->clear();
	set->create_tile(10);
	set->create_tile(-2);
	List<PropertyInfo> props;
	set->get_property_list(&props);
	std::vector<std::string> names;
	std::vector<int> usages;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (!is_tile_property(E->get().name))
			continue;
		names.push_back(String(E->get().name).utf8().get_data());
		usages.push_back(E->get().usage);
	}
	const char *keys[] = { "name", "texture", "tex_offset", "material", "region", "occluder_offset", "occluder", "navigation_offset", "navigation", "shape_offset", "shape", "shapes" };
	// Two tiles with twelve keys each. Tile t starts at index t * 12, so names[0] is "-2/name",
	// names[12] is "10/name" and names[22] is "10/shape".
	ASSERT_EQ(names.size(), 24u);
	for (int t = 0; t < 2; t++) {
		for (int k = 0; k < 12; k++) {
			EXPECT_EQ(names[t * 12 + k], std::string(t == 0 ? "-2/" : "10/") + keys[k]);
			// The key "shape" (k = 10) is for the editor alone, while "shapes" (k = 11) is stored
			// but not shown there. A saved tile therefore carries the full list once and no
			// separate single shape.
			EXPECT_EQ(usages[t * 12 + k], k == 10 ? PROPERTY_USAGE_EDITOR : k == 11 ? PROPERTY_USAGE_NOEDITOR
			                                                                        : PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_EQ(TileSet::parse_tile_id(String(names[0].c_str()).get_slice("/", 0)), -2);
}

class TileSetFileTest : public TileSetTest {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	void SetUp() override {
		TileSetTest::SetUp();
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
	}
	void TearDown() override {
		delete globals;
		TileSetTest::TearDown();
	}
};

TEST_F(TileSetFileTest, TwoFullTilesRoundTripInTextAndBinary) {
	Ref<CanvasItemMaterial> material = memnew(CanvasItemMaterial);
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(6);
	Ref<RectangleShape2D> rect = memnew(RectangleShape2D);
	rect->set_extents(Vector2(8, 4));
	Ref<OccluderPolygon2D> occluder = memnew(OccluderPolygon2D);
	DVector<Vector2> outline;
	outline.push_back(Vector2(0, 0));
	outline.push_back(Vector2(16, 0));
	outline.push_back(Vector2(16, 16));
	occluder->set_polygon(outline);
	occluder->set_closed(false);
	Ref<NavigationPolygon> navigation = memnew(NavigationPolygon);
	navigation->set_vertices(outline);
	DVector<int> tri;
	tri.push_back(0);
	tri.push_back(1);
	tri.push_back(2);
	navigation->add_polygon(tri);
	navigation->add_outline(outline);

	// Several values are derived from the id, so tiles swapped or merged by the file would show:
	// the region starts at x = 48 for tile 3 and at -64 for tile -4. The material, shapes,
	// occluder and navigation polygon are the same objects in both tiles.
	for (int id : { 3, -4 }) {
		set->create_tile(id);
		set->tile_set_name(id, "tile" + itos(id));
		set->tile_set_region(id, Rect2(16 * id, 32, 16, 16));
		set->tile_set_texture_offset(id, Vector2(id, 1));
		set->tile_set_material(id, material);
		Vector<Ref<Shape2D>> shapes;
		shapes.push_back(circle);
		shapes.push_back(rect);
		set->tile_set_shapes(id, shapes);
		set->tile_set_shape_offset(id, Vector2(2, id));
		set->tile_set_light_occluder(id, occluder);
		set->tile_set_occluder_offset(id, Vector2(-1, -1));
		set->tile_set_navigation_polygon(id, navigation);
		set->tile_set_navigation_polygon_offset(id, Vector2(4, 4));
	}

	for (const char *path : { "res://tiles.tres", "res://tiles.res" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, set), OK);
		// The last argument asks for a load past the resource cache, so the answer is built from
		// the file and is not the very set just saved.
		Ref<TileSet> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(ids_of(back), (std::vector<int>{ -4, 3 }));
		for (int id : { 3, -4 }) {
			SCOPED_TRACE(id);
			EXPECT_EQ(back->tile_get_name(id), "tile" + itos(id));
			EXPECT_EQ(back->tile_get_region(id), Rect2(16 * id, 32, 16, 16));
			EXPECT_EQ(back->tile_get_texture_offset(id), Vector2(id, 1));
			EXPECT_EQ(back->tile_get_shape_offset(id), Vector2(2, id));
			EXPECT_EQ(back->tile_get_occluder_offset(id), Vector2(-1, -1));
			EXPECT_EQ(back->tile_get_navigation_polygon_offset(id), Vector2(4, 4));
			EXPECT_TRUE(back->tile_get_material(id).is_valid());
			Vector<Ref<Shape2D>> shapes = back->tile_get_shapes(id);
			ASSERT_EQ(shapes.size(), 2);
			// Assigning to the narrower reference type gives null when the class differs, so the
			// check below also proves that the circle is still first and the rectangle second.
			Ref<CircleShape2D> c = shapes[0];
			Ref<RectangleShape2D> r = shapes[1];
			ASSERT_TRUE(c.is_valid() && r.is_valid());
			EXPECT_EQ(c->get_radius(), 6);
			EXPECT_EQ(r->get_extents(), Vector2(8, 4));
			Ref<OccluderPolygon2D> o = back->tile_get_light_occluder(id);
			ASSERT_TRUE(o.is_valid());
			EXPECT_FALSE(o->is_closed());
			EXPECT_TRUE(same_value(o->get_polygon(), outline));
			Ref<NavigationPolygon> n = back->tile_get_navigation_polygon(id);
			ASSERT_TRUE(n.is_valid());
			EXPECT_TRUE(same_value(n->get_vertices(), outline));
			ASSERT_EQ(n->get_polygon_count(), 1);
			EXPECT_TRUE(same_value(n->get_polygon(0), tri));
			EXPECT_EQ(n->get_outline_count(), 1);
		}
		// Both tiles share the one saved shape, as they did before saving.
		EXPECT_EQ(back->tile_get_shape(3), back->tile_get_shape(-4));
	}
	std::string text = tmp.read("project/tiles.tres");
	EXPECT_NE(text.find("-4/name = \"tile-4\""), std::string::npos) << text;
	// The space and the equals sign belong to the pattern: without them the stored "/shapes" and
	// "/shape_offset" would match too.
	EXPECT_EQ(text.find("/shape ="), std::string::npos) << text; // editor only
}

} // namespace
