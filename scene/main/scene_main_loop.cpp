/* The scene tree's root and start-up settings; the frame passes come later. */
#include "scene/main/scene_main_loop.h"

#include "scene/main/node.h"

SceneTree *SceneTree::singleton = nullptr;

void SceneTree::input_event(const InputEvent &) {
}

void SceneTree::input_text(const String &) {
}

void SceneTree::init() {
	MainLoop::init();
}

bool SceneTree::iteration(float) {
	return false;
}

bool SceneTree::idle(float) {
	return false;
}

void SceneTree::finish() {
	MainLoop::finish();
}

void SceneTree::drop_files(const Vector<String> &, int) {
}

int SceneTree::get_node_count() const {
	return root ? root->get_subtree_node_count() : 0;
}

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min = p_minsize;
}

void SceneTree::add_current_scene(Node *p_current) {
	ERR_FAIL_NULL(p_current);
	current_scene = p_current;
	root->add_child(p_current);
}

SceneTree::SceneTree() {
	singleton = this;
	root = memnew(Node);
	root->set_name("root");
}

SceneTree::~SceneTree() {
	memdelete(root);
	if (singleton == this)
		singleton = nullptr;
}
