/* Tween: a node that moves properties of other objects, or feeds their
 * methods, from a start to an end value along an eased curve, and calls
 * methods after a time. Records live in one list in insertion order, never
 * reordered; they name their objects by instance id only. A record is spent
 * once it has completed (its removal due) or one of its objects is gone:
 * the outermost step erases a spent record when it reaches it, and the
 * completions of a step are erased together by one deferred notification.
 * While the list is walked (iteration_depth > 0) nothing is added or
 * erased, but for the record the outermost step has in hand: creation
 * commands are queued and run at the next step, removals are deferred to the
 * message queue. */
#ifndef TWEEN_H
#define TWEEN_H

#include "core/list.h"
#include "scene/main/node.h"

class Tween : public Node {
	OBJ_TYPE(Tween, Node);

public:
	enum TweenProcessMode : int {
		TWEEN_PROCESS_FIXED = 0,
		TWEEN_PROCESS_IDLE = 1,
	};

	enum TransitionType : int {
		TRANS_LINEAR,
		TRANS_SINE,
		TRANS_QUINT,
		TRANS_QUART,
		TRANS_QUAD,
		TRANS_EXPO,
		TRANS_ELASTIC,
		TRANS_CUBIC,
		TRANS_CIRC,
		TRANS_BOUNCE,
		TRANS_BACK,
		TRANS_COUNT,
	};

	enum EaseType : int {
		EASE_IN,
		EASE_OUT,
		EASE_IN_OUT,
		EASE_OUT_IN,
		EASE_COUNT,
	};

	typedef real_t (*interpolater)(real_t t, real_t b, real_t c, real_t d);
	/* Row: the transition, column: the ease. */
	static const interpolater interpolaters[TRANS_COUNT][EASE_COUNT];

private:
	enum InterpolateKind : int32_t {
		INTERPOLATE_PROPERTY,
		INTERPOLATE_METHOD,
		FOLLOW_PROPERTY,
		FOLLOW_METHOD,
		TARGETING_PROPERTY,
		TARGETING_METHOD,
		INTERPOLATE_CALLBACK,
	};

	enum {
		// Posted by a step that completed records: they go once the deferred
		// calls the step posted before (a deferred callback) have run.
		NOTIFICATION_ERASE_SPENT = 50,
	};

	struct InterpolateData {
		bool active = false;
		InterpolateKind kind = INTERPOLATE_PROPERTY;
		bool finish = false;
		bool removal_due = false; // completed without repeat: erased, whatever seek or reset do meanwhile; never active again
		bool deferred = false; // callbacks: through the message queue
		real_t elapsed = 0; // the delay included
		uint32_t object_id = 0;
		StringName key;
		Variant initial_val;
		Variant delta_val;
		Variant final_val;
		uint32_t target_id = 0; // follow: the target; targeting: the initial object
		StringName target_key;
		real_t times_in_sec = 0;
		TransitionType trans_type = TRANS_LINEAR;
		EaseType ease_type = EASE_IN;
		real_t delay = 0;
		int32_t args = 0;
		Variant arg[5];
		Variant key_value; // key as the string value the signals carry, made once
	};

	struct PendingCommand {
		StringName key;
		int32_t args = 0;
		Variant arg[10];
	};

	TweenProcessMode tween_process_mode = TWEEN_PROCESS_IDLE;
	bool processing = false;
	bool active = false;
	bool repeat = false;
	real_t speed = 1.0;
	int32_t iteration_depth = 0;
	bool erase_spent_queued = false; // one NOTIFICATION_ERASE_SPENT waits in the queue
	// Destroyed in reverse: the queued commands go before the records.
	List<InterpolateData> interpolations;
	List<PendingCommand> pending_commands;

	void _add_pending_command(StringName p_key, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant(), const Variant &p_arg9 = Variant(), const Variant &p_arg10 = Variant());
	void _process_pending_commands();

	bool _calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val);
	/* The live start value of a targeting record (a copy); the stored one of
	 * every other kind. */
	Variant _get_initial_val(InterpolateData &p_data);
	/* The record's change: its delta_val, recomputed for follow and targeting
	 * kinds, or its initial_val where their source fails. */
	const Variant &_get_delta_val(InterpolateData &p_data);
	Variant _run_equation(InterpolateData &p_data);
	bool _apply_tween_value(InterpolateData &p_data, const Variant &p_value);
	/* The same with the record's object already looked up and alive. */
	static bool _apply_to(Object *p_object, const InterpolateData &p_data, const Variant &p_value);
	/* Whether the record drives p_object (alive) and p_key, or any key when empty. */
	static bool _matches(const InterpolateData &p_data, const Object *p_object, const StringName &p_key);
	/* A new record of a creation command, active, at time 0. */
	static InterpolateData _new_record(InterpolateKind p_kind, Object *p_object, const String &p_key, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay);
	/* A creation command's tail: the change when it has one, then the list. */
	bool _add_record(InterpolateData &p_data, bool p_compute_delta);
	/* Whether the record, whose object p_object is (null when gone), is
	 * spent: its removal is due, or its object or its second object (follow,
	 * targeting) is gone. */
	static bool _is_spent(const InterpolateData &p_data, const Object *p_object);
	/* Marks a completed record for removal. */
	static void _make_removal_due(InterpolateData &p_data);
	/* Erases the spent records; only where no walk holds an element. */
	void _erase_spent();

	void _tween_process(float p_delta);
	void _set_process(bool p_process, bool p_force = false);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	bool is_active() const { return active; }
	void set_active(bool p_active);
	bool is_repeat() const { return repeat; }
	void set_repeat(bool p_repeat) { repeat = p_repeat; }
	void set_tween_process_mode(TweenProcessMode p_mode);
	TweenProcessMode get_tween_process_mode() const { return tween_process_mode; }
	void set_speed(float p_speed);
	float get_speed() const { return speed; }

	bool start();
	bool reset(Object *p_object, String p_key);
	bool reset_all();
	bool stop(Object *p_object, String p_key);
	bool stop_all();
	bool resume(Object *p_object, String p_key);
	bool resume_all();
	bool remove(Object *p_object, String p_key);
	void _remove(Object *p_object, String p_key, bool p_first_only);
	bool remove_all();
	bool seek(real_t p_time);
	real_t tell() const;
	real_t get_runtime() const;

	bool interpolate_property(Object *p_object, String p_property, Variant p_initial_val, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);
	bool interpolate_method(Object *p_object, String p_method, Variant p_initial_val, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);
	bool interpolate_callback(Object *p_object, real_t p_times_in_sec, String p_callback, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool interpolate_deferred_callback(Object *p_object, real_t p_times_in_sec, String p_callback, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool follow_property(Object *p_object, String p_property, Variant p_initial_val, Object *p_target, String p_target_property, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);
	bool follow_method(Object *p_object, String p_method, Variant p_initial_val, Object *p_target, String p_target_method, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);
	bool targeting_property(Object *p_object, String p_property, Object *p_initial, String p_initial_property, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);
	bool targeting_method(Object *p_object, String p_method, Object *p_initial, String p_initial_method, Variant p_final_val, real_t p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, real_t p_delay = 0);

	/* The eased value of one scalar; uses no state. The caller has checked
	 * both enumerations. */
	static _FORCE_INLINE_ real_t _run_equation(TransitionType p_trans_type, EaseType p_ease_type, real_t t, real_t b, real_t c, real_t d) {
		interpolater cb = interpolaters[p_trans_type][p_ease_type];
		ERR_FAIL_COND_TEXT_RETURNED_V(cb == nullptr, "cb == __null", "b", b);
		return cb(t, b, c, d);
	}

	Tween() {}
	~Tween();
};

#endif // TWEEN_H
