/* SceneTree: the default main loop, holding the tree of nodes a game runs
 * in. For now it keeps the root (a plain Node named "root" standing in for
 * the root viewport), the current scene and the start-up settings it is
 * given; no frame pass, group or deletion queue runs yet, so iteration and
 * idle answer false and a tree runs until something stops the program. The
 * newest tree is the singleton. */
#ifndef SCENE_MAIN_LOOP_H
#define SCENE_MAIN_LOOP_H

#include "core/math/math_2d.h"
#include "core/os/main_loop.h"

class Node;

class SceneTree : public MainLoop {
	OBJ_TYPE(SceneTree, MainLoop);

public:
	enum StretchMode {
		STRETCH_MODE_DISABLED = 0,
		STRETCH_MODE_2D = 1,
		STRETCH_MODE_VIEWPORT = 2,
	};

	enum StretchAspect {
		STRETCH_ASPECT_IGNORE = 0,
		STRETCH_ASPECT_KEEP = 1,
		STRETCH_ASPECT_KEEP_WIDTH = 2,
		STRETCH_ASPECT_KEEP_HEIGHT = 3,
	};

private:
	static SceneTree *singleton;

	Node *root = nullptr; // owned
	Node *current_scene = nullptr; // below the root
	bool debug_collisions_hint = false;
	bool debug_navigation_hint = false;
	bool accept_quit = true;
	StretchMode stretch_mode = STRETCH_MODE_DISABLED;
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
	Size2 stretch_min;

public:
	static SceneTree *get_singleton() { return singleton; }

	void input_event(const InputEvent &p_event) override;
	void input_text(const String &p_text) override;
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	void finish() override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;

	/* The nodes in the tree: the root and everything below it. */
	int get_node_count() const;
	Node *get_root() const { return root; }

	void set_debug_collisions_hint(bool p_enabled) { debug_collisions_hint = p_enabled; }
	bool is_debugging_collisions_hint() const { return debug_collisions_hint; }
	void set_debug_navigation_hint(bool p_enabled) { debug_navigation_hint = p_enabled; }
	bool is_debugging_navigation_hint() const { return debug_navigation_hint; }

	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize);
	StretchMode get_stretch_mode() const { return stretch_mode; }
	StretchAspect get_stretch_aspect() const { return stretch_aspect; }
	Size2 get_stretch_min() const { return stretch_min; }
	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	bool is_auto_accept_quit() const { return accept_quit; }

	/* Adds the node under the root and makes it the current scene. */
	void add_current_scene(Node *p_current);
	Node *get_current_scene() const { return current_scene; }

	SceneTree();
	~SceneTree();
};

#endif // SCENE_MAIN_LOOP_H
