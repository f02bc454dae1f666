/* CollisionPolygon2D: gives its parent collision object shapes made from a
 * polygon, either convex pieces of it (solids) or one concave shape of its
 * closed outline (segments). Under the editor hint every change makes the
 * parent rebuild its shapes from its children and the node records the index
 * range it filled; in a running game the stored range names the node's
 * shapes, and only the transform and the trigger flag are forwarded to them,
 * and only under a collision object. */
#ifndef COLLISION_POLYGON_2D_H
#define COLLISION_POLYGON_2D_H

#include "scene/2d/node_2d.h"

class CollisionPolygon2D : public Node2D {
	OBJ_TYPE(CollisionPolygon2D, Node2D);

public:
	enum BuildMode : int {
		BUILD_SOLIDS,
		BUILD_SEGMENTS,
	};

private:
	Rect2 item_rect = Rect2(-Point2(10, 10), Point2(20, 20));
	BuildMode build_mode = BUILD_SOLIDS;
	Vector<Point2> polygon;
	bool trigger = false;
	bool updates_parent_shapes = false;
	int first_shape = -1;
	int last_shape = -1;

	void _update_parent();
	/* Each forwarding call for the shapes of the stored range, at most once
	 * past the parent's last shape (which reports the index). */
	template <class F>
	void _for_each_shape_in_range(F p_apply);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The convex pieces of p_polygon, in the partitioner's order; empty
	 * after reporting when the outline cannot be partitioned. */
	static Vector<Vector<Vector2>> _decompose_in_convex(const Vector<Vector2> &p_polygon);

	void _add_to_collision_object(Object *p_obj);

	void set_polygon(const Vector<Point2> &p_polygon);
	Vector<Point2> get_polygon() const { return polygon; }
	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	/* A component that is not finite or outside the int range gives -1. */
	void _set_shape_range(const Vector2 &p_range);
	Vector2 _get_shape_range() const { return Vector2(first_shape, last_shape); }
	int get_collision_object_first_shape() const { return first_shape; }
	int get_collision_object_last_shape() const { return last_shape; }

	Rect2 get_item_rect() const override { return item_rect; }
	String get_configuration_warning() const override { return String(); }

	CollisionPolygon2D();
};

#endif // COLLISION_POLYGON_2D_H
