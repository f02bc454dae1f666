// SceneTree as scripts see it and its scene changes: the method names with
// their argument counts, a change that waits for the message-queue flush,
// reloading, and the refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/script_debugger.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/scene_servers.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

// Drives a SceneTree through its bound methods and its C++ interface, then checks the root
// viewport, returned error codes, captured reports and the calls recorded by the server doubles.
// The SceneTreeScript cases use the fixture's tree, while the snapshot case builds its own,
// because its debugger must exist before the tree that registers with it. Scene changes are
// requested first and take effect when the shared message queue is flushed. The stretch table also
// changes the global video mode, so it saves the mode first and restores it at the end.
OS_Test *test_os();

namespace {

// Adds nothing to the fixture; it gives these cases a suite name of their own.
class SceneTreeScript : public SceneTreeFixture {};

} // namespace

// The check runs both ways: the loop finds a row whose method is gone or takes another number of
// arguments, and the set comparison finds a bound method that has no row. Binding a new method
// therefore needs a new row here, underscored names included.
TEST_F(SceneTreeScript, MethodsMatchTheRegisteredTable) {
	const std::pair<const char *, int> rows[] = {
		{ "notify_group", 3 },
		{ "set_group", 4 },
		{ "get_nodes_in_group", 1 },
		{ "get_root", 0 },
		{ "has_group", 1 },
		{ "set_auto_accept_quit", 1 },
		{ "set_editor_hint", 1 },
		{ "is_editor_hint", 0 },
		{ "set_debug_collisions_hint", 1 },
		{ "is_debugging_collisions_hint", 0 },
		{ "set_debug_navigation_hint", 1 },
		{ "is_debugging_navigation_hint", 0 },
		{ "set_pause", 1 },
		{ "is_paused", 0 },
		{ "set_input_as_handled", 0 },
		{ "create_timer", 1 },
		{ "get_node_count", 0 },
		{ "get_frame", 0 },
		{ "quit", 0 },
		{ "set_screen_stretch", 3 },
		{ "queue_delete", 1 },
		{ "call_group", 3 },
		{ "set_current_scene", 1 },
		{ "get_current_scene", 0 },
		{ "change_scene", 1 },
		{ "change_scene_to", 1 },
		{ "reload_current_scene", 0 },
		{ "_change_scene", 1 },
		{ "set_network_peer", 1 },
		{ "is_network_server", 0 },
		{ "get_network_unique_id", 0 },
		{ "get_rpc_sender_id", 0 },
		{ "set_refuse_new_network_connections", 1 },
		{ "is_refusing_new_network_connections", 0 },
		{ "_network_peer_connected", 1 },
		{ "_network_peer_disconnected", 1 },
		{ "_connected_to_server", 0 },
		{ "_connection_failed", 0 },
		{ "_server_disconnected", 0 },
	};
	std::set<std::string> expected;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.first);
		expected.insert(row.first);
		MethodBind *mb = ObjectTypeDB::get_method("SceneTree", row.first);
		// Has to be an ASSERT, since the next lines dereference the pointer.
		ASSERT_NE(mb, nullptr);
		EXPECT_EQ(mb->get_argument_count(), row.second);
		// Zero defaults means a script must pass the full argument count; for example,
		// set_screen_stretch needs all three.
		EXPECT_EQ(mb->get_default_argument_count(), 0);
	}
	List<MethodInfo> list;
	// The true limits the list to what SceneTree itself binds; inherited methods would break the
	// exact set comparison below.
	ObjectTypeDB::get_method_list("SceneTree", &list, true);
	std::set<std::string> registered;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next())
		registered.insert(String(E->get().name).utf8().get_data());
	EXPECT_EQ(registered, expected);

	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("SceneTree", &signals, true);
	EXPECT_EQ(signals.size(), 12);
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("SceneTree", &constants, true);
	EXPECT_EQ(constants.size(), 11);
	// The same value appears as aspect 3 in the StretchTable rows, which are written as plain
	// integers.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SceneTree", "STRETCH_ASPECT_KEEP_HEIGHT"), 3);
}

TEST_F(SceneTreeScript, SceneChangesAtTheFlushAndReloads) {
	Node *first = memnew(Node);
	first->set_name("First");
	tree->add_current_scene(first);

	Node *model = memnew(Node);
	model->set_name("Second");
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(model), OK);
	// The model is gone before the change happens, so the node found after the flush must have
	// been instanced from the packed data.
	memdelete(model);

	// Called by name, as a script would, so the result comes back as a Variant and needs the int
	// conversion.
	EXPECT_EQ(int(tree->call("change_scene_to", packed)), OK);
	EXPECT_EQ(tree->get_current_scene(), first); // the old scene until the flush
	MessageQueue::get_singleton()->flush();
	Node *second = tree->get_current_scene();
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(String(second->get_name()), "Second");
	EXPECT_EQ(second->get_parent(), tree->get_root());
	// Second is the one child left, so First has been taken out of the root and not merely
	// replaced as the current scene.
	EXPECT_EQ(tree->get_root()->get_child_count(), 1);

	// Not loaded from a file: nothing to reload from.
	EXPECT_EQ(tree->reload_current_scene(), ERR_CANT_OPEN);
	// A path that cannot be loaded is refused in the return value at once, without waiting for a
	// flush.
	EXPECT_EQ(tree->change_scene("res://missing_scene_h42.tscn"), ERR_CANT_OPEN);

	// An invalid packed scene clears the current scene.
	EXPECT_EQ(tree->change_scene_to(Ref<PackedScene>()), OK);
	// Clearing is deferred like any other change: OK above means the request was accepted, and the
	// root empties here.
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);

	// Capturing starts this late so that the list compared below holds just the reports of the
	// next two refused calls.
	ReportCapture reports;
	// Having no current scene gives a different error from having one without a file, which gave
	// ERR_CANT_OPEN above.
	EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
	Node *stray = memnew(Node);
	// The stray node has no parent, so its parent differs from the root and the call is refused.
	// The node stays outside the tree, which is why the test deletes it itself.
	tree->set_current_scene(stray);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !current_scene ' is true. returned: ERR_UNCONFIGURED", "Condition ' p_scene && p_scene->get_parent()!=root ' is true." }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	memdelete(stray);
}

TEST_F(SceneTreeScript, StretchStoresWholeSizesAndZeroSizesPassThrough) {
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024.9, 600.5));
	// The fraction is cut off, not rounded: rounding would turn 1024.9 into 1025.
	EXPECT_EQ(tree->get_stretch_min(), Size2(1024, 600));
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(0, 0)); // no division by zero
	EXPECT_EQ(tree->get_stretch_min(), Size2(0, 0));
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2());
}

// Mode 1 lays the root out with a size override, mode 2 with a render target. With aspect 1 the
// spare window space is split into two bars: a 1280 wide window for a 1024 design leaves 256, so
// 128 left and right; 768 high for 600 leaves 168, so 84 above and below. Aspects 2 and 3 have no
// bars and widen the override instead: 1024x768 keeps the design width, 1280x600 the design
// height. In mode 2 the bars stay but the root rectangle starts at 0, 0.
TEST_F(SceneTreeScript, StretchTable) {
	struct Row {
		int mode, aspect;
		Size2 design, window;
		std::vector<int> bars; // left, top, right, bottom
		Rect2 root_rect;
		Size2 override_size;
	} rows[] = {
		{ 1, 1, Size2(1024, 600), Size2(1280, 600), { 128, 0, 128, 0 }, Rect2(128, 0, 1024, 600), Size2(1024, 600) },
		{ 1, 1, Size2(1024, 600), Size2(1024, 768), { 0, 84, 0, 84 }, Rect2(0, 84, 1024, 600), Size2(1024, 600) },
		{ 1, 2, Size2(1024, 600), Size2(1024, 768), { 0, 0, 0, 0 }, Rect2(0, 0, 1024, 768), Size2(1024, 768) },
		{ 1, 3, Size2(1024, 600), Size2(1280, 600), { 0, 0, 0, 0 }, Rect2(0, 0, 1280, 600), Size2(1280, 600) },
		{ 1, 1, Size2(800, 600), Size2(1600, 1200), { 0, 0, 0, 0 }, Rect2(0, 0, 1600, 1200), Size2(800, 600) }, // equal aspect
		{ 1, 1, Size2(0, 0), Size2(1280, 600), { 0, 0, 0, 0 }, Rect2(0, 0, 1280, 600), Size2(0, 0) }, // zero design size
		{ 1, 1, Size2(1024, 600), Size2(0, 0), { 0, 0, 0, 0 }, Rect2(0, 0, 0, 0), Size2(1024, 600) }, // zero window
		{ 2, 1, Size2(1024, 600), Size2(1280, 600), { 128, 0, 128, 0 }, Rect2(0, 0, 1024, 600), Size2() },
	};
	OS::VideoMode saved = OS::get_singleton()->get_video_mode();
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.mode << "/" << row.aspect << " " << row.window.width << "x" << row.window.height);
		// The window size must be in place before set_screen_stretch, which works out the layout
		// from it during the call.
		test_os()->set_current_video_mode(OS::VideoMode(row.window.width, row.window.height, false));
		// Drops the calls of earlier rows, whose margins could otherwise be taken for this row's.
		scene_servers()->clear_calls();
		tree->set_screen_stretch(SceneTree::StretchMode(row.mode), SceneTree::StretchAspect(row.aspect), row.design);
		const std::vector<RecordedCall> &calls = scene_servers()->visual.rec.calls;
		std::vector<int> bars;
		for (const RecordedCall &c : calls) {
			if (c.name == "black_bars_set_margins") {
				// A later call replaces an earlier one, so the last margins sent count. If none
				// were sent, the list stays empty and fails even against a row of four zeros.
				bars.clear();
				for (const Variant &v : c.args)
					bars.push_back(int(v));
			}
		}
		EXPECT_EQ(bars, row.bars);
		EXPECT_EQ(tree->get_root()->get_rect(), row.root_rect);
		EXPECT_EQ(tree->get_root()->is_size_override_enabled(), row.mode == 1);
		EXPECT_EQ(tree->get_root()->is_set_as_render_target(), row.mode == 2);
		// The mode 2 row has no override, so its empty override_size is a filler and is not
		// compared.
		if (row.mode == 1) {
			EXPECT_EQ(tree->get_root()->get_size_override(), row.override_size);
		}
	}
	// The mode goes back first, so that the final stretch call lays the root out for the original
	// window. The loop uses EXPECT checks, so a failing row still reaches this point.
	test_os()->set_current_video_mode(saved);
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2());
}

namespace {

/* Keeps what the tree registers and the last message sent. */
class SnapshotDebugger : public ScriptDebugger {
public:
	// The callback and its argument belong together: the test plays the editor's part by calling
	// func with udata.
	void (*func)(void *) = nullptr;
	void *udata = nullptr;
	String message;
	Array args;

	void debug(ScriptLanguage *, bool) override {}
	void send_message(const String &p_message, const Array &p_args) override {
		message = p_message;
		args = p_args;
	}
	void set_request_scene_tree_message_func(void (*p_func)(void *), void *p_udata) override {
		func = p_func;
		udata = p_udata;
	}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

} // namespace

TEST(SceneTreeSnapshot, FourValuesPerNodeDepthFirst) {
	MessageQueue *own_queue = MessageQueue::get_singleton() ? nullptr : memnew(MessageQueue);
	register_scene_types();
	// Never handed to the tree, yet the tree finds it, so it has to be constructed before the
	// tree. As a local it also outlives the memdelete of the tree below.
	SnapshotDebugger debugger;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	// Stops here if nothing was registered, because func is called further down.
	ASSERT_NE(debugger.func, nullptr);
	EXPECT_EQ(debugger.udata, tree);

	Node *child = memnew(Node);
	child->set_name("Child");
	Node *grand = memnew(Node);
	grand->set_name("Grand");
	child->add_child(grand);
	Node *second = memnew(Node);
	second->set_name("Second");
	tree->get_root()->add_child(child);
	tree->get_root()->add_child(second);

	// The reporter sends its message during this call, so the result can be read without a flush.
	debugger.func(debugger.udata);
	EXPECT_EQ(debugger.message, "scene_tree");
	// Depth-first order puts Grand before Second, although Second is a direct child of the root.
	Node *order[] = { tree->get_root(), child, grand, second };
	int depths[] = { 0, 1, 2, 1 };
	// Four nodes with four values each. Node i starts at i * 4 with depth, name, type and instance
	// ID, so Grand, at i = 2, fills 8 to 11.
	ASSERT_EQ(debugger.args.size(), 16);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(int(debugger.args[i * 4]), depths[i]);
		EXPECT_EQ(String(debugger.args[i * 4 + 1]), String(order[i]->get_name()));
		EXPECT_EQ(String(debugger.args[i * 4 + 2]), order[i]->get_type());
		EXPECT_EQ(int64_t(debugger.args[i * 4 + 3]), (int64_t)order[i]->get_instance_ID());
	}
	EXPECT_EQ(String(debugger.args[2]), "Viewport");

	// Delivers what is still queued while the tree and its nodes exist.
	MessageQueue::get_singleton()->flush();
	tree->finish();
	memdelete(tree);
	if (own_queue)
		memdelete(own_queue);
}

TEST_F(SceneTreeScript, DebugMaterialsAndTheContactMesh) {
	EXPECT_EQ(tree->get_debug_collisions_color(), Color(0.0, 0.6, 0.7, 0.5));
	EXPECT_EQ(tree->get_debug_collision_contact_color(), Color(1.0, 0.2, 0.1, 0.8));
	EXPECT_EQ(tree->get_debug_navigation_color(), Color(0.1, 1.0, 0.7, 0.4));
	EXPECT_EQ(tree->get_debug_navigation_disabled_color(), Color(1.0, 0.7, 0.1, 0.4));
	EXPECT_EQ(tree->get_collision_debug_contacts(), 10000);

	Ref<FixedMaterial> nav = tree->get_debug_navigation_material();
	ASSERT_TRUE(nav.is_valid());
	EXPECT_TRUE(nav->get_flag(Material::FLAG_UNSHADED));
	EXPECT_EQ(nav->get_line_width(), 3.0f);
	EXPECT_TRUE(nav->get_fixed_flag(FixedMaterial::FLAG_USE_ALPHA));
	EXPECT_TRUE(nav->get_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY));
	EXPECT_EQ(Color(nav->get_parameter(FixedMaterial::PARAM_DIFFUSE)), Color(0.1, 1.0, 0.7, 0.4));
	// Cached: a later colour does not reach it.
	tree->set_debug_navigation_color(Color(1, 1, 1, 1));
	EXPECT_EQ(tree->get_debug_navigation_material(), Ref<Material>(nav));
	// The material keeps the colour the tree had when it was first requested, so a colour has to
	// be set before the first get call to have an effect.
	EXPECT_EQ(Color(nav->get_parameter(FixedMaterial::PARAM_DIFFUSE)), Color(0.1, 1.0, 0.7, 0.4));
	EXPECT_NE(tree->get_debug_collision_material(), tree->get_debug_navigation_disabled_material());

	Ref<Mesh> mesh = tree->get_debug_contact_mesh();
	ASSERT_TRUE(mesh.is_valid());
	EXPECT_EQ(tree->get_debug_contact_mesh(), mesh);
	ASSERT_EQ(mesh->get_surface_count(), 1);
	// The mesh hands its arrays to the visual server, here the recording double.
	const RecordedCall *added = nullptr;
	// The pointer kept here leads into the recorder's own vector, so nothing that may record
	// another call should come between this loop and the last use of it.
	for (const RecordedCall &call : scene_servers()->visual.rec.calls) {
		if (call.name == "mesh_add_surface" && (RID)call.args[0] == mesh->get_rid())
			added = &call;
	}
	ASSERT_NE(added, nullptr);
	EXPECT_EQ((int)added->args[1], Mesh::PRIMITIVE_TRIANGLES);
	Array arrays = added->args[2];
	ASSERT_EQ(arrays.size(), 9);
	DVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
	// The six tips of an octahedron, 0.1 from the centre, in pairs per axis: 0 and 1 on x, 2 and 3
	// on y, 4 and 5 on z.
	const Vector3 expected_vertices[6] = { Vector3(-0.1, 0, 0), Vector3(0.1, 0, 0), Vector3(0, -0.1, 0),
		Vector3(0, 0.1, 0), Vector3(0, 0, -0.1), Vector3(0, 0, 0.1) };
	ASSERT_EQ(vertices.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_TRUE(vertices[i] == expected_vertices[i]) << i;
	DVector<int> indices = arrays[Mesh::ARRAY_INDEX];
	// Each triangle takes one tip from each axis pair, which gives 2 * 2 * 2 = 8 faces and 24
	// indices.
	const int expected_indices[24] = { 0, 2, 4, 0, 3, 4, 1, 2, 4, 1, 3, 4, 0, 2, 5, 0, 3, 5, 1, 2, 5, 1, 3, 5 };
	ASSERT_EQ(indices.size(), 24);
	for (int i = 0; i < 24; i++)
		EXPECT_EQ(indices[i], expected_indices[i]) << i;
	Ref<FixedMaterial> contact = mesh->surface_get_material(0);
	ASSERT_TRUE(contact.is_valid());
	// The faces list their tips in x, y, z order, so mirrored ones such as 0, 2, 4 and 1, 2, 4
	// wind in opposite directions. Without this flag, culling would hide some of them.
	EXPECT_TRUE(contact->get_flag(Material::FLAG_DOUBLE_SIDED));
	EXPECT_TRUE(contact->get_flag(Material::FLAG_UNSHADED));
	EXPECT_EQ(Color(contact->get_parameter(FixedMaterial::PARAM_DIFFUSE)), Color(1.0, 0.2, 0.1, 0.8));
}
