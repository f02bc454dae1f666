/* The 2D space: parameters from the settings, the broad phase's pair
 * callbacks, the work lists, the step preparation and the query flush. */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/globals.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"

const char *const Space2DSW::elapsed_time_labels[ELAPSED_TIME_MAX] = {
	"integrate_forces",
	"generate_islands",
	"setup_constraints",
	"solve_constraints",
	"integrate_velocities",
};

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &, const Vector2 &, RayResult &, const Set<RID> &, uint32_t, uint32_t) {
	return false;
}
int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t, bool) {
	return 0;
}
int Physics2DDirectSpaceStateSW::intersect_shape(const RID &, const Matrix32 &, const Vector2 &, float, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t) {
	return 0;
}
bool Physics2DDirectSpaceStateSW::cast_motion(const RID &, const Matrix32 &, const Vector2 &, float, float &, float &, const Set<RID> &, uint32_t, uint32_t) {
	return false;
}
bool Physics2DDirectSpaceStateSW::collide_shape(RID, const Matrix32 &, const Vector2 &, float, Vector2 *, int, int &r_result_count, const Set<RID> &, uint32_t, uint32_t) {
	r_result_count = 0;
	return false;
}
bool Physics2DDirectSpaceStateSW::rest_info(RID, const Matrix32 &, const Vector2 &, float, ShapeRestInfo *, const Set<RID> &, uint32_t, uint32_t) {
	return false;
}

void *Space2DSW::_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_self) {
	// An area always comes first; objects of one kind keep the broad
	// phase's order.
	if (p_object_A->get_type() > p_object_B->get_type()) {
		SWAP(p_object_A, p_object_B);
		SWAP(p_subindex_A, p_subindex_B);
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs++;
	// Every combination gets its pair; each kind applies its own layer,
	// mask and monitor tests when it is set up.
	if (p_object_A->get_type() == CollisionObject2DSW::TYPE_BODY)
		return memnew(BodyPair2DSW(static_cast<Body2DSW *>(p_object_A), p_subindex_A, static_cast<Body2DSW *>(p_object_B), p_subindex_B));
	if (p_object_B->get_type() == CollisionObject2DSW::TYPE_BODY)
		return memnew(AreaPair2DSW(static_cast<Body2DSW *>(p_object_B), p_subindex_B, static_cast<Area2DSW *>(p_object_A), p_subindex_A));
	return memnew(Area2Pair2DSW(static_cast<Area2DSW *>(p_object_B), p_subindex_B, static_cast<Area2DSW *>(p_object_A), p_subindex_A));
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_data, void *p_self) {
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	memdelete(static_cast<Constraint2DSW *>(p_data));
}

void Space2DSW::body_add_to_active_list(SelfList<Body2DSW> *p_body) {
	active_list.add(p_body);
}
void Space2DSW::body_remove_from_active_list(SelfList<Body2DSW> *p_body) {
	active_list.remove(p_body);
}
void Space2DSW::body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.add(p_body);
}
void Space2DSW::body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.remove(p_body);
}
void Space2DSW::body_add_to_state_query_list(SelfList<Body2DSW> *p_body) {
	state_query_list.add(p_body);
}
void Space2DSW::body_remove_from_state_query_list(SelfList<Body2DSW> *p_body) {
	state_query_list.remove(p_body);
}
void Space2DSW::area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area) {
	monitor_query_list.add(p_area);
}
void Space2DSW::area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area) {
	monitor_query_list.remove(p_area);
}
void Space2DSW::area_add_to_moved_list(SelfList<Area2DSW> *p_area) {
	area_moved_list.add(p_area);
}
void Space2DSW::area_remove_from_moved_list(SelfList<Area2DSW> *p_area) {
	area_moved_list.remove(p_area);
}

void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void Space2DSW::setup() {
	contact_debug_count = 0;
	while (inertia_update_list.first()) {
		SelfList<Body2DSW> *node = inertia_update_list.first();
		inertia_update_list.remove(node);
		node->owner()->update_inertias();
	}
}

void Space2DSW::update() {
	broadphase->update();
}

/* Each object queued when the flush began is served once, unless a callback
 * before it frees it or takes it out (its node then leaves the list by
 * itself). A node is unlinked before its object is called, so nothing is
 * touched after a callback that frees the object it came from; an object a
 * callback queues again waits for the next flush. */
template <class T>
static void serve_queued(typename SelfList<T>::List &p_list) {
	int pending = 0;
	for (SelfList<T> *n = p_list.first(); n; n = n->next())
		pending++;
	while (pending-- > 0 && p_list.first()) {
		SelfList<T> *node = p_list.first();
		p_list.remove(node);
		node->owner()->call_queries();
	}
}

void Space2DSW::call_queries() {
	serve_queued<Body2DSW>(state_query_list);
	serve_queued<Area2DSW>(monitor_query_list);
}

void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_default_bias = p_value;
			break;
	}
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_default_bias;
	}
	return 0;
}

Space2DSW::Space2DSW() {
	body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threashold_linear", 2.0);
	body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threshold_angular", 8.0 * Math_PI / 180.0);
	body_time_to_sleep = GLOBAL_DEF("physics_2d/time_before_sleep", 0.5);

	broadphase = BroadPhase2DSW::create_func();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);

	direct_access = memnew(Physics2DDirectSpaceStateSW);
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	memdelete(broadphase);
	memdelete(direct_access);
}
