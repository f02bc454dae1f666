/* Particles2D: a 2D node that owns a fixed pool of up to 1024 sprite particles
 * and simulates and draws them itself, once per idle frame, on the main
 * thread. A particle stores only a 32-bit seed besides its motion: emission,
 * every step and every draw restart the particle's random stream from it, so
 * its random values stay the same for its whole life. The pool never
 * allocates on emission. ParticleAttractor2D finds its Particles2D by node
 * path and sits in that node's attractor set while both are in the tree;
 * either side takes itself out of the other when it leaves or is freed. */
#ifndef PARTICLES_2D_H
#define PARTICLES_2D_H

#include "core/dvector.h"
#include "core/set.h"
#include "core/vector.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/texture.h"

class Particles2D;

class ParticleAttractor2D : public Node2D {
	OBJ_TYPE(ParticleAttractor2D, Node2D);

	friend class Particles2D;

	bool enabled = true;
	float radius = 50;
	float disable_radius = 0;
	float gravity = 100;
	float absorption = 0;
	NodePath path = NodePath("..");
	Particles2D *owner = nullptr; // non-null exactly while in its attractor set

	void _update_owner();
	void _set_owner(Particles2D *p_owner);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled) { enabled = p_enabled; }
	bool is_enabled() const { return enabled; }
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_disable_radius(float p_disable_radius);
	float get_disable_radius() const { return disable_radius; }
	void set_gravity(float p_gravity) { gravity = p_gravity; }
	float get_gravity() const { return gravity; }
	void set_absorption(float p_absorption) { absorption = p_absorption; }
	float get_absorption() const { return absorption; }
	void set_particles_path(NodePath p_path);
	NodePath get_particles_path() const { return path; }

	/* The one-shot target of the owner's "exit_tree". */
	void _owner_exited();
	/* The Particles2D whose set holds this attractor, or null. */
	Particles2D *get_attached_particles() const { return owner; }

	String get_configuration_warning() const override { return String(); }

	ParticleAttractor2D() {}
	~ParticleAttractor2D();
};

class Particles2D : public Node2D {
	OBJ_TYPE(Particles2D, Node2D);

public:
	enum Parameter : int {
		PARAM_DIRECTION,
		PARAM_SPREAD,
		PARAM_LINEAR_VELOCITY,
		PARAM_SPIN_VELOCITY,
		PARAM_ORBIT_VELOCITY,
		PARAM_GRAVITY_DIRECTION,
		PARAM_GRAVITY_STRENGTH,
		PARAM_RADIAL_ACCEL,
		PARAM_TANGENTIAL_ACCEL,
		PARAM_DAMPING,
		PARAM_INITIAL_ANGLE,
		PARAM_INITIAL_SIZE,
		PARAM_FINAL_SIZE,
		PARAM_HUE_VARIATION,
		PARAM_ANIM_SPEED_SCALE,
		PARAM_ANIM_INITIAL_POS,
		PARAM_MAX
	};

	enum {
		MAX_PARTICLES = 1024,
		MAX_COLOR_PHASES = 4,
	};

	/* One pool slot. pos and velocity are in local coordinates with local
	 * space on, in canvas coordinates otherwise. */
	struct Particle {
		bool active = false;
		Vector2 pos;
		Vector2 velocity;
		float rot = 0;
		float frame = 0; // animation phase, in [0, 1) after each step
		uint32_t seed = 123465789;
	};

	/* One step of the particle random stream: the minimal-standard
	 * multiplicative step in Schrage's split, in wrapping unsigned 32-bit
	 * arithmetic and without the fix-up of negative results, so that stored
	 * seeds keep giving the values they always gave. A value in [-1, 1]. */
	static _FORCE_INLINE_ float particle_rand(uint32_t &r_state) {
		uint32_t s = r_state;
		if (unlikely(s == 0)) {
			r_state = 719435623;
			return -0.78544784f;
		}
		uint32_t k = s / 127773;
		s = 16807 * (s - k * 127773) - 2836 * k;
		r_state = s;
		float v = float(s & 0xFFFFF) * (1.0f / 1048575.0f);
		return float(2.0 * double(v) - 1.0);
	}

private:
	struct AttractorCache {
		Vector2 pos; // in particle space
		ParticleAttractor2D *attractor = nullptr;
	};

	friend class ParticleAttractor2D;

	float param[PARAM_MAX];
	float randomness[PARAM_MAX];
	Vector<Particle> particles;
	Vector<AttractorCache> attractor_cache;
	float explosiveness = 1;
	float pre_process_time = 0;
	float lifetime = 2;
	bool emitting = false;
	bool local_space = true;
	float emit_timeout = 0;
	float time_to_live = 0;
	float time_scale = 1;
	bool flip_h = false;
	bool flip_v = false;
	int h_frames = 1;
	int v_frames = 1;
	Point2 emissor_offset;
	Vector2 initial_velocity;
	Vector2 extents;
	DVector<Vector2> emission_points;
	float time = 0; // position in the emission cycle
	int active_count = -1;
	Ref<Texture> texture;
	Color default_color = Color(1, 1, 1, 1);
	Ref<ColorRamp> color_ramp;
	Set<ParticleAttractor2D *> attractors;

	/* The value of a parameter drawn with one stream value. */
	_FORCE_INLINE_ float _value(Parameter p_param, float p_random) const {
		return param[p_param] + param[p_param] * randomness[p_param] * p_random;
	}
	void _emit(int p_index, Particle &r_p, const Matrix32 &p_xform, const Vector2 *p_points, int p_point_count);
	void _simulate(int p_index, Particle &r_p, const Matrix32 &p_xform, float p_delta, int p_attractor_count);
	void _draw();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_emitting(bool p_emitting);
	bool is_emitting() const { return emitting; }
	void set_amount(int p_amount);
	int get_amount() const { return particles.size(); }
	void set_lifetime(float p_lifetime);
	float get_lifetime() const { return lifetime; }
	void set_time_scale(float p_time_scale) { time_scale = p_time_scale; }
	float get_time_scale() const { return time_scale; }
	void set_pre_process_time(float p_pre_process_time) { pre_process_time = p_pre_process_time; }
	float get_pre_process_time() const { return pre_process_time; }
	void set_emit_timeout(float p_timeout);
	float get_emit_timeout() const { return emit_timeout; }
	void set_param(Parameter p_param, float p_value);
	float get_param(Parameter p_param) const;
	void set_randomness(Parameter p_param, float p_value);
	float get_randomness(Parameter p_param) const;

	void set_texture(const Ref<Texture> &p_texture) { texture = p_texture; }
	Ref<Texture> get_texture() const { return texture; }
	void set_color(const Color &p_color) { default_color = p_color; }
	Color get_color() const { return default_color; }
	void set_color_ramp(const Ref<ColorRamp> &p_color_ramp) { color_ramp = p_color_ramp; }
	Ref<ColorRamp> get_color_ramp() const { return color_ramp; }
	void set_emissor_offset(const Point2 &p_offset) { emissor_offset = p_offset; }
	Point2 get_emissor_offset() const { return emissor_offset; }
	void set_flip_h(bool p_flip) { flip_h = p_flip; }
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip) { flip_v = p_flip; }
	bool is_flipped_v() const { return flip_v; }
	void set_h_frames(int p_frames);
	int get_h_frames() const { return h_frames; }
	void set_v_frames(int p_frames);
	int get_v_frames() const { return v_frames; }
	void set_emission_half_extents(const Vector2 &p_extents) { extents = p_extents; }
	Vector2 get_emission_half_extents() const { return extents; }
	void set_color_phases(int p_phases);
	int get_color_phases() const;
	void set_color_phase_color(int p_phase, const Color &p_color);
	Color get_color_phase_color(int p_phase) const;
	void set_color_phase_pos(int p_phase, float p_pos);
	float get_color_phase_pos(int p_phase) const;
	void set_initial_velocity(const Vector2 &p_velocity) { initial_velocity = p_velocity; }
	Vector2 get_initial_velocity() const { return initial_velocity; }
	void set_explosiveness(float p_value) { explosiveness = p_value; }
	float get_explosiveness() const { return explosiveness; }
	void set_use_local_space(bool p_use) { local_space = p_use; }
	bool is_using_local_space() const { return local_space; }
	void set_emission_points(const DVector<Vector2> &p_points) { emission_points = p_points; }
	DVector<Vector2> get_emission_points() const { return emission_points; }

	void pre_process(float p_time) { _process_particles(p_time); }
	void reset();
	/* One simulation step of p_delta seconds (before the time scale). */
	void _process_particles(float p_delta);

	/* What the node keeps, for its owner's code and the checks of it. */
	const Vector<Particle> &get_particles() const { return particles; }
	float get_cycle_time() const { return time; }
	int get_live_count() const { return active_count; }
	int get_attractor_count() const { return attractors.size(); }

	Particles2D();
	~Particles2D();
};

#endif // PARTICLES_2D_H
