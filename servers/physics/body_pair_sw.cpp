/* Contacts between two bodies: persistence, reports, impulses and the
 * continuous-collision sweep. */
#include "servers/physics/body_pair_sw.h"

#include "servers/physics/body_sw.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics_common/nearest_hit.h"

// The continuous-collision sweep: a motion shorter than this is none; one
// within this share of the shape's own extent is left to the discrete test;
// the ray starts this share of the motion behind the shape and stops this
// share of its extent short of the hit.
static constexpr double CCD_MIN_MOTION = 0.00001;
static constexpr double CCD_MIN_MOTION_TO_EXTENT = 0.3;
static constexpr float CCD_RAY_BACK_OFF = 0.1f;
static constexpr double CCD_STOP_SHORT = 0.01;
// The share of the penetration recovered per step when neither shape has a
// bias of its own.
static constexpr double CONTACT_RECOVERY_BIAS = 0.3;
// Below these the solver applies no bias, normal or friction impulse.
static constexpr double IMPULSE_EPSILON = 0.0001;
static constexpr double FRICTION_IMPULSE_EPSILON = 0.00001;
// Shallower than any contact: the first one replaces it.
static constexpr double NO_DEPTH_YET = -1e10;
// A round shape pressed into another touches over a disc, not at a point,
// and friction over the disc resists a spin about the normal: with an even
// pressure its lever is two thirds of the disc's radius.
static constexpr real_t SPIN_LEVER_PER_PATCH_RADIUS = real_t(2.0 / 3.0);

static _FORCE_INLINE_ bool _is_static_or_kinematic(const BodySW *p_body) {
	return p_body->get_mode() <= PhysicsServer::BODY_MODE_KINEMATIC;
}

/* The radius of curvature of a shape's surface where it is round (a
 * sphere's, a capsule's), 0 where it is flat or edged. A scaled shape's
 * radius is taken as it is: it only sizes the contact patch. */
real_t BodyPairSW::_round_radius(const ShapeSW *p_shape) {
	switch (p_shape->get_type()) {
		case PhysicsServer::SHAPE_SPHERE: return static_cast<const SphereShapeSW *>(p_shape)->get_radius();
		case PhysicsServer::SHAPE_CAPSULE: return static_cast<const CapsuleShapeSW *>(p_shape)->get_radius();
		default: return 0;
	}
}

void BodyPairSW::_contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	static_cast<BodyPairSW *>(p_userdata)->contact_added_callback(p_point_A, p_point_B);
}

void BodyPairSW::contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B) {
	const BodySW *A = bodies[0];
	const BodySW *B = bodies[1];
	int new_index = contact_count;
	ERR_FAIL_COND_TEXT(new_index >= (MAX_CONTACTS + 1), "new_index >= (MAX_CONTACTS+1)");

	Contact contact;
	contact.local_a = A->get_inv_transform().basis.xform(p_point_A);
	contact.local_b = B->get_inv_transform().basis.xform(p_point_B - origin_offset);
	contact.normal = (p_point_A - p_point_B).normalized();

	// A contact found again keeps its accumulated impulses for warm starting.
	real_t radius = space->get_contact_recycle_radius();
	real_t radius2 = radius * radius;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (c.local_a.distance_squared_to(contact.local_a) < radius2 && c.local_b.distance_squared_to(contact.local_b) < radius2) {
			contact.normal_impulse = c.normal_impulse;
			contact.bias_impulse = c.bias_impulse;
			contact.tangent_impulse = c.tangent_impulse;
			contact.spin_impulse = c.spin_impulse;
			c = contact;
			return;
		}
	}

	if (new_index < MAX_CONTACTS) {
		contacts[new_index] = contact;
		contact_count++;
		return;
	}

	// Full: the deepest of the five stays, and of the others the one whose
	// loss leaves the widest patch gives way, so a resting face keeps
	// contacts near its corners instead of crowding to its deepest edge.
	const Matrix3 &basis_a = A->get_transform().basis;
	const Matrix3 &basis_b = B->get_transform().basis;
	const Contact *candidates[MAX_CONTACTS + 1];
	int deepest = -1;
	real_t max_depth = NO_DEPTH_YET;
	for (int i = 0; i <= new_index; i++) {
		const Contact &c = i == new_index ? contact : contacts[i];
		candidates[i] = &c;
		real_t depth = c.normal.dot(basis_a.xform(c.local_a) - (basis_b.xform(c.local_b) + origin_offset));
		if (depth > max_depth) {
			max_depth = depth;
			deepest = i;
		}
	}
	ERR_FAIL_COND_TEXT(deepest == -1, "least_deep==-1");
	int dropped = -1;
	real_t best_area = -1;
	for (int i = 0; i <= new_index; i++) {
		if (i == deepest)
			continue;
		Vector3 p[MAX_CONTACTS];
		int n = 0;
		for (int j = 0; j <= new_index; j++) {
			if (j != i)
				p[n++] = candidates[j]->local_a;
		}
		real_t area = MAX(MAX((p[0] - p[1]).cross(p[2] - p[3]).length_squared(), (p[0] - p[2]).cross(p[1] - p[3]).length_squared()), (p[0] - p[3]).cross(p[1] - p[2]).length_squared());
		if (area > best_area) {
			best_area = area;
			dropped = i;
		}
	}
	if (dropped < new_index)
		contacts[dropped] = contact;
}

void BodyPairSW::validate_contacts() {
	const Matrix3 &basis_a = bodies[0]->get_transform().basis;
	const Matrix3 &basis_b = bodies[1]->get_transform().basis;
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		Vector3 global_a = basis_a.xform(c.local_a);
		Vector3 global_b = basis_b.xform(c.local_b) + origin_offset;
		real_t depth = c.normal.dot(global_a - global_b);
		if (depth < -max_separation || (global_b + c.normal * depth - global_a).length_squared() > max_separation2) {
			// The order of the survivors may change.
			if (i < contact_count - 1)
				c = contacts[contact_count - 1];
			i--;
			contact_count--;
		}
	}
}

bool BodyPairSW::_test_ccd(float p_step, BodySW *p_fast, int p_fast_shape, const Transform &p_fast_xform, BodySW *p_other, int p_other_shape, const Transform &p_other_xform, bool p_touching) {
	// Where the body goes this step, across the other body: a wall that
	// comes on closes the gap as well. A sweep of another pair in this step
	// may already have cut the way short.
	Vector3 velocity = p_fast->get_linear_velocity();
	const Vector3 carried = p_other->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC ? p_other->get_linear_velocity() : Vector3();
	Vector3 motion = (velocity + p_fast->get_bias_linear_velocity() - carried) * p_step;
	real_t len = motion.length();
	if (double(len) < CCD_MIN_MOTION)
		return false;

	Vector3 dir = motion / len;
	const ShapeSW *fast_shape = p_fast->get_shape(p_fast_shape);
	real_t min, max;
	fast_shape->project_range(dir, p_fast_xform, min, max);
	// Slow against its own extent: the discrete test will catch it.
	if (double(len) <= double(max - min) * CCD_MIN_MOTION_TO_EXTENT)
		return false;

	// Rays go along the motion from the shape's leading point, from each
	// corner of a leading edge or face (any of them may be the one a turned
	// face meets a wall with) and from its centre: a body flying nearly
	// along a wall may lead with a corner that stays clear of it while the
	// centre crosses. The centre is its bounds' (a ray shape's starts at its
	// origin). The supports are in the shape's own frame, the motion is
	// taken there. The first hit names the face the motion crosses; a face
	// that meets a ray behind the body's back, or around a ray that starts
	// inside the shape, is one the body leaves.
	const AABB bounds = fast_shape->get_aabb();
	const Vector3 centre = p_fast_xform.xform(bounds.pos + bounds.size * real_t(0.5));
	const Vector3 local_dir = p_fast_xform.basis.xform_inv(dir).normalized();
	Vector3 sources[ShapeSW::MAX_FIXED_SUPPORTS + 1];
	int source_count = 0;
	fast_shape->get_supports(local_dir, ShapeSW::MAX_FIXED_SUPPORTS, sources, source_count);
	if (source_count < 1 || source_count > ShapeSW::MAX_FIXED_SUPPORTS) {
		sources[0] = fast_shape->get_support(local_dir);
		source_count = 1;
	}
	for (int i = 0; i < source_count; i++)
		sources[i] = p_fast_xform.xform(sources[i]);
	sources[source_count++] = centre;
	const real_t back = dir.dot(p_fast_xform.xform(fast_shape->get_support(p_fast_xform.basis.xform_inv(-dir).normalized())));
	Transform other_inv = p_other_xform.affine_inverse();
	const ShapeSW *other_shape = p_other->get_shape(p_other_shape);
	NearestHit<Vector3> nearest;
	for (int i = 0; i < source_count; i++) {
		const Vector3 &from = sources[i];
		Vector3 point, normal;
		if (!other_shape->intersect_segment(other_inv.xform(from - dir * (len * CCD_RAY_BACK_OFF)), other_inv.xform(from + motion), point, normal))
			continue;
		point = p_other_xform.xform(point);
		// A normal goes through the inverse transpose.
		normal = other_inv.basis.transposed().xform(normal).normalized();
		if (!(normal.dot(dir) < 0) || !(dir.dot(point) > back))
			continue;
		// Touching, a face its centre is past is one the body straddles (a
		// face of a mesh): which side it ends on is the contacts' to say.
		if (p_touching && !(normal.dot(centre - point) > 0))
			continue;
		nearest.offer(dir.dot(point - from), point, normal);
	}
	if (!nearest.found)
		return false;
	const Vector3 &hit = nearest.point;
	const Vector3 &hit_normal = nearest.normal;

	real_t bounce = MAX(p_fast->get_bounce(), p_other->get_bounce());
	real_t approach = (velocity - carried).dot(hit_normal);
	if (approach < 0)
		velocity -= hit_normal * (approach * (1 + bounce));
	p_fast->set_linear_velocity(velocity);
	// Touching the shape already, the body has met it where the narrow
	// phase found it, perhaps with a corner its rays do not leave from.
	// Held at that corner alone, it would be spun about it at full speed
	// and carried on into the shape by the turn: what it brings towards the
	// face stops through its centre before the contacts are solved, and
	// they only hold it where it touches.
	if (p_touching)
		return true;

	// The body meets the face with its own support towards it, which need
	// not be a point a ray left from (a sphere flying along a wall meets it
	// with its side); the face's tangent plane at the hit bounds the other
	// shape. The body goes on until that support is a hundredth of its
	// extent short of the plane: the step's displacement is a position
	// correction, and the velocity keeps what the face leaves it, its part
	// along the face and its bounce off it.
	Vector3 toward = p_fast_xform.xform(fast_shape->get_support(p_fast_xform.basis.xform_inv(-hit_normal).normalized()));
	real_t gap = hit_normal.dot(toward - hit);
	real_t d = MAX(real_t((double(gap) - double(max - min) * CCD_STOP_SHORT) / double(-hit_normal.dot(dir))), real_t(0));
	p_fast->set_bias_linear_velocity(dir * (d / p_step) + carried - velocity);
	return true;
}

bool BodyPairSW::setup(float p_step) {
	_prefetch_next();
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	bool a_fixed = _is_static_or_kinematic(A);
	bool b_fixed = _is_static_or_kinematic(B);
	if (!A->layers_collide(B) || A->has_collision_exception(B->get_self()) || B->has_collision_exception(A->get_self()) || (a_fixed && b_fixed && !A->reports_contacts() && !B->reports_contacts())) {
		collided = false;
		solve_idle = true;
		return false;
	}

	const int shape_a = A->get_shape_index_of_key(key_a);
	const int shape_b = B->get_shape_index_of_key(key_b);
	const Transform &xform_a = A->get_transform();
	const Transform &xform_b = B->get_transform();
	origin_offset = xform_b.origin - xform_a.origin;
	validate_contacts();

	Transform xform_au = Transform(xform_a.basis, Vector3());
	Transform xform_Au = xform_au * A->get_shape_transform_of_key(key_a);
	Transform xform_bu = xform_b;
	xform_bu.origin -= xform_a.origin;
	Transform xform_Bu = xform_bu * B->get_shape_transform_of_key(key_b);

	const ShapeSW *shape_A_ptr = A->get_shape_of_key(key_a);
	const ShapeSW *shape_B_ptr = B->get_shape_of_key(key_b);
	collided = CollisionSolverSW::solve_static(shape_A_ptr, xform_Au, shape_B_ptr, xform_Bu, _contact_added_callback, this, &separation_axis, 0, 0);

	// The rays look ahead whether or not the shapes touch: a body whose
	// corner has met a face at full speed would otherwise be stopped at
	// that corner alone, spun about it and carried on into the shape, or
	// through a thin one. A trigger shape stops nothing.
	const bool sweep_A = A->is_continuous_collision_detection_enabled() && !a_fixed && b_fixed;
	const bool sweep_B = B->is_continuous_collision_detection_enabled() && !b_fixed && a_fixed;
	if ((sweep_A || sweep_B) && !A->is_shape_set_as_trigger_of_key(key_a) && !B->is_shape_set_as_trigger_of_key(key_b)) {
		if (sweep_A)
			_test_ccd(p_step, A, shape_a, xform_Au, B, shape_b, xform_Bu, collided);
		if (sweep_B)
			_test_ccd(p_step, B, shape_b, xform_Bu, A, shape_a, xform_Au, collided);
	}
	if (!collided) {
		solve_idle = true;
		return false;
	}

	real_t bias = real_t(CONTACT_RECOVERY_BIAS);
	real_t bias_a = shape_A_ptr->get_custom_solver_bias();
	real_t bias_b = shape_B_ptr->get_custom_solver_bias();
	if (bias_a != 0 || bias_b != 0) {
		if (bias_a == 0)
			bias = bias_b;
		else if (bias_b == 0)
			bias = bias_a;
		else
			bias = (bias_a + bias_b) * real_t(0.5);
	}

	real_t inv_dt = 1 / p_step;
	real_t max_penetration = space->get_contact_max_allowed_penetration();
	bool trigger = A->is_shape_set_as_trigger_of_key(key_a) || B->is_shape_set_as_trigger_of_key(key_b);
	real_t combined_bounce = MAX(A->get_bounce(), B->get_bounce());

	// The radius of curvature the two surfaces press together with: a round
	// one against a flat one gives its own, two round ones R1 R2 / (R1 + R2).
	// Pressed a depth d together they touch over a disc of radius about
	// sqrt(2 R d); with no round shape the contacts' own spread (several
	// points) or nothing resists a spin about the normal.
	real_t round_a = _round_radius(shape_A_ptr);
	real_t round_b = _round_radius(shape_B_ptr);
	real_t round = round_a > 0 && round_b > 0 ? round_a * round_b / (round_a + round_b) : MAX(round_a, round_b);

	bool acts = false;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		c.active = false;
		Vector3 global_a = xform_a.basis.xform(c.local_a);
		Vector3 global_b = xform_b.basis.xform(c.local_b) + origin_offset;
		real_t depth = c.normal.dot(global_a - global_b);
		if (depth <= 0)
			continue;

		c.arm_a = global_a;
		c.arm_b = global_b - origin_offset;
		c.active = true;

		if (A->reports_contacts())
			A->report_contact(global_a, -c.normal, depth, shape_a, global_b, shape_b, B->get_instance_id(), B->get_self(), A->get_point_velocity(c.arm_a));
		if (B->reports_contacts())
			B->report_contact(global_b, c.normal, depth, shape_b, global_a, shape_a, A->get_instance_id(), A->get_self(), B->get_point_velocity(c.arm_b));

		if (trigger || (a_fixed && b_fixed)) {
			c.active = false;
			continue;
		}

		c.depth = depth;
		Vector3 inertia_a = A->get_inverse_inertia_tensor().xform(c.arm_a.cross(c.normal));
		Vector3 inertia_b = B->get_inverse_inertia_tensor().xform(c.arm_b.cross(c.normal));
		real_t kn = A->get_inverse_mass() + B->get_inverse_mass();
		kn += c.normal.dot(inertia_a.cross(c.arm_a)) + c.normal.dot(inertia_b.cross(c.arm_b));
		c.normal_mass = 1 / kn;

		c.bias = -bias * inv_dt * MIN(real_t(0), max_penetration - depth);

		// Warm start from the impulses the contact carried over.
		Vector3 j = c.normal * c.normal_impulse + c.tangent_impulse;
		A->apply_impulse(c.arm_a, -j);
		B->apply_impulse(c.arm_b, j);
		c.bias_impulse = 0;

		c.spin_lever = 0;
		c.spin_mass = 0;
		if (round > 0) {
			real_t ks = A->get_inverse_inertia_tensor().xform(c.normal).dot(c.normal) + B->get_inverse_inertia_tensor().xform(c.normal).dot(c.normal);
			if (ks > 0) {
				c.spin_mass = 1 / ks;
				c.spin_lever = SPIN_LEVER_PER_PATCH_RADIUS * real_t(Math::sqrt(2 * round * MIN(depth, round)));
				Vector3 js = c.normal * c.spin_impulse;
				A->apply_angular_impulse(-js);
				B->apply_angular_impulse(js);
			}
		}
		if (c.spin_lever == 0)
			c.spin_impulse = 0;

		c.bounce = combined_bounce;
		if (c.bounce != 0) {
			Vector3 dv = B->get_point_velocity(c.arm_b) - A->get_point_velocity(c.arm_a);
			c.bounce = c.bounce * dv.dot(c.normal);
		}
		acts = true;
	}
	solve_idle = !acts;
	return true;
}

void BodyPairSW::solve(float) {
	// Idle: setup found no touch or no contact acting, or an earlier pass of
	// this step left every contact settled.
	if (solve_idle)
		return;
	BodySW *A = bodies[0];
	BodySW *B = bodies[1];
	bool acts = false;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active)
			continue;
		c.active = false; // set again by any impulse below

		Vector3 bias_dv = (B->get_bias_linear_velocity() + B->get_bias_angular_velocity().cross(c.arm_b)) - (A->get_bias_linear_velocity() + A->get_bias_angular_velocity().cross(c.arm_a));
		real_t vbn = bias_dv.dot(c.normal);
		if (Math::abs(double(c.bias - vbn)) > IMPULSE_EPSILON) {
			real_t old = c.bias_impulse;
			c.bias_impulse = MAX(old + (c.bias - vbn) * c.normal_mass, real_t(0));
			Vector3 jb = c.normal * (c.bias_impulse - old);
			A->apply_bias_impulse(c.arm_a, -jb);
			B->apply_bias_impulse(c.arm_b, jb);
			c.active = true;
		}

		Vector3 dv = B->get_point_velocity(c.arm_b) - A->get_point_velocity(c.arm_a);
		real_t vn = dv.dot(c.normal);
		if (Math::abs(double(vn)) > IMPULSE_EPSILON) {
			real_t old = c.normal_impulse;
			c.normal_impulse = MAX(old - (c.bounce + vn) * c.normal_mass, real_t(0));
			Vector3 j = c.normal * (c.normal_impulse - old);
			A->apply_impulse(c.arm_a, -j);
			B->apply_impulse(c.arm_b, j);
			c.active = true;
		}

		dv = B->get_point_velocity(c.arm_b) - A->get_point_velocity(c.arm_a);
		Vector3 tv = dv - c.normal * c.normal.dot(dv);
		real_t tvl = tv.length();
		if (double(tvl) > IMPULSE_EPSILON) {
			tv /= tvl;
			Vector3 temp_a = A->get_inverse_inertia_tensor().xform(c.arm_a.cross(tv));
			Vector3 temp_b = B->get_inverse_inertia_tensor().xform(c.arm_b.cross(tv));
			real_t t = -tvl / (A->get_inverse_mass() + B->get_inverse_mass() + tv.dot(temp_a.cross(c.arm_a) + temp_b.cross(c.arm_b)));

			Vector3 old = c.tangent_impulse;
			c.tangent_impulse += tv * t;
			real_t limit = A->get_friction() * B->get_friction() * c.normal_impulse;
			real_t f = c.tangent_impulse.length();
			if (double(f) > FRICTION_IMPULSE_EPSILON && f > limit)
				c.tangent_impulse *= limit / f;

			Vector3 jt = c.tangent_impulse - old;
			A->apply_impulse(c.arm_a, -jt);
			B->apply_impulse(c.arm_b, jt);
			c.active = true;
		}

		// Spin friction: the relative spin about the normal, stopped within
		// the friction of the pressed patch.
		if (c.spin_lever > 0) {
			real_t wn = c.normal.dot(B->get_angular_velocity() - A->get_angular_velocity());
			if (Math::abs(double(wn)) > IMPULSE_EPSILON) {
				real_t limit = A->get_friction() * B->get_friction() * c.normal_impulse * c.spin_lever;
				real_t old = c.spin_impulse;
				c.spin_impulse = CLAMP(old - wn * c.spin_mass, -limit, limit);
				Vector3 js = c.normal * (c.spin_impulse - old);
				A->apply_angular_impulse(-js);
				B->apply_angular_impulse(js);
				c.active = true;
			}
		}
		acts = acts || c.active;
	}
	// A contact that needed no impulse in a pass takes none for the rest of
	// the step: with none left the later passes return at once.
	solve_idle = !acts;
}

int BodyPairSW::get_shape_a() const {
	return bodies[0]->get_shape_index_of_key(key_a);
}

int BodyPairSW::get_shape_b() const {
	return bodies[1]->get_shape_index_of_key(key_b);
}

BodyPairSW::BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B)
    : ConstraintSW(bodies, 2), key_a(p_shape_A), key_b(p_shape_B), space(p_A->get_space()) {
	solve_idle = true; // nothing to solve before the first setup
	bodies[0] = p_A;
	bodies[1] = p_B;
	p_A->add_joint_link(this, 0);
	p_B->add_joint_link(this, 1);
}

BodyPairSW::~BodyPairSW() {
	bodies[0]->remove_joint_link(this);
	bodies[1]->remove_joint_link(this);
}
