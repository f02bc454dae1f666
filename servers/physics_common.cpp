/* The exclude lists, the callback receiver by instance id, the life watch
 * and the room for new pairs shared by the physics servers. */
#include "servers/physics_common.h"

Set<RID> physics_exclude_set(const Vector<RID> &p_exclude) {
	Set<RID> exclude;
	const RID *rids = p_exclude.ptr();
	for (int i = 0; i < p_exclude.size(); i++)
		exclude.insert(rids[i]);
	return exclude;
}

Vector<RID> physics_exclude_list(const Set<RID> &p_exclude) {
	Vector<RID> list;
	// Sized before the loop, which writes through a raw pointer by index.
	list.resize(p_exclude.size());
	RID *rids = list.ptr();
	int i = 0;
	for (const Set<RID>::Element *E = p_exclude.front(); E; E = E->next())
		rids[i++] = E->get();
	return list;
}

// Each case converts to a concrete type, so overload resolution picks an inline check instead of
// this function again. An INT of 100000000 passes, 100000001 does not, and a REAL NaN fails
// because its comparisons are false.
bool physics_within_bound(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::INT: return physics_within_bound(double(int64_t(p_value)));
		case Variant::REAL: return physics_within_bound(double(p_value));
		case Variant::VECTOR2: return physics_within_bound(Vector2(p_value));
		case Variant::VECTOR3: return physics_within_bound(Vector3(p_value));
		default: return true;
	}
}

bool PhysicsRoom::out = false;
void *PhysicsRoom::reserve = nullptr;

void PhysicsRoom::ran_out(const char *p_function, const char *p_file, int p_line, const char *p_report) {
	if (out)
		return;
	out = true;
	// Let go before the report, so that whatever printing allocates can use the freed room.
	release();
	_err_print_error(p_function, p_file, p_line, p_report);
}

static bool _hold_reports(void *) {
	return false;
}

void PhysicsRoom::next_step() {
	if (!reserve && out) {
		// The failure that let the reserve go has reported: a retake that
		// still finds no room says nothing, and what prints in a step is its
		// own first failure.
		ReportGateScope quiet(_hold_reports, nullptr);
		reserve = Memory::alloc_static(RESERVE_BYTES, "physics room");
	} else if (!reserve) {
		// No failure is pending here, as on the first step or after a plain release(), so the
		// allocator may report this one.
		reserve = Memory::alloc_static(RESERVE_BYTES, "physics room");
	}
	if (!reserve) {
		// Still no room: new pairs stay held.
		out = true;
		return;
	}
	out = false;
}

void PhysicsRoom::release() {
	if (reserve)
		Memory::free_static(reserve);
	// Null makes a second release do nothing and tells next_step() to allocate again.
	reserve = nullptr;
}

void PhysicsCallback::set(Object *p_receiver, const StringName &p_method) {
	if (!p_receiver) {
		clear();
		return;
	}
	receiver_id = p_receiver->get_instance_ID();
	method = p_method;
}

void PhysicsCallback::clear() {
	receiver_id = 0;
	method = StringName();
}

Object *PhysicsCallback::get_receiver() const {
	return receiver_id ? ObjectDB::get_instance(receiver_id) : nullptr;
}

bool PhysicsCallback::call(const Variant **p_args, int p_argcount) {
	Object *receiver = get_receiver();
	if (!receiver) {
		clear();
		return false;
	}
	Variant::CallError ce;
	// The result says only that a live receiver was found: ce is not read, so a call that ends in
	// an error still returns true and the callback stays set.
	receiver->call(method, p_args, p_argcount, ce);
	return true;
}

bool PhysicsCallback::call_area_monitor(int p_status, const RID &p_other, uint32_t p_other_instance_id, int p_other_shape, int p_area_shape) {
	Variant status = p_status;
	Variant other = p_other;
	Variant other_id = p_other_instance_id;
	Variant other_shape = p_other_shape;
	Variant area_shape = p_area_shape;
	// Holds addresses of the locals above, which outlive the call.
	const Variant *args[5] = { &status, &other, &other_id, &other_shape, &area_shape };
	return call(args, 5);
}

bool PhysicsCallback::call_force_integration(Object *p_state, const Variant &p_user_data) {
	Variant state = p_state;
	const Variant *args[2] = { &state, &p_user_data };
	return call(args, p_user_data.get_type() == Variant::NIL ? 1 : 2);
}

PhysicsLifeWatch::~PhysicsLifeWatch() {
	// Marks nested walks from the innermost outwards. With alive false, a check's destructor
	// leaves watch->innermost alone, which matters because the watch is gone by the time those
	// stack frames unwind.
	for (PhysicsLifeCheck *check = innermost; check; check = check->outer)
		check->alive = false;
}
