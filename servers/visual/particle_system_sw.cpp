/* The particle step and the draw list of the software particle system. A
 * particle restarts when the system's time within its lifetime cycle passes
 * the particle's own fraction of the cycle, so the amount spreads the
 * restarts evenly; every random value a particle uses is drawn when it
 * starts. */
#include "servers/visual/particle_system_sw.h"

#include "core/math/math_funcs.h"
#include "core/sort.h"

ParticleSystemSW::ParticleSystemSW() {
	static const float defaults[VisualServer::PARTICLE_VAR_MAX] = {
		2.0, // lifetime
		0.2, // spread
		9.8, // gravity
		0.2, // linear velocity
		0, // angular velocity
		0, // linear acceleration
		0, // radial acceleration
		1.0, // tangential acceleration
		0, // damping
		1.0, // initial size
		0.8, // final size
		0, // initial angle
		1.0, // height
		1.0, // height speed scale
	};
	// Randomness starts at 0, so _var() returns the plain value of a variable until a caller sets
	// a range for it.
	for (int i = 0; i < VisualServer::PARTICLE_VAR_MAX; i++) {
		particle_vars[i] = defaults[i];
		particle_randomness[i] = 0;
	}
	color_phases[0].pos = 0;
	color_phases[0].color = Color(1, 0, 0, 1);
}

ParticleSystemSW::~ParticleSystemSW() {
}

/* One step of the minimal standard generator (Schrage's form, so the
 * product never overflows 32 bits); a zero state, which would stay zero,
 * steps from a fixed non-zero state instead. */
static _FORCE_INLINE_ uint32_t _irand_from_seed(uint32_t *p_seed) {
	// The split works because 2147483647 = 127773 * 16807 + 2836. State 1 gives k = 0 and the
	// result 16807; state 127773 gives k = 1 and -2836, which the correction below lifts to
	// 2147480811, the same as 127773 * 16807. The arithmetic has to stay signed for that negative
	// test to work.
	int32_t s = (int32_t)*p_seed;
	if (s == 0)
		s = 0x12345987;
	int32_t k = s / 127773;
	s = 16807 * (s - k * 127773) - 2836 * k;
	if (s < 0)
		s += 2147483647;
	*p_seed = (uint32_t)s;
	return (uint32_t)s;
}

/* In [-1, 1]. */
static _FORCE_INLINE_ float _rand_from_seed(uint32_t *p_seed) {
	uint32_t r = _irand_from_seed(p_seed);
	// The low 20 bits are scaled to 0..1 with both ends included, then stretched: 0 becomes -1 and
	// 1048575 becomes 1.
	float v = (float)(r & 0xFFFFF) * (1.0f / 1048575.0f);
	return v * 2.0f - 1.0f;
}

// The randomness is an absolute range around the value, not a proportion: gravity 9.8 with
// randomness 2 gives 7.8 to 11.8 as p_random runs from -1 to 1.
static _FORCE_INLINE_ float _var(const ParticleSystemSW *p_system, int p_var, float p_random) {
	return p_system->particle_vars[p_var] + p_system->particle_randomness[p_var] * p_random;
}

// Advances the particles by p_time. In one step a particle is either restarted or moved, never
// both, so a fresh one first moves in the following step.
void ParticleSystemProcessSW::process(const ParticleSystemSW *p_system, const Transform &p_transform, float p_time) {
	// Stays false when one of the checks below returns early.
	valid = false;
	ERR_FAIL_COND_SQUEEZED(p_system->amount <= 0);
	ERR_FAIL_COND_TEXT(p_system->attractor_count < 0 || p_system->attractor_count > VisualServer::MAX_PARTICLE_ATTRACTORS,
	        "p_system->attractor_count<0 || p_system->attractor_count>VisualServer::MAX_PARTICLE_ATTRACTORS");
	float lifetime = p_system->particle_vars[VisualServer::PARTICLE_LIFETIME];
	// The lifetime is the divisor of the fmod calls here and of the cycle fraction in prepare().
	ERR_FAIL_COND_SQUEEZED(lifetime < 0.00001);
	valid = true;

	int count = MIN(p_system->amount, (int)ParticleSystemSW::MAX_PARTICLES);
	// A changed amount drops every running particle and rewinds the cycle, since a particle's
	// restart time depends on its index and the amount.
	if (particle_data.size() != count) {
		particle_data.clear();
		particle_data.resize(count);
		particle_system_time = 0;
	}

	float next_time = particle_system_time + p_time;
	if (next_time > lifetime)
		next_time = Math::fmod(next_time, lifetime);

	Vector3 attractor_positions[VisualServer::MAX_PARTICLE_ATTRACTORS];
	for (int i = 0; i < p_system->attractor_count; i++)
		attractor_positions[i] = p_transform.xform(p_system->attractors[i].pos);

	int point_count = p_system->emission_points.size();
	DVector<Vector3>::Read points;
	if (point_count)
		points = p_system->emission_points.read();

	const bool local = p_system->local_coordinates;
	const Vector3 origin = local ? Vector3() : p_transform.origin;
	ParticleData *pdata = particle_data.ptr();
	// A term whose value and randomness are both 0 adds nothing: skipping it
	// saves its normalization.
	auto used = [p_system](int p_var) { return p_system->particle_vars[p_var] != 0 || p_system->particle_randomness[p_var] != 0; };
	const bool linear_acceleration = used(VisualServer::PARTICLE_LINEAR_ACCELERATION);
	const bool radial_acceleration = used(VisualServer::PARTICLE_RADIAL_ACCELERATION);
	const bool tangential_acceleration = used(VisualServer::PARTICLE_TANGENTIAL_ACCELERATION);

	for (int i = 0; i < count; i++) {
		ParticleData &p = pdata[i];
		// With lifetime 2 and amount 4 the restart times are 0, 0.5, 1 and 1.5. A step from 0.4 to
		// 0.6 restarts particle 1; a step from 1.9 wraps to 0.1 and restarts particle 0.
		float restart = (lifetime * i) / p_system->amount;
		bool restart_now;
		if (next_time < particle_system_time) // the cycle wrapped
			restart_now = restart > particle_system_time || restart < next_time;
		else
			restart_now = restart > particle_system_time && restart < next_time;

		if (restart_now) {
			// Switching emission off lets each particle live out its cycle: it is retired only
			// when its restart comes round.
			if (!p_system->emitting) {
				p.pos = Vector3();
				p.vel = Vector3();
				p.rot = 0;
				p.active = false;
				continue;
			}
			if (point_count) {
				p.pos = points[_irand_from_seed(&rand_seed) % (uint32_t)point_count];
			} else {
				// Drawn in separate statements because C++ leaves the evaluation order of
				// arguments open; calls placed inside Vector3() could hand the draws to different
				// axes from one compiler to another.
				float a = _rand_from_seed(&rand_seed);
				float b = _rand_from_seed(&rand_seed);
				float c = _rand_from_seed(&rand_seed);
				const Vector3 &he = p_system->emission_half_extents;
				p.pos = Vector3(c * he.x, b * he.y, a * he.z);
			}
			if (!local)
				p.pos = p_transform.xform(p.pos);

			float r1 = _rand_from_seed(&rand_seed);
			// The angle away from the z axis: spread 0.2 allows up to 36 degrees, spread 1 reaches
			// every direction. a2 then turns the direction around that axis.
			float a1 = (float)((double)(r1 * p_system->particle_vars[VisualServer::PARTICLE_SPREAD]) * Math_PI);
			float r2 = _rand_from_seed(&rand_seed);
			float a2 = (float)((double)r2 * 20.0 * Math_PI);
			float sin_a1 = Math::sin(a1);
			Vector3 direction(Math::cos(a2) * sin_a1, Math::sin(a2) * sin_a1, Math::cos(a1));

			p.vel = direction * _var(p_system, VisualServer::PARTICLE_LINEAR_VELOCITY, _rand_from_seed(&rand_seed));
			if (!local)
				p.vel = p_transform.basis.xform(p.vel);
			// Added after the basis is applied, so the base velocity is not rotated or scaled by
			// the system's transform.
			p.vel += p_system->emission_base_velocity;

			p.rot = _var(p_system, VisualServer::PARTICLE_INITIAL_ANGLE, _rand_from_seed(&rand_seed));
			p.active = true;
			// Kept for the particle's whole life, so _var() gives it the same values in every
			// step. The steps below use numbers 0 to 4 and prepare() uses 5 to 7, so a new use
			// needs an index of its own.
			for (int j = 0; j < PARTICLE_RANDOM_NUMBERS; j++)
				p.random[j] = _rand_from_seed(&rand_seed);
			continue;
		}

		if (!p.active)
			continue;

		const float *r = p.random;
		Vector3 force = p_system->gravity_normal * _var(p_system, VisualServer::PARTICLE_GRAVITY, r[0]);
		if (linear_acceleration)
			force += p.vel.normalized() * _var(p_system, VisualServer::PARTICLE_LINEAR_ACCELERATION, r[1]);
		if (radial_acceleration || tangential_acceleration) {
			Vector3 rel = p.pos - origin;
			if (radial_acceleration)
				force += rel.normalized() * _var(p_system, VisualServer::PARTICLE_RADIAL_ACCELERATION, r[2]);
			if (tangential_acceleration)
				force += rel.cross(p_system->gravity_normal).normalized() * _var(p_system, VisualServer::PARTICLE_TANGENTIAL_ACCELERATION, r[3]);
		}
		for (int j = 0; j < p_system->attractor_count; j++)
			force += (p.pos - attractor_positions[j]).normalized() * p_system->attractors[j].force;

		// Velocity changes before position, so the move below already includes this step's forces
		// and damping.
		p.vel += force * p_time;

		float damping = p_system->particle_vars[VisualServer::PARTICLE_DAMPING];
		if (damping != 0) {
			// Damping takes off speed at a constant rate rather than by a proportion: damping 3
			// with randomness 0 removes 0.3 in a step of 0.1.
			float speed = p.vel.length() - (p_system->particle_randomness[VisualServer::PARTICLE_DAMPING] + 1.0f) * damping * p_time;
			// Damping stops a particle; it never turns it round.
			if (speed < 0)
				p.vel = Vector3();
			else
				p.vel = p.vel.normalized() * speed;
		}

		p.rot += _var(p_system, VisualServer::PARTICLE_ANGULAR_VELOCITY, r[4]) * p_time;
		p.pos += p.vel * p_time;
	}

	// Stored only after the loop, which compares the old time with next_time. The remainder keeps
	// it below the lifetime.
	particle_system_time = Math::fmod(particle_system_time + p_time, lifetime);
}

// Builds one camera-facing quad per particle, inactive ones included, from the state process()
// left. The entries point into p_process's particle data, so they hold only until that array is
// resized.
void ParticleSystemDrawInfoSW::prepare(const ParticleSystemSW *p_system, const ParticleSystemProcessSW *p_process, const Transform &p_system_transform, const Transform &p_camera_transform) {
	ERR_FAIL_COND(p_process->particle_data.size() != p_system->amount);
	ERR_FAIL_COND_TEXT(p_system->amount <= 0 || p_system->amount >= ParticleSystemSW::MAX_PARTICLES,
	        "p_system->amount<=0 || p_system->amount>=ParticleSystemSW::MAX_PARTICLES");

	const int amount = p_system->amount;
	float t = p_process->particle_system_time / p_system->particle_vars[VisualServer::PARTICLE_LIFETIME];

	ParticleSystemSW::ColorPhase phases[VisualServer::MAX_PARTICLE_COLOR_PHASES];
	int phase_count = 0;
	// A position of -1 or less ends the list early, whatever the count says.
	for (int i = 0; i < p_system->color_phase_count && i < VisualServer::MAX_PARTICLE_COLOR_PHASES; i++) {
		if (p_system->color_phases[i].pos <= -1)
			break;
		phases[phase_count++] = p_system->color_phases[i];
	}

	const Vector3 camera_z = p_camera_transform.basis.get_axis(2);
	const Vector3 camera_y = p_camera_transform.basis.get_axis(1);
	const Vector3 camera_nz = camera_z.normalized();
	const Vector3 camera_origin = p_camera_transform.origin;
	const ParticleSystemProcessSW::ParticleData *pdata = p_process->particle_data.ptr();

	for (int i = 0; i < amount; i++) {
		ParticleDrawInfo &pdi = draw_info[i];
		const ParticleSystemProcessSW::ParticleData &p = pdata[i];
		pdi.data = &p;
		Vector3 origin = p.pos;
		if (p_system->local_coordinates)
			origin = p_system_transform.xform(origin);
		// Depth along the view axis. Leaving out the camera's own position shifts all depths
		// equally, so their order is unaffected.
		pdi.d = -origin.dot(camera_z);

		float r = (float)i / amount;
		// Age as a fraction of the lifetime. At t = 0.6 with 4 particles, particle 1 (r = 0.25)
		// has age 0.35, and particle 3 (r = 0.75), last restarted in the previous cycle, has 0.85.
		float life = r < t ? t - r : t + 1.0f - r;

		Vector3 up;
		float height_scale = 1;
		if (!p_system->height_from_velocity) {
			up = camera_y;
			if (p.rot != 0)
				up.rotate(camera_z, p.rot);
		} else {
			const Vector3 &nz = camera_nz;
			// 0 when the motion lies across the view, 1 when it runs along it.
			float c = p.vel == Vector3() ? 0 : Math::abs(p.vel.normalized().dot(nz));
			if (c >= 0.99999) {
				up = camera_y; // moving along the view: nothing to stretch along
			} else {
				up = (p.vel - nz * p.vel.dot(nz)).normalized();
				float height = _var(p_system, VisualServer::PARTICLE_HEIGHT, p.random[7]) + p.vel.length() * _var(p_system, VisualServer::PARTICLE_HEIGHT_SPEED_SCALE, p.random[7]);
				// The stretch fades as the motion turns towards the view axis: height 3 gives a
				// scale of 3 at c = 0 and 2 at c = 0.5.
				height_scale = 1.0f + (height - 1.0f) * (1.0f - c);
			}
		}

		Vector3 dir = (camera_origin - origin).normalized();
		Vector3 x = up.cross(dir).normalized();
		// Rebuilt from dir and x because up need not be perpendicular to the direction to the
		// camera.
		Vector3 y = dir.cross(x).normalized();

		float s0 = _var(p_system, VisualServer::PARTICLE_INITIAL_SIZE, p.random[5]);
		float s1 = _var(p_system, VisualServer::PARTICLE_FINAL_SIZE, p.random[6]);
		float size = s0 + (s1 - s0) * life;

		pdi.transform.basis.set_axis(0, x * size);
		pdi.transform.basis.set_axis(1, y * (size * height_scale));
		pdi.transform.basis.set_axis(2, dir * size);
		pdi.transform.origin = origin;

		if (phase_count == 0 || life < phases[0].pos) {
			pdi.color = Color(1, 1, 1, 1);
		} else {
			int j = 0;
			// Finds the last phase already reached; among phases at the same position the later
			// one wins.
			while (j + 1 < phase_count && phases[j + 1].pos <= life)
				j++;
			if (j == phase_count - 1) {
				pdi.color = phases[j].color;
			} else {
				const ParticleSystemSW::ColorPhase &from = phases[j];
				const ParticleSystemSW::ColorPhase &to = phases[j + 1];
				float span = to.pos - from.pos;
				if (span <= 0) {
					pdi.color = to.color;
				} else {
					// Between phases at 0 and 0.5, age 0.25 gives f = 0.5, an even mix of both
					// colors.
					float f = (life - from.pos) / span;
					pdi.color = Color(from.color.r + (to.color.r - from.color.r) * f,
					        from.color.g + (to.color.g - from.color.g) * f,
					        from.color.b + (to.color.b - from.color.b) * f,
					        from.color.a + (to.color.a - from.color.a) * f);
				}
			}
		}

		draw_info_order[i] = &pdi;
	}

	// Only the pointers are reordered; draw_info itself stays in particle order.
	SortArray<ParticleDrawInfo *, _ParticleSorterSW> sorter;
	sorter.sort(draw_info_order, amount);
}
