/* Tween's records: the creation commands with their checks, the queue of
 * commands issued during a walk, removal, the flags and process mode, the
 * processing step with its per-type value arithmetic, seek and reset, and the
 * script interface. Every walk of the list raises iteration_depth; code it
 * calls out to (signal handlers, setters, methods, callbacks) may free the
 * driven object or the Tween itself, so objects are looked up again by id
 * after each call-out; the Tween is busy through its step, and when it is
 * freed meanwhile (its deletion put off to the step's end) the step ends.
 * Nothing of a gone object is kept past the next step: its records are
 * erased there, and a completion is erased by a flag on its record, not by
 * a look-up of its object (which may be gone by then). */
#include "scene/animation/tween.h"

#include <cmath>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

namespace {

/* Given values are taken as reals where they are integers. */
void int_to_real(Variant &r_value) {
	// Only INT is changed; a BOOL stays a BOOL. Without this a tween from 0 to 1 given as integers
	// would be truncated to 0 for nearly its whole run, instead of passing through 0.5.
	if (r_value.get_type() == Variant::INT)
		r_value = (real_t)r_value;
}

/* The position of the last non-NIL value, 0 when all are NIL. */
int last_given(const Variant *const *p_args, int p_count) {
	// NILs between given values are kept as arguments and only the trailing ones are dropped: (1,
	// NIL, 3, NIL, NIL) gives 3. A NIL meant as the last argument therefore can't be told from one
	// left out.
	int count = 0;
	for (int i = 0; i < p_count; i++) {
		if (p_args[i]->get_type() != Variant::NIL)
			count = i + 1;
	}
	return count;
}

} // namespace

Tween::~Tween() {
	pending_commands.clear();
	interpolations.clear();
}

/* Queue of commands */

void Tween::_add_pending_command(StringName p_key, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7, const Variant &p_arg8, const Variant &p_arg9, const Variant &p_arg10) {
	// Ten slots cover the widest commands queued here, the follow and targeting ones, which pass
	// nine arguments. A command with more would need another parameter and a larger array here and
	// in the replay.
	const Variant *given[10] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8, &p_arg9, &p_arg10 };
	// The entry is filled in place through the reference into the list, so it is already queued
	// while its arguments are being copied.
	PendingCommand &cmd = pending_commands.push_back(PendingCommand())->get();
	cmd.key = p_key;
	// The creation commands that take a delay pass it last, so their count is complete. The
	// callback commands may be cut short after the last given argument, and the defaults bound for
	// them fill the rest at the replay.
	cmd.args = last_given(given, 10);
	// Objects travel as object values, which name them by instance id: one
	// freed before the queue runs arrives as null and the command refuses it.
	for (int i = 0; i < cmd.args; i++)
		cmd.arg[i] = *given[i];
}

void Tween::_process_pending_commands() {
	// A step begun inside a walk (a handler that sends the Tween a process
	// notification) would queue each command again behind itself, for ever.
	if (pending_commands.empty() || iteration_depth > 0)
		return;
	// A command run here finds no walk in progress, so it queues nothing.
	for (List<PendingCommand>::Element *E = pending_commands.front(); E; E = E->next()) {
		// Entries run in the order they were issued, so records join the list in the order the
		// script asked for them.
		PendingCommand &cmd = E->get();
		const Variant *argptrs[10];
		for (int i = 0; i < cmd.args; i++)
			argptrs[i] = &cmd.arg[i];
		Variant::CallError error;
		// The command is found by its bound name, so the strings passed to _add_pending_command
		// must match those in _bind_methods. The result is not looked at here: a command that
		// fails its checks reports that itself and adds no record.
		call(cmd.key, argptrs, cmd.args, error);
	}
	// Cleared only after the walk, because the loop still needs each element to reach the next
	// one.
	pending_commands.clear();
}

/* Values */

bool Tween::_calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val) {
	// The end is converted to the start's type; each number is a plain
	// difference (a quaternion's is no rotation).
	const Variant &initial_val = p_initial_val;
	const Variant &final_val = p_final_val;
	Variant &delta_val = r_delta_val;
	// The start's type picks the case, so the creation commands compare the types of start and end
	// before a record gets this far.
	switch (initial_val.get_type()) {
		// A BOOL is taken as 0 or 1: false to true gives 1, true to false gives -1. The difference
		// is stored as an INT in both cases.
		case Variant::BOOL:
		case Variant::INT:
			delta_val = (int)final_val - (int)initial_val;
			break;
		case Variant::REAL:
			delta_val = (real_t)final_val - (real_t)initial_val;
			break;
		case Variant::VECTOR2:
			delta_val = (Vector2)final_val - (Vector2)initial_val;
			break;
		case Variant::VECTOR3:
			delta_val = (Vector3)final_val - (Vector3)initial_val;
			break;
		// Matrix and transform types are subtracted element by element, so the values between
		// start and end are blends of the elements and not a separate rotation and scale.
		case Variant::MATRIX32: {
			Matrix32 i = initial_val, f = final_val, d;
			for (int r = 0; r < 3; r++)
				d.elements[r] = f.elements[r] - i.elements[r];
			delta_val = d;
		} break;
		case Variant::QUAT: {
			Quat i = initial_val, f = final_val;
			delta_val = Quat(f.x - i.x, f.y - i.y, f.z - i.z, f.w - i.w);
		} break;
		case Variant::_AABB: {
			AABB i = initial_val, f = final_val;
			delta_val = AABB(f.pos - i.pos, f.size - i.size);
		} break;
		case Variant::MATRIX3: {
			Matrix3 i = initial_val, f = final_val, d;
			for (int r = 0; r < 3; r++)
				d.elements[r] = f.elements[r] - i.elements[r];
			delta_val = d;
		} break;
		case Variant::TRANSFORM: {
			Transform i = initial_val, f = final_val, d;
			for (int r = 0; r < 3; r++)
				d.basis.elements[r] = f.basis.elements[r] - i.basis.elements[r];
			d.origin = f.origin - i.origin;
			delta_val = d;
		} break;
		case Variant::COLOR: {
			Color i = initial_val, f = final_val;
			delta_val = Color(f.r - i.r, f.g - i.g, f.b - i.b, f.a - i.a);
		} break;
		// A type without a case, such as a string, leaves r_delta_val untouched. For the commands
		// that compute the difference at creation, the false result makes _add_record refuse the
		// record.
		default:
			ERR_PRINT("Invalid param type, except(int/real/vector2/vector/matrix/matrix32/quat/aabb/transform/color)");
			return false;
	}
	return true;
}

// Gives the value a record starts from. A targeting record reads it afresh from its source at each
// call; if the source is gone or the read fails, the error is reported and the value captured at
// creation stands in. The other kinds return the stored start.
Variant Tween::_get_initial_val(InterpolateData &p_data) {
	switch (p_data.kind) {
		case TARGETING_PROPERTY:
		case TARGETING_METHOD: {
			Object *object = ObjectDB::get_instance(p_data.target_id);
			ERR_FAIL_COND_TEXT_V(object == nullptr, "object == __null", p_data.initial_val);
			Variant initial_val;
			if (p_data.kind == TARGETING_PROPERTY) {
				bool valid = false;
				initial_val = object->get(p_data.target_key, &valid);
				ERR_FAIL_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				// This runs script code, which may free objects or the Tween. The record itself
				// stays valid, since records are not erased while a walk is under way.
				initial_val = object->call(p_data.target_key, nullptr, 0, error);
				ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			return initial_val;
		}
		default:
			return p_data.initial_val;
	}
}

// Gives the distance from start to end as a reference into the record. Follow and targeting
// records recompute it on each call, because one of their ends moves; the others return what was
// computed once at creation.
const Variant &Tween::_get_delta_val(InterpolateData &p_data) {
	switch (p_data.kind) {
		case FOLLOW_PROPERTY:
		case FOLLOW_METHOD: {
			Object *target = ObjectDB::get_instance(p_data.target_id);
			ERR_FAIL_COND_TEXT_V(target == nullptr, "target == __null", p_data.initial_val);
			Variant final_val;
			if (p_data.kind == FOLLOW_PROPERTY) {
				bool valid = false;
				final_val = target->get(p_data.target_key, &valid);
				ERR_FAIL_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				final_val = target->call(p_data.target_key, nullptr, 0, error);
				ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			// The stored start was converted at creation, so the target's integer must be
			// converted too, or the two ends would differ in type.
			int_to_real(final_val);
			// The start stays fixed and the end moves with the target. With a start of 0 and the
			// target at 10, a linear record halfway through gives 5; if the target has moved to 20
			// by then, it gives 10.
			_calc_delta_val(p_data.initial_val, final_val, p_data.delta_val);
			return p_data.delta_val;
		}
		case TARGETING_PROPERTY:
		case TARGETING_METHOD: {
			// Here the end is fixed and the start moves. With an end of 10 and a source now at 4
			// the distance is 6, so halfway gives 7, and the record still arrives at 10 whatever
			// the source does.
			Variant initial_val = _get_initial_val(p_data);
			int_to_real(initial_val);
			_calc_delta_val(initial_val, p_data.final_val, p_data.delta_val);
			return p_data.delta_val;
		}
		default:
			return p_data.delta_val;
	}
}

// Computes the record's value for its present elapsed time by easing each number of the value
// separately, from its start over its distance. It changes neither elapsed nor finish; callers set
// those first.
Variant Tween::_run_equation(InterpolateData &p_data) {
	// Only a targeting record's start is computed; the others are read in place.
	Variant live_initial_val;
	const bool targeting = p_data.kind == TARGETING_PROPERTY || p_data.kind == TARGETING_METHOD;
	// A targeting source is read twice for one value, here for the start and again in
	// _get_delta_val for the distance, so a source method is called twice per step.
	if (targeting)
		live_initial_val = _get_initial_val(p_data);
	const Variant &initial_val = targeting ? live_initial_val : p_data.initial_val;
	const Variant &delta_val = _get_delta_val(p_data);
	const TransitionType trans = p_data.trans_type;
	const EaseType ease = p_data.ease_type;
	// The delay is not part of the curve. With a delay of 1 and a duration of 2, an elapsed time
	// of 1.5 gives t = 0.5. The callers skip records still in their delay and clamp elapsed at the
	// end, which keeps t within the duration.
	const real_t t = p_data.elapsed - p_data.delay;
	// Greater than zero here: TWEEN_CHECK_CURVE demands it, and callback records, which may have a
	// duration of 0, never reach this method.
	const real_t d = p_data.times_in_sec;
	// Binds the curve and the time once, so that the cases below need only name a start and a
	// distance per component. It calls the overload that works on plain numbers.
	auto E = [trans, ease, t, d](real_t p_b, real_t p_c) { return _run_equation(trans, ease, t, p_b, p_c, d); };

	switch (initial_val.get_type()) {
		case Variant::BOOL:
			// The eased number between 0 and 1 becomes true from one half upwards. A linear change
			// from false to true over 2 seconds switches at 1 second.
			return E((real_t)initial_val, (real_t)delta_val) >= 0.5;
		// Creation turns integers into reals, so this case is met when a targeting record's source
		// reads back an integer. The fraction is cut off, and the driven object receives an
		// integer as well.
		case Variant::INT:
			return (int)E((int)initial_val, (int)delta_val);
		case Variant::REAL:
			return E((real_t)initial_val, (real_t)delta_val);
		case Variant::VECTOR2: {
			Vector2 b = initial_val, c = delta_val;
			return Vector2(E(b.x, c.x), E(b.y, c.y));
		}
		case Variant::VECTOR3: {
			Vector3 b = initial_val, c = delta_val;
			return Vector3(E(b.x, c.x), E(b.y, c.y), E(b.z, c.z));
		}
		case Variant::MATRIX32: {
			Matrix32 b = initial_val, c = delta_val, r;
			for (int i = 0; i < 3; i++)
				r.elements[i] = Vector2(E(b.elements[i].x, c.elements[i].x), E(b.elements[i].y, c.elements[i].y));
			return r;
		}
		// The four components are eased one by one, so a quaternion between the two ends need not
		// have unit length.
		case Variant::QUAT: {
			Quat b = initial_val, c = delta_val;
			return Quat(E(b.x, c.x), E(b.y, c.y), E(b.z, c.z), E(b.w, c.w));
		}
		case Variant::_AABB: {
			AABB b = initial_val, c = delta_val;
			return AABB(Vector3(E(b.pos.x, c.pos.x), E(b.pos.y, c.pos.y), E(b.pos.z, c.pos.z)),
			        Vector3(E(b.size.x, c.size.x), E(b.size.y, c.size.y), E(b.size.z, c.size.z)));
		}
		case Variant::MATRIX3: {
			Matrix3 b = initial_val, c = delta_val, r;
			for (int i = 0; i < 3; i++)
				r.elements[i] = Vector3(E(b.elements[i].x, c.elements[i].x), E(b.elements[i].y, c.elements[i].y), E(b.elements[i].z, c.elements[i].z));
			return r;
		}
		case Variant::TRANSFORM: {
			Transform b = initial_val, c = delta_val, r;
			for (int i = 0; i < 3; i++) {
				const Vector3 &bi = b.basis.elements[i];
				const Vector3 &ci = c.basis.elements[i];
				r.basis.elements[i] = Vector3(E(bi.x, ci.x), E(bi.y, ci.y), E(bi.z, ci.z));
			}
			r.origin = Vector3(E(b.origin.x, c.origin.x), E(b.origin.y, c.origin.y), E(b.origin.z, c.origin.z));
			return r;
		}
		case Variant::COLOR: {
			Color b = initial_val, c = delta_val;
			return Color(E(b.r, c.r), E(b.g, c.g), E(b.b, c.b), E(b.a, c.a));
		}
		default:
			return Variant();
	}
}

// For callers that hold no object pointer. The look-up by id reports a freed object and returns
// false instead of touching it.
bool Tween::_apply_tween_value(InterpolateData &p_data, const Variant &p_value) {
	Object *object = ObjectDB::get_instance(p_data.object_id);
	ERR_FAIL_COND_TEXT_V(object == nullptr, "object == __null", false);
	return _apply_to(object, p_data, p_value);
}

// For callers that have just looked the object up. It returns whether the setter or method
// accepted the value; the step, seek and reset do not act on that result.
bool Tween::_apply_to(Object *p_object, const InterpolateData &p_data, const Variant &p_value) {
	switch (p_data.kind) {
		case INTERPOLATE_PROPERTY:
		case FOLLOW_PROPERTY:
		case TARGETING_PROPERTY: {
			bool valid = false;
			p_object->set(p_data.key, p_value, &valid);
			return valid;
		}
		case INTERPOLATE_METHOD:
		case FOLLOW_METHOD:
		case TARGETING_METHOD: {
			Variant::CallError error;
			// A NIL value calls the method with no arguments at all, not with one null argument.
			if (p_value.get_type() != Variant::NIL) {
				const Variant *args[1] = { &p_value };
				p_object->call(p_data.key, args, 1, error);
			} else {
				p_object->call(p_data.key, nullptr, 0, error);
			}
			return error.error == Variant::CallError::CALL_OK;
		}
		// A callback has no value to apply, so the step's start and the resets can pass a callback
		// record through here without effect.
		case INTERPOLATE_CALLBACK:
			break;
	}
	return true;
}

/* Stepping */

void Tween::_make_removal_due(InterpolateData &p_data) {
	// The element is only marked, since the walk that calls this still holds it. _erase_spent, or
	// a later step that meets the record, takes it out of the list.
	p_data.removal_due = true;
	p_data.active = false; // so that the step's common path need not test the flag
}

bool Tween::_is_spent(const InterpolateData &p_data, const Object *p_object) {
	// A record is spent when its driven object is gone, when it has completed, or when the second
	// object it reads from is gone. A target_id of 0 means there is no second object, so that
	// look-up is skipped.
	return p_object == nullptr || p_data.removal_due || (p_data.target_id != 0 && !ObjectDB::get_instance(p_data.target_id));
}

// Call this only while no walk holds an element of the list, as it may erase that very element.
// The callers check iteration_depth first.
void Tween::_erase_spent() {
	List<InterpolateData>::Element *next = nullptr;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = next) {
		// Taken before the erase, which frees E and its link to the next element.
		next = E->next();
		if (_is_spent(E->get(), ObjectDB::get_instance(E->get().object_id)))
			interpolations.erase(E);
	}
}

// Advances the list by one frame: queued commands become records, a finished repeat is rewound,
// then each running record moves on, emits its signals and applies its value. Records that
// complete are marked on the way and erased later.
void Tween::_tween_process(float p_delta) {
	// Must come before the walk raises iteration_depth, or the queue would refuse to run. Records
	// created here take part in this same step.
	_process_pending_commands();
	if (speed == 0) {
		// No time passes, but nothing of a gone object stays.
		if (iteration_depth == 0)
			_erase_spent();
		return;
	}
	// The frame time scaled by the speed: 0.1 seconds at speed 2 advances the records by 0.2. A
	// negative speed moves elapsed backwards.
	const real_t step = p_delta * speed;
	// A handler may free this Tween: it is busy through the step, so its
	// deletion waits, and the step ends there.
	ObjectBusy busy(this);
	// Raises the depth for the length of the step and lowers it on whichever return is taken,
	// including those hidden in the macro below. It is declared after busy and so destroyed before
	// it: the depth is restored while the Tween still exists.
	struct Walk {
		int32_t &depth;
		explicit Walk(int32_t &p_depth)
		    : depth(p_depth) { depth++; }
		~Walk() { depth--; }
	} walk(iteration_depth);
	// Only the outermost walk erases (a nested one has its caller's element
	// in hand), and only the record it holds, before any call-out for it.
	const bool may_erase = iteration_depth == 1;
	// Collects completions over the whole walk, so that one message after the loop serves them
	// all.
	bool completed = false;
// Placed after call-outs within the step. Going on with a Tween whose deletion is pending would
// emit further signals and apply further values on its behalf.
#define TWEEN_RETURN_IF_FREED()           \
	if (unlikely(_is_deletion_put_off())) \
	return

	// Repeat rewinds the list as a whole, when its last record has finished, not each record by
	// itself. With durations of 1 and 3, the first waits 2 seconds for the second.
	if (repeat) {
		bool all_finished = true;
		for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
			// Stopped records count as well: one that was stopped before its end keeps the others
			// from being rewound.
			if (!E->get().finish) {
				all_finished = false;
				break;
			}
		}
		if (all_finished) {
			if (may_erase)
				_erase_spent(); // else reset_all would report their gone objects
			reset_all();
		}
	}

	const SceneStringNames *names = SceneStringNames::get_singleton();
	// No call-out erases or appends (see the guard), so the next element
	// stays valid through the record's step.
	List<InterpolateData>::Element *next = nullptr;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = next) {
		next = E->next();
		// A reference, not a copy: what a handler changes through stop, seek or reset shows up in
		// the tests further down.
		InterpolateData &data = E->get();
		Object *object = ObjectDB::get_instance(data.object_id);
		// One test on the common path, a running record of one object (a
		// record whose removal is due is inactive too).
		if (unlikely(object == nullptr || !data.active || data.finish || data.target_id != 0)) {
			if (_is_spent(data, object)) {
				// A nested step leaves the record in place and merely skips it; the outermost walk
				// or a later step erases it.
				if (may_erase)
					interpolations.erase(E);
				continue;
			}
			// A finished record need not be due for removal: under repeat it waits for the rewind,
			// and seek sets finish without completing the record. Such records stay in the list
			// and are passed over.
			if (!data.active || data.finish)
				continue;
		}

		// Kept to recognise the step in which the record leaves its delay.
		const real_t previous = data.elapsed;
		data.elapsed += step;
		// Time is counted during the delay too. With a delay of 1 and steps of 0.4, the record
		// waits at 0.4 and 0.8 and starts at 1.2.
		if (data.delay > data.elapsed)
			continue;

		// After each call-out (a handler, a setter, a method) the object is
		// looked up again by its id: the code called may have freed it.
		if (previous <= data.delay) {
			emit_signal(names->tween_start, object, data.key_value);
			TWEEN_RETURN_IF_FREED();
			// The exact start value is set before the first eased one, so the setter or method
			// runs twice in this step. For a targeting record this is the value captured at
			// creation.
			_apply_tween_value(data, data.initial_val);
			TWEEN_RETURN_IF_FREED();
			object = ObjectDB::get_instance(data.object_id);
		}

		// The overshoot is cut off so that the last value is computed at the exact end: a duration
		// of 1 reached at 1.05 is evaluated at 1. Landing precisely on the end does not finish the
		// record yet; the next step forward does.
		if (data.elapsed > data.delay + data.times_in_sec) {
			data.elapsed = data.delay + data.times_in_sec;
			data.finish = true;
		}

		// A callback record is a timer: nothing happens until its duration is over, then the
		// method is called once. It skips the rest of the loop, so it emits neither tween_step nor
		// tween_complete.
		if (data.kind == INTERPOLATE_CALLBACK) {
			if (!data.finish)
				continue;
			// A tween_start handler may have freed the object earlier in this step. The record is
			// completed below all the same.
			if (object) {
				if (data.deferred) {
					// call_deferred is given five values, and those beyond args stay NIL. The
					// method does not run here, so no check for a freed Tween is needed after it.
					Variant a[5];
					for (int i = 0; i < data.args; i++)
						a[i] = data.arg[i];
					object->call_deferred(data.key, a[0], a[1], a[2], a[3], a[4]);
				} else {
					const Variant *argptrs[5];
					for (int i = 0; i < data.args; i++)
						argptrs[i] = &data.arg[i];
					Variant::CallError error;
					object->call(data.key, argptrs, data.args, error);
					TWEEN_RETURN_IF_FREED();
					object = ObjectDB::get_instance(data.object_id);
				}
			}
			// Under repeat the record stays in the list as finished, so that reset_all can rewind
			// it with the others.
			if (!repeat) {
				_make_removal_due(data);
				completed = true;
			}
			continue;
		}

		// Follow and targeting records remain here, as callbacks have left the loop body above.
		// Plain interpolations compute their value from stored numbers, without running outside
		// code, and can skip the look-up.
		const bool reads_a_source = data.kind != INTERPOLATE_PROPERTY && data.kind != INTERPOLATE_METHOD;
		Variant result = _run_equation(data);
		if (reads_a_source) {
			// a method read by a follow or targeting record is a call-out too
			TWEEN_RETURN_IF_FREED();
			object = ObjectDB::get_instance(data.object_id);
		}
		// Sent before the value is applied: a handler that reads the object still sees the old
		// value, while the new one is in the last argument.
		emit_signal(names->tween_step, Variant(object), data.key_value, data.elapsed, result);
		TWEEN_RETURN_IF_FREED();
		object = ObjectDB::get_instance(data.object_id);
		if (object)
			_apply_to(object, data, result);
		else
			_apply_tween_value(data, result); // reports the freed object
		TWEEN_RETURN_IF_FREED();

		// Tested after the value is applied, so a tween_complete handler finds the object at its
		// end value. The flag is read from the record again, as a handler may have cleared it with
		// reset or seek, in which case the record runs on.
		if (data.finish) {
			// freed by the setter or a handler: the signal carries a null object
			object = ObjectDB::get_instance(data.object_id);
			emit_signal(names->tween_complete, Variant(object), data.key_value);
			TWEEN_RETURN_IF_FREED();
			if (!repeat) {
				_make_removal_due(data);
				completed = true;
			}
		}
	}
#undef TWEEN_RETURN_IF_FREED
	// One message for all of them, and one at a time: the engine's own
	// update, outside the queue's count, as one per record would fill it.
	if (completed && !erase_spent_queued)
		erase_spent_queued = MessageQueue::get_singleton()->push_update_notification(this, NOTIFICATION_ERASE_SPENT) == OK;
}

// Moves all records to one time and applies their values, without emitting signals. Stopped
// records are moved too, and whether a record is active does not change.
bool Tween::seek(real_t p_time) {
	ObjectBusy busy(this); // the setters may free it
	// Commands that handlers or setters issue meanwhile are queued or deferred, as in a step. No
	// early return lies between this line and the decrement, so plain counting is enough.
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = p_time;
		// The record goes back to waiting and its object keeps the value it has; the start value
		// is applied when a step passes the delay.
		if (data.delay > p_time) {
			data.finish = false;
			continue;
		}
		// Times past the end are pulled back to it. With a delay of 1 and a duration of 2, seek(2)
		// evaluates the curve at t = 1, and seek(5) stores an elapsed time of 3 and marks the
		// record finished.
		if (p_time >= data.delay + data.times_in_sec) {
			data.elapsed = data.delay + data.times_in_sec;
			data.finish = true;
		} else {
			data.finish = false;
		}
		// Seeking beyond a callback's time marks it finished without calling it, and later steps
		// pass it over until it is rewound.
		if (data.kind == INTERPOLATE_CALLBACK)
			continue;
		Variant result = _run_equation(data);
		_apply_tween_value(data, result);
	}
	iteration_depth--;
	return true;
}

// Rewinds the matching records to time 0. It leaves active alone, so a stopped record is rewound
// but stays stopped.
bool Tween::reset(Object *p_object, String p_key) {
	ObjectBusy busy(this); // the setters may free it
	// Converted once before the loop, so that _matches compares two StringNames for each record.
	const StringName key = p_key;
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (!_matches(data, p_object, key))
			continue;
		data.elapsed = 0;
		data.finish = false;
		// A record with a delay has not begun at time 0. Its object keeps the present value until
		// a step gets past the delay.
		if (data.delay == 0)
			_apply_tween_value(data, data.initial_val);
	}
	iteration_depth--;
	return true;
}

// The same rewind for the whole list. The step uses it too, to begin the next round of a repeat.
bool Tween::reset_all() {
	ObjectBusy busy(this); // the setters may free it
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = 0;
		data.finish = false;
		if (data.delay == 0)
			_apply_tween_value(data, data.initial_val);
	}
	iteration_depth--;
	return true;
}

/* Flags and process mode */

void Tween::_set_process(bool p_process, bool p_force) {
	// processing records that stepping is wanted, while the engine delivers it only if active is
	// set too. p_force is for set_active, where processing is unchanged but the result must be
	// worked out again.
	if (processing == p_process && !p_force)
		return;
	// Only the present mode's engine callback is touched. Whoever changes the mode must switch the
	// old one off first, as set_tween_process_mode does.
	switch (tween_process_mode) {
		case TWEEN_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case TWEEN_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

void Tween::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	// Passes the present wish back unchanged, so stepping resumes on activation only if it was
	// wanted before.
	_set_process(processing, true);
}

void Tween::set_speed(float p_speed) {
	// A NaN or infinite factor would poison every record's time for good.
	ERR_FAIL_COND(!std::isfinite(p_speed));
	speed = p_speed;
}

void Tween::set_tween_process_mode(TweenProcessMode p_mode) {
	if (tween_process_mode == p_mode)
		return;
	if (processing) {
		// The order matters: off while the old mode is still set, then the new mode, then on.
		// Changing the mode first would leave the old callback running.
		_set_process(false);
		tween_process_mode = p_mode;
		_set_process(true);
	} else {
		tween_process_mode = p_mode;
	}
}

void Tween::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Stops the records as well as the Tween. After it enters the tree again, start alone
			// does not move them; resume or resume_all does.
			stop_all();
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			// A process notification of the other kind is ignored, so a record does not advance
			// twice in one frame.
			if (tween_process_mode != TWEEN_PROCESS_IDLE && processing)
				_tween_process(get_fixed_process_delta_time());
		} break;
		case NOTIFICATION_PROCESS: {
			if (tween_process_mode != TWEEN_PROCESS_FIXED && processing)
				_tween_process(get_process_delta_time());
		} break;
		case NOTIFICATION_ERASE_SPENT: {
			// Lowered before the erasing is attempted, so that a later completion can queue a new
			// message even if this one comes during a walk.
			erase_spent_queued = false;
			// Inside a walk (a flush run by a handler) the step erases them.
			if (iteration_depth == 0)
				_erase_spent();
		} break;
	}
}

/* List-wide commands */

bool Tween::_matches(const InterpolateData &p_data, const Object *p_object, const StringName &p_key) {
	// Ids are never reused, so a record of a freed object matches nothing.
	return p_object && p_data.object_id == p_object->get_instance_ID() && (p_key == StringName() || p_data.key == p_key);
}

// Switches on the Tween, not its records: new ones are created active, while stopped ones stay
// stopped until resumed.
bool Tween::start() {
	if (!active)
		set_active(true);
	_set_process(true);
	return true;
}

// Pauses the matching records only. They keep their elapsed time, so resume carries on where they
// stopped, and the Tween goes on stepping the others.
bool Tween::stop(Object *p_object, String p_key) {
	const StringName key = p_key;
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		if (_matches(E->get(), p_object, key))
			E->get().active = false;
	}
	iteration_depth--;
	return true;
}

// Pauses the records and turns off the Tween's own stepping. Nothing is removed, and elapsed times
// are kept for resume_all.
bool Tween::stop_all() {
	if (active)
		set_active(false);
	_set_process(false);
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next())
		E->get().active = false;
	iteration_depth--;
	return true;
}

bool Tween::resume(Object *p_object, String p_key) {
	if (!active)
		set_active(true);
	_set_process(true);
	const StringName key = p_key;
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		// A completed record that still awaits its removal must stay inactive. The step relies on
		// that: its common path tests active and not removal_due.
		if (_matches(E->get(), p_object, key) && !E->get().removal_due)
			E->get().active = true;
	}
	iteration_depth--;
	return true;
}

bool Tween::resume_all() {
	if (!active)
		set_active(true);
	_set_process(true);
	iteration_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next())
		E->get().active = !E->get().removal_due;
	iteration_depth--;
	return true;
}

// The true says only that the request was taken. It is returned also when nothing matched or the
// removal was put off.
bool Tween::remove(Object *p_object, String p_key) {
	_remove(p_object, p_key, false);
	return true;
}

void Tween::_remove(Object *p_object, String p_key, bool p_first_only) {
	// A walk in progress may hold the very element that would be erased. The deferred call repeats
	// this test when it runs, and could be put off again.
	if (iteration_depth > 0) {
		call_deferred("_remove", Variant(p_object), p_key, p_first_only);
		return;
	}
	const StringName key = p_key;
	// Matches are gathered first and erased afterwards, so the search never steps on from an
	// erased element. The gathered pointers stay good because erasing one list element does not
	// move the others.
	List<List<InterpolateData>::Element *> doomed;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		if (!_matches(E->get(), p_object, key))
			continue;
		doomed.push_back(E);
		if (p_first_only)
			break;
	}
	for (List<List<InterpolateData>::Element *>::Element *E = doomed.front(); E; E = E->next())
		interpolations.erase(E->get());
}

bool Tween::remove_all() {
	// The whole command is put off, not just the clearing, so the Tween stays active until the
	// deferred call runs.
	if (iteration_depth > 0) {
		call_deferred("remove_all");
		return true;
	}
	if (active)
		set_active(false);
	_set_process(false);
	interpolations.clear();
	return true;
}

// The largest elapsed time in the list, delays included, or 0 when there are no records. Completed
// records no longer count once they are erased.
real_t Tween::tell() const {
	real_t pos = 0;
	for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next())
		pos = MAX(pos, E->get().elapsed);
	return pos;
}

real_t Tween::get_runtime() const {
	real_t runtime = 0;
	for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		const InterpolateData &data = E->get();
		runtime = MAX(runtime, data.delay + data.times_in_sec);
	}
	return runtime;
}

/* Creation commands. Each names its own checks, so its reports carry its name.
 * Durations and delays must be finite: a NaN passes "<= 0" and "< 0" alike
 * and would make every eased value NaN. */

bool Tween::_add_record(InterpolateData &p_data, bool p_compute_delta) {
	// Interpolate and targeting records compute the distance now, which also proves that their
	// type can be tweened. Follow records get it at each step, and callbacks have none.
	if (p_compute_delta && !_calc_delta_val(p_data.initial_val, p_data.final_val, p_data.delta_val))
		return false;
	interpolations.push_back(p_data);
	return true;
}

// Uses the parameter names of the command it stands in, so a command must keep these names. The
// casts to unsigned let one comparison cover both ends of the range: -1 becomes a huge number and
// is refused. A delay of 0 is accepted, a duration of 0 is not.
#define TWEEN_CHECK_CURVE()                                                                                                \
	ERR_FAIL_COND_TEXT_V(!(p_times_in_sec > 0) || !std::isfinite(p_times_in_sec), "p_times_in_sec <= 0", false);           \
	ERR_FAIL_COND_TEXT_V((unsigned)p_trans_type >= TRANS_COUNT, "p_trans_type < 0 || p_trans_type >= TRANS_COUNT", false); \
	ERR_FAIL_COND_TEXT_V((unsigned)p_ease_type >= EASE_COUNT, "p_ease_type < 0 || p_ease_type >= EASE_COUNT", false);      \
	ERR_FAIL_COND_TEXT_V(!(p_delay >= 0) || !std::isfinite(p_delay), "p_delay < 0", false)

// Fills the fields common to all kinds, with the record active and at time 0. The caller must have
// checked that p_object is not null, and adds the values, the second object or the callback
// arguments itself.
Tween::InterpolateData Tween::_new_record(InterpolateKind p_kind, Object *p_object, const String &p_key, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	InterpolateData data;
	data.active = true;
	data.kind = p_kind;
	data.finish = false;
	data.elapsed = 0;
	data.object_id = p_object->get_instance_ID();
	data.key = p_key;
	// The same key as a Variant, made once here so that the signals of each step need no
	// conversion.
	data.key_value = p_key;
	data.times_in_sec = p_times_in_sec;
	data.trans_type = p_trans_type;
	data.ease_type = p_ease_type;
	data.delay = p_delay;
	return data;
}

bool Tween::interpolate_property(Object *p_object, String p_property, Variant p_initial_val, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	// Appending now would change the list under a walk. For a queued command true means only that
	// it was taken; its checks run, and may refuse it, when the queue is processed.
	if (iteration_depth > 0) {
		_add_pending_command("interpolate_property", p_object, p_property, p_initial_val, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	// Done before the type check, so a start of 0 and an end of 2.5 count as the same type.
	int_to_real(p_initial_val);
	int_to_real(p_final_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_V(p_initial_val.get_type() != p_final_val.get_type(), false);
	TWEEN_CHECK_CURVE();
	bool prop_valid = false;
	// The value read is thrown away; the call only shows whether the property exists.
	p_object->get(p_property, &prop_valid);
	ERR_FAIL_COND_V(!prop_valid, false);

	InterpolateData data = _new_record(INTERPOLATE_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	return _add_record(data, true);
}

bool Tween::interpolate_method(Object *p_object, String p_method, Variant p_initial_val, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	if (iteration_depth > 0) {
		_add_pending_command("interpolate_method", p_object, p_method, p_initial_val, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	int_to_real(p_initial_val);
	int_to_real(p_final_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_V(p_initial_val.get_type() != p_final_val.get_type(), false);
	TWEEN_CHECK_CURVE();
	// Only the method's existence is checked. Whether it accepts the value shows at the first
	// call.
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);

	InterpolateData data = _new_record(INTERPOLATE_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	return _add_record(data, true);
}

// Calls a method once after p_times_in_sec. The time is stored as the record's duration, with no
// delay, so the step fires the callback when the record finishes.
bool Tween::interpolate_callback(Object *p_object, real_t p_times_in_sec, String p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	if (iteration_depth > 0) {
		_add_pending_command("interpolate_callback", p_object, p_times_in_sec, p_callback, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
		return true;
	}
	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	// Zero is allowed here, unlike for curves, because no easing is computed over this duration.
	// Such a callback fires in the first step that moves time forward.
	ERR_FAIL_COND_TEXT_V(!(p_times_in_sec >= 0) || !std::isfinite(p_times_in_sec), "p_times_in_sec < 0", false);
	ERR_FAIL_COND_V(!p_object->has_method(p_callback), false);

	// The linear curve and ease are mere fillers, since a callback record is never eased.
	InterpolateData data = _new_record(INTERPOLATE_CALLBACK, p_object, p_callback, p_times_in_sec, TRANS_LINEAR, EASE_IN, 0);
	data.deferred = false;
	const Variant *given[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	data.args = last_given(given, 5);
	for (int i = 0; i < data.args; i++)
		data.arg[i] = *given[i];
	return _add_record(data, false);
}

bool Tween::interpolate_deferred_callback(Object *p_object, real_t p_times_in_sec, String p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	if (iteration_depth > 0) {
		_add_pending_command("interpolate_deferred_callback", p_object, p_times_in_sec, p_callback, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
		return true;
	}
	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_TEXT_V(!(p_times_in_sec >= 0) || !std::isfinite(p_times_in_sec), "p_times_in_sec < 0", false);
	ERR_FAIL_COND_V(!p_object->has_method(p_callback), false);

	InterpolateData data = _new_record(INTERPOLATE_CALLBACK, p_object, p_callback, p_times_in_sec, TRANS_LINEAR, EASE_IN, 0);
	// The only difference from interpolate_callback: when the time is up, the step hands the call
	// to the message queue instead of making it at once.
	data.deferred = true;
	const Variant *given[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	data.args = last_given(given, 5);
	for (int i = 0; i < data.args; i++)
		data.arg[i] = *given[i];
	return _add_record(data, false);
}

bool Tween::follow_property(Object *p_object, String p_property, Variant p_initial_val, Object *p_target, String p_target_property, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	if (iteration_depth > 0) {
		_add_pending_command("follow_property", p_object, p_property, p_initial_val, p_target, p_target_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	int_to_real(p_initial_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_TEXT_V(p_target == nullptr, "p_target == __null", false);
	TWEEN_CHECK_CURVE();
	bool prop_valid = false;
	p_object->get(p_property, &prop_valid);
	ERR_FAIL_COND_V(!prop_valid, false);
	bool target_prop_valid = false;
	// Read to check that the property exists and has the start's type. The value is not stored,
	// because the end is read from the target again at each step.
	Variant target_val = p_target->get(p_target_property, &target_prop_valid);
	ERR_FAIL_COND_V(!target_prop_valid, false);
	int_to_real(target_val);
	ERR_FAIL_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

	InterpolateData data = _new_record(FOLLOW_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.target_id = p_target->get_instance_ID();
	data.target_key = p_target_property;
	return _add_record(data, false);
}

bool Tween::follow_method(Object *p_object, String p_method, Variant p_initial_val, Object *p_target, String p_target_method, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	if (iteration_depth > 0) {
		_add_pending_command("follow_method", p_object, p_method, p_initial_val, p_target, p_target_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	int_to_real(p_initial_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_TEXT_V(p_target == nullptr, "p_target == __null", false);
	TWEEN_CHECK_CURVE();
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);
	ERR_FAIL_COND_V(!p_target->has_method(p_target_method), false);
	Variant::CallError error;
	// The target's method already runs once here, before the record exists, and must work without
	// arguments. Each step calls it again.
	Variant target_val = p_target->call(p_target_method, nullptr, 0, error);
	ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
	int_to_real(target_val);
	ERR_FAIL_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

	InterpolateData data = _new_record(FOLLOW_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.target_id = p_target->get_instance_ID();
	data.target_key = p_target_method;
	return _add_record(data, false);
}

bool Tween::targeting_property(Object *p_object, String p_property, Object *p_initial, String p_initial_property, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	if (iteration_depth > 0) {
		_add_pending_command("targeting_property", p_object, p_property, p_initial, p_initial_property, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	int_to_real(p_final_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_TEXT_V(p_initial == nullptr, "p_initial == __null", false);
	TWEEN_CHECK_CURVE();
	bool prop_valid = false;
	p_object->get(p_property, &prop_valid);
	ERR_FAIL_COND_V(!prop_valid, false);
	bool initial_prop_valid = false;
	// This value is kept, unlike a follow target's: it is the start applied when the delay is
	// over, and the fallback if a later read fails.
	Variant initial_val = p_initial->get(p_initial_property, &initial_prop_valid);
	ERR_FAIL_COND_V(!initial_prop_valid, false);
	int_to_real(initial_val);
	ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	InterpolateData data = _new_record(TARGETING_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.target_id = p_initial->get_instance_ID();
	data.target_key = p_initial_property;
	return _add_record(data, true);
}

bool Tween::targeting_method(Object *p_object, String p_method, Object *p_initial, String p_initial_method, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay) {
	if (iteration_depth > 0) {
		_add_pending_command("targeting_method", p_object, p_method, p_initial, p_initial_method, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	int_to_real(p_final_val);

	ERR_FAIL_COND_TEXT_V(p_object == nullptr, "p_object == __null", false);
	ERR_FAIL_COND_TEXT_V(p_initial == nullptr, "p_initial == __null", false);
	TWEEN_CHECK_CURVE();
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);
	ERR_FAIL_COND_V(!p_initial->has_method(p_initial_method), false);
	Variant::CallError error;
	// Runs the source's method at creation to obtain the first start value and its type; the steps
	// call it again for the live start.
	Variant initial_val = p_initial->call(p_initial_method, nullptr, 0, error);
	ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
	int_to_real(initial_val);
	ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	InterpolateData data = _new_record(TARGETING_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.target_id = p_initial->get_instance_ID();
	data.target_key = p_initial_method;
	return _add_record(data, true);
}

#undef TWEEN_CHECK_CURVE

/* Script interface */

bool Tween::_set(const StringName &p_name, const Variant &p_value) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->playback_speed || p_name == names->speed) {
		// A value that set_speed refuses still counts as handled: the old speed stays and the
		// result is true.
		set_speed(p_value);
		return true;
	}
	if (p_name == names->playback_active) {
		set_active(p_value);
		return true;
	}
	if (p_name == names->playback_repeat) {
		repeat = p_value;
		return true;
	}
	return false;
}

bool Tween::_get(const StringName &p_name, Variant &r_ret) const {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	// Only one of the two names that _set accepts for the speed can be read back here.
	if (p_name == names->playback_speed)
		r_ret = speed;
	else if (p_name == names->playback_active)
		r_ret = active;
	else if (p_name == names->playback_repeat)
		r_ret = repeat;
	else
		return false;
	return true;
}

void Tween::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/repeat", PROPERTY_HINT_NONE, ""));
	// The range is a hint for the editor. set_speed itself takes any finite number, negative ones
	// included.
	p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
}

void Tween::_bind_methods() {
	ObjectTypeDB::bind_method("is_active", &Tween::is_active);
	ObjectTypeDB::bind_method("set_active", &Tween::set_active);
	ObjectTypeDB::bind_method("is_repeat", &Tween::is_repeat);
	ObjectTypeDB::bind_method("set_repeat", &Tween::set_repeat);
	ObjectTypeDB::bind_method("set_speed", &Tween::set_speed);
	ObjectTypeDB::bind_method("get_speed", &Tween::get_speed);
	ObjectTypeDB::bind_method("set_tween_process_mode", &Tween::set_tween_process_mode);
	ObjectTypeDB::bind_method("get_tween_process_mode", &Tween::get_tween_process_mode);

	ObjectTypeDB::bind_method("start", &Tween::start);
	// The default makes the key optional for scripts: without one, the command applies to all
	// records of the given object.
	ObjectTypeDB::bind_method("reset", &Tween::reset, String());
	ObjectTypeDB::bind_method("reset_all", &Tween::reset_all);
	ObjectTypeDB::bind_method("stop", &Tween::stop, String());
	ObjectTypeDB::bind_method("stop_all", &Tween::stop_all);
	ObjectTypeDB::bind_method("resume", &Tween::resume, String());
	ObjectTypeDB::bind_method("resume_all", &Tween::resume_all);
	ObjectTypeDB::bind_method("remove", &Tween::remove, String());
	// Bound because the deferred removal calls it by this name; without the binding the call would
	// not find the method.
	ObjectTypeDB::bind_method("_remove", &Tween::_remove);
	ObjectTypeDB::bind_method("remove_all", &Tween::remove_all);
	ObjectTypeDB::bind_method("seek", &Tween::seek);
	ObjectTypeDB::bind_method("tell", &Tween::tell);
	ObjectTypeDB::bind_method("get_runtime", &Tween::get_runtime);

	// The default delay is the integer 0, converted at the call.
	ObjectTypeDB::bind_method("interpolate_property", &Tween::interpolate_property, 0);
	ObjectTypeDB::bind_method("interpolate_method", &Tween::interpolate_method, 0);
	// These defaults also serve the replay of queued commands, which leaves off trailing NIL
	// arguments.
	ObjectTypeDB::bind_method("interpolate_callback", &Tween::interpolate_callback, Variant(), Variant(), Variant(), Variant(), Variant());
	ObjectTypeDB::bind_method("interpolate_deferred_callback", &Tween::interpolate_deferred_callback, Variant(), Variant(), Variant(), Variant(), Variant());
	ObjectTypeDB::bind_method("follow_property", &Tween::follow_property, 0);
	ObjectTypeDB::bind_method("follow_method", &Tween::follow_method, 0);
	ObjectTypeDB::bind_method("targeting_property", &Tween::targeting_property, 0);
	ObjectTypeDB::bind_method("targeting_method", &Tween::targeting_method, 0);

	// The parameters are listed in the order in which the step passes them to emit_signal; change
	// both together.
	ObjectTypeDB::add_signal("Tween", MethodInfo("tween_start", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));
	// "value" is the step's value of the property or method, of its own type.
	ObjectTypeDB::add_signal("Tween", MethodInfo("tween_step", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key"), PropertyInfo(Variant::REAL, "elapsed"), PropertyInfo(Variant::NIL, "value")));
	ObjectTypeDB::add_signal("Tween", MethodInfo("tween_complete", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));

	ObjectTypeDB::add_property("Tween", PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_tween_process_mode", "get_tween_process_mode");

	ObjectTypeDB::bind_integer_constant("Tween", "TWEEN_PROCESS_FIXED", TWEEN_PROCESS_FIXED);
	ObjectTypeDB::bind_integer_constant("Tween", "TWEEN_PROCESS_IDLE", TWEEN_PROCESS_IDLE);
	// The position in this array becomes the constant's value, so the names must stand in the same
	// order as the enum. A new transition needs its name here too, or its slot would be a null
	// pointer.
	const char *transitions[TRANS_COUNT] = { "TRANS_LINEAR", "TRANS_SINE", "TRANS_QUINT", "TRANS_QUART", "TRANS_QUAD", "TRANS_EXPO", "TRANS_ELASTIC", "TRANS_CUBIC", "TRANS_CIRC", "TRANS_BOUNCE", "TRANS_BACK" };
	for (int i = 0; i < TRANS_COUNT; i++)
		ObjectTypeDB::bind_integer_constant("Tween", transitions[i], i);
	// Bound by position as well, so this order has to follow the ease enum.
	const char *eases[EASE_COUNT] = { "EASE_IN", "EASE_OUT", "EASE_IN_OUT", "EASE_OUT_IN" };
	for (int i = 0; i < EASE_COUNT; i++)
		ObjectTypeDB::bind_integer_constant("Tween", eases[i], i);
}
