/* The bodies of PhysicsServerCore (server_core.h). Only the two servers'
 * sources include this, after the records' headers, and instantiate the core
 * for their dimension there. Each check spells its report as the servers
 * always have: the condition and returned value as written here. */
#ifndef PHYSICS_SERVER_CORE_IMPL_H
#define PHYSICS_SERVER_CORE_IMPL_H

#include "core/math/finite.h"
#include "core/os/os.h"
#include "core/script_debugger.h"
#include "servers/physics_common/server_core.h"
#include "servers/server_rids.h"

// Releases the two helpers that init() makes. finish() deletes them as well and sets both pointers
// to null, so after a normal shutdown nothing is left to delete here; this covers a server
// destroyed without finish(). Records still in the owner tables are not touched by this body.
template <class T>
PhysicsServerCore<T>::~PhysicsServerCore() {
	if (step_solver)
		memdelete(step_solver);
	if (direct_body_state)
		memdelete(direct_body_state);
}

// Frees every record still registered, through free(), so that each one is unlinked as usual. The
// order of the tables matters. Spaces go first, because each takes its default area with it, and
// its static body where the dimension has one; freeing those before the space may be refused.
// Joints come last, since freeing a body already frees the joints attached to it.
template <class T>
void PhysicsServerCore<T>::_free_owned() {
	const RID_OwnerBase *tables[] = { &space_owner, &body_owner, &area_owner, &shape_owner, &joint_owner };
	for (const RID_OwnerBase *table : tables) {
		List<RID> owned;
		// The list is a copy taken when its table is reached, so the areas, bodies and joints that
		// earlier tables took with them are not in it, and free() may change the table during the
		// walk.
		table->get_owned_list(&owned);
		for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
			// Asked again for each RID, because free() reports an error for one that no table owns
			// any more.
			if (table->owns(E->get()))
				free(E->get());
		}
	}
}

/* Shapes */

template <class T>
RID PhysicsServerCore<T>::shape_create(ShapeType p_shape) {
	// SHAPE_CUSTOM, and any value outside the kinds (a script passes an int),
	// makes no shape.
	Shape *shape = T::create_shape(p_shape);
	if (!shape)
		ERR_FAIL_V(RID());
	// The table gives out the RID first, then the record learns it. Getters such as area_get_shape
	// hand back get_self(), so a record without it would answer with an empty RID.
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);
	return id;
}

// Replaces the shape's data. The value is checked before the shape sees it, so data holding a NaN
// or an infinity is reported and the shape keeps what it had.
template <class T>
void PhysicsServerCore<T>::shape_set_data(RID p_shape, const Variant &p_data) {
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_NOT_FINITE(p_data);
	shape->set_data(p_data);
}

// The bias is written through T, as shape_get_custom_solver_bias reads it through T: each
// dimension decides how its shapes hold it.
template <class T>
void PhysicsServerCore<T>::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_NOT_FINITE(p_bias);
	T::set_shape_bias(shape, p_bias);
}

// An unknown RID answers SHAPE_CUSTOM, a kind that shape_create never makes, so the answer can't
// be mistaken for a real shape's.
template <class T>
auto PhysicsServerCore<T>::shape_get_type(RID p_shape) const -> ShapeType {
	const Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

// Two cases answer a null Variant: an RID that is no shape, and a shape that isn't configured yet.
// The second check keeps get_data from running on a shape with nothing to give.
template <class T>
Variant PhysicsServerCore<T>::shape_get_data(RID p_shape) const {
	const Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

template <class T>
real_t PhysicsServerCore<T>::shape_get_custom_solver_bias(RID p_shape) const {
	const Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return T::get_shape_bias(shape);
}

/* Spaces */

template <class T>
RID PhysicsServerCore<T>::space_create() {
	// Makes the space together with what it can't do without: a default area and, where the
	// dimension wants one, a static body. The new space isn't among the active ones, so step()
	// passes it by until space_set_active is called.
	Space *space = memnew(Space);
	ERR_FAIL_COND_V(!space, RID());
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	// Made through area_create, so the default area is a registered area with an RID of its own.
	// free() on the space finds it again through the space's pointer and frees it by that RID.
	RID area_id = area_create();
	Area *area = area_owner.get(area_id);
	ERR_FAIL_COND_V(!area, RID());
	// Two separate links: the space points at its default area, and the area stands in the space
	// like any other. free() has to undo both.
	space->set_default_area(area);
	area->set_space(space);
	// The priority orders the areas, and -1 places the default area below each area whose priority
	// is zero or more. It is set on the record itself, without the checks of area_set_param.
	area->set_param(AREA_PARAM_PRIORITY, -1);
	// The body is built with the server's own calls, as a caller would do it, and is set static
	// once it is in the space. The space keeps its RID, not a pointer, unlike the default area.
	if constexpr (T::space_has_static_body) {
		RID sgb = body_create();
		body_set_space(sgb, id);
		body_set_mode(sgb, BODY_MODE_STATIC);
		space->set_static_global_body(sgb);
	}
	return id;
}

// active_spaces is a set, so activating a space twice changes nothing and one call deactivates it
// again. It holds bare pointers, which is why free() erases a space from it before deleting the
// record.
template <class T>
void PhysicsServerCore<T>::space_set_active(RID p_space, bool p_active) {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active)
		active_spaces.insert(space);
	else
		active_spaces.erase(space);
}

template <class T>
bool PhysicsServerCore<T>::space_is_active(RID p_space) const {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

// A NaN is refused for every parameter. An infinite time to sleep passes, while an infinite value
// for a parameter outside the three sleep ones is reported and the old value stays.
template <class T>
void PhysicsServerCore<T>::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	// An infinite sleep threshold or time means no bound; every other
	// parameter enters the arithmetic of the step.
	if (p_param == Interface::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD || p_param == Interface::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD || p_param == Interface::SPACE_PARAM_BODY_TIME_TO_SLEEP)
		ERR_FAIL_NAN(p_value);
	else
		ERR_FAIL_NOT_FINITE(p_value);
	space->set_param(p_param, p_value);
}

// Zero is the answer for an unknown space, and it can be a real value too; only the error report
// tells them apart.
template <class T>
real_t PhysicsServerCore<T>::space_get_param(RID p_space, SpaceParameter p_param) const {
	const Space *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

// Gives the object that runs queries on the space, or null in three cases: the RID is no space,
// the server isn't taking queries now, or the space is locked. The space is looked up first
// because the lock is asked of the record itself.
template <class T>
auto PhysicsServerCore<T>::space_get_direct_state(RID p_space) -> DirectSpaceStateInterface * {
	Space *space = space_owner.get(p_space);
	// NULL: the report spells the default as the table's lookup does.
	ERR_FAIL_COND_V(!space, NULL);
	// Never while the space's step runs, nor outside the window the server
	// opens for queries.
	if (!server()->_queries_allowed() || space->is_locked())
		ERR_FAIL_V(NULL);
	return space->get_direct_state();
}

// Zero is accepted, and so is PHYSICS_QUERY_MAX_RESULTS itself; a count outside that range is
// reported and the buffer stays as it was.
template <class T>
void PhysicsServerCore<T>::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	// The count sizes the space's contact buffer.
	ERR_FAIL_COND(p_max_contacts < 0 || p_max_contacts > PHYSICS_QUERY_MAX_RESULTS);
	space->set_debug_contacts(p_max_contacts);
}

template <class T>
int PhysicsServerCore<T>::space_get_contact_count(RID p_space) const {
	const Space *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

/* Areas */

template <class T>
auto PhysicsServerCore<T>::_area_or_default(RID p_rid) const -> Area * {
	// A space's RID stands for its default area, so gravity or damping for a whole space can be
	// set without knowing that area's RID. The result may still be null, for an unknown RID or for
	// a space whose default area was freed, so callers check it. Only the parameter and instance
	// ID calls look here; the other area calls take an area's RID alone.
	if (space_owner.owns(p_rid))
		return space_owner.get(p_rid)->get_default_area();
	return area_owner.get(p_rid);
}

// The area is registered but put in no space; area_set_space does that.
template <class T>
RID PhysicsServerCore<T>::area_create() {
	Area *area = memnew(Area);
	ERR_FAIL_COND_V(!area, RID());
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

// An empty RID takes the area out of its space. An RID that isn't empty but names no space is
// refused, and the area stays where it was. There is no early return for the space it is already
// in, as body_set_space may have.
template <class T>
void PhysicsServerCore<T>::area_set_space(RID p_area, RID p_space) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Space *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	area->set_space(space);
}

// An empty RID means either an unknown area, which is reported, or an area in no space, which
// isn't.
template <class T>
RID PhysicsServerCore<T>::area_get_space(RID p_area) const {
	const Area *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	const Space *space = area->get_space();
	return space ? space->get_self() : RID();
}

template <class T>
void PhysicsServerCore<T>::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

template <class T>
auto PhysicsServerCore<T>::area_get_space_override_mode(RID p_area) const -> AreaSpaceOverrideMode {
	const Area *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

// Both lookups and the check of the transform come before the change, so a refused call adds no
// entry. One shape may be added more than once; each entry has its own index and transform.
template <class T>
void PhysicsServerCore<T>::area_add_shape(RID p_area, RID p_shape, const Xform &p_transform) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_NOT_FINITE(p_transform);
	area->add_shape(shape, p_transform);
}

// Puts another shape at an existing index. The shape has to be configured already, which
// area_add_shape doesn't ask.
template <class T>
void PhysicsServerCore<T>::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	// T decides at compile time whether the server checks the index itself. Where it does, valid
	// indices run from 0 to the shape count less one, so an area with no shapes refuses them all.
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	area->set_shape(p_shape_idx, shape);
}

template <class T>
void PhysicsServerCore<T>::area_set_shape_transform(RID p_area, int p_shape_idx, const Xform &p_transform) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	ERR_FAIL_NOT_FINITE(p_transform);
	area->set_shape_transform(p_shape_idx, p_transform);
}

// An unknown area answers -1, which differs from 0, the count of an area without shapes.
template <class T>
int PhysicsServerCore<T>::area_get_shape_count(RID p_area) const {
	const Area *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

// The index is checked here for both dimensions, whatever T says, because a bad one has to answer
// an empty RID.
template <class T>
RID PhysicsServerCore<T>::area_get_shape(RID p_area, int p_shape_idx) const {
	const Area *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	const Shape *shape = area->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

// Removal by index moves the later entries down by one. With entries 0, 1 and 2, removing 0 leaves
// the old 1 at 0 and the old 2 at 1, so a caller removing several should go from the highest index
// down.
template <class T>
void PhysicsServerCore<T>::area_remove_shape(RID p_area, int p_shape_idx) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	area->remove_shape(p_shape_idx);
}

// Only the area's entries go. The shapes stay registered until they are freed by their own RIDs.
template <class T>
void PhysicsServerCore<T>::area_clear_shapes(RID p_area) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->clear_shapes();
}

// A space's RID works here too, and attaches the ID to its default area.
template <class T>
void PhysicsServerCore<T>::area_attach_object_instance_ID(RID p_area, uint32_t p_ID) {
	Area *area = _area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_ID);
}

template <class T>
uint32_t PhysicsServerCore<T>::area_get_object_instance_ID(RID p_area) const {
	const Area *area = _area_or_default(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

// The RID may be an area's or a space's. Finiteness is asked of every value, the priority
// included; only the bound on size is waived for the priority. A refused value leaves the
// parameter unchanged.
template <class T>
void PhysicsServerCore<T>::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	Area *area = _area_or_default(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_NOT_FINITE(p_value);
	// The priority orders the areas and enters no product.
	if (p_param != AREA_PARAM_PRIORITY)
		ERR_FAIL_COND(!physics_within_bound(p_value));
	area->set_param(p_param, p_value);
}

// Takes only an area's own RID: a space's RID is refused here, though area_set_param accepts it.
template <class T>
void PhysicsServerCore<T>::area_set_transform(RID p_area, const Xform &p_transform) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_NOT_FINITE(p_transform);
	area->set_transform(p_transform);
}

template <class T>
Variant PhysicsServerCore<T>::area_get_param(RID p_area, AreaParameter p_param) const {
	const Area *area = _area_or_default(p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

template <class T>
void PhysicsServerCore<T>::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
}

template <class T>
void PhysicsServerCore<T>::area_set_layer_mask(RID p_area, uint32_t p_mask) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_layer_mask(p_mask);
}

template <class T>
void PhysicsServerCore<T>::area_set_monitorable(RID p_area, bool p_monitorable) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitorable(p_monitorable);
}

// The receiver is passed on as its instance ID rather than as a pointer, so the area isn't handed
// an address that outlives the object. A null receiver becomes ID 0.
template <class T>
void PhysicsServerCore<T>::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

template <class T>
void PhysicsServerCore<T>::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

/* Bodies */

template <class T>
RID PhysicsServerCore<T>::body_create(BodyMode p_mode, bool p_init_sleeping) {
	// Mode and sleep state are set on the record before it has an RID, so they can't go through
	// body_set_mode or body_set_state. A rigid, awake body needs neither call and keeps the state
	// it was constructed with.
	Body *body = memnew(Body);
	ERR_FAIL_COND_V(!body, RID());
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

// An empty RID takes the body out of its space; an RID that isn't empty but names no space is
// refused before anything changes.
template <class T>
void PhysicsServerCore<T>::body_set_space(RID p_body, RID p_space) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Space *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	// Where T asks for it, moving a body to the space it is in does nothing at all. That includes
	// taking out a body that is in no space, as both pointers are then null.
	if constexpr (T::same_space_is_kept) {
		if (body->get_space() == space)
			return;
	}
	body->set_space(space);
}

template <class T>
RID PhysicsServerCore<T>::body_get_space(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	const Space *space = body->get_space();
	return space ? space->get_self() : RID();
}

template <class T>
void PhysicsServerCore<T>::body_set_mode(RID p_body, BodyMode p_mode) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_mode(p_mode);
}

// An unknown body answers static, which is also a real mode; the report is the only difference.
template <class T>
auto PhysicsServerCore<T>::body_get_mode(RID p_body) const -> BodyMode {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

template <class T>
void PhysicsServerCore<T>::body_add_shape(RID p_body, RID p_shape, const Xform &p_transform) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_NOT_FINITE(p_transform);
	body->add_shape(shape, p_transform);
}

// As with areas, the new shape must be configured, and the body is left alone unless the shape,
// its configuration and, where T asks, the index pass.
template <class T>
void PhysicsServerCore<T>::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape(p_shape_idx, shape);
}

template <class T>
void PhysicsServerCore<T>::body_set_shape_transform(RID p_body, int p_shape_idx, const Xform &p_transform) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	ERR_FAIL_NOT_FINITE(p_transform);
	body->set_shape_transform(p_shape_idx, p_transform);
}

template <class T>
int PhysicsServerCore<T>::body_get_shape_count(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_shape_count();
}

template <class T>
RID PhysicsServerCore<T>::body_get_shape(RID p_body, int p_shape_idx) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	const Shape *shape = body->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

// Unlike in body_set_shape, the index is checked here for both dimensions.
template <class T>
void PhysicsServerCore<T>::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

template <class T>
bool PhysicsServerCore<T>::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), false);
	return body->is_shape_set_as_trigger(p_shape_idx);
}

// Later entries move down an index here as well, so an index a caller kept from before may name
// another shape afterwards.
template <class T>
void PhysicsServerCore<T>::body_remove_shape(RID p_body, int p_shape_idx) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	if constexpr (T::server_checks_shape_index)
		ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->remove_shape(p_shape_idx);
}

template <class T>
void PhysicsServerCore<T>::body_clear_shapes(RID p_body) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->clear_shapes();
}

template <class T>
void PhysicsServerCore<T>::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_ID);
}

template <class T>
uint32_t PhysicsServerCore<T>::body_get_object_instance_ID(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
}

// Where T asks for it, the body is woken so that a sleeping one takes part in the step again under
// its new mask. body_set_collision_mask does the same.
template <class T>
void PhysicsServerCore<T>::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_layer_mask(p_mask);
	if constexpr (T::mask_change_wakes_body)
		body->wake_up();
}

template <class T>
void PhysicsServerCore<T>::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
	if constexpr (T::mask_change_wakes_body)
		body->wake_up();
}

// Both checks hold for every body parameter; none is let off the bound as the area's priority is.
template <class T>
void PhysicsServerCore<T>::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_COND(!physics_within_bound(p_value));
	body->set_param(p_param, p_value);
}

template <class T>
real_t PhysicsServerCore<T>::body_get_param(RID p_body, BodyParameter p_param) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_param(p_param);
}

// Only the transform is let off the bound, and it must still be finite. A sleeping or velocity
// state goes through both checks.
template <class T>
void PhysicsServerCore<T>::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_variant);
	// A place may lie anywhere; a velocity enters the step's products.
	if (p_state != Interface::BODY_STATE_TRANSFORM)
		ERR_FAIL_COND(!physics_within_bound(p_variant));
	body->set_state(p_state, p_variant);
}

template <class T>
Variant PhysicsServerCore<T>::body_get_state(RID p_body, BodyState p_state) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	return body->get_state(p_state);
}

// The waking comes last: a refused force returns earlier and leaves a sleeping body asleep, while
// an accepted one would have no effect on a body that sleeps on.
template <class T>
void PhysicsServerCore<T>::body_set_applied_force(RID p_body, const Vec &p_force) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_force);
	ERR_FAIL_COND(!physics_within_bound(p_force));
	body->set_applied_force(p_force);
	body->wake_up();
}

template <class T>
void PhysicsServerCore<T>::body_set_applied_torque(RID p_body, TorqueArg p_torque) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_torque);
	ERR_FAIL_COND(!physics_within_bound(p_torque));
	body->set_applied_torque(p_torque);
	body->wake_up();
}

// The position is checked here for size, the impulse only for finiteness; whether its effect stays
// within the bound is left to the body.
template <class T>
void PhysicsServerCore<T>::body_apply_impulse(RID p_body, const Vec &p_pos, const Vec &p_impulse) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NOT_FINITE(p_pos);
	ERR_FAIL_NOT_FINITE(p_impulse);
	ERR_FAIL_COND(!physics_within_bound(p_pos));
	// The call inside this check is also what applies the impulse, so it can't be dropped as a
	// mere test. When it answers false, the failure is reported and the body isn't woken.
	ERR_FAIL_COND(!body->apply_impulse_within_bound(p_pos, p_impulse));
	body->wake_up();
}

// The exception is stored on p_body alone; the other body only notes who excepts it. free() needs
// that note to find the bodies that name a freed one without searching them all. An RID that is no
// body is still stored, but has nowhere to leave a note.
template <class T>
void PhysicsServerCore<T>::body_add_collision_exception(RID p_body, RID p_body_b) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->add_excepted_by(p_body);
	body->wake_up();
}

// Takes back both halves that body_add_collision_exception wrote. Dropping only one would leave
// the two bodies' records in disagreement when either is freed.
template <class T>
void PhysicsServerCore<T>::body_remove_collision_exception(RID p_body, RID p_body_b) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_collision_exception(p_body_b);
	if (body_owner.owns(p_body_b))
		body_owner.get(p_body_b)->remove_excepted_by(p_body);
	body->wake_up();
}

// Appends to the caller's list without clearing it, so what the list held before stays at its
// front.
template <class T>
void PhysicsServerCore<T>::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NULL(p_exceptions);
	const VSet<RID> &exceptions = body->get_collision_exceptions();
	for (int i = 0; i < exceptions.size(); i++)
		p_exceptions->push_back(exceptions[i]);
}

template <class T>
void PhysicsServerCore<T>::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

// An unknown body answers -1, apart from 0, which a known body may answer.
template <class T>
int PhysicsServerCore<T>::body_get_max_contacts_reported(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

// The threshold is accepted for the interface's sake and kept nowhere.
template <class T>
void PhysicsServerCore<T>::body_set_contacts_reported_depth_treshold(RID p_body, float) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

template <class T>
float PhysicsServerCore<T>::body_get_contacts_reported_depth_treshold(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

template <class T>
void PhysicsServerCore<T>::body_set_omit_force_integration(RID p_body, bool p_omit) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_omit_force_integration(p_omit);
}

// Written straight to the body but read through T, since the dimensions may keep the flag
// differently.
template <class T>
bool PhysicsServerCore<T>::body_is_omitting_force_integration(RID p_body) const {
	const Body *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return T::omits_force_integration(body);
}

template <class T>
void PhysicsServerCore<T>::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	Body *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_force_integration_callback(p_receiver, p_method, p_udata);
}

/* Joints */

template <class T>
RID PhysicsServerCore<T>::_register_joint(Joint *p_joint) {
	// Registers a joint its caller has built. The joint must learn its RID here, because free() on
	// a body reads it from the joint to free the joint in turn.
	RID rid = joint_owner.make_rid(p_joint);
	p_joint->set_self(rid);
	return rid;
}

// An unknown joint answers JOINT_PIN, which real joints answer too, so the result alone doesn't
// prove that the joint exists.
template <class T>
auto PhysicsServerCore<T>::joint_get_type(RID p_joint) const -> JointType {
	const Joint *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

/* Freeing: each record is unlinked from everything that points at it before
 * it is deleted, so nothing keeps a pointer to a freed record. */

template <class T>
bool PhysicsServerCore<T>::held_by_a_space(RID_Owner<Space> &p_spaces, RID p_rid) {
	// Tells whether some space uses the RID as its default area or static body, by asking each
	// registered space. A space may have no default area, hence the null check before its RID is
	// read.
	List<RID> spaces;
	p_spaces.get_owned_list(&spaces);
	for (const List<RID>::Element *E = spaces.front(); E; E = E->next()) {
		const Space *space = p_spaces.get(E->get());
		if (space->get_default_area() && space->get_default_area()->get_self() == p_rid)
			return true;
		if constexpr (T::space_has_static_body) {
			if (space->get_static_global_body() == p_rid)
				return true;
		}
	}
	return false;
}

// Finds the record by asking each table in turn and undoes its links. It calls itself for what
// goes along: a body's joints, a space's default area and static body. In every branch the RID
// leaves its table just before the record is deleted, so a lookup can't return a deleted record.
template <class T>
void PhysicsServerCore<T>::free(RID p_rid) {
	if (shape_owner.owns(p_rid)) {
		Shape *shape = shape_owner.get(p_rid);
		// Each owner drops every entry that uses the shape, and with the
		// last one leaves the shape's owner map.
		while (shape->get_owners().size()) {
			auto *owner = shape->get_owners().front()->key();
			owner->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		// Where T ties these objects to their space, a caller can't free a space's static body on
		// its own. The space branch below clears its links first, so its own nested call passes
		// this check.
		if constexpr (T::space_objects_go_with_space)
			ERR_FAIL_COND(held_by_a_space(space_owner, p_rid));
		Body *body = body_owner.get(p_rid);
		// Leaving the space ends the broad-phase pairs and with them the
		// contact and area pairs.
		body->set_space(nullptr);
		// Gives up the body's use of its shapes. Otherwise a shape freed later would still list
		// this body as an owner and call remove_shape on deleted memory.
		body->clear_shapes();
		// Only joints are left linked once the body is out of its space.
		while (body->get_constraint_map().size()) {
			// Freeing the joint shortens this map, so the front is read anew on each pass.
			RID self = body->get_constraint_map().front()->key()->get_self();
			// A joint without an RID couldn't be freed, the map would never shrink and the loop
			// would never end.
			ERR_FAIL_COND(!self.is_valid());
			free(self);
		}
		// No other body keeps the freed one among its exceptions, and none
		// keeps a note of being among its exceptions.
		const VSet<RID> &excepted_by = body->get_excepted_by();
		// The records are changed directly, not through body_remove_collision_exception, which
		// would also edit this body's excepted_by set while it is being walked. No ownership check
		// is needed, since a body that is freed removes its own notes in the loop below.
		for (int i = 0; i < excepted_by.size(); i++)
			body_owner.get(excepted_by[i])->remove_collision_exception(p_rid);
		const VSet<RID> &exceptions = body->get_collision_exceptions();
		// This set may hold RIDs that were never bodies, or no longer are, as
		// body_add_collision_exception stores whatever it is given; so each is checked before use.
		for (int i = 0; i < exceptions.size(); i++)
			if (body_owner.owns(exceptions[i]))
				body_owner.get(exceptions[i])->remove_excepted_by(p_rid);
		body_owner.free(p_rid);
		memdelete(body);
	} else if (area_owner.owns(p_rid)) {
		if constexpr (T::space_objects_go_with_space)
			ERR_FAIL_COND(held_by_a_space(space_owner, p_rid));
		Area *area = area_owner.get(p_rid);
		// Read before the area leaves its space, as the area can't name the space afterwards.
		Space *space = area->get_space();
		area->set_space(nullptr);
		area->clear_shapes();
		// Applies when a default area is freed by its own RID: the space must not keep pointing at
		// it. When the space itself is being freed, that link is already cleared.
		if (space && space->get_default_area() == area)
			space->set_default_area(nullptr);
		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		Space *space = space_owner.get(p_rid);
		// Its bodies and areas stay registered, in no space.
		while (space->get_objects().size())
			space->get_objects().front()->get()->set_space(nullptr);
		// step() and flush_queries() walk this set and would otherwise reach the deleted space.
		active_spaces.erase(space);
		// The link is saved and then cleared before the area is freed, because the space is still
		// registered at that point and held_by_a_space would refuse the area. The static body is
		// handled the same way.
		Area *default_area = space->get_default_area();
		space->set_default_area(nullptr);
		RID static_global_body;
		if constexpr (T::space_has_static_body) {
			static_global_body = space->get_static_global_body();
			space->set_static_global_body(RID());
		}
		// Null when the default area was freed earlier by its own RID.
		if (default_area)
			free(default_area->get_self());
		if constexpr (T::space_has_static_body)
			free(static_global_body);
		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		// The joint leaves both bodies' constraint maps as it goes.
		Joint *joint = joint_owner.get(p_rid);
		joint_owner.free(p_rid);
		memdelete(joint);
	} else {
		// Reached for an empty RID, one already freed, or one that another server gave out;
		// nothing is changed.
		ERR_FAIL();
	}
}

/* The frame */

template <class T>
void PhysicsServerCore<T>::set_active(bool p_active) {
	// Switches step() and flush_queries() for the whole server. It leaves active_spaces alone, so
	// the same spaces go on when it is switched back.
	active = p_active;
}

// Prepares the server for stepping. The helpers are made only where missing, so a second init()
// doesn't leak them, and init() after finish() makes them anew.
template <class T>
void PhysicsServerCore<T>::init() {
	PhysicsRoom::next_step();
	server()->_on_init();
	iterations = 8;
	if (!step_solver)
		step_solver = memnew(Step);
	if (!direct_body_state)
		direct_body_state = memnew(DirectBodyState);
}

// Advances every active space by p_step seconds and sums their counts for get_process_info. An
// inactive server returns before the counts are reset, so they keep the values of the last step
// taken.
template <class T>
void PhysicsServerCore<T>::step(float p_step) {
	if (!active)
		return;
	PhysicsRoom::next_step();
	server()->_on_step();
	// Set before any space is stepped, so that code reading the step length from the shared body
	// state finds this step's value.
	if (direct_body_state)
		direct_body_state->step = p_step;
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (typename Set<Space *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space *space = E->get();
		if (step_solver)
			step_solver->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
}

// Lets each active space deliver its pending queries and callbacks, then, only while a profiler is
// listening, reports how long the work took.
template <class T>
void PhysicsServerCore<T>::flush_queries() {
	if (!active)
		return;
	server()->_on_flush();
	uint64_t time_beg = OS::get_singleton()->get_ticks_usec();

	// A callback may free or deactivate a space: walk a copy, and serve only
	// the spaces still active when their turn comes.
	Vector<Space *> spaces;
	for (typename Set<Space *>::Element *E = active_spaces.front(); E; E = E->next())
		spaces.push_back(E->get());
	for (int i = 0; i < spaces.size(); i++) {
		if (active_spaces.has(spaces[i]))
			spaces[i]->call_queries();
	}

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !debugger->is_profiling())
		return;

	// Sums each stage over the spaces still active now; one that a callback freed or deactivated
	// isn't counted.
	constexpr int stages = Space::ELAPSED_TIME_MAX;
	uint64_t total_time[stages] = {};
	for (typename Set<Space *>::Element *E = active_spaces.front(); E; E = E->next()) {
		for (int i = 0; i < stages; i++)
			total_time[i] += E->get()->get_elapsed_time(typename Space::ElapsedTime(i));
	}

	Array values;
	// Labels and times alternate, with one more pair for this flush. Were there 3 stages, the
	// array would hold 8 values: labels at 0, 2 and 4, times at 1, 3 and 5, and the flush at 6 and
	// 7.
	values.resize(stages * 2 + 2);
	for (int i = 0; i < stages; i++) {
		values[i * 2 + 0] = T::elapsed_time_labels[i];
		// Microseconds become seconds: 2500 is reported as 0.0025.
		values[i * 2 + 1] = double(total_time[i]) * 1e-6;
	}
	values[stages * 2 + 0] = "flush_queries";
	values[stages * 2 + 1] = double(OS::get_singleton()->get_ticks_usec() - time_beg) * 1e-6;

	debugger->add_profiling_frame_data(T::profile_name, values);
}

// Ends the server's work: the tables are handed over for the report of RIDs still owned, then the
// helpers go. Setting the pointers to null keeps the destructor from deleting them again and lets
// init() make new ones.
template <class T>
void PhysicsServerCore<T>::finish() {
	PhysicsRoom::release();
	server_report_owned_rids({ &shape_owner, &space_owner, &area_owner, &body_owner, &joint_owner }, T::report_name);
	if (step_solver)
		memdelete(step_solver);
	step_solver = nullptr;
	if (direct_body_state)
		memdelete(direct_body_state);
	direct_body_state = nullptr;
}

// Answers from the sums of the last step; it computes nothing itself. A value outside the three
// kinds, which a script can pass, answers 0.
template <class T>
int PhysicsServerCore<T>::get_process_info(ProcessInfo p_info) {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS: return active_objects;
		case INFO_COLLISION_PAIRS: return collision_pairs;
		case INFO_ISLAND_COUNT: return island_count;
	}
	return 0;
}

#endif // PHYSICS_SERVER_CORE_IMPL_H
