/* CollisionObjectSW: what 3D bodies and areas share. An object has a kind, a
 * handle, the scene object it reports as, collision layers, a world
 * transform and a list of shape uses, each with its own placement. The
 * index of a use is the number contacts and query results give to name the
 * shape, so removing a use shifts the ones behind it; the broad phase and
 * the pairs know a use by its key instead (its element's subindex), which
 * holds across removals, and read the index from it when they report. While
 * the object is in a space every use has one broad-phase element (id 0
 * means none) whose box follows the object; out of a space no use has one.
 * The object is an owner of each use's shape once per use, so a shape that
 * changes or is freed reaches it. */
#ifndef COLLISION_OBJECT_SW_H
#define COLLISION_OBJECT_SW_H

#include "core/keyed_list.h"
#include "core/math/transform.h"
#include "core/rid.h"
#include "core/vector.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics_common/shape_entries.h"

class SpaceSW;

class CollisionObjectSW : public ShapeOwnerSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	uint32_t instance_id = 0;
	uint32_t layer_mask = 1;
	uint32_t collision_mask = 1;

	struct Shape {
		Transform xform;
		Transform xform_inv;
		BroadPhaseSW::ID bpid = 0;
		AABB aabb_cache; // the world box last handed to the broad phase
		ShapeSW *shape = nullptr;
		bool trigger = false;
	};

	KeyedList<Shape> shapes;
	ShapeOverlap::List overlaps;
	SpaceSW *space = nullptr;
	Transform transform;
	Transform inv_transform;
	bool _static = true;
	bool ray_pickable = true;
	// Every use is registered and boxed where the object stands, as
	// _update_shapes leaves them.
	bool boxes_current = false;

	/* The world box of use p_index under the current transform. */
	AABB _world_aabb(const Shape &p_shape) const;
	void _hand_over(int p_index, const AABB &p_world_aabb);
	/* Takes every use from p_from on out of the broad phase. */
	void _unregister_uses_from(int p_from);
	/* Takes the use's element, and so its pairs, out of the broad phase. */
	void _unregister_use(Shape &p_use);

protected:
	void _update_shapes_with_motion(const Vector3 &p_motion);
	/* As _update_shapes, but a use whose world box is still inside the grown
	 * box last handed over keeps it: a body at rest costs the broad phase
	 * nothing, and the box stays a bound of the shape. */
	void _update_shapes_if_outgrown();
	void _unregister_shapes();

	_FORCE_INLINE_ void _set_transform(const Transform &p_transform) {
		transform = p_transform;
		boxes_current = false;
	}
	_FORCE_INLINE_ void _set_inv_transform(const Transform &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	virtual void _shapes_changed() = 0;
	void _set_space(SpaceSW *p_space);

	CollisionObjectSW(Type p_type);

public:
	/* Registers uses that have no element yet and moves every element to its
	 * use's world box, grown by a fortieth of its width plus height. */
	void _update_shapes();

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ void set_instance_id(uint32_t p_id) { instance_id = p_id; }
	_FORCE_INLINE_ uint32_t get_instance_id() const { return instance_id; }

	void _shape_changed() override;

	_FORCE_INLINE_ Type get_type() const { return type; }
	void add_shape(ShapeSW *p_shape, const Transform &p_transform = Transform());
	void set_shape(int p_index, ShapeSW *p_shape);
	void set_shape_transform(int p_index, const Transform &p_transform);
	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ ShapeSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Transform &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Transform &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	_FORCE_INLINE_ const AABB &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	/* The use's broad-phase element, 0 while it has none. */
	_FORCE_INLINE_ BroadPhaseSW::ID get_shape_broadphase_id(int p_index) const { return shapes[p_index].bpid; }
	/* The index of the use whose element carries p_key as its subindex:
	 * the broad phase's results and the pairs name uses by key. */
	_FORCE_INLINE_ int get_shape_index_of_key(int p_key) const { return shapes.index_of_key(p_key); }
	/* The reads of a pair's set-up, by a key in use (its index is not -1). */
	_FORCE_INLINE_ ShapeSW *get_shape_of_key(int p_key) const { return shapes.value_of_key(p_key).shape; }
	_FORCE_INLINE_ const Transform &get_shape_transform_of_key(int p_key) const { return shapes.value_of_key(p_key).xform; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger_of_key(int p_key) const { return shapes.value_of_key(p_key).trigger; }
	/* The overlaps that name this object's uses by index while they hold
	 * (ShapeOverlap). */
	_FORCE_INLINE_ ShapeOverlap::List &get_overlaps() { return overlaps; }

	_FORCE_INLINE_ const Transform &get_transform() const { return transform; }
	_FORCE_INLINE_ const Transform &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ SpaceSW *get_space() const { return space; }

	_FORCE_INLINE_ void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
	_FORCE_INLINE_ bool is_ray_pickable() const { return ray_pickable; }
	_FORCE_INLINE_ bool is_static() const { return _static; }

	_FORCE_INLINE_ void set_shape_as_trigger(int p_idx, bool p_enable) { shapes[p_idx].trigger = p_enable; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger(int p_idx) const { return shapes[p_idx].trigger; }

	_FORCE_INLINE_ void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_layer_mask() const { return layer_mask; }
	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }

	_FORCE_INLINE_ bool layers_collide(const CollisionObjectSW *p_other) const {
		return (layer_mask & p_other->collision_mask) || (p_other->layer_mask & collision_mask);
	}

	/* Every use of the shape goes. */
	void remove_shape(ShapeSW *p_shape) override;
	void remove_shape(int p_index);
	/* Every use goes, as removing use 0 until none is left would do. */
	void clear_shapes();

	virtual void set_space(SpaceSW *p_space) = 0;

	virtual ~CollisionObjectSW() {}
};

#endif // COLLISION_OBJECT_SW_H
