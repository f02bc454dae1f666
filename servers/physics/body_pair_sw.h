/* BodyPairSW: the contact constraint between one shape of one body and one
 * shape of another. It keeps up to four persistent contacts from step to
 * step with their accumulated impulses (warm starting), reports contacts to
 * the bodies that ask for them, and solves with sequential impulses: a
 * penetration correction on the bias velocities, a normal impulse with
 * restitution, a friction impulse bounded by the normal one and, where a
 * round shape touches, a spin friction about the normal bounded by the
 * normal impulse times the lever of the pressed patch. Fast bodies
 * that would pass a static or kinematic body in one step are slowed by a
 * sweep. Positions inside the pair are world-axis offsets from the origin
 * of body A, which keeps coordinates small in a large world. */
#ifndef BODY_PAIR_SW_H
#define BODY_PAIR_SW_H

#include "servers/physics/constraint_sw.h"
#include "servers/physics/shape_sw.h"

class SpaceSW;

class BodyPairSW : public ConstraintSW {
public:
	enum {
		MAX_CONTACTS = 4
	};

	// What every solve pass reads comes first, what only setup reads last.
	struct Contact {
		Vector3 normal; // from the point on B towards the point on A
		Vector3 arm_a, arm_b; // world axes, from each body's origin
		real_t bias = 0;
		real_t bias_impulse = 0;
		real_t normal_mass = 0;
		real_t normal_impulse = 0;
		real_t bounce = 0;
		Vector3 tangent_impulse;
		// Spin friction about the normal: the accumulated angular impulse,
		// 1 / the pair's inverse inertia about the normal, and the lever of
		// the patch (0 where no round shape touches: no spin friction).
		real_t spin_impulse = 0;
		real_t spin_mass = 0;
		real_t spin_lever = 0;
		bool active = false;
		Vector3 local_a, local_b; // in each body's own axes
		real_t depth = 0;
	};

private:
	// Laid out as the solve passes read them: the bodies, whether the
	// shapes touch, the contacts; then what only setup reads.
	BodySW *bodies[2]; // A, then B: the base's body list
	bool collided = false;
	int contact_count = 0;
	Contact contacts[MAX_CONTACTS];
	// The shapes' keys in their bodies, which hold while the pair does.
	int key_a;
	int key_b;
	Vector3 origin_offset;
	Vector3 separation_axis;
	SpaceSW *space;

	static void _contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);
	void contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B);
	void validate_contacts();
	static real_t _round_radius(const ShapeSW *p_shape);

	/* The island's constraints lie apart in memory, and a pair's setup reads
	 * its bodies and contacts past its first bytes: the next constraint's
	 * first lines are fetched while this one works. A fetch never faults, so
	 * a smaller constraint next costs nothing but the fetch. */
	_FORCE_INLINE_ void _prefetch_next() const {
		uintptr_t next = reinterpret_cast<uintptr_t>(get_island_next());
		if (next) {
			for (uintptr_t line = 0; line < 256; line += 64)
				__builtin_prefetch(reinterpret_cast<const void *>(next + line));
		}
	}
	/* The continuous-collision sweep of p_fast against p_other's shape, which
	 * stands or is carried; p_touching: the narrow phase found the two
	 * touching. */
	bool _test_ccd(float p_step, BodySW *p_fast, int p_fast_shape, const Transform &p_fast_xform, BodySW *p_other, int p_other_shape, const Transform &p_other_xform, bool p_touching);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }
	_FORCE_INLINE_ bool has_collided() const { return collided; }
	_FORCE_INLINE_ BodySW *get_body_a() const { return bodies[0]; }
	_FORCE_INLINE_ BodySW *get_body_b() const { return bodies[1]; }
	int get_shape_a() const;
	int get_shape_b() const;

	BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B);
	~BodyPairSW() override;
};

#endif // BODY_PAIR_SW_H
