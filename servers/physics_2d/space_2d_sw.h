/* Space2DSW: one 2D physics world. It owns its broad phase, its direct query
 * object and the query scratch buffers, keeps the contact and sleep
 * parameters, the set of bodies and areas placed in it, and five intrusive
 * work lists through which they ask the step and the query flush for work.
 * The query flush takes each queued object out of its list before serving
 * it, so a callback that frees or moves an object leaves nothing stale, and
 * it serves at most what was queued when it began; a callback that frees the
 * space ends it. */
#ifndef SPACE_2D_SW_H
#define SPACE_2D_SW_H

#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common/queued_objects.h"

class Area2DSW;
class Body2DSW;
class CollisionObject2DSW;
class Space2DSW;

/* The space's direct queries against the objects' current transforms:
 * candidates from the broad phase, then the layer, type and exclusion
 * filter, then the narrow phase or the shape's own tests. */
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	OBJ_TYPE(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

public:
	/* The deepest contact seen so far by a rest query; the one-way filter is
	 * the candidate body's. */
	struct RestCallbackData {
		const CollisionObject2DSW *object = nullptr;
		const CollisionObject2DSW *best_object = nullptr;
		int local_shape = 0;
		int best_shape = 0;
		Vector2 best_contact;
		Vector2 best_normal;
		real_t best_len = 0;
		Vector2 valid_dir;
		real_t valid_depth = 0;
	};
	static void _rest_cbk_result(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

	Space2DSW *space = nullptr;

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_point) override;
	int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
};

class Space2DSW {
public:
	/* The phases of a step, in the order of their profiler labels. */
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};
	static const char *const elapsed_time_labels[ELAPSED_TIME_MAX];

	enum {
		SPACE_QUERY_MAX = PHYSICS_QUERY_MAX_CANDIDATES
	};

private:
	uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

	Physics2DDirectSpaceStateSW *direct_access = nullptr;
	RID self;

	BroadPhase2DSW *broadphase = nullptr;
	SelfList<Body2DSW>::List active_list;
	SelfList<Body2DSW>::List inertia_update_list;
	PhysicsQueuedObjects<Body2DSW> state_queries;
	PhysicsQueuedObjects<Area2DSW> monitor_queries;
	SelfList<Area2DSW>::List area_moved_list;
	// Tells the query flush that a callback freed the space.
	PhysicsLifeWatch life_watch;

	static void *_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_data, void *p_self);

	Set<CollisionObject2DSW *> objects;

	Area2DSW *default_area = nullptr;

	real_t contact_recycle_radius = 1.0;
	real_t contact_max_separation = 1.5;
	real_t contact_max_allowed_penetration = 0.3;
	real_t constraint_default_bias = 0.2;

	CollisionObject2DSW *query_results[SPACE_QUERY_MAX];
	int query_subindices[SPACE_QUERY_MAX];

	real_t body_linear_velocity_sleep_threshold;
	real_t body_angular_velocity_sleep_threshold;
	real_t body_time_to_sleep;

	bool locked = false;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	Vector<Vector2> contact_debug;
	int contact_debug_count = 0;

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_default_area(Area2DSW *p_area) { default_area = p_area; }
	Area2DSW *get_default_area() const { return default_area; }

	const SelfList<Body2DSW>::List &get_active_body_list() const { return active_list; }
	void body_add_to_active_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_active_list(SelfList<Body2DSW> *p_body);
	void body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body);
	void body_add_to_state_query_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_state_query_list(SelfList<Body2DSW> *p_body);

	void area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area);
	void area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area);
	void area_add_to_moved_list(SelfList<Area2DSW> *p_area);
	void area_remove_from_moved_list(SelfList<Area2DSW> *p_area);
	const SelfList<Area2DSW>::List &get_moved_area_list() const { return area_moved_list; }

	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ real_t get_constraint_default_bias() const { return constraint_default_bias; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }

	_FORCE_INLINE_ CollisionObject2DSW **get_query_results() { return query_results; }
	_FORCE_INLINE_ int *get_query_subindices() { return query_subindices; }
	/* The broad phase's candidates for a box or a segment, at most p_max,
	 * into the query arrays, each with its shape's index. */
	int cull_aabb(const Rect2 &p_aabb, int p_max = SPACE_QUERY_MAX);
	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, int p_max = SPACE_QUERY_MAX);

	void add_object(CollisionObject2DSW *p_object);
	void remove_object(CollisionObject2DSW *p_object);
	const Set<CollisionObject2DSW *> &get_objects() const { return objects; }

	BroadPhase2DSW *get_broadphase() { return broadphase; }

	/* The bodies that can block p_body inside p_aabb, left in the query
	 * buffers in no particular order. */
	int _cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb);
	/* Recovers p_body out of what it starts in at p_from, then casts it
	 * along p_motion; true when it is blocked and a contact was found. */
	bool test_body_motion(Body2DSW *p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, Physics2DServer::MotionResult *r_result);

	void setup();
	void update();
	void call_queries();

	void lock() { locked = true; }
	void unlock() { locked = false; }
	bool is_locked() const { return locked; }

	void set_param(Physics2DServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::SpaceParameter p_param) const;

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }

	void set_elapsed_time(ElapsedTime p_phase, uint64_t p_usec) { elapsed_time[p_phase] = p_usec; }
	uint64_t get_elapsed_time(ElapsedTime p_phase) const { return elapsed_time[p_phase]; }

	Physics2DDirectSpaceStateSW *get_direct_state() { return direct_access; }

	void set_debug_contacts(int p_amount) { contact_debug.resize(p_amount); }
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	const Vector<Vector2> &get_debug_contacts() const { return contact_debug; }
	int get_debug_contact_count() const { return contact_debug_count; }

	Space2DSW();
	~Space2DSW();
};

#endif // SPACE_2D_SW_H
