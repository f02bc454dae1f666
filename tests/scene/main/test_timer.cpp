// Timer inside a running tree: the steps it fires on in either pass, one-shot
// and repeating timers seen from their handler, autostart, holding, the
// process-mode switch, refused wait times and the script interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts the timeouts of the timer it listens to and what the timer showed
 * the handler; an action may run in the handler. */
class TimeoutProbe : public Object {
	OBJ_TYPE(TimeoutProbe, Object);

public:
	Timer *timer = nullptr;
	int step = 0; // set by the test before each step
	std::vector<int> fired_at;
	std::vector<float> time_left_seen;
	std::vector<bool> running_seen;
	enum Action {
		NONE,
		START,
		STOP,
	} action = NONE;

	void on_timeout() {
		fired_at.push_back(step);
		time_left_seen.push_back(timer->get_time_left());
		running_seen.push_back(timer->is_processing() || timer->is_fixed_processing());
		if (action == START)
			timer->start();
		else if (action == STOP)
			timer->stop();
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("on_timeout", &TimeoutProbe::on_timeout); }
};

class TimerTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	TimeoutProbe *probe = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TimeoutProbe>();
		tree = memnew(SceneTree);
		tree->init();
		probe = memnew(TimeoutProbe);
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		memdelete(probe);
		if (own_queue)
			memdelete(own_queue);
	}

	/* A timer under the root, listened to by the probe. */
	Timer *add_timer(float p_wait, Timer::TimerProcessMode p_mode = Timer::TIMER_PROCESS_IDLE) {
		Timer *t = memnew(Timer);
		t->set_timer_process_mode(p_mode);
		t->set_wait_time(p_wait);
		t->connect("timeout", probe, "on_timeout");
		probe->timer = t;
		tree->get_root()->add_child(t);
		return t;
	}
	/* Steps 1..p_count of one pass with a constant delta. */
	void run(int p_count, float p_delta, bool p_fixed) {
		for (int i = 1; i <= p_count; i++) {
			probe->step = i;
			if (p_fixed)
				tree->iteration(p_delta);
			else
				tree->idle(p_delta);
		}
	}
};

} // namespace

// A repeating timer fires every floor(w/d)+1 steps, the overshoot dropped,
// at most once a step, in either pass.
TEST_F(TimerTest, RepeatingTimerFiresOnWholeSteps) {
	struct Row {
		float wait;
		float delta;
		int steps;
		std::vector<int> fires;
	};
	const Row rows[] = {
		{ 1.0f, 0.25f, 10, { 5, 10 } }, // 0 after four steps does not fire
		{ 0.5f, 0.25f, 6, { 3, 6 } },
		{ 0.01f, 0.1f, 3, { 1, 2, 3 } }, // never twice in one step
		{ 0.3f, 0.25f, 4, { 2, 4 } }, // 0.05 left over is dropped
	};
	for (bool fixed : { false, true }) {
		for (const Row &r : rows) {
			Timer *t = add_timer(r.wait, fixed ? Timer::TIMER_PROCESS_FIXED : Timer::TIMER_PROCESS_IDLE);
			t->start();
			probe->fired_at.clear();
			probe->time_left_seen.clear();
			run(r.steps, r.delta, fixed);
			EXPECT_EQ(probe->fired_at, r.fires) << r.wait << " " << r.delta << " fixed " << fixed;
			// Re-armed before the signal: the handler sees the full wait.
			for (float left : probe->time_left_seen)
				EXPECT_FLOAT_EQ(left, r.wait);
			memdelete(t);
		}
	}
}

// Each mode counts in its own pass only, even with the other processing
// turned on by hand.
TEST_F(TimerTest, ModesCountInTheirOwnPassOnly) {
	for (bool fixed : { false, true }) {
		Timer *t = add_timer(0.5f, fixed ? Timer::TIMER_PROCESS_FIXED : Timer::TIMER_PROCESS_IDLE);
		t->start();
		EXPECT_EQ(t->is_fixed_processing(), fixed);
		EXPECT_EQ(t->is_processing(), !fixed);
		t->set_process(true);
		t->set_fixed_process(true);
		probe->fired_at.clear();
		run(3, 0.25f, !fixed); // the other pass
		EXPECT_TRUE(probe->fired_at.empty());
		EXPECT_FLOAT_EQ(t->get_time_left(), 0.5f);
		run(3, 0.25f, fixed);
		EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));
		memdelete(t);
	}
}

// A one-shot timer is stopped before "timeout": the handler sees 0 left and
// no processing; starting it there runs it again, stopping it there keeps it
// stopped.
TEST_F(TimerTest, OneShotIsStoppedBeforeItsSignal) {
	Timer *t = add_timer(0.5f);
	t->set_one_shot(true);
	t->set_autostart(true);
	t->start();
	run(6, 0.25f, false);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));
	EXPECT_EQ(probe->time_left_seen, std::vector<float>({ 0.0f }));
	EXPECT_EQ(probe->running_seen, std::vector<bool>({ false }));
	EXPECT_FALSE(t->has_autostart()); // the stop cleared it
	EXPECT_EQ(t->get_time_left(), 0.0f);

	probe->fired_at.clear();
	probe->action = TimeoutProbe::START;
	t->start();
	run(6, 0.25f, false);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3, 6 }));
	EXPECT_TRUE(t->is_processing());

	// A repeating timer stopped from its handler stays stopped.
	probe->fired_at.clear();
	probe->action = TimeoutProbe::STOP;
	t->set_one_shot(false);
	t->start();
	run(6, 0.25f, false);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));
	EXPECT_FALSE(t->is_processing());
	probe->action = TimeoutProbe::NONE;
}

// Autostart runs once, at readiness, and is used up; a stop before readiness
// prevents it; re-entering the tree does not restart a stopped timer and a
// timer that left keeps its time.
TEST_F(TimerTest, AutostartIsUsedUpAndStopCancelsIt) {
	Timer *t = memnew(Timer);
	t->set_autostart(true);
	t->set_wait_time(2.0f);
	EXPECT_EQ(t->get_time_left(), 0.0f);
	tree->get_root()->add_child(t);
	EXPECT_FALSE(t->has_autostart());
	EXPECT_TRUE(t->is_processing());
	EXPECT_FLOAT_EQ(t->get_time_left(), 2.0f);
	tree->idle(0.5f);
	tree->get_root()->remove_child(t);
	tree->get_root()->add_child(t); // ready again: no restart, time kept
	EXPECT_FLOAT_EQ(t->get_time_left(), 1.5f);
	tree->idle(0.5f);
	EXPECT_FLOAT_EQ(t->get_time_left(), 1.0f);
	memdelete(t);

	Timer *cancelled = memnew(Timer);
	cancelled->set_autostart(true);
	cancelled->stop();
	tree->get_root()->add_child(cancelled);
	EXPECT_FALSE(cancelled->has_autostart());
	EXPECT_FALSE(cancelled->is_processing());
	EXPECT_EQ(cancelled->get_time_left(), 0.0f);
	memdelete(cancelled);
}

// A held timer keeps its time and counts on from it; set_active with the
// current value does nothing; a held timer's mode switch moves nothing, and
// the next set_active(true) turns on the new mode's processing.
TEST_F(TimerTest, HoldingKeepsTheRemainingTime) {
	Timer *t = add_timer(1.0f);
	t->start();
	run(2, 0.25f, false);
	t->set_active(false);
	EXPECT_FALSE(t->is_active());
	EXPECT_FALSE(t->is_processing());
	run(8, 0.25f, false);
	EXPECT_FLOAT_EQ(t->get_time_left(), 0.5f);
	t->set_active(false);
	EXPECT_FALSE(t->is_processing());
	t->set_timer_process_mode(Timer::TIMER_PROCESS_FIXED);
	EXPECT_FALSE(t->is_processing());
	EXPECT_FALSE(t->is_fixed_processing());
	t->set_active(true);
	EXPECT_TRUE(t->is_fixed_processing());
	EXPECT_FALSE(t->is_processing());
	run(3, 0.25f, true);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));

	// A stopped timer only stores the mode; is_active is the flag alone.
	t->stop();
	t->set_timer_process_mode(Timer::TIMER_PROCESS_IDLE);
	EXPECT_EQ(t->get_timer_process_mode(), Timer::TIMER_PROCESS_IDLE);
	EXPECT_FALSE(t->is_processing());
	EXPECT_FALSE(t->is_fixed_processing());
	EXPECT_TRUE(t->is_active());
	memdelete(t);
}

// A running timer switched to the other mode counts on there without losing
// time.
TEST_F(TimerTest, ModeSwitchMovesARunningTimer) {
	Timer *t = add_timer(1.0f);
	t->start();
	run(2, 0.25f, false);
	t->set_timer_process_mode(Timer::TIMER_PROCESS_FIXED);
	EXPECT_FALSE(t->is_processing());
	EXPECT_TRUE(t->is_fixed_processing());
	run(2, 0.25f, false);
	EXPECT_FLOAT_EQ(t->get_time_left(), 0.5f);
	run(3, 0.25f, true);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));
	memdelete(t);
}

// Wait times that are not a finite number above 0 are refused with one
// report and change nothing; a new wait leaves a countdown alone.
TEST_F(TimerTest, RefusedWaitTimesAndANewWaitMidCountdown) {
	Timer *t = add_timer(1.0f);
	const float refused[] = { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
	for (float w : refused) {
		ReportCapture reports;
		t->set_wait_time(w);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' p_time<=0 ' is true." })) << w;
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().function, "set_wait_time");
		EXPECT_EQ(reports.last().file, "scene/main/timer.cpp");
		EXPECT_EQ(t->get_wait_time(), 1.0f) << w;
	}
	t->start();
	run(1, 0.25f, false);
	t->set_wait_time(0.1f);
	EXPECT_FLOAT_EQ(t->get_time_left(), 0.75f);
	run(4, 0.25f, false);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 4 }));
	EXPECT_FLOAT_EQ(t->get_time_left(), 0.1f); // the new wait from the re-arm on
	memdelete(t);
}

// Paused trees stop a timer as any node that cannot process.
TEST_F(TimerTest, PauseStopsATimerThatCannotProcess) {
	Timer *t = add_timer(0.5f);
	t->start();
	tree->set_pause(true);
	run(4, 0.25f, false);
	EXPECT_TRUE(probe->fired_at.empty());
	t->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	run(3, 0.25f, false);
	EXPECT_EQ(probe->fired_at, std::vector<int>({ 3 }));
	tree->set_pause(false);
	memdelete(t);
}

TEST_F(TimerTest, ScriptInterface) {
	for (const char *m : { "set_wait_time", "get_wait_time", "set_one_shot", "is_one_shot", "set_autostart", "has_autostart", "start", "stop", "set_active", "is_active", "get_time_left", "set_timer_process_mode", "get_timer_process_mode" })
		EXPECT_TRUE(ObjectTypeDB::has_method("Timer", m)) << m;
	EXPECT_TRUE(ObjectTypeDB::has_signal("Timer", "timeout"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("Timer"));
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("Timer")), "Node");
	bool valid = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Timer", "TIMER_PROCESS_FIXED", &valid), 0);
	EXPECT_TRUE(valid);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Timer", "TIMER_PROCESS_IDLE", &valid), 1);
	EXPECT_TRUE(valid);

	Timer *t = memnew(Timer);
	List<PropertyInfo> props;
	t->get_property_list(&props);
	struct Expected {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	};
	const Expected expected[] = {
		{ "Timer", Variant::NIL, PROPERTY_HINT_NONE, "" },
		{ "process_mode", Variant::INT, PROPERTY_HINT_ENUM, "Fixed,Idle" },
		{ "wait_time", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.01,4096,0.01" },
		{ "one_shot", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "autostart", Variant::BOOL, PROPERTY_HINT_NONE, "" },
	};
	const List<PropertyInfo>::Element *E = props.front();
	while (E && E->get().name != "Timer")
		E = E->next();
	for (const Expected &x : expected) {
		ASSERT_NE(E, nullptr) << x.name;
		EXPECT_EQ(E->get().name, x.name);
		EXPECT_EQ(E->get().type, x.type) << x.name;
		EXPECT_EQ(E->get().hint, x.hint) << x.name;
		EXPECT_EQ(E->get().hint_string, x.hint_string) << x.name;
		EXPECT_EQ(E->get().usage, x.type == Variant::NIL ? PROPERTY_USAGE_CATEGORY : PROPERTY_USAGE_DEFAULT) << x.name;
		E = E->next();
	}

	// Through the properties, as a saved scene sets them.
	t->set("wait_time", 2.5);
	t->set("process_mode", 0);
	t->set("one_shot", true);
	EXPECT_EQ(t->get_wait_time(), 2.5f);
	EXPECT_EQ(t->get_timer_process_mode(), Timer::TIMER_PROCESS_FIXED);
	EXPECT_TRUE(t->is_one_shot());
	EXPECT_EQ(t->get_time_left(), 0.0f);
	memdelete(t);
}
