/* Helpers of the 3D space tests: a collision object of either kind that
 * only joins spaces and moves, a recorder of broad-phase pairs, and the
 * pair sets a brute-force box test gives. */
#ifndef SPACE_HELPERS_H
#define SPACE_HELPERS_H

#include <set>
#include <tuple>
#include <utility>

#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/space_sw.h"

/* A body stand-in: the base's operations made reachable. */
struct TestObject : public CollisionObjectSW {
	int shapes_changed = 0;

	explicit TestObject(Type p_type = TYPE_BODY)
	    : CollisionObjectSW(p_type) {}
	~TestObject() override {
		if (get_space())
			set_space(nullptr);
		while (get_shape_count())
			remove_shape(0);
	}

	void _shapes_changed() override { shapes_changed++; }
	void set_space(SpaceSW *p_space) override { _set_space(p_space); }

	void set_transform(const Transform &p_transform) {
		_set_transform(p_transform);
		_set_inv_transform(p_transform.affine_inverse());
		_update_shapes();
	}
	void move_with_motion(const Vector3 &p_motion) { _update_shapes_with_motion(p_motion); }
	void make_static(bool p_static) { _set_static(p_static); }
	void unregister() { _unregister_shapes(); }
};

/* A real body that moves and changes its static flag the way TestObject
 * does, for the tests where two bodies must pair. */
struct MovingBody : public BodySW {
	~MovingBody() override {
		if (get_space())
			set_space(nullptr);
		while (get_shape_count())
			remove_shape(0);
	}

	void set_transform(const Transform &p_transform) {
		_set_transform(p_transform);
		_set_inv_transform(p_transform.affine_inverse());
		_update_shapes();
	}
	void make_static(bool p_static) { _set_static(p_static); }
};

/* One pair of shape uses, the smaller (object, shape) first. */
typedef std::pair<std::pair<const void *, int>, std::pair<const void *, int>> ShapePair;

inline ShapePair shape_pair(const void *p_a, int p_sa, const void *p_b, int p_sb) {
	std::pair<const void *, int> a(p_a, p_sa), b(p_b, p_sb);
	return a < b ? ShapePair(a, b) : ShapePair(b, a);
}

/* The pairs a broad phase has open, from its callbacks. */
struct PairRecorder {
	std::set<ShapePair> open;
	int pairs = 0;
	int unpairs = 0;
	int errors = 0; // a pair opened twice or closed while not open

	static void *pair(CollisionObjectSW *A, int p_sa, CollisionObjectSW *B, int p_sb, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		self->pairs++;
		if (!self->open.insert(shape_pair(A, p_sa, B, p_sb)).second)
			self->errors++;
		return p_self;
	}
	static void unpair(CollisionObjectSW *A, int p_sa, CollisionObjectSW *B, int p_sb, void *p_data, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		self->unpairs++;
		if (p_data != p_self || !self->open.erase(shape_pair(A, p_sa, B, p_sb)))
			self->errors++;
	}
	void attach(BroadPhaseSW *p_bp) {
		p_bp->set_pair_callback(pair, this);
		p_bp->set_unpair_callback(unpair, this);
	}
};

#endif // SPACE_HELPERS_H
