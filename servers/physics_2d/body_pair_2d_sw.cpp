/* The body contact pair: keeping its points, the narrow phase and the ray
 * test that feed them, and the sequential-impulse solver. */
#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_common/nearest_hit.h"

#include <cstdlib>

// The continuous-collision sweep: a motion shorter than this is none; one
// within this share of the shape's own extent is left to the narrow phase;
// the ray starts this share of the motion behind the shape.
static constexpr double CCD_MIN_MOTION = 1e-5;
static constexpr double CCD_MIN_MOTION_TO_EXTENT = 0.3;
static constexpr float CCD_RAY_BACK_OFF = 0.1f;
// A motion leads a contact point into the other shape when it runs into the
// contact by more than this cosine; below it the narrow phase stretched the
// supports along the face instead of moving them.
static constexpr double SWEEP_LEADS = 2.0000000000020002e-05;
// The share of the allowed penetration by which a body that a sweep stopped
// ends the step inside the other shape.
static constexpr float SWEEP_SETTLE = 0.5f;
// The share of the penetration recovered per step when neither shape has a
// bias of its own.
static constexpr float CONTACT_RECOVERY_BIAS = 0.3f;
// Beyond any depth of a contact, and any squared distance of two of a
// pair's points: the first candidate replaces it.
static constexpr double NO_DEPTH_YET = 1e10;

static _FORCE_INLINE_ bool _is_immovable(const Body2DSW *p_body) {
	return p_body->get_mode() == Physics2DServer::BODY_MODE_STATIC || p_body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC;
}

static _FORCE_INLINE_ bool _is_dynamic(const Body2DSW *p_body) {
	return p_body->get_mode() == Physics2DServer::BODY_MODE_RIGID || p_body->get_mode() == Physics2DServer::BODY_MODE_CHARACTER;
}

/* Where a body the server carries along a path goes in the step. A static
 * body's velocity (a conveyor's) moves nothing, and where a rigid body goes
 * is what the solver is about to decide. */
static _FORCE_INLINE_ Vector2 _carried_motion(const Body2DSW *p_body, float p_step) {
	return p_body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC ? p_body->get_linear_velocity() * p_step : Vector2();
}

// How much of a constraint is asked for ahead: its header and a pair's
// points.
static constexpr int PREFETCH_LINES = 5;
static constexpr int CACHE_LINE = 64;
// How many pairs of the walk ahead of this one are asked for.
static constexpr int PREFETCH_DISTANCE = 8;

static _FORCE_INLINE_ void _prefetch_lines(const void *p_at) {
	const char *at = static_cast<const char *>(p_at);
	for (int i = 0; i < PREFETCH_LINES; i++)
		__builtin_prefetch(at + i * CACHE_LINE, 1);
}

/* The island step sets up and then solves an island's constraints one after
 * the other along their chain, and a large pile's constraints and bodies lie
 * all over the heap: walked as they come, each one waits for its memory.
 * While this one works, the bodies of the next one and the constraint after
 * that are asked for, so that their loads overlap this one's work. */
static _FORCE_INLINE_ void _prefetch_chain(const Constraint2DSW *p_constraint) {
	const Constraint2DSW *next = p_constraint->get_island_next();
	if (!next)
		return;
	Body2DSW *const *bodies = next->get_body_ptr();
	for (int i = 0; i < next->get_body_count(); i++) {
		__builtin_prefetch(&bodies[i]->get_linear_velocity(), 1);
		__builtin_prefetch(&bodies[i]->get_bias_linear_velocity(), 1);
	}
	const Constraint2DSW *after = next->get_island_next();
	if (after)
		_prefetch_lines(after);
}

/* One step ahead is too little for the solver's short iterations. The first
 * iteration writes down the pairs in the order it solves them, with where
 * their bodies' velocities and placements are; the later iterations, and the
 * next step's set-up (which walks nearly the same order), each ask for the
 * pair PREFETCH_DISTANCE places ahead. The list holds addresses only, which are
 * never read through: an entry may name a pair gone since, and asking the
 * memory for it costs nothing but the bandwidth. One list a thread, kept
 * from the system's heap as it outlives the engine's; a list that finds no
 * room to grow stops there, and the pairs past it are not prefetched. */
struct PairWalk2D {
	struct Entry {
		const void *pair;
		const void *velocity_a;
		const void *velocity_b;
		const void *transform_a;
		const void *transform_b;
	};
	Entry *entries = nullptr;
	uint32_t count = 0;
	uint32_t capacity = 0;
	uint64_t stamp = 0; // the island stamp the entries were written under

	/* Where the entry goes: its index, or count when there is no room. */
	_FORCE_INLINE_ uint32_t add(const Entry &p_entry) {
		if (unlikely(count == capacity) && !_grow())
			return count;
		entries[count] = p_entry;
		return count++;
	}
	bool _grow() {
		if (PhysicsRoom::is_out())
			return false;
		uint32_t grown = capacity ? capacity * 2 : 256;
		Entry *moved = grown > capacity ? static_cast<Entry *>(::realloc(entries, sizeof(Entry) * size_t(grown))) : nullptr;
		if (!moved) {
			PHYSICS_RAN_OUT("!moved");
			return false;
		}
		entries = moved;
		capacity = grown;
		return true;
	}
	~PairWalk2D() { ::free(entries); }

	/* The set-up reads the bodies' placements as well. */
	_FORCE_INLINE_ void prefetch_after(uint32_t p_index, bool p_placements) const {
		size_t ahead = size_t(p_index) + PREFETCH_DISTANCE;
		if (ahead >= count)
			return;
		const Entry &e = entries[ahead];
		_prefetch_lines(e.pair);
		__builtin_prefetch(e.velocity_a, 1);
		__builtin_prefetch(e.velocity_b, 1);
		if (p_placements) {
			__builtin_prefetch(e.transform_a, 0);
			__builtin_prefetch(e.transform_b, 0);
		}
	}
	_FORCE_INLINE_ bool holds(const void *p_pair, uint32_t p_index) const {
		return p_index < count && entries[p_index].pair == p_pair;
	}
};

static thread_local PairWalk2D pair_walk;

struct BodyPair2DSW::SweptCall {
	BodyPair2DSW *pair;
	Vector2 motion_A;
	Vector2 motion_B;
};

void BodyPair2DSW::_add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self) {
	static_cast<BodyPair2DSW *>(p_self)->_contact_added_callback(p_point_A, p_point_B);
}

void BodyPair2DSW::_add_swept_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_call) {
	const SweptCall *call = static_cast<const SweptCall *>(p_call);
	call->pair->_swept_contact_added(p_point_A, p_point_B, call->motion_A, call->motion_B);
}

/* A cast shape's point that leads into the other shape lies where the
 * motion takes it, as far ahead as the motion. Kept there, the whole motion
 * would count as depth and the correction would throw the body back by a
 * share of it: the point goes back onto the body, and a gap left before the
 * other shape is closed in this step. */
void BodyPair2DSW::_swept_contact_added(const Vector2 &p_point_A, const Vector2 &p_point_B, const Vector2 &p_lead_A, const Vector2 &p_lead_B) {
	const Vector2 normal = shape_normalized(p_point_A - p_point_B);
	Vector2 point_A = p_point_A;
	Vector2 point_B = p_point_B;
	bool led = false;
	if (shape_dot(p_lead_A, normal) > SWEEP_LEADS * shape_length(p_lead_A)) {
		point_A -= p_lead_A;
		led = true;
	}
	if (shape_dot(p_lead_B, normal) < -SWEEP_LEADS * shape_length(p_lead_B)) {
		point_B -= p_lead_B;
		led = true;
	}
	_contact_added_callback(point_A, point_B, &normal, led && !(shape_dot(normal, point_A - point_B) > 0));
}

void BodyPair2DSW::_contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B, const Vector2 *p_normal, bool p_swept) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	int new_index = point_count;
	ERR_FAIL_COND_TEXT(new_index >= MAX_CONTACTS + 1, "new_index >= (MAX_CONTACTS+1)");

	ContactPoint contact;
	contact.local_a = A->get_inv_transform().basis_xform(p_point_A);
	contact.local_b = B->get_inv_transform().basis_xform(p_point_B - offset_b);
	contact.normal = p_normal ? *p_normal : shape_normalized(p_point_A - p_point_B);
	contact.swept = p_swept;
	contact.reused = true;

	// A point found again near where it was keeps what it has gathered.
	real_t recycle_radius = space->get_contact_recycle_radius();
	real_t recycle_radius_2 = recycle_radius * recycle_radius;
	for (int i = 0; i < point_count; i++) {
		ContactPoint &c = contact_points[i];
		if (c.local_a.distance_squared_to(contact.local_a) < recycle_radius_2 && c.local_b.distance_squared_to(contact.local_b) < recycle_radius_2) {
			contact.normal_impulse = c.normal_impulse;
			contact.tangent_impulse = c.tangent_impulse;
			contact.bias_impulse = c.bias_impulse;
			c = contact;
			return;
		}
	}

	if (new_index < MAX_CONTACTS) {
		contact_points[new_index] = contact;
		point_count++;
		return;
	}

	// Full: the deepest of the stored points and the new one stays, and of
	// the other two the one farther from it, so that a face resting on
	// another keeps a point at either end instead of two at its deepest
	// corner.
	const Matrix32 &xform_A = A->get_transform();
	const Matrix32 &xform_B = B->get_transform();
	const ContactPoint *candidates[MAX_CONTACTS + 1];
	int deepest = -1;
	real_t max_depth = -NO_DEPTH_YET;
	for (int i = 0; i <= MAX_CONTACTS; i++) {
		const ContactPoint &c = i == MAX_CONTACTS ? contact : contact_points[i];
		candidates[i] = &c;
		Vector2 global_A = xform_A.basis_xform(c.local_a);
		Vector2 global_B = xform_B.basis_xform(c.local_b) + offset_b;
		real_t depth = shape_dot(c.normal, global_A - global_B);
		if (depth > max_depth) {
			max_depth = depth;
			deepest = i;
		}
	}
	ERR_FAIL_COND_TEXT(deepest == -1, "least_deep==-1");
	int dropped = -1;
	real_t nearest = NO_DEPTH_YET;
	for (int i = 0; i <= MAX_CONTACTS; i++) {
		if (i == deepest)
			continue;
		real_t d = candidates[i]->local_a.distance_squared_to(candidates[deepest]->local_a);
		if (d < nearest) {
			nearest = d;
			dropped = i;
		}
	}
	if (dropped < MAX_CONTACTS)
		contact_points[dropped] = contact;
}

void BodyPair2DSW::_validate_contacts() {
	const Matrix32 &xform_A = bodies[0]->get_transform();
	const Matrix32 &xform_B = bodies[1]->get_transform();
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation_2 = max_separation * max_separation;
	for (int i = 0; i < point_count; i++) {
		ContactPoint &c = contact_points[i];
		// A point the narrow phase did not find again is kept while the
		// bodies stay together there: a tilted face is reported by its
		// deepest corner alone, and the corner found before holds the other
		// end.
		c.reused = false;
		// What stopped a motion short of the shape was spent on it: warm
		// started, it would throw the body back from where it came to rest.
		if (c.swept) {
			c.swept = false;
			c.normal_impulse = 0;
			c.tangent_impulse = 0;
		}
		Vector2 global_A = xform_A.basis_xform(c.local_a);
		Vector2 global_B = xform_B.basis_xform(c.local_b) + offset_b;
		real_t depth = shape_dot(c.normal, global_A - global_B);
		// Apart, or slid apart along the surface.
		bool erase = depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation_2;
		if (erase) {
			if (i < point_count - 1)
				contact_points[i] = contact_points[point_count - 1];
			point_count--;
			i--;
		}
	}
}

bool BodyPair2DSW::_holds_kept_points() const {
	for (int i = 0; i < point_count; i++) {
		if (contact_points[i].normal_impulse > 0)
			return true;
	}
	return false;
}

bool BodyPair2DSW::_test_ccd(float p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_touching, bool p_swap_result) {
	// Touching, a body that moves by the solver shares the stop through the
	// points, a trigger shape stops nothing and a one-way body decides from
	// the points whether it lets the body through: no ray is cast for them.
	if (p_touching && (!_is_immovable(p_B) || p_A->is_shape_set_as_trigger(p_shape_A) || p_B->is_shape_set_as_trigger(p_shape_B) || p_A->is_using_one_way_collision() || p_B->is_using_one_way_collision()))
		return false;
	// The motion across the other body: a wall that comes on closes the gap
	// as well.
	Vector2 motion = p_A->get_linear_velocity() * p_step - _carried_motion(p_B, p_step);
	real_t mlen = shape_length(motion);
	if (double(mlen) < CCD_MIN_MOTION)
		return false;

	Vector2 dir = motion / mlen;
	const Shape2DSW *shape_A = p_A->get_shape(p_shape_A);
	real_t min, max;
	shape_A->project_rangev(dir, p_xform_A, min, max);
	// A body that moves less than a third of its own extent cannot pass
	// through anything the narrow phase would miss.
	if (double(max - min) * CCD_MIN_MOTION_TO_EXTENT >= double(mlen))
		return false;

	// Rays go along the motion from the shape's leading point, from either
	// end of a leading face (held at one corner alone, the body would turn
	// about it) and from its centre: a body flying nearly along a wall may
	// lead with a corner that stays clear of it while the centre crosses.
	// The centre is its bounds' (a ray shape's starts at its origin). The
	// first hit names the face the motion crosses. A face that meets a ray
	// behind the body's back, or around a ray that starts inside the shape,
	// is one the body leaves.
	const Rect2 bounds = shape_A->get_aabb();
	const Vector2 centre = p_xform_A.xform(bounds.pos + bounds.size * 0.5f);
	Vector2 sources[3];
	int source_count = 0;
	shape_A->get_supports(shape_normalized(p_xform_A.basis_xform_inv(dir)), sources, source_count);
	source_count = CLAMP(source_count, 1, 2);
	for (int i = 0; i < source_count; i++)
		sources[i] = p_xform_A.xform(sources[i]);
	sources[source_count++] = centre;
	Matrix32 inv_B = p_xform_B.affine_inverse();
	const Shape2DSW *shape_B = p_B->get_shape(p_shape_B);
	NearestHit<Vector2> nearest;
	for (int i = 0; i < source_count; i++) {
		const Vector2 &from = sources[i];
		Vector2 local_from = inv_B.xform(from - dir * mlen * CCD_RAY_BACK_OFF);
		Vector2 local_to = inv_B.xform(from + motion);
		Vector2 point, normal;
		if (!shape_B->intersect_segment(local_from, local_to, point, normal))
			continue;
		point = p_xform_B.xform(point);
		// A normal goes through the inverse transpose.
		normal = shape_normalized(inv_B.basis_xform_inv(normal));
		if (!(shape_dot(normal, dir) < 0) || !(shape_dot(point, dir) > min))
			continue;
		// Touching, a face its centre is past is one the body straddles
		// (a segment): which side it ends on is the narrow phase's to say.
		if (p_touching && !(shape_dot(normal, centre - point) > 0))
			continue;
		nearest.offer(shape_dot(point - from, dir), point, normal);
	}
	if (!nearest.found)
		return false;
	const Vector2 &hit = nearest.point;
	const Vector2 &hit_normal = nearest.normal;

	// Touching a wall already, the body has met it where the narrow phase
	// found it, perhaps with a corner its rays do not leave from. Held at
	// that corner alone, it would be spun about it at full speed and carried
	// on into the wall by the turn: what it brings towards the face stops
	// through its centre before the points are solved, and they only hold
	// it where it touches (the pairs that leave it to the points went
	// first).
	if (p_touching) {
		const Vector2 carried = _carried_motion(p_B, p_step) / p_step;
		Vector2 velocity = p_A->get_linear_velocity();
		real_t approach = shape_dot(velocity - carried, hit_normal);
		if (approach < 0)
			p_A->set_linear_velocity(velocity - hit_normal * (approach * (1 + MAX(p_A->get_bounce(), p_B->get_bounce()))));
		return true;
	}

	// The body meets the face with its own support towards it, which need
	// not be a point a ray left from (a circle flying along a wall meets it
	// with its side). The face's tangent at the hit bounds the other
	// shape, so a gap closed to it never goes in. The support settles into
	// the face by no more than its centre lies before it: a segment flying
	// nearly along a segment, settled deeper, would end across it with its
	// centre, and the narrow phase would push it on out beyond.
	Vector2 supports[2];
	int support_count = 0;
	shape_A->get_supports(shape_normalized(p_xform_A.basis_xform_inv(-hit_normal)), supports, support_count);
	const Vector2 normal = p_swap_result ? hit_normal : -hit_normal;
	const real_t settle = space->get_contact_max_allowed_penetration() * SWEEP_SETTLE;
	for (int i = 0; i < CLAMP(support_count, 1, 2); i++) {
		Vector2 on_A = p_xform_A.xform(supports[i]);
		Vector2 on_face = on_A - hit_normal * MAX(shape_dot(hit_normal, on_A - hit), 0);
		real_t reach = shape_dot(hit_normal, centre - on_A);
		if (reach < settle)
			on_face += hit_normal * (settle - MAX(reach, real_t(0)));
		if (p_swap_result)
			_contact_added_callback(on_face, on_A, &normal, true);
		else
			_contact_added_callback(on_A, on_face, &normal, true);
	}
	return true;
}

bool BodyPair2DSW::_one_way_allows(const Body2DSW *p_one_way, const Body2DSW *p_other) const {
	const Vector2 &direction = p_one_way->get_one_way_collision_direction();
	if (shape_dot(p_other->get_linear_velocity(), direction) < 0)
		return false;
	// The normals point from B's points to A's: turned, for a one-way body
	// A, so that they point into the one-way body whichever side it is on.
	real_t side = p_one_way == bodies[0] ? -1 : 1;
	for (int i = 0; i < point_count; i++) {
		const ContactPoint &c = contact_points[i];
		if (c.reused && side * shape_dot(c.normal, direction) >= 0)
			return true;
	}
	return false;
}

bool BodyPair2DSW::setup(float p_step) {
	if (pair_walk.holds(this, walk_index))
		pair_walk.prefetch_after(walk_index, true);
	else
		_prefetch_chain(this);
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	const int shape_a = A->get_shape_index_of_key(key_a);
	const int shape_b = B->get_shape_index_of_key(key_b);

	// Nothing to solve in a step that takes no time (the island step skips
	// the set-up then as well), nor for a key that names no shape.
	if (!(p_step > 0) || shape_a < 0 || shape_b < 0) {
		collided = false;
		return false;
	}
	if (!A->test_collision_mask(B) || A->has_collision_exception(B->get_self()) || B->has_collision_exception(A->get_self())) {
		collided = false;
		return false;
	}
	bool immovable = _is_immovable(A) && _is_immovable(B);
	bool report_A = A->can_report_contacts();
	bool report_B = B->can_report_contacts();
	if (immovable && !report_A && !report_B) {
		collided = false;
		return false;
	}
	friction = A->get_friction() * B->get_friction();

	const Vector2 &origin_A = A->get_transform().get_origin();
	offset_b = B->get_transform().get_origin() - origin_A;
	_validate_contacts();

	Matrix32 frame_A = A->get_transform();
	frame_A.set_origin(Vector2());
	Matrix32 xform_A = frame_A * A->get_shape_transform_of_key(key_a);
	Matrix32 frame_B = B->get_transform();
	frame_B.set_origin(offset_b);
	Matrix32 xform_B = frame_B * B->get_shape_transform_of_key(key_b);

	Vector2 motion_A, motion_B;
	const Physics2DServer::CCDMode ccd_A = A->get_continuous_collision_detection_mode();
	const Physics2DServer::CCDMode ccd_B = B->get_continuous_collision_detection_mode();
	const bool cast_A = ccd_A == Physics2DServer::CCD_MODE_CAST_SHAPE;
	const bool cast_B = ccd_B == Physics2DServer::CCD_MODE_CAST_SHAPE;
	if (cast_A)
		motion_A = A->get_motion();
	if (cast_B)
		motion_B = B->get_motion();
	// A shape cast past a body that is not cast is cast across it: a wall
	// that comes on closes the gap as well.
	if (cast_A && !cast_B)
		motion_A -= _carried_motion(B, p_step);
	else if (cast_B && !cast_A)
		motion_B -= _carried_motion(A, p_step);

	const Shape2DSW *shape_A = A->get_shape_of_key(key_a);
	const Shape2DSW *shape_B = B->get_shape_of_key(key_b);
	if (motion_A == Vector2() && motion_B == Vector2()) {
		collided = CollisionSolver2DSW::solve(shape_A, xform_A, motion_A, shape_B, xform_B, motion_B, _add_contact, this, &separation_axis, 0, 0);
	} else {
		SweptCall call = { this, motion_A, motion_B };
		collided = CollisionSolver2DSW::solve(shape_A, xform_A, motion_A, shape_B, xform_B, motion_B, _add_swept_contact, &call, &separation_axis, 0, 0);
	}
	// The rays look ahead whether or not the shapes touch, as a cast shape
	// is cast: a body whose corner has met a face at full speed would
	// otherwise be stopped at that corner alone, spun about it and carried
	// on into the shape, or through a thin one.
	const bool touching = collided;
	if (ccd_A == Physics2DServer::CCD_MODE_CAST_RAY && _is_dynamic(A) && _test_ccd(p_step, A, shape_a, xform_A, B, shape_b, xform_B, touching))
		collided = true;
	if (ccd_B == Physics2DServer::CCD_MODE_CAST_RAY && _is_dynamic(B) && _test_ccd(p_step, B, shape_b, xform_B, A, shape_a, xform_A, touching, true))
		collided = true;
	if (!collided) {
		// What a body let through a one-way body found on its way
		// holds nothing up.
		if (one_way_blocked || A->is_using_one_way_collision() || B->is_using_one_way_collision() || !_holds_kept_points()) {
			if (one_way_blocked)
				point_count = 0;
			one_way_blocked = false;
			return false;
		}
		// The shapes came apart by less than the contact separation
		// while a point held them: a box carrying a column settles off
		// its support by a hair. Left out for the step, the pair would
		// hold nothing and the whole column would drop at once; its
		// kept points are solved on, so that the bodies may close the
		// gap first. A one-way body decides from what the narrow phase
		// found, so its pairs part as before.
		collided = true;
	}

	// A body let through keeps passing until the shapes part.
	if (one_way_blocked)
		return false;
	if ((A->is_using_one_way_collision() && !_one_way_allows(A, B)) || (B->is_using_one_way_collision() && !_one_way_allows(B, A))) {
		collided = false;
		one_way_blocked = true;
		return false;
	}

	real_t bias_a = shape_A->get_custom_bias();
	real_t bias_b = shape_B->get_custom_bias();
	real_t bias = CONTACT_RECOVERY_BIAS;
	if (bias_a != 0 || bias_b != 0)
		bias = bias_a == 0 ? bias_b : (bias_b == 0 ? bias_a : (bias_a + bias_b) * 0.5f);
	real_t max_penetration = space->get_contact_max_allowed_penetration();
	real_t inv_step = 1.0f / p_step;
	bool no_response = immovable || A->is_shape_set_as_trigger_of_key(key_a) || B->is_shape_set_as_trigger_of_key(key_b);
	real_t inv_mass_sum = A->get_inverse_mass() + B->get_inverse_mass();
	real_t inv_inertia_A = A->get_inverse_inertia();
	real_t inv_inertia_B = B->get_inverse_inertia();
	real_t bounce = MAX(A->get_bounce(), B->get_bounce());

	const Matrix32 &xform_body_A = A->get_transform();
	const Matrix32 &xform_body_B = B->get_transform();
	bool do_process = false;
	for (int i = 0; i < point_count; i++) {
		ContactPoint &c = contact_points[i];
		Vector2 global_A = xform_body_A.basis_xform(c.local_a);
		Vector2 global_B = xform_body_B.basis_xform(c.local_b) + offset_b;
		real_t depth = shape_dot(c.normal, global_A - global_B);
		// A point that held the bodies apart in the last step and has come
		// off by a hair keeps holding them, once they close the gap: let go,
		// it would flicker on and off, its warm start kicking each time.
		if (depth <= 0 && !(c.normal_impulse > 0) && !c.swept) {
			c.active = false;
			continue;
		}
		c.active = true;
		// A swept point stops the motion the sweep followed, which carries
		// the bodies without turning them: its impulse goes through their
		// centres. At a leading corner it would spin the body, and the turn
		// would carry the other corners on into the shape, or through it.
		c.arm_a = c.swept ? Vector2() : global_A;
		c.arm_b = c.swept ? Vector2() : global_B - offset_b;

		// Reported whether or not the pair pushes: triggers and immovable
		// pairs tell their bodies what they touch where it was found.
		if (c.reused && depth > 0 && (report_A || report_B)) {
			Vector2 world_A = global_A + origin_A;
			Vector2 world_B = global_B + origin_A;
			if (report_A)
				A->report_contact(world_A, -c.normal, depth, shape_a, world_B, shape_b, B->get_instance_id(), B->get_self(), B->get_velocity_at(c.arm_b));
			if (report_B)
				B->report_contact(world_B, c.normal, depth, shape_b, world_A, shape_a, A->get_instance_id(), A->get_self(), A->get_velocity_at(c.arm_a));
		}
		if (no_response) {
			c.active = false;
			collided = false;
			continue;
		}

		real_t rr_A = shape_dot(c.arm_a, c.arm_a);
		real_t rr_B = shape_dot(c.arm_b, c.arm_b);
		real_t rn_A = shape_dot(c.arm_a, c.normal);
		real_t rn_B = shape_dot(c.arm_b, c.normal);
		c.normal_mass = 1.0f / (inv_mass_sum + inv_inertia_A * (rr_A - rn_A * rn_A) + inv_inertia_B * (rr_B - rn_B * rn_B));
		Vector2 tangent = c.normal.tangent();
		real_t rt_A = shape_dot(c.arm_a, tangent);
		real_t rt_B = shape_dot(c.arm_b, tangent);
		// A point ahead of the body does not touch yet: it has no friction,
		// whose share of the impulse that stops a fast body would spin it.
		c.tangent_mass = c.swept ? 0 : 1.0f / (inv_mass_sum + inv_inertia_A * (rr_A - rt_A * rt_A) + inv_inertia_B * (rr_B - rt_B * rt_B));

		c.depth = depth;
		if (c.swept) {
			// A gap found ahead of a moving body: the body stops at the
			// point as on touching it, and the position correction carries
			// it across the gap, a little into the allowed penetration, so
			// that it ends the step at rest on a point that touches.
			c.bias_velocity = (depth - max_penetration * SWEEP_SETTLE) * inv_step;
			c.gap_velocity = 0;
		} else {
			c.bias_velocity = -bias * inv_step * MIN(0, max_penetration - depth);
			c.gap_velocity = depth < 0 ? -depth * inv_step : 0;
		}
		// The position correction is this step's alone: carried over, what
		// it gathered would let it pull the bodies together.
		c.bias_impulse = 0;

		// The impulses of the last step start this one.
		Vector2 P = c.normal * c.normal_impulse + tangent * c.tangent_impulse;
		A->apply_impulse(c.arm_a, -P);
		B->apply_impulse(c.arm_b, P);

		c.bounce = bounce;
		if (c.bounce != 0) {
			Vector2 dv = B->get_velocity_at(c.arm_b) - A->get_velocity_at(c.arm_a);
			c.bounce = c.bounce * shape_dot(dv, c.normal);
		}
		do_process = true;
	}
	return do_process;
}

void BodyPair2DSW::solve(float) {
	if (!collided)
		return;
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	// The first solve of a step writes the pair into the walk, the others
	// follow it.
	const uint64_t stamp = get_island_stamp();
	if (walk_stamp == stamp && pair_walk.stamp == stamp && pair_walk.holds(this, walk_index)) {
		pair_walk.prefetch_after(walk_index, false);
	} else {
		_prefetch_chain(this);
		if (pair_walk.stamp != stamp) {
			pair_walk.count = 0;
			pair_walk.stamp = stamp;
		}
		walk_stamp = stamp;
		walk_index = pair_walk.add({ this, &A->get_linear_velocity(), &B->get_linear_velocity(), &A->get_transform(), &B->get_transform() });
	}
	for (int i = 0; i < point_count; i++) {
		ContactPoint &c = contact_points[i];
		if (!c.active)
			continue;

		Vector2 dv = B->get_velocity_at(c.arm_b) - A->get_velocity_at(c.arm_a);
		Vector2 dbv = B->get_biased_velocity_at(c.arm_b) - A->get_biased_velocity_at(c.arm_a);
		Vector2 tangent = c.normal.tangent();
		real_t vn = shape_dot(dv, c.normal);
		real_t vbn = shape_dot(dbv, c.normal);
		real_t vt = shape_dot(dv, tangent);

		// Position correction moves only the biased velocities.
		real_t bias_old = c.bias_impulse;
		// A swept point's correction closes its gap: it only pulls.
		real_t bias_new = bias_old + (c.bias_velocity - vbn) * c.normal_mass;
		c.bias_impulse = c.swept ? MIN(bias_new, 0) : MAX(bias_new, 0);
		Vector2 jb = c.normal * (c.bias_impulse - bias_old);
		A->apply_bias_impulse(c.arm_a, -jb);
		B->apply_bias_impulse(c.arm_b, jb);

		real_t normal_old = c.normal_impulse;
		c.normal_impulse = MAX(normal_old - (vn + c.bounce + c.gap_velocity) * c.normal_mass, 0);
		real_t jn = c.normal_impulse - normal_old;

		real_t limit = friction * c.normal_impulse;
		real_t tangent_old = c.tangent_impulse;
		real_t t = tangent_old - vt * c.tangent_mass;
		c.tangent_impulse = t < -limit ? -limit : MIN(limit, t);
		real_t jt = c.tangent_impulse - tangent_old;

		Vector2 j = c.normal * jn + tangent * jt;
		A->apply_impulse(c.arm_a, -j);
		B->apply_impulse(c.arm_b, j);
	}
}

int BodyPair2DSW::get_shape_a() const {
	return bodies[0]->get_shape_index_of_key(key_a);
}

int BodyPair2DSW::get_shape_b() const {
	return bodies[1]->get_shape_index_of_key(key_b);
}

BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B)
    : Constraint2DSW(bodies, 2), key_a(p_shape_A), key_b(p_shape_B), space(p_A->get_space()) {
	bodies[0] = p_A;
	bodies[1] = p_B;
	p_A->add_constraint(this, 0);
	p_B->add_constraint(this, 1);
}

BodyPair2DSW::~BodyPair2DSW() {
	bodies[0]->remove_constraint(this);
	bodies[1]->remove_constraint(this);
}
