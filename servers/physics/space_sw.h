/* SpaceSW: one 3D physics world. It owns its broad phase, knows every
 * collision object in it, keeps the intrusive work lists through which
 * bodies and areas ask for work (awake bodies, pending inertia updates,
 * pending state and monitor callbacks, moved areas), holds the world's
 * tuning parameters and the scratch arrays one query at a time culls into,
 * and turns the broad phase's pairs into constraints: the pair is ordered
 * so that an area comes first, then made by the maker of its kind (two
 * bodies, a body and an area, two areas) and deleted when it parts. The
 * `locked` flag marks the time inside the step; it is no mutex. */
#ifndef SPACE_SW_H
#define SPACE_SW_H

#include "core/self_list.h"
#include "core/set.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics_common/queued_objects.h"
#include "servers/physics_server.h"

class AreaSW;
class BodySW;
class SpaceSW;

/* The immediate queries of one space: ray, shape overlap, motion cast,
 * contact collection and rest information. Candidates are culled from the
 * broad phase into the space's scratch arrays, so one query runs at a time.
 * The space owns it; a query object whose space is gone answers nothing. */
class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
	OBJ_TYPE(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
	SpaceSW *space = nullptr;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_ray) override;
	int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_info) override;
	bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
};

class SpaceSW {
public:
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};

	enum {
		INTERSECTION_QUERY_MAX = PHYSICS_QUERY_MAX_CANDIDATES
	};

	/* Makes the constraint of a pair, its objects in the order the pair
	 * class takes them: the body first for a body and an area. */
	typedef ConstraintSW *(*PairMaker)(CollisionObjectSW *p_A, int p_shape_A, CollisionObjectSW *p_B, int p_shape_B);
	/* The makers of the two kinds of area pair: AreaPairSW and Area2PairSW
	 * unless replaced (tests record pairs through them); without one a pair
	 * of that kind is counted but carries no constraint. Two bodies always
	 * make a BodyPairSW. */
	static PairMaker area_pair_maker;
	static PairMaker area2_pair_maker;

private:
	uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

	RID self;

	BroadPhaseSW *broadphase;
	SelfList<BodySW>::List active_list;
	SelfList<BodySW>::List inertia_update_list;
	PhysicsQueuedObjects<BodySW> state_queries;
	PhysicsQueuedObjects<AreaSW> monitor_queries;
	SelfList<AreaSW>::List area_moved_list;
	// Tells the query flush that a callback freed the space.
	PhysicsLifeWatch life_watch;

	/* Body pairs come from slabs of the space's own, so that the pairs one
	 * step walks lie close together in memory. */
	union PairSlot {
		PairSlot *next;
		alignas(BodyPairSW) unsigned char storage[sizeof(BodyPairSW)];
	};
	enum {
		PAIR_SLAB_SLOTS = 256
	};
	Vector<PairSlot *> pair_slabs;
	PairSlot *free_pair_slots = nullptr;
	BodyPairSW *_make_body_pair(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B);
	void _free_body_pair(BodyPairSW *p_pair);

	static void *_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_data, void *p_self);

	Set<CollisionObjectSW *> objects;

	AreaSW *area = nullptr;
	PhysicsDirectSpaceStateSW *direct_access;

	real_t contact_recycle_radius;
	real_t contact_max_separation;
	real_t contact_max_allowed_penetration;
	real_t constraint_bias;

	real_t body_linear_velocity_sleep_threshold;
	real_t body_angular_velocity_sleep_threshold;
	real_t body_time_to_sleep;
	real_t body_angular_velocity_damp_ratio;

	bool locked = false;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	RID static_global_body;

	Vector<Vector3> contact_debug;
	int contact_debug_count = 0;

public:
	CollisionObjectSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];
	/* The broad phase's candidates for a box or a segment into the arrays
	 * above, each with its shape's index. */
	int cull_aabb(const AABB &p_aabb);
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to);

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	/* Shapes named by RID in queries: the server's table, set by the server. */
	static class ShapeSW *(*shape_lookup)(const RID &p_shape);

	PhysicsDirectSpaceStateSW *get_direct_state() { return direct_access; }

	void set_default_area(AreaSW *p_area) { area = p_area; }
	AreaSW *get_default_area() const { return area; }

	const SelfList<BodySW>::List &get_active_body_list() const { return active_list; }
	void body_add_to_active_list(SelfList<BodySW> *p_body);
	void body_remove_from_active_list(SelfList<BodySW> *p_body);
	void body_add_to_inertia_update_list(SelfList<BodySW> *p_body);
	void body_remove_from_inertia_update_list(SelfList<BodySW> *p_body);
	void body_add_to_state_query_list(SelfList<BodySW> *p_body);
	void body_remove_from_state_query_list(SelfList<BodySW> *p_body);

	void area_add_to_monitor_query_list(SelfList<AreaSW> *p_area);
	void area_remove_from_monitor_query_list(SelfList<AreaSW> *p_area);
	void area_add_to_moved_list(SelfList<AreaSW> *p_area);
	void area_remove_from_moved_list(SelfList<AreaSW> *p_area);
	const SelfList<AreaSW>::List &get_moved_area_list() const { return area_moved_list; }

	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ real_t get_constraint_bias() const { return constraint_bias; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_damp_ratio() const { return body_angular_velocity_damp_ratio; }

	void add_object(CollisionObjectSW *p_object);
	void remove_object(CollisionObjectSW *p_object);
	const Set<CollisionObjectSW *> &get_objects() const { return objects; }

	_FORCE_INLINE_ BroadPhaseSW *get_broadphase() { return broadphase; }

	void set_param(PhysicsServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::SpaceParameter p_param) const;

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }

	void set_static_global_body(RID p_body) { static_global_body = p_body; }
	RID get_static_global_body() const { return static_global_body; }

	void set_debug_contacts(int p_amount) { contact_debug.resize(p_amount); }
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	const Vector<Vector3> &get_debug_contacts() const { return contact_debug; }
	int get_debug_contact_count() const { return contact_debug_count; }

	void set_elapsed_time(ElapsedTime p_time, uint64_t p_msec) { elapsed_time[p_time] = p_msec; }
	uint64_t get_elapsed_time(ElapsedTime p_time) const { return elapsed_time[p_time]; }

	void lock() { locked = true; }
	void unlock() { locked = false; }
	bool is_locked() const { return locked; }

	/* Before a step: the debug count cleared, queued inertia updates run. */
	void setup();
	/* At the end of a step. */
	void update();
	/* The query flush: every body, then every area, queued when it begins
	 * is served once, in queue order; one taken out of the space or freed
	 * meanwhile is skipped, and one queued meanwhile waits for the next. A
	 * callback that frees the space ends it. */
	void call_queries();

	SpaceSW();
	~SpaceSW();

	SpaceSW(const SpaceSW &) = delete;
	SpaceSW &operator=(const SpaceSW &) = delete;
};

#endif // SPACE_SW_H
