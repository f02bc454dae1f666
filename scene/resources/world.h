/* World: one 3D world, holding a physics space, a visual scenario and a
 * positional-sound space for as long as it lives, an optional Environment
 * handed to the scenario, and the indexer that tells each VisibilityNotifier
 * which current cameras see it. Every change of that relation is delivered
 * once, as a call on the notifier; the pass runs at most once per frame. */
#ifndef WORLD_H
#define WORLD_H

#include "core/math/aabb.h"
#include "core/resource.h"
#include "scene/resources/environment.h"

class Camera;
class VisibilityNotifier;
class PhysicsDirectSpaceState;
struct SpatialIndexer;

class World : public Resource {
	OBJ_TYPE(World, Resource);

	RID space;
	RID scenario;
	RID sound_space;
	SpatialIndexer *indexer = nullptr;
	Ref<Environment> environment;

protected:
	static void _bind_methods();

	friend class Camera;
	friend class VisibilityNotifier;

public:
	String get_base_extension() const override { return "wrd"; }
	static void register_custom_data_to_otdb();

	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }
	RID get_sound_space() const { return sound_space; }
	PhysicsDirectSpaceState *get_direct_space_state();

	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	/* Kept informed by the current cameras and the notifiers of the world. */
	void _register_camera(Camera *p_camera);
	void _update_camera(Camera *p_camera);
	void _remove_camera(Camera *p_camera);
	void _register_notifier(VisibilityNotifier *p_notifier, const AABB &p_aabb);
	void _update_notifier(VisibilityNotifier *p_notifier, const AABB &p_aabb);
	void _remove_notifier(VisibilityNotifier *p_notifier);
	/* The visibility pass, once per distinct frame number. */
	void _update(uint64_t p_frame);

	World();
	~World();
};

#endif // WORLD_H
