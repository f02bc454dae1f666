/* The 3D world and its visibility indexer. The indexer keeps, per registered
 * camera, the notifiers counted as seen, each stamped with the last pass that
 * found it in the frustum; a pass culls the octree once per camera and only
 * differences produce calls. Calls are delivered from lists taken before the
 * first of them, and every receiver is looked up again (by instance id and
 * registration) right before its call, so a callback that frees, removes or
 * adds notifiers and cameras never reaches one that has left; what it
 * changed is seen by the next pass. */
#include "scene/resources/world.h"

#include "core/globals.h"
#include "core/math/octree.h"
#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/resources/held_object.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

struct SpatialIndexer {
	enum {
		CULL_MAX = 32768, // notifiers one camera can see in one pass
	};

	struct NotifierData {
		AABB aabb;
		OctreeElementID id = 0;
	};

	struct CameraData {
		Map<VisibilityNotifier *, uint64_t> notifiers;
	};

	template <class T>
	using Held = HeldObject<T>;

	Octree<VisibilityNotifier> octree;
	Map<VisibilityNotifier *, NotifierData> notifiers;
	Map<Camera *, CameraData> cameras;
	Vector<VisibilityNotifier *> cull;
	bool changed = false;
	uint64_t pass = 0;
	uint64_t last_frame = 0;

	void _notifier_add(VisibilityNotifier *p_notifier, const AABB &p_aabb) {
		ERR_FAIL_COND(notifiers.has(p_notifier));
		NotifierData nd;
		nd.aabb = p_aabb;
		nd.id = octree.create(p_notifier, p_aabb, 0, false, 0, 1);
		notifiers.insert(p_notifier, nd);
		changed = true;
	}

	void _notifier_update(VisibilityNotifier *p_notifier, const AABB &p_aabb) {
		Map<VisibilityNotifier *, NotifierData>::Element *E = notifiers.find(p_notifier);
		ERR_FAIL_COND(!E);
		if (E->get().aabb == p_aabb)
			return;
		E->get().aabb = p_aabb;
		octree.move(E->get().id, p_aabb);
		changed = true;
	}

	void _notifier_remove(VisibilityNotifier *p_notifier) {
		Map<VisibilityNotifier *, NotifierData>::Element *E = notifiers.find(p_notifier);
		ERR_FAIL_COND(!E);
		octree.erase(E->get().id);
		notifiers.erase(E);

		List<Held<Camera>> removed;
		for (Map<Camera *, CameraData>::Element *F = cameras.front(); F; F = F->next()) {
			if (F->get().notifiers.erase(p_notifier))
				removed.push_back(Held<Camera>(F->key()));
		}
		Held<VisibilityNotifier> notifier(p_notifier);
		for (List<Held<Camera>>::Element *F = removed.front(); F; F = F->next()) {
			if (!notifier.alive())
				break;
			if (F->get().alive())
				p_notifier->_exit_camera(F->get().ptr);
		}
		changed = true;
	}

	void _add_camera(Camera *p_camera) {
		ERR_FAIL_COND(cameras.has(p_camera));
		cameras.insert(p_camera, CameraData());
		changed = true;
	}

	void _update_camera(Camera *p_camera) {
		Map<Camera *, CameraData>::Element *E = cameras.find(p_camera);
		ERR_FAIL_COND(!E);
		changed = true;
	}

	void _remove_camera(Camera *p_camera) {
		ERR_FAIL_COND(!cameras.has(p_camera));
		List<Held<VisibilityNotifier>> removed;
		for (Map<VisibilityNotifier *, uint64_t>::Element *E = cameras[p_camera].notifiers.front(); E; E = E->next())
			removed.push_back(Held<VisibilityNotifier>(E->key()));
		// The entry goes first so that a callback finds the camera gone.
		cameras.erase(p_camera);
		Held<Camera> camera(p_camera);
		for (List<Held<VisibilityNotifier>>::Element *E = removed.front(); E; E = E->next()) {
			if (E->get().alive() && camera.alive())
				E->get().ptr->_exit_camera(p_camera);
		}
	}

	/* The camera's seen map while it is still registered and alive. */
	CameraData *_live_camera(const Held<Camera> &p_camera) {
		if (!p_camera.alive())
			return nullptr;
		Map<Camera *, CameraData>::Element *E = cameras.find(p_camera.ptr);
		return E ? &E->get() : nullptr;
	}

	void _update(uint64_t p_frame) {
		if (p_frame == last_frame)
			return;
		last_frame = p_frame;
		if (!changed)
			return;

		List<Held<Camera>> order;
		for (Map<Camera *, CameraData>::Element *E = cameras.front(); E; E = E->next())
			order.push_back(Held<Camera>(E->key()));

		List<Held<VisibilityNotifier>> added;
		List<Held<VisibilityNotifier>> removed;
		for (List<Held<Camera>>::Element *C = order.front(); C; C = C->next()) {
			Camera *camera = C->get().ptr;
			if (!_live_camera(C->get()))
				continue;
			pass++;
			Vector<Plane> planes = camera->get_frustum();
			CameraData *cd = _live_camera(C->get());
			if (!cd)
				continue;
			int count = octree.cull_convex(planes, cull.ptr(), CULL_MAX, 0xFFFFFFFF);
			VisibilityNotifier **ptr = cull.ptr();

			added.clear();
			removed.clear();
			for (int i = 0; i < count; i++) {
				Map<VisibilityNotifier *, uint64_t>::Element *E = cd->notifiers.find(ptr[i]);
				if (E) {
					E->get() = pass;
				} else {
					// Entered into the seen map right before its call, so that a
					// notifier skipped as gone never counts as seen.
					added.push_back(Held<VisibilityNotifier>(ptr[i]));
				}
			}
			for (Map<VisibilityNotifier *, uint64_t>::Element *E = cd->notifiers.front(); E; E = E->next()) {
				if (E->get() != pass)
					removed.push_back(Held<VisibilityNotifier>(E->key()));
			}

			for (List<Held<VisibilityNotifier>>::Element *E = added.front(); E; E = E->next()) {
				cd = _live_camera(C->get());
				if (!cd)
					break;
				VisibilityNotifier *n = E->get().ptr;
				if (!E->get().alive() || !notifiers.has(n) || cd->notifiers.has(n))
					continue;
				cd->notifiers.insert(n, pass);
				n->_enter_camera(camera);
			}
			for (List<Held<VisibilityNotifier>>::Element *E = removed.front(); E; E = E->next()) {
				cd = _live_camera(C->get());
				if (!cd)
					break;
				VisibilityNotifier *n = E->get().ptr;
				Map<VisibilityNotifier *, uint64_t>::Element *F = cd->notifiers.find(n);
				if (!F || F->get() == pass || !E->get().alive())
					continue;
				cd->notifiers.erase(F);
				n->_exit_camera(camera);
			}
		}
		changed = false;
	}

	SpatialIndexer()
	    : octree(1.0) {
		cull.resize(CULL_MAX);
	}
};

PhysicsDirectSpaceState *World::get_direct_space_state() {
	return PhysicsServer::get_singleton()->space_get_direct_state(space);
}

void World::set_environment(const Ref<Environment> &p_environment) {
	if (environment != p_environment)
		environment = p_environment;
	VisualServer::get_singleton()->scenario_set_environment(scenario, environment.is_valid() ? environment->get_rid() : RID());
}

void World::_register_camera(Camera *p_camera) {
	indexer->_add_camera(p_camera);
}

void World::_update_camera(Camera *p_camera) {
	indexer->_update_camera(p_camera);
}

void World::_remove_camera(Camera *p_camera) {
	indexer->_remove_camera(p_camera);
}

void World::_register_notifier(VisibilityNotifier *p_notifier, const AABB &p_aabb) {
	indexer->_notifier_add(p_notifier, p_aabb);
}

void World::_update_notifier(VisibilityNotifier *p_notifier, const AABB &p_aabb) {
	indexer->_notifier_update(p_notifier, p_aabb);
}

void World::_remove_notifier(VisibilityNotifier *p_notifier) {
	indexer->_notifier_remove(p_notifier);
}

void World::_update(uint64_t p_frame) {
	indexer->_update(p_frame);
}

void World::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("wrd", "World");
}

void World::_bind_methods() {
	ObjectTypeDB::bind_method("get_space", &World::get_space);
	ObjectTypeDB::bind_method("get_scenario", &World::get_scenario);
	ObjectTypeDB::bind_method("get_sound_space", &World::get_sound_space);
	ObjectTypeDB::bind_method("set_environment", &World::set_environment);
	ObjectTypeDB::bind_method("get_environment:Environment", &World::get_environment);
	ObjectTypeDB::bind_method("get_direct_space_state:PhysicsDirectSpaceState", &World::get_direct_space_state);
	ObjectTypeDB::add_property("World", PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"), "set_environment", "get_environment");
}

World::World() {
	space = PhysicsServer::get_singleton()->space_create();
	scenario = VisualServer::get_singleton()->scenario_create();
	sound_space = SpatialSoundServer::get_singleton()->space_create();

	PhysicsServer::get_singleton()->space_set_active(space, true);
	PhysicsServer::get_singleton()->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, GLOBAL_DEF("physics/default_gravity", 9.8));
	PhysicsServer::get_singleton()->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, GLOBAL_DEF("physics/default_gravity_vector", Vector3(0, -1, 0)));
	PhysicsServer::get_singleton()->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, GLOBAL_DEF("physics/default_linear_damp", 0.1));
	PhysicsServer::get_singleton()->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, GLOBAL_DEF("physics/default_angular_damp", 0.1));

	indexer = memnew(SpatialIndexer);
}

World::~World() {
	PhysicsServer::get_singleton()->free(space);
	VisualServer::get_singleton()->free(scenario);
	SpatialSoundServer::get_singleton()->free(sound_space);
	memdelete(indexer);
}
