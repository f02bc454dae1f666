/* The set-up of the suites that run a scene with its KX scripts through a
 * scene tree: a project as res://, the software servers (the tree's root
 * viewport makes server objects), the scene and KX script types, KX scripts
 * loadable as resources and a message queue; taken down in reverse, the
 * scene types before the servers they made their defaults on. */
#ifndef KX_SCENE_FIXTURE_H
#define KX_SCENE_FIXTURE_H

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/input_map.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/software_servers.h"
#include "tests/support/test_os.h"

class KXSceneTest : public KXProjectTest {
protected:
	SoftwareServers servers;
	ResourceFormatLoaderKXScript loader;
	MessageQueue *own_queue = nullptr;

	/* Brings everything up; p_extra_types registers a suite's own classes
	 * after the scene types. */
	void open_scene_project(void (*p_extra_types)() = nullptr) {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		open_project();
		register_scene_types();
		if (p_extra_types)
			p_extra_types();
		kx_register_script_types();
		start_language();
		ResourceLoader::add_resource_format_loader(&loader);
	}
	/* Copies files of a folder of the source tree into the project. */
	void copy_into_project(const char *p_folder, std::initializer_list<const char *> p_names) {
		const char *env = getenv("TARVO_SOURCE_DIR");
		const std::string source = std::string(env && *env ? env : ".") + "/" + p_folder;
		for (const char *name : p_names)
			std::filesystem::copy_file(source + "/" + name, tmp.at("project/") + name);
	}

	/* Calls the static check() of res://check.kx and answers its result as
	 * text, or what went wrong in angle brackets. */
	std::string check_result() {
		Ref<KXScript> script = ResourceLoader::load("res://check.kx");
		if (script.is_null())
			return "<no script>";
		Variant::CallError err;
		Variant result = script->call("check", nullptr, 0, err);
		if (err.error != Variant::CallError::CALL_OK)
			return "<call error " + std::to_string(err.error) + ">";
		return utf8_text(result);
	}

	void SetUp() override { open_scene_project(); }
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(&loader);
		MessageQueue::get_singleton()->flush();
		unregister_scene_types(); // the default theme goes with the servers it was made on
		KXProjectTest::TearDown();
		if (own_queue)
			memdelete(own_queue);
	}
};

/* A scene tree over that project and the scene a suite loads under its root
 * as `main`: the suites that run a loaded scene frame by frame. The tree goes
 * before everything else. */
class KXTreeSceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;

	/* The tree; its root gets a world of its own when p_world is true and the
	 * size p_size when that is not empty. */
	void start_tree(bool p_world = true, const Size2 &p_size = Size2()) {
		tree = memnew(SceneTree);
		tree->init();
		if (p_world)
			tree->get_root()->set_world(Ref<World>(memnew(World)));
		if (p_size != Size2())
			tree->get_root()->set_rect(Rect2(Point2(), p_size));
	}
	/* An instance of the scene at p_path under the root, as `main`. */
	void add_main(const char *p_path) {
		Ref<PackedScene> scene = ResourceLoader::load(p_path);
		ASSERT_TRUE(scene.is_valid()) << p_path;
		main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
			tree = nullptr;
		}
		KXSceneTest::TearDown();
	}
	template <class T>
	T *node(const char *p_path) const { return main->get_node(NodePath(p_path))->cast_to<T>(); }
};

/* The suites that drive a stored GUI scene through the viewport's own input
 * dispatch: the default input map (when none is up), a hundred frames drawn,
 * a root of 400 x 300 without a world of its own, and the mouse and key
 * events they send. */
class KXGuiSceneTest : public KXTreeSceneTest {
protected:
	InputMap *own_map = nullptr;

	/* The project with p_names copied from p_folder of the source tree, and
	 * the scene at p_main under the root as `main`. */
	void open_gui_scene(const char *p_folder, std::initializer_list<const char *> p_names, const char *p_main) {
		open_scene_project();
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		copy_into_project(p_folder, p_names);
		test_os()->set_frames_drawn(100);
		start_tree(false, Size2(400, 300));
		add_main(p_main);
	}
	void TearDown() override {
		KXTreeSceneTest::TearDown();
		if (own_map)
			memdelete(own_map);
		own_map = nullptr;
		test_os()->set_frames_drawn(0);
	}

	void send(const InputEvent &p_ev) { tree->input_event(p_ev); }
	/* The left button at (p_x, p_y), held while pressed. */
	void send_button(int p_x, int p_y, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = p_x;
		ev.mouse_button.y = ev.mouse_button.global_y = p_y;
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = p_pressed;
		ev.mouse_button.button_mask = p_pressed ? 1 : 0;
		send(ev);
	}
	void click(int p_x, int p_y) {
		send_button(p_x, p_y, true);
		send_button(p_x, p_y, false);
	}
	void press(uint32_t p_code, uint32_t p_unicode = 0) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = p_code;
		ev.key.unicode = p_unicode;
		ev.key.pressed = true;
		send(ev);
	}
};

#endif // KX_SCENE_FIXTURE_H
