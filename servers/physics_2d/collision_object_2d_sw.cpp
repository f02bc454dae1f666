/* The collision object's shape entries, their broad-phase elements and its
 * change of space. */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_common/shape_entries.h"

// The share of its two sides' sum by which a shape's broad-phase box is
// grown on every side, so that small motions do not pair and unpair it.
static constexpr double BROAD_PHASE_MARGIN = 0.025;

_FORCE_INLINE_ void CollisionObject2DSW::_box_entry(int p_index) {
	Rect2 box = _register_and_box(p_index);
	// A margin of 2.5 % of the two sides' sum on every side.
	real_t g = real_t(double(box.size.x + box.size.y) * BROAD_PHASE_MARGIN);
	box.pos.x -= g;
	box.pos.y -= g;
	box.size.x += 2 * g;
	box.size.y += 2 * g;
	Shape &s = shapes[p_index];
	s.aabb_cache = box;
	space->get_broadphase()->move(s.bpid, box);
}

void CollisionObject2DSW::add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform) {
	Shape s;
	s.shape = p_shape;
	s.xform = p_transform;
	s.xform_inv = p_transform.affine_inverse();
	ERR_FAIL_COND(shapes.push_back(s));
	p_shape->add_owner(this);
	// While every other entry is boxed where the object stands, boxing
	// them again changes nothing: the new one alone joins, so that adding
	// many shapes costs each one its own box.
	if (space && boxes_current)
		_box_entry(shapes.size() - 1);
	else
		_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes[p_index].shape = p_shape;
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Matrix32 &p_transform) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].xform = p_transform;
	shapes[p_index].xform_inv = p_transform.affine_inverse();
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape_metadata(int p_index, const Variant &p_metadata) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].metadata = p_metadata;
}

void CollisionObject2DSW::_unregister_entry(Shape &p_entry) {
	if (p_entry.bpid == 0)
		return;
	space->get_broadphase()->remove(p_entry.bpid);
	p_entry.bpid = 0;
}

void CollisionObject2DSW::_unregister_shapes_from(int p_from) {
	boxes_current = false;
	if (!space)
		return;
	int count = shapes.size();
	for (int i = p_from; i < count; i++)
		_unregister_entry(shapes[i]);
}

/* The removed entry's element leaves the broad phase, which ends its pairs;
 * the later entries keep their elements and pairs, and their keys, while
 * their indices move down: only the overlaps reported under those indices
 * hear of it. The others' boxes stay as current as they were. */
void CollisionObject2DSW::remove_shape(int p_index) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	if (space)
		_unregister_entry(shapes[p_index]);
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);
	if (p_index < shapes.size())
		renumber_overlaps(overlaps);
	_shapes_changed();
}

/* What removing each entry that uses the shape, one after the other, would
 * leave, in one pass. */
void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
	int first = first_entry_using(shapes, p_shape);
	if (first == shapes.size())
		return;
	if (space) {
		for (int i = first; i < shapes.size(); i++) {
			if (shapes[i].shape == p_shape)
				_unregister_entry(shapes[i]);
		}
	}
	drop_entries_using(shapes, first, p_shape, this);
	renumber_overlaps(overlaps);
	_shapes_changed();
}

void CollisionObject2DSW::clear_shapes() {
	int count = shapes.size();
	if (count == 0)
		return;
	_unregister_shapes_from(0);
	for (int i = 0; i < count; i++)
		shapes[i].shape->remove_owner(this);
	shapes.clear();
	_shapes_changed();
}

void CollisionObject2DSW::_shape_changed() {
	_update_shapes();
	_shapes_changed();
}

Rect2 CollisionObject2DSW::_register_and_box(int p_index) {
	Shape &s = shapes[p_index];
	BroadPhase2DSW *bp = space->get_broadphase();
	if (s.bpid == 0) {
		s.bpid = bp->create(this, shapes.key_at(p_index));
		bp->set_static(s.bpid, _static);
	}
	return (transform * s.xform).xform(s.shape->get_aabb());
}

void CollisionObject2DSW::_update_shapes() {
	if (!space)
		return;
	int count = shapes.size();
	for (int i = 0; i < count; i++)
		_box_entry(i);
	boxes_current = true;
}

void CollisionObject2DSW::_update_shapes_with_motion(const Vector2 &p_motion) {
	if (!space)
		return;
	boxes_current = false;
	int count = shapes.size();
	for (int i = 0; i < count; i++) {
		Rect2 box = _register_and_box(i);
		Rect2 moved = box;
		moved.pos += p_motion;
		box = box.merge(moved);
		Shape &s = shapes[i];
		s.aabb_cache = box;
		space->get_broadphase()->move(s.bpid, box);
	}
}

void CollisionObject2DSW::_unregister_shapes() {
	_unregister_shapes_from(0);
}

void CollisionObject2DSW::_set_static(bool p_static) {
	if (_static == p_static)
		return;
	_static = p_static;
	if (!space)
		return;
	int count = shapes.size();
	for (int i = 0; i < count; i++) {
		const Shape &s = shapes[i];
		if (s.bpid)
			space->get_broadphase()->set_static(s.bpid, _static);
	}
}

void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
	if (space) {
		space->remove_object(this);
		_unregister_shapes_from(0);
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		_update_shapes();
	}
}
