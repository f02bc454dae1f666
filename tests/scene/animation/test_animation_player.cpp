// AnimationPlayer inside a running tree: the library and its reports, the
// signal sequence of play, queue, next links and ends frame by frame, the
// blend-time lookup and the blend weights, speed and seeking, discrete,
// trigger and method keys, skeleton bones, resources as targets, processing
// modes and the active switch, and the faults mended: a target freed by a
// setter in the middle of a step, a looping animation of no length, a value
// and a transform track on one node, an unknown process mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/animation/animation_player_probe.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class AnimationPlayerTest : public SceneTreeFixture {
protected:
	Node *scene = nullptr; // the player's root: its parent
	AnimationPlayer *player = nullptr;
	AnimProbe *target = nullptr;
	AnimProbe *other = nullptr;
	std::vector<std::string> log;

	void register_test_types() override { ObjectTypeDB::register_type<AnimProbe>(); }
	void SetUp() override {
		SceneTreeFixture::SetUp();
		scene = memnew(Node);
		scene->set_name("Scene");
		tree->get_root()->add_child(scene);
		target = add_probe("Target");
		other = add_probe("Other");
		player = memnew(AnimationPlayer);
		player->set_name("Player");
		scene->add_child(player);
		target->listen(player, &log);
	}
	AnimProbe *add_probe(const char *p_name) {
		AnimProbe *p = memnew(AnimProbe);
		p->set_name(p_name);
		p->props["x"] = 0.0;
		p->props["d"] = 0;
		scene->add_child(p);
		return p;
	}

	/* An animation of p_length with one continuous track moving p_path from
	 * p_from at 0 to p_to at p_length. */
	static Ref<Animation> ramp(const char *p_path, float p_length, double p_from, double p_to, bool p_loop = false) {
		Ref<Animation> a = memnew(Animation);
		a->set_length(p_length);
		a->set_loop(p_loop);
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(p_path));
		a->track_insert_key(t, 0, p_from);
		a->track_insert_key(t, p_length, p_to);
		return a;
	}
	static Ref<Animation> move(const char *p_path, float p_length, const Vector3 &p_from, const Vector3 &p_to) {
		Ref<Animation> a = memnew(Animation);
		a->set_length(p_length);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath(p_path));
		a->transform_track_insert_key(t, 0, p_from, Quat(), Vector3(1, 1, 1));
		a->transform_track_insert_key(t, p_length, p_to, Quat(), Vector3(1, 1, 1));
		return a;
	}
	static Dictionary method_key(const char *p_name, const Array &p_args) {
		Dictionary d;
		d["method"] = p_name;
		d["args"] = p_args;
		return d;
	}

	void frame(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
	void fixed_frame(float p_delta) {
		tree->iteration(p_delta);
		MessageQueue::get_singleton()->flush();
	}
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST_F(AnimationPlayerTest, LibraryKeepsEntriesInTextOrderAndReports) {
	ReportCapture reports;
	EXPECT_EQ(player->add_animation("walk", Ref<Animation>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_animation.is_null() ' is true. returned: ERR_INVALID_PARAMETER" });
	reports.clear();

	Ref<Animation> walk = ramp("Target:x", 1, 0, 1);
	Ref<Animation> idle = ramp("Target:x", 1, 0, 1);
	ASSERT_EQ(player->add_animation("walk", walk), OK);
	ASSERT_EQ(player->add_animation("idle", idle), OK);
	ASSERT_EQ(player->add_animation("b", walk), OK);
	List<StringName> names;
	player->get_animation_list(&names);
	std::vector<std::string> order;
	for (List<StringName>::Element *E = names.front(); E; E = E->next())
		order.push_back(String(E->get()).utf8().get_data());
	EXPECT_EQ(order, (std::vector<std::string>{ "b", "idle", "walk" }));
	DVector<String> bound = player->call("get_animation_list");
	ASSERT_EQ(bound.size(), 3);
	EXPECT_EQ(bound[2], "walk");

	// Replacing keeps the entry's link; the animation is found under either name.
	player->animation_set_next("walk", "idle");
	ASSERT_EQ(player->add_animation("walk", idle), OK);
	EXPECT_EQ(player->animation_get_next("walk"), StringName("idle"));
	EXPECT_EQ(player->get_animation("walk"), idle);
	const StringName found = player->find_animation(walk);
	EXPECT_EQ(found, StringName("b"));
	EXPECT_EQ(player->find_animation(Ref<Animation>(memnew(Animation))), StringName());
	EXPECT_EQ(player->animation_get_next("missing"), StringName());
	EXPECT_TRUE(reports.empty());

	const struct {
		std::function<void()> call;
		const char *report;
	} failures[] = {
		{ [&] { EXPECT_TRUE(player->get_animation("missing").is_null()); }, "Condition ' !animation_set.has(p_name) ' is true. returned: Ref<Animation>()" },
		{ [&] { player->remove_animation("missing"); }, "Condition ' !animation_set.has(p_name) ' is true." },
		{ [&] { player->animation_set_next("missing", "walk"); }, "Condition ' !animation_set.has(p_animation) ' is true." },
		{ [&] { player->set_blend_time("walk", "idle", -1); }, "Condition ' p_time<0 ' is true." },
		{ [&] { player->rename_animation("missing", "x"); }, "Condition ' !animation_set.has(p_name) ' is true." },
		{ [&] { player->rename_animation("walk", "a/b"); }, "Condition ' String(p_new_name).find(\"/\")!=-1 || String(p_new_name).find(\":\")!=-1 ' is true." },
		{ [&] { player->rename_animation("walk", "a:b"); }, "Condition ' String(p_new_name).find(\"/\")!=-1 || String(p_new_name).find(\":\")!=-1 ' is true." },
		{ [&] { player->rename_animation("walk", "idle"); }, "Condition ' animation_set.has(p_new_name) ' is true." },
		{ [&] { player->set_current_animation("missing"); }, "Condition ' !animation_set.has(p_anim) ' is true." },
		{ [&] { player->play("missing"); }, "Method/Function Failed." },
		{ [&] { player->seek(1); }, "Condition ' !playback.current.from ' is true." },
		{ [&] { player->seek_delta(1, 1); }, "Condition ' !playback.current.from ' is true." },
		{ [&] { EXPECT_EQ(player->get_current_animation_pos(), 0); }, "Condition ' !playback.current.from ' is true. returned: 0" },
		{ [&] { EXPECT_EQ(player->get_current_animation_length(), 0); }, "Condition ' !playback.current.from ' is true. returned: 0" },
	};
	int k = 0;
	for (const auto &f : failures) {
		reports.clear();
		f.call();
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ f.report }) << "case " << k;
		k++;
	}
	EXPECT_TRUE(player->has_animation("walk"));
	EXPECT_FALSE(player->is_valid());
}

// find_animation against a plain library (name to animation, searched in
// the order of the names' texts, as get_animation_list gives them, whatever
// the names' addresses) through adds, replacements, renames and removals of
// entries sharing a few animations, past a hundred entries; each removal or
// replacement leaves the caches of the others to be built again, so a played
// entry still moves its target afterwards.
TEST_F(AnimationPlayerTest, FindAnimationFollowsAPlainLibrary) {
	const Ref<Animation> kept = ramp("Target:x", 1, 0, 1);
	// Names that this test interns, at addresses in no order of their texts.
	for (const char *n : { "zeta", "mid", "Alpha", "alpha" })
		ASSERT_EQ(player->add_animation(StringName(String(n)), kept), OK);
	EXPECT_EQ(player->find_animation(kept), StringName("Alpha"));
	player->remove_animation("Alpha");
	EXPECT_EQ(player->find_animation(kept), StringName("alpha"));
	player->rename_animation("zeta", "a0");
	EXPECT_EQ(player->find_animation(kept), StringName("a0"));
	for (const char *n : { "a0", "alpha", "mid" })
		player->remove_animation(n);
	EXPECT_EQ(player->find_animation(kept), StringName());

	std::mt19937 rng(3);
	std::vector<Ref<Animation>> shared;
	for (int i = 0; i < 6; i++)
		shared.push_back(ramp("Target:x", 1, 0, i + 1));
	Map<StringName, Ref<Animation>, StringName::AlphCompare> model;
	auto name = [&]() { return StringName("n" + itos(rng() % 150)); };
	for (int step = 0; step < 1500; step++) {
		const int kind = int(rng() % 8);
		const StringName n = name();
		if (kind <= 3) {
			const Ref<Animation> a = shared[rng() % shared.size()];
			ASSERT_EQ(player->add_animation(n, a), OK);
			model[n] = a;
		} else if (kind == 4 && model.has(n)) {
			player->remove_animation(n);
			model.erase(n);
		} else if (kind == 5 && model.has(n)) {
			const StringName to = name();
			if (!model.has(to)) {
				player->rename_animation(n, to);
				model[to] = model[n];
				model.erase(n);
			}
		} else if (kind == 6 && model.size()) {
			const StringName playing = model.front()->key();
			player->play(playing);
			player->seek(1, true);
			ASSERT_FLOAT_EQ(target->real("x"), (float)model.front()->get()->value_track_interpolate(0, 1)) << "step " << step;
		}
		for (int k = 0; k < 3; k++) {
			const Ref<Animation> a = shared[rng() % shared.size()];
			StringName expected;
			for (Map<StringName, Ref<Animation>, StringName::AlphCompare>::Element *E = model.front(); E; E = E->next()) {
				if (E->get() == a) {
					expected = E->key();
					break;
				}
			}
			ASSERT_EQ(player->find_animation(a), expected) << "step " << step;
		}
	}
}

TEST_F(AnimationPlayerTest, RenameCarriesBlendTimesLinksAndAutoplay) {
	player->add_animation("a", ramp("Target:x", 1, 0, 1));
	player->add_animation("b", ramp("Target:x", 1, 0, 1));
	player->add_animation("c", ramp("Target:x", 1, 0, 1));
	player->set_blend_time("a", "b", 0.5);
	player->set_blend_time("*", "a", 0.25);
	player->set_blend_time("a", "a", 0.75);
	player->set_blend_time("c", "*", 1.5);
	player->animation_set_next("b", "a");
	player->animation_set_next("a", "c");
	player->set_autoplay("a");
	player->play("c");

	player->rename_animation("a", "z");
	EXPECT_FALSE(player->is_playing());
	EXPECT_FALSE(player->is_valid());
	EXPECT_FALSE(player->has_animation("a"));
	EXPECT_EQ(player->get_blend_time("z", "b"), 0.5f);
	EXPECT_EQ(player->get_blend_time("*", "z"), 0.25f);
	EXPECT_EQ(player->get_blend_time("z", "z"), 0.75f);
	EXPECT_EQ(player->get_blend_time("c", "*"), 1.5f);
	EXPECT_EQ(player->get_blend_time("a", "b"), 0.0f);
	EXPECT_EQ(player->animation_get_next("b"), StringName("z")); // the link follows
	EXPECT_EQ(player->animation_get_next("z"), StringName("c"));
	EXPECT_EQ(player->get_autoplay(), "z");

	// Removing any entry stops an unrelated current animation.
	player->play("c");
	player->remove_animation("b");
	EXPECT_FALSE(player->is_playing());
	EXPECT_FALSE(player->is_valid());
}

// The signals seen per frame of 0.25 s; "|" ends a frame. What comes before
// the first "|" is what the start itself emitted.
TEST_F(AnimationPlayerTest, SignalSequenceFrameByFrame) {
	const struct {
		const char *name;
		std::function<void(AnimationPlayer *)> start;
		int frames;
		std::vector<std::string> expected;
		bool playing_after;
	} rows[] = {
		{ "end with an empty queue", [](AnimationPlayer *p) { p->play("a"); }, 3, { "started a", "|", "finished", "|", "|" }, false },
		{ "next link chains", [](AnimationPlayer *p) { p->play("n"); }, 5, { "started n", "|", "started a", "changed n>a", "|", "|", "finished", "|", "|" }, false },
		{ "queued while playing", [](AnimationPlayer *p) { p->play("a"); p->queue("b"); }, 4, { "started a", "|", "started b", "changed a>b", "|", "|", "finished", "|" }, false },
		{ "queue while stopped starts", [](AnimationPlayer *p) { p->queue("a"); }, 2, { "started a", "|", "finished", "|" }, false },
		{ "play empties the queue", [](AnimationPlayer *p) { p->play("a"); p->queue("b"); p->play("a"); }, 2, { "started a", "started a", "|", "finished", "|" }, false },
		{ "looping never ends", [](AnimationPlayer *p) { p->play("loop"); }, 4, { "started loop", "|", "|", "|", "|" }, true },
		{ "backwards ends at 0", [](AnimationPlayer *p) { p->play_backwards("a"); }, 3, { "started a", "|", "finished", "|", "|" }, false },
		{ "empty name replays the assigned", [](AnimationPlayer *p) { p->play("n"); p->stop(); p->play(""); }, 3, { "started n", "started n", "|", "started a", "changed n>a", "|", "|" }, true },
		{ "stop emits nothing", [](AnimationPlayer *p) { p->play("a"); p->stop(false); }, 2, { "started a", "|", "|" }, false },
	};
	player->add_animation("a", ramp("Target:x", 0.5, 0, 1));
	player->add_animation("b", ramp("Target:x", 0.5, 1, 2));
	player->add_animation("n", ramp("Target:x", 0.5, 2, 3));
	player->add_animation("loop", ramp("Target:x", 0.5, 0, 1, true));
	player->animation_set_next("n", "a");
	for (const auto &row : rows) {
		log.clear();
		row.start(player);
		for (int i = 0; i < row.frames; i++) {
			frame(0.25);
			log.push_back("|");
		}
		EXPECT_EQ(log, row.expected) << row.name;
		EXPECT_EQ(player->is_playing(), row.playing_after) << row.name;
		player->stop();
	}
}

// A switch from a (x = 0) to b (x = 1): the first step lays a down in full
// and b with weight 0, the second moves toward b by 0.125 / T.
TEST_F(AnimationPlayerTest, BlendTimeLookupOrder) {
	struct Key {
		const char *from;
		const char *to;
		float time;
	};
	const struct {
		const char *name;
		std::vector<Key> keys;
		float default_time;
		float custom;
		float expected; // 0: no blend
	} rows[] = {
		{ "nothing", {}, 0, -1, 0 },
		{ "pair wins", { { "a", "b", 0.5 }, { "*", "b", 0.25 }, { "a", "*", 1 } }, 0, -1, 0.5 },
		{ "any to b next", { { "*", "b", 0.25 }, { "a", "*", 1 } }, 0, -1, 0.25 },
		{ "a to any last", { { "a", "*", 1 } }, 0, -1, 1 },
		{ "default when no key", { { "c", "b", 0.5 } }, 0.25, -1, 0.25 },
		{ "key before default", { { "a", "b", 0.5 } }, 0.25, -1, 0.5 },
		{ "custom 0 makes none", { { "a", "b", 0.5 } }, 0.25, 0, 0 },
		{ "custom wins", { { "a", "b", 0.5 } }, 0, 2, 2 },
		{ "NaN looks up", { { "a", "b", 0.5 } }, 0, NaN, 0.5 },
	};
	player->add_animation("a", ramp("Target:x", 4, 0, 0));
	player->add_animation("b", ramp("Target:x", 4, 1, 1));
	player->add_animation("c", ramp("Target:x", 4, 1, 1));
	for (const auto &row : rows) {
		for (const Key &k : row.keys)
			player->set_blend_time(k.from, k.to, k.time);
		player->set_default_blend_time(row.default_time);
		player->play("a");
		player->advance(0.125);
		player->play("b", row.custom);
		player->advance(0.125);
		const float first = target->real("x");
		player->advance(0.125);
		const float second = target->real("x");
		if (row.expected == 0) {
			EXPECT_EQ(first, 1.0f) << row.name;
		} else {
			EXPECT_EQ(first, 0.0f) << row.name;
			EXPECT_FLOAT_EQ(second, 0.125f / row.expected) << row.name;
		}
		player->stop();
		for (const Key &k : row.keys)
			player->set_blend_time(k.from, k.to, 0);
	}
}

// A cross-fade of 0.5 s in steps of 0.125 s: weights 0, 0.25, 0.5, 0.75 and 1,
// one write per target and step; a node only b moves follows b fully.
TEST_F(AnimationPlayerTest, CrossFadeWritesEachTargetOncePerStep) {
	Ref<Animation> a = move("Target", 4, Vector3(), Vector3());
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:x"));
	a->track_insert_key(t, 0, 0.0);
	Ref<Animation> b = move("Target", 4, Vector3(4, 0, 0), Vector3(4, 0, 0));
	t = b->add_track(Animation::TYPE_VALUE);
	b->track_set_path(t, NodePath("Target:x"));
	b->track_insert_key(t, 0, 1.0);
	t = b->add_track(Animation::TYPE_TRANSFORM);
	b->track_set_path(t, NodePath("Other"));
	b->transform_track_insert_key(t, 0, Vector3(0, 0, 0), Quat(), Vector3(1, 1, 1));
	b->transform_track_insert_key(t, 4, Vector3(0, 8, 0), Quat(), Vector3(1, 1, 1));
	player->add_animation("a", a);
	player->add_animation("b", b);
	player->set_blend_time("a", "b", 0.5);
	player->play("a");
	frame(0.125);
	player->play("b");
	const float weights[] = { 0, 0.25, 0.5, 0.75, 1, 1 };
	for (int i = 0; i < 6; i++) {
		const int before = target->writes["x"];
		frame(0.125);
		EXPECT_EQ(target->writes["x"], before + 1) << "step " << i;
		EXPECT_FLOAT_EQ(target->real("x"), weights[i]) << "step " << i;
		EXPECT_NEAR(target->get_translation().x, 4 * weights[i], 1e-5) << "step " << i;
		EXPECT_NEAR(other->get_translation().y, 2 * 0.125 * (i + 1), 1e-5) << "step " << i;
	}
}

TEST_F(AnimationPlayerTest, SpeedSeekAndAdvance) {
	player->add_animation("a", ramp("Target:x", 1, 0, 1));
	player->add_animation("loop", ramp("Target:x", 1, 0, 1, true));
	const struct {
		const char *name;
		std::function<void()> act;
		float pos;
		float x;
	} rows[] = {
		{ "speed 0 freezes", [&] { player->set_speed(0); player->play("a"); frame(0.25); }, 0, 0 },
		{ "speed 2", [&] { player->set_speed(2); player->play("a"); frame(0.25); }, 0.5, 0.5 },
		{ "negative speed runs back", [&] { player->play("a"); player->seek(0.75); player->set_speed(-1); frame(0.25); }, 0.5, 0.5 },
		{ "custom speed scale", [&] { player->play("a", -1, 0.5); frame(0.25); }, 0.125, 0.125 },
		{ "seek does not clamp", [&] { player->play("a"); player->seek(5); }, 5, 0 },
		{ "the next step clamps", [&] { player->play("a"); player->seek(5); player->advance(0); }, 1, 1 },
		{ "seek with update wraps a loop", [&] { player->play("loop"); player->seek(1.25, true); }, 0.25, 0.25 },
		{ "seek_delta ends at pos", [&] { player->set_speed(2); player->play("a"); player->seek_delta(0.5, 0.25); }, 0.5, 0.5 },
		{ "advance while inactive", [&] { player->play("a"); player->set_active(false); player->advance(0.25); }, 0.25, 0.25 },
		{ "seek makes the assigned current", [&] { player->play("a"); player->stop(true); player->seek(0.5, true); }, 0.5, 0.5 },
		{ "set_current_animation while stopped", [&] { player->set_current_animation("a"); player->seek(0.25, true); }, 0.25, 0.25 },
	};
	for (const auto &row : rows) {
		row.act();
		EXPECT_FLOAT_EQ(player->get_current_animation_pos(), row.pos) << row.name;
		EXPECT_FLOAT_EQ(target->real("x"), row.x) << row.name;
		player->stop();
		player->set_speed(1);
		player->set_active(true);
		target->props["x"] = 0.0;
	}
}

TEST_F(AnimationPlayerTest, DiscreteTriggerAndMethodKeys) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	int d = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(d, NodePath("Target:d"));
	a->value_track_set_update_mode(d, Animation::UPDATE_DISCRETE);
	a->track_insert_key(d, 0.2, 1);
	a->track_insert_key(d, 0.7, 2);
	int tr = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(tr, NodePath("Other:d"));
	a->value_track_set_update_mode(tr, Animation::UPDATE_TRIGGER);
	a->track_insert_key(tr, 0.45, 7);
	int m = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(m, NodePath("Target"));
	Array five;
	for (int i = 1; i <= 5; i++)
		five.push_back(i);
	Array six;
	for (int i = 1; i <= 6; i++)
		six.push_back(i);
	a->track_insert_key(m, 0.45, method_key("hit", five));
	a->track_insert_key(m, 0.6, method_key("hit", six));
	player->add_animation("a", a);

	ReportCapture reports;
	player->play("a");
	const struct {
		int d_writes;
		int d;
		int trigger_writes;
		size_t calls;
	} frames[] = {
		{ 0, 0, 0, 0 },
		{ 1, 1, 0, 0 },
		{ 1, 1, 0, 0 },
		{ 1, 1, 1, 1 },
		{ 1, 1, 1, 1 },
		{ 2, 2, 1, 1 },
		{ 2, 2, 1, 1 },
		{ 2, 2, 1, 1 },
	};
	for (int i = 0; i < 8; i++) {
		frame(0.125);
		EXPECT_EQ(target->writes["d"], frames[i].d_writes) << "frame " << i;
		EXPECT_EQ((int)target->props["d"], frames[i].d) << "frame " << i;
		EXPECT_EQ(other->writes["d"], frames[i].trigger_writes) << "frame " << i;
		EXPECT_EQ(target->calls.size(), frames[i].calls) << "frame " << i;
	}
	ASSERT_EQ(target->calls.size(), 1u);
	EXPECT_EQ(target->calls[0].size(), 5u);
	EXPECT_EQ((int)target->calls[0][4], 5);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' s > 5 ' is true. Continuing..:" });

	// Backwards crosses the second key again; seek shows the key in effect and
	// fires no trigger.
	player->play_backwards("a");
	frame(0.375);
	EXPECT_EQ(target->writes["d"], 3);
	player->seek(0.5, true);
	EXPECT_EQ((int)target->props["d"], 1);
	EXPECT_EQ(other->writes["d"], 1);

	// Fading out, an animation fires nothing.
	player->add_animation("b", ramp("Other:x", 1, 0, 1));
	player->play("a");
	frame(0.375);
	const int d_writes = target->writes["d"];
	player->play("b", 1);
	frame(0.5);
	EXPECT_EQ(target->writes["d"], d_writes);
	EXPECT_EQ(target->calls.size(), 1u);
}

TEST_F(AnimationPlayerTest, SkeletonBonesAndOwnProperties) {
	Skeleton *skel = memnew(Skeleton);
	skel->set_name("Skel");
	skel->add_bone("hip");
	skel->add_bone("knee");
	skel->set_bone_parent(1, 0);
	scene->add_child(skel);

	Ref<Animation> a = move("Skel:knee", 1, Vector3(), Vector3(0, 2, 0));
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Skel"));
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(4, 0, 0), Quat(), Vector3(1, 1, 1));
	t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Skel:nope"));
	a->transform_track_insert_key(t, 0, Vector3(9, 9, 9), Quat(), Vector3(1, 1, 1));
	// A value track on the Skeleton's own property, not a bone name.
	t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Skel:transform/scale"));
	a->track_insert_key(t, 0, Vector3(1, 1, 1));
	a->track_insert_key(t, 1, Vector3(3, 3, 3));
	player->add_animation("a", a);

	ReportCapture reports;
	player->play("a");
	frame(0.5);
	EXPECT_TRUE(reports.empty()) << reports.last().error; // a missing bone is skipped silently
	EXPECT_NEAR(skel->get_bone_pose(1).origin.y, 1, 1e-5);
	EXPECT_EQ(skel->get_bone_pose(0).origin, Vector3());
	EXPECT_NEAR(skel->get_translation().x, 2, 1e-5);
	// The transform track writes after the scale's value was set: the value is
	// written back last, so the node shows both.
	EXPECT_NEAR(((Vector3)skel->get("transform/scale")).x, 2, 1e-5);
}

TEST_F(AnimationPlayerTest, ValueTrackOnAResourceSetsTheResource) {
	Ref<Animation> held = memnew(Animation);
	target->props["res"] = held;
	player->add_animation("a", ramp("Target:res:length", 1, 2, 4));
	player->play("a");
	frame(0.5);
	EXPECT_FLOAT_EQ(held->get_length(), 3);
	EXPECT_EQ(target->writes["res"], 0);
}

TEST_F(AnimationPlayerTest, ProcessModesAndTheActiveSwitch) {
	player->add_animation("a", ramp("Target:x", 4, 0, 4));
	player->play("a");
	frame(0.5);
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 0.5);
	fixed_frame(0.5); // idle mode: fixed frames do nothing
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 0.5);

	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_FIXED);
	EXPECT_TRUE(player->is_fixed_processing());
	EXPECT_FALSE(player->is_processing());
	frame(0.5);
	fixed_frame(0.25);
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 0.75);

	{
		ReportCapture reports;
		player->set("playback/process_mode", 5);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_mode != ANIMATION_PROCESS_FIXED && p_mode != ANIMATION_PROCESS_IDLE ' is true." });
	}
	EXPECT_EQ(player->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_FIXED);
	EXPECT_TRUE(player->is_fixed_processing());
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_IDLE);

	// Inactive: no processing at all, playing stays; back on, it resumes where it stopped.
	player->set_active(false);
	EXPECT_FALSE(player->is_processing());
	frame(1);
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 0.75);
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(player->get("playback/play"), Variant("[stop]"));
	player->set_active(true);
	frame(0.25);
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 1.0);
	EXPECT_EQ(player->get("playback/play"), Variant("a"));
	EXPECT_FLOAT_EQ(target->real("x"), 1.0);
}

// A discrete key's setter frees a node a later track of the same step moves:
// the step passes it by, and the next rebuilds the caches without it.
TEST_F(AnimationPlayerTest, SetterFreeingATargetMidStep) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(2);
	int d = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(d, NodePath("Target:d"));
	a->value_track_set_update_mode(d, Animation::UPDATE_DISCRETE);
	a->track_insert_key(d, 0.25, 1);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Other"));
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 2, Vector3(2, 0, 0), Quat(), Vector3(1, 1, 1));
	int x = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(x, NodePath("Other:x"));
	a->track_insert_key(x, 0, 0.0);
	int y = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(y, NodePath("Target:x"));
	a->track_insert_key(y, 0, 0.0);
	a->track_insert_key(y, 2, 2.0);
	player->add_animation("a", a);

	// The other node is moved once, then freed by the setter on the next step.
	target->on_set = [&](const std::string &p_name) {
		if (p_name == "d" && other) {
			memdelete(other);
			other = nullptr;
		}
	};
	player->play("a");
	frame(0.125);
	ASSERT_NE(other, nullptr);
	EXPECT_NEAR(other->get_translation().x, 0.125, 1e-5);
	{
		ReportCapture reports;
		frame(0.25); // crosses the key at 0.25
		EXPECT_EQ(other, nullptr);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		EXPECT_FLOAT_EQ(target->real("x"), 0.375);
		frame(0.125); // the caches are built again; the node is gone
		EXPECT_FLOAT_EQ(target->real("x"), 0.5);
		EXPECT_FALSE(reports.empty());
	}

	// The setter frees its own object: the rest of the step passes it by.
	Ref<Animation> b = memnew(Animation);
	b->set_length(1);
	d = b->add_track(Animation::TYPE_VALUE);
	b->track_set_path(d, NodePath("Target:d"));
	b->value_track_set_update_mode(d, Animation::UPDATE_DISCRETE);
	b->track_insert_key(d, 0.25, 1);
	b->track_insert_key(d, 0.3, 2);
	t = b->add_track(Animation::TYPE_TRANSFORM);
	b->track_set_path(t, NodePath("Target"));
	b->transform_track_insert_key(t, 0, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1));
	player->add_animation("b", b);
	target->on_set = [&](const std::string &p_name) {
		if (p_name == "d" && target) {
			AnimProbe *self = target;
			target = nullptr;
			memdelete(self);
		}
	};
	player->play("b");
	{
		ReportCapture reports;
		frame(0.5);
		EXPECT_EQ(target, nullptr);
	}
}

TEST_F(AnimationPlayerTest, LoopOfNoLengthStaysAtZero) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(0);
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:x"));
	a->track_insert_key(t, 0, 3.0);
	player->add_animation("a", a);
	player->play("a");
	for (int i = 0; i < 3; i++)
		frame(0.25);
	EXPECT_EQ(player->get_current_animation_pos(), 0.0f);
	EXPECT_FLOAT_EQ(target->real("x"), 3.0);
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(log, std::vector<std::string>{ "started a" });
}

// A value track first and a transform track after it on the same node: the
// cache the value track made gets the node's transform too.
TEST_F(AnimationPlayerTest, ValueAndTransformTrackOnOneNode) {
	Ref<Animation> a = ramp("Target:x", 1, 0, 1);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Target"));
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(0, 0, 2), Quat(), Vector3(1, 1, 1));
	player->add_animation("a", a);
	player->play("a");
	frame(0.5);
	EXPECT_FLOAT_EQ(target->real("x"), 0.5);
	EXPECT_NEAR(target->get_translation().z, 1, 1e-5);
}

TEST_F(AnimationPlayerTest, CachesFollowTheTreeAndTheLibrary) {
	Ref<Animation> a = ramp("Target:x", 8, 0, 8);
	player->add_animation("a", a);
	player->play("a");
	frame(1);
	EXPECT_FLOAT_EQ(target->real("x"), 1);

	// Leaving the tree clears the caches: the node is not found again, and
	// coming back does not clear them, until asked.
	scene->remove_child(target);
	{
		ReportCapture reports;
		frame(1);
		EXPECT_EQ(reports.texts().back(), "Condition ' !child ' is true. Continuing..:");
	}
	scene->add_child(target);
	frame(1);
	EXPECT_FLOAT_EQ(target->real("x"), 1);
	player->clear_caches();
	frame(0.5);
	EXPECT_FLOAT_EQ(target->real("x"), 3.5);

	// An edit of the animation rebuilds the caches: the track now moves Other.
	a->track_set_path(0, NodePath("Other:x"));
	frame(0.5);
	EXPECT_FLOAT_EQ(other->real("x"), 4);
	EXPECT_FLOAT_EQ(target->real("x"), 3.5);

	// A new root: the path is looked up from it.
	Node *holder = memnew(Node);
	holder->set_name("Holder");
	scene->add_child(holder);
	AnimProbe *inner = memnew(AnimProbe);
	inner->set_name("Other");
	inner->props["x"] = 0.0;
	holder->add_child(inner);
	player->set_root(NodePath("../Holder"));
	frame(0.25);
	EXPECT_FLOAT_EQ(inner->real("x"), 4.25);
	EXPECT_FLOAT_EQ(other->real("x"), 4);

	// No node at the root: every step tries again and reports again.
	player->set_root(NodePath("../Nope"));
	for (int i = 0; i < 2; i++) {
		ReportCapture reports;
		frame(0.25);
		std::vector<std::string> texts = reports.texts();
		ASSERT_GE(texts.size(), 2u);
		EXPECT_EQ(texts[texts.size() - 2], "Condition ' !parent ' is true.");
		EXPECT_EQ(texts.back(), "Condition ' p_anim->node_cache.size() != p_anim->animation->get_track_count() ' is true.");
	}
	EXPECT_FLOAT_EQ(inner->real("x"), 4.25);
}

TEST_F(AnimationPlayerTest, StoredPropertiesAndTheirWrites) {
	player->add_animation("b", ramp("Target:x", 1, 0, 1));
	player->add_animation("a", ramp("Target:x", 1, 0, 1));
	player->animation_set_next("b", "a");
	List<PropertyInfo> list;
	player->get_property_list(&list);
	std::vector<std::string> names;
	bool seen_category = false;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "AnimationPlayer")
			seen_category = true;
		else if (seen_category && names.size() < 11)
			names.push_back(String(E->get().name).utf8().get_data() + std::string("@") + std::to_string(E->get().usage));
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "playback/process_mode@7", "playback/default_blend_time@7", "root/root@7", "anims/a@5", "anims/b@5", "next/b@5", "playback/play@32770", "playback/active@7", "playback/speed@7", "blend_times@5", "autoplay@5" }));
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "playback/play") {
			EXPECT_EQ(E->get().hint_string, "[stop],a,b");
		}
	}

	ReportCapture reports;
	Array four;
	four.push_back("a");
	four.push_back("b");
	four.push_back(0.5);
	four.push_back("x");
	bool valid = true;
	player->set("blend_times", four, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' len%3 ' is true. returned: false" });
	EXPECT_EQ(player->get_blend_time("a", "b"), 0.0f);
	four.resize(3);
	player->set_blend_time("b", "a", 0.25);
	player->set("blend_times", four);
	EXPECT_EQ(player->get_blend_time("a", "b"), 0.5f);
	EXPECT_EQ(player->get_blend_time("b", "a"), 0.25f); // kept
	EXPECT_EQ(((Array)player->get("blend_times")).size(), 6);

	reports.clear();
	player->set("playback/play", "a");
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(player->get("playback/play"), Variant("a"));
	player->set("playback/play", "[stop]");
	EXPECT_FALSE(player->is_valid());
	EXPECT_EQ(player->get("playback/play"), Variant("[stop]"));
	player->set("speed", 2.0);
	EXPECT_EQ(player->get_speed(), 2.0f);
	player->set("anims/c", Variant(5));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_animation.is_null() ' is true. returned: ERR_INVALID_PARAMETER" });
	EXPECT_EQ(player->get("next/a"), Variant(""));
	EXPECT_EQ(player->get("next/b"), Variant("a"));

	List<String> options;
	player->get_argument_options("play", 0, &options);
	ASSERT_EQ(options.size(), 2);
	EXPECT_EQ(options.front()->get(), "\"a\"");
}

TEST_F(AnimationPlayerTest, AutoplayStartsOnceWhenReady) {
	AnimationPlayer *p = memnew(AnimationPlayer);
	p->add_animation("a", ramp("Target:x", 1, 0, 1));
	p->set_autoplay("a");
	scene->add_child(p);
	EXPECT_TRUE(p->is_playing());
	EXPECT_EQ(p->get_autoplay(), "");
	frame(0.5);
	EXPECT_FLOAT_EQ(target->real("x"), 0.5);

	// Under the editor hint nothing starts.
	tree->set_editor_hint(true);
	AnimationPlayer *q = memnew(AnimationPlayer);
	q->add_animation("a", ramp("Target:x", 1, 0, 1));
	q->set_autoplay("a");
	scene->add_child(q);
	EXPECT_FALSE(q->is_playing());
	EXPECT_EQ(q->get_autoplay(), "a");
	tree->set_editor_hint(false);
}

TEST_F(AnimationPlayerTest, BoundMethodsWithTheirDefaults) {
	player->add_animation("a", ramp("Target:x", 1, 0, 1));
	player->call("play", "a");
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(player->call("get_current_animation"), Variant("a"));
	player->call("stop");
	EXPECT_FALSE(player->is_valid());
	player->call("play_backwards", "a");
	EXPECT_FLOAT_EQ((float)player->call("get_pos"), 1);
	player->call("seek", 0.5);
	EXPECT_FLOAT_EQ((float)player->call("get_current_animation_pos"), 0.5);
	EXPECT_FLOAT_EQ(target->real("x"), 0); // no update by default
	{
		ReportCapture reports;
		EXPECT_EQ((int)player->call("add_animation", "b", Variant()), (int)ERR_INVALID_PARAMETER);
		EXPECT_EQ(reports.count(), 1u);
	}
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("AnimationPlayer", "ANIMATION_PROCESS_IDLE"), 1);
	EXPECT_TRUE(ObjectTypeDB::has_signal("AnimationPlayer", "animation_changed"));
	Ref<Animation> got = player->call("get_animation", "a");
	EXPECT_TRUE(got.is_valid());
}

// 1,025 distinct transform targets and properties in one step: the last of
// each is refused and keeps its old value, and the step reports each kind
// once with the tracks it left out; the rest are written.
TEST_F(AnimationPlayerTest, WriteBackArraysHold1024TargetsAStep) {
	const int n = AnimationPlayer::NODE_CACHE_UPDATE_MAX + 1;
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	std::vector<AnimProbe *> probes;
	for (int i = 0; i < n; i++) {
		AnimProbe *p = add_probe(("P" + std::to_string(i)).c_str());
		probes.push_back(p);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath(String("P") + itos(i)));
		a->transform_track_insert_key(t, 0, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1));
		t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(String("P") + itos(i) + ":x"));
		a->track_insert_key(t, 0, 2.0);
	}
	// A second track on the refused target: touched again, reported again.
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath(String("P") + itos(n - 1)));
	a->transform_track_insert_key(t, 0, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1));
	player->add_animation("a", a);
	player->play("a");
	ReportCapture reports;
	for (int step = 0; step < 2; step++) {
		reports.clear();
		frame(0.125);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{
		                                   "Condition ' cache_update_size >= NODE_CACHE_UPDATE_MAX ' is true: 2 transform tracks were left out of this step (at most 1024 targets are applied in one).",
		                                   "Condition ' cache_update_prop_size >= NODE_CACHE_UPDATE_MAX ' is true: 1 value track was left out of this step (at most 1024 properties are applied in one).",
		                           }))
		        << "step " << step;
	}
	EXPECT_EQ(probes[n - 2]->get_translation(), Vector3(1, 0, 0));
	EXPECT_FLOAT_EQ(probes[n - 2]->real("x"), 2);
	EXPECT_EQ(probes[n - 1]->get_translation(), Vector3());
	EXPECT_FLOAT_EQ(probes[n - 1]->real("x"), 0);
}

// 3,000 value tracks on distinct properties, sought ten times with the
// update: each seek applies the first 1,024 in track order and reports the
// 1,976 it left out in one line, where a line a track flooded the log.
TEST_F(AnimationPlayerTest, ALimitPassedReportsOnceASeek) {
	const int n = 3000;
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	for (int i = 0; i < n; i++) {
		const int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath("Target:p" + itos(i)));
		a->track_insert_key(t, 0, i + 1);
		target->props["p" + std::to_string(i)] = 0;
	}
	player->add_animation("a", a);
	player->play("a");
	ReportCapture reports;
	for (int seek = 0; seek < 10; seek++)
		player->seek(0.5, true);
	const std::string line = "Condition ' cache_update_prop_size >= NODE_CACHE_UPDATE_MAX ' is true: 1976 value tracks were left out of this step (at most 1024 properties are applied in one).";
	EXPECT_EQ(reports.texts(), std::vector<std::string>(10, line));
	int applied = 0, first_left_out = -1;
	for (int i = 0; i < n; i++) {
		if (target->props["p" + std::to_string(i)] == Variant(i + 1))
			applied++;
		else if (first_left_out < 0)
			first_left_out = i;
	}
	EXPECT_EQ(applied, AnimationPlayer::NODE_CACHE_UPDATE_MAX);
	EXPECT_EQ(first_left_out, AnimationPlayer::NODE_CACHE_UPDATE_MAX);
}

// Method keys are queued only for a player inside a tree that is not under
// the editor hint; discrete keys still land.
TEST_F(AnimationPlayerTest, MethodKeysOnlyInARunningTree) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	int m = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(m, NodePath("Target"));
	a->track_insert_key(m, 0.1, method_key("hit", Array()));
	int d = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(d, NodePath("Target:d"));
	a->value_track_set_update_mode(d, Animation::UPDATE_DISCRETE);
	a->track_insert_key(d, 0.1, 4);
	player->add_animation("a", a);

	tree->set_editor_hint(true);
	player->play("a");
	frame(0.25);
	EXPECT_EQ(target->calls.size(), 0u);
	EXPECT_EQ((int)target->props["d"], 4);
	tree->set_editor_hint(false);

	// Outside the tree, with the targets beside it.
	tree->get_root()->remove_child(scene);
	target->props["d"] = 0;
	player->play("a");
	player->advance(0.25);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(target->calls.size(), 0u);
	EXPECT_EQ((int)target->props["d"], 4);
	tree->get_root()->add_child(scene);

	player->play("a");
	frame(0.25);
	EXPECT_EQ(target->calls.size(), 1u);
}

// Two blend entries: the newest (b) is laid down first, the older (a) pulls
// with b's progress, the current (c) with a's; when a expires it takes b,
// which is newer, with it.
TEST_F(AnimationPlayerTest, SeveralBlendsNewestFirst) {
	player->add_animation("a", ramp("Target:x", 8, 0, 0));
	player->add_animation("b", ramp("Target:x", 8, 1, 1));
	player->add_animation("c", ramp("Target:x", 8, 2, 2));
	player->play("a");
	player->advance(0.25);
	player->play("b", 1);
	player->advance(0.25);
	EXPECT_FLOAT_EQ(target->real("x"), 0);
	player->play("c", 1);
	const float expected[] = { 1.25, 1.375, 1.625, 2, 2 };
	for (int i = 0; i < 5; i++) {
		player->advance(0.25);
		EXPECT_FLOAT_EQ(target->real("x"), expected[i]) << "step " << i;
	}
	// Only c is left: a play without a blend time leaves nothing to fade.
	player->play("a", 0);
	player->advance(0.25);
	EXPECT_FLOAT_EQ(target->real("x"), 0);
}
