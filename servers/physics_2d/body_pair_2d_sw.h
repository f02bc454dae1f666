/* BodyPair2DSW: the contact constraint between one shape of a body and one
 * shape of another, alive while the broad phase pairs the two. It keeps up to
 * MAX_CONTACTS points from step to step, each with the impulses it gathered,
 * so that the next step starts from them (warm starting); it filters what the
 * narrow phase finds (layers, exceptions, one-way bodies, trigger shapes, two
 * immovable bodies), reports contacts to bodies that ask for them, catches a
 * fast body with a ray, and resolves the points with sequential impulses:
 * a separate position-correction impulse, restitution and Coulomb friction.
 * Every point is kept relative to body A's origin; a contact normal points
 * from the point on B towards the point on A. */
#ifndef BODY_PAIR_2D_SW_H
#define BODY_PAIR_2D_SW_H

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

class BodyPair2DSW : public Constraint2DSW {
public:
	enum {
		MAX_CONTACTS = 2
	};

	/* What the solver reads on every iteration comes first, so that a
	 * point's iterations touch as few cache lines as they can. */
	struct ContactPoint {
		Vector2 normal;
		Vector2 arm_a;
		Vector2 arm_b;
		real_t normal_impulse = 0;
		real_t tangent_impulse = 0;
		real_t bias_impulse = 0;
		real_t normal_mass = 0;
		real_t tangent_mass = 0;
		real_t bias_velocity = 0;
		real_t gap_velocity = 0; // the speed that closes a gap in one step
		real_t bounce = 0;
		bool active = false;
		bool reused = false;
		// Found ahead of a moving body, short of the other shape: it lets
		// the body close the gap this step and no further.
		bool swept = false;
		real_t depth = 0;
		Vector2 local_a;
		Vector2 local_b;
	};

private:
	// Body A first: the array the island step walks. The solver's fields
	// lead, right after the constraint's own.
	Body2DSW *bodies[2];
	int point_count = 0;
	real_t friction = 0; // of this step's set-up: the bodies' product
	bool collided = false;
	bool one_way_blocked = false;
	// Where the pair stands in the solver's walk of its thread (see the
	// source), and the island stamp it was written there under.
	uint32_t walk_index = 0;
	uint64_t walk_stamp = 0;
	// The shapes' keys in their bodies, which hold while the pair does.
	int key_a;
	int key_b;
	ContactPoint contact_points[MAX_CONTACTS];
	Space2DSW *space;
	Vector2 offset_b;
	Vector2 separation_axis;

	/* The narrow phase's callbacks: for still shapes, and for shapes cast
	 * along their motions (the user data is then a SweptCall). */
	struct SweptCall;
	static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self);
	static void _add_swept_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_call);
	/* p_normal: the contact's normal when it is not the one from B's point
	 * to A's; p_swept: the point lies short of the other shape, ahead of a
	 * moving body. */
	void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B, const Vector2 *p_normal = nullptr, bool p_swept = false);
	/* p_lead_A and p_lead_B: the motions by which a point found on a cast
	 * shape may lie ahead of the shape itself. */
	void _swept_contact_added(const Vector2 &p_point_A, const Vector2 &p_point_B, const Vector2 &p_lead_A, const Vector2 &p_lead_B);
	void _validate_contacts();
	/* Whether a point still held the bodies apart in the last step. */
	bool _holds_kept_points() const;
	/* p_touching: the narrow phase found the shapes touching. */
	bool _test_ccd(float p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_touching, bool p_swap_result = false);
	/* Whether the one-way body lets the other through: false when the
	 * other moves against the body's direction or no confirmed point faces
	 * along it. */
	bool _one_way_allows(const Body2DSW *p_one_way, const Body2DSW *p_other) const;

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	_FORCE_INLINE_ int get_point_count() const { return point_count; }
	_FORCE_INLINE_ const ContactPoint &get_point(int p_index) const { return contact_points[p_index]; }
	_FORCE_INLINE_ bool is_collided() const { return collided; }
	_FORCE_INLINE_ bool is_one_way_blocked() const { return one_way_blocked; }
	_FORCE_INLINE_ Body2DSW *get_body_a() const { return bodies[0]; }
	_FORCE_INLINE_ Body2DSW *get_body_b() const { return bodies[1]; }
	int get_shape_a() const;
	int get_shape_b() const;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};

#endif // BODY_PAIR_2D_SW_H
