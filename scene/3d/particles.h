/* Particles: a 3D node showing one particle system of the visual server,
 * created at construction and freed with the node. Every setting is kept here
 * and forwarded at once, so the getters answer without the server (the
 * emission points excepted). A child Timer, held by instance id so that a
 * script freeing it leaves nothing dangling, switches emission off after the
 * emit timeout. */
#ifndef PARTICLES_H
#define PARTICLES_H

#include "core/object.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"

class Timer;

class Particles : public GeometryInstance {
	OBJ_TYPE(Particles, GeometryInstance);

public:
	// The values are the server's own parameter numbers, so a Variable can be cast to
	// VisualServer::ParticleVariable unchanged and can index the two arrays below directly.
	enum Variable : int {
		VAR_LIFETIME = VisualServer::PARTICLE_LIFETIME,
		VAR_SPREAD = VisualServer::PARTICLE_SPREAD,
		VAR_GRAVITY = VisualServer::PARTICLE_GRAVITY,
		VAR_LINEAR_VELOCITY = VisualServer::PARTICLE_LINEAR_VELOCITY,
		VAR_ANGULAR_VELOCITY = VisualServer::PARTICLE_ANGULAR_VELOCITY,
		VAR_LINEAR_ACCELERATION = VisualServer::PARTICLE_LINEAR_ACCELERATION,
		VAR_DRAG = VisualServer::PARTICLE_RADIAL_ACCELERATION,
		VAR_TANGENTIAL_ACCELERATION = VisualServer::PARTICLE_TANGENTIAL_ACCELERATION,
		VAR_INITIAL_SIZE = VisualServer::PARTICLE_INITIAL_SIZE,
		VAR_FINAL_SIZE = VisualServer::PARTICLE_FINAL_SIZE,
		VAR_INITIAL_ANGLE = VisualServer::PARTICLE_INITIAL_ANGLE,
		VAR_HEIGHT = VisualServer::PARTICLE_HEIGHT,
		VAR_HEIGHT_SPEED_SCALE = VisualServer::PARTICLE_HEIGHT_SPEED_SCALE,
		// A count, not a variable: it sizes the arrays and is refused as an index.
		VAR_MAX = VisualServer::PARTICLE_VAR_MAX,
	};

private:
	struct ColorPhase {
		Color color = Color(0, 0, 0, 1);
		float pos = 0;
	};

	// Owned by this node; the settings are sent to the server under this handle.
	RID particles;
	int amount = 0;
	bool emitting = false;
	// In seconds; zero or less means emission has no time limit.
	float emit_timeout = 0;
	AABB visibility_aabb;
	Vector3 gravity_normal;
	Vector3 emission_half_extents;
	// True after a non-empty point list was set; the points have no copy here.
	bool using_points = false;
	float variables[VAR_MAX] = {};
	float randomness[VAR_MAX] = {};
	bool height_from_velocity = false;
	Vector3 emission_base_velocity;
	bool local_coordinates = false;
	// Separate from the array size: positions and colours are kept for phases beyond this count
	// too.
	int color_phase_count = 0;
	ColorPhase color_phases[VisualServer::MAX_PARTICLE_COLOR_PHASES];
	// Holding the reference keeps the material alive, as the server is given just its RID.
	Ref<Material> material;
	uint32_t timer_id = 0; // the emit-timeout Timer child; 0 once none was made

	Timer *_get_timer() const;
	void setup_timer();

protected:
	static void _bind_methods();

public:
	// A fixed box from -1 to 1 on each axis, whatever visibility_aabb says; the box sent to the
	// server is the one from set_visibility_aabb().
	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	// Particles offer no fixed surface, so code that gathers faces gets an empty list.
	DVector<Face3> get_faces(uint32_t) const override { return DVector<Face3>(); }

	virtual bool _can_gizmo_scale() const { return false; }
	// Built anew from the current spread and visibility box on each call; nothing is cached.
	virtual RES _get_gizmo_geometry() const;

	void set_amount(int p_amount);
	int get_amount() const { return amount; }
	void set_emitting(bool p_emitting);
	bool is_emitting() const { return emitting; }
	void set_visibility_aabb(const AABB &p_aabb);
	AABB get_visibility_aabb() const { return visibility_aabb; }
	void set_emission_half_extents(const Vector3 &p_half_extents);
	Vector3 get_emission_half_extents() const { return emission_half_extents; }
	void set_emission_base_velocity(const Vector3 &p_base_velocity);
	Vector3 get_emission_base_velocity() const { return emission_base_velocity; }
	void set_emission_points(const DVector<Vector3> &p_points);
	DVector<Vector3> get_emission_points() const;
	void set_gravity_normal(const Vector3 &p_normal);
	Vector3 get_gravity_normal() const { return gravity_normal; }
	void set_variable(Variable p_variable, float p_value);
	// Gives -1 for an index out of range, which is also a possible value of some variables, such
	// as gravity.
	float get_variable(Variable p_variable) const;
	void set_randomness(Variable p_variable, float p_randomness);
	float get_randomness(Variable p_variable) const;
	void set_color_phases(int p_phases);
	int get_color_phases() const { return color_phase_count; }
	void set_color_phase_pos(int p_phase, float p_pos);
	float get_color_phase_pos(int p_phase) const;
	void set_color_phase_color(int p_phase, const Color &p_color);
	Color get_color_phase_color(int p_phase) const;
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
	void set_emit_timeout(float p_timeout);
	float get_emit_timeout() const { return emit_timeout; }
	void set_height_from_velocity(bool p_enable);
	bool has_height_from_velocity() const { return height_from_velocity; }
	void set_use_local_coordinates(bool p_enable);
	bool is_using_local_coordinates() const { return local_coordinates; }

	// Lent out, not given away: the destructor frees it, so callers must neither free it nor use
	// it after the node is gone.
	RID get_particles() const { return particles; }

	Particles();
	~Particles();
};

#endif // PARTICLES_H
