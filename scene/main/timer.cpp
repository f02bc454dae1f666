/* The timer's countdown in either pass, its states (stopped, running, held)
 * and the script interface. */
#include "scene/main/timer.h"

#include <cmath>

#include "core/object_type_db.h"

// Counts time_left down by each step's delta and emits the signal once it falls below zero.
// start() and stop() set time_left and then go through _set_process, which switches the node
// processing of the current mode and remembers the request. set_active() replays that request, so
// a held timer goes on from the time it had left. A step that belongs to the other mode is
// ignored, and the autostart flag is used up when the node becomes ready.
void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			if (autostart) {
				time_left = wait_time;
				_set_process(true);
				autostart = false;
			}
		} break;
		case NOTIFICATION_PROCESS: {
			if (timer_process_mode == TIMER_PROCESS_FIXED || !is_processing())
				return;
			_countdown(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (timer_process_mode == TIMER_PROCESS_IDLE || !is_fixed_processing())
				return;
			_countdown(get_fixed_process_delta_time());
		} break;
	}
}

void Timer::_countdown(float p_delta) {
	time_left -= p_delta;
	// Zero itself does not fire: with 0.05 left and steps of 0.02 the values are 0.03, 0.01 and
	// -0.01, so the third step fires.
	if (time_left >= 0)
		return;
	if (one_shot)
		stop();
	else
		time_left = wait_time;
	// Emitted last, when the timer is already stopped or re-armed, so a handler that calls start()
	// or stop() has the final say.
	emit_signal("timeout");
}

void Timer::set_wait_time(float p_time) {
	// A NaN passes a plain "<= 0" test and would stop the countdown for ever.
	ERR_FAIL_COND_TEXT(!(p_time > 0) || !std::isfinite(p_time), "p_time<=0");
	// A countdown under way keeps its time_left; the new value counts from the next start or
	// re-arm.
	wait_time = p_time;
}

void Timer::start() {
	time_left = wait_time;
	_set_process(true);
}

void Timer::stop() {
	time_left = -1.0;
	_set_process(false);
	// Also cancels an autostart still waiting for the node to become ready.
	autostart = false;
}

void Timer::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	_set_process(processing);
}

float Timer::get_time_left() const {
	return time_left > 0 ? (float)time_left : 0;
}

void Timer::set_timer_process_mode(TimerProcessMode p_mode) {
	if (timer_process_mode == p_mode)
		return;
	// The switch is on the old mode: processing that is on moves to the other pass, while a
	// stopped or held timer has none to move.
	switch (timer_process_mode) {
		case TIMER_PROCESS_FIXED:
			if (is_fixed_processing()) {
				set_fixed_process(false);
				set_process(true);
			}
			break;
		case TIMER_PROCESS_IDLE:
			if (is_processing()) {
				set_process(false);
				set_fixed_process(true);
			}
			break;
	}
	timer_process_mode = p_mode;
}

void Timer::_set_process(bool p_process, bool) {
	switch (timer_process_mode) {
		case TIMER_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case TIMER_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	// Stored without regard to active, so that set_active(true) can resume a timer that was
	// started while held.
	processing = p_process;
}

void Timer::_bind_methods() {
	ObjectTypeDB::bind_method("set_wait_time", &Timer::set_wait_time);
	ObjectTypeDB::bind_method("get_wait_time", &Timer::get_wait_time);
	ObjectTypeDB::bind_method("set_one_shot", &Timer::set_one_shot);
	ObjectTypeDB::bind_method("is_one_shot", &Timer::is_one_shot);
	ObjectTypeDB::bind_method("set_autostart", &Timer::set_autostart);
	ObjectTypeDB::bind_method("has_autostart", &Timer::has_autostart);
	ObjectTypeDB::bind_method("start", &Timer::start);
	ObjectTypeDB::bind_method("stop", &Timer::stop);
	ObjectTypeDB::bind_method("set_active", &Timer::set_active);
	ObjectTypeDB::bind_method("is_active", &Timer::is_active);
	ObjectTypeDB::bind_method("get_time_left", &Timer::get_time_left);
	ObjectTypeDB::bind_method("set_timer_process_mode", &Timer::set_timer_process_mode);
	ObjectTypeDB::bind_method("get_timer_process_mode", &Timer::get_timer_process_mode);

	ObjectTypeDB::add_signal("Timer", MethodInfo("timeout"));

	ObjectTypeDB::add_property("Timer", PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_timer_process_mode", "get_timer_process_mode");
	ObjectTypeDB::add_property("Timer", PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.01,4096,0.01"), "set_wait_time", "get_wait_time");
	ObjectTypeDB::add_property("Timer", PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
	ObjectTypeDB::add_property("Timer", PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");

	ObjectTypeDB::bind_integer_constant("Timer", "TIMER_PROCESS_FIXED", TIMER_PROCESS_FIXED);
	ObjectTypeDB::bind_integer_constant("Timer", "TIMER_PROCESS_IDLE", TIMER_PROCESS_IDLE);
}
