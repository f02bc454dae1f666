/* The 3D visibility notifier's registration with its world and its camera
 * set, and the enabler that switches its scene's players and bodies. */
#include "scene/3d/visibility_notifier.h"

#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/animation/animation_player.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

void VisibilityNotifier::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			if (world.is_valid()) {
				// The world is remembered so that later updates and the removal reach the one that
				// holds this notifier.
				registered_world = world;
				world->_register_notifier(this, _world_aabb());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (registered_world.is_valid())
				registered_world->_update_notifier(this, _world_aabb());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (registered_world.is_valid()) {
				// The local reference keeps the world alive through the call. The member is
				// cleared first, so anything the removal sets off that moves or resizes this
				// notifier finds it unregistered and does not update an entry on its way out.
				Ref<World> world = registered_world;
				registered_world.unref();
				world->_remove_notifier(this);
			}
		} break;
	}
}

void VisibilityNotifier::set_aabb(const AABB &p_aabb) {
	if (aabb == p_aabb)
		return;
	aabb = p_aabb;
	if (registered_world.is_valid())
		registered_world->_update_notifier(this, _world_aabb());
}

// The world reports each camera once; a repeat is refused. The first camera also raises
// enter_screen, ahead of its own enter_camera. With two cameras arriving in turn, enter_screen
// fires once and enter_camera twice.
void VisibilityNotifier::_enter_camera(Camera *p_camera) {
	ERR_FAIL_COND(cameras.has(p_camera));
	cameras.insert(p_camera);
	if (cameras.size() == 1) {
		emit_signal("enter_screen");
		_screen_enter();
	}
	emit_signal("enter_camera", p_camera);
}

// The mirror of _enter_camera: exit_camera goes out for each one, and exit_screen follows only
// when the last has left.
void VisibilityNotifier::_exit_camera(Camera *p_camera) {
	ERR_FAIL_COND(!cameras.has(p_camera));
	cameras.erase(p_camera);
	emit_signal("exit_camera", p_camera);
	if (cameras.size() == 0) {
		emit_signal("exit_screen");
		_screen_exit();
	}
}

void VisibilityNotifier::_bind_methods() {
	ObjectTypeDB::bind_method("set_aabb", &VisibilityNotifier::set_aabb);
	ObjectTypeDB::bind_method("get_aabb", &VisibilityNotifier::get_aabb);
	ObjectTypeDB::bind_method("is_on_screen", &VisibilityNotifier::is_on_screen);
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("enter_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("exit_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal("VisibilityNotifier", MethodInfo("exit_screen"));
}

VisibilityNotifier::~VisibilityNotifier() {
	// Freed while still filed (outside a tree walk): the indexer must not keep it.
	if (registered_world.is_valid()) {
		Ref<World> world = registered_world;
		registered_world.unref();
		world->_remove_notifier(this);
	}
}

/* VisibilityEnabler */

void VisibilityEnabler::_screen_enter() {
	visit_held(nodes, [this](Node *p_node, uint32_t) { _change_node_state(p_node, true); });
	// This flag tells _node_removed and the tree exit whether the held nodes are switched off and
	// need waking before they are let go.
	visible = true;
}

void VisibilityEnabler::_screen_exit() {
	visit_held(nodes, [this](Node *p_node, uint32_t) { _change_node_state(p_node, false); });
	visible = false;
}

void VisibilityEnabler::_find_node(Node *p_node) {
	bool add = false;
	if (enabler[ENABLER_FREEZE_BODIES]) {
		RigidBody *rb = p_node->cast_to<RigidBody>();
		// Character bodies always qualify, but rigid ones only if they may not sleep, since the
		// others can come to rest by themselves.
		if (rb && (rb->get_mode() == RigidBody::MODE_CHARACTER || (rb->get_mode() == RigidBody::MODE_RIGID && !rb->is_able_to_sleep())))
			add = true;
	}
	if (!add && enabler[ENABLER_PAUSE_ANIMATIONS] && p_node->cast_to<AnimationPlayer>())
		add = true;

	// The ID check keeps a node from being held and connected twice.
	if (add && !nodes.has(p_node->get_instance_ID())) {
		Vector<Variant> binds;
		// The node is bound as the argument so that _node_removed knows which one left.
		binds.push_back(p_node);
		p_node->connect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed", binds, CONNECT_ONESHOT);
		nodes.insert(p_node->get_instance_ID(), HeldObject<Node>(p_node));
		// Must follow the insert, because _change_node_state refuses nodes that are not held.
		// Nodes start switched off and wait for _screen_enter.
		_change_node_state(p_node, false);
	}
}

/* An instanced sub-scene below keeps its own state. */
void VisibilityEnabler::_find_nodes(Node *p_from) {
	node_walk_own_scene(p_from, [this](Node *p_node) { _find_node(p_node); });
}

void VisibilityEnabler::_change_node_state(Node *p_node, bool p_enabled) {
	ERR_FAIL_COND(!nodes.has(p_node->get_instance_ID()));
	if (RigidBody *rb = p_node->cast_to<RigidBody>()) {
		rb->set_sleeping(!p_enabled);
		return;
	}
	if (AnimationPlayer *ap = p_node->cast_to<AnimationPlayer>())
		ap->set_active(p_enabled);
}

void VisibilityEnabler::_node_removed(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	// A node that leaves while off screen is switched on first, so it does not stay frozen
	// wherever it goes next. The erase comes last because the switch needs the entry.
	if (!visible)
		_change_node_state(p_node, true);
	nodes.erase(p_node->get_instance_ID()); // the one-shot connection ends with this call
}

void VisibilityEnabler::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// In the editor nothing is gathered or switched, so the edited scene keeps its state.
			if (get_tree()->is_editor_hint())
				return;
			Node *from = this;
			// Climbs to the nearest node with a filename, starting with this one, which is the
			// root of the scene the enabler belongs to; without one it ends at the topmost node.
			while (from->get_parent() && from->get_filename() == String())
				from = from->get_parent();
			_find_nodes(from);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (get_tree()->is_editor_hint())
				return;
			visit_held(nodes, [this](Node *p_node, uint32_t p_id) {
				if (!visible)
					_change_node_state(p_node, true);
				// Switching a node on may run code that removes or frees nodes, so the connection
				// is cut only if the entry is still there and the ID still names this object. An
				// entry already erased by _node_removed has used up its one-shot connection.
				if (nodes.has(p_id) && ObjectDB::get_instance(p_id) == p_node)
					p_node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed");
			});
			nodes.clear();
		} break;
	}
}

void VisibilityEnabler::set_enabler(int p_enabler, bool p_enable) {
	ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
	// The flags are read while nodes are gathered on entering the tree; a later change neither
	// adds nor releases nodes already held.
	enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler::is_enabler_enabled(int p_enabler) const {
	ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enabler[p_enabler];
}

void VisibilityEnabler::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabler", &VisibilityEnabler::set_enabler);
	ObjectTypeDB::bind_method("is_enabler_enabled", &VisibilityEnabler::is_enabler_enabled);
	ObjectTypeDB::bind_method("_node_removed", &VisibilityEnabler::_node_removed);

	// Both properties share one setter and getter; the last argument is the index passed to them
	// as p_enabler.
	ObjectTypeDB::add_property("VisibilityEnabler", PropertyInfo(Variant::BOOL, "enabler/pause_animations"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_ANIMATIONS);
	ObjectTypeDB::add_property("VisibilityEnabler", PropertyInfo(Variant::BOOL, "enabler/freeze_bodies"), "set_enabler", "is_enabler_enabled", ENABLER_FREEZE_BODIES);

	BIND_CONSTANT(ENABLER_FREEZE_BODIES);
	BIND_CONSTANT(ENABLER_PAUSE_ANIMATIONS);
	BIND_CONSTANT(ENABLER_MAX);
}
