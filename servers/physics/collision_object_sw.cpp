/* Shape uses of 3D collision objects and their broad-phase elements. */
#include "servers/physics/collision_object_sw.h"

#include "servers/physics/space_sw.h"
#include "servers/physics_common/shape_entries.h"

// The share of its width and depth by which a shape's broad-phase box is
// grown, so that small motions do not pair and unpair it at every step.
static constexpr double BROAD_PHASE_MARGIN = 0.025;

CollisionObjectSW::CollisionObjectSW(Type p_type)
    : type(p_type) {}

AABB CollisionObjectSW::_world_aabb(const Shape &p_shape) const {
	Transform t = transform * p_shape.xform;
	if (p_shape.shape->get_type() == PhysicsServer::SHAPE_SPHERE) {
		// A sphere's box is the same however it turns (the box of its turned
		// local box is up to sqrt(3) times as wide and pairs it with
		// neighbours it cannot touch): along each world axis it reaches the
		// radius times the length of that row of the basis.
		real_t r = static_cast<const SphereShapeSW *>(p_shape.shape)->get_radius();
		Vector3 half(t.basis.elements[0].length() * r, t.basis.elements[1].length() * r, t.basis.elements[2].length() * r);
		return AABB(t.origin - half, half * 2);
	}
	return t.xform(p_shape.shape->get_aabb());
}

void CollisionObjectSW::add_shape(ShapeSW *p_shape, const Transform &p_transform) {
	Shape s;
	s.shape = p_shape;
	s.xform = p_transform;
	s.xform_inv = p_transform.affine_inverse();
	ERR_FAIL_COND(shapes.push_back(s));
	p_shape->add_owner(this);
	// While every other use is boxed where the object stands, boxing them
	// again changes nothing: the new one alone joins, so that adding many
	// shapes costs each one its own box.
	if (space && boxes_current)
		_hand_over(shapes.size() - 1, _world_aabb(shapes[shapes.size() - 1]));
	else
		_update_shapes();
	_shapes_changed();
}

void CollisionObjectSW::set_shape(int p_index, ShapeSW *p_shape) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes[p_index].shape = p_shape;
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

void CollisionObjectSW::set_shape_transform(int p_index, const Transform &p_transform) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].xform = p_transform;
	shapes[p_index].xform_inv = p_transform.affine_inverse();
	_update_shapes();
	_shapes_changed();
}

/* What removing each use of the shape, one after the other, would leave, in
 * one pass. */
void CollisionObjectSW::remove_shape(ShapeSW *p_shape) {
	int first = first_entry_using(shapes, p_shape);
	if (first == shapes.size())
		return;
	if (space) {
		for (int i = first; i < shapes.size(); i++) {
			if (shapes[i].shape == p_shape)
				_unregister_use(shapes[i]);
		}
	}
	drop_entries_using(shapes, first, p_shape, this);
	renumber_overlaps(overlaps);
	_shapes_changed();
}

void CollisionObjectSW::clear_shapes() {
	int count = shapes.size();
	if (count == 0)
		return;
	_unregister_uses_from(0);
	for (int i = 0; i < count; i++)
		shapes[i].shape->remove_owner(this);
	shapes.clear();
	_shapes_changed();
}

void CollisionObjectSW::_unregister_use(Shape &p_use) {
	if (p_use.bpid == 0)
		return;
	space->get_broadphase()->remove(p_use.bpid);
	p_use.bpid = 0;
}

void CollisionObjectSW::_unregister_uses_from(int p_from) {
	boxes_current = false;
	for (int i = p_from; i < shapes.size(); i++)
		_unregister_use(shapes[i]);
}

/* The removed use's element leaves the broad phase, which ends its pairs;
 * the later uses keep their elements and pairs, and their keys, while their
 * indices move down: only the overlaps reported under those indices hear of
 * it. The others' boxes stay as current as they were. */
void CollisionObjectSW::remove_shape(int p_index) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	if (space)
		_unregister_use(shapes[p_index]);
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);
	if (p_index < shapes.size())
		renumber_overlaps(overlaps);
	_shapes_changed();
}

void CollisionObjectSW::_set_static(bool p_static) {
	if (_static == p_static)
		return;
	_static = p_static;
	if (!space)
		return;
	for (int i = 0; i < shapes.size(); i++) {
		const Shape &s = shapes[i];
		if (s.bpid > 0)
			space->get_broadphase()->set_static(s.bpid, _static);
	}
}

void CollisionObjectSW::_unregister_shapes() {
	_unregister_uses_from(0);
}

/* Hands the broad phase use p_index's world box, grown by a fortieth of its
 * width plus height, making its element first when it has none. */
void CollisionObjectSW::_hand_over(int p_index, const AABB &p_world_aabb) {
	Shape &s = shapes[p_index];
	BroadPhaseSW *bp = space->get_broadphase();
	if (s.bpid == 0) {
		s.bpid = bp->create(this, shapes.key_at(p_index));
		bp->set_static(s.bpid, _static);
	}
	// A margin keeps small motions from pairing and unpairing at every step.
	real_t margin = real_t(BROAD_PHASE_MARGIN * double(p_world_aabb.size.x + p_world_aabb.size.y));
	s.aabb_cache = p_world_aabb.grow(margin);
	bp->move(s.bpid, s.aabb_cache);
}

void CollisionObjectSW::_update_shapes() {
	if (!space)
		return;
	for (int i = 0; i < shapes.size(); i++)
		_hand_over(i, _world_aabb(shapes[i]));
	boxes_current = true;
}

void CollisionObjectSW::_update_shapes_if_outgrown() {
	if (!space)
		return;
	boxes_current = false;
	for (int i = 0; i < shapes.size(); i++) {
		const Shape &s = shapes[i];
		AABB shape_aabb = _world_aabb(s);
		if (s.bpid == 0 || !s.aabb_cache.encloses(shape_aabb))
			_hand_over(i, shape_aabb);
	}
}

void CollisionObjectSW::_update_shapes_with_motion(const Vector3 &p_motion) {
	if (!space)
		return;
	boxes_current = false;
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes[i];
		if (s.bpid == 0) {
			s.bpid = bp->create(this, shapes.key_at(i));
			bp->set_static(s.bpid, _static);
		}
		AABB shape_aabb = _world_aabb(s);
		AABB moved = shape_aabb;
		moved.pos += p_motion;
		s.aabb_cache = shape_aabb.merge(moved);
		bp->move(s.bpid, s.aabb_cache);
	}
}

void CollisionObjectSW::_set_space(SpaceSW *p_space) {
	if (space) {
		space->remove_object(this);
		boxes_current = false;
		for (int i = 0; i < shapes.size(); i++) {
			Shape &s = shapes[i];
			if (s.bpid) {
				space->get_broadphase()->remove(s.bpid);
				s.bpid = 0;
			}
		}
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		_update_shapes();
	}
}

void CollisionObjectSW::_shape_changed() {
	_update_shapes();
	_shapes_changed();
}
