/* The 3D space: parameters, work lists, the pairing of the broad phase and
 * the query flush. */
#include "servers/physics/space_sw.h"

#include "core/globals.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"

SpaceSW::PairMaker SpaceSW::area_pair_maker = nullptr;
SpaceSW::PairMaker SpaceSW::area2_pair_maker = nullptr;

void *SpaceSW::_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_self) {
	// An area, when there is one, comes first.
	if (A->get_type() > B->get_type()) {
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
	}

	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs++;

	PairMaker maker;
	if (A->get_type() == CollisionObjectSW::TYPE_BODY) {
		return self->_make_body_pair(static_cast<BodySW *>(A), p_subindex_A, static_cast<BodySW *>(B), p_subindex_B);
	} else if (B->get_type() == CollisionObjectSW::TYPE_BODY) {
		// The area pair takes its body first.
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		maker = area_pair_maker;
	} else {
		// Two areas: the broad phase's second one first.
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		maker = area2_pair_maker;
	}
	return maker ? maker(A, p_subindex_A, B, p_subindex_B) : nullptr;
}

BodyPairSW *SpaceSW::_make_body_pair(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B) {
	if (!free_pair_slots) {
		PairSlot *slab = static_cast<PairSlot *>(Memory::alloc_static(sizeof(PairSlot) * PAIR_SLAB_SLOTS));
		ERR_FAIL_COND_V(!slab, nullptr);
		pair_slabs.push_back(slab);
		for (int i = PAIR_SLAB_SLOTS - 1; i >= 0; i--) {
			slab[i].next = free_pair_slots;
			free_pair_slots = &slab[i];
		}
	}
	PairSlot *slot = free_pair_slots;
	free_pair_slots = slot->next;
	return memnew_placement(slot->storage, BodyPairSW(p_A, p_shape_A, p_B, p_shape_B));
}

void SpaceSW::_free_body_pair(BodyPairSW *p_pair) {
	p_pair->~BodyPairSW();
	PairSlot *slot = reinterpret_cast<PairSlot *>(p_pair);
	slot->next = free_pair_slots;
	free_pair_slots = slot;
}

void SpaceSW::_broadphase_unpair(CollisionObjectSW *A, int, CollisionObjectSW *B, int, void *p_data, void *p_self) {
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs--;
	ConstraintSW *c = static_cast<ConstraintSW *>(p_data);
	if (!c)
		return;
	if (A->get_type() == CollisionObjectSW::TYPE_BODY && B->get_type() == CollisionObjectSW::TYPE_BODY)
		self->_free_body_pair(static_cast<BodyPairSW *>(c));
	else
		memdelete(c);
}

void SpaceSW::add_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void SpaceSW::body_add_to_active_list(SelfList<BodySW> *p_body) {
	active_list.add(p_body);
}

void SpaceSW::body_remove_from_active_list(SelfList<BodySW> *p_body) {
	active_list.remove(p_body);
}

void SpaceSW::body_add_to_inertia_update_list(SelfList<BodySW> *p_body) {
	inertia_update_list.add(p_body);
}

void SpaceSW::body_remove_from_inertia_update_list(SelfList<BodySW> *p_body) {
	inertia_update_list.remove(p_body);
}

void SpaceSW::body_add_to_state_query_list(SelfList<BodySW> *p_body) {
	state_query_list.add(p_body);
}

void SpaceSW::body_remove_from_state_query_list(SelfList<BodySW> *p_body) {
	// Taken over by a flush that has not reached it yet: it is skipped.
	if (p_body->get_list() == &state_query_serving)
		state_query_serving.remove(p_body);
	else
		state_query_list.remove(p_body);
}

void SpaceSW::area_add_to_monitor_query_list(SelfList<AreaSW> *p_area) {
	monitor_query_list.add(p_area);
}

void SpaceSW::area_remove_from_monitor_query_list(SelfList<AreaSW> *p_area) {
	if (p_area->get_list() == &monitor_query_serving)
		monitor_query_serving.remove(p_area);
	else
		monitor_query_list.remove(p_area);
}

void SpaceSW::area_add_to_moved_list(SelfList<AreaSW> *p_area) {
	area_moved_list.add(p_area);
}

void SpaceSW::area_remove_from_moved_list(SelfList<AreaSW> *p_area) {
	area_moved_list.remove(p_area);
}

void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: contact_recycle_radius = p_value; break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: contact_max_separation = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: contact_max_allowed_penetration = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: body_linear_velocity_sleep_threshold = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: body_angular_velocity_sleep_threshold = p_value; break;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: body_time_to_sleep = p_value; break;
		case PhysicsServer::SPACE_PARAM_SPARE: body_angular_velocity_damp_ratio = p_value; break;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: constraint_bias = p_value; break;
	}
}

real_t SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: return contact_recycle_radius;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: return contact_max_separation;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: return contact_max_allowed_penetration;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: return body_linear_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: return body_angular_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: return body_time_to_sleep;
		case PhysicsServer::SPACE_PARAM_SPARE: return body_angular_velocity_damp_ratio;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: return constraint_bias;
	}
	return 0;
}

void SpaceSW::setup() {
	contact_debug_count = 0;
	while (inertia_update_list.first()) {
		SelfList<BodySW> *first = inertia_update_list.first();
		first->owner()->update_inertias();
		// The update may have unlinked it already.
		if (first->get_list() == &inertia_update_list)
			inertia_update_list.remove(first);
	}
}

void SpaceSW::update() {
	broadphase->update();
}

/* Moves every link of p_queue, in order, into the empty list p_serving. */
template <class T>
static void _take_over(typename SelfList<T>::List &p_queue, typename SelfList<T>::List &p_serving) {
	SelfList<T> *last = nullptr;
	while (SelfList<T> *link = p_queue.first()) {
		p_queue.remove(link);
		if (last)
			p_serving.add_after(last, link);
		else
			p_serving.add(link);
		last = link;
	}
}

void SpaceSW::call_queries() {
	// Each link leaves the serving list before its object is called, so a
	// call that frees or removes objects unlinks only what is still waiting,
	// and a link added again during a call waits in the queue for the next flush.
	_take_over<BodySW>(state_query_list, state_query_serving);
	while (SelfList<BodySW> *link = state_query_serving.first()) {
		state_query_serving.remove(link);
		link->owner()->call_queries();
	}

	_take_over<AreaSW>(monitor_query_list, monitor_query_serving);
	while (SelfList<AreaSW> *link = monitor_query_serving.first()) {
		monitor_query_serving.remove(link);
		link->owner()->call_queries();
	}
}

SpaceSW::SpaceSW() {
	contact_recycle_radius = 0.01;
	contact_max_separation = 0.05;
	contact_max_allowed_penetration = 0.01;
	constraint_bias = 0.01;

	body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics/sleep_threshold_linear", 0.1);
	body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics/sleep_threshold_angular", (8.0 / 180.0 * Math_PI));
	body_time_to_sleep = GLOBAL_DEF("physics/time_before_sleep", 0.5);
	body_angular_velocity_damp_ratio = 10;

	broadphase = BroadPhaseSW::create_func();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
}

SpaceSW::~SpaceSW() {
	memdelete(broadphase);
	for (int i = 0; i < pair_slabs.size(); i++)
		Memory::free_static(pair_slabs[i]);
}
