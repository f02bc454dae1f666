/* CollisionPolygon: a 3D node giving its parent collision object a solid
 * made from a 2D outline in the node's XY plane, extruded along local Z by
 * the depth and split into convex parts, one convex shape each. It records
 * the range of the parent's entries it made; under the editor hint a change
 * rebuilds the parent, in a running game only local-transform changes are
 * forwarded to that range. */
#ifndef COLLISION_POLYGON_H
#define COLLISION_POLYGON_H

#include "core/math/aabb.h"
#include "scene/3d/spatial.h"

class CollisionPolygon : public Spatial {
	OBJ_TYPE(CollisionPolygon, Spatial);

public:
	enum BuildMode : int {
		BUILD_SOLIDS,
		BUILD_TRIANGLES, // builds the same convex parts as BUILD_SOLIDS
	};

private:
	float depth = 1.0;
	AABB aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	BuildMode build_mode = BUILD_SOLIDS;
	Vector<Point2> polygon;
	bool can_update_body = false;
	int first_shape = -1;
	int last_shape = -1;

	void _update_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* Appends this node's convex parts to p_obj, a CollisionObject. */
	void _add_to_collision_object(Object *p_obj);

	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }

	void set_depth(float p_depth);
	float get_depth() const { return depth; }

	void set_polygon(const Vector<Point2> &p_polygon);
	Vector<Point2> get_polygon() const { return polygon; }

	void _set_shape_range(const Vector2 &p_range);
	Vector2 _get_shape_range() const { return Vector2(first_shape, last_shape); }
	int get_collision_object_first_shape() const { return first_shape; }
	int get_collision_object_last_shape() const { return last_shape; }

	virtual AABB get_item_rect() const { return aabb; }
	String get_configuration_warning() const override { return String(); }

	CollisionPolygon() {}
};

#endif // COLLISION_POLYGON_H
