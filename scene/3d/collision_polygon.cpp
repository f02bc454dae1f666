/* The collision polygon node: its outline split into convex parts and
 * extruded into convex shapes under the editor hint, and its transform
 * forwarded to its stored shape range in a running game. */
#include "scene/3d/collision_polygon.h"

#include "core/math/geometry.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/convex_polygon_shape.h"

// Gives null for a node with no parent or with one of another type, so callers do nothing there.
static CollisionObject *_parent_object(const Node *p_node) {
	return p_node->get_parent() ? p_node->get_parent()->cast_to<CollisionObject>() : nullptr;
}

// Called by name from the parent's rebuild, after the parent has emptied its list. Parts go at the
// list's end, so the range depends on the children before this one: if they added 2 shapes and
// this outline splits into 3 parts, the range becomes 2 to 4.
void CollisionPolygon::_add_to_collision_object(Object *p_obj) {
	if (!can_update_body)
		return;
	CollisionObject *co = p_obj ? p_obj->cast_to<CollisionObject>() : nullptr;
	ERR_FAIL_COND(!co);
	// The splitter is a function pointer that may be unset, so it is tested before the call below.
	if (polygon.size() == 0 || !Geometry::_decompose_func)
		return;
	// Both build modes make the same convex parts.
	Vector<Vector<Vector2>> decomp = Geometry::_decompose_func(polygon);
	if (decomp.size() == 0)
		return;

	first_shape = co->get_shape_count();
	const real_t half = depth * 0.5;
	for (int i = 0; i < decomp.size(); i++) {
		const Vector<Vector2> &part = decomp[i];
		DVector<Vector3> points;
		// Each corner gives one point on either face: with depth 1, corner (2, 3) becomes (2, 3,
		// 0.5) and (2, 3, -0.5), and a part of 4 corners has 8 points.
		points.resize(part.size() * 2);
		{
			// The inner block ends the write access before the points are handed to the shape.
			DVector<Vector3>::Write w = points.write();
			for (int j = 0; j < part.size(); j++) {
				w[j * 2 + 0] = Vector3(part[j].x, part[j].y, half);
				w[j * 2 + 1] = Vector3(part[j].x, part[j].y, -half);
			}
		}
		Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
		convex->set_points(points);
		co->add_shape(convex, get_transform());
	}
	// Read back from the list, because add_shape refuses a transform that is not finite. If all
	// adds are refused with first_shape at 2, this gives 1, and the range falls back to -1, -1,
	// meaning none.
	last_shape = co->get_shape_count() - 1;
	if (last_shape < first_shape) {
		first_shape = -1;
		last_shape = -1;
	}
}

// The parent drops its whole list and calls each child again, so the siblings' ranges are renewed
// along with this one.
void CollisionPolygon::_update_parent() {
	if (!can_update_body)
		return;
	if (CollisionObject *co = _parent_object(this))
		co->_update_shapes_from_children();
}

void CollisionPolygon::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			can_update_body = get_tree()->is_editor_hint();
			// Exactly one route is active inside the tree: rebuilding the parent under the editor
			// hint, or forwarding the local transform otherwise.
			set_notify_local_transform(!can_update_body);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			can_update_body = false;
			set_notify_local_transform(false);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (is_inside_tree() && can_update_body)
				_update_parent();
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (can_update_body || first_shape < 0 || last_shape < 0)
				break;
			CollisionObject *co = _parent_object(this);
			if (!co)
				break;
			// A stored range may reach far past the list: the parent reports
			// the first bad index, the rest would only repeat it.
			const int count = co->get_shape_count();
			const Transform xform = get_transform();
			for (int i = first_shape; i <= last_shape; i++) {
				co->set_shape_transform(i, xform);
				// Tested after the call so that one bad index is still reported. With 3 entries
				// and a stored range of 1 to 9, entries 1 and 2 are set, 3 is reported and the
				// loop stops; this also keeps i from overflowing when last_shape is the largest
				// int.
				if (i >= count)
					break;
			}
		} break;
	}
}

void CollisionPolygon::set_build_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 2);
	build_mode = BuildMode(p_mode);
	_update_parent();
}

void CollisionPolygon::set_depth(float p_depth) {
	depth = p_depth;
	_update_parent();
	update_gizmo();
}

void CollisionPolygon::set_polygon(const Vector<Point2> &p_polygon) {
	polygon = p_polygon;
	if (can_update_body) {
		const real_t half = depth * 0.5;
		for (int i = 0; i < polygon.size(); i++) {
			Vector3 top(polygon[i].x, polygon[i].y, half);
			Vector3 bottom(polygon[i].x, polygon[i].y, -half);
			// The first corner restarts the box at zero size, so neither the previous outline nor
			// the origin stretches it.
			if (i == 0)
				aabb = AABB(top, Vector3());
			aabb.expand_to(top);
			aabb.expand_to(bottom);
		}
		if (aabb == AABB()) {
			aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
		} else {
			// The position must move first, while size is still the unpadded one. A side of 10
			// starting at 0 then runs from -3 to 13, a margin of 3 at both ends.
			aabb.pos -= aabb.size * 0.3;
			aabb.size += aabb.size * 0.6;
		}
		_update_parent();
	}
	update_gizmo();
}

// The values arrive as reals and are clamped to the int range. They are not checked against the
// parent's list here; the forwarding loop copes with a range that reaches past it.
void CollisionPolygon::_set_shape_range(const Vector2 &p_range) {
	first_shape = real_to_int32_saturate(p_range.x);
	last_shape = real_to_int32_saturate(p_range.y);
}

void CollisionPolygon::_bind_methods() {
	// CollisionObject looks this method up by this exact string, so the two must change together.
	ObjectTypeDB::bind_method("_add_to_collision_object", &CollisionPolygon::_add_to_collision_object);
	ObjectTypeDB::bind_method("set_build_mode", &CollisionPolygon::set_build_mode);
	ObjectTypeDB::bind_method("get_build_mode", &CollisionPolygon::get_build_mode);
	ObjectTypeDB::bind_method("set_depth", &CollisionPolygon::set_depth);
	ObjectTypeDB::bind_method("get_depth", &CollisionPolygon::get_depth);
	ObjectTypeDB::bind_method("set_polygon", &CollisionPolygon::set_polygon);
	ObjectTypeDB::bind_method("get_polygon", &CollisionPolygon::get_polygon);
	ObjectTypeDB::bind_method("_set_shape_range", &CollisionPolygon::_set_shape_range);
	ObjectTypeDB::bind_method("_get_shape_range", &CollisionPolygon::_get_shape_range);
	ObjectTypeDB::bind_method("get_collision_object_first_shape", &CollisionPolygon::get_collision_object_first_shape);
	ObjectTypeDB::bind_method("get_collision_object_last_shape", &CollisionPolygon::get_collision_object_last_shape);

	ObjectTypeDB::add_property("CollisionPolygon", PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Triangles"), "set_build_mode", "get_build_mode");
	ObjectTypeDB::add_property("CollisionPolygon", PropertyInfo(Variant::REAL, "depth"), "set_depth", "get_depth");
	ObjectTypeDB::add_property("CollisionPolygon", PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	// A running game never builds the shapes here, so this property is how the node learns which
	// parent entries to move.
	ObjectTypeDB::add_property("CollisionPolygon", PropertyInfo(Variant::VECTOR2, "shape_range", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_shape_range", "_get_shape_range");
}
