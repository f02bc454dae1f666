// Animation resources: track and key edits with their reports and "changed"
// signals, sampling tables (nearest, linear, cubic, loop on and off, the keys
// crossed by a step), the stored form through .tres and .res with hostile
// stored keys, and the reduction of transform keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/animation.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace animtest {

/* Counts the "changed" signals of the animation it listens to. */
class AnimationChanges : public Object {
	OBJ_TYPE(AnimationChanges, Object);

public:
	// Fixture tests either compare this with a running total that grows through the test, as
	// TrackEdits does (4, 5, 7, 11, 12, 13), or note it first and compare the difference.
	int hits = 0;
	void _hit() { hits++; }
	// The connection in SetUp names its target as the string "_hit", so the method has to be bound
	// under exactly that name for a signal to reach it.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &AnimationChanges::_hit); }
};

} // namespace animtest

namespace {

using animtest::AnimationChanges;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Gives each test a new animation with a listener already connected, and helpers that let one test
// body run over value, transform and method tracks alike. A test that makes further animations
// itself gets no counts for them, since only anim is connected.
class AnimationTest : public testing::Test {
protected:
	// Owned by the fixture as a plain pointer: SetUp allocates it and TearDown frees it, while
	// anim is counted through its Ref.
	AnimationChanges *changes = nullptr;
	Ref<Animation> anim;

	void SetUp() override {
		// Runs before every test of the fixture, so the types are registered again each time. The
		// listener's type has to be registered before its bound method can be called by name.
		ObjectTypeDB::register_type<Animation>();
		ObjectTypeDB::register_type<AnimationChanges>();
		changes = memnew(AnimationChanges);
		anim = Ref<Animation>(memnew(Animation));
		anim->connect("changed", changes, "_hit");
	}
	void TearDown() override {
		// The emitter goes before its listener. Dropping the Ref first means no animation is left
		// holding a connection to changes when it is freed.
		anim = Ref<Animation>();
		memdelete(changes);
	}

	Dictionary method_key(const String &p_name, const Array &p_args = Array()) {
		Dictionary d;
		d["method"] = p_name;
		d["args"] = p_args;
		return d;
	}
	// Builds a key that carries one number in the form its track kind accepts. For 3 that is the
	// real 3.0 on a value track, a call named "m3" with no arguments on a method track, and a
	// location of (3, 0, 0) on a transform track. The method form casts to int, so only whole
	// numbers come back unchanged through mark.
	Variant key_for(Animation::TrackType p_type, float p_v) {
		if (p_type == Animation::TYPE_VALUE)
			return p_v;
		if (p_type == Animation::TYPE_METHOD)
			return method_key("m" + itos((int)p_v));
		// Only the location is given. The insert accepts a transform dictionary with parts left
		// out, as KeyValuesByKind checks with an empty one.
		Dictionary d;
		d["loc"] = Vector3(p_v, 0, 0);
		return d;
	}
	/* The number a key of key_for carries, whatever its kind. */
	float mark(int p_track, int p_key) {
		Variant v = anim->track_get_key_value(p_track, p_key);
		if (anim->track_get_type(p_track) == Animation::TYPE_VALUE)
			return v;
		// Both remaining kinds answer a dictionary. A method name such as "m3" loses its first
		// letter through substr(1, 9) and gives 3; a transform key gives the x of its location.
		Dictionary d = v;
		if (anim->track_get_type(p_track) == Animation::TYPE_METHOD)
			return String(d["method"]).substr(1, 9).to_int();
		return Vector3(d["loc"]).x;
	}
	std::vector<float> times(int p_track) {
		std::vector<float> out;
		for (int i = 0; i < anim->track_get_key_count(p_track); i++)
			out.push_back(anim->track_get_key_time(p_track, i));
		return out;
	}
};

// Copies the engine list in its own order, so that gtest can compare it with an expected vector
// and print both. The order counts: spans across the loop point list late keys before early ones.
std::vector<int> as_vector(const List<int> &p_list) {
	std::vector<int> out;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

/* ------------------------------------------------------------ tracks and keys */

TEST_F(AnimationTest, NewAnimationAndWholeAnimationSetters) {
	EXPECT_EQ(anim->get_length(), 1.0f);
	EXPECT_EQ(anim->get_step(), 0.1f);
	EXPECT_FALSE(anim->has_loop());
	EXPECT_EQ(anim->get_track_count(), 0);
	EXPECT_EQ(anim->get_base_extension(), "anm");

	anim->set_length(2);
	anim->set_loop(true);
	anim->set_step(0.5);
	// One signal for each of the three setters.
	EXPECT_EQ(changes->hits, 3);
	{
		ReportCapture capture;
		// A refused length is reported, leaves the old value of 2 in place and sends no signal,
		// which the two checks after the block confirm.
		anim->set_length(-1);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' length<0 ' is true." }));
	}
	EXPECT_EQ(anim->get_length(), 2.0f);
	EXPECT_EQ(changes->hits, 3);

	anim->add_track(Animation::TYPE_VALUE);
	// Read after add_track, which sends a signal of its own, so that the next comparison covers
	// clear alone.
	int before = changes->hits;
	anim->clear();
	EXPECT_EQ(changes->hits, before);
	EXPECT_EQ(anim->get_track_count(), 0);
	EXPECT_EQ(anim->get_length(), 1.0f);
	EXPECT_FALSE(anim->has_loop());
	// clear puts length and loop back to their defaults and drops the tracks, but keeps the step:
	// it is still the 0.5 set above and not the 0.1 of a new animation.
	EXPECT_EQ(anim->get_step(), 0.5f);
}

TEST_F(AnimationTest, TrackEdits) {
	EXPECT_EQ(anim->add_track(Animation::TYPE_VALUE), 0);
	EXPECT_EQ(anim->add_track(Animation::TYPE_METHOD), 1);
	// A position past the end appends, so asking for 7 with two tracks answers 2. Position 0 on
	// the next line shifts the others up by one, giving transform, value, method, value.
	EXPECT_EQ(anim->add_track(Animation::TYPE_VALUE, 7), 2);
	EXPECT_EQ(anim->add_track(Animation::TYPE_TRANSFORM, 0), 0);
	EXPECT_EQ(anim->track_get_type(0), Animation::TYPE_TRANSFORM);
	EXPECT_EQ(anim->track_get_type(1), Animation::TYPE_VALUE);
	EXPECT_EQ(changes->hits, 4);
	{
		ReportCapture capture;
		// An unknown type is reported and adds nothing, so the count stays at 4, yet the call
		// still answers the position asked for and sends a signal. A caller cannot take the
		// returned index as proof of a new track.
		EXPECT_EQ(anim->add_track(Animation::TrackType(5), 1), 1);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Unknown track type" }));
	}
	EXPECT_EQ(anim->get_track_count(), 4);
	EXPECT_EQ(changes->hits, 5);

	anim->track_set_path(1, NodePath("A:x"));
	anim->track_set_path(2, NodePath("B"));
	EXPECT_EQ(anim->find_track(NodePath("B")), 2);
	EXPECT_EQ(anim->find_track(NodePath("C")), -1);
	EXPECT_EQ(changes->hits, 7);

	// Up means towards a higher index: the track swaps places with the one after it, and
	// track_move_down swaps with the one before.
	anim->track_move_up(1); // A:x moves to index 2
	EXPECT_EQ(anim->track_get_path(2), NodePath("A:x"));
	anim->track_move_up(3); // the last: nothing moves
	anim->track_move_down(0); // the first: nothing moves
	anim->track_move_down(2);
	EXPECT_EQ(anim->track_get_path(1), NodePath("A:x"));
	// Four move calls and four signals, from 7 to 11. The two calls at the ends signal as well,
	// although they move nothing.
	EXPECT_EQ(changes->hits, 11);

	anim->track_set_imported(1, true);
	EXPECT_TRUE(anim->track_is_imported(1));
	// The imported flag changes without a signal, and so does the update mode further down, while
	// the interpolation type does send one. Code that listens for "changed" learns nothing of the
	// two silent settings.
	EXPECT_EQ(changes->hits, 11);

	anim->track_set_interpolation_type(1, Animation::INTERPOLATION_CUBIC);
	EXPECT_EQ(anim->track_get_interpolation_type(1), Animation::INTERPOLATION_CUBIC);
	EXPECT_EQ(changes->hits, 12);

	anim->value_track_set_update_mode(1, Animation::UPDATE_TRIGGER);
	EXPECT_EQ(anim->value_track_get_update_mode(1), Animation::UPDATE_TRIGGER);
	EXPECT_EQ(changes->hits, 12);

	anim->remove_track(0);
	EXPECT_EQ(anim->get_track_count(), 3);
	// Removing track 0 moves the later tracks down by one, so the path that was at index 1 is now
	// found at 0. Indices held across a removal go stale.
	EXPECT_EQ(anim->track_get_path(0), NodePath("A:x"));
	EXPECT_EQ(changes->hits, 13);
}

// One call that must fail with exactly one report. The call can hold expectations of its own about
// the value that comes back, so a row checks both the answer and the message.
struct ReportRow {
	const char *what;
	std::function<void(Animation *)> call;
	std::string report;
};

// find_track against a plain list of the paths through random edits (adds at
// the end and in the middle, removals of the last and others, new paths,
// moves, the stored form's adds, a clear), among few tracks and past the
// count from which the tracks are indexed: the first track of each path, or
// -1, in the list's order.
TEST_F(AnimationTest, FindTrackFollowsAPlainList) {
	// A fixed seed makes a failure repeat, and the step number in the message tells which edit
	// came before it.
	std::mt19937 rng(5);
	// The model holds one path for each track, at the track's index. Every edit below is made to
	// both the animation and this list, and a lookup in the list is the plain linear search that
	// find_track has to agree with.
	std::vector<NodePath> model;
	const char *names[] = { "A", "B:x", "C", "D:y", "" };
	// Draws from a small set, 5 names with either no suffix or one of 40 numbers, so that paths
	// repeat often. Repeats are what test the rule that the first track wins. The empty name
	// without a suffix gives the empty path, the one a new track starts with.
	auto path = [&]() { return NodePath(String(names[rng() % 5]) + (rng() % 3 ? itos(rng() % 40) : String())); };
	auto check = [&](int p_step) {
		// The first four lookups take a path known to be in the list and the other four a random
		// one that may be absent. std::find answers the end for an absent path, which makes the
		// index equal to the size, and that is turned into -1.
		for (int k = 0; k < 8; k++) {
			const NodePath p = k < 4 && !model.empty() ? model[rng() % model.size()] : path();
			const int expected = int(std::find(model.begin(), model.end(), p) - model.begin());
			ASSERT_EQ(anim->find_track(p), expected == int(model.size()) ? -1 : expected) << "step " << p_step << " " << String(p).utf8().get_data();
		}
	};
	for (int step = 0; step < 3000; step++) {
		// Of the twelve kinds, 0 to 4 add, 5 and 6 remove, 7 and 8 set a path, 9 and 10 move, and
		// 11 clears or adds through the stored form. Adds outnumber removals by about six to two,
		// so the count grows by roughly one track in three steps.
		const int kind = int(rng() % 12);
		const int count = int(model.size());
		// Fewer than two tracks force an add. The moves below take a remainder by count - 1 and
		// the removals need a track to remove, so no other branch may run on a shorter list.
		if (kind <= 4 || count < 2) {
			// Most edits add, so that the count passes the index's threshold.
			const bool middle = kind == 0 && count > 0;
			const int at = middle ? int(rng() % count) : -1;
			const int got = anim->add_track(Animation::TYPE_VALUE, at);
			// The new track enters the model with the empty path and gets its real one just after.
			// An insert in the middle shifts every later track, so an index kept by path has to
			// follow that shift too.
			model.insert(middle ? model.begin() + at : model.end(), NodePath());
			const NodePath p = path();
			anim->track_set_path(got, p);
			model[got] = p;
		} else if (kind == 5) {
			anim->remove_track(count - 1);
			model.pop_back();
		} else if (kind == 6) {
			const int at = int(rng() % count);
			anim->remove_track(at);
			model.erase(model.begin() + at);
		} else if (kind <= 8) {
			const int at = int(rng() % count);
			const NodePath p = path();
			anim->track_set_path(at, p);
			model[at] = p;
		} else if (kind == 9) {
			// Leaves out the last track, which has no neighbour above to swap with; the branch for
			// moving down leaves out the first in the same way. The plain swap in the model would
			// step outside the list there.
			const int at = int(rng() % (count - 1));
			anim->track_move_up(at);
			std::swap(model[at], model[at + 1]);
		} else if (kind == 10) {
			const int at = 1 + int(rng() % (count - 1));
			anim->track_move_down(at);
			std::swap(model[at], model[at - 1]);
		} else if (step % 1000 == 999) {
			anim->clear();
			model.clear();
		} else {
			bool type_set = false, path_set = false;
			// Writing the type at an index equal to the track count is how the stored form adds a
			// track. The type has to come first: a path written to an index with no track is
			// refused.
			anim->set("tracks/" + itos(count) + "/type", "value", &type_set);
			anim->set("tracks/" + itos(count) + "/path", NodePath("A"), &path_set);
			ASSERT_TRUE(type_set && path_set);
			model.push_back(NodePath("A"));
		}
		check(step);
	}
}

TEST_F(AnimationTest, TrackReportsAndDefaults) {
	// Track 0 is a transform track and track 1 a method track, both without keys. The rows count
	// on this: key index 0 is already out of range, and each kind check has a track of the wrong
	// kind to hit.
	anim->add_track(Animation::TYPE_TRANSFORM);
	anim->add_track(Animation::TYPE_METHOD);
	const std::string bad_track = "Index p_track out of size (tracks.size()).";
	const ReportRow rows[] = {
		{ "type of a bad track answers transform", [](Animation *a) { EXPECT_EQ(a->track_get_type(9), Animation::TYPE_TRANSFORM); }, bad_track },
		{ "path", [](Animation *a) { EXPECT_EQ(a->track_get_path(-1), NodePath()); }, bad_track },
		{ "interp of a bad track", [](Animation *a) { EXPECT_EQ(a->track_get_interpolation_type(2), Animation::INTERPOLATION_NEAREST); }, bad_track },
		{ "bad interp", [](Animation *a) { a->track_set_interpolation_type(0, Animation::InterpolationType(3)); }, "Index p_interp out of size (3)." },
		{ "update mode on a transform track", [](Animation *a) { a->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE); }, "Condition ' t->type != TYPE_VALUE ' is true." },
		{ "update mode read", [](Animation *a) { EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_CONTINUOUS); }, "Condition ' t->type != TYPE_VALUE ' is true. returned: UPDATE_CONTINUOUS" },
		{ "key count", [](Animation *a) { EXPECT_EQ(a->track_get_key_count(5), -1); }, bad_track },
		{ "transform insert on a method track", [](Animation *a) { EXPECT_EQ(a->transform_track_insert_key(1, 0, Vector3()), -1); }, "Condition ' t->type!=TYPE_TRANSFORM ' is true. returned: -1" },
		{ "transform key", [](Animation *a) { EXPECT_EQ(a->track_get_key_value(0, 0), Variant()); }, "Index p_key_idx out of size (tt->transforms.size())." },
		{ "method key", [](Animation *a) { EXPECT_EQ(a->track_get_key_time(1, 3), -1.0f); }, "Index p_key_idx out of size (mt->methods.size())." },
		{ "transition", [](Animation *a) { EXPECT_EQ(a->track_get_key_transition(1, -1), -1.0f); }, "Index p_key_idx out of size (mt->methods.size())." },
		{ "remove", [](Animation *a) { a->track_remove_key(0, 0); }, "Index p_idx out of size (tt->transforms.size())." },
		{ "remove at a time", [](Animation *a) { a->track_remove_key_at_pos(0, 0.5); }, "Condition ' idx < 0 ' is true." },
		{ "get key kind before index", [](Animation *a) { EXPECT_EQ(a->transform_track_get_key(1, 9, nullptr, nullptr, nullptr), ERR_INVALID_PARAMETER); }, "Condition ' t->type!=TYPE_TRANSFORM ' is true. returned: ERR_INVALID_PARAMETER" },
		{ "get key index", [](Animation *a) { EXPECT_EQ(a->transform_track_get_key(0, 0, nullptr, nullptr, nullptr), ERR_INVALID_PARAMETER); }, "Index p_key out of size (tt->transforms.size())." },
		{ "method name kind", [](Animation *a) { EXPECT_EQ(a->method_track_get_name(0, 9), StringName()); }, "Condition ' t->type != TYPE_METHOD ' is true. returned: StringName()" },
		{ "method name key", [](Animation *a) { EXPECT_EQ(a->method_track_get_name(1, 0), StringName()); }, "Index p_key_idx out of size (pm->methods.size())." },
		{ "method params kind", [](Animation *a) { EXPECT_EQ(a->method_track_get_params(0, 0).size(), 0); }, "Condition ' t->type != TYPE_METHOD ' is true. returned: Vector<Variant>()" },
		{ "method key not a dictionary", [](Animation *a) { a->track_insert_key(1, 0, 5); }, "Condition ' p_value.get_type() != Variant::DICTIONARY ' is true." },
		{ "method name not a string", [](Animation *a) { Dictionary d; d["method"] = 3; d["args"] = Array(); a->track_insert_key(1, 0, d); }, "Condition ' !d.has(\"method\") || d[\"method\"].get_type()!=Variant::STRING ' is true." },
		{ "method without args", [](Animation *a) { Dictionary d; d["method"] = "f"; a->track_insert_key(1, 0, d); }, "Condition ' !d.has(\"args\") || !d[\"args\"].is_array() ' is true." },
		{ "value sample of a bad track is INT 0", [](Animation *a) { Variant v = a->value_track_interpolate(4, 0); EXPECT_EQ(v.get_type(), Variant::INT); EXPECT_EQ(int(v), 0); }, bad_track },
		{ "value sample of a transform track", [](Animation *a) { EXPECT_EQ(a->value_track_interpolate(0, 0), Variant()); }, "Condition ' t->type!=TYPE_VALUE ' is true. returned: Variant()" },
		{ "transform sample of a method track", [](Animation *a) { EXPECT_EQ(a->transform_track_interpolate(1, 0, nullptr, nullptr, nullptr), ERR_INVALID_PARAMETER); }, "Condition ' t->type!=TYPE_TRANSFORM ' is true. returned: ERR_INVALID_PARAMETER" },
		{ "value span on a method track", [](Animation *a) { List<int> l; a->value_track_get_key_indices(1, 0, 1, &l); EXPECT_TRUE(l.empty()); }, "Condition ' t->type != TYPE_VALUE ' is true." },
		{ "method span on a transform track", [](Animation *a) { List<int> l; a->method_track_get_key_indices(0, 0, 1, &l); EXPECT_TRUE(l.empty()); }, "Condition ' t->type != TYPE_METHOD ' is true." },
	};
	// All rows share one animation, which works because a refused call must leave it as it was.
	// One row passes both a wrong track kind and a bad key index and expects only the report on
	// the kind, which fixes the order of the two checks.
	for (const ReportRow &row : rows) {
		SCOPED_TRACE(row.what);
		int before = changes->hits;
		// Made anew for each row, after the trace is set, so that the texts compared are those of
		// this one call.
		ReportCapture capture;
		row.call(anim.ptr());
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_EQ(changes->hits, before);
	}
	// The rows with malformed method dictionaries and the insert on the wrong track kind must have
	// added no key.
	EXPECT_EQ(anim->track_get_key_count(0), 0);
	EXPECT_EQ(anim->track_get_key_count(1), 0);
}

/* The insert rule and the key search, the same for every kind of track. */
TEST_F(AnimationTest, KeyInsertFindRemovePerKind) {
	const Animation::TrackType kinds[] = { Animation::TYPE_VALUE, Animation::TYPE_TRANSFORM, Animation::TYPE_METHOD };
	for (Animation::TrackType kind : kinds) {
		SCOPED_TRACE(kind);
		// Empties the animation so that the track added next is again index 0. clear sends no
		// signal, but add_track does, hence the count is read only after both.
		anim->clear();
		anim->add_track(kind);
		int before = changes->hits;
		anim->track_insert_key(0, 1, key_for(kind, 1), 0.5);
		anim->track_insert_key(0, 0.5, key_for(kind, 2));
		// The second insert at time 1 replaces the first instead of adding a key: the track still
		// has two keys, and the one at time 1 now has transition 2 and mark 3. The replacement
		// signals like an insert, so three calls give three signals.
		anim->track_insert_key(0, 1, key_for(kind, 3), 2);
		EXPECT_EQ(changes->hits, before + 3);
		EXPECT_EQ(times(0), (std::vector<float>{ 0.5f, 1 }));
		EXPECT_EQ(anim->track_get_key_transition(0, 1), 2.0f);
		EXPECT_EQ(mark(0, 1), 3);

		anim->track_insert_key(0, 3, key_for(kind, 4));
		// Inserted after the key at 3 but placed before it. Keys stay in order of time whatever
		// the order of the calls.
		anim->track_insert_key(0, 2, key_for(kind, 5));
		EXPECT_EQ(times(0), (std::vector<float>{ 0.5f, 1, 2, 3 }));

		struct FindRow {
			float time;
			bool exact;
			int index;
		};
		// With keys at 0.5, 1, 2 and 3, a search that is not exact answers the last key at or
		// before the time: 1.5 gives index 1, 9 gives index 3, and 0.25 gives -1 because no key
		// comes before it. An exact search answers -1 unless a key has that very time.
		const FindRow finds[] = {
			{ 0.25f, false, -1 },
			{ 0.25f, true, -1 },
			{ 0.5f, true, 0 },
			{ 1.5f, false, 1 },
			{ 1.5f, true, -1 },
			{ 2, true, 2 },
			{ 9, false, 3 },
			{ 3, false, 3 },
		};
		for (const FindRow &f : finds)
			EXPECT_EQ(anim->track_find_key(0, f.time, f.exact), f.index) << f.time << " " << f.exact;

		before = changes->hits;
		anim->track_set_key_transition(0, 0, 3);
		anim->track_set_key_value(0, 0, key_for(kind, 9));
		// Changing a key's value or transition in place sends no signal, unlike inserting or
		// removing one.
		EXPECT_EQ(changes->hits, before);
		EXPECT_EQ(anim->track_get_key_transition(0, 0), 3.0f);
		EXPECT_EQ(mark(0, 0), 9);
		EXPECT_EQ(anim->track_get_key_time(0, 0), 0.5f);

		// Takes away the key at 1, which leaves 0.5, 2 and 3. The next call names its key by time,
		// so the shift of indices does not matter to it.
		anim->track_remove_key(0, 1);
		anim->track_remove_key_at_pos(0, 3);
		EXPECT_EQ(times(0), (std::vector<float>{ 0.5f, 2 }));
		EXPECT_EQ(changes->hits, before + 2);
	}
}

TEST_F(AnimationTest, KeyValuesByKind) {
	anim->add_track(Animation::TYPE_TRANSFORM);
	anim->add_track(Animation::TYPE_METHOD);
	anim->track_insert_key(0, 0, Dictionary());
	Dictionary d = anim->track_get_key_value(0, 0);
	EXPECT_EQ(Vector3(d["loc"]), Vector3());
	EXPECT_EQ(Quat(d["rot"]), Quat(0, 0, 0, 1));
	// A part left out of the dictionary becomes a zero location, an identity rotation and a zero
	// scale. The scale is not 1, so a caller that wants a visible object has to give it.
	EXPECT_EQ(Vector3(d["scale"]), Vector3());

	Dictionary part;
	part["scale"] = Vector3(2, 2, 2);
	anim->track_set_key_value(0, 0, part);
	// Starts at a value the key does not hold, so the check proves that the call wrote to it. The
	// null pointer passed for the rotation means that part is not wanted.
	Vector3 loc(9, 9, 9);
	Vector3 scale;
	EXPECT_EQ(anim->transform_track_get_key(0, 0, &loc, nullptr, &scale), OK);
	EXPECT_EQ(loc, Vector3());
	EXPECT_EQ(scale, Vector3(2, 2, 2));

	Array args;
	args.push_back(1);
	args.push_back("two");
	anim->track_insert_key(1, 0.25, method_key("go", args));
	EXPECT_EQ(anim->method_track_get_name(1, 0), StringName("go"));
	Vector<Variant> params = anim->method_track_get_params(1, 0);
	ASSERT_EQ(params.size(), 2);
	EXPECT_EQ(params[1], Variant("two"));
	Dictionary md = anim->track_get_key_value(1, 0);
	// The name comes back as a plain String in the dictionary, although method_track_get_name
	// answers a StringName. The insert accepts only a String for "method", so the dictionary can
	// be inserted again as it is.
	EXPECT_EQ(md["method"].get_type(), Variant::STRING);
	EXPECT_EQ(Array(md["args"]).size(), 2);
}

TEST_F(AnimationTest, ScriptInterface) {
	const char *methods[] = { "add_track", "remove_track", "get_track_count", "track_get_type", "track_get_path", "track_set_path", "find_track", "track_move_up", "track_move_down", "track_set_imported", "track_is_imported", "transform_track_insert_key", "track_insert_key", "track_remove_key", "track_remove_key_at_pos", "track_set_key_value", "track_set_key_transition", "track_get_key_transition", "track_get_key_count", "track_get_key_value", "track_get_key_time", "track_find_key", "track_set_interpolation_type", "track_get_interpolation_type", "transform_track_interpolate", "value_track_set_update_mode", "value_track_get_update_mode", "value_track_get_key_indices", "method_track_get_key_indices", "method_track_get_name", "method_track_get_params", "set_length", "get_length", "set_loop", "has_loop", "set_step", "get_step", "clear" };
	for (const char *m : methods)
		EXPECT_TRUE(ObjectTypeDB::has_method("Animation", m)) << m;
	// optimize and value_track_interpolate work from C++ but are not offered to scripts. The check
	// keeps them from being bound unnoticed.
	EXPECT_FALSE(ObjectTypeDB::has_method("Animation", "optimize"));
	EXPECT_FALSE(ObjectTypeDB::has_method("Animation", "value_track_interpolate"));

	const char *constants[] = { "TYPE_VALUE", "TYPE_TRANSFORM", "TYPE_METHOD", "INTERPOLATION_NEAREST", "INTERPOLATION_LINEAR", "INTERPOLATION_CUBIC", "UPDATE_CONTINUOUS", "UPDATE_DISCRETE", "UPDATE_TRIGGER" };
	for (int i = 0; i < 9; i++) {
		bool found = false;
		// The names stand in three groups of three, and each group counts 0, 1, 2.
		// INTERPOLATION_LINEAR, for example, is at position 4, and 4 % 3 gives 1. Reordering the
		// array breaks this.
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Animation", constants[i], &found), i % 3) << constants[i];
		EXPECT_TRUE(found) << constants[i];
	}

	anim->add_track(Animation::TYPE_TRANSFORM);
	anim->transform_track_insert_key(0, 0, Vector3(1, 2, 3));
	Variant::CallError ce;
	Variant a0 = 0;
	Variant t0 = 0.0f;
	const Variant *args[] = { &a0, &t0 };
	// Scripts cannot pass pointers for the results, so the bound form answers an Array of three
	// values, with the location first.
	Array r = anim->call("transform_track_interpolate", args, 2, ce);
	ASSERT_EQ(r.size(), 3);
	EXPECT_EQ(Vector3(r[0]), Vector3(1, 2, 3));
}

/* ------------------------------------------------------------ sampling */

struct SampleRow {
	bool loop;
	float time;
	float expected;
};

TEST_F(AnimationTest, ValueSamplingLoopTable) {
	anim->set_length(2);
	anim->add_track(Animation::TYPE_VALUE);
	anim->track_insert_key(0, 0.5, 0.0f);
	anim->track_insert_key(0, 1.5, 10.0f);
	// With loop on, the gap from the key at 1.5 over the end to the key at 0.5 lasts 0.5 + 0.5 =
	// 1. At 1.75 a quarter of it has passed, so 10 falling to 0 gives 7.5; at 0.25 three quarters
	// have passed, giving 2.5. With loop off, times outside the keys hold the nearest end key.
	const SampleRow rows[] = {
		{ true, 1.75f, 7.5f },
		{ true, 0.25f, 2.5f },
		{ true, 1.0f, 5.0f },
		{ true, 0.5f, 0.0f },
		{ false, 0.25f, 0.0f },
		{ false, 1.75f, 10.0f },
		{ false, 1.0f, 5.0f },
		{ false, 9.0f, 10.0f },
	};
	for (const SampleRow &r : rows) {
		anim->set_loop(r.loop);
		EXPECT_NEAR(float(anim->value_track_interpolate(0, r.time)), r.expected, 1e-5) << r.loop << " " << r.time;
	}
}

TEST_F(AnimationTest, TransitionsAndUpdateModes) {
	anim->set_length(2);
	anim->add_track(Animation::TYPE_VALUE);
	// The transition belongs to the key being left and shapes the way to the next one. A
	// transition of 0 holds the value for the whole gap, which is why 0.9 still samples as 0.
	anim->track_insert_key(0, 0, 0.0f, 0);
	anim->track_insert_key(0, 1, 10.0f, 2);
	anim->track_insert_key(0, 2, 20.0f);
	EXPECT_EQ(float(anim->value_track_interpolate(0, 0.9f)), 0.0f); // held
	EXPECT_NEAR(float(anim->value_track_interpolate(0, 1.5f)), 10 + 10 * float(Math::ease(0.5, 2)), 1e-5);
	anim->track_set_key_transition(0, 0, -2);
	EXPECT_NEAR(float(anim->value_track_interpolate(0, 0.25f)), 10 * float(Math::ease(0.25, -2)), 1e-5);

	// Back to the plain linear transition, so that the held value in the next check comes from the
	// discrete update mode and nothing else.
	anim->track_set_key_transition(0, 0, 1);
	anim->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE);
	EXPECT_EQ(float(anim->value_track_interpolate(0, 0.9f)), 0.0f);
	anim->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	// The discrete mode wins over cubic interpolation: 1.9 gives the value of the key at 1.
	EXPECT_EQ(float(anim->value_track_interpolate(0, 1.9f)), 10.0f);
	anim->value_track_set_update_mode(0, Animation::UPDATE_CONTINUOUS);
	anim->track_set_interpolation_type(0, Animation::INTERPOLATION_NEAREST);
	// Nearest means the last key passed and not the closest in time. At 1.9 the key at 2 is
	// closer, yet the answer is the 10 of the key at 1.
	EXPECT_EQ(float(anim->value_track_interpolate(0, 1.9f)), 10.0f);
}

TEST_F(AnimationTest, UsableKeysAndSingleKey) {
	anim->add_track(Animation::TYPE_TRANSFORM);
	anim->add_track(Animation::TYPE_VALUE);
	anim->transform_track_insert_key(0, 1.5, Vector3(1, 0, 0));
	anim->track_insert_key(1, 1.5, 3);
	Vector3 loc(7, 7, 7);
	// The length is still the default 1, so the key at 1.5 lies beyond it and does not count.
	// Without a usable key the transform call fails and leaves its results untouched, and the
	// value call answers an empty Variant.
	EXPECT_EQ(anim->transform_track_interpolate(0, 0.5, &loc, nullptr, nullptr), ERR_UNAVAILABLE);
	EXPECT_EQ(loc, Vector3(7, 7, 7));
	EXPECT_EQ(anim->value_track_interpolate(1, 0.5), Variant());

	// Makes both keys usable without touching them. From here on a track with a single usable key
	// answers that key at every time tried, before or after it, looping or not.
	anim->set_length(2);
	const bool loops[] = { false, true };
	const float at[] = { 0, 1.5f, 1.9f, 5 };
	for (bool l : loops) {
		anim->set_loop(l);
		for (float t : at) {
			EXPECT_EQ(anim->transform_track_interpolate(0, t, &loc, nullptr, nullptr), OK);
			EXPECT_EQ(loc, Vector3(1, 0, 0));
			EXPECT_EQ(anim->value_track_interpolate(1, t), Variant(3));
		}
	}
	// A key after the length is not counted: sampling past the key at 1.5
	// stops there, as if the later key were not there.
	anim->track_insert_key(1, 3, 100);
	anim->set_loop(false);
	EXPECT_EQ(anim->value_track_interpolate(1, 2.5), Variant(3));
}

/* The REAL cubic, from the blend formula of four points. */
float cubic_ref(float p0, float p1, float p2, float p3, float t) {
	// Passes through p1 at t = 0 and p2 at t = 1, with p0 and p3 only bending the way between. The
	// points 0, 1, 4, 9 lie on a parabola that the formula follows exactly, so t = 0.25 gives 1.25
	// squared, which is 1.5625.
	return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

TEST_F(AnimationTest, CubicValueTypesTable) {
	anim->set_length(4);
	anim->add_track(Animation::TYPE_VALUE);
	anim->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	struct Row {
		const char *what;
		Variant keys[4];
		Variant expected; // at t = 1.25, between keys 1 and 2
	};
	const Rect2 ra(0, 0, 1, 1), rb(1, 1, 2, 2), rc(2, 2, 3, 3), rd(3, 3, 4, 4);
	const AABB aa(Vector3(), Vector3(1, 1, 1)), ab(Vector3(1, 0, 0), Vector3(2, 1, 1)), ac(Vector3(2, 0, 0), Vector3(3, 1, 1)), ad(Vector3(4, 0, 0), Vector3(4, 1, 1));
	// Turns about y of 0, 45, 90 and 135 degrees, each written as the sine and cosine of half its
	// angle.
	const Quat q0(0, 0, 0, 1), q1 = Quat(0, 0.3826834f, 0, 0.9238795f), q2 = Quat(0, 0.7071068f, 0, 0.7071068f), q3 = Quat(0, 0.9238795f, 0, 0.3826834f);
	// Samples fall a quarter of the way from key 1 to key 2. Types without a cubic blend go
	// linearly and ignore the outer keys: the ints give 10 + 2.5, cut to the int 12, and the
	// colours 0.25. If the four keys cannot be blended together, as with a Vector2 among reals,
	// key 1 comes back unchanged.
	const Row rows[] = {
		{ "reals", { 0.0f, 1.0f, 4.0f, 9.0f }, cubic_ref(0, 1, 4, 9, 0.25f) },
		{ "ints and reals", { 0, 1.0f, 4, 9.0f }, cubic_ref(0, 1, 4, 9, 0.25f) },
		{ "all ints blend linearly", { 0, 10, 20, 90 }, 12 },
		{ "a Vector2 among reals keeps a", { 0.0f, Vector2(1, 1), 4.0f, 9.0f }, Vector2(1, 1) },
		{ "vector2", { Vector2(0, 0), Vector2(1, 2), Vector2(4, 3), Vector2(9, 1) }, Vector2(1, 2).cubic_interpolate(Vector2(4, 3), Vector2(0, 0), Vector2(9, 1), 0.25f) },
		{ "vector3", { Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(4, 3, 2), Vector3(9, 1, 0) }, Vector3(1, 2, 3).cubic_interpolate(Vector3(4, 3, 2), Vector3(), Vector3(9, 1, 0), 0.25f) },
		{ "rect2", { ra, rb, rc, rd }, Rect2(rb.pos.cubic_interpolate(rc.pos, ra.pos, rd.pos, 0.25f), rb.size.cubic_interpolate(rc.size, ra.size, rd.size, 0.25f)) },
		{ "aabb", { aa, ab, ac, ad }, AABB(ab.pos.cubic_interpolate(ac.pos, aa.pos, ad.pos, 0.25f), ab.size.cubic_interpolate(ac.size, aa.size, ad.size, 0.25f)) },
		{ "quat", { q0, q1, q2, q3 }, q1.cubic_slerp(q2, q0, q3, 0.25f) },
		{ "color blends linearly", { Color(0, 0, 0), Color(0, 0, 0), Color(1, 1, 1), Color(0, 0, 0) }, Color(0.25f, 0.25f, 0.25f) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The times are the same in every row, so each row's keys replace those of the row before
		// and the track holds exactly four.
		for (int i = 0; i < 4; i++)
			anim->track_insert_key(0, i, row.keys[i]);
		Variant got = anim->value_track_interpolate(0, 1.25f);
		// Checked apart from the value, so that a number of the wrong kind is not taken for a
		// match: the row of ints has to answer an int.
		EXPECT_EQ(got.get_type(), row.expected.get_type());
		EXPECT_EQ(got, row.expected) << String(got).utf8().get_data();
	}
}

// The span ends at time and starts at time - delta, as for a player that has just moved by delta.
// The keys are expected in the order in which the span meets them.
struct SpanRow {
	bool loop;
	bool method;
	float time;
	float delta;
	std::vector<int> keys;
};

TEST_F(AnimationTest, KeySpansTable) {
	anim->set_length(2);
	anim->add_track(Animation::TYPE_VALUE);
	anim->add_track(Animation::TYPE_METHOD);
	const float at[] = { 0, 1, 2 };
	for (float t : at) {
		anim->track_insert_key(0, t, t);
		anim->track_insert_key(1, t, method_key("m"));
	}
	// The start of a span counts and its end does not: 1 to 1.5 collects the key at 1, while 0.5
	// to 1 collects nothing. Steps that follow one another therefore fire a key once. The end
	// counts only where it is the length itself, or the last key could not be reached.
	const SpanRow rows[] = {
		{ false, false, 2, 0.5f, { 2 } },
		{ false, false, 1, 0.5f, {} },
		{ false, false, 1.5f, 0.5f, { 1 } },
		{ false, false, 1, -0.5f, { 1 } }, // backwards: the keys of 1.5 with 0.5
		{ false, false, 1, 0, {} },
		{ false, false, 3, 2.5f, { 1, 2 } }, // clamped to 0.5..2
		{ false, true, 2, 0.5f, { 2 } },
		{ true, false, 0.5f, 1.0f, { 2, 0 } }, // 1.5 to 0.5 across the loop point
		{ true, false, 0.5f, -1.0f, { 1 } }, // backwards: 0.5 to 1.5
		{ true, false, 2, 0.5f, { 2 } }, // the end wraps to 0 and the span crosses it
		{ true, true, 2, 0.5f, { 2 } }, // an end at the length stays there
		{ true, true, 2.5f, 1.0f, { 2, 0 } },
	};
	for (const SpanRow &r : rows) {
		anim->set_loop(r.loop);
		List<int> got;
		if (r.method)
			anim->method_track_get_key_indices(1, r.time, r.delta, &got);
		else
			anim->value_track_get_key_indices(0, r.time, r.delta, &got);
		EXPECT_EQ(as_vector(got), r.keys) << r.loop << r.method << " " << r.time << " " << r.delta;
	}

	anim->clear();
	anim->set_length(2);
	anim->set_loop(true);
	anim->add_track(Animation::TYPE_VALUE);
	anim->track_insert_key(0, 0.1f, 0);
	anim->track_insert_key(0, 1.9f, 1);
	List<int> got;
	// The span runs from -0.2 to 0.2, which wraps to 1.8 up to 2 and then 0 up to 0.2. The key at
	// 1.9 is met first, so index 1 comes before index 0.
	anim->value_track_get_key_indices(0, 0.2f, 0.4f, &got);
	EXPECT_EQ(as_vector(got), (std::vector<int>{ 1, 0 }));
	// The bound form takes no list to fill and answers the indices as an array, in the same order.
	DVector<int> script = anim->call("value_track_get_key_indices", 0, 0.2f, 0.4f);
	ASSERT_EQ(script.size(), 2);
	EXPECT_EQ(script[0], 1);
}

/* A looping animation of length 0 has no span to wrap into: its keys are
 * collected as those of the same animation without loop, over [0, 0], and no
 * wrap divides by the length. */
TEST_F(AnimationTest, LoopOfLengthZeroCollectsAsNonLooping) {
	anim->set_length(0);
	anim->set_loop(true);
	anim->add_track(Animation::TYPE_VALUE);
	anim->add_track(Animation::TYPE_METHOD);
	anim->track_insert_key(0, 0, 1);
	anim->track_insert_key(1, 0, method_key("m"));
	// Times inside, before and after the empty span are combined with forward, backward and zero
	// steps, so a wrap by the length would be needed in many of the sixteen cases if looping were
	// taken at its word.
	const float times[] = { 0.25f, 0, -1, 3 };
	const float deltas[] = { 0.5f, -0.5f, 0, 2 };
	for (float t : times) {
		for (float d : deltas) {
			// Indexed first by loop off or on and then by track. The results without loop serve as
			// the expected ones, so the test needs no table of its own.
			List<int> keys[2][2];
			for (int looping = 0; looping < 2; looping++) {
				anim->set_loop(looping);
				anim->value_track_get_key_indices(0, t, d, &keys[looping][0]);
				anim->method_track_get_key_indices(1, t, d, &keys[looping][1]);
			}
			EXPECT_EQ(as_vector(keys[1][0]), as_vector(keys[0][0])) << t << " " << d;
			EXPECT_EQ(as_vector(keys[1][1]), as_vector(keys[0][1])) << t << " " << d;
		}
	}
	anim->set_loop(true);
	EXPECT_EQ(anim->value_track_interpolate(0, 0.25f), Variant(1));
}

/* ------------------------------------------------------------ stored form */

/* Every listed property, read and written back in list order. */
void copy_properties(Object *p_from, Object *p_to) {
	// Acts as a save and load without a file. The list order matters: a track's type is written
	// first and creates the track, and only then can its path, settings and keys be stored.
	List<PropertyInfo> list;
	p_from->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// Only properties marked for storage are copied, which is what a saver would write.
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			p_to->set(E->get().name, p_from->get(E->get().name));
	}
}

/* Equal tracks, keys, transitions, update modes, length, loop and step. */
void expect_same(const Ref<Animation> &a, const Ref<Animation> &b) {
	EXPECT_EQ(a->get_length(), b->get_length());
	EXPECT_EQ(a->has_loop(), b->has_loop());
	EXPECT_EQ(a->get_step(), b->get_step());
	// Stops here on a mismatch, because the loop below uses the indices of a on b. The type and
	// the key count are asserted for the same reason.
	ASSERT_EQ(a->get_track_count(), b->get_track_count());
	for (int t = 0; t < a->get_track_count(); t++) {
		SCOPED_TRACE(t);
		ASSERT_EQ(a->track_get_type(t), b->track_get_type(t));
		EXPECT_EQ(a->track_get_path(t), b->track_get_path(t));
		EXPECT_EQ(a->track_get_interpolation_type(t), b->track_get_interpolation_type(t));
		EXPECT_EQ(a->track_is_imported(t), b->track_is_imported(t));
		// Asked of value tracks only, since the call reports an error on the other kinds.
		if (a->track_get_type(t) == Animation::TYPE_VALUE) {
			EXPECT_EQ(a->value_track_get_update_mode(t), b->value_track_get_update_mode(t));
		}
		ASSERT_EQ(a->track_get_key_count(t), b->track_get_key_count(t));
		for (int k = 0; k < a->track_get_key_count(t); k++) {
			EXPECT_EQ(a->track_get_key_time(t, k), b->track_get_key_time(t, k));
			EXPECT_EQ(a->track_get_key_transition(t, k), b->track_get_key_transition(t, k));
			Variant va = a->track_get_key_value(t, k);
			Variant vb = b->track_get_key_value(t, k);
			if (va.get_type() == Variant::DICTIONARY) {
				Dictionary da = va;
				Dictionary db = vb;
				// The loop below walks the entries of the first dictionary only; the size check is
				// what catches extra entries in the second.
				EXPECT_EQ(da.size(), db.size());
				List<Variant> keys;
				da.get_key_list(&keys);
				for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
					// Arrays are compared by their size alone, so the arguments of a method key
					// are checked for their number and not for their content.
					if (da[E->get()].get_type() == Variant::ARRAY)
						EXPECT_EQ(Array(da[E->get()]).size(), Array(db[E->get()]).size());
					else
						EXPECT_EQ(da[E->get()], db[E->get()]);
				}
			} else if (va.get_type() == Variant::REAL) {
				// Values are kept as 32-bit floats; the text form keeps that much.
				EXPECT_EQ(vb.get_type(), Variant::REAL);
				EXPECT_EQ(float(va), float(vb));
			} else {
				EXPECT_EQ(va, vb);
			}
		}
	}
}

/* A generated animation: a transform, a value and a method track, with keys
 * at pseudo-random times and a mix of transitions and value types. */
Ref<Animation> generated(uint32_t p_seed) {
	// A small generator of its own: the state wraps at 32 bits, its upper 24 bits make a fraction
	// from 0 up to but not including 1, and that is scaled to the range. The same seed builds the
	// same animation on each call, which HostileWritesTable needs for its untouched copy.
	uint32_t state = p_seed;
	auto next = [&state](float p_lo, float p_hi) {
		state = state * 1664525u + 1013904223u;
		return p_lo + (p_hi - p_lo) * float(state >> 8) / float(1 << 24);
	};
	Ref<Animation> a = memnew(Animation);
	a->set_length(next(1, 10));
	// Odd seeds loop and even ones do not, so the four seeds of the file test cover both.
	a->set_loop(p_seed & 1);
	a->set_step(next(0, 1));
	a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(0, NodePath("Skeleton:hip"));
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(1, NodePath("Sprite:modulate"));
	a->value_track_set_update_mode(1, Animation::UPDATE_DISCRETE);
	a->track_set_imported(1, true);
	a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(2, NodePath("."));
	for (int i = 0; i < 12; i++) {
		float t = next(0, a->get_length());
		a->transform_track_insert_key(0, t, Vector3(next(-5, 5), next(-5, 5), next(-5, 5)), Quat(next(-1, 1), next(-1, 1), next(-1, 1), next(-1, 1)).normalized(), Vector3(next(0, 2), next(0, 2), next(0, 2)));
		// The twelve keys take a real, an int, a Vector2, a colour and a string in turn, so each
		// type is stored at least twice. Negative transitions are drawn as well.
		Variant values[] = { next(-9, 9), int(next(-99, 99)), Vector2(next(0, 1), next(0, 1)), Color(next(0, 1), 0.5, 0.25), String("s") + itos(i) };
		a->track_insert_key(1, next(0, a->get_length()), values[i % 5], next(-2, 2));
		Array args;
		args.push_back(i);
		Dictionary m;
		m["method"] = "call_" + itos(i);
		m["args"] = args;
		a->track_insert_key(2, next(0, a->get_length()), m, next(0, 3));
	}
	return a;
}

TEST(AnimationStoredForm, PropertyListAndOrder) {
	Ref<Animation> a = generated(1);
	List<PropertyInfo> list;
	a->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		std::string n = E->get().name.utf8().get_data();
		// The list also holds properties that do not belong to the animation itself. Only its own
		// are kept, so the positions checked below do not shift with the base class.
		if (n == "length" || n == "loop" || n == "step" || n.rfind("tracks/", 0) == 0) {
			names.push_back(n);
			uint32_t usage = n.rfind("tracks/", 0) == 0 ? PROPERTY_USAGE_NOEDITOR : PROPERTY_USAGE_DEFAULT;
			EXPECT_EQ(E->get().usage, usage) << n;
		}
	}
	// Three settings of the whole animation, then five properties for each of the three tracks.
	// The keys come last of each five, so track 0 has them at 3 + 4 = 7 and track 2 at 3 + 10 + 4
	// = 17.
	ASSERT_EQ(names.size(), 3u + 15u);
	EXPECT_EQ(names[0], "length");
	EXPECT_EQ(names[2], "step");
	EXPECT_EQ(names[3], "tracks/0/type");
	EXPECT_EQ(names[7], "tracks/0/keys");
	EXPECT_EQ(names[17], "tracks/2/keys");

	// A transform track stores its keys as one flat array with 12 floats to a key, the time first.
	// Twelve keys give 144 floats, which also shows that no two generated times fell together and
	// replaced one another.
	DVector<float> keys = a->get("tracks/0/keys");
	EXPECT_EQ(keys.size(), 12 * 12);
	EXPECT_EQ(keys[0], a->track_get_key_time(0, 0));
	EXPECT_EQ(String(a->get("tracks/2/type")), "method");
	// "key_values" can be written, as ValueAndMethodKeyRules does, but reads as empty and is not
	// listed.
	EXPECT_EQ(a->get("tracks/0/key_values"), Variant());

	Ref<Animation> b = memnew(Animation);
	copy_properties(a.ptr(), b.ptr());
	expect_same(a, b);
}

class AnimationFilesTest : public testing::Test {
protected:
	// The folder is a member and so outlives the globals, which TearDown deletes while the project
	// folder still exists.
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	void SetUp() override {
		register_scene_types();
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
	}
	void TearDown() override { delete globals; }
};

/* The binary saver writes the resource's own extension, "anm". */
TEST_F(AnimationFilesTest, RoundTripsThroughTextAndBinary) {
	const char *extensions[] = { "tres", "anm" };
	for (uint32_t seed = 1; seed <= 4; seed++) {
		for (const char *ext : extensions) {
			SCOPED_TRACE(std::string(ext) + " " + std::to_string(seed));
			Ref<Animation> a = generated(seed);
			String path = String("res://anim") + itos(seed) + "." + ext;
			ASSERT_EQ(ResourceSaver::save(path, a), OK);
			// The last argument asks the loader to pass over its cache, so that the animation is
			// built from the file just written.
			Ref<Animation> back = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(back.is_valid());
			expect_same(a, back);
		}
	}
	std::string text = tmp.read("project/anim1.tres");
	EXPECT_NE(text.find("type=\"Animation\""), std::string::npos) << text;
	// The loader sets the properties in the order of the file, and keys can only be stored in a
	// track that its type has already created.
	EXPECT_LT(text.find("tracks/0/type"), text.find("tracks/0/keys")) << text;
}

// accepted is the flag that set hands back, and reports are the messages expected with it. The two
// are separate: an unknown field is refused without a message, and a negative length is accepted
// as a property although its setter reports it and keeps the old value.
struct HostileRow {
	const char *what;
	const char *name;
	std::function<Variant()> value;
	bool accepted;
	std::vector<std::string> reports;
};

/* Each write lands on an animation with one transform, one value and one
 * method track that already hold keys; a refused write keeps the transform
 * and value keys as they were. */
TEST(AnimationStoredForm, HostileWritesTable) {
	auto floats = [](std::vector<float> p_v) {
		DVector<float> out;
		for (float f : p_v)
			out.push_back(f);
		return out;
	};
	// Builds the dictionary form of keys with counts that can be made to disagree. With
	// p_transitions false the entry is left out altogether, which is not the same as an empty
	// array. value_keys({ 0, 1 }, 2, true, 5) gives two times, two values and five transitions.
	auto value_keys = [floats](std::vector<float> p_times, int p_values, bool p_transitions, int p_transition_count) {
		Dictionary d;
		d["times"] = floats(p_times);
		Array values;
		for (int i = 0; i < p_values; i++)
			values.push_back(i);
		d["values"] = values;
		if (p_transitions)
			d["transitions"] = floats(std::vector<float>(p_transition_count, 1.0f));
		return d;
	};
	const HostileRow rows[] = {
		{ "13 floats", "tracks/0/keys", [floats]() { return Variant(floats(std::vector<float>(13, 0.5f))); }, false, { "Condition ' vcount%12 ' is true. returned: false" } },
		{ "25 floats", "tracks/0/keys", [floats]() { return Variant(floats(std::vector<float>(25, 0.5f))); }, false, { "Condition ' vcount%12 ' is true. returned: false" } },
		{ "a NaN transform time", "tracks/0/keys", [floats]() { std::vector<float> v(12, 0.5f); v[0] = NaN; return Variant(floats(v)); }, false, { "Condition ' !std::isfinite(time) ' is true. returned: false" } },
		{ "times longer than values", "tracks/1/keys", [value_keys]() { return Variant(value_keys({ 0, 1, 2 }, 2, false, 0)); }, false, { "Condition ' times.size()!=values.size() ' is true. returned: false" } },
		{ "transitions of another count", "tracks/1/keys", [value_keys]() { return Variant(value_keys({ 0, 1 }, 2, true, 5)); }, false, { "Condition ' transitions.size()!=valcount ' is true. returned: false" } },
		{ "an infinite value time", "tracks/1/keys", [value_keys]() { return Variant(value_keys({ 0, INF }, 2, false, 0)); }, false, { "Condition ' !std::isfinite(time) ' is true. returned: false" } },
		{ "a NaN method time", "tracks/2/keys", [value_keys]() { return Variant(value_keys({ NaN }, 1, false, 0)); }, false, { "Condition ' !std::isfinite(time) ' is true. returned: false" } },
		{ "no times", "tracks/1/keys", []() { return Variant(Dictionary()); }, false, { "Condition ' !d.has(\"times\") ' is true. returned: false" } },
		{ "no values", "tracks/1/keys", [floats]() { Dictionary d; d["times"] = floats({ 1 }); return Variant(d); }, false, { "Condition ' !d.has(\"values\") ' is true. returned: false" } },
		{ "type at a gap", "tracks/5/type", []() { return Variant("value"); }, false, { "Index track out of size (tracks.size())." } },
		{ "type of an existing track", "tracks/0/type", []() { return Variant("value"); }, false, {} },
		{ "an unknown type string", "tracks/3/type", []() { return Variant("sound"); }, false, {} },
		{ "an unknown field", "tracks/0/colour", []() { return Variant(1); }, false, {} },
		{ "an unknown property", "speed", []() { return Variant(1); }, false, {} },
		{ "path of a missing track", "tracks/-1/path", []() { return Variant(NodePath("A")); }, false, { "Index track out of size (tracks.size())." } },
		{ "a negative length", "length", []() { return Variant(-2); }, true, { "Condition ' length<0 ' is true." } },
	};
	for (const HostileRow &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<Animation> a = generated(7);
		// Built from the same seed and left alone, so it shows what the written animation has to
		// look like afterwards.
		Ref<Animation> before = generated(7);
		bool valid = false;
		{
			ReportCapture capture;
			a->set(row.name, row.value(), &valid);
			EXPECT_EQ(capture.texts(), row.reports);
		}
		EXPECT_EQ(valid, row.accepted);
		EXPECT_EQ(a->get_track_count(), 3);
		EXPECT_EQ(a->get_length(), before->get_length());
		// A refused write to the method track makes no promise about that track's keys, so its row
		// is checked by the track count and length only.
		if (std::string(row.name) != "tracks/2/keys")
			expect_same(a, before);
	}
}

// Writes one property by name and answers whether it was accepted, so a test can go through the
// stored form where the typed setters would apply other rules.
bool put(Ref<Animation> p_anim, const char *p_name, const Variant &p_value) {
	bool valid = false;
	p_anim->set(p_name, p_value, &valid);
	return valid;
}

TEST(AnimationStoredForm, ValueAndMethodKeyRules) {
	Ref<Animation> a = memnew(Animation);
	// Each type is written at the index equal to the current track count, which adds a track.
	// Track 1 could not be created before track 0.
	EXPECT_TRUE(put(a, "tracks/0/type", "value"));
	EXPECT_TRUE(put(a, "tracks/1/type", "method"));
	Dictionary d;
	DVector<float> t;
	t.push_back(2);
	t.push_back(1);
	d["times"] = t;
	Array v;
	v.push_back(5);
	v.push_back(6);
	d["values"] = v;
	// Without an "update" entry, "cont" set to false chooses the discrete mode.
	d["cont"] = false;
	EXPECT_TRUE(put(a, "tracks/0/key_values", d));
	EXPECT_EQ(a->track_get_key_time(0, 0), 2.0f); // stored in the given order
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_DISCRETE);
	// "cont" is still in the dictionary, so this shows that "update" takes precedence. The modes
	// end at 2, and 7 is brought down to it, which is UPDATE_TRIGGER.
	d["update"] = 7;
	EXPECT_TRUE(put(a, "tracks/0/keys", d));
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_TRIGGER);

	Array m;
	for (int i = 0; i < 2; i++) {
		Dictionary k;
		k["method"] = "f" + itos(i);
		k["args"] = Array();
		m.push_back(k);
	}
	// The times are still 2 and 1, so "f0" belongs to 2 and "f1" to 1. A method track sorts what
	// it is given, which puts "f1" first, whereas the value track above kept the given order.
	d["values"] = m;
	EXPECT_TRUE(put(a, "tracks/1/keys", d));
	EXPECT_EQ(a->track_get_key_time(1, 0), 1.0f); // sorted by the insert rule
	EXPECT_EQ(a->method_track_get_name(1, 0), StringName("f1"));

	Dictionary empty;
	empty["times"] = DVector<float>();
	empty["values"] = Array();
	EXPECT_TRUE(put(a, "tracks/0/keys", empty));
	// An empty set of keys is accepted on both kinds but acts differently: the value track keeps
	// the two keys it had, while the method track is emptied.
	EXPECT_EQ(a->track_get_key_count(0), 2);
	EXPECT_TRUE(put(a, "tracks/1/keys", empty));
	EXPECT_EQ(a->track_get_key_count(1), 0);
}

/* ------------------------------------------------------------ key reduction */

struct ReduceKey {
	float time;
	Vector3 loc;
	Quat rot;
};

// lin and ang are the tolerances for location and rotation, and maxang is the largest turn, in
// radians, that may be bridged by dropping a key. kept lists the times of the keys that remain.
struct ReduceRow {
	const char *what;
	std::vector<ReduceKey> keys;
	float lin;
	float ang;
	float maxang;
	std::vector<float> kept; // times
};

TEST(AnimationKeyReduction, Table) {
	const Quat id;
	const Quat quarter(0, 0.7071068f, 0, 0.7071068f); // 90 degrees about y
	const Quat eighth(0, 0.3826834f, 0, 0.9238795f);
	// A middle key goes only if the blend of its neighbours gives the same place at the same time.
	// In the last row the location has gone 1 of 4 units, a quarter, while the rotation is
	// halfway, so the key stays. A quarter turn is about 1.57 radians: within a maxang of 3 but
	// beyond 1.5.
	const ReduceRow rows[] = {
		{ "collinear at uniform speed", { { 0, Vector3(), id }, { 1, Vector3(1, 0, 0), id }, { 2, Vector3(2, 0, 0), id } }, 0.05f, 0.01f, 3, { 0, 2 } },
		{ "the middle at another time", { { 0, Vector3(), id }, { 1.5f, Vector3(1, 0, 0), id }, { 2, Vector3(2, 0, 0), id } }, 0.05f, 0.01f, 3, { 0, 1.5f, 2 } },
		{ "five collinear keys", { { 0, Vector3(), id }, { 1, Vector3(1, 0, 0), id }, { 2, Vector3(2, 0, 0), id }, { 3, Vector3(3, 0, 0), id }, { 4, Vector3(4, 0, 0), id } }, 0.05f, 0.01f, 3, { 0, 4 } },
		{ "off the line", { { 0, Vector3(), id }, { 1, Vector3(1, 0.2f, 0), id }, { 2, Vector3(2, 0, 0), id } }, 0.05f, 0.01f, 3, { 0, 1, 2 } },
		{ "two keys", { { 0, Vector3(), id }, { 1, Vector3(1, 0, 0), id } }, 0.05f, 0.01f, 3, { 0, 1 } },
		{ "a quarter turn within the largest rotation", { { 0, Vector3(), id }, { 1, Vector3(), eighth }, { 2, Vector3(), quarter } }, 0.05f, 0.01f, 3, { 0, 2 } },
		{ "a quarter turn beyond the largest rotation", { { 0, Vector3(), id }, { 1, Vector3(), eighth }, { 2, Vector3(), quarter } }, 0.05f, 0.01f, 1.5f, { 0, 1, 2 } },
		{ "a middle rotation equal to the first", { { 0, Vector3(), id }, { 1, Vector3(), id }, { 2, Vector3(), quarter } }, 0.05f, 0.01f, 3, { 0, 1, 2 } },
		{ "location and rotation out of step", { { 0, Vector3(), id }, { 1, Vector3(1, 0, 0), eighth }, { 2, Vector3(4, 0, 0), quarter } }, 0.05f, 0.01f, 3, { 0, 1, 2 } },
	};
	for (const ReduceRow &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<Animation> a = memnew(Animation);
		a->add_track(Animation::TYPE_VALUE);
		a->add_track(Animation::TYPE_TRANSFORM);
		a->add_track(Animation::TYPE_METHOD);
		for (const ReduceKey &k : row.keys) {
			// The value track gets the same locations at the same times, so its middle keys would
			// be just as easy to drop. The count at the end of the loop shows that the reduction
			// leaves it alone.
			a->transform_track_insert_key(1, k.time, k.loc, k.rot, Vector3(1, 1, 1));
			a->track_insert_key(0, k.time, k.loc);
		}
		a->optimize(row.lin, row.ang, row.maxang);
		std::vector<float> kept;
		for (int i = 0; i < a->track_get_key_count(1); i++)
			kept.push_back(a->track_get_key_time(1, i));
		EXPECT_EQ(kept, row.kept);
		EXPECT_EQ(a->track_get_key_count(0), (int)row.keys.size());
	}
}

/* A generated track whose keys are partly linear blends of their neighbours:
 * those go, the corners stay, and the reduced track samples within the
 * tolerances of the original. */
TEST(AnimationKeyReduction, GeneratedTracksSampleAsBefore) {
	uint32_t state = 99;
	auto next = [&state](float p_lo, float p_hi) {
		state = state * 1664525u + 1013904223u;
		return p_lo + (p_hi - p_lo) * float(state >> 8) / float(1 << 24);
	};
	Ref<Animation> a = memnew(Animation);
	a->set_length(100);
	a->add_track(Animation::TYPE_TRANSFORM);
	Vector3 corner;
	float time = 0;
	int corners = 0;
	int inserted = 0;
	for (int seg = 0; seg < 20; seg++) {
		Vector3 target(next(-10, 10), next(-10, 10), next(-10, 10));
		float span = next(1, 4);
		// One to five keys for each segment. The first stands on the corner and the others divide
		// time and location by the same fraction, so they lie on a line at constant speed. Four
		// steps put keys at 0, 0.25, 0.5 and 0.75, and the last three of them can go.
		int steps = 1 + int(next(0, 5));
		for (int s = 0; s < steps; s++) {
			float c = float(s) / steps;
			a->transform_track_insert_key(0, time + span * c, corner + (target - corner) * c, Quat(), Vector3(1, 1, 1));
			inserted++;
		}
		corners++;
		corner = target;
		time += span;
	}
	a->transform_track_insert_key(0, time, corner, Quat(), Vector3(1, 1, 1));
	a->set_length(time);

	Ref<Animation> original = memnew(Animation);
	// Taken before the reduction, because optimize edits the keys in place.
	copy_properties(a.ptr(), original.ptr());
	a->optimize(0.01f, 0.01f, 3);
	// The 20 corners and the final key are all that may remain. Each corner turns in a random
	// direction, so none of them falls on the line between its neighbours.
	EXPECT_EQ(a->track_get_key_count(0), corners + 1);
	EXPECT_LT(a->track_get_key_count(0), inserted);

	for (int i = 0; i < 1000; i++) {
		float t = time * i / 1000.0f;
		Vector3 l0, l1;
		ASSERT_EQ(original->transform_track_interpolate(0, t, &l0, nullptr, nullptr), OK);
		ASSERT_EQ(a->transform_track_interpolate(0, t, &l1, nullptr, nullptr), OK);
		EXPECT_LE((l0 - l1).length(), 1e-3f) << t;
	}
}

/* ------------------------------------------------------------ outside check */

const char *SCIPY_CHECK = R"PY(
import sys
import numpy as np
from scipy.spatial.transform import Rotation, Slerp

rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
cubic = rows[0][1] == 1
nkeys = int(rows[0][0])
keys = np.array(rows[1:1 + nkeys])
samples = np.array(rows[1 + nkeys:])
times = keys[:, 0]
slerp = Slerp(times, Rotation.from_quat(keys[:, 4:8]))
worst = 0.0
worst_q = 0.0
for s in samples:
    t = s[0]
    loc = [np.interp(t, times, keys[:, 1 + i]) for i in range(3)]
    if cubic:
        # Catmull-Rom through the neighbours, the end keys standing in for missing ones
        i = np.searchsorted(times, t, side="right") - 1
        p = keys[[max(i - 1, 0), i, i + 1, min(i + 2, nkeys - 1)], 1:4]
        c = (t - times[i]) / (times[i + 1] - times[i])
        loc = 0.5 * (2 * p[1] + (p[2] - p[0]) * c + (2 * p[0] - 5 * p[1] + 4 * p[2] - p[3]) * c * c + (3 * p[1] - p[0] - 3 * p[2] + p[3]) * c * c * c)
        worst = max(worst, (np.abs(np.array(loc) - s[1:4]) / np.maximum(1, np.abs(loc))).max())
        continue
    scale = [np.interp(t, times, keys[:, 8 + i]) for i in range(3)]
    q = slerp([t]).as_quat()[0]
    got_q = s[4:8]
    dq = min(np.abs(q - got_q).max(), np.abs(q + got_q).max())
    # float32 blends of differences up to 10: 2e-6 relative to the size of the value
    worst = max(worst, (np.abs(np.array(loc) - s[1:4]) / np.maximum(1, np.abs(loc))).max(),
                (np.abs(np.array(scale) - s[8:11]) / np.maximum(1, np.abs(scale))).max())
    worst_q = max(worst_q, dq)
print("OK" if worst <= 2e-6 and worst_q <= 1e-6 else "worst %g %g" % (worst, worst_q))
)PY";

// Puts the script and the data into the folder and answers what the script printed. If python
// cannot be started, the text answered says so, and the caller's comparison with "OK" fails with
// that reason in its message.
std::string run_python(const TempFolder &p_tmp, const std::string &p_data) {
	p_tmp.write("check.py", SCIPY_CHECK);
	p_tmp.write("samples.txt", p_data);
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", p_tmp.at("check.py"), p_tmp.at("samples.txt") });
	if (!peer.started)
		return "cannot run python3";
	return peer.out;
}

/* Linear transform sampling at random times against scipy's Slerp for the
 * rotation and numpy's interp for location and scale. */
void transform_sampling_check(bool p_cubic) {
	uint32_t state = 2024;
	auto next = [&state](float p_lo, float p_hi) {
		state = state * 1664525u + 1013904223u;
		return p_lo + (p_hi - p_lo) * float(state >> 8) / float(1 << 24);
	};
	Ref<Animation> a = memnew(Animation);
	a->add_track(Animation::TYPE_TRANSFORM);
	std::ostringstream out;
	// Nine significant digits are enough to carry a 32-bit float through text without loss, so the
	// script works on the very values the engine used.
	out.precision(9);
	const int keys = 40;
	float time = 0;
	// The first line gives the script the number of keys and the choice of linear or cubic. It
	// takes that many rows as keys and all the rest as samples, so the order of writing must not
	// change.
	out << keys << " " << (p_cubic ? 1 : 0) << "\n";
	if (p_cubic)
		a->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	for (int i = 0; i < keys; i++) {
		Vector3 loc(next(-5, 5), next(-5, 5), next(-5, 5));
		Quat rot = Quat(next(-1, 1), next(-1, 1), next(-1, 1), next(-1, 1)).normalized();
		Vector3 scale(next(0.5f, 2), next(0.5f, 2), next(0.5f, 2));
		a->transform_track_insert_key(0, time, loc, rot, scale);
		// Eleven columns: time, three for location, four for rotation with w last, as scipy reads
		// a quaternion, and three for scale. The samples further down use the same columns, and
		// the script compares them by position.
		out << time << " " << loc.x << " " << loc.y << " " << loc.z << " " << rot.x << " " << rot.y << " " << rot.z << " " << rot.w << " " << scale.x << " " << scale.y << " " << scale.z << "\n";
		// A gap of at least 0.1 keeps the times rising. Two equal times would replace a key in the
		// track and leave one row too many, and scipy's Slerp needs strictly increasing times.
		time += next(0.1f, 1);
	}
	a->set_length(time);
	float last = a->track_get_key_time(0, keys - 1);
	for (int i = 0; i < 500; i++) {
		// Samples stay between the first key and the last. Slerp refuses times outside its keys,
		// and the cubic branch of the script reads the key after the sample.
		float t = next(0, last);
		Vector3 loc, scale;
		Quat rot;
		ASSERT_EQ(a->transform_track_interpolate(0, t, &loc, &rot, &scale), OK);
		out << t << " " << loc.x << " " << loc.y << " " << loc.z << " " << rot.x << " " << rot.y << " " << rot.z << " " << rot.w << " " << scale.x << " " << scale.y << " " << scale.z << "\n";
	}
	TempFolder tmp;
	// The script prints a single word if all samples are close enough, and otherwise the largest
	// errors, which then show up in the failure message.
	EXPECT_EQ(run_python(tmp, out.str()), "OK\n");
}

TEST(AnimationOutsideCheck, LinearTransformSamplingMatchesScipy) {
	transform_sampling_check(false);
}

/* Cubic location against a Python reference of the Catmull-Rom blend. */
TEST(AnimationOutsideCheck, CubicLocationMatchesReference) {
	// The script leaves its loop body early for cubic data, so this run compares locations only;
	// rotation and scale are covered by the linear run.
	transform_sampling_check(true);
}

} // namespace
