/* The collision polygon node: decomposition of its outline into convex
 * shapes or one segment shape under the editor hint, and forwarding of its
 * transform and trigger flag to its stored shape range in a running game. */
#include "scene/2d/collision_polygon_2d.h"

#include "core/math/real_to_int.h"
#include "core/math/triangulator.h"
#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"

CollisionPolygon2D::CollisionPolygon2D() {
	// Without this the node would not receive NOTIFICATION_LOCAL_TRANSFORM_CHANGED, and moving it
	// would leave its shapes in the parent where they were.
	set_notify_local_transform(true);
}

// Copies the outline into the partitioner's type, fixes its winding, splits it and copies the
// parts back. Failure prints an error and returns an empty list, which the caller turns into an
// empty shape range.
Vector<Vector<Vector2>> CollisionPolygon2D::_decompose_in_convex(const Vector<Vector2> &p_polygon) {
	Vector<Vector<Vector2>> decomp;
	int count = p_polygon.size();
	TriangulatorPoly inp;
	if (!inp.Init(count)) {
		ERR_PRINT("Convex decomposing failed!");
		return decomp;
	}
	for (int i = 0; i < count; i++)
		inp[i] = p_polygon[i];
	// The partitioner takes outer outlines counter-clockwise.
	double area = 0;
	// Sums the cross products of neighbouring points, which gives twice the signed area. The
	// square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 and is kept; listed backwards it
	// gives -2 and is inverted. The modulo closes the outline from the last point to the first.
	for (int i = 0; i < count; i++) {
		const Vector2 &a = p_polygon[i];
		const Vector2 &b = p_polygon[(i + 1) % count];
		area += double(a.x) * b.y - double(b.x) * a.y;
	}
	if (area < 0)
		inp.Invert();

	List<TriangulatorPoly> in_poly, out_poly;
	in_poly.push_back(inp);
	if (!TriangulatorPartition::ConvexPartition_HM(&in_poly, &out_poly)) {
		ERR_PRINT("Convex decomposing failed!");
		return decomp;
	}
	decomp.resize(out_poly.size());
	int idx = 0;
	for (List<TriangulatorPoly>::Element *E = out_poly.front(); E; E = E->next(), idx++) {
		const TriangulatorPoly &tp = E->get();
		Vector<Vector2> &part = decomp[idx];
		part.resize(tp.GetNumPoints());
		for (int64_t i = 0; i < tp.GetNumPoints(); i++)
			part[i] = tp[i];
	}
	return decomp;
}

// The parent calls this by name on each child during its rebuild, so the shapes added here reach
// the server only when the parent resends its list. The node records which indices it received, to
// address them later.
void CollisionPolygon2D::_add_to_collision_object(Object *p_obj) {
	if (!updates_parent_shapes)
		return;
	CollisionObject2D *co = p_obj ? p_obj->cast_to<CollisionObject2D>() : nullptr;
	ERR_FAIL_COND(!co);
	if (polygon.size() == 0)
		return;

	if (build_mode == BUILD_SOLIDS) {
		Vector<Vector<Vector2>> decomp = _decompose_in_convex(polygon);
		// Taken before the first add, so the range covers exactly this node's shapes. With 2
		// shapes already present and 3 convex parts, the range becomes 2 to 4.
		first_shape = co->get_shape_count();
		for (int i = 0; i < decomp.size(); i++) {
			Ref<ConvexPolygonShape2D> convex = memnew(ConvexPolygonShape2D);
			convex->set_points(decomp[i]);
			// The points stay in this node's coordinates; its local transform places them in the
			// parent's.
			co->add_shape(convex, get_transform());
			if (trigger)
				co->set_shape_as_trigger(co->get_shape_count() - 1, true);
		}
		last_shape = co->get_shape_count() - 1;
		// No part was added: with 2 shapes present, first is 2 and last is 1. Both become -1,
		// which _for_each_shape_in_range takes as no range.
		if (last_shape < first_shape) {
			first_shape = -1;
			last_shape = -1;
		}
	} else {
		int count = polygon.size();
		// Each segment is a pair of points, so a triangle a, b, c is stored as a b, b c, c a: six
		// entries for three points.
		DVector<Vector2> segments;
		segments.resize(count * 2);
		{
			// The write access ends with this inner block, before the array is handed to the
			// shape.
			DVector<Vector2>::Write w = segments.write();
			for (int i = 0; i < count; i++) {
				w[(i << 1) + 0] = polygon[i];
				w[(i << 1) + 1] = polygon[(i + 1) % count];
			}
		}
		Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
		concave->set_segments(segments);
		co->add_shape(concave, get_transform());
		if (trigger)
			co->set_shape_as_trigger(co->get_shape_count() - 1, true);
		first_shape = co->get_shape_count() - 1;
		last_shape = first_shape;
	}
}

// Rebuilds the parent's whole list instead of replacing only this node's shapes. A new part count
// shifts the indices of the siblings after it, and the rebuild lets them record their new ranges
// too.
void CollisionPolygon2D::_update_parent() {
	if (!updates_parent_shapes)
		return;
	CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
	if (co)
		co->_update_shapes_from_children();
}

template <class F>
void CollisionPolygon2D::_for_each_shape_in_range(F p_apply) {
	if (!is_inside_tree() || first_shape < 0 || last_shape < 0)
		return;
	// Another parent has no shapes of ours: the node changes only itself.
	CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
	if (!co)
		return;
	// An index the parent lacks is reported by the parent once; the rest of a
	// long stored range would only repeat it.
	int count = co->get_shape_count();
	// The bound is tested after the call so that the parent gets one bad index to report. With 3
	// shapes and a range of 1 to 100 the calls are made for 1, 2 and 3, and the loop ends there.
	for (int i = first_shape; i <= last_shape; i++) {
		p_apply(co, i);
		if (i >= count)
			break;
	}
}

void CollisionPolygon2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// While this flag is set, changes to the outline, mode, trigger or transform rebuild
			// the parent. Otherwise transform and trigger changes go to the shapes of the stored
			// range.
			updates_parent_shapes = get_tree()->is_editor_hint();
			if (!updates_parent_shapes) {
				// With relative z off, 4095 is the node's own z and is not added to its parent's.
				set_z_as_relative(false);
				set_z(4095); // one below the canvas's largest z
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Setters called outside the tree must not rebuild a parent's shapes.
			updates_parent_shapes = false;
		} break;
		case NOTIFICATION_DRAW: {
			if (!get_tree()->is_editor_hint() && !get_tree()->is_debugging_collisions_hint())
				break;
			int count = polygon.size();
			for (int i = 0; i < count; i++)
				draw_line(polygon[i], polygon[(i + 1) % count], Color(0.9, 0.2, 0.0, 0.8), 3);
			draw_colored_polygon(polygon, get_tree()->get_debug_collisions_color());
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (!is_inside_tree())
				break;
			if (updates_parent_shapes) {
				_update_parent();
			} else {
				// The outline has not changed, so the existing shapes only need the new transform
				// and no decomposition runs.
				Matrix32 xform = get_transform();
				_for_each_shape_in_range([&](CollisionObject2D *p_co, int p_idx) { p_co->set_shape_transform(p_idx, xform); });
			}
		} break;
	}
}

void CollisionPolygon2D::set_polygon(const Vector<Point2> &p_polygon) {
	polygon = p_polygon;
	if (updates_parent_shapes) {
		item_rect = Rect2();
		for (int i = 0; i < polygon.size(); i++) {
			// The first point starts the rectangle. Growing from an empty one would always take in
			// the origin, even for an outline far from it.
			if (i == 0)
				item_rect = Rect2(polygon[i], Size2());
			else
				item_rect.expand_to(polygon[i]);
		}
		// True for an empty outline or one whose points are all at the origin; a 20 by 20 square
		// around the origin then stands in.
		if (item_rect == Rect2()) {
			item_rect = Rect2(-Point2(10, 10), Point2(20, 20));
		} else {
			// Adds a margin of 30% on each side: a rectangle at (0,0) of size 100 by 50 becomes
			// one at (-30,-15) of size 160 by 80.
			Size2 size = item_rect.size;
			item_rect.pos -= size * 0.3;
			item_rect.size += size * 0.6;
		}
		// Must follow the assignment of polygon, because the rebuild calls back into
		// _add_to_collision_object, which reads it.
		_update_parent();
	}
	update();
}

void CollisionPolygon2D::set_build_mode(int p_mode) {
	// Only 0 and 1 pass. Without the editor hint the mode is merely stored, and the shapes already
	// in the parent stay as they are.
	ERR_FAIL_INDEX(p_mode, 2);
	build_mode = BuildMode(p_mode);
	_update_parent();
}

void CollisionPolygon2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	if (updates_parent_shapes)
		_update_parent(); // the rebuild marks the new shapes itself
	else
		_for_each_shape_in_range([&](CollisionObject2D *p_co, int p_idx) { p_co->set_shape_as_trigger(p_idx, p_trigger); });
}

/* Truncated toward zero; what no int holds (NaN, infinities, 1e30) means no
 * range rather than an undefined conversion. */
static int _range_end(real_t p_value) {
	if (!real_fits_int32(p_value))
		return -1;
	// 2.9 becomes 2, and -0.5 becomes 0.
	return int(p_value);
}

// Both ends are inclusive: (2, 4) means shapes 2, 3 and 4. A negative value at either end disables
// the whole range.
void CollisionPolygon2D::_set_shape_range(const Vector2 &p_range) {
	first_shape = _range_end(p_range.x);
	last_shape = _range_end(p_range.y);
}

void CollisionPolygon2D::_bind_methods() {
	// This name must match the one CollisionObject2D calls on its children.
	ObjectTypeDB::bind_method("_add_to_collision_object", &CollisionPolygon2D::_add_to_collision_object);
	ObjectTypeDB::bind_method("set_polygon", &CollisionPolygon2D::set_polygon);
	ObjectTypeDB::bind_method("get_polygon", &CollisionPolygon2D::get_polygon);
	ObjectTypeDB::bind_method("set_build_mode", &CollisionPolygon2D::set_build_mode);
	ObjectTypeDB::bind_method("get_build_mode", &CollisionPolygon2D::get_build_mode);
	ObjectTypeDB::bind_method("set_trigger", &CollisionPolygon2D::set_trigger);
	ObjectTypeDB::bind_method("is_trigger", &CollisionPolygon2D::is_trigger);
	ObjectTypeDB::bind_method("_set_shape_range", &CollisionPolygon2D::_set_shape_range);
	ObjectTypeDB::bind_method("_get_shape_range", &CollisionPolygon2D::_get_shape_range);
	ObjectTypeDB::bind_method("get_collision_object_first_shape", &CollisionPolygon2D::get_collision_object_first_shape);
	ObjectTypeDB::bind_method("get_collision_object_last_shape", &CollisionPolygon2D::get_collision_object_last_shape);

	ObjectTypeDB::add_property("CollisionPolygon2D", PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"), "set_build_mode", "get_build_mode");
	ObjectTypeDB::add_property("CollisionPolygon2D", PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	// Stored but not shown in the inspector. A running game does not decompose the outline, so
	// this is how the node knows which of the parent's shapes are its own.
	ObjectTypeDB::add_property("CollisionPolygon2D", PropertyInfo(Variant::VECTOR2, "shape_range", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_shape_range", "_get_shape_range");
	ObjectTypeDB::add_property("CollisionPolygon2D", PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
}
