// Tween inside a running tree: the value arithmetic of every supported type
// over stepped frames, the creation checks and their reports, the phases of a
// record (delay, start, end, removal), callbacks, follow and targeting with a
// target freed midway, seek, reset, repeat and speed, commands issued from
// inside the tween's own signals and callbacks, objects and the tween itself
// freed from a handler, and what the tween keeps of records whose objects
// have gone or that have completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/animation/tween_probe.h"
#include "tests/support/report_capture.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

class TweenTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	Tween *tween = nullptr;
	uint32_t tween_id = 0;
	TweenProbe *target = nullptr;
	uint32_t target_id = 0;
	TweenProbe *listener = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TweenProbe>();
		tree = memnew(SceneTree);
		tree->init();
		tween = memnew(Tween);
		tween_id = tween->get_instance_ID();
		tree->get_root()->add_child(tween);
		target = memnew(TweenProbe);
		target_id = target->get_instance_ID();
		listener = memnew(TweenProbe);
		listener->listen(tween);
	}
	void TearDown() override {
		if (ObjectDB::get_instance(tween_id))
			memdelete(tween);
		if (ObjectDB::get_instance(target_id))
			memdelete(target);
		memdelete(listener);
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
		if (own_queue)
			memdelete(own_queue);
	}

	/* One idle frame, then the deferred calls, as the main loop runs them. */
	void frame(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
};

float E(Tween::TransitionType p_trans, Tween::EaseType p_ease, float p_t, float p_b, float p_c, float p_d) {
	return Tween::_run_equation(p_trans, p_ease, p_t, p_b, p_c, p_d);
}

} // namespace

// Every supported type over stepped frames, one easing call per scalar
// component, against the values computed here; BOOL flips at 0.5 and INT
// truncates towards zero.
TEST_F(TweenTest, EverySupportedTypeInterpolatesComponentWise) {
	const Tween::TransitionType tt = Tween::TRANS_QUAD;
	const Tween::EaseType et = Tween::EASE_IN_OUT;
	const float d = 1.0f;
	Transform tb(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(-1, -2, -3));
	Transform tf(Matrix3(-1, 0, 2, 3, 1, 0, 5, 5, 5), Vector3(4, 0, 1));
	struct Row {
		const char *name;
		Variant from, to;
		std::vector<float> b, c; // the scalar components
	};
	std::vector<Row> rows = {
		{ "bool", false, true, { 0 }, { 1 } },
		{ "int", -3, 10, { -3 }, { 13 } },
		{ "real", 0.5, 2.5, { 0.5f }, { 2 } },
		{ "vector2", Vector2(1, 2), Vector2(3, -2), { 1, 2 }, { 2, -4 } },
		{ "vector3", Vector3(1, 2, 3), Vector3(0, 0, 0), { 1, 2, 3 }, { -1, -2, -3 } },
		{ "matrix32", Matrix32(1, 2, 3, 4, 5, 6), Matrix32(2, 2, 2, 2, 2, 2), { 1, 2, 3, 4, 5, 6 }, { 1, 0, -1, -2, -3, -4 } },
		{ "quat", Quat(0, 0, 0, 1), Quat(1, 0, 0, 0), { 0, 0, 0, 1 }, { 1, 0, 0, -1 } },
		{ "aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), { 1, 2, 3, 4, 5, 6 }, { -1, -2, -3, -3, -4, -5 } },
		{ "matrix3", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Matrix3(), { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 0, -2, -3, -4, -4, -6, -7, -8, -8 } },
		{ "transform", tb, tf, { 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3 }, { -2, -2, -1, -1, -4, -6, -2, -3, -4, 5, 2, 4 } },
		{ "color", Color(0.1f, 0.2f, 0.3f, 1), Color(1, 1, 1, 0), { 0.1f, 0.2f, 0.3f, 1 }, { 0.9f, 0.8f, 0.7f, -1 } },
	};
	auto components = [](const Variant &p_v) {
		std::vector<float> out;
		switch (p_v.get_type()) {
			case Variant::BOOL:
				out = { (bool)p_v ? 1.0f : 0.0f };
				break;
			case Variant::INT:
			case Variant::REAL:
				out = { (float)p_v };
				break;
			case Variant::VECTOR2: {
				Vector2 v = p_v;
				out = { v.x, v.y };
			} break;
			case Variant::VECTOR3: {
				Vector3 v = p_v;
				out = { v.x, v.y, v.z };
			} break;
			case Variant::MATRIX32: {
				Matrix32 m = p_v;
				out = { m.elements[0].x, m.elements[0].y, m.elements[1].x, m.elements[1].y, m.elements[2].x, m.elements[2].y };
			} break;
			case Variant::QUAT: {
				Quat q = p_v;
				out = { q.x, q.y, q.z, q.w };
			} break;
			case Variant::_AABB: {
				AABB a = p_v;
				out = { a.pos.x, a.pos.y, a.pos.z, a.size.x, a.size.y, a.size.z };
			} break;
			case Variant::MATRIX3: {
				Matrix3 m = p_v;
				for (int i = 0; i < 3; i++)
					out.insert(out.end(), { m.elements[i].x, m.elements[i].y, m.elements[i].z });
			} break;
			case Variant::TRANSFORM: {
				Transform t = p_v;
				for (int i = 0; i < 3; i++)
					out.insert(out.end(), { t.basis.elements[i].x, t.basis.elements[i].y, t.basis.elements[i].z });
				out.insert(out.end(), { t.origin.x, t.origin.y, t.origin.z });
			} break;
			case Variant::COLOR: {
				Color c = p_v;
				out = { c.r, c.g, c.b, c.a };
			} break;
			default:
				break;
		}
		return out;
	};
	for (const Row &r : rows) {
		target->props[r.name] = Variant();
		ASSERT_TRUE(tween->interpolate_property(target, r.name, r.from, r.to, d, tt, et)) << r.name;
	}
	tween->start();
	const float dt = 0.125f;
	for (int k = 1; k <= 8; k++) {
		frame(dt);
		const float t = k * dt;
		for (const Row &r : rows) {
			const Variant got = target->props[r.name];
			Variant::Type want_type = r.from.get_type() == Variant::INT ? Variant::REAL : r.from.get_type();
			ASSERT_EQ(got.get_type(), want_type) << r.name << " step " << k;
			std::vector<float> have = components(got);
			ASSERT_EQ(have.size(), r.b.size()) << r.name;
			for (size_t i = 0; i < have.size(); i++) {
				float want = E(tt, et, t, r.b[i], r.c[i], d);
				if (r.from.get_type() == Variant::BOOL)
					want = want >= 0.5f ? 1 : 0;
				EXPECT_NEAR(have[i], want, 1e-5) << r.name << "[" << i << "] step " << k;
			}
		}
	}
	// INT values were given as reals; an INT property driven from its own
	// value (targeting) stays INT and truncates towards zero.
	target->props["count"] = -3;
	TweenProbe *other = memnew(TweenProbe);
	other->props["count"] = -3;
	ASSERT_TRUE(tween->targeting_property(target, "count", other, "count", 4, 1.0f, Tween::TRANS_LINEAR, Tween::EASE_IN));
	frame(0.3f); // -3 + 7 * 0.3 = -0.9
	EXPECT_EQ(target->props["count"].get_type(), Variant::INT);
	EXPECT_EQ((int)target->props["count"], 0);
	frame(0.1f); // the live start is still -3: -3 + 7 * 0.4 = -0.2
	EXPECT_EQ((int)target->props["count"], 0);
	other->props["count"] = -10;
	frame(0.1f); // from -10: -10 + 14 * 0.5 = -3
	EXPECT_EQ((int)target->props["count"], -3);
	memdelete(other);
}

// Types the arithmetic does not cover are refused with their report; NIL
// and a mismatch too; INT beside REAL passes.
TEST_F(TweenTest, UnsupportedTypesAndMismatchesAreRefused) {
	const std::string invalid = "Invalid param type, except(int/real/vector2/vector/matrix/matrix32/quat/aabb/transform/color)";
	const struct {
		Variant from, to;
		std::string report;
	} rows[] = {
		{ "a", "b", invalid },
		{ Rect2(0, 0, 1, 1), Rect2(1, 1, 2, 2), invalid },
		{ Plane(0, 1, 0, 1), Plane(1, 0, 0, 1), invalid },
		{ Array(), Array(), invalid },
		{ 1.0, Vector2(), "Condition ' p_initial_val.get_type() != p_final_val.get_type() ' is true. returned: false" },
	};
	target->props["p"] = Variant();
	for (const auto &r : rows) {
		ReportCapture reports;
		EXPECT_FALSE(tween->interpolate_property(target, "p", r.from, r.to, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ r.report })) << Variant::get_type_name(r.from.get_type()).utf8().get_data();
	}
	ReportCapture reports;
	EXPECT_TRUE(tween->interpolate_property(target, "p", 1, 2.5, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_TRUE(reports.empty());
}

// Each check of the creation commands, in its order, with its report; a
// duration or delay that is not finite is refused like a negative one.
TEST_F(TweenTest, CreationChecksReportAndAddNothing) {
	target->props["p"] = 0.0;
	target->given_value = 1.0;
	Object *none = nullptr;
	using T = Tween;
	const T::TransitionType L = T::TRANS_LINEAR;
	const T::EaseType I = T::EASE_IN;
	const struct {
		std::function<bool()> command;
		std::string report;
	} rows[] = {
		{ [&] { return tween->interpolate_property(none, "p", 0, 1, 1, L, I); }, "p_object == __null" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 0, L, I); }, "p_times_in_sec <= 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, -1, L, I); }, "p_times_in_sec <= 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, NaN, L, I); }, "p_times_in_sec <= 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, INF, L, I); }, "p_times_in_sec <= 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, T::TransitionType(11), I); }, "p_trans_type < 0 || p_trans_type >= TRANS_COUNT" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, T::TransitionType(-1), I); }, "p_trans_type < 0 || p_trans_type >= TRANS_COUNT" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, L, T::EaseType(4)); }, "p_ease_type < 0 || p_ease_type >= EASE_COUNT" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, L, I, -1); }, "p_delay < 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, L, I, NaN); }, "p_delay < 0" },
		{ [&] { return tween->interpolate_property(target, "p", 0, 1, 1, L, I, INF); }, "p_delay < 0" },
		{ [&] { return tween->interpolate_property(target, "missing", 0, 1, 1, L, I); }, "!prop_valid" },
		{ [&] { return tween->interpolate_method(target, "missing", 0, 1, 1, L, I); }, "!p_object->has_method(p_method)" },
		{ [&] { return tween->interpolate_callback(none, 1, "callback"); }, "p_object == __null" },
		{ [&] { return tween->interpolate_callback(target, -0.5f, "callback"); }, "p_times_in_sec < 0" },
		{ [&] { return tween->interpolate_deferred_callback(target, NaN, "callback"); }, "p_times_in_sec < 0" },
		{ [&] { return tween->interpolate_callback(target, 1, "missing"); }, "!p_object->has_method(p_callback)" },
		{ [&] { return tween->follow_property(target, "p", 0, none, "p", 1, L, I); }, "p_target == __null" },
		{ [&] { return tween->follow_property(target, "p", 0, target, "missing", 1, L, I); }, "!target_prop_valid" },
		{ [&] { return tween->follow_property(target, "p", Vector2(), target, "p", 1, L, I); }, "target_val.get_type() != p_initial_val.get_type()" },
		{ [&] { return tween->follow_method(target, "set_value", 0, target, "missing", 1, L, I); }, "!p_target->has_method(p_target_method)" },
		{ [&] { return tween->targeting_property(target, "p", none, "p", 1, 1, L, I); }, "p_initial == __null" },
		{ [&] { return tween->targeting_property(target, "p", target, "missing", 1, 1, L, I); }, "!initial_prop_valid" },
		{ [&] { return tween->targeting_property(target, "p", target, "p", Vector3(), 1, L, I); }, "initial_val.get_type() != p_final_val.get_type()" },
		{ [&] { return tween->targeting_method(target, "set_value", target, "missing", 1, 1, L, I); }, "!p_initial->has_method(p_initial_method)" },
		{ [&] { return tween->targeting_method(target, "set_value", target, "get_value", 1, 1, L, I); }, "" }, // a call that works
	};
	for (const auto &r : rows) {
		ReportCapture reports;
		bool ok = r.command();
		if (r.report.empty()) {
			EXPECT_TRUE(ok);
			continue;
		}
		EXPECT_FALSE(ok) << r.report;
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' " + r.report + " ' is true. returned: false" }));
	}
	// A callback at time 0 is accepted.
	EXPECT_TRUE(tween->interpolate_callback(target, 0, "callback"));
}

// Delays and ends: "tween_start" on the step that reaches the delay and,
// when that step lands on it exactly, on the next too; a step that lands on
// the end is not the last; the completed record is removed at the next
// flush.
TEST_F(TweenTest, StartStepAndCompleteFollowTheRecordsTime) {
	target->props["a"] = 0.0;
	target->props["b"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 0.5f, Tween::TRANS_LINEAR, Tween::EASE_IN, 0.5f));
	tween->start();
	frame(0.25f);
	EXPECT_TRUE(listener->log.empty());
	frame(0.25f); // lands on the delay
	frame(0.25f);
	EXPECT_EQ(listener->log, std::vector<std::string>({ "start a", "step a", "start a", "step a" }));
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.5f);
	frame(0.25f); // lands on the end: not the last
	frame(0.25f);
	EXPECT_EQ(listener->log, std::vector<std::string>({ "start a", "step a", "start a", "step a", "step a", "step a", "complete a" }));
	EXPECT_FLOAT_EQ((float)target->props["a"], 1.0f);
	EXPECT_EQ(listener->step_values.back(), Variant(1.0));
	frame(0.25f); // removed by then
	EXPECT_EQ(listener->log.size(), 7u);
	EXPECT_EQ(tween->get_runtime(), 0.0f);
	for (uint32_t id : listener->signal_objects)
		EXPECT_EQ(id, target_id);
}

// A record with delay 0: the first step starts it, applies the start value
// and then the value at t = step.
TEST_F(TweenTest, FirstStepAppliesStartThenValue) {
	target->props["a"] = 7.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 2, 4, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	double seen_at_start = 0;
	listener->on_signal = [&](const std::string &p_signal, const std::string &) {
		if (p_signal == "start")
			seen_at_start = target->props["a"];
	};
	tween->start();
	frame(0.25f);
	EXPECT_EQ(seen_at_start, 7.0); // signals come before the value is applied
	EXPECT_FLOAT_EQ((float)target->props["a"], 2.5f);
}

// Method records call with the value; callbacks are called when due, a
// direct one with every stored argument, a deferred one with those up to
// the first NIL; no signal is emitted for them.
TEST_F(TweenTest, MethodsAndCallbacks) {
	ASSERT_TRUE(tween->interpolate_method(target, "set_value", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_callback(target, 0, "callback", 1, Variant(), 3));
	ASSERT_TRUE(tween->interpolate_deferred_callback(target, 0.5f, "callback", 1, Variant(), 3));
	ASSERT_TRUE(tween->interpolate_callback(target, 0.5f, "callback"));
	tween->start();
	frame(0.25f);
	ASSERT_EQ(target->callbacks.size(), 1u);
	EXPECT_EQ(target->callbacks[0], std::vector<Variant>({ 1, Variant(), 3 }));
	EXPECT_EQ(target->method_values, std::vector<Variant>({ 0.0, 0.25 }));
	frame(0.5f);
	ASSERT_EQ(target->callbacks.size(), 3u);
	EXPECT_EQ(target->callbacks[1], std::vector<Variant>()); // direct, no arguments, called at once
	EXPECT_EQ(target->callbacks[2], std::vector<Variant>(1, Variant(1))); // deferred, run by the flush
	// callbacks start like any record, but have no step or completion
	EXPECT_EQ(listener->log, std::vector<std::string>({ "start set_value", "step set_value", "start callback", "start callback", "start callback", "step set_value" }));
}

// Follow runs towards the live value of its target, targeting from the live
// value of its initial object; once that object is freed, the next step
// drops both records: the values stay where they were, with no report and
// no completion.
TEST_F(TweenTest, FollowAndTargetingWithTheirObjectFreedMidway) {
	TweenProbe *moving = memnew(TweenProbe);
	moving->props["x"] = 10.0;
	target->props["f"] = 0.0;
	target->props["g"] = 0.0;
	ASSERT_TRUE(tween->follow_property(target, "f", 2, moving, "x", 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->targeting_property(target, "g", moving, "x", 20, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["f"], 2 + 8 * 0.25f);
	EXPECT_FLOAT_EQ((float)target->props["g"], 10 + 10 * 0.25f);
	moving->props["x"] = 0.0;
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["f"], 2 - 2 * 0.5f);
	EXPECT_FLOAT_EQ((float)target->props["g"], 0 + 20 * 0.5f);
	memdelete(moving);
	listener->log.clear();
	for (int k = 0; k < 2; k++) {
		ReportCapture reports;
		frame(0.5f);
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		EXPECT_FLOAT_EQ((float)target->props["f"], 1.0f);
		EXPECT_FLOAT_EQ((float)target->props["g"], 10.0f);
	}
	EXPECT_TRUE(listener->log.empty());
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

// Follow and targeting methods call their source with no argument each step.
TEST_F(TweenTest, FollowAndTargetingMethods) {
	TweenProbe *source = memnew(TweenProbe);
	source->given_value = 4; // an INT, taken as a real
	ASSERT_TRUE(tween->follow_method(target, "set_value", 0, source, "get_value", 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->targeting_method(target, "set_value", source, "get_value", 8, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	frame(0.5f);
	// start values 0 and 4, then 2 and 6
	EXPECT_EQ(target->method_values, std::vector<Variant>({ 0.0, 2.0, 4.0, 6 }));
	memdelete(source);
}

// seek moves every record, applies values without signals or callbacks,
// and marks records finished or pending again; tell and get_runtime.
TEST_F(TweenTest, SeekForwardAndBackward) {
	target->props["a"] = -1.0;
	target->props["late"] = -1.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 10, 2, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(target, "late", 0, 10, 5, Tween::TRANS_LINEAR, Tween::EASE_IN, 1));
	ASSERT_TRUE(tween->interpolate_callback(target, 1.5f, "callback"));
	EXPECT_EQ(tween->tell(), 0.0f);
	EXPECT_EQ(tween->get_runtime(), 6.0f);
	EXPECT_TRUE(tween->seek(0.5f));
	EXPECT_FLOAT_EQ((float)target->props["a"], 2.5f);
	EXPECT_EQ((double)target->props["late"], -1.0); // before its delay: untouched
	EXPECT_FLOAT_EQ(tween->tell(), 0.5f);
	tween->seek(3);
	EXPECT_FLOAT_EQ((float)target->props["a"], 10.0f);
	EXPECT_FLOAT_EQ((float)target->props["late"], 4.0f);
	EXPECT_TRUE(target->callbacks.empty());
	tween->seek(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 5.0f);
	EXPECT_TRUE(listener->log.empty());
	// the callback is pending again and comes at 1.5
	tween->start();
	frame(0.25f);
	EXPECT_TRUE(target->callbacks.empty());
	frame(0.5f);
	EXPECT_EQ(target->callbacks.size(), 1u);
}

// With repeat, finished records wait for the rest; the step that finds all
// finished resets them (start values again) and advances them from 0.
TEST_F(TweenTest, RepeatRestartsWhenEveryRecordIsFinished) {
	target->props["a"] = 0.0;
	target->props["b"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(target, "b", 0, 2, 2, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_callback(target, 0.5f, "callback"));
	tween->set_repeat(true);
	tween->start();
	for (int i = 0; i < 5; i++)
		frame(0.5f); // 2.5: everything finished, the last step completed b
	EXPECT_FLOAT_EQ((float)target->props["a"], 1.0f);
	EXPECT_FLOAT_EQ((float)target->props["b"], 2.0f);
	EXPECT_EQ(target->callbacks.size(), 1u);
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.25f);
	EXPECT_FLOAT_EQ((float)target->props["b"], 0.25f);
	frame(0.5f);
	EXPECT_EQ(target->callbacks.size(), 2u); // called again in the repetition
}

// Speed scales every step; 0 still runs the queue; a value that is not
// finite is refused and the old speed kept; a negative speed runs back.
TEST_F(TweenTest, SpeedScalesTheSteps) {
	target->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 4, 4, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	tween->set_speed(2);
	frame(0.5f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 1.0f);
	{
		ReportCapture reports;
		tween->set_speed(NaN);
		tween->set_speed(INF);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' !std::isfinite(p_speed) ' is true."));
	}
	EXPECT_EQ(tween->get_speed(), 2.0f);
	tween->set_speed(-1);
	frame(0.5f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.5f);
	tween->set_speed(0);
	frame(0.5f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.5f);
	EXPECT_FLOAT_EQ(tween->tell(), 0.5f);
}

// Commands issued from inside a "tween_step" handler: stop, resume, reset
// and seek act at once; remove and remove_all wait for the flush; creation
// commands are queued, say true, and are checked and appended at the next step.
TEST_F(TweenTest, CommandsFromInsideAStepHandler) {
	target->props["a"] = 0.0;
	target->props["b"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(target, "b", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	int step = 0;
	std::vector<bool> results;
	listener->on_signal = [&](const std::string &p_signal, const std::string &p_key) {
		if (p_signal != "step" || p_key != "a")
			return;
		if (step == 1) {
			results.push_back(tween->stop(target, "b"));
			results.push_back(tween->interpolate_property(target, "c", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN)); // invalid, seen later
			results.push_back(tween->interpolate_property(target, "a", 5, 6, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
		} else if (step == 2) {
			results.push_back(tween->resume(target, "b"));
			results.push_back(tween->remove(target, "a")); // both records of a, after the step
		} else if (step == 3) {
			results.push_back(tween->remove_all());
		}
	};
	tween->start();
	step = 1;
	{
		ReportCapture reports;
		frame(0.25f);
		EXPECT_TRUE(reports.empty());
	}
	EXPECT_FLOAT_EQ((float)target->props["b"], 0.0f); // b was stopped before its turn
	step = 2;
	{
		ReportCapture reports;
		frame(0.25f); // the queue runs first: the invalid one reports now
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !prop_valid ' is true. returned: false" }));
	}
	// a at 0.5 from the first record; the queued one started at 5 then 5.25,
	// and came last; b resumed after a's handler, in the same step.
	EXPECT_FLOAT_EQ((float)target->props["a"], 5.25f);
	EXPECT_FLOAT_EQ((float)target->props["b"], 0.25f);
	step = 3;
	listener->log.clear();
	frame(0.25f); // only b is left; remove_all is never asked
	EXPECT_EQ(listener->log, std::vector<std::string>({ "step b" }));
	// two records of a in the second step: its handler ran twice
	EXPECT_EQ(results, std::vector<bool>(7, true));
	EXPECT_FLOAT_EQ(tween->get_runtime(), 1.0f);
	tween->stop_all();
	EXPECT_FALSE(tween->is_processing());
	EXPECT_TRUE(tween->remove_all());
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

// remove_all and reset from a callback: the removal waits for the flush;
// the reset applies the start value at once.
TEST_F(TweenTest, CommandsFromACallback) {
	target->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_callback(listener, 0.5f, "callback"));
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	bool removed = false;
	listener->on_signal = [&](const std::string &p_signal, const std::string &) {
		// The callback itself has no signal: watch the step after it.
		if (p_signal == "step" && !listener->callbacks.empty() && !removed) {
			removed = true;
			tween->reset(target, "");
			EXPECT_EQ((double)target->props["a"], 0.0);
			tween->remove_all();
		}
	};
	tween->start();
	frame(0.25f);
	frame(0.25f);
	frame(0.25f); // the callback ran in the last step; the handler of that step acted
	EXPECT_TRUE(removed);
	EXPECT_EQ(tween->get_runtime(), 0.0f);
	EXPECT_FALSE(tween->is_processing());
}

// Stop and resume by object and key; reset of one key; a freed object's
// records match nothing, are never completed, and the next step drops them.
TEST_F(TweenTest, StopResumeResetSelectRecords) {
	target->props["a"] = 0.0;
	target->props["b"] = 0.0;
	TweenProbe *doomed = memnew(TweenProbe);
	doomed->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(target, "b", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(doomed, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	frame(0.25f);
	tween->stop(target, "");
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.25f);
	EXPECT_FLOAT_EQ((float)doomed->props["a"], 0.5f);
	memdelete(doomed);
	tween->resume(target, "a");
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.5f);
	EXPECT_FLOAT_EQ((float)target->props["b"], 0.25f);
	tween->reset(target, "a");
	EXPECT_EQ((double)target->props["a"], 0.0);
	tween->resume_all();
	for (int i = 0; i < 6; i++)
		frame(0.25f);
	// target's two completed and went; the freed one went unseen
	EXPECT_EQ(std::count(listener->log.begin(), listener->log.end(), "complete a"), 1);
	EXPECT_EQ(std::count(listener->log.begin(), listener->log.end(), "complete b"), 1);
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

// The object of a queued command is named by instance id: freed before the
// queue runs, it gives the command's null-object report and adds nothing.
TEST_F(TweenTest, QueuedCommandWhoseObjectWasFreed) {
	target->props["a"] = 0.0;
	TweenProbe *doomed = memnew(TweenProbe);
	doomed->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	bool queued = false;
	listener->on_signal = [&](const std::string &p_signal, const std::string &) {
		if (p_signal == "step" && !queued) {
			queued = true;
			EXPECT_TRUE(tween->interpolate_property(doomed, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
			EXPECT_TRUE(tween->follow_property(target, "a", 0, doomed, "a", 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
			EXPECT_TRUE(tween->interpolate_callback(doomed, 0, "callback"));
			memdelete(doomed);
		}
	};
	tween->start();
	frame(0.25f);
	ReportCapture reports;
	frame(0.25f);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({
	                                   "Condition ' p_object == __null ' is true. returned: false",
	                                   "Condition ' p_target == __null ' is true. returned: false",
	                                   "Condition ' p_object == __null ' is true. returned: false",
	                           }));
	EXPECT_FLOAT_EQ(tween->get_runtime(), 1.0f);
}

// A handler that frees the driven object: the rest of the record's step
// uses no freed object and reports nothing, the completion carries a null
// object, and a direct callback is not made to a freed object.
TEST_F(TweenTest, HandlerFreesTheDrivenObject) {
	target->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 0.5f, Tween::TRANS_LINEAR, Tween::EASE_IN));
	listener->on_signal = [&](const std::string &p_signal, const std::string &) {
		if (p_signal == "step" && ObjectDB::get_instance(target_id) && listener->log.size() == 3)
			memdelete(target);
	};
	tween->start();
	frame(0.25f);
	{
		ReportCapture reports;
		frame(0.5f); // the end: freed in "tween_step", before the value and the completion
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
	}
	EXPECT_EQ(listener->log, std::vector<std::string>({ "start a", "step a", "step a", "complete a" }));
	EXPECT_EQ(listener->signal_objects.back(), 0u);
	EXPECT_EQ(tween->get_runtime(), 0.0f); // gone with its completion, its object unknown
	frame(0.5f);
	EXPECT_EQ(listener->log.size(), 4u);
}

namespace {

/* A counted object with one property, "x": it goes when its last handle is
 * dropped. */
class TweenCountedProbe : public Reference {
	OBJ_TYPE(TweenCountedProbe, Reference);

public:
	Variant x = 0.0;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (String(p_name) != "x")
			return false;
		x = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (String(p_name) != "x")
			return false;
		r_ret = x;
		return true;
	}
};

} // namespace

// Every kind of record is dropped at the step after one of its objects has
// gone (the driven object, or the second object of a follow or targeting
// record), midway, stopped or not: that step sets, calls, emits and reports
// nothing for it, and the tween holds nothing more (its runtime is 0). The
// same for a counted object whose last handle is dropped. A repeating tween
// is no longer held up by a record that could never finish. Without steps,
// the next call that walks the records drops them (see below).
TEST_F(TweenTest, RecordsWhoseObjectIsGoneAreDropped) {
	const Tween::TransitionType L = Tween::TRANS_LINEAR;
	const Tween::EaseType I = Tween::EASE_IN;
	enum Gone {
		DRIVEN,
		SECOND,
	};
	struct Row {
		const char *name;
		Gone gone;
		std::function<bool(Tween *, Object *, Object *)> add; // the tween, the driven object, the second
		bool stopped;
	};
	const std::vector<Row> rows = {
		{ "property", DRIVEN, [&](Tween *t, Object *d, Object *) { return t->interpolate_property(d, "a", 0, 1, 1, L, I); }, false },
		{ "property, stopped", DRIVEN, [&](Tween *t, Object *d, Object *) { return t->interpolate_property(d, "a", 0, 1, 1, L, I); }, true },
		{ "method", DRIVEN, [&](Tween *t, Object *d, Object *) { return t->interpolate_method(d, "set_value", 0, 1, 1, L, I); }, false },
		{ "callback", DRIVEN, [&](Tween *t, Object *d, Object *) { return t->interpolate_callback(d, 1, "callback", 7); }, false },
		{ "deferred callback", DRIVEN, [&](Tween *t, Object *d, Object *) { return t->interpolate_deferred_callback(d, 1, "callback", 7); }, false },
		{ "follow_property, its object", DRIVEN, [&](Tween *t, Object *d, Object *s) { return t->follow_property(d, "a", 0, s, "x", 1, L, I); }, false },
		{ "follow_property, its target", SECOND, [&](Tween *t, Object *d, Object *s) { return t->follow_property(d, "a", 0, s, "x", 1, L, I); }, false },
		{ "follow_method, its target", SECOND, [&](Tween *t, Object *d, Object *s) { return t->follow_method(d, "set_value", 0, s, "get_value", 1, L, I); }, false },
		{ "targeting_property, its object", DRIVEN, [&](Tween *t, Object *d, Object *s) { return t->targeting_property(d, "a", s, "x", 20, 1, L, I); }, false },
		{ "targeting_property, its initial object", SECOND, [&](Tween *t, Object *d, Object *s) { return t->targeting_property(d, "a", s, "x", 20, 1, L, I); }, false },
		{ "targeting_method, its initial object, stopped", SECOND, [&](Tween *t, Object *d, Object *s) { return t->targeting_method(d, "set_value", s, "get_value", 20, 1, L, I); }, true },
	};
	tween->start();
	for (const Row &row : rows) {
		TweenProbe *driven = memnew(TweenProbe);
		TweenProbe *second = memnew(TweenProbe);
		const uint32_t driven_id = driven->get_instance_ID();
		driven->props["a"] = 0.0;
		second->props["x"] = 10.0;
		second->given_value = 10.0;
		ASSERT_TRUE(row.add(tween, driven, second)) << row.name;
		frame(0.25f);
		if (row.stopped)
			tween->stop(driven, "");
		memdelete(row.gone == DRIVEN ? driven : second);
		const Variant a = ObjectDB::get_instance(driven_id) ? driven->props["a"] : Variant();
		const size_t method_values = ObjectDB::get_instance(driven_id) ? driven->method_values.size() : 0;
		listener->log.clear();
		{
			ReportCapture reports;
			frame(1); // past the end
			EXPECT_TRUE(reports.empty()) << row.name << ": " << reports.texts()[0];
		}
		EXPECT_EQ(tween->get_runtime(), 0.0f) << row.name;
		EXPECT_TRUE(listener->log.empty()) << row.name << ": " << listener->log[0];
		if (ObjectDB::get_instance(driven_id)) {
			EXPECT_EQ(driven->props["a"], a) << row.name;
			EXPECT_EQ(driven->method_values.size(), method_values) << row.name;
			memdelete(driven);
		} else {
			memdelete(second);
		}
	}

	ObjectTypeDB::register_type<TweenCountedProbe>();
	Ref<TweenCountedProbe> counted = memnew(TweenCountedProbe);
	ASSERT_TRUE(tween->interpolate_property(counted.ptr(), "x", 0, 1, 1, L, I));
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)counted->x, 0.25f);
	counted.unref();
	frame(0.25f);
	EXPECT_EQ(tween->get_runtime(), 0.0f);

	target->props["a"] = 0.0;
	TweenProbe *doomed = memnew(TweenProbe);
	doomed->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 0.5f, L, I));
	ASSERT_TRUE(tween->interpolate_property(doomed, "a", 0, 1, 1, L, I));
	tween->set_repeat(true);
	frame(0.25f);
	memdelete(doomed);
	frame(0.5f); // a finishes
	frame(0.25f); // and starts over
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.5f);
	tween->set_repeat(false);
	EXPECT_TRUE(tween->remove_all());

	doomed = memnew(TweenProbe);
	doomed->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(doomed, "a", 0, 1, 1, L, I));
	memdelete(doomed);
	frame(0.25f); // not started: no step, and yet get_runtime counts it no more
	EXPECT_EQ(tween->get_runtime(), 0.0f);
	EXPECT_TRUE(tween->remove_all());
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

// Every call that walks the records drops, there and then and without a
// report, those whose object is gone (freed, or a Reference whose last
// reference went) or whose second object is gone: what such a record held
// goes with it (a callback's argument), it is never completed, and the
// records of the live object are as the call leaves them.
TEST_F(TweenTest, EveryCallThatWalksTheRecordsDropsTheGoneOnes) {
	const Tween::TransitionType L = Tween::TRANS_LINEAR;
	const Tween::EaseType I = Tween::EASE_IN;
	struct Row {
		const char *name;
		std::function<void(Tween *, Object *)> call; // the tween, the live object
	};
	const std::vector<Row> rows = {
		{ "seek", [](Tween *t, Object *) { t->seek(0.5f); } },
		{ "start", [](Tween *t, Object *) { t->start(); } },
		{ "stop", [](Tween *t, Object *o) { t->stop(o, ""); } },
		{ "stop_all", [](Tween *t, Object *) { t->stop_all(); } },
		{ "resume", [](Tween *t, Object *o) { t->resume(o, "a"); } },
		{ "resume_all", [](Tween *t, Object *) { t->resume_all(); } },
		{ "reset", [](Tween *t, Object *o) { t->reset(o, "a"); } },
		{ "reset_all", [](Tween *t, Object *) { t->reset_all(); } },
		{ "remove", [](Tween *t, Object *o) { t->remove(o, "b"); } },
		{ "get_runtime", [](Tween *t, Object *) { t->get_runtime(); } },
		{ "tell", [](Tween *t, Object *) { t->tell(); } },
	};
	ObjectTypeDB::register_type<TweenCountedProbe>();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		target->props["a"] = 0.0;
		target->props["b"] = 0.0;
		TweenProbe *freed = memnew(TweenProbe);
		TweenProbe *freed_target = memnew(TweenProbe);
		Ref<TweenCountedProbe> dropped = memnew(TweenCountedProbe);
		freed->props["a"] = 0.0;
		freed_target->props["x"] = 1.0;
		Ref<TweenCountedProbe> held = memnew(TweenCountedProbe); // an argument of a gone record
		Ref<TweenCountedProbe> kept = memnew(TweenCountedProbe); // one of a live record
		const uint32_t held_id = held->get_instance_ID();
		ASSERT_TRUE(tween->interpolate_property(freed, "a", 0, 1, 1, L, I));
		ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, L, I));
		ASSERT_TRUE(tween->interpolate_callback(freed, 1, "callback", Variant(held.get_ref_ptr())));
		ASSERT_TRUE(tween->follow_property(target, "b", 0, freed_target, "x", 1, L, I));
		ASSERT_TRUE(tween->interpolate_property(dropped.ptr(), "x", 0, 1, 1, L, I));
		ASSERT_TRUE(tween->interpolate_callback(target, 2, "callback", Variant(kept.get_ref_ptr())));
		memdelete(freed);
		memdelete(freed_target);
		dropped.unref();
		held.unref();
		ASSERT_NE(ObjectDB::get_instance(held_id), nullptr); // the record holds it
		{
			ReportCapture reports;
			row.call(tween, target);
			EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		}
		EXPECT_EQ(ObjectDB::get_instance(held_id), nullptr);

		listener->log.clear();
		listener->signal_objects.clear();
		target->callbacks.clear();
		tween->resume_all();
		{
			ReportCapture reports;
			for (int i = 0; i < 4; i++)
				frame(0.75f);
			EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		}
		EXPECT_EQ(std::count(listener->log.begin(), listener->log.end(), "complete a"), 1);
		EXPECT_EQ(std::count(listener->signal_objects.begin(), listener->signal_objects.end(), target_id), (long)listener->signal_objects.size());
		EXPECT_EQ((double)target->props["a"], 1.0);
		EXPECT_EQ((double)target->props["b"], 0.0);
		ASSERT_EQ(target->callbacks.size(), 1u);
		EXPECT_EQ(target->callbacks[0], std::vector<Variant>{ Variant(kept.get_ref_ptr()) });
		EXPECT_EQ(tween->get_runtime(), 0.0f);
		EXPECT_TRUE(tween->remove_all());
	}
}

// A call made from a handler of the tween's own step, where no record may be
// erased, passes over a record whose object the handler freed, without a
// report; the step drops it when it comes to it.
TEST_F(TweenTest, ACallFromAHandlerPassesOverTheGoneOnes) {
	target->props["a"] = 0.0;
	TweenProbe *doomed = memnew(TweenProbe);
	doomed->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	ASSERT_TRUE(tween->interpolate_property(doomed, "a", 0, 1, 2, Tween::TRANS_LINEAR, Tween::EASE_IN));
	real_t runtime = -1;
	listener->on_signal = [&](const std::string &p_signal, const std::string &) {
		if (p_signal == "step" && runtime < 0) {
			memdelete(doomed);
			tween->seek(0.5f);
			tween->reset_all();
			runtime = tween->get_runtime();
		}
	};
	tween->start();
	{
		ReportCapture reports;
		frame(0.25f);
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
	}
	EXPECT_EQ(runtime, 1.0f);
	EXPECT_EQ(std::count(listener->signal_objects.begin(), listener->signal_objects.end(), target_id), (long)listener->signal_objects.size());
	EXPECT_EQ(tween->get_runtime(), 1.0f);
}

// A completed record goes at the flush after its step, whatever became of
// its object meanwhile: the record that completed (not the first of its
// object and key), all of those that complete at once (one removal asked for
// the whole step: one each would fill the deferred-call queue), and that of a
// callback whose object frees itself inside the call (the object is busy, so
// its deletion waits until the step has ended).
TEST_F(TweenTest, CompletedRecordsGoAtTheFlush) {
	const Tween::TransitionType L = Tween::TRANS_LINEAR;
	const Tween::EaseType I = Tween::EASE_IN;
	target->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, L, I));
	ASSERT_TRUE(tween->interpolate_property(target, "a", 5, 6, 0.25f, L, I));
	tween->start();
	frame(0.5f); // the second completes
	EXPECT_EQ(tween->get_runtime(), 1.0f);
	frame(0.25f);
	EXPECT_FLOAT_EQ((float)target->props["a"], 0.75f); // the first runs on
	EXPECT_TRUE(tween->remove_all());

	// more than the default queue (1 MiB) holds of single removals, about 12,000
	const int MANY = 15000;
	for (int i = 0; i < MANY; i++)
		ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 0.25f, L, I));
	tween->start();
	{
		ReportCapture reports;
		frame(0.5f);
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
	}
	EXPECT_EQ(tween->get_runtime(), 0.0f);
	EXPECT_TRUE(tween->remove_all());

	TweenProbe *leaver = memnew(TweenProbe);
	const uint32_t leaver_id = leaver->get_instance_ID();
	leaver->on_callback = [leaver] { memdelete(leaver); };
	ASSERT_TRUE(tween->interpolate_callback(leaver, 0.25f, "callback"));
	tween->start();
	frame(0.5f);
	EXPECT_EQ(ObjectDB::get_instance(leaver_id), nullptr);
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

// A handler that steps the tween again (a process notification sent from
// inside the step) while a creation command is queued: the inner step leaves
// the queue to the next outer one, which runs the command once.
TEST_F(TweenTest, StepInsideAHandlerLeavesTheQueue) {
	target->props["a"] = 0.0;
	target->props["b"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	bool nested = false;
	listener->on_signal = [&](const std::string &p_signal, const std::string &p_key) {
		if (p_signal == "step" && p_key == "a" && !nested) {
			nested = true;
			EXPECT_TRUE(tween->interpolate_property(target, "b", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
			tween->notification(Node::NOTIFICATION_PROCESS);
		}
	};
	tween->start();
	frame(0.25f);
	frame(0.25f);
	EXPECT_EQ(std::count(listener->log.begin(), listener->log.end(), "start b"), 1);
	EXPECT_FLOAT_EQ((float)target->props["b"], 0.25f);
}

// A handler that frees the tween itself, in each of its signals: the tween
// is busy through its step, so its deletion waits for the step, which ends
// there (nothing more is emitted or set), and is made when the frame's walk
// has returned; nothing is reported (ASan watches the rest of the step).
TEST_F(TweenTest, HandlerFreesTheTween) {
	for (const char *signal : { "step", "complete", "start" }) {
		if (!ObjectDB::get_instance(tween_id)) {
			tween = memnew(Tween);
			tween_id = tween->get_instance_ID();
			tree->get_root()->add_child(tween);
			listener->listen(tween);
		}
		target->props["a"] = 0.0;
		target->props["b"] = 0.0;
		ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 1, 0.25f, Tween::TRANS_LINEAR, Tween::EASE_IN));
		ASSERT_TRUE(tween->interpolate_property(target, "b", 0, 1, 0.25f, Tween::TRANS_LINEAR, Tween::EASE_IN));
		listener->log.clear();
		listener->on_signal = [&, signal](const std::string &p_signal, const std::string &p_key) {
			if (p_signal == signal && p_key == "a")
				memdelete(tween);
		};
		tween->start();
		{
			ReportCapture reports;
			frame(0.5f);
			EXPECT_TRUE(reports.empty()) << signal;
		}
		EXPECT_EQ(ObjectDB::get_instance(tween_id), nullptr) << signal;
		EXPECT_EQ(listener->log.back(), std::string(signal) + " a") << signal; // the step ended there
		EXPECT_EQ((double)target->props["b"], 0.0) << signal;
		frame(0.5f);
		listener->on_signal = nullptr;
	}
}

// Process modes, activity and the tree: a tween steps only while started
// and active, in the pass of its mode, switched at once; leaving the tree
// stops it for good.
TEST_F(TweenTest, ProcessModeActivityAndTheTree) {
	target->props["a"] = 0.0;
	ASSERT_TRUE(tween->interpolate_property(target, "a", 0, 8, 8, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->set_active(true); // not started: no step
	frame(1);
	EXPECT_EQ((double)target->props["a"], 0.0);
	tween->start();
	EXPECT_TRUE(tween->is_processing());
	frame(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 1.0f);
	tween->set_tween_process_mode(Tween::TWEEN_PROCESS_FIXED);
	EXPECT_FALSE(tween->is_processing());
	EXPECT_TRUE(tween->is_fixed_processing());
	frame(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 1.0f);
	tree->iteration(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 2.0f);
	tween->set_active(false);
	EXPECT_FALSE(tween->is_fixed_processing());
	tween->set_active(true);
	EXPECT_TRUE(tween->is_fixed_processing());
	tree->get_root()->remove_child(tween);
	EXPECT_FALSE(tween->is_active());
	tree->get_root()->add_child(tween);
	tree->iteration(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 2.0f);
	tween->resume_all();
	tree->iteration(1);
	EXPECT_FLOAT_EQ((float)target->props["a"], 3.0f);
}
