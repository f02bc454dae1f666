// MeshLibrary: what each change tells the owners and the "changed" listeners
// and in which order (from a table), the id refusals and the failure texts,
// the saved keys' parsing (saturating ids, any first piece on reading), the
// property list in numeric id order, and a library of mesh, shape and
// navigation mesh saved and loaded in the text and binary formats.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/mesh_library.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace meshlibrarytest {

/* An owner and a "changed" listener at once, logging both in order. */
class LibraryWatcher : public Object {
	OBJ_TYPE(LibraryWatcher, Object);

public:
	// Filled by the two callbacks below and emptied by take(), so one vector keeps the order
	// between owner calls and signal calls.
	std::vector<std::string> log;
	void resource_changed(const RES &) { log.push_back("owner"); }
	void _changed() { log.push_back("changed"); }
	// Both callbacks are bound by name because the library reaches them that way: the signal is
	// connected to "_changed" as a string.
	static void _bind_methods() {
		ObjectTypeDB::bind_method("resource_changed", &LibraryWatcher::resource_changed);
		ObjectTypeDB::bind_method("_changed", &LibraryWatcher::_changed);
	}
	// Swapping with an empty vector hands the entries over and leaves the log empty, so the next
	// take() returns just what was logged since this one.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}
};

class MeshLibraryTest : public testing::Test {
protected:
	void SetUp() override {
		register_scene_types();
		// Registering the type runs its _bind_methods, which has to happen before a watcher is
		// connected or called by name.
		ObjectTypeDB::register_type<LibraryWatcher>();
	}
	// The servers' double outlives a test, so canned answers and recorded calls are dropped here
	// before the next test can meet them.
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}
};

using Log = std::vector<std::string>;

// One library and one watcher go through all the rows, so the order of the table matters: "create"
// makes item 3, the setters need it, "again" is refused because it is still there, and "remove"
// takes it away before "clear empty" runs.
TEST_F(MeshLibraryTest, OwnersAreToldBeforeChangedIsEmitted) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	LibraryWatcher *watcher = memnew(LibraryWatcher);
	lib->register_owner(watcher);
	lib->connect("changed", watcher, "_changed");
	Ref<Mesh> mesh = memnew(Mesh);
	Ref<BoxShape> shape = memnew(BoxShape);
	Ref<NavigationMesh> navmesh = memnew(NavigationMesh);
	Ref<ImageTexture> preview = memnew(ImageTexture);

	// An empty log is expected for the refused changes, and also for creating an item, which tells
	// nobody. Setting the same mesh again still expects both notices: there is no shortcut for an
	// unchanged value.
	const Log both = { "owner", "changed" }, changed = { "changed" }, none;
	struct Row {
		const char *label;
		std::function<void(MeshLibrary *)> change;
		Log told;
		const char *report; // null: none
	} rows[] = {
		{ "create", [](MeshLibrary *l) { l->create_item(3); }, none, nullptr },
		{ "name", [](MeshLibrary *l) { l->set_item_name(3, "wall"); }, changed, nullptr },
		{ "mesh", [&](MeshLibrary *l) { l->set_item_mesh(3, mesh); }, both, nullptr },
		{ "same mesh", [&](MeshLibrary *l) { l->set_item_mesh(3, mesh); }, both, nullptr },
		{ "shape", [&](MeshLibrary *l) { l->set_item_shape(3, shape); }, both, nullptr },
		{ "navmesh", [&](MeshLibrary *l) { l->set_item_navmesh(3, navmesh); }, both, nullptr },
		{ "preview", [&](MeshLibrary *l) { l->set_item_preview(3, preview); }, changed, nullptr },
		{ "missing name", [](MeshLibrary *l) { l->set_item_name(4, "x"); }, none, "Condition ' !item_map.has(p_item) ' is true." },
		{ "missing mesh", [&](MeshLibrary *l) { l->set_item_mesh(4, mesh); }, none, "Condition ' !item_map.has(p_item) ' is true." },
		{ "missing remove", [](MeshLibrary *l) { l->remove_item(4); }, none, "Condition ' !item_map.has(p_item) ' is true." },
		{ "negative", [](MeshLibrary *l) { l->create_item(-1); }, none, "Condition ' p_item<0 ' is true." },
		{ "again", [](MeshLibrary *l) { l->create_item(3); }, none, "Condition ' item_map.has(p_item) ' is true." },
		{ "remove", [](MeshLibrary *l) { l->remove_item(3); }, both, nullptr },
		{ "clear empty", [](MeshLibrary *l) { l->clear(); }, both, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.label);
		// A capture made anew for each row holds the reports of that row alone, so a single
		// expected text can be compared with the whole list.
		ReportCapture reports;
		row.change(lib.ptr());
		// take() also empties the log for the next row. For "mesh" it must give owner and then
		// changed; the reverse order would fail the comparison.
		EXPECT_EQ(watcher->take(), row.told);
		if (row.report)
			EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.report }));
		else
			EXPECT_TRUE(reports.empty());
	}
	EXPECT_EQ(lib->get_item_list().size(), 0);
	// The library still lives until the end of the test, so the watcher is taken off its owners
	// before being deleted.
	lib->unregister_owner(watcher);
	memdelete(watcher);
}

TEST_F(MeshLibraryTest, IdsListsAndMissingItems) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	EXPECT_EQ(lib->get_base_extension(), "gt");
	// The next id is 0 for an empty library and otherwise one above the largest id in use, as the
	// steps below trace.
	EXPECT_EQ(lib->get_last_unused_item_id(), 0);
	lib->create_item(7);
	EXPECT_EQ(lib->get_last_unused_item_id(), 8);
	lib->create_item(0);
	lib->create_item(1);
	lib->create_item(5);
	lib->remove_item(7);
	// With 7 removed, the ids left are 0, 1 and 5, so the answer is 5 + 1 = 6. The gap from 2 to 4
	// is not offered.
	EXPECT_EQ(lib->get_last_unused_item_id(), 6);
	// The items were created in the order 7, 0, 1, 5, yet the list comes out ascending.
	EXPECT_EQ(text_of(lib->call("get_item_list")), "IntArray( 0, 1, 5 )");
	EXPECT_EQ(lib->call("get_item_list").get_type(), Variant::INT_ARRAY);
	lib->set_item_name(5, "door");
	lib->set_item_name(1, "door");
	// Items 5 and 1 now share a name, and 5 received it first. The answer 1 shows that the search
	// goes by id and not by the order of naming.
	EXPECT_EQ(lib->find_item_name("door"), 1);
	// The comparison respects case, and -1 stands for no match.
	EXPECT_EQ(lib->find_item_name("Door"), -1);
	EXPECT_TRUE(lib->has_item(5));
	EXPECT_FALSE(lib->has_item(7));

	// Capturing starts after the valid calls, so the five texts below belong to the five getters
	// on missing item 9, in call order. Each getter returns an empty value and names that fallback
	// in its report.
	ReportCapture reports;
	EXPECT_EQ(lib->get_item_name(9), "");
	EXPECT_TRUE(lib->get_item_mesh(9).is_null());
	EXPECT_TRUE(lib->get_item_shape(9).is_null());
	EXPECT_TRUE(lib->get_item_navmesh(9).is_null());
	EXPECT_TRUE(lib->get_item_preview(9).is_null());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !item_map.has(p_item) ' is true. returned: \"\"",
	                                   "Condition ' !item_map.has(p_item) ' is true. returned: Ref<Mesh>()",
	                                   "Condition ' !item_map.has(p_item) ' is true. returned: Ref<Shape>()",
	                                   "Condition ' !item_map.has(p_item) ' is true. returned: Ref<NavigationMesh>()",
	                                   "Condition ' !item_map.has(p_item) ' is true. returned: Ref<Texture>()",
	                           }));
	lib->clear();
	EXPECT_EQ(lib->get_last_unused_item_id(), 0);
}

// The rows add to one library, so items_after lists what the earlier rows made as well. A row that
// makes nothing repeats the list before it.
TEST_F(MeshLibraryTest, SavedKeysAndThePropertyList) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	struct Row {
		const char *name;
		Variant value;
		// Handled means that the key was recognised, not that a value was stored: "item/-2/name"
		// is handled although creating the item is refused and naming it then fails too, which
		// gives the two reports.
		bool handled;
		std::vector<std::string> reports;
		const char *items_after;
	} rows[] = {
		{ "item/4/foo", 1, false, {}, "IntArray( 4 )" }, // the item is made all the same
		{ "item/-2/name", "x", true, { "Condition ' p_item<0 ' is true.", "Condition ' !item_map.has(p_item) ' is true." }, "IntArray( 4 )" },
		{ "item/99999999999/name", "far", true, {}, "IntArray( 4, 2147483647 )" },
		{ "item/-99999999999/name", "far", true, { "Condition ' p_item<0 ' is true.", "Condition ' !item_map.has(p_item) ' is true." }, "IntArray( 4, 2147483647 )" },
		{ "thing/5/name", "x", false, {}, "IntArray( 4, 2147483647 )" },
		{ "item/10/name", "ten", true, {}, "IntArray( 4, 10, 2147483647 )" },
		{ "item/2/mesh", Variant(), true, {}, "IntArray( 2, 4, 10, 2147483647 )" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		bool valid = false;
		lib->set(row.name, row.value, &valid);
		EXPECT_EQ(valid, row.handled);
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_EQ(text_of(lib->call("get_item_list")), row.items_after);
	}
	// The id 99999999999 was cut down to INT_MAX and its name is kept there. The large negative id
	// stayed negative and was refused, so it left no item.
	EXPECT_EQ(lib->get_item_name(INT_MAX), "far");
	{
		// Nothing is free above the largest id.
		ReportCapture reports;
		// One above INT_MAX would overflow, so the call reports once and returns INT_MAX itself,
		// an id already in use here.
		EXPECT_EQ(lib->get_last_unused_item_id(), INT_MAX);
		EXPECT_EQ(reports.count(), 1u);
	}

	// Reading is looser than writing about the first piece, but stricter about the item: a missing
	// id is reported and not created.
	struct GetRow {
		const char *name;
		bool handled;
		const char *report;
	} get_rows[] = {
		{ "other/10/name", true, nullptr }, // the first piece is not read
		{ "item/10/color", false, nullptr },
		{ "item/7/name", false, "Condition ' !item_map.has(idx) ' is true. returned: false" },
		{ "item/10/preview", true, nullptr },
	};
	for (const GetRow &row : get_rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		bool valid = false;
		Variant value = lib->get(row.name, &valid);
		EXPECT_EQ(valid, row.handled);
		EXPECT_EQ(reports.count(), row.report ? 1u : 0u);
		// The expectation above does not stop the test, so the count is checked again before
		// last() is used.
		if (row.report && reports.count()) {
			EXPECT_EQ(reports.last().error, row.report);
		}
	}
	EXPECT_EQ(String(lib->get("other/10/name")), "ten");

	// Item keys in numeric id order, five per item, after the class entry.
	List<PropertyInfo> list;
	// The library now holds items 2, 4, 10 and INT_MAX, left by the rows above.
	lib->get_property_list(&list);
	std::vector<std::string> keys;
	bool category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		String name = E->get().name;
		if (name == "MeshLibrary" && E->get().usage & PROPERTY_USAGE_CATEGORY)
			category = true;
		if (name.begins_with("item/")) {
			// The class entry must already have been passed when the first item key appears.
			EXPECT_TRUE(category);
			keys.push_back(name.utf8().get_data());
			// The preview key has usage 15 and the other four have 7, so preview differs by one
			// more bit.
			EXPECT_EQ(E->get().usage, name.ends_with("/preview") ? 15 : 7) << keys.back();
		}
	}
	// Four items with five keys each make 20. This is an assertion that stops the test because the
	// lines below index into the vector.
	ASSERT_EQ(keys.size(), 20u);
	EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6), (std::vector<std::string>{ "item/2/name", "item/2/mesh", "item/2/shape", "item/2/navmesh", "item/2/preview", "item/4/name" }));
	// Index 10 is the first key of the third item, after two items of five keys. Sorted as text,
	// "item/10" would come before "item/2".
	EXPECT_EQ(keys[10], "item/10/name");
}

TEST_F(MeshLibraryTest, SavedAndLoadedInBothFormats) {
	// The visual server made here replaces the double that the other tests record with, so the
	// body runs in a separate process. The statements below that build the library give both items
	// the same mesh, but a shape just to item 3 and a navigation mesh just to item 12.
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer)); // takes over from the double
		visual->init();
		TempFolder folder("mesh-library-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;

		Ref<MeshLibrary> lib = memnew(MeshLibrary);
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1) }));
		Ref<BoxShape> shape = memnew(BoxShape);
		shape->set_extents(Vector3(1, 2, 3));
		Ref<NavigationMesh> navmesh = memnew(NavigationMesh);
		navmesh->set_vertices(vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1) }));
		Vector<int> tri;
		tri.push_back(0);
		tri.push_back(1);
		tri.push_back(2);
		navmesh->add_polygon(tri);
		for (int id : { 12, 3 }) {
			// Item 12 is created before item 3, so the ascending list expected after loading does
			// not merely repeat the order of creation.
			lib->create_item(id);
			lib->set_item_name(id, "item " + itos(id));
			lib->set_item_mesh(id, mesh);
		}
		lib->set_item_shape(3, shape);
		lib->set_item_navmesh(12, navmesh);

		for (const char *path : { "res://tiles.tres", "res://tiles.gt" }) {
			// The path's extension picks the format: "tres" is the text form, and "gt" is the
			// library's own extension.
			SCOPED_TRACE(path);
			ASSERT_EQ(ResourceSaver::save(path, lib), OK);
			// The last argument asks the loader to pass over the resource cache, so the checks
			// look at what was read from the file and not at an object already in memory.
			Ref<MeshLibrary> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			EXPECT_EQ(text_of(loaded->call("get_item_list")), "IntArray( 3, 12 )");
			EXPECT_EQ(loaded->get_item_name(12), "item 12");
			ASSERT_TRUE(loaded->get_item_mesh(3).is_valid());
			EXPECT_EQ(loaded->get_item_mesh(3), loaded->get_item_mesh(12)); // one subresource
			EXPECT_EQ(loaded->get_item_mesh(3)->get_aabb(), mesh->get_aabb());
			ASSERT_TRUE(loaded->get_item_shape(3).is_valid());
			// The getter hands out the base Shape type, so the box's extents are read by property
			// name.
			EXPECT_EQ(loaded->get_item_shape(3)->get("extents"), Variant(Vector3(1, 2, 3)));
			// Item 12 was saved without a shape and must come back without one, not with the shape
			// of item 3.
			EXPECT_TRUE(loaded->get_item_shape(12).is_null());
			ASSERT_TRUE(loaded->get_item_navmesh(12).is_valid());
			EXPECT_EQ(loaded->get_item_navmesh(12)->get_polygon_count(), 1);
			EXPECT_EQ(text_of(loaded->get_item_navmesh(12)->get_vertices()), text_of(navmesh->get_vertices()));
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	});
}

} // namespace meshlibrarytest
