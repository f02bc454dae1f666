/* The software 3D particle system: ParticleSystemSW holds the parameters of
 * one particles resource, ParticleSystemProcessSW the simulation of one
 * instance of it, ParticleSystemDrawInfoSW the sorted camera-facing draw list
 * of one frame. A warm frame (the amount unchanged) allocates nothing: the
 * particle array is resized only when the amount changes and the draw list
 * is two fixed arrays. The random generator is the instance's own, so the
 * same calls give the same particles. */
#ifndef PARTICLE_SYSTEM_SW_H
#define PARTICLE_SYSTEM_SW_H

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/transform.h"
#include "core/vector.h"
#include "servers/visual_server.h"

struct ParticleSystemSW {
	enum {
		MAX_PARTICLES = 1024
	};

	struct ColorPhase {
		float pos = 1.0;
		Color color = Color(0, 0, 1, 1);
	};

	struct Attractor {
		Vector3 pos;
		float force = 0;
	};

	float particle_vars[VisualServer::PARTICLE_VAR_MAX];
	float particle_randomness[VisualServer::PARTICLE_VAR_MAX];

	Vector3 emission_half_extents = Vector3(1, 1, 1);
	DVector<Vector3> emission_points;
	Vector3 gravity_normal = Vector3(0, -1, 0);
	Vector3 emission_base_velocity;
	int amount = 8;
	bool emitting = true;
	bool height_from_velocity = false;
	AABB visibility_aabb = AABB(Vector3(-64, -64, -64), Vector3(128, 128, 128));
	bool local_coordinates = false;

	int color_phase_count = 0;
	ColorPhase color_phases[VisualServer::MAX_PARTICLE_COLOR_PHASES];

	int attractor_count = 0;
	Attractor attractors[VisualServer::MAX_PARTICLE_ATTRACTORS];

	ParticleSystemSW();
	~ParticleSystemSW();
};

struct ParticleSystemProcessSW {
	enum {
		PARTICLE_RANDOM_NUMBERS = 8
	};

	struct ParticleData {
		Vector3 pos;
		Vector3 vel;
		float rot = 0;
		bool active = false;
		float random[PARTICLE_RANDOM_NUMBERS] = {};
	};

	bool valid = false;
	float particle_system_time = 0;
	uint32_t rand_seed = 1234567;
	Vector<ParticleData> particle_data;

	void process(const ParticleSystemSW *p_system, const Transform &p_transform, float p_time);

	ParticleSystemProcessSW() {}
};

struct ParticleSystemDrawInfoSW {
	struct ParticleDrawInfo {
		const ParticleSystemProcessSW::ParticleData *data = nullptr;
		float d = 0;
		Transform transform;
		Color color;
	};

	ParticleDrawInfo draw_info[ParticleSystemSW::MAX_PARTICLES];
	ParticleDrawInfo *draw_info_order[ParticleSystemSW::MAX_PARTICLES] = {};

	void prepare(const ParticleSystemSW *p_system, const ParticleSystemProcessSW *p_process, const Transform &p_system_transform, const Transform &p_camera_transform);
};

/* Farthest first, for drawing back to front. */
struct _ParticleSorterSW {
	_FORCE_INLINE_ bool operator()(const ParticleSystemDrawInfoSW::ParticleDrawInfo *p_a, const ParticleSystemDrawInfoSW::ParticleDrawInfo *p_b) const {
		return p_a->d > p_b->d;
	}
};

#endif // PARTICLE_SYSTEM_SW_H
