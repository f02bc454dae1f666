/* The 2D visibility notifier's registration with its world and its viewport
 * set, and the enabler that switches nodes with it. */
#include "scene/2d/visibility_notifier_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"

// Files the node's rectangle with its world's indexer on tree entry, refiles it when the transform
// or rectangle changes, and withdraws it on exit or destruction. The indexer answers through
// _enter_viewport and _exit_viewport, which edit the viewport map and, outside the editor, emit
// the signals and call the screen hooks on the first arrival and the last departure. The enabler
// overrides those hooks to switch nodes that it collects, and switches off, when it enters the
// tree. It lets go of a node when that node leaves the tree or when it leaves itself.
bool VisibilityNotifier2D::_is_editor() const {
	return is_inside_tree() && get_tree()->is_editor_hint();
}

void VisibilityNotifier2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Ref<World2D> world = get_world_2d();
			// Without a world registered_world stays null, and the later notifications then have
			// nothing to update or remove.
			if (world.is_valid()) {
				registered_world = world;
				world->_register_notifier(this, _world_rect());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (registered_world.is_valid())
				registered_world->_update_notifier(this, _world_rect());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (registered_world.is_valid()) {
				// The local reference keeps the world alive through the removal once the member is
				// cleared. Clearing the member first means that a set_rect or transform change
				// arriving during the removal finds no registration to update.
				Ref<World2D> world = registered_world;
				registered_world.unref();
				world->_remove_notifier(this);
			}
			// Clears only entries whose viewport no longer exists; live ones leave through
			// _exit_viewport.
			_drop_freed_viewports();
		} break;
		case NOTIFICATION_DRAW: {
			if (_is_editor())
				draw_rect(rect, Color(1, 0.5, 1, 0.2));
		} break;
	}
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	// Outside the tree storing the rectangle is enough, since tree entry files the current one.
	if (!is_inside_tree())
		return;
	if (registered_world.is_valid())
		registered_world->_update_notifier(this, _world_rect());
	if (get_tree()->is_editor_hint()) {
		update();
		item_rect_changed(true);
	}
}

// A non-empty map is not proof of being seen: freed viewports stay in it until the next purge, so
// each entry is tested for life.
bool VisibilityNotifier2D::is_on_screen() const {
	for (const Map<uint32_t, HeldObject<Viewport>>::Element *E = viewports.front(); E; E = E->next()) {
		if (E->get().alive())
			return true;
	}
	return false;
}

// The caller must have erased the entry already, because an empty map is what marks the last
// departure. With two viewports, the first to leave causes only exit_viewport; the second causes
// exit_viewport, then exit_screen and the hook. In the editor the map is still kept up to date,
// but nothing is announced.
void VisibilityNotifier2D::_left_viewport(Object *p_viewport) {
	if (_is_editor())
		return;
	emit_signal("exit_viewport", p_viewport);
	if (viewports.empty()) {
		emit_signal("exit_screen");
		_screen_exit();
	}
}

void VisibilityNotifier2D::_drop_freed_viewports() {
	Map<uint32_t, HeldObject<Viewport>>::Element *E = viewports.front();
	while (E) {
		// Taken before the erase, which destroys E and its link to the next element.
		Map<uint32_t, HeldObject<Viewport>>::Element *N = E->next();
		if (!E->get().alive()) {
			viewports.erase(E);
			// The viewport is gone: its exit names no object.
			_left_viewport(nullptr);
		}
		E = N;
	}
}

void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
	// A stale entry would spoil the count below. With one freed viewport in the map, the purge
	// first announces its exit and exit_screen, and the newcomer then makes the size 1 and brings
	// enter_screen; without the purge the size would be 2 and the screen signal would be missed.
	_drop_freed_viewports();
	ERR_FAIL_COND(viewports.has(p_viewport->get_instance_ID()));
	viewports.insert(p_viewport->get_instance_ID(), HeldObject<Viewport>(p_viewport));
	if (_is_editor())
		return;
	// The screen signal and hook come before enter_viewport, the reverse of the order on leaving.
	if (viewports.size() == 1) {
		emit_signal("enter_screen");
		_screen_enter();
	}
	emit_signal("enter_viewport", p_viewport);
}

void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
	_drop_freed_viewports();
	ERR_FAIL_COND(!viewports.has(p_viewport->get_instance_ID()));
	// Erased before the announcement so that _left_viewport sees the map without this viewport.
	viewports.erase(p_viewport->get_instance_ID());
	_left_viewport(p_viewport);
}

void VisibilityNotifier2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_rect", &VisibilityNotifier2D::set_rect);
	ObjectTypeDB::bind_method("get_rect", &VisibilityNotifier2D::get_rect);
	ObjectTypeDB::bind_method("is_on_screen", &VisibilityNotifier2D::is_on_screen);
	ObjectTypeDB::add_property("VisibilityNotifier2D", PropertyInfo(Variant::RECT2, "rect", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT), "set_rect", "get_rect");
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("enter_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("exit_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal("VisibilityNotifier2D", MethodInfo("exit_screen"));
}

VisibilityNotifier2D::~VisibilityNotifier2D() {
	// Freed while still filed (outside a tree walk): the indexer must not keep it.
	if (registered_world.is_valid()) {
		Ref<World2D> world = registered_world;
		registered_world.unref();
		world->_remove_notifier(this);
	}
}

/* VisibilityEnabler2D */

void VisibilityEnabler2D::_change_node_state(Node *p_node, bool p_enabled) {
	// The node must already be in the map, so callers insert before the first switch and erase
	// after the last one.
	ERR_FAIL_COND(!nodes.has(p_node->get_instance_ID()));

	// The type alone decides what is switched; the enabler flags are not read here. Clearing a
	// flag after collection therefore does not release nodes already collected.
	if (RigidBody2D *body = p_node->cast_to<RigidBody2D>())
		body->set_sleeping(!p_enabled);
	if (AnimationPlayer *player = p_node->cast_to<AnimationPlayer>())
		player->set_active(p_enabled);
	if (AnimatedSprite *sprite = p_node->cast_to<AnimatedSprite>()) {
		if (p_enabled)
			sprite->play();
		else
			sprite->stop();
	}
	if (Particles2D *particles = p_node->cast_to<Particles2D>())
		particles->set_emitting(p_enabled);
}

void VisibilityEnabler2D::_change_all(bool p_enabled) {
	// A switch may run a script that frees another collected node.
	visit_held(nodes, [this, p_enabled](Node *p_node, uint32_t) { _change_node_state(p_node, p_enabled); });
}

void VisibilityEnabler2D::_switch_parent(bool p_enabled) {
	// The parent is switched apart from the collected nodes, and its flags are read anew on each
	// call. An enabler at the root of the tree has no parent to switch.
	Node *parent = get_parent();
	if (!parent)
		return;
	if (enabler[ENABLER_PARENT_FIXED_PROCESS])
		parent->set_fixed_process(p_enabled);
	if (enabler[ENABLER_PARENT_PROCESS])
		parent->set_process(p_enabled);
}

void VisibilityEnabler2D::_screen_enter() {
	_change_all(true);
	_switch_parent(true);
	// The removal paths read this flag to decide whether a departing node has to be switched back
	// on.
	visible = true;
}

void VisibilityEnabler2D::_screen_exit() {
	_change_all(false);
	_switch_parent(false);
	visible = false;
}

void VisibilityEnabler2D::_find_node(Node *p_node) {
	bool add = false;
	if (enabler[ENABLER_FREEZE_BODIES]) {
		if (RigidBody2D *body = p_node->cast_to<RigidBody2D>()) {
			// A rigid body that is able to sleep is not collected; character bodies are collected
			// regardless of that setting.
			add = body->get_mode() == RigidBody2D::MODE_CHARACTER || (body->get_mode() == RigidBody2D::MODE_RIGID && !body->is_able_to_sleep());
		}
	}
	if (enabler[ENABLER_PAUSE_ANIMATIONS] && p_node->cast_to<AnimationPlayer>())
		add = true;
	if (enabler[ENABLER_PAUSE_ANIMATED_SPRITES] && p_node->cast_to<AnimatedSprite>())
		add = true;
	if (enabler[ENABLER_PAUSE_PARTICLES] && p_node->cast_to<Particles2D>())
		add = true;

	// A node already held is passed over, so its exit_tree signal is not connected a second time.
	if (add && !nodes.has(p_node->get_instance_ID())) {
		Vector<Variant> binds;
		binds.push_back(p_node);
		// One-shot, so the connection is gone once the node has left, and _node_removed has
		// nothing to disconnect. The bound argument tells the handler which node it was.
		p_node->connect("exit_tree", this, "_node_removed", binds, CONNECT_ONESHOT);
		nodes.insert(p_node->get_instance_ID(), HeldObject<Node>(p_node));
		// Must follow the insert, as _change_node_state refuses nodes outside the map. The node
		// starts switched off and waits for _screen_enter.
		_change_node_state(p_node, false);
	}
}

/* An instanced sub-scene below keeps its own state. */
void VisibilityEnabler2D::_find_nodes(Node *p_from) {
	node_walk_own_scene(p_from, [this](Node *p_node) { _find_node(p_node); });
}

void VisibilityEnabler2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (get_tree()->is_editor_hint())
				return;
			Node *from = this;
			// Climbs to the nearest node with a scene filename, or to the topmost node. For an
			// enabler under Sprite under Enemy, where only Enemy has a filename, it goes to
			// Sprite, then Enemy, and stops there, so Enemy's siblings are not collected.
			while (from->get_parent() && from->get_filename().empty())
				from = from->get_parent();
			_find_nodes(from);
			_switch_parent(false);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (get_tree()->is_editor_hint())
				return;
			visit_held(nodes, [this](Node *p_node, uint32_t p_id) {
				// Nodes are already on while visible, so only hidden ones need restoring before
				// the enabler lets them go.
				if (!visible)
					_change_node_state(p_node, true);
				// Switching a node on may run a script that removes or frees it. Its one-shot
				// connection is then used up or its pointer dead, so both the entry and the id are
				// checked again before disconnecting.
				if (nodes.has(p_id) && ObjectDB::get_instance(p_id) == p_node)
					p_node->disconnect("exit_tree", this, "_node_removed");
			});
			nodes.clear();
		} break;
	}
}

void VisibilityEnabler2D::_node_removed(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	// Restores the node before the erase, since the switch requires its entry.
	if (!visible)
		_change_node_state(p_node, true);
	nodes.erase(p_node->get_instance_ID());
}

// Only stores the flag. The freeze and pause flags count when nodes are collected at tree entry;
// the two parent flags count at each parent switch.
void VisibilityEnabler2D::set_enabler(Enabler p_enabler, bool p_enable) {
	ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
	enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler2D::is_enabler_enabled(Enabler p_enabler) const {
	ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enabler[p_enabler];
}

void VisibilityEnabler2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabler", &VisibilityEnabler2D::set_enabler);
	ObjectTypeDB::bind_method("is_enabler_enabled", &VisibilityEnabler2D::is_enabler_enabled);
	// Bound because the exit_tree connection calls it by name.
	ObjectTypeDB::bind_method("_node_removed", &VisibilityEnabler2D::_node_removed);

	const char *type = "VisibilityEnabler2D";
	// The last argument is the index handed to the setter and getter, which lets one pair of
	// methods serve all six properties.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/pause_animations"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_ANIMATIONS);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/freeze_bodies"), "set_enabler", "is_enabler_enabled", ENABLER_FREEZE_BODIES);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/pause_particles"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_PARTICLES);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/pause_animated_sprites"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_ANIMATED_SPRITES);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/process_parent"), "set_enabler", "is_enabler_enabled", ENABLER_PARENT_PROCESS);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabler/fixed_process_parent"), "set_enabler", "is_enabler_enabled", ENABLER_PARENT_FIXED_PROCESS);

	BIND_CONSTANT(ENABLER_FREEZE_BODIES);
	BIND_CONSTANT(ENABLER_PAUSE_ANIMATIONS);
	BIND_CONSTANT(ENABLER_PAUSE_PARTICLES);
	BIND_CONSTANT(ENABLER_PAUSE_ANIMATED_SPRITES);
	BIND_CONSTANT(ENABLER_PARENT_PROCESS);
	BIND_CONSTANT(ENABLER_PARENT_FIXED_PROCESS);
	BIND_CONSTANT(ENABLER_MAX);
}
