/* RayCast: a node that casts one ray per fixed frame, while enabled and in
 * the tree, from its global origin to the global image of `cast_to`, and
 * keeps the nearest hit. The collider is kept by instance id and looked up at
 * each use, so a freed collider reads as null. A miss clears only the
 * colliding flag; the rest of the last hit stays readable. */
#ifndef RAY_CAST_H
#define RAY_CAST_H

#include "core/set.h"
#include "scene/3d/spatial.h"

class RayCast : public Spatial {
	OBJ_TYPE(RayCast, Spatial);

	bool enabled = false;
	bool collided = false;
	uint32_t against = 0;
	int against_shape = 0;
	Vector3 collision_point;
	Vector3 collision_normal;
	Vector3 cast_to = Vector3(0, -1, 0);
	Set<RID> exclude;
	uint32_t layer_mask = 1;
	uint32_t type_mask = 15; // every kind of body, no areas

	void _update_raycast_state();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_cast_to(const Vector3 &p_point);
	Vector3 get_cast_to() const { return cast_to; }

	bool is_colliding() const { return collided; }
	/* Casts now, enabled or not. */
	void force_raycast_update() { _update_raycast_state(); }
	Object *get_collider() const;
	int get_collider_shape() const { return against_shape; }
	Vector3 get_collision_point() const { return collision_point; }
	Vector3 get_collision_normal() const { return collision_normal; }

	void add_exception_rid(const RID &p_rid) { exclude.insert(p_rid); }
	/* Only collision objects are taken; anything else is ignored. */
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exclude.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exclude.clear(); }

	void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_type_mask(uint32_t p_mask) { type_mask = p_mask; }
	uint32_t get_type_mask() const { return type_mask; }
};

#endif // RAY_CAST_H
