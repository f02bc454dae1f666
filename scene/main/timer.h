/* Timer: a node that counts a wait time down in the tree's idle frames or
 * fixed steps and emits "timeout" when it runs out, once or repeatedly. It
 * counts through the node's own idle or fixed processing, so a paused tree
 * stops it as it stops any node; set_active(false) holds it without losing
 * time. A timeout re-arms to the full wait time: the step's overshoot is
 * dropped, so a timer fires at most once a step. */
#ifndef TIMER_H
#define TIMER_H

#include "scene/main/node.h"

class Timer : public Node {
	OBJ_TYPE(Timer, Node);

public:
	enum TimerProcessMode : int {
		TIMER_PROCESS_FIXED = 0,
		TIMER_PROCESS_IDLE = 1,
	};

private:
	float wait_time = 1.0;
	bool one_shot = false;
	bool autostart = false;
	bool processing = false; // running: the last value given to _set_process
	bool active = true;
	double time_left = -1.0; // -1 while stopped
	TimerProcessMode timer_process_mode = TIMER_PROCESS_IDLE;

	void _countdown(float p_delta);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	bool is_one_shot() const { return one_shot; }
	void set_autostart(bool p_start) { autostart = p_start; }
	bool has_autostart() const { return autostart; }

	void start();
	void stop();
	void set_active(bool p_active);
	bool is_active() const { return active; }
	/* 0 while stopped. */
	float get_time_left() const;

	void set_timer_process_mode(TimerProcessMode p_mode);
	TimerProcessMode get_timer_process_mode() const { return timer_process_mode; }
	/* The node's processing of the current mode, on while running and active. */
	void _set_process(bool p_process, bool p_force = false);

	Timer() {}
};

#endif // TIMER_H
