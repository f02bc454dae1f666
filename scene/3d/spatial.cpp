/* The 3D base node: its two forms of the local transform, the cached global
 * transform with its stale marks and queueing, top-level mode, inherited
 * visibility and its place in the viewport's world. */
#include "scene/3d/spatial.h"

#include "core/object_type_db.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

/* Degrees and radians in single precision. These are the factors scenes and
 * scripts have always been converted with, one unit in the last place away
 * from the nearest single-precision values of pi/180 and 180/pi, so a
 * degrees round trip is not exact. */
static const float DEG_TO_RAD = 0.017453294f;
static const float RAD_TO_DEG = 57.295776f;

/* The local transform in its two forms. */

void Spatial::_update_local_transform() const {
	data.local_transform.basis.set_euler(data.rotation);
	data.local_transform.basis.scale(data.scale);
	data.dirty &= ~STALE_LOCAL_MATRIX;
}

void Spatial::_update_rotation_and_scale() const {
	data.scale = data.local_transform.basis.get_scale();
	data.rotation = data.local_transform.basis.get_euler();
	data.dirty &= ~STALE_EULER_SCALE;
}

Transform Spatial::get_transform() const {
	if (data.dirty & STALE_LOCAL_MATRIX)
		_update_local_transform();
	return data.local_transform;
}

Vector3 Spatial::get_rotation() const {
	if (data.dirty & STALE_EULER_SCALE)
		_update_rotation_and_scale();
	return data.rotation;
}

Vector3 Spatial::get_scale() const {
	if (data.dirty & STALE_EULER_SCALE)
		_update_rotation_and_scale();
	return data.scale;
}

Vector3 Spatial::get_rotation_deg() const {
	return get_rotation() * RAD_TO_DEG;
}

/* Every local write ends here: the marks go down the tree at once, the
 * notification waits for the tree's next flush. */
void Spatial::_local_changed() {
	if (is_inside_tree())
		_propagate_transform_changed();
	if (data.notify_local_transform)
		notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
}

void Spatial::set_transform(const Transform &p_transform) {
	data.local_transform = p_transform;
	data.dirty = (data.dirty & ~STALE_LOCAL_MATRIX) | STALE_EULER_SCALE;
	_local_changed();
}

void Spatial::set_translation(const Vector3 &p_translation) {
	data.local_transform.origin = p_translation;
	_local_changed();
}

void Spatial::set_rotation(const Vector3 &p_radians) {
	if (data.dirty & STALE_EULER_SCALE) {
		data.scale = data.local_transform.basis.get_scale();
		data.dirty &= ~STALE_EULER_SCALE;
	}
	data.rotation = p_radians;
	data.dirty |= STALE_LOCAL_MATRIX;
	_local_changed();
}

void Spatial::set_rotation_deg(const Vector3 &p_degrees) {
	set_rotation(p_degrees * DEG_TO_RAD);
}

void Spatial::set_scale(const Vector3 &p_scale) {
	if (data.dirty & STALE_EULER_SCALE) {
		data.rotation = data.local_transform.basis.get_euler();
		data.dirty &= ~STALE_EULER_SCALE;
	}
	data.scale = p_scale;
	data.dirty |= STALE_LOCAL_MATRIX;
	_local_changed();
}

/* The global transform. */

/* The global transform of a node whose parent's is known. */
_FORCE_INLINE_ void Spatial::_update_global() const {
	if (data.dirty & STALE_LOCAL_MATRIX)
		_update_local_transform();
	if (data.parent && !data.toplevel_active)
		data.global_transform = data.parent->data.global_transform * data.local_transform;
	else
		data.global_transform = data.local_transform;
	data.dirty &= ~STALE_GLOBAL;
}

/* A stale node's parents that are stale too are brought up to date first,
 * from the highest down, on a path of their own. */
const Transform &Spatial::_global() const {
	if (!(data.dirty & STALE_GLOBAL))
		return data.global_transform;
	if (!data.parent || data.toplevel_active || !(data.parent->data.dirty & STALE_GLOBAL)) {
		_update_global();
		return data.global_transform;
	}
	auto stale = [](const Spatial *p_node) { return (p_node->data.dirty & STALE_GLOBAL) != 0; };
	auto parent = [](const Spatial *p_node) { return p_node->data.toplevel_active ? nullptr : p_node->data.parent; };
	auto update = [](const Spatial *p_node) { p_node->_update_global(); };
	update_stale_chain(this, stale, parent, update);
	return data.global_transform;
}

Transform Spatial::get_global_transform() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Transform());
	return _global();
}

void Spatial::set_global_transform(const Transform &p_transform) {
	if (data.parent && !data.toplevel_active)
		set_transform(data.parent->_global().affine_inverse() * p_transform);
	else
		set_transform(p_transform);
}

/* The product of the local transforms from below p_parent down to this
 * node, the highest first. A chain that ends before p_parent reports it and
 * starts from the identity there. */
Transform Spatial::get_relative_transform(const Node *p_parent) const {
	if (p_parent == this)
		return Transform();
	WalkStack<const Spatial *> chain; // this node up to the one below p_parent
	const Spatial *s = this;
	for (;;) {
		if (!chain.push(s))
			return Transform(); // reported by the allocator
		if (!s->data.parent) {
			// The level that ends the chain gives the identity, as its check did.
			ERR_PRINT_COND_TEXT("!data.parent", ERR_TAIL_RETURNED("Transform()"));
			break;
		}
		if (p_parent == s->data.parent)
			break;
		s = s->data.parent;
	}
	const Spatial **at = chain.top();
	Transform relative = (*at)->data.parent ? (*at)->get_transform() : Transform();
	for (at = chain.pop(); at; at = chain.pop())
		relative = relative * (*at)->get_transform();
	return relative;
}

_FORCE_INLINE_ void Spatial::_mark_one_stale(SelfList<Node>::List &p_list) {
	if (!data.ignore_notification && !data.xform_change.in_list())
		p_list.add(&data.xform_change);
	data.dirty |= STALE_GLOBAL;
}

/* Marks this node and the in-tree Spatials below it stale and queues each
 * once. No handler runs during the walk, so the children lists hold still;
 * the children in a list are inside the tree. */
void Spatial::_mark_stale(SelfList<Node>::List &p_list) {
	if (data.children.empty())
		_mark_one_stale(p_list);
	else
		_mark_stale_below(p_list);
}

void Spatial::_mark_stale_below(SelfList<Node>::List &p_list) {
	auto mark = [&p_list](Spatial *p_node) { p_node->_mark_one_stale(p_list); };
	// Children first: each node with the next of its children to take.
	struct Step {
		Spatial *node;
		List<Spatial *>::Element *next;
	};
	WalkStack<Step> path;
	Spatial *node = this;
	List<Spatial *>::Element *E = data.children.front();
	for (;;) {
		while (E && E->get()->data.toplevel_active)
			E = E->next();
		if (E) {
			Spatial *child = E->get();
			if (child->data.children.front() && path.push({ node, E->next() })) {
				node = child;
				E = child->data.children.front();
				continue;
			}
			// A leaf, or (the allocator reports it) no room to go below it.
			mark(child);
			E = E->next();
			continue;
		}
		mark(node);
		Step *step = path.top();
		if (!step)
			return;
		node = step->node;
		E = step->next;
		path.pop();
	}
}

void Spatial::_propagate_transform_changed() {
	if (is_inside_tree())
		_mark_stale(get_tree()->xform_change_list);
}

void Spatial::_notify_dirty() {
	if (!data.ignore_notification && !data.xform_change.in_list() && is_inside_tree())
		get_tree()->xform_change_list.add(&data.xform_change);
}

void Spatial::set_as_toplevel(bool p_enabled) {
	if (data.toplevel == p_enabled)
		return;
	if (is_inside_tree() && !get_tree()->is_editor_hint()) {
		// The node keeps its place in the world either way.
		if (p_enabled)
			set_transform(get_global_transform());
		else if (data.parent)
			set_transform(data.parent->_global().affine_inverse() * get_global_transform());
		data.toplevel_active = p_enabled;
	}
	data.toplevel = p_enabled;
}

/* Operations that read, change and write back. */

void Spatial::rotate(const Vector3 &p_axis, real_t p_angle) {
	Transform t = get_transform();
	t.basis.rotate(p_axis, p_angle);
	set_transform(t);
}

void Spatial::translate(const Vector3 &p_offset) {
	Transform t = get_transform();
	t.translate(p_offset);
	set_transform(t);
}

void Spatial::scale(const Vector3 &p_ratio) {
	Transform t = get_transform();
	t.basis.scale(p_ratio);
	set_transform(t);
}

void Spatial::global_rotate(const Vector3 &p_axis, real_t p_angle) {
	Transform t = get_global_transform();
	t.basis = Matrix3(p_axis, p_angle) * t.basis;
	set_global_transform(t);
}

void Spatial::global_translate(const Vector3 &p_offset) {
	Transform t = get_global_transform();
	t.origin += p_offset;
	set_global_transform(t);
}

void Spatial::orthonormalize() {
	Transform t = get_transform();
	t.orthonormalize();
	set_transform(t);
}

void Spatial::look_at(const Vector3 &p_target, const Vector3 &p_up) {
	Transform lookat;
	lookat.origin = get_global_transform().origin;
	if (lookat.origin == p_target)
		ERR_FAIL();
	if (p_up.cross(p_target - lookat.origin) == Vector3())
		ERR_FAIL();
	set_global_transform(lookat.looking_at(p_target, p_up));
}

void Spatial::look_at_from_pos(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up) {
	Transform lookat;
	lookat.origin = p_pos;
	set_global_transform(lookat.looking_at(p_target, p_up));
}

/* Visibility. */

/* The nodes below whose parent chain a show or hide just opened or closed:
 * those reached through shown nodes. No handler runs during the walk, so
 * the children lists hold still. */
void Spatial::_set_hidden_above_below(bool p_hidden) {
	WalkStack<Spatial *> pending; // shown nodes whose children are still to set
	Spatial *node = this;
	for (;;) {
		for (const List<Spatial *>::Element *E = node->data.children.front(); E; E = E->next()) {
			Spatial *child = E->get();
			child->data.hidden_above = p_hidden;
			if (child->data.visible && !child->data.children.empty() && !pending.push(child))
				return; // reported by the allocator
		}
		Spatial **top = pending.top();
		if (!top)
			return;
		node = *top;
		pending.pop();
	}
}

void Spatial::show() {
	if (data.visible)
		return;
	data.visible = true;
	if (is_inside_tree() && is_visible()) {
		_set_hidden_above_below(false);
		_propagate_visibility_changed();
	}
}

void Spatial::hide() {
	if (!data.visible)
		return;
	bool was_visible = is_visible();
	data.visible = false;
	if (was_visible) {
		_set_hidden_above_below(true);
		_propagate_visibility_changed();
	}
}

void Spatial::_set_visible_(bool p_visible) {
	if (p_visible)
		show();
	else
		hide();
}

void Spatial::set_hidden(bool p_hidden) {
	if (data.visible == p_hidden)
		_set_visible_(!p_hidden);
}

/* Handlers run at each level (the class chain, the script, the signal's
 * targets) and may free or move any node, so each node's children are taken
 * by id once its handlers have run, and each is visited only while it is
 * still a shown child of that node. Parents first, on a path of its own. */
void Spatial::_propagate_visibility_changed() {
	struct Pending {
		const Spatial *parent;
		uint32_t id;
	};
	WalkStack<Pending> pending; // the children still to visit, the next on top
	Spatial *node = this;
	while (node) {
		node->notification(NOTIFICATION_VISIBILITY_CHANGED);
		node->emit_signal(SceneStringNames::get_singleton()->visibility_changed);
		for (const List<Spatial *>::Element *E = node->data.children.back(); E; E = E->prev()) {
			if (!pending.push({ node, E->get()->get_instance_ID() }))
				return; // reported by the allocator
		}
		node = nullptr;
		while (!node && !pending.empty()) {
			const Pending next = *pending.top();
			pending.pop();
			Object *o = ObjectDB::get_instance(next.id);
			Spatial *child = o ? o->cast_to<Spatial>() : nullptr;
			if (child && child->data.parent == next.parent && child->data.visible)
				node = child;
		}
	}
}

/* The world. */

Ref<World> Spatial::get_world() const {
	ERR_FAIL_COND_V(!is_inside_world(), Ref<World>());
	// Without a viewport above (reported on entering) there is no world.
	return data.viewport ? data.viewport->find_world() : Ref<World>();
}

/* The world notifications are the tree's, sent as a node enters or leaves
 * it. */
bool Spatial::_sent_by_tree_alone(int p_notification) const {
	return p_notification == NOTIFICATION_ENTER_WORLD || p_notification == NOTIFICATION_EXIT_WORLD || Node::_sent_by_tree_alone(p_notification);
}

void Spatial::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			data.parent = parent ? parent->cast_to<Spatial>() : nullptr;
			data.C = data.parent ? data.parent->data.children.push_back(this) : nullptr;
			data.hidden_above = data.parent && !data.parent->is_visible();
			if (data.toplevel && !get_tree()->is_editor_hint()) {
				if (data.parent) {
					data.local_transform = data.parent->_global() * get_transform();
					data.dirty = STALE_EULER_SCALE;
				}
				data.toplevel_active = true;
			}
			data.dirty |= STALE_GLOBAL;
			_notify_dirty();
			notification(NOTIFICATION_ENTER_WORLD);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			notification(NOTIFICATION_EXIT_WORLD, true);
			if (data.xform_change.in_list())
				get_tree()->xform_change_list.remove(&data.xform_change);
			if (data.C)
				data.parent->data.children.erase(data.C);
			data.parent = nullptr;
			data.C = nullptr;
			data.hidden_above = false;
			data.toplevel_active = false;
		} break;
		case NOTIFICATION_ENTER_WORLD: {
			data.inside_world = true;
			// The nearest viewport above, which the tree keeps on the parent:
			// a chain enters without a climb up the whole chain at each node.
			data.viewport = get_parent() ? get_parent()->get_viewport() : nullptr;
			ERR_FAIL_COND(!data.viewport);
			if (get_script_instance())
				get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_enter_world, nullptr, 0);
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (get_script_instance())
				get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_exit_world, nullptr, 0);
			data.viewport = nullptr;
			data.inside_world = false;
		} break;
	}
}

void Spatial::_set_rotation_deg_bind(const Vector3 &p_degrees) {
	WARN_PRINT("Deprecated method Spatial._set_rotation_deg(): This method was renamed to set_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");
	set_rotation_deg(p_degrees);
}

Vector3 Spatial::_get_rotation_deg_bind() const {
	WARN_PRINT("Deprecated method Spatial._get_rotation_deg(): This method was renamed to get_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");
	return get_rotation_deg();
}

void Spatial::_bind_methods() {
	ObjectTypeDB::bind_method("set_transform", &Spatial::set_transform);
	ObjectTypeDB::bind_method("get_transform", &Spatial::get_transform);
	ObjectTypeDB::bind_method("set_translation", &Spatial::set_translation);
	ObjectTypeDB::bind_method("get_translation", &Spatial::get_translation);
	ObjectTypeDB::bind_method("set_rotation", &Spatial::set_rotation);
	ObjectTypeDB::bind_method("get_rotation", &Spatial::get_rotation);
	ObjectTypeDB::bind_method("set_rotation_deg", &Spatial::set_rotation_deg);
	ObjectTypeDB::bind_method("get_rotation_deg", &Spatial::get_rotation_deg);
	ObjectTypeDB::bind_method("set_scale", &Spatial::set_scale);
	ObjectTypeDB::bind_method("get_scale", &Spatial::get_scale);
	ObjectTypeDB::bind_method("set_global_transform", &Spatial::set_global_transform);
	ObjectTypeDB::bind_method("get_global_transform", &Spatial::get_global_transform);
	ObjectTypeDB::bind_method("get_parent_spatial", &Spatial::get_parent_spatial);
	ObjectTypeDB::bind_method("set_ignore_transform_notification", &Spatial::set_ignore_transform_notification);
	ObjectTypeDB::bind_method("set_as_toplevel", &Spatial::set_as_toplevel);
	ObjectTypeDB::bind_method("is_set_as_toplevel", &Spatial::is_set_as_toplevel);
	ObjectTypeDB::bind_method("_set_rotation_deg", &Spatial::_set_rotation_deg_bind);
	ObjectTypeDB::bind_method("_get_rotation_deg", &Spatial::_get_rotation_deg_bind);
	ObjectTypeDB::bind_method("get_world:World", &Spatial::get_world);

	ObjectTypeDB::bind_method("update_gizmo", &Spatial::update_gizmo);
	ObjectTypeDB::bind_method("set_gizmo", &Spatial::set_gizmo);
	ObjectTypeDB::bind_method("get_gizmo:SpatialGizmo", &Spatial::get_gizmo);

	ObjectTypeDB::bind_method("show", &Spatial::show);
	ObjectTypeDB::bind_method("hide", &Spatial::hide);
	ObjectTypeDB::bind_method("is_visible", &Spatial::is_visible);
	ObjectTypeDB::bind_method("is_hidden", &Spatial::is_hidden);
	ObjectTypeDB::bind_method("set_hidden", &Spatial::set_hidden);
	ObjectTypeDB::bind_method("_set_visible_", &Spatial::_set_visible_);
	ObjectTypeDB::bind_method("_is_visible_", &Spatial::_is_visible_);

	ObjectTypeDB::bind_method("set_notify_local_transform", &Spatial::set_notify_local_transform);
	ObjectTypeDB::bind_method("is_local_transform_notification_enabled", &Spatial::is_local_transform_notification_enabled);

	ObjectTypeDB::bind_method("rotate", &Spatial::rotate);
	ObjectTypeDB::bind_method("global_rotate", &Spatial::global_rotate);
	ObjectTypeDB::bind_method("rotate_x", &Spatial::rotate_x);
	ObjectTypeDB::bind_method("rotate_y", &Spatial::rotate_y);
	ObjectTypeDB::bind_method("rotate_z", &Spatial::rotate_z);
	ObjectTypeDB::bind_method("translate", &Spatial::translate);
	ObjectTypeDB::bind_method("global_translate", &Spatial::global_translate);
	ObjectTypeDB::bind_method("orthonormalize", &Spatial::orthonormalize);
	ObjectTypeDB::bind_method("set_identity", &Spatial::set_identity);
	ObjectTypeDB::bind_method("look_at", &Spatial::look_at);
	ObjectTypeDB::bind_method("look_at_from_pos", &Spatial::look_at_from_pos);

	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_WORLD);
	BIND_CONSTANT(NOTIFICATION_EXIT_WORLD);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);

	// A scene keeps the transform and the visibility; the rest are views of them.
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::TRANSFORM, "transform/local", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_transform", "get_transform");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::VECTOR3, "transform/translation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_translation", "get_translation");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::VECTOR3, "transform/rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_rotation_deg", "get_rotation_deg");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::VECTOR3, "transform/rotation_rad", PROPERTY_HINT_NONE, "", 0), "set_rotation", "get_rotation");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::VECTOR3, "transform/scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_scale", "get_scale");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::BOOL, "visibility/visible", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "_set_visible_", "_is_visible_");

	ObjectTypeDB::add_signal("Spatial", MethodInfo("visibility_changed"));
}

Spatial::Spatial()
    : data(this) {}
