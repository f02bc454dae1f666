/* CollisionObject2DSW: what 2D bodies and areas have in common: their kind,
 * their RID, the attached scene object's instance id, the ordered shape
 * entries (a shape placed with a local transform; an entry's position is the
 * shape index that contacts, callbacks and queries report, and it shifts
 * down when an earlier entry is removed), the world transform and its
 * inverse, the layers, and whether the broad phase treats the object as
 * static. While the object is in a space every registered entry is one
 * element of the space's broad phase, boxed in world space, whose subindex
 * is the entry's key: the broad phase and the pairs keep it across a
 * removal, and read the index from it when they report. Each entry counts
 * as one use of its shape, so a shape's change or removal reaches the object.
 * The destructor neither leaves the space nor unregisters: whoever destroys
 * an object takes it out of its space and removes its shapes first. */
#ifndef COLLISION_OBJECT_2D_SW_H
#define COLLISION_OBJECT_2D_SW_H

#include "core/keyed_list.h"
#include "core/math/math_2d.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_common/shape_entries.h"

class Space2DSW;

class CollisionObject2DSW : public ShapeOwner2DSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	uint32_t instance_id = 0;
	bool pickable = true;

	struct Shape {
		Matrix32 xform;
		Matrix32 xform_inv;
		uint32_t bpid = 0;
		Rect2 aabb_cache;
		Shape2DSW *shape = nullptr;
		Variant metadata;
		bool trigger = false;
	};

	KeyedList<Shape> shapes;
	ShapeOverlap::List overlaps;
	Space2DSW *space = nullptr;
	Matrix32 transform;
	Matrix32 inv_transform;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	bool _static = true;
	// Every entry is registered and boxed where the object stands, with
	// its margin, as _update_shapes leaves them.
	bool boxes_current = false;

	/* Takes every entry from p_from on out of the broad phase (when in a
	 * space); the boxes are no longer all current. */
	void _unregister_shapes_from(int p_from);
	/* Takes the entry's element, and so its pairs, out of the broad phase. */
	void _unregister_entry(Shape &p_entry);
	/* Registers the entry when it is not yet and returns its world box. */
	Rect2 _register_and_box(int p_index);
	/* Registers the entry and hands the broad phase its grown box. */
	_FORCE_INLINE_ void _box_entry(int p_index);

protected:
	void _update_shapes();
	void _update_shapes_with_motion(const Vector2 &p_motion);
	void _unregister_shapes();

	_FORCE_INLINE_ void _set_transform(const Matrix32 &p_transform, bool p_update_shapes = true) {
		transform = p_transform;
		if (p_update_shapes)
			_update_shapes();
		else
			boxes_current = false;
	}
	_FORCE_INLINE_ void _set_inv_transform(const Matrix32 &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	/* Leaves the old space (its object set and broad phase) and joins the
	 * new one, registering every entry there; the derived classes keep
	 * their work-list nodes in step around it. */
	void _set_space(Space2DSW *p_space);

	virtual void _shapes_changed() = 0;

	explicit CollisionObject2DSW(Type p_type)
	    : type(p_type) {}

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ void set_instance_id(uint32_t p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ uint32_t get_instance_id() const { return instance_id; }
	_FORCE_INLINE_ void set_pickable(bool p_pickable) { pickable = p_pickable; }
	_FORCE_INLINE_ bool is_pickable() const { return pickable; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	void _shape_changed() override;

	void add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform = Matrix32());
	void set_shape(int p_index, Shape2DSW *p_shape);
	void set_shape_transform(int p_index, const Matrix32 &p_transform);
	void set_shape_metadata(int p_index, const Variant &p_metadata);
	void remove_shape(int p_index);
	/* Every entry that uses the shape goes. */
	void remove_shape(Shape2DSW *p_shape) override;
	/* Every entry goes, as removing entry 0 until none is left would do. */
	void clear_shapes();

	/* The per-entry reads expect an index inside the entries; their callers
	 * check it. */
	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Matrix32 &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Matrix32 &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	_FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ const Variant &get_shape_metadata(int p_index) const { return shapes[p_index].metadata; }
	_FORCE_INLINE_ uint32_t get_shape_broadphase_id(int p_index) const { return shapes[p_index].bpid; }
	_FORCE_INLINE_ void set_shape_as_trigger(int p_index, bool p_trigger) { shapes[p_index].trigger = p_trigger; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger(int p_index) const { return shapes[p_index].trigger; }
	/* The index of the entry whose element carries p_key as its subindex:
	 * the broad phase's results and the pairs name entries by key. */
	_FORCE_INLINE_ int get_shape_index_of_key(int p_key) const { return shapes.index_of_key(p_key); }
	/* The reads of a pair's set-up, by a key in use (its index is not -1). */
	_FORCE_INLINE_ Shape2DSW *get_shape_of_key(int p_key) const { return shapes.value_of_key(p_key).shape; }
	_FORCE_INLINE_ const Matrix32 &get_shape_transform_of_key(int p_key) const { return shapes.value_of_key(p_key).xform; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger_of_key(int p_key) const { return shapes.value_of_key(p_key).trigger; }
	/* The overlaps that name this object's entries by index while they
	 * hold (ShapeOverlap). */
	_FORCE_INLINE_ ShapeOverlap::List &get_overlaps() { return overlaps; }

	_FORCE_INLINE_ const Matrix32 &get_transform() const { return transform; }
	_FORCE_INLINE_ const Matrix32 &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ bool is_static() const { return _static; }

	_FORCE_INLINE_ void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_layer_mask() const { return layer_mask; }
	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
	/* Either object's layers meet the other's mask. */
	_FORCE_INLINE_ bool test_collision_mask(const CollisionObject2DSW *p_other) const {
		return (layer_mask & p_other->collision_mask) || (p_other->layer_mask & collision_mask);
	}

	virtual void set_space(Space2DSW *p_space) = 0;

	virtual ~CollisionObject2DSW() {}
};

#endif // COLLISION_OBJECT_2D_SW_H
