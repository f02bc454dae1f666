/* The 2D particle node's step (emission schedule, emission, integration under
 * gravity, radial, tangential and orbit motion, attractors and damping), its
 * drawing (two canvas commands per live particle), its settings and script
 * interface; and the attractor's attachment to the node it pulls for. The
 * order of the stream draws is fixed: emission, step and drawing read value
 * k of the same stream, so reordering one changes what every saved scene
 * shows. */
#include "scene/2d/particles_2d.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

/* ParticleAttractor2D */

void ParticleAttractor2D::_set_owner(Particles2D *p_owner) {
	// The signal connection and the membership in the owner's set are made and dropped together
	// here. The early return keeps a repeated owner from being connected twice.
	if (p_owner == owner)
		return;
	if (owner) {
		owner->disconnect("exit_tree", this, "_owner_exited");
		owner->attractors.erase(this);
	}
	owner = p_owner;
	if (owner) {
		// One-shot, so the connection ends by itself when the owner leaves the tree; the
		// disconnect above serves the other case, where the attractor lets go first.
		owner->connect("exit_tree", this, "_owner_exited", Vector<Variant>(), CONNECT_ONESHOT);
		owner->attractors.insert(this);
	}
}

// Resolves the path again on tree entry and whenever the path changes. Outside the tree, or with
// no node at the path, the attractor is detached.
void ParticleAttractor2D::_update_owner() {
	if (!is_inside_tree() || !has_node(path)) {
		_set_owner(nullptr);
		return;
	}
	Node *n = get_node(path);
	ERR_FAIL_COND(!n);
	// A node of another type casts to null, which detaches the attractor just as a missing node
	// does.
	_set_owner(n->cast_to<Particles2D>());
}

// Afterwards the attractor stays unattached until its path is set again or it enters the tree
// again, even if the particle node comes back.
void ParticleAttractor2D::_owner_exited() {
	ERR_FAIL_COND(!owner);
	// The one-shot connection goes with this emission; only the set is left.
	owner->attractors.erase(this);
	owner = nullptr;
}

void ParticleAttractor2D::set_radius(float p_radius) {
	radius = p_radius;
	update();
}

void ParticleAttractor2D::set_disable_radius(float p_disable_radius) {
	disable_radius = p_disable_radius;
	update();
}

void ParticleAttractor2D::set_particles_path(NodePath p_path) {
	path = p_path;
	_update_owner();
}

void ParticleAttractor2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_update_owner();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (owner)
				_set_owner(nullptr);
		} break;
		case NOTIFICATION_DRAW: {
			if (!get_tree()->is_editor_hint())
				return;
			// There are 33 points for 32 segments: the last angle is 32 steps of 0.19635, a full
			// turn, so the last point meets the first and closes the circle.
			Vector2 points[33];
			for (int i = 0; i < 33; i++) {
				double a = i * 0.19634954084936207;
				points[i] = Vector2(Math::sin(a), Math::cos(a));
			}
			// The inner circle is never drawn outside the outer one, and a disable radius of 0
			// draws none.
			const float inner = MIN(disable_radius, radius);
			for (int i = 1; i < 33; i++) {
				draw_line(points[i - 1] * radius, points[i] * radius, Color(0, 0, 0.5, 0.9));
				if (inner > 0)
					draw_line(points[i - 1] * inner, points[i] * inner, Color(0.5, 0, 0, 0.9));
			}
		} break;
	}
}

void ParticleAttractor2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabled", &ParticleAttractor2D::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &ParticleAttractor2D::is_enabled);
	ObjectTypeDB::bind_method("set_radius", &ParticleAttractor2D::set_radius);
	ObjectTypeDB::bind_method("get_radius", &ParticleAttractor2D::get_radius);
	ObjectTypeDB::bind_method("set_disable_radius", &ParticleAttractor2D::set_disable_radius);
	ObjectTypeDB::bind_method("get_disable_radius", &ParticleAttractor2D::get_disable_radius);
	ObjectTypeDB::bind_method("set_gravity", &ParticleAttractor2D::set_gravity);
	ObjectTypeDB::bind_method("get_gravity", &ParticleAttractor2D::get_gravity);
	ObjectTypeDB::bind_method("set_absorption", &ParticleAttractor2D::set_absorption);
	ObjectTypeDB::bind_method("get_absorption", &ParticleAttractor2D::get_absorption);
	ObjectTypeDB::bind_method("set_particles_path", &ParticleAttractor2D::set_particles_path);
	ObjectTypeDB::bind_method("get_particles_path", &ParticleAttractor2D::get_particles_path);
	// Bound because _set_owner connects the signal to this method by its name; without the binding
	// the name could not be found.
	ObjectTypeDB::bind_method("_owner_exited", &ParticleAttractor2D::_owner_exited);

	const StringName type = "ParticleAttractor2D";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.1,16000,0.1"), "set_radius", "get_radius");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "disable_radius", PROPERTY_HINT_RANGE, "0.1,16000,0.1"), "set_disable_radius", "get_disable_radius");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-512,512,0.01"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "absorption", PROPERTY_HINT_RANGE, "0,512,0.01"), "set_absorption", "get_absorption");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::NODE_PATH, "particles_path", PROPERTY_HINT_RESOURCE_TYPE, "Particles2D"), "set_particles_path", "get_particles_path");
}

ParticleAttractor2D::~ParticleAttractor2D() {
	// Normally gone with the exit from the tree; never leave a freed
	// attractor in the set the owner's next step walks.
	_set_owner(nullptr);
}

/* Particles2D */

void Particles2D::_emit(int p_index, Particle &r_p, const Matrix32 &p_xform, const Vector2 *p_points, int p_point_count) {
	// Starts a particle afresh at its restart time. Position and seed come from the global
	// generator, everything after that from the particle's own stream.
	Vector2 pos = emissor_offset;
	if (p_point_count > 0) {
		// With emission points, extents is a factor on the chosen point: point (1, 0.5) with
		// extents (20, 10) lands at (20, 5) from the offset. Extents of zero put every point on
		// the offset itself.
		uint32_t j = Math::rand() % uint32_t(p_point_count);
		pos += p_points[j] * extents;
	} else {
		// The y draw comes before the x draw on purpose of the fixed order; putting both calls
		// into the Vector2 constructor would leave their order to the compiler.
		const float y = Math::random(-extents.y, extents.y);
		const float x = Math::random(-extents.x, extents.x);
		pos += Vector2(x, y);
	}
	// Without local space, particles live in global coordinates, so those already emitted stay
	// behind when the node moves. _draw undoes the node's transform for them.
	if (!local_space)
		pos = p_xform.xform(pos);
	r_p.pos = pos;

	// Only the seed is stored. _simulate and _draw rebuild the same stream from seed * (index +
	// 1), so a particle's random values stay the same from step to step without being kept.
	r_p.seed = Math::rand() % 12345678;
	uint32_t rand_seed = r_p.seed * uint32_t(p_index + 1);

	// Angles run from the +y axis towards +x: direction 0 gives (0, 1) and direction 90 gives (1,
	// 0). Gravity uses the same convention.
	const float angle = Math::deg2rad(param[PARAM_DIRECTION] + particle_rand(rand_seed) * param[PARAM_SPREAD]);
	Vector2 velocity(Math::sin(angle), Math::cos(angle));
	// The basis turns the direction without moving it, and normalizing removes the node's scale,
	// so a scaled node does not emit faster particles.
	if (!local_space)
		velocity = p_xform.basis_xform(velocity).normalized();
	velocity *= _value(PARAM_LINEAR_VELOCITY, particle_rand(rand_seed));
	// Added after the turn and the random speed, so it is neither rotated with the node nor varied
	// per particle.
	velocity += initial_velocity;
	r_p.velocity = velocity;
	r_p.active = true;
	r_p.rot = Math::deg2rad(_value(PARAM_INITIAL_ANGLE, particle_rand(rand_seed)));
	active_count++;
	// The starting phase is a fraction of the whole frame sheet; fmod brings 1.25 back to 0.25.
	r_p.frame = Math::fmod(param[PARAM_ANIM_INITIAL_POS] + randomness[PARAM_ANIM_INITIAL_POS] * particle_rand(rand_seed), 1.0);
}

void Particles2D::_simulate(int p_index, Particle &r_p, const Matrix32 &p_xform, float p_delta, int p_attractor_count) {
	// The stream restarts at its first value in each step, so each draw below must keep its place:
	// gravity direction, gravity strength, radial, orbit, tangential, damping if any, spin,
	// animation speed.
	uint32_t rand_seed = r_p.seed * uint32_t(p_index + 1);
	Vector2 force;

	{
		// The randomness is scaled by 180 degrees here, unlike the strength below, which goes
		// through _value.
		const double g = Math::deg2rad(param[PARAM_GRAVITY_DIRECTION] + randomness[PARAM_GRAVITY_DIRECTION] * 180 * particle_rand(rand_seed));
		const float strength = _value(PARAM_GRAVITY_STRENGTH, particle_rand(rand_seed));
		force += Vector2(Math::sin(g), Math::cos(g)) * strength;
	}

	const Vector2 radial = (r_p.pos - emissor_offset).normalized();
	force += radial * _value(PARAM_RADIAL_ACCEL, particle_rand(rand_seed));

	// Drawn before the test, so an orbit of zero still uses up its value and the later draws do
	// not shift.
	const float orbit = _value(PARAM_ORBIT_VELOCITY, particle_rand(rand_seed));
	if (orbit != 0) {
		// The centre of the orbit is the transform's origin: the node's global position, or (0, 0)
		// in local space, where the caller passes an identity transform. The position is turned
		// directly and the velocity keeps its direction.
		const Vector2 o = p_xform.elements[2];
		r_p.pos = o + Matrix32(orbit * p_delta, Vector2()).xform(r_p.pos - o);
	}

	// A quarter turn of the radial direction: (1, 0) becomes (0, -1). It uses the direction found
	// before the orbit moved the particle.
	const Vector2 tangent(radial.y, -radial.x);
	force += tangent * _value(PARAM_TANGENTIAL_ACCEL, particle_rand(rand_seed));

	// Only the first p_attractor_count entries are current. With no attractors the cache may still
	// hold entries of an earlier step, and the count of 0 keeps them from being read.
	const AttractorCache *cache = attractor_cache.ptr();
	for (int j = 0; j < p_attractor_count; j++) {
		const ParticleAttractor2D *a = cache[j].attractor;
		const Vector2 v = cache[j].pos - r_p.pos;
		const float d = v.length();
		// At distance 0 there is no direction to pull in, so the attractor is passed over, as it
		// is beyond its radius.
		if (!a->enabled || d == 0 || d > a->radius)
			continue;
		// The vector is not normalized, so the pull grows with distance: gravity 2 gives a force
		// of 100 at distance 50 but only 20 at distance 10.
		force += v * a->gravity;
		const float speed = r_p.velocity.length();
		if (speed != 0 && a->absorption != 0) {
			// Absorption steers the velocity towards the attractor at once, before any force is
			// added. Absorption 4 over a step of 0.1 blends 0.4 of the way; the cap at 1 keeps a
			// long step from turning past the target.
			const float t = MIN(1.0f, a->absorption * p_delta);
			r_p.velocity = r_p.velocity.normalized().linear_interpolate(v.normalized(), t) * speed;
		}
		if (a->disable_radius != 0 && d < a->disable_radius)
			r_p.active = false;
	}

	// The velocity is updated first and the position then moves by the new velocity, so a force
	// already shows in the step that applies it.
	r_p.velocity += force * p_delta;
	if (param[PARAM_DAMPING] != 0) {
		// Drawn only when damping is set, so the spin below reads the sixth value of the stream
		// without damping and the seventh with it. Making this draw unconditional would change the
		// look of undamped particles.
		const float damp = _value(PARAM_DAMPING, particle_rand(rand_seed));
		const float s = r_p.velocity.length() - damp * p_delta;
		// Damping takes away speed and stops at rest: speed 5 with damping 100 over 0.1 would
		// reach -5, which would send the particle backwards, so it becomes zero.
		r_p.velocity = s <= 0 ? Vector2() : r_p.velocity.normalized() * s;
	}
	r_p.pos += r_p.velocity * p_delta;

	{
		// The randomness R enters twice. R = 0 gives plain P and R = 1 gives P times the draw; P =
		// 100, R = 0.5 and a draw of 0.5 give 100 + (25 - 100) * 0.5 = 62.5.
		const float P = param[PARAM_SPIN_VELOCITY];
		const float R = randomness[PARAM_SPIN_VELOCITY];
		r_p.rot += (P + (P * R * particle_rand(rand_seed) - P) * R) * p_delta;
	}
	// Dividing by the lifetime makes a speed scale of 1 run through the sheet once per life: with
	// lifetime 2, a step of 0.1 adds 0.05. fposmod also wraps a negative phase to the positive
	// side.
	r_p.frame = Math::fposmod(r_p.frame + _value(PARAM_ANIM_SPEED_SCALE, particle_rand(rand_seed)) * p_delta / lifetime, 1.0);
	// A particle that an attractor switched off above is still counted here; it drops out of the
	// count in the next step.
	active_count++;
}

// Advances the cycle by one step. Every particle has a fixed restart time within the cycle: if the
// step passes it, the particle is emitted or retired, otherwise a live one is simulated.
void Particles2D::_process_particles(float p_delta) {
	const int n = particles.size();
	// A lifetime of 0 is accepted by the setter, and the divisions and fmod below need it nonzero.
	if (n == 0 || lifetime == 0 || Math::is_nan(lifetime))
		return;

	const float delta = p_delta * time_scale;
	// The timeout runs in scaled time, so a time scale of 2 halves it. Its end only stops
	// emission; particles already out live on.
	if (emit_timeout > 0) {
		time_to_live -= delta;
		if (time_to_live < 0)
			emitting = false;
	}

	float frame_time = time + delta;
	if (frame_time > lifetime)
		frame_time = Math::fmod(frame_time, lifetime);

	// Stays the identity in local space, which _emit and _simulate rely on.
	Matrix32 xform;
	if (!local_space)
		xform = get_global_transform();

	// Counted anew in each step by _emit and _simulate, so the sum is complete only after the
	// loop.
	active_count = 0;
	// The read access is held until the method returns, since the pointer passed to _emit comes
	// from it.
	DVector<Vector2>::Read points = emission_points.read();
	const int point_count = emission_points.size();

	// The attractors' positions, once for the whole step.
	int attractor_count = 0;
	if (attractors.size()) {
		attractor_cache.resize(attractors.size());
		Matrix32 m;
		// Attractor positions must be in the particles' space: in local space they are taken back
		// through the node's transform, otherwise the identity leaves them global.
		if (local_space)
			m = get_global_transform().affine_inverse();
		AttractorCache *cache = attractor_cache.ptr();
		for (Set<ParticleAttractor2D *>::Element *E = attractors.front(); E; E = E->next()) {
			cache[attractor_count].pos = m.xform(E->get()->get_global_pos());
			cache[attractor_count].attractor = E->get();
			attractor_count++;
		}
	}

	Particle *pdata = particles.ptr();
	// Explosiveness scales the gap between restarts. Four particles with lifetime 2 restart at 0,
	// 0.5, 1 and 1.5 for a value of 1, at 0, 0.25, 0.5 and 0.75 for 0.5, and all together for 0.
	const float slot = (1.0f / n) * explosiveness;
	// The step crossed the end of the cycle. With lifetime 2, time 1.9 and a step of 0.2,
	// frame_time is 0.1, and the restarts above 1.9 or below 0.1 are due. A restart at 0 is
	// reached only by such a wrap, so particle 0 first appears at the end of the first cycle.
	const bool wrapped = time > frame_time;
	for (int i = 0; i < n; i++) {
		Particle &p = pdata[i];
		const float restart = (float(i) * lifetime) * slot;
		const bool due = wrapped ? (restart < frame_time || restart > time) : (time < restart && restart < frame_time);
		if (due) {
			// When emission has stopped, a particle ends at its own restart time, so those in
			// flight finish their full life.
			if (emitting)
				_emit(i, p, xform, point_count ? points.ptr() : nullptr, point_count);
			else
				p.active = false;
		} else if (p.active) {
			// A particle emitted in this step is not simulated until the next one.
			_simulate(i, p, xform, delta, attractor_count);
		}
	}

	time = Math::fmod(time + delta, lifetime);
	// Processing goes on after emission stops until the last particle is gone; set_emitting turns
	// it on again.
	if (!emitting && active_count == 0)
		set_process(false);
	update();
}

void Particles2D::_draw() {
	const int n = particles.size();
	if (n == 0 || lifetime == 0 || Math::is_nan(lifetime))
		return;

	RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	Size2 frame_size(1, 1);
	int64_t total_frames = 1; // wide: a grid of unchecked sides must not overflow
	RID texrid;
	if (texture.is_valid()) {
		// The size of one frame of the sheet. Without a texture it stays (1, 1), so the particle
		// is a unit square scaled by its size.
		frame_size = texture->get_size();
		frame_size.x /= h_frames;
		frame_size.y /= v_frames;
		total_frames = int64_t(h_frames) * v_frames;
		texrid = texture->get_rid();
	}
	const float time_pos = time / lifetime;
	Matrix32 invxform;
	// The canvas item applies the node's transform to everything it draws, so global particle
	// positions are first multiplied by the inverse to cancel it.
	if (!local_space)
		invxform = get_global_transform().affine_inverse();

	// A cycle time outside [0, lifetime) (a negative or not-a-number time
	// scale) starts the walk at the first particle rather than off the pool.
	const float start_at = (time * n) / lifetime;
	// The walk sets the drawing order, later particles covering earlier ones. With evenly spread
	// restarts it begins at the latest restarted: n = 4, lifetime 2 and time 1.1 give 2.2, so the
	// order is 2, 3, 0, 1.
	const int start = (start_at >= 0 && start_at < n) ? int(start_at) : 0;
	const float slot = (1.0f / n) * explosiveness;
	const Particle *pdata = particles.ptr();

	for (int k = start; k < start + n; k++) {
		const int i = k < n ? k : k - n;
		const Particle &p = pdata[i];
		if (!p.active)
			continue;

		// Here the restart is a fraction of the cycle, to match time_pos, whereas the step has it
		// in seconds.
		const float restart = float(i) * slot;
		// The age as a fraction of the lifetime, derived from the cycle rather than stored. At
		// time_pos 0.25 a restart of 0.75 belongs to the previous cycle, so the age is 0.25 + 1 -
		// 0.75 = 0.5.
		const float t = time_pos > restart ? double(time_pos) - restart : double(time_pos) + 1.0 - restart;

		Color color = color_ramp.is_valid() ? color_ramp->get_color_at_offset(t) : default_color;
		// The same stream as in the step, read from its start: hue first, then initial and final
		// size. The hue value is drawn even if no shift results, so the sizes keep their places.
		uint32_t rand_seed = p.seed * uint32_t(i + 1);
		const float hue = param[PARAM_HUE_VARIATION] + randomness[PARAM_HUE_VARIATION] * particle_rand(rand_seed);
		// A negligible shift skips the conversion to HSV and back.
		if (Math::abs(double(hue)) > 1e-5) {
			const float h = color.get_h(), s = color.get_s(), v = color.get_v();
			// The hue is circular: 0.9 shifted by 0.3 wraps to 0.2. Alpha is carried over
			// unchanged.
			color.set_hsv(Math::abs(Math::fposmod(h + hue, 1.0)), s, v, color.a);
		}

		const float initial = _value(PARAM_INITIAL_SIZE, particle_rand(rand_seed));
		const float final_size = _value(PARAM_FINAL_SIZE, particle_rand(rand_seed));
		// Linear in the age: from 1 to 3, a particle at age 0.25 has size 1.5.
		const float size = (1.0 - t) * initial + double(final_size * t);

		Matrix32 xform;
		if (p.rot != 0) {
			xform.set_rotation(p.rot);
			// The shift by half the drawn size is made in the rotated frame, so the picture turns
			// about its centre. It already includes the size because scale_basis below leaves the
			// origin alone: a frame of 16 at size 2 shifts by 16.
			xform.translate(-frame_size * size / 2.0);
		} else {
			xform.elements[2] = -frame_size * size / 2.0;
		}
		xform.elements[2] += p.pos;
		if (!local_space)
			xform = invxform * xform;
		xform.scale_basis(Size2(size, size));
		// The transform applies to the commands that follow it, so it has to come before this
		// particle's picture.
		vs->canvas_item_add_set_transform(ci, xform);

		if (texrid.is_valid()) {
			Rect2 src_rect(Point2(), frame_size);
			if (total_frames > 1) {
				// A phase left outside [0, 1) by a not-a-number setting shows frame 0.
				const double fl = Math::floor(double(total_frames) * p.frame);
				// The bounds are checked before the cast, since converting a double out of range
				// or not a number to an integer is undefined. In a 4 by 2 sheet a phase of 0.7
				// gives 5.6, so frame 5, which is column 1 of row 1.
				const int64_t f = (fl > -1e18 && fl < 1e18) ? int64_t(fl) % total_frames : 0;
				src_rect.pos.x = frame_size.x * (f % h_frames);
				src_rect.pos.y = frame_size.y * (f / h_frames);
			}
			texture->draw_rect_region(ci, Rect2(Point2(), frame_size), src_rect, color);
		} else {
			vs->canvas_item_add_rect(ci, Rect2(Point2(), frame_size), color);
		}
	}
}

void Particles2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PROCESS: {
			_process_particles(get_process_delta_time());
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// A time the float cannot count down by a step (infinite or huge)
			// stops after the first step instead of never returning.
			float todo = pre_process_time;
			// Runs the effect ahead in steps of 0.1 on each tree entry, so it appears already
			// under way. The last step is not shortened: 0.25 takes three steps and simulates 0.3.
			// These steps also count down the emission timeout.
			while (todo > 0) {
				_process_particles(0.1);
				const float left = float(double(todo) - 0.1);
				if (!(left < todo))
					break;
				todo = left;
			}
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
	}
}

// Setting the same state again does nothing, so it does not restart the timeout. Switching off
// leaves processing on, and the step turns it off once the pool is empty.
void Particles2D::set_emitting(bool p_emitting) {
	if (emitting == p_emitting)
		return;
	if (p_emitting) {
		// The cycle restarts only with an empty pool. Ages are derived from time, so resetting it
		// under live particles would make their size and colour jump.
		if (active_count == 0)
			time = 0;
		set_process(true);
		time_to_live = emit_timeout;
	}
	emitting = p_emitting;
}

void Particles2D::set_amount(int p_amount) {
	// Accepts 0 as well; the step and the drawing return early on an empty pool.
	ERR_FAIL_INDEX_TEXT(p_amount, MAX_PARTICLES + 1, "p_amount", "1024+1");
	particles.resize(p_amount);
}

void Particles2D::set_lifetime(float p_lifetime) {
	ERR_FAIL_INDEX_SQUEEZED(p_lifetime, 3600 + 1);
	lifetime = p_lifetime;
}

// Also restarts the countdown from the full new value. A timeout of 0 means no limit, because the
// step counts down only a positive one.
void Particles2D::set_emit_timeout(float p_timeout) {
	emit_timeout = p_timeout;
	time_to_live = p_timeout;
}

void Particles2D::set_param(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	param[p_param] = p_value;
}

float Particles2D::get_param(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return param[p_param];
}

void Particles2D::set_randomness(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	randomness[p_param] = p_value;
}

float Particles2D::get_randomness(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return randomness[p_param];
}

void Particles2D::set_h_frames(int p_frames) {
	// _draw divides the texture size by the frame counts, so neither may be below 1.
	ERR_FAIL_COND_SQUEEZED(p_frames < 1);
	h_frames = p_frames;
}

void Particles2D::set_v_frames(int p_frames) {
	ERR_FAIL_COND_SQUEEZED(p_frames < 1);
	v_frames = p_frames;
}

void Particles2D::set_color_phases(int p_phases) {
	// The count may come from a stored scene, and it sizes the ramp's list:
	// it grows no larger than a pool of particles.
	ERR_FAIL_COND(p_phases > MAX_PARTICLES);
	// A ramp is created only for two phases or more. A count of 0 or 1 without a ramp leaves the
	// single default colour in use.
	if (p_phases > 1 && color_ramp.is_null())
		set_color_ramp(memnew(ColorRamp));
	if (color_ramp.is_null())
		return;
	// Taken before the resize, so the loop below touches only the added points; from 2 to 4 it
	// sets points 2 and 3, and when shrinking it does not run.
	const int old_count = color_ramp->get_points_count();
	color_ramp->get_points().resize(p_phases);
	// Points the ramp grows by start at offset 0 and mark the ramp for a
	// sort, so its lookup never walks an order it was not told about.
	for (int i = old_count; i < p_phases; i++)
		color_ramp->set_offset(i, 0);
}

int Particles2D::get_color_phases() const {
	return color_ramp.is_valid() ? color_ramp->get_points_count() : 0;
}

// With a ramp, a phase past its last point is ignored. Without one, phase 0 stands for the default
// colour and the other phases are dropped.
void Particles2D::set_color_phase_color(int p_phase, const Color &p_color) {
	ERR_FAIL_INDEX(p_phase, MAX_COLOR_PHASES);
	if (color_ramp.is_valid()) {
		if (p_phase < color_ramp->get_points_count())
			color_ramp->set_color(p_phase, p_color);
	} else if (p_phase == 0) {
		default_color = p_color;
	}
}

Color Particles2D::get_color_phase_color(int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, MAX_COLOR_PHASES, Color(0, 0, 0, 1));
	return color_ramp.is_valid() ? color_ramp->get_color(p_phase) : Color(0, 0, 0, 1);
}

void Particles2D::set_color_phase_pos(int p_phase, float p_pos) {
	ERR_FAIL_INDEX(p_phase, MAX_COLOR_PHASES);
	ERR_FAIL_COND_TEXT(p_pos < 0.0 || p_pos > 1.0, "p_pos<0.0 || p_pos>1.0");
	// Without a ramp, or past its last point, the position is dropped, so the phase count has to
	// be set before the positions.
	if (color_ramp.is_valid() && p_phase < color_ramp->get_points_count())
		color_ramp->set_offset(p_phase, p_pos);
}

float Particles2D::get_color_phase_pos(int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, MAX_COLOR_PHASES, 0);
	return color_ramp.is_valid() ? color_ramp->get_offset(p_phase) : 0;
}

// Clears the pool and the cycle time but leaves emission, its countdown and processing as they
// are.
void Particles2D::reset() {
	Particle *pdata = particles.ptr();
	for (int i = 0; i < particles.size(); i++)
		pdata[i].active = false;
	time = 0;
	active_count = 0;
}

/* The parameter rows: property stem, editor range and default value. */
static const struct {
	// Rows are indexed by Parameter, so their order must follow the enumeration. The name serves
	// both the params/ and the randomness/ property.
	const char *name;
	// The range guides the editor only; set_param checks the index and not the value.
	const char *hint;
	float value;
} parameter_rows[Particles2D::PARAM_MAX] = {
	{ "direction", "0,360,0.01", 0 },
	{ "spread", "0,180,0.01", 10 },
	{ "linear_velocity", "-1024,1024,0.01", 20 },
	{ "spin_velocity", "-1024,1024,0.01", 0 },
	{ "orbit_velocity", "-1024,1024,0.01", 0 },
	{ "gravity_direction", "0,360,0.01", 0 },
	{ "gravity_strength", "0,1024,0.01", 9.8f },
	{ "radial_accel", "-128,128,0.01", 0 },
	{ "tangential_accel", "-128,128,0.01", 0 },
	{ "damping", "0,1024,0.001", 0 },
	{ "initial_angle", "0,360,0.01", 0 },
	{ "initial_size", "0,1024,0.01", 1 },
	{ "final_size", "0,1024,0.01", 1 },
	{ "hue_variation", "0,1,0.01", 0 },
	{ "anim_speed_scale", "0,128,0.01", 1 },
	{ "anim_initial_pos", "0,1,0.01", 0 },
};

void Particles2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_emitting", &Particles2D::set_emitting);
	ObjectTypeDB::bind_method("is_emitting", &Particles2D::is_emitting);
	ObjectTypeDB::bind_method("set_amount", &Particles2D::set_amount);
	ObjectTypeDB::bind_method("get_amount", &Particles2D::get_amount);
	ObjectTypeDB::bind_method("set_lifetime", &Particles2D::set_lifetime);
	ObjectTypeDB::bind_method("get_lifetime", &Particles2D::get_lifetime);
	ObjectTypeDB::bind_method("set_time_scale", &Particles2D::set_time_scale);
	ObjectTypeDB::bind_method("get_time_scale", &Particles2D::get_time_scale);
	ObjectTypeDB::bind_method("set_pre_process_time", &Particles2D::set_pre_process_time);
	ObjectTypeDB::bind_method("get_pre_process_time", &Particles2D::get_pre_process_time);
	ObjectTypeDB::bind_method("set_emit_timeout", &Particles2D::set_emit_timeout);
	ObjectTypeDB::bind_method("get_emit_timeout", &Particles2D::get_emit_timeout);
	ObjectTypeDB::bind_method("set_param", &Particles2D::set_param);
	ObjectTypeDB::bind_method("get_param", &Particles2D::get_param);
	ObjectTypeDB::bind_method("set_randomness", &Particles2D::set_randomness);
	ObjectTypeDB::bind_method("get_randomness", &Particles2D::get_randomness);
	ObjectTypeDB::bind_method("set_texture:Texture", &Particles2D::set_texture);
	ObjectTypeDB::bind_method("get_texture:Texture", &Particles2D::get_texture);
	ObjectTypeDB::bind_method("set_color", &Particles2D::set_color);
	ObjectTypeDB::bind_method("get_color", &Particles2D::get_color);
	ObjectTypeDB::bind_method("set_color_ramp:ColorRamp", &Particles2D::set_color_ramp);
	ObjectTypeDB::bind_method("get_color_ramp:ColorRamp", &Particles2D::get_color_ramp);
	ObjectTypeDB::bind_method("set_emissor_offset", &Particles2D::set_emissor_offset);
	ObjectTypeDB::bind_method("get_emissor_offset", &Particles2D::get_emissor_offset);
	ObjectTypeDB::bind_method("set_flip_h", &Particles2D::set_flip_h);
	ObjectTypeDB::bind_method("is_flipped_h", &Particles2D::is_flipped_h);
	ObjectTypeDB::bind_method("set_flip_v", &Particles2D::set_flip_v);
	ObjectTypeDB::bind_method("is_flipped_v", &Particles2D::is_flipped_v);
	ObjectTypeDB::bind_method("set_h_frames", &Particles2D::set_h_frames);
	ObjectTypeDB::bind_method("get_h_frames", &Particles2D::get_h_frames);
	ObjectTypeDB::bind_method("set_v_frames", &Particles2D::set_v_frames);
	ObjectTypeDB::bind_method("get_v_frames", &Particles2D::get_v_frames);
	ObjectTypeDB::bind_method("set_emission_half_extents", &Particles2D::set_emission_half_extents);
	ObjectTypeDB::bind_method("get_emission_half_extents", &Particles2D::get_emission_half_extents);
	ObjectTypeDB::bind_method("set_color_phases", &Particles2D::set_color_phases);
	ObjectTypeDB::bind_method("get_color_phases", &Particles2D::get_color_phases);
	ObjectTypeDB::bind_method("set_color_phase_color", &Particles2D::set_color_phase_color);
	ObjectTypeDB::bind_method("get_color_phase_color", &Particles2D::get_color_phase_color);
	ObjectTypeDB::bind_method("set_color_phase_pos", &Particles2D::set_color_phase_pos);
	ObjectTypeDB::bind_method("get_color_phase_pos", &Particles2D::get_color_phase_pos);
	ObjectTypeDB::bind_method("pre_process", &Particles2D::pre_process);
	ObjectTypeDB::bind_method("reset", &Particles2D::reset);
	ObjectTypeDB::bind_method("set_use_local_space", &Particles2D::set_use_local_space);
	ObjectTypeDB::bind_method("is_using_local_space", &Particles2D::is_using_local_space);
	ObjectTypeDB::bind_method("set_initial_velocity", &Particles2D::set_initial_velocity);
	ObjectTypeDB::bind_method("get_initial_velocity", &Particles2D::get_initial_velocity);
	ObjectTypeDB::bind_method("set_explosiveness", &Particles2D::set_explosiveness);
	ObjectTypeDB::bind_method("get_explosiveness", &Particles2D::get_explosiveness);
	ObjectTypeDB::bind_method("set_emission_points", &Particles2D::set_emission_points);
	ObjectTypeDB::bind_method("get_emission_points", &Particles2D::get_emission_points);

	const StringName type = "Particles2D";
	// A value equal to zero or one is left out of the saved scene, and loading then keeps what the
	// constructor set. The flag therefore has to match the property's default, and changing one
	// means changing the other.
	const int nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const int nonone = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "config/amount", PROPERTY_HINT_EXP_RANGE, "1,1024"), "set_amount", "get_amount");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/lifetime", PROPERTY_HINT_EXP_RANGE, "0.1,3600,0.1"), "set_lifetime", "get_lifetime");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/time_scale", PROPERTY_HINT_EXP_RANGE, "0.01,128,0.01", nonone), "set_time_scale", "get_time_scale");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/preprocess", PROPERTY_HINT_EXP_RANGE, "0.1,3600,0.1", nonzero), "set_pre_process_time", "get_pre_process_time");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/emit_timeout", PROPERTY_HINT_RANGE, "0,3600,0.1", nonzero), "set_emit_timeout", "get_emit_timeout");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "config/emitting", PROPERTY_HINT_NONE, "", nonone), "set_emitting", "is_emitting");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR2, "config/offset", PROPERTY_HINT_NONE, "", nonzero), "set_emissor_offset", "get_emissor_offset");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR2, "config/half_extents", PROPERTY_HINT_NONE, "", nonzero), "set_emission_half_extents", "get_emission_half_extents");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "config/local_space", PROPERTY_HINT_NONE, "", nonone), "set_use_local_space", "is_using_local_space");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "config/explosiveness", PROPERTY_HINT_RANGE, "0,1,0.01", nonone), "set_explosiveness", "get_explosiveness");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "config/flip_h", PROPERTY_HINT_NONE, "", nonzero), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "config/flip_v", PROPERTY_HINT_NONE, "", nonzero), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "config/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", nonzero), "set_texture", "get_texture");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "config/h_frames", PROPERTY_HINT_RANGE, "1,512,1", nonone), "set_h_frames", "get_h_frames");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "config/v_frames", PROPERTY_HINT_RANGE, "1,512,1", nonone), "set_v_frames", "get_v_frames");

	// One setter and getter pair serves all rows: the last argument is the index handed to them as
	// the parameter.
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, String("params/") + parameter_rows[i].name, PROPERTY_HINT_RANGE, parameter_rows[i].hint), "set_param", "get_param", i);
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, String("randomness/") + parameter_rows[i].name, PROPERTY_HINT_RANGE, "-1,1,0.01", nonzero), "set_randomness", "get_randomness", i);

	// The count is registered ahead of the phases, whose setters ignore points the ramp does not
	// have yet.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "color_phases/count", PROPERTY_HINT_RANGE, "0,4,1", PROPERTY_USAGE_STORE_IF_NONZERO), "set_color_phases", "get_color_phases");
	for (int i = 0; i < MAX_COLOR_PHASES; i++) {
		const String phase = "phase_" + itos(i) + "/";
		// A usage of 0 carries neither the editor nor the storage flag; the phases are reachable
		// by name, while the ramp is saved through color/color_ramp.
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, phase + "pos", PROPERTY_HINT_RANGE, "0,1,0.01", 0), "set_color_phase_pos", "get_color_phase_pos", i);
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, phase + "color", PROPERTY_HINT_NONE, "", 0), "set_color_phase_color", "get_color_phase_color", i);
	}
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "color/color", PROPERTY_HINT_NONE, "", nonone), "set_color", "get_color");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "color/color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "ColorRamp", nonzero), "set_color_ramp", "get_color_ramp");
	// Saved with the scene but kept out of the editor's property list.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR2_ARRAY, "emission_points", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_STORE_IF_NONZERO), "set_emission_points", "get_emission_points");

	BIND_CONSTANT(PARAM_DIRECTION);
	BIND_CONSTANT(PARAM_SPREAD);
	BIND_CONSTANT(PARAM_LINEAR_VELOCITY);
	BIND_CONSTANT(PARAM_SPIN_VELOCITY);
	BIND_CONSTANT(PARAM_ORBIT_VELOCITY);
	BIND_CONSTANT(PARAM_GRAVITY_DIRECTION);
	BIND_CONSTANT(PARAM_GRAVITY_STRENGTH);
	BIND_CONSTANT(PARAM_RADIAL_ACCEL);
	BIND_CONSTANT(PARAM_TANGENTIAL_ACCEL);
	BIND_CONSTANT(PARAM_DAMPING);
	BIND_CONSTANT(PARAM_INITIAL_ANGLE);
	BIND_CONSTANT(PARAM_INITIAL_SIZE);
	BIND_CONSTANT(PARAM_FINAL_SIZE);
	BIND_CONSTANT(PARAM_HUE_VARIATION);
	BIND_CONSTANT(PARAM_ANIM_SPEED_SCALE);
	BIND_CONSTANT(PARAM_ANIM_INITIAL_POS);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(MAX_COLOR_PHASES);
}

Particles2D::Particles2D() {
	// The defaults come from the same table that names the properties, so a new parameter needs
	// only its row and its enumeration value here.
	for (int i = 0; i < PARAM_MAX; i++) {
		param[i] = parameter_rows[i].value;
		randomness[i] = 0;
	}
	set_amount(32);
	// Marks that no step has counted yet. It differs from 0, the value set_emitting takes as an
	// empty pool.
	active_count = -1;
	set_emitting(true);
}

// Each _set_owner(nullptr) erases its attractor from the set, which is what brings the loop to its
// end; it also drops the signal connection.
Particles2D::~Particles2D() {
	// Attractors still attached (the node freed without leaving a tree)
	// must not keep a pointer to it.
	while (attractors.size())
		attractors.front()->get()->_set_owner(nullptr);
}
