/* The 2D physics server: spaces, the frame protocol and the process
 * counters; the other objects are still handles. */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/script_debugger.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/server_rids.h"

char Physics2DServerSW::rid_tag = 0;
Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

Physics2DServerSW::Physics2DServerSW() {
	singletonsw = this;
	BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;
	// Read plainly: the model has no default of its own, and a missing
	// setting reads as 0.
	Globals *globals = Globals::get_singleton();
	int thread_model = globals ? int(globals->get("physics_2d/thread_model")) : 0;
	using_threads = thread_model == 2;
}

Physics2DServerSW::~Physics2DServerSW() {
	if (stepper)
		memdelete(stepper);
	if (direct_state)
		memdelete(direct_state);
	if (singletonsw == this)
		singletonsw = nullptr;
}

void Physics2DServerSW::_free_space(RID p_rid, Space2DSW *p_space) {
	active_spaces.erase(p_space);
	while (p_space->get_objects().size())
		p_space->get_objects().front()->get()->set_space(nullptr);
	Area2DSW *default_area = p_space->get_default_area();
	p_space->set_default_area(nullptr);
	memdelete(default_area);
	space_owner.free(p_rid);
	memdelete(p_space);
}

auto Physics2DServerSW::shape_create(ShapeType) -> RID {
	return _make_rid();
}
void Physics2DServerSW::shape_set_data(RID, const Variant &) {}
void Physics2DServerSW::shape_set_custom_solver_bias(RID, real_t) {}
auto Physics2DServerSW::shape_get_type(RID) const -> ShapeType {
	return ShapeType();
}
auto Physics2DServerSW::shape_get_data(RID) const -> Variant {
	return Variant();
}
auto Physics2DServerSW::shape_get_custom_solver_bias(RID) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::shape_collide(RID, const Matrix32 &, const Vector2 &, RID, const Matrix32 &, const Vector2 &, Vector2 *, int, int &) -> bool {
	return bool();
}
auto Physics2DServerSW::space_create() -> RID {
	Space2DSW *space = memnew(Space2DSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	Area2DSW *default_area = memnew(Area2DSW);
	space->set_default_area(default_area);
	default_area->set_space(space);
	return id;
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active)
		active_spaces.insert(space);
	else
		active_spaces.erase(space);
}

auto Physics2DServerSW::space_is_active(RID p_space) const -> bool {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

auto Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const -> real_t {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

auto Physics2DServerSW::space_get_direct_state(RID p_space) -> Physics2DDirectSpaceState * {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, NULL);
	// With the multi-threaded model scripts reach a space only inside the
	// sync window; with any model, never while its step runs.
	if ((using_threads && !doing_sync) || space->is_locked())
		ERR_FAIL_V(NULL);
	return space->get_direct_state();
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	ERR_FAIL_COND(p_max_contacts < 0 || p_max_contacts > PHYSICS_QUERY_MAX_RESULTS);
	space->set_debug_contacts(p_max_contacts);
}

auto Physics2DServerSW::space_get_contacts(RID p_space) const -> Vector<Vector2> {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

auto Physics2DServerSW::space_get_contact_count(RID p_space) const -> int {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

auto Physics2DServerSW::area_create() -> RID {
	return _make_rid();
}
void Physics2DServerSW::area_set_space(RID, RID) {}
auto Physics2DServerSW::area_get_space(RID) const -> RID {
	return RID();
}
void Physics2DServerSW::area_set_space_override_mode(RID, AreaSpaceOverrideMode) {}
auto Physics2DServerSW::area_get_space_override_mode(RID) const -> AreaSpaceOverrideMode {
	return AreaSpaceOverrideMode();
}
void Physics2DServerSW::area_add_shape(RID, RID, const Matrix32 &) {}
void Physics2DServerSW::area_set_shape(RID, int, RID) {}
void Physics2DServerSW::area_set_shape_transform(RID, int, const Matrix32 &) {}
auto Physics2DServerSW::area_get_shape_count(RID) const -> int {
	return int();
}
auto Physics2DServerSW::area_get_shape(RID, int) const -> RID {
	return RID();
}
auto Physics2DServerSW::area_get_shape_transform(RID, int) const -> Matrix32 {
	return Matrix32();
}
void Physics2DServerSW::area_remove_shape(RID, int) {}
void Physics2DServerSW::area_clear_shapes(RID) {}
void Physics2DServerSW::area_attach_object_instance_ID(RID, uint32_t) {}
auto Physics2DServerSW::area_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::area_set_param(RID, AreaParameter, const Variant &) {}
void Physics2DServerSW::area_set_transform(RID, const Matrix32 &) {}
auto Physics2DServerSW::area_get_param(RID, AreaParameter) const -> Variant {
	return Variant();
}
auto Physics2DServerSW::area_get_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void Physics2DServerSW::area_set_collision_mask(RID, uint32_t) {}
void Physics2DServerSW::area_set_layer_mask(RID, uint32_t) {}
void Physics2DServerSW::area_set_monitorable(RID, bool) {}
void Physics2DServerSW::area_set_pickable(RID, bool) {}
void Physics2DServerSW::area_set_monitor_callback(RID, Object *, const StringName &) {}
void Physics2DServerSW::area_set_area_monitor_callback(RID, Object *, const StringName &) {}
auto Physics2DServerSW::body_create(BodyMode, bool) -> RID {
	return _make_rid();
}
void Physics2DServerSW::body_set_space(RID, RID) {}
auto Physics2DServerSW::body_get_space(RID) const -> RID {
	return RID();
}
void Physics2DServerSW::body_set_mode(RID, BodyMode) {}
auto Physics2DServerSW::body_get_mode(RID) const -> BodyMode {
	return BodyMode();
}
void Physics2DServerSW::body_add_shape(RID, RID, const Matrix32 &) {}
void Physics2DServerSW::body_set_shape(RID, int, RID) {}
void Physics2DServerSW::body_set_shape_transform(RID, int, const Matrix32 &) {}
void Physics2DServerSW::body_set_shape_metadata(RID, int, const Variant &) {}
auto Physics2DServerSW::body_get_shape_count(RID) const -> int {
	return int();
}
auto Physics2DServerSW::body_get_shape(RID, int) const -> RID {
	return RID();
}
auto Physics2DServerSW::body_get_shape_transform(RID, int) const -> Matrix32 {
	return Matrix32();
}
auto Physics2DServerSW::body_get_shape_metadata(RID, int) const -> Variant {
	return Variant();
}
void Physics2DServerSW::body_set_shape_as_trigger(RID, int, bool) {}
auto Physics2DServerSW::body_is_shape_set_as_trigger(RID, int) const -> bool {
	return bool();
}
void Physics2DServerSW::body_remove_shape(RID, int) {}
void Physics2DServerSW::body_clear_shapes(RID) {}
void Physics2DServerSW::body_attach_object_instance_ID(RID, uint32_t) {}
auto Physics2DServerSW::body_get_object_instance_ID(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID, CCDMode) {}
auto Physics2DServerSW::body_get_continuous_collision_detection_mode(RID) const -> CCDMode {
	return CCDMode();
}
void Physics2DServerSW::body_set_layer_mask(RID, uint32_t) {}
auto Physics2DServerSW::body_get_layer_mask(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_collision_mask(RID, uint32_t) {}
auto Physics2DServerSW::body_get_collision_mask(RID) const -> uint32_t {
	return uint32_t();
}
void Physics2DServerSW::body_set_param(RID, BodyParameter, real_t) {}
auto Physics2DServerSW::body_get_param(RID, BodyParameter) const -> real_t {
	return real_t();
}
void Physics2DServerSW::body_set_state(RID, BodyState, const Variant &) {}
auto Physics2DServerSW::body_get_state(RID, BodyState) const -> Variant {
	return Variant();
}
void Physics2DServerSW::body_set_applied_force(RID, const Vector2 &) {}
auto Physics2DServerSW::body_get_applied_force(RID) const -> Vector2 {
	return Vector2();
}
void Physics2DServerSW::body_set_applied_torque(RID, real_t) {}
auto Physics2DServerSW::body_get_applied_torque(RID) const -> real_t {
	return real_t();
}
void Physics2DServerSW::body_add_force(RID, const Vector2 &, const Vector2 &) {}
void Physics2DServerSW::body_apply_impulse(RID, const Vector2 &, const Vector2 &) {}
void Physics2DServerSW::body_set_axis_velocity(RID, const Vector2 &) {}
void Physics2DServerSW::body_add_collision_exception(RID, RID) {}
void Physics2DServerSW::body_remove_collision_exception(RID, RID) {}
void Physics2DServerSW::body_get_collision_exceptions(RID, List<RID> *) {}
void Physics2DServerSW::body_set_max_contacts_reported(RID, int) {}
auto Physics2DServerSW::body_get_max_contacts_reported(RID) const -> int {
	return int();
}
void Physics2DServerSW::body_set_one_way_collision_direction(RID, const Vector2 &) {}
auto Physics2DServerSW::body_get_one_way_collision_direction(RID) const -> Vector2 {
	return Vector2();
}
void Physics2DServerSW::body_set_one_way_collision_max_depth(RID, float) {}
auto Physics2DServerSW::body_get_one_way_collision_max_depth(RID) const -> float {
	return float();
}
void Physics2DServerSW::body_set_contacts_reported_depth_treshold(RID, float) {}
auto Physics2DServerSW::body_get_contacts_reported_depth_treshold(RID) const -> float {
	return float();
}
void Physics2DServerSW::body_set_omit_force_integration(RID, bool) {}
auto Physics2DServerSW::body_is_omitting_force_integration(RID) const -> bool {
	return bool();
}
void Physics2DServerSW::body_set_force_integration_callback(RID, Object *, const StringName &, const Variant &) {}
auto Physics2DServerSW::body_collide_shape(RID, int, RID, const Matrix32 &, const Vector2 &, Vector2 *, int, int &) -> bool {
	return bool();
}
void Physics2DServerSW::body_set_pickable(RID, bool) {}
auto Physics2DServerSW::body_test_motion(RID, const Matrix32 &, const Vector2 &, float, MotionResult *) -> bool {
	return bool();
}
void Physics2DServerSW::joint_set_param(RID, JointParam, real_t) {}
auto Physics2DServerSW::joint_get_param(RID, JointParam) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::pin_joint_create(const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
auto Physics2DServerSW::groove_joint_create(const Vector2 &, const Vector2 &, const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
auto Physics2DServerSW::damped_spring_joint_create(const Vector2 &, const Vector2 &, RID, RID) -> RID {
	return _make_rid();
}
void Physics2DServerSW::pin_joint_set_param(RID, PinJointParam, real_t) {}
auto Physics2DServerSW::pin_joint_get_param(RID, PinJointParam) const -> real_t {
	return real_t();
}
void Physics2DServerSW::damped_string_joint_set_param(RID, DampedStringParam, real_t) {}
auto Physics2DServerSW::damped_string_joint_get_param(RID, DampedStringParam) const -> real_t {
	return real_t();
}
auto Physics2DServerSW::joint_get_type(RID) const -> JointType {
	return JointType();
}
void Physics2DServerSW::free(RID p_rid) {
	if (space_owner.owns(p_rid)) {
		_free_space(p_rid, space_owner.get(p_rid));
		return;
	}
	_free_rid(p_rid);
}

void Physics2DServerSW::set_active(bool p_active) {
	active = p_active;
}

void Physics2DServerSW::init() {
	doing_sync = false;
	iterations = 8;
	if (!stepper)
		stepper = memnew(Step2DSW);
	if (!direct_state)
		direct_state = memnew(Physics2DDirectBodyStateSW);
}

void Physics2DServerSW::step(float p_step) {
	if (!active)
		return;

	doing_sync = false;
	if (direct_state)
		direct_state->step = p_step;
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = E->get();
		if (stepper)
			stepper->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
	if (!active)
		return;

	uint64_t time_beg = OS::get_singleton()->get_ticks_usec();

	// A callback may free or deactivate a space: walk a copy, and serve only
	// the spaces still active when their turn comes.
	Vector<Space2DSW *> spaces;
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next())
		spaces.push_back(E->get());
	for (int i = 0; i < spaces.size(); i++) {
		if (active_spaces.has(spaces[i]))
			spaces[i]->call_queries();
	}

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !debugger->is_profiling())
		return;

	uint64_t total_time[Space2DSW::ELAPSED_TIME_MAX] = {};
	for (Set<Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
			total_time[i] += E->get()->get_elapsed_time(Space2DSW::ElapsedTime(i));
	}

	Array values;
	values.resize(Space2DSW::ELAPSED_TIME_MAX * 2 + 2);
	for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
		values[i * 2 + 0] = Space2DSW::elapsed_time_labels[i];
		values[i * 2 + 1] = total_time[i] * 1e-6;
	}
	values[Space2DSW::ELAPSED_TIME_MAX * 2 + 0] = "flush_queries";
	uint64_t time_end = OS::get_singleton()->get_ticks_usec();
	values[Space2DSW::ELAPSED_TIME_MAX * 2 + 1] = (time_end - time_beg) * 1e-6;

	debugger->add_profiling_frame_data("physics_2d", values);
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

void Physics2DServerSW::finish() {
	server_report_owned_rids({ &space_owner, &rids }, "Physics2DServer");
	if (stepper) {
		memdelete(stepper);
		stepper = nullptr;
	}
	if (direct_state) {
		memdelete(direct_state);
		direct_state = nullptr;
	}
}

auto Physics2DServerSW::get_process_info(ProcessInfo p_info) -> int {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_objects;
		case INFO_COLLISION_PAIRS:
			return collision_pairs;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}
