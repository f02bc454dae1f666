// AnimationTreePlayer inside a running tree: the graph operations with their
// reports and connection check, the evaluation of every node type stepped
// frame by frame (weights read back from constant tracks, times from ramps),
// the stored "data" and hostile forms of it, and the faults mended: shrinking
// a transition under its current slot, a target freed while the tree plays,
// a method track that reaches back into the tree mid-frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/animation/animation_player_probe.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* A node whose bound method "reach" runs whatever the test put in it. */
class TreeReachProbe : public Node {
	OBJ_TYPE(TreeReachProbe, Node);

public:
	// An unset action is legal: reach() then only counts the call.
	std::function<void()> action;
	// Raised before the action runs, so a call still counts when its action deletes nodes or
	// re-enters the player.
	int calls = 0;
	void reach() {
		calls++;
		if (action)
			action();
	}

protected:
	// The bound name "reach" is what the method tracks below store under "method" in their keys;
	// the two must stay equal.
	static void _bind_methods() { ObjectTypeDB::bind_method("reach", &TreeReachProbe::reach); }
};

typedef AnimationTreePlayer ATP;

// Each test gets the same small scene under the root: "Scene" holding the probe "Target" and the
// player "Tree" as siblings. The player's base path is "..", so a track path such as "Target:a" is
// resolved from "Scene". A test builds its graph with anim() and connect(), steps it with frame()
// and reads the written properties with val().
class AnimationTreePlayerTest : public SceneTreeFixture {
protected:
	Node *scene = nullptr;
	ATP *tp = nullptr;
	AnimProbe *target = nullptr;
	StringName name; // the node the typed-operation table calls on

	// Both probe classes have to be known to ObjectTypeDB, since the method tracks find "reach"
	// through its binding.
	void register_test_types() override {
		ObjectTypeDB::register_type<AnimProbe>();
		ObjectTypeDB::register_type<TreeReachProbe>();
	}
	void SetUp() override {
		// The base fixture goes first because the tree used below comes from it.
		SceneTreeFixture::SetUp();
		scene = memnew(Node);
		scene->set_name("Scene");
		// The scene enters the tree before it has children, so each later add_child brings its
		// node straight into a running tree.
		tree->get_root()->add_child(scene);
		target = add_probe("Target");
		tp = memnew(ATP);
		tp->set_name("Tree");
		scene->add_child(tp);
	}
	// Adds a probe under the scene with five properties seeded to 0. A property no track has
	// written therefore reads 0, and tests are limited to the names a, b, c, x and y.
	AnimProbe *add_probe(const char *p_name) {
		AnimProbe *p = memnew(AnimProbe);
		p->set_name(p_name);
		for (const char *prop : { "a", "b", "c", "x", "y" })
			p->props[prop] = 0.0;
		// The scene takes ownership; a test that deletes a probe itself does so with memdelete,
		// which also takes it out of the scene.
		scene->add_child(p);
		return p;
	}

	/* Tracks holding one value each for the whole length: what such a track
	 * writes is its value times its weight. */
	static Ref<Animation> constant(std::vector<std::pair<const char *, double>> p_tracks, float p_length = 1, bool p_loop = false) {
		// An empty track list is allowed and gives an animation that takes part in a graph but
		// writes nothing.
		Ref<Animation> a = memnew(Animation);
		a->set_length(p_length);
		a->set_loop(p_loop);
		for (const auto &tr : p_tracks) {
			int t = a->add_track(Animation::TYPE_VALUE);
			a->track_set_path(t, NodePath(tr.first));
			// A single key at 0 is what makes the track constant: there is no second key to
			// interpolate towards.
			a->track_insert_key(t, 0, tr.second);
		}
		return a;
	}
	/* A weight track p_weight at 1 and a ramp p_time equal to the time: the
	 * ramp reads weight × time. */
	static Ref<Animation> timed(const char *p_weight, const char *p_time, float p_length, bool p_loop = false) {
		// The weight track comes along so that a test can tell a wrong weight from a wrong time:
		// at weight 0.5 and time 0.25 the first reads 0.5 and the ramp 0.125.
		Ref<Animation> a = constant({ { p_weight, 1.0 } }, p_length, p_loop);
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(p_time));
		a->track_insert_key(t, 0, 0.0);
		// With a length of 0 this key falls on the same time as the one above, and both hold 0, so
		// the ramp still reads 0.
		a->track_insert_key(t, p_length, (double)p_length);
		return a;
	}

	// Adds the node and its animation without any connection; the caller still has to connect it
	// before a frame can play it.
	void anim(const char *p_name, const Ref<Animation> &p_animation) {
		tp->add_node(ATP::NODE_ANIMATION, p_name);
		tp->animation_node_set_animation(p_name, p_animation);
	}
	/* Activates the player and runs its reset frame. */
	void start() {
		// A graph that fails its check runs no frames, so a forgotten connection is caught here. A
		// fatal assertion leaves only this helper, not the calling test, but the test is still
		// marked failed.
		ASSERT_EQ(tp->get_last_error(), ATP::CONNECT_OK);
		tp->set_active(true);
		// The reset frame plays from time 0 whatever its delta, so after start() the animations
		// stand at 0 and not at 0.125.
		frame(0.125f);
	}
	// Runs one idle frame and then the message queue, so that anything the frame deferred has
	// happened before the test reads a value.
	void frame(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
	double val(const char *p_prop) const { return (double)target->props.at(p_prop); }
};

} // namespace

// Checks a fresh player, then one node of each type, then the refusals. The node names carry the
// type's number, so "n2" is the one-shot, "n3" the mix, "n7" the time scale and "n9" the
// transition.
TEST_F(AnimationTreePlayerTest, NewPlayerAndNodeRecords) {
	// A new graph holds only "out", whose single slot is empty, and that counts as incomplete.
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE);
	EXPECT_EQ(tp->node_get_input_source("out", 0), StringName());
	EXPECT_EQ(tp->node_get_pos("out"), Vector2(40, 40));
	EXPECT_EQ(tp->node_get_type("out"), ATP::NODE_OUTPUT);
	EXPECT_FALSE(tp->is_active());
	EXPECT_EQ(tp->get_base_path(), NodePath(".."));
	EXPECT_EQ(tp->get_animation_process_mode(), ATP::ANIMATION_PROCESS_IDLE);
	// Called by name to get the bound form, which returns an array of strings; the C++ form used
	// further down fills a List instead.
	const DVector<String> names = tp->call("get_node_list");
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(names[0], "out");

	const struct {
		ATP::NodeType type;
		int inputs;
	} records[] = {
		{ ATP::NODE_ANIMATION, 0 }, { ATP::NODE_ONESHOT, 2 }, { ATP::NODE_MIX, 2 }, { ATP::NODE_BLEND2, 2 },
		{ ATP::NODE_BLEND3, 3 }, { ATP::NODE_BLEND4, 4 }, { ATP::NODE_TIMESCALE, 1 }, { ATP::NODE_TIMESEEK, 1 },
		{ ATP::NODE_TRANSITION, 1 }
	};
	for (const auto &r : records) {
		const StringName n = "n" + itos(r.type);
		tp->add_node(r.type, n);
		EXPECT_EQ(tp->node_get_type(n), r.type);
		EXPECT_EQ(tp->node_get_input_count(n), r.inputs);
		EXPECT_EQ(tp->node_get_pos(n), Vector2());
	}
	EXPECT_EQ(tp->oneshot_node_get_autorestart_delay("n2"), 1.0f);
	EXPECT_FALSE(tp->oneshot_node_is_active("n2"));
	EXPECT_EQ(tp->timescale_node_get_scale("n7"), 1.0f);
	EXPECT_EQ(tp->transition_node_get_current("n9"), 0);
	EXPECT_EQ(tp->transition_node_get_input_count("n9"), 1);
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE); // add_node leaves it

	// Capturing starts only here, so the list at the end holds just the refused calls below, in
	// call order.
	ReportCapture reports;
	tp->add_node(ATP::NODE_OUTPUT, "o2");
	// "n1" is already the animation node. The refusal must leave that record alone, which the type
	// check below confirms.
	tp->add_node(ATP::NODE_MIX, "n1");
	// A type outside the enum adds nothing and makes no report: the expected list goes from the
	// duplicate name straight to the failed removal.
	tp->add_node((ATP::NodeType)42, "bad");
	EXPECT_FALSE(tp->node_exists("o2"));
	EXPECT_FALSE(tp->node_exists("bad"));
	EXPECT_EQ(tp->node_get_type("n1"), ATP::NODE_ANIMATION);
	tp->remove_node("nope");
	tp->remove_node("out");
	// The fallback for an unknown name is NODE_OUTPUT, a real type, so the return value alone
	// cannot tell a missing node from the output. node_exists() can, and it makes no report.
	EXPECT_EQ(tp->node_get_type("nope"), ATP::NODE_OUTPUT);
	EXPECT_EQ(tp->node_get_input_count("nope"), -1);
	EXPECT_EQ(tp->node_get_input_source("nope", 0), StringName());
	// A mix has slots 0 and 1, so 2 is the first bad index. The empty name returned is the same as
	// for an empty slot; only the report tells them apart.
	EXPECT_EQ(tp->node_get_input_source("n3", 2), StringName());
	// Setting a position on an unknown name must not create a record, so the read that follows
	// fails as well.
	tp->node_set_pos("nope", Vector2(1, 1));
	EXPECT_EQ(tp->node_get_pos("nope"), Vector2());
	// The texts quote the player's own conditions letter for letter, spacing included. Rewording a
	// check or renaming one of its variables changes the report and fails this comparison.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' p_type == NODE_OUTPUT ' is true.",
	                                   "Condition ' node_map.has(p_node) ' is true.",
	                                   "Condition ' !node_map.has(p_node) ' is true.",
	                                   "Condition ' p_node == out_name ' is true.",
	                                   "Condition ' !node_map.has(p_node) ' is true. returned: NODE_OUTPUT",
	                                   "Condition ' !node_map.has(p_node) ' is true. returned: -1",
	                                   "Condition ' !node_map.has(p_node) ' is true. returned: StringName()",
	                                   "Index p_input out of size (node_map[p_node]->inputs.size()).",
	                                   "Condition ' !node_map.has(p_node) ' is true.",
	                                   "Condition ' !node_map.has(p_node) ' is true. returned: Point2()",
	                           }));
}

// Runs the refused and no-op renames first, which must leave the graph as it was, then one real
// rename whose effect on the connections is checked.
TEST_F(AnimationTreePlayerTest, RenameChecksInOrderAndFollowsConnections) {
	tp->add_node(ATP::NODE_TIMESCALE, "ts");
	tp->add_node(ATP::NODE_ANIMATION, "a");
	tp->add_node(ATP::NODE_ANIMATION, "b");
	// The result is not checked here: "ts" does not reach "out" yet, so the graph is still
	// incomplete.
	tp->connect("a", "ts", 0);
	ASSERT_EQ(tp->connect("ts", "out", 0), OK);

	ReportCapture reports;
	// A missing source and a taken new name both answer ERR_ALREADY_EXISTS, so the report text is
	// what separates those two cases.
	const struct {
		const char *from, *to;
		Error err;
		const char *report;
	} cases[] = {
		{ "a", "a", OK, nullptr },
		{ "zz", "zz", OK, nullptr }, // equal names: no check at all
		{ "zz", "q", ERR_ALREADY_EXISTS, "Condition ' !node_map.has(p_node) ' is true. returned: ERR_ALREADY_EXISTS" },
		{ "a", "b", ERR_ALREADY_EXISTS, "Condition ' node_map.has(p_new_name) ' is true. returned: ERR_ALREADY_EXISTS" },
		{ "a", "", ERR_INVALID_DATA, "Condition ' p_new_name==StringName() ' is true. returned: ERR_INVALID_DATA" },
		{ "out", "q", ERR_INVALID_DATA, "Condition ' p_node==out_name ' is true. returned: ERR_INVALID_DATA" },
		{ "b", "out", ERR_ALREADY_EXISTS, "Condition ' node_map.has(p_new_name) ' is true. returned: ERR_ALREADY_EXISTS" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.from) + ">" + c.to);
		// Cleared per case, so that a single expected text can be compared with the whole capture.
		reports.clear();
		EXPECT_EQ(tp->node_rename(c.from, c.to), c.err);
		if (c.report)
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ c.report });
		else
			EXPECT_TRUE(reports.empty());
	}
	EXPECT_EQ(tp->node_rename("a", "walk"), OK);
	EXPECT_FALSE(tp->node_exists("a"));
	EXPECT_EQ(tp->node_get_type("walk"), ATP::NODE_ANIMATION);
	// The slot refers to its source by name. Without an update on rename, "ts" would still ask for
	// "a", which no longer exists.
	EXPECT_EQ(tp->node_get_input_source("ts", 0), StringName("walk"));
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_OK);
}

// Builds one graph step by step. connect() answers with the check of the whole graph, not with
// whether the link was made: ERR_UNCONFIGURED below often comes from a link that is in place.
TEST_F(AnimationTreePlayerTest, ConnectionCheckAndConnectReports) {
	tp->add_node(ATP::NODE_BLEND2, "b2");
	tp->add_node(ATP::NODE_ANIMATION, "x");
	tp->add_node(ATP::NODE_ANIMATION, "y");
	tp->add_node(ATP::NODE_TIMESCALE, "ts1");
	tp->add_node(ATP::NODE_TIMESCALE, "ts2");

	// The link into "out" is made, but both slots of "b2" are empty, so the walk back from "out"
	// finds a gap.
	EXPECT_EQ(tp->connect("b2", "out", 0), ERR_UNCONFIGURED);
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE);
	EXPECT_EQ(tp->connect("x", "b2", 0), ERR_UNCONFIGURED);
	EXPECT_EQ(tp->connect("y", "b2", 1), OK);
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_OK);
	EXPECT_TRUE(tp->is_connected("y", "b2", 1));
	// "b2" has two slots; asking about slot 7 answers false.
	EXPECT_FALSE(tp->is_connected("y", "b2", 7));

	// A loop among nodes that do not lead to "out" is not seen.
	EXPECT_EQ(tp->connect("ts1", "ts2", 0), OK);
	// The check walks from "out" towards the sources, and neither time scale is reachable from
	// there yet.
	EXPECT_EQ(tp->connect("ts2", "ts1", 0), OK);
	// One consumer per node: feeding ts1 takes x out of b2, on the way to "out".
	EXPECT_EQ(tp->connect("x", "ts1", 0), ERR_UNCONFIGURED);
	// Connecting "x" elsewhere emptied this slot by itself. Anyone moving a node must expect its
	// former consumer to become incomplete.
	EXPECT_EQ(tp->node_get_input_source("b2", 0), StringName());
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE);
	// Now "x" feeds "ts1", which feeds "b2" together with "y", so the walk from "out" is whole
	// again.
	EXPECT_EQ(tp->connect("ts1", "b2", 0), OK); // ts1 leaves ts2
	EXPECT_EQ(tp->node_get_input_source("ts2", 0), StringName());
	// A loop on the way to "out" (out feeding ts2 feeding ts1) stays in place.
	EXPECT_EQ(tp->connect("out", "ts2", 0), OK);
	// "ts2" takes the slot from "x" and closes the ring out, ts2, ts1, b2, out. The link is
	// reported as cyclic but is not undone.
	EXPECT_EQ(tp->connect("ts2", "ts1", 0), ERR_CYCLIC_LINK);
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_CYCLE);
	EXPECT_TRUE(tp->is_connected("ts2", "ts1", 0));
	// Putting "x" back replaces "ts2" in the slot, which opens the ring; no explicit disconnect is
	// needed.
	EXPECT_EQ(tp->connect("x", "ts1", 0), OK);

	// Removing a node that feeds nothing on the way keeps the check's result;
	// a disconnect anywhere makes it incomplete without a walk.
	tp->remove_node("ts2");
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_OK);
	tp->add_node(ATP::NODE_TIMESCALE, "ts3");
	// The slot was empty already and "ts3" leads nowhere, yet the stored result falls back to
	// incomplete.
	tp->disconnect("ts3", 0);
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE);
	// This link exists already. Making it again runs the check anew and brings the result back to
	// OK.
	EXPECT_EQ(tp->connect("y", "b2", 1), OK);

	ReportCapture reports;
	// The bad calls below go through the checks in turn: source, destination, the two being equal,
	// then the slot index.
	EXPECT_EQ(tp->connect("q", "b2", 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tp->connect("x", "q", 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tp->connect("x", "x", 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tp->connect("x", "b2", 2), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(tp->is_connected("q", "b2", 0));
	EXPECT_FALSE(tp->is_connected("x", "q", 0));
	EXPECT_FALSE(tp->is_connected("x", "x", 0));
	tp->disconnect("q", 0);
	tp->disconnect("b2", 5);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !node_map.has(p_src_node) ' is true. returned: ERR_INVALID_PARAMETER",
	                                   "Condition ' !node_map.has(p_dst_node) ' is true. returned: ERR_INVALID_PARAMETER",
	                                   "Condition ' p_src_node==p_dst_node ' is true. returned: ERR_INVALID_PARAMETER",
	                                   "Index p_dst_input out of size (dst->inputs.size()).",
	                                   "Condition ' !node_map.has(p_src_node) ' is true. returned: false",
	                                   "Condition ' !node_map.has(p_dst_node) ' is true. returned: false",
	                                   "Condition ' p_src_node==p_dst_node ' is true. returned: false",
	                                   "Condition ' !node_map.has(p_node) ' is true.",
	                                   "Index p_input out of size (dst->inputs.size()).",
	                           }));
	// None of the refused calls touched the stored result, not even the two failed disconnects,
	// although a successful one would have.
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_OK);

	List<ATP::Connection> conns;
	tp->get_connection_list(&conns);
	// Empty slots, such as the one of "ts3", are not listed.
	EXPECT_EQ(conns.size(), 4); // x into ts1, ts1 and y into b2, b2 into out
}

// Runs each operation twice, once on a name that does not exist and once on a node of another
// type. "m" is a mix and no operation in the table is for a mix, so the second call must fail on
// the type.
TEST_F(AnimationTreePlayerTest, TypedOperationsReportNameThenType) {
	tp->add_node(ATP::NODE_MIX, "m");
	// The lambdas read the fixture's name when called, not when the table is built, so one entry
	// serves both names. A null "returned" marks an operation without a return value, whose report
	// has no tail.
	const struct {
		std::function<void()> call;
		const char *type_text;
		const char *returned;
	} cases[] = {
		{ [&] { tp->animation_node_get_animation(name); }, "NODE_ANIMATION", "Ref<Animation>()" },
		{ [&] { tp->animation_node_get_master_animation(name); }, "NODE_ANIMATION", "String()" },
		{ [&] { tp->animation_node_set_filter_path(name, NodePath("A"), true); }, "NODE_ANIMATION", nullptr },
		{ [&] { tp->oneshot_node_get_fadein_time(name); }, "NODE_ONESHOT", "0" },
		{ [&] { tp->oneshot_node_is_active(name); }, "NODE_ONESHOT", "0" },
		{ [&] { tp->oneshot_node_start(name); }, "NODE_ONESHOT", nullptr },
		{ [&] { tp->blend2_node_get_amount(name); }, "NODE_BLEND2", "0" },
		{ [&] { tp->blend3_node_set_amount(name, 1); }, "NODE_BLEND3", nullptr },
		{ [&] { tp->blend4_node_get_amount(name); }, "NODE_BLEND4", "Vector2()" },
		{ [&] { tp->timescale_node_get_scale(name); }, "NODE_TIMESCALE", "0" },
		{ [&] { tp->timeseek_node_seek(name, 1); }, "NODE_TIMESEEK", nullptr },
		{ [&] { tp->transition_node_get_current(name); }, "NODE_TRANSITION", "-1" },
		{ [&] { tp->transition_node_get_input_count(name); }, "NODE_TRANSITION", "0" },
		{ [&] { tp->transition_node_has_input_auto_advance(name, 0); }, "NODE_TRANSITION", "false" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.type_text);
		const std::string tail = c.returned ? std::string(" returned: ") + c.returned : "";
		// A new capture per case keeps the two texts of one operation apart from the next.
		ReportCapture reports;
		name = "zz";
		c.call();
		name = "m";
		c.call();
		// The name check has to come first, because the type check looks the node up. An unknown
		// name must stop there, hence exactly one report per call.
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{
		                                   "Condition ' !node_map.has(p_node) ' is true." + tail,
		                                   std::string("Condition ' node_map[p_node]->type!=") + c.type_text + " ' is true." + tail,
		                           }));
	}
}

// Works on nodes without connections and a player that is not active: parameters, filters and the
// one-shot's flag are plain state of the node and need no frame.
TEST_F(AnimationTreePlayerTest, ParametersAndFilters) {
	tp->add_node(ATP::NODE_ONESHOT, "os");
	tp->add_node(ATP::NODE_ANIMATION, "a");
	tp->oneshot_node_set_fadein_time("os", 0.25f);
	tp->oneshot_node_set_fadeout_time("os", 0.5f);
	tp->oneshot_node_set_mix_mode("os", true);
	tp->oneshot_node_set_autorestart("os", true);
	tp->oneshot_node_set_autorestart_delay("os", -3); // stored unchanged
	tp->oneshot_node_set_autorestart_random_delay("os", 2);
	EXPECT_EQ(tp->oneshot_node_get_fadein_time("os"), 0.25f);
	EXPECT_EQ(tp->oneshot_node_get_fadeout_time("os"), 0.5f);
	EXPECT_TRUE(tp->oneshot_node_get_mix_mode("os"));
	EXPECT_TRUE(tp->oneshot_node_has_autorestart("os"));
	EXPECT_EQ(tp->oneshot_node_get_autorestart_delay("os"), -3.0f);
	EXPECT_EQ(tp->oneshot_node_get_autorestart_random_delay("os"), 2.0f);
	tp->oneshot_node_start("os");
	// The flag is up at once. Fading and playing would begin with the next frame.
	EXPECT_TRUE(tp->oneshot_node_is_active("os"));
	tp->oneshot_node_stop("os");
	EXPECT_FALSE(tp->oneshot_node_is_active("os"));

	tp->animation_node_set_filter_path("a", NodePath("Target:x"), false); // absent: nothing
	EXPECT_FALSE(tp->animation_node_is_path_filtered("a", NodePath("Target:x")));
	tp->animation_node_set_filter_path("a", NodePath("Target:x"), true);
	// Added and removed again, so the list read below must hold "Target:x" alone.
	tp->animation_node_set_filter_path("a", NodePath("Target:y"), true);
	tp->animation_node_set_filter_path("a", NodePath("Target:y"), false);
	EXPECT_TRUE(tp->animation_node_is_path_filtered("a", NodePath("Target:x")));
	List<NodePath> paths;
	tp->animation_node_set_get_filtered_paths("a", &paths);
	ASSERT_EQ(paths.size(), 1);
	EXPECT_EQ(paths.front()->get(), NodePath("Target:x"));
}

// Slots 0, 1 and 2 write 1, 2 and 3 to the same property, so val("a") shows which slot plays. A
// result between those numbers would mean a fade is still mixing two of them.
TEST_F(AnimationTreePlayerTest, TransitionSlotsAndShrinkingUnderCurrent) {
	tp->add_node(ATP::NODE_TRANSITION, "tr");
	anim("a0", constant({ { "Target:a", 1.0 } }, 10, true));
	anim("a1", constant({ { "Target:a", 2.0 } }, 10, true));
	anim("a2", constant({ { "Target:a", 3.0 } }, 10, true));
	EXPECT_EQ(tp->connect("tr", "out", 0), ERR_UNCONFIGURED);
	tp->transition_node_set_input_count("tr", 3);
	EXPECT_EQ(tp->connect("a0", "tr", 0), ERR_UNCONFIGURED); // new slots are empty
	tp->connect("a1", "tr", 1);
	EXPECT_EQ(tp->connect("a2", "tr", 2), OK);
	tp->transition_node_set_input_auto_advance("tr", 2, true);
	EXPECT_TRUE(tp->transition_node_has_input_auto_advance("tr", 2));

	ReportCapture reports;
	// A transition keeps at least one input, so 0 is refused. The next four calls use index 3, one
	// past the last of three slots.
	tp->transition_node_set_input_count("tr", 0);
	tp->transition_node_set_current("tr", 3);
	tp->transition_node_set_input_auto_advance("tr", 3, true);
	EXPECT_FALSE(tp->transition_node_has_input_auto_advance("tr", 3));
	tp->transition_node_delete_input("tr", 3);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' p_inputs<1 ' is true.",
	                                   "Index p_current out of size (inputs.size()).",
	                                   "Index p_input out of size (n->input_data.size()).",
	                                   "Index p_input out of size (n->inputs.size()).",
	                                   "Index p_input out of size (n->inputs.size()).",
	                           }));
	// From here on nothing may be reported; the last line of the test checks that.
	reports.clear();

	start();
	EXPECT_EQ(val("a"), 1.0);
	// Cross-fading from slot 1 into slot 2, then both go: current comes back
	// to the last slot and the fade whose input is gone ends.
	tp->transition_node_set_xfade_time("tr", 1);
	// The second change of slot comes while the first fade of one second is only started, so slots
	// 1 and 2 are both in use when they are cut off.
	tp->transition_node_set_current("tr", 1);
	frame(0.25f);
	tp->transition_node_set_current("tr", 2);
	frame(0.25f);
	tp->transition_node_set_input_count("tr", 1);
	// Current was 2 and only slot 0 is left, so it is brought back into range; as an index kept
	// from before it would point past the inputs.
	EXPECT_EQ(tp->transition_node_get_current("tr"), 0);
	// The cut slots take their connections with them. "a0" is still in slot 0, so nothing is
	// empty.
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_OK);
	frame(0.25f);
	EXPECT_EQ(val("a"), 1.0); // slot 0 alone, full weight

	// Deleting slots under current moves it down with the rest; a fade whose
	// slot became current ends.
	tp->transition_node_set_input_count("tr", 3);
	// Shrinking removed the slots only. The nodes "a1" and "a2" still exist and can be connected
	// again.
	tp->connect("a1", "tr", 1);
	EXPECT_EQ(tp->connect("a2", "tr", 2), OK);
	tp->transition_node_set_current("tr", 2);
	// The inputs 0, 1, 2 holding a0, a1, a2 become 0, 1 holding a1, a2. Current goes from 2 to 1
	// and so stays with "a2".
	tp->transition_node_delete_input("tr", 0);
	EXPECT_EQ(tp->node_get_input_source("tr", 0), StringName("a1"));
	EXPECT_EQ(tp->transition_node_get_current("tr"), 1);
	// This time the current slot itself goes, and it is the last one, so current falls to 0, where
	// "a1" now is.
	tp->transition_node_delete_input("tr", 1);
	EXPECT_EQ(tp->transition_node_get_current("tr"), 0);
	frame(0.25f);
	// The value 2 is "a1" at full weight: no rest of the interrupted fade takes a share.
	EXPECT_EQ(val("a"), 2.0);
	tp->transition_node_delete_input("tr", 0); // the last slot stays, silently
	EXPECT_EQ(tp->transition_node_get_input_count("tr"), 1);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

// Follows one time line through looping, clamping and a zero length. Activating by hand instead of
// with start() makes the reset frame the first row of the table.
TEST_F(AnimationTreePlayerTest, AnimationTimesLoopAndClamp) {
	anim("a", timed("Target:a", "Target:c", 2, true));
	ASSERT_EQ(tp->connect("a", "out", 0), OK);
	tp->set_active(true);
	// The first frame resets to 0 despite its delta of 0.5. The last goes from 1.5 to 2.0, which
	// is the length and wraps to 0.
	const double looping[] = { 0, 0.5, 1.0, 1.5, 0.0 };
	for (double expected : looping) {
		frame(0.5f);
		EXPECT_DOUBLE_EQ(val("c"), expected);
	}
	// Changes the shared animation in place, so the node keeps its time: it stands at 0 and the
	// next frame gives 0.5.
	tp->animation_node_get_animation("a")->set_loop(false);
	// After reaching 2.0 the time stays at the end instead of running on.
	const double clamped[] = { 0.5, 1.0, 1.5, 2.0, 2.0 };
	for (double expected : clamped) {
		frame(0.5f);
		EXPECT_DOUBLE_EQ(val("c"), expected);
	}
	// A loop of no length stays where it is.
	tp->animation_node_set_animation("a", timed("Target:a", "Target:c", 0, true));
	// The delta of 0.5 must have no effect here.
	frame(0.5f);
	EXPECT_DOUBLE_EQ(val("c"), 0.0);
}

// Reuses the same four animations under one branch node after another. The player stays active
// throughout, and no frame is stepped until each new graph passes its check.
TEST_F(AnimationTreePlayerTest, BlendWeightsPerNodeType) {
	// Slot i of each branch node holds a track "Target:<letter>" at 1: the
	// written values are the weights.
	anim("A", constant({ { "Target:a", 1.0 } }, 5, true));
	anim("B", constant({ { "Target:b", 1.0 } }, 5, true));
	anim("C", constant({ { "Target:c", 1.0 } }, 5, true));
	anim("D", constant({ { "Target:x", 1.0 } }, 5, true));

	tp->add_node(ATP::NODE_BLEND3, "b3");
	tp->connect("A", "b3", 0);
	tp->connect("B", "b3", 1);
	tp->connect("C", "b3", 2);
	ASSERT_EQ(tp->connect("b3", "out", 0), OK);
	start();
	// The amount runs from -1 to 1 with slot 1 in the middle. At -0.5 slot 0 gets 0.5 and slot 1
	// gets 1 - 0.5, while slot 2 stays at 0; in each row the weights add up to 1.
	const struct {
		float v;
		double a, b, c;
	} blend3[] = { { -1, 1, 0, 0 }, { -0.5f, 0.5, 0.5, 0 }, { 0, 0, 1, 0 }, { 0.5f, 0, 0.5, 0.5 }, { 1, 0, 0, 1 } };
	for (const auto &r : blend3) {
		SCOPED_TRACE(r.v);
		tp->blend3_node_set_amount("b3", r.v);
		frame(0.125f);
		EXPECT_DOUBLE_EQ(val("a"), r.a);
		EXPECT_DOUBLE_EQ(val("b"), r.b);
		EXPECT_DOUBLE_EQ(val("c"), r.c);
	}

	// Two pairs, one blended by x and one by y, adding up.
	tp->remove_node("b3");
	tp->add_node(ATP::NODE_BLEND4, "b4");
	tp->connect("A", "b4", 0);
	tp->connect("B", "b4", 1);
	tp->connect("C", "b4", 2);
	tp->connect("D", "b4", 3);
	ASSERT_EQ(tp->connect("b4", "out", 0), OK);
	// The x part, 0.25, splits slots 0 and 1 into 0.75 and 0.25; the y part, 0.75, splits slots 2
	// and 3 into 0.25 and 0.75. All four together weigh 2, since the pairs are added and not
	// averaged.
	tp->blend4_node_set_amount("b4", Vector2(0.25f, 0.75f));
	frame(0.125f);
	EXPECT_DOUBLE_EQ(val("a"), 0.75);
	EXPECT_DOUBLE_EQ(val("b"), 0.25);
	EXPECT_DOUBLE_EQ(val("c"), 0.25);
	EXPECT_DOUBLE_EQ(val("x"), 0.75);

	// A mix keeps slot 0 whole and adds slot 1 by its amount, and the
	// weights multiply down: out <- mix(A, blend2(B, C)).
	tp->remove_node("b4");
	tp->add_node(ATP::NODE_MIX, "mix");
	tp->add_node(ATP::NODE_BLEND2, "b2");
	tp->connect("B", "b2", 0);
	tp->connect("C", "b2", 1);
	tp->connect("A", "mix", 0);
	tp->connect("b2", "mix", 1);
	ASSERT_EQ(tp->connect("mix", "out", 0), OK);
	// The mix passes 0.5 to "b2", which splits it into 0.75 and 0.25 parts: B ends at 0.375 and C
	// at 0.125, while A keeps 1.
	tp->mix_node_set_amount("mix", 0.5f);
	tp->blend2_node_set_amount("b2", 0.25f);
	frame(0.125f);
	EXPECT_DOUBLE_EQ(val("a"), 1.0);
	EXPECT_DOUBLE_EQ(val("b"), 0.5 * 0.75);
	EXPECT_DOUBLE_EQ(val("c"), 0.5 * 0.25);
	EXPECT_DOUBLE_EQ(val("x"), 0.75); // D is out of the graph: no longer written
}

// Both inputs write the same two properties, so the results are weighted sums, and a filter on one
// property can be compared with the other left alone.
TEST_F(AnimationTreePlayerTest, Blend2ValuesAndFilters) {
	anim("lo", constant({ { "Target:x", 4.0 }, { "Target:y", 4.0 } }, 5, true));
	anim("hi", constant({ { "Target:x", 8.0 }, { "Target:y", 8.0 } }, 5, true));
	tp->add_node(ATP::NODE_BLEND2, "b2");
	tp->connect("lo", "b2", 0);
	tp->connect("hi", "b2", 1);
	ASSERT_EQ(tp->connect("b2", "out", 0), OK);
	tp->blend2_node_set_amount("b2", 0.25f);
	start();
	EXPECT_DOUBLE_EQ(val("x"), 5.0); // 0.75 × 4 + 0.25 × 8
	EXPECT_DOUBLE_EQ(val("y"), 5.0);

	// A filtered path stays with slot 0 at full weight, whatever the amount.
	tp->blend2_node_set_filter_path("b2", NodePath("Target:y"), true);
	// At 1 the lower input has no weight for unfiltered paths, but it must still be evaluated for
	// the filtered one: x reads 8 while y stays at 4.
	for (float v : { 0.25f, 1.0f }) {
		tp->blend2_node_set_amount("b2", v);
		frame(0.125f);
		EXPECT_DOUBLE_EQ(val("x"), 4 * (1 - v) + 8 * v);
		EXPECT_DOUBLE_EQ(val("y"), 4.0);
	}
	// Under an animation node a filtered path is silenced.
	tp->animation_node_set_filter_path("lo", NodePath("Target:x"), true);
	tp->blend2_node_set_amount("b2", 0.5f);
	frame(0.125f);
	// The silenced half is not made up for: x is 0.5 × 8 = 4, not 8.
	EXPECT_DOUBLE_EQ(val("x"), 4.0); // hi's half only
	EXPECT_DOUBLE_EQ(val("y"), 4.0);
}

// The shot lasts one second with fades of half a second, so quarter-second frames land on round
// weights. The same table is played twice, first with the main input giving way and then in mix
// mode.
TEST_F(AnimationTreePlayerTest, OneShotFadesInAndOut) {
	anim("main", constant({ { "Target:a", 1.0 } }, 10, true));
	anim("shot", constant({ { "Target:b", 1.0 } }, 1));
	tp->add_node(ATP::NODE_ONESHOT, "os");
	tp->connect("main", "os", 0);
	tp->connect("shot", "os", 1);
	ASSERT_EQ(tp->connect("os", "out", 0), OK);
	tp->oneshot_node_set_fadein_time("os", 0.5f);
	tp->oneshot_node_set_fadeout_time("os", 0.5f);
	start();
	EXPECT_EQ(val("a"), 1.0);
	EXPECT_EQ(val("b"), 0.0); // slot 1 unvisited, its target still written

	// Frames of 0.25 through a one-second shot: in by time ÷ 0.5, out by
	// remaining ÷ 0.5, ended when nothing remains.
	const struct {
		double a, b;
		bool active;
	} frames[] = { { 1, 0, true }, { 0.5, 0.5, true }, { 0, 1, true }, { 0.5, 0.5, false }, { 1, 0, false } };
	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass ? "mix" : "plain");
		tp->oneshot_node_set_mix_mode("os", pass == 1);
		// Starting again replays the shot from 0, so the second pass can expect the same rows.
		tp->oneshot_node_start("os");
		for (const auto &f : frames) {
			frame(0.25f);
			// In mix mode the main input keeps full weight; otherwise it gets what the shot leaves
			// over.
			EXPECT_DOUBLE_EQ(val("a"), pass ? 1.0 : f.a);
			EXPECT_DOUBLE_EQ(val("b"), f.b);
			EXPECT_EQ(tp->oneshot_node_is_active("os"), f.active);
		}
	}

	// A looping shot never ends by itself.
	tp->animation_node_get_animation("shot")->set_loop(true);
	tp->oneshot_node_start("os");
	// Twelve frames of 0.25 are three whole rounds of the one-second shot.
	for (int i = 0; i < 12; i++)
		frame(0.25f);
	EXPECT_TRUE(tp->oneshot_node_is_active("os"));
	// Stopping lowers the flag, and the next frame writes b with weight 0.
	tp->oneshot_node_stop("os");
	frame(0.25f);
	EXPECT_EQ(val("b"), 0.0);
}

// The seek sits above the time scale, and the ramp on c shows the animation's time, so the test
// can tell a time that was set from one that was scaled.
TEST_F(AnimationTreePlayerTest, TimeScaleAndSeek) {
	anim("a", timed("Target:a", "Target:c", 10));
	tp->add_node(ATP::NODE_TIMESCALE, "ts");
	tp->add_node(ATP::NODE_TIMESEEK, "seek");
	tp->connect("a", "ts", 0);
	tp->connect("ts", "seek", 0);
	ASSERT_EQ(tp->connect("seek", "out", 0), OK);
	tp->timescale_node_set_scale("ts", 2);
	tp->set_active(true);
	tp->timeseek_node_seek("seek", 1.5f); // before the reset frame: dropped
	frame(0.5f);
	EXPECT_DOUBLE_EQ(val("c"), 0.0);
	frame(0.5f);
	// A frame of 0.5 at scale 2 moves the animation by 1.0.
	EXPECT_DOUBLE_EQ(val("c"), 1.0);
	tp->timeseek_node_seek("seek", 1.5f);
	frame(0.5f);
	// The sought frame lands on exactly 1.5: neither the scale nor the frame's own delta is added.
	// The next one moves on from there by 1.0.
	EXPECT_DOUBLE_EQ(val("c"), 1.5); // sought, not scaled
	frame(0.5f);
	EXPECT_DOUBLE_EQ(val("c"), 2.5);
	tp->timescale_node_set_scale("ts", 0);
	frame(0.5f);
	EXPECT_DOUBLE_EQ(val("c"), 2.5);

	// Scale 0 answers +inf as time left: an auto-advancing transition above
	// never moves on; at scale 1 it does at once.
	tp->add_node(ATP::NODE_TRANSITION, "tr");
	tp->transition_node_set_input_count("tr", 2);
	anim("b", constant({ { "Target:b", 1.0 } }, 1));
	// "seek" leaves "out" for the transition here, so the graph stays incomplete until "tr" is
	// connected below.
	tp->connect("seek", "tr", 0);
	tp->connect("b", "tr", 1);
	ASSERT_EQ(tp->connect("tr", "out", 0), OK);
	tp->transition_node_set_input_auto_advance("tr", 0, true);
	// Larger than any finite time this ten-second animation can have left, so the transition would
	// move on at once unless the time left is infinite.
	tp->transition_node_set_xfade_time("tr", 1000);
	frame(0.5f);
	EXPECT_EQ(tp->transition_node_get_current("tr"), 0);
	tp->timescale_node_set_scale("ts", 1);
	frame(0.5f);
	EXPECT_EQ(tp->transition_node_get_current("tr"), 1);
}

// B is a ramp of one second, so c reads weight times time and shows that the slot was restarted as
// well as how far it has faded in.
TEST_F(AnimationTreePlayerTest, TransitionCrossFadeAndAutoAdvance) {
	anim("A", constant({ { "Target:a", 1.0 } }, 10, true));
	anim("B", timed("Target:b", "Target:c", 1));
	tp->add_node(ATP::NODE_TRANSITION, "tr");
	tp->transition_node_set_input_count("tr", 2);
	tp->connect("A", "tr", 0);
	tp->connect("B", "tr", 1);
	ASSERT_EQ(tp->connect("tr", "out", 0), OK);
	tp->transition_node_set_xfade_time("tr", 0.5f);
	start();
	frame(0.125f);
	EXPECT_EQ(val("a"), 1.0);

	// B restarts at 0 and fades in over 0.5 s while A keeps advancing.
	tp->transition_node_set_current("tr", 1);
	const struct {
		double a, b, c;
	} frames[] = { { 1, 0, 0 }, { 0.5, 0.5, 0.125 }, { 0, 1, 0.5 }, { 0, 1, 0.75 } };
	// The second row is B at 0.25 with weight 0.25 ÷ 0.5 = 0.5, giving c = 0.125. The third is at
	// 0.5 with full weight.
	for (const auto &f : frames) {
		frame(0.25f);
		EXPECT_DOUBLE_EQ(val("a"), f.a);
		EXPECT_DOUBLE_EQ(val("b"), f.b);
		EXPECT_DOUBLE_EQ(val("c"), f.c);
	}
	// Auto-advance: B's time left (0.25) is within the cross-fade time, so
	// the next slot, wrapping to 0, takes over.
	tp->transition_node_set_input_auto_advance("tr", 1, true);
	tp->transition_node_set_xfade_time("tr", 0.25f);
	// A zero delta is enough: B stands at 0.75 of 1, and 0.25 left is not more than the cross-fade
	// time of 0.25.
	frame(0.0f);
	EXPECT_EQ(tp->transition_node_get_current("tr"), 0);

	// With no cross-fade time the old slot keeps full weight for one frame.
	tp->transition_node_set_xfade_time("tr", 0);
	// Switched off so that slot 1 cannot hand over again by itself during the next frames.
	tp->transition_node_set_input_auto_advance("tr", 1, false);
	tp->transition_node_set_current("tr", 1);
	frame(0.25f);
	// A cross-fade time of 0 does not switch within this frame: slot 0 is still written whole, and
	// slot 1 takes over only in the next one.
	EXPECT_EQ(val("a"), 1.0);
	EXPECT_EQ(val("b"), 0.0);
	frame(0.25f);
	EXPECT_EQ(val("a"), 0.0);
	EXPECT_EQ(val("b"), 1.0);
}

// Compares each component within 1e-5, since interpolated rotations do not come out exact in
// float.
static void expect_near(const Vector3 &p_a, const Vector3 &p_b) {
	EXPECT_NEAR(p_a.x, p_b.x, 1e-5);
	EXPECT_NEAR(p_a.y, p_b.y, 1e-5);
	EXPECT_NEAR(p_a.z, p_b.z, 1e-5);
}

// Blends one animation at half weight against an empty one, so each written value is half way
// between the key and the neutral pose. It covers a spatial node, a bone and a property on the
// skeleton.
TEST_F(AnimationTreePlayerTest, TransformsBonesAndSkeletonProperties) {
	Skeleton *sk = memnew(Skeleton);
	sk->set_name("Sk");
	sk->add_bone("hip");
	scene->add_child(sk);
	Spatial *box = memnew(Spatial);
	box->set_name("Box");
	scene->add_child(box);

	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Box"));
	const Quat turn(Vector3(0, 1, 0), 1);
	a->transform_track_insert_key(t, 0, Vector3(2, 0, 0), turn, Vector3(2, 2, 2));
	t = a->add_track(Animation::TYPE_TRANSFORM);
	// "hip" is a bone of the skeleton, so this transform goes to the bone's pose and not to the
	// node.
	a->track_set_path(t, NodePath("Sk:hip"));
	a->transform_track_insert_key(t, 0, Vector3(0, 4, 0), Quat(), Vector3(1, 1, 1));
	// Not a bone name: a property of the skeleton itself.
	t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Sk:transform/translation"));
	a->track_insert_key(t, 0, Vector3(0, 0, 6));
	anim("A", a);
	// It has no tracks. It fills slot 1, without which the graph would be incomplete, and takes up
	// the other half of the weight.
	anim("still", constant({}, 1, true));
	tp->add_node(ATP::NODE_BLEND2, "b2");
	tp->connect("A", "b2", 0);
	tp->connect("still", "b2", 1);
	ASSERT_EQ(tp->connect("b2", "out", 0), OK);
	tp->blend2_node_set_amount("b2", 0.5f);
	start();

	// Half weight: the location halves, the scale keeps half its excess over
	// 1, the rotation turns half way.
	Matrix3 basis(Quat().slerp(turn, 0.5f));
	// The scale 1.5 is 1 + 0.5 × (2 - 1). Being uniform, it commutes with the rotation, so the
	// order of the two does not matter.
	basis.scale(Vector3(1.5f, 1.5f, 1.5f));
	const Transform got = box->get_transform();
	for (int i = 0; i < 3; i++)
		expect_near(got.basis.get_axis(i), basis.get_axis(i));
	expect_near(got.origin, Vector3(1, 0, 0));
	// The only bone has index 0; half of its key at 4 is 2.
	expect_near(sk->get_bone_pose(0).origin, Vector3(0, 2, 0));
	expect_near(sk->get_translation(), Vector3(0, 0, 3));

	// Blended out entirely: a transform target gets the identity.
	tp->blend2_node_set_amount("b2", 1);
	frame(0.125f);
	// The identity is written and not skipped, so nothing of the earlier pose remains. With no
	// interpolation left the comparison can be exact.
	EXPECT_EQ(box->get_transform(), Transform());
}

// Goes through paths that lead nowhere: a track, the base path and the master player. Each is
// reported; only a bad master path is also cleared.
TEST_F(AnimationTreePlayerTest, TargetReportsAndMasterPlayer) {
	anim("A", constant({ { "Target:a", 1.0 }, { "Ghost:a", 1.0 } }, 1, true));
	ASSERT_EQ(tp->connect("A", "out", 0), OK);
	ReportCapture reports;
	start();
	// The track to "Ghost" fails by itself; the one to "Target" in the same animation is still
	// written.
	EXPECT_EQ(val("a"), 1.0);
	ASSERT_FALSE(reports.empty());
	EXPECT_EQ(reports.last().error, "Animation track references unknown Node: 'Ghost:a'.");

	tp->set_base_path(NodePath("Nowhere"));
	// Cleared after the path was set, so the report found below comes from the frame, which is
	// where the path is looked up.
	reports.clear();
	frame(0.125f);
	ASSERT_FALSE(reports.empty());
	EXPECT_EQ(reports.last().error, "Condition ' !parent ' is true. returned: __null");
	tp->set_base_path(NodePath(".."));

	// A master player feeds animations by name; a path to anything else is emptied.
	AnimationPlayer *ap = memnew(AnimationPlayer);
	ap->set_name("AP");
	ap->add_animation("two", constant({ { "Target:a", 2.0 } }, 1, true));
	scene->add_child(ap);
	// The name is given before there is a player to look it up in. Setting the master path
	// afterwards fetches the animation.
	tp->animation_node_set_master_animation("A", "two");
	tp->set_master_player(NodePath("../AP"));
	// Both sides are the same object, so an edit made to it through the master player shows in the
	// graph too.
	EXPECT_EQ(tp->animation_node_get_animation("A"), ap->get_animation("two"));
	frame(0.125f);
	EXPECT_EQ(val("a"), 2.0);
	reports.clear();
	// This node exists but is not an AnimationPlayer; the path further down finds no node at all.
	// The report texts tell the two failures apart.
	tp->set_master_player(NodePath("../Target"));
	EXPECT_EQ(tp->get_master_player(), NodePath());
	EXPECT_EQ(reports.last().error, "Condition ' !ap ' is true.");
	tp->set_master_player(NodePath("../None"));
	EXPECT_EQ(tp->get_master_player(), NodePath());
	EXPECT_EQ(reports.last().error, "Condition ' !m ' is true.");
	// Losing the master player does not take the animation away from the node; the last one
	// fetched stays.
	EXPECT_EQ(tp->animation_node_get_animation("A"), ap->get_animation("two"));
}

// Reads the ramp c as a clock to see which calls move the player. It steps the same player by
// hand, in fixed frames and in idle frames, and watches where a pending reset takes effect.
TEST_F(AnimationTreePlayerTest, ActivityProcessModesAndAdvance) {
	anim("a", timed("Target:a", "Target:c", 10));
	ASSERT_EQ(tp->connect("a", "out", 0), OK);
	frame(0.5f);
	EXPECT_EQ(val("a"), 0.0); // inactive: nothing runs
	// advance() works without the player being active and still honours the reset that the first
	// frame owes.
	tp->advance(0.5f); // the first frame ever resets to 0
	EXPECT_EQ(val("a"), 1.0);
	EXPECT_EQ(val("c"), 0.0);
	tp->advance(0.5f);
	EXPECT_EQ(val("c"), 0.5);

	// Activating asks for a new reset, which waits through the idle frame below and is used up by
	// the first fixed one.
	tp->set_active(true);
	tp->set_animation_process_mode(ATP::ANIMATION_PROCESS_FIXED);
	frame(0.5f);
	EXPECT_EQ(val("c"), 0.5); // idle frames do nothing now
	tree->iteration(0.25f);
	EXPECT_EQ(val("c"), 0.0); // the activation's reset frame
	tree->iteration(0.25f);
	EXPECT_EQ(val("c"), 0.25);
	// The reset is requested and then dropped, so the step continues from 0.25 to 0.75; a reset
	// still pending would give 0.
	tp->reset();
	tp->set_active(false); // also drops the reset
	tp->advance(0.5f);
	EXPECT_EQ(val("c"), 0.75);

	tp->set("playback/active", true);
	EXPECT_TRUE(tp->is_active());
	tp->set("playback/process_mode", 1);
	EXPECT_EQ(tp->get_animation_process_mode(), ATP::ANIMATION_PROCESS_IDLE);
	{
		// Any other mode is refused, so processing is not withdrawn for good.
		ReportCapture reports;
		// Exactly one report is expected, and the mode set just before must survive.
		tp->set("playback/process_mode", 7);
		EXPECT_EQ(reports.count(), 1u);
	}
	EXPECT_EQ(tp->get_animation_process_mode(), ATP::ANIMATION_PROCESS_IDLE);
	// Setting the property to true was a fresh activation, so this frame is again a reset and
	// reads 0.
	frame(0.5f);
	EXPECT_EQ(val("c"), 0.0);
	frame(0.5f);
	EXPECT_EQ(val("c"), 0.5);

	// No frame runs while the graph does not pass its check.
	tp->disconnect("out", 0);
	// Emptying the slot of "out" left the result incomplete, so the player is active but the value
	// stands still.
	frame(0.5f);
	EXPECT_EQ(val("c"), 0.5);
}

// Builds one entry for the stored "nodes" array. A nil type leaves the key out altogether, which
// is how a test gets an entry without a type.
static Dictionary node_entry(const Variant &p_id, const Variant &p_type) {
	Dictionary d;
	d["id"] = p_id;
	if (p_type.get_type() != Variant::NIL)
		d["type"] = p_type;
	return d;
}

// Sets the "data" property and returns whether the player accepted it. "active" is always true
// here, so is_active() afterwards tells whether loading got as far as that step.
static bool load_data(ATP *p_into, const Array &p_nodes, const Variant &p_conns) {
	Dictionary d;
	d["nodes"] = p_nodes;
	d["connections"] = p_conns;
	d["active"] = true;
	// Starts at false, so a set that never answers counts as refused.
	bool valid = false;
	p_into->set("data", d, &valid);
	return valid;
}

// Stores a graph, loads it into a second player and stores it again; then loads entries with most
// keys missing and checks how the properties are listed. The graph may be incomplete, as storing
// does not depend on the check.
TEST_F(AnimationTreePlayerTest, StoredDataRoundTripAndNilConversions) {
	anim("walk", constant({ { "Target:a", 1.0 } }, 1));
	tp->animation_node_set_filter_path("walk", NodePath("Target:a"), true);
	tp->animation_node_set_master_animation("walk", "run"); // no master path: "animation" is stored
	tp->add_node(ATP::NODE_ONESHOT, "os");
	tp->oneshot_node_set_fadein_time("os", 0.5f);
	tp->oneshot_node_set_autorestart_delay("os", 3);
	tp->oneshot_node_set_filter_path("os", NodePath("Target:b"), true);
	tp->add_node(ATP::NODE_MIX, "mix");
	tp->mix_node_set_amount("mix", 0.75f);
	tp->add_node(ATP::NODE_BLEND4, "b4");
	tp->blend4_node_set_amount("b4", Vector2(0.5f, 0.25f));
	tp->add_node(ATP::NODE_TIMESCALE, "ts");
	tp->timescale_node_set_scale("ts", 3);
	tp->add_node(ATP::NODE_TRANSITION, "tr");
	tp->transition_node_set_input_count("tr", 3);
	tp->transition_node_set_input_auto_advance("tr", 1, true);
	tp->transition_node_set_xfade_time("tr", 0.25f);
	tp->node_set_pos("tr", Vector2(7, 8));
	tp->connect("walk", "os", 1);
	tp->connect("tr", "out", 0);

	const Dictionary data = tp->get("data");
	// Connections are a flat array of source, destination and slot. The two links made above give
	// 2 × 3 = 6 elements.
	EXPECT_EQ(((Array)data["connections"]).size(), 6);
	const Array nodes = data["nodes"];
	// The six nodes added above and "out", which is stored like the others.
	ASSERT_EQ(nodes.size(), 7);
	for (int i = 0; i < nodes.size(); i++) {
		const Dictionary d = nodes[i];
		if (String(d["id"]) == "walk") {
			EXPECT_TRUE(d.has("animation"));
			EXPECT_FALSE(d.has("from"));
		}
	}

	// This player never enters the tree, so loading must work without one, and the test has to
	// delete it itself.
	ATP *copy = memnew(ATP);
	bool valid = false;
	copy->set("data", data, &valid);
	EXPECT_TRUE(valid);
	// Storing the copy again and comparing the text covers every stored field at once, including
	// those not read back one by one below.
	EXPECT_EQ(String(copy->get("data")), String(Variant(data)));
	// The same object, not a duplicate: the dictionary carries the reference.
	EXPECT_EQ(copy->animation_node_get_animation("walk"), tp->animation_node_get_animation("walk"));
	EXPECT_EQ(copy->transition_node_get_input_count("tr"), 3);
	EXPECT_TRUE(copy->transition_node_has_input_auto_advance("tr", 1));
	EXPECT_EQ(copy->node_get_pos("tr"), Vector2(7, 8));
	EXPECT_EQ(copy->oneshot_node_get_autorestart_delay("os"), 3.0f);
	EXPECT_TRUE(copy->is_connected("tr", "out", 0));
	memdelete(copy);

	// Missing keys run their setters with the nil conversion.
	Array sparse;
	sparse.push_back(node_entry("os", "oneshot"));
	sparse.push_back(node_entry("ts", "timescale"));
	ATP *loaded = memnew(ATP);
	EXPECT_TRUE(load_data(loaded, sparse, Array()));
	// A node made with add_node() starts with a delay of 1, and a time scale starts with 1 as
	// well. A missing key does not keep those defaults: nil is converted to 0 and set.
	EXPECT_EQ(loaded->oneshot_node_get_autorestart_delay("os"), 0.0f);
	EXPECT_EQ(loaded->timescale_node_get_scale("ts"), 0.0f);
	EXPECT_EQ(((Array)((Dictionary)loaded->get("data"))["connections"]).size(), 0);
	memdelete(loaded);

	List<PropertyInfo> props;
	tp->get_property_list(&props);
	std::vector<std::string> stored;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const std::string n = E->get().name.utf8().get_data();
		if (n == "data" || n == "base_path" || n == "master_player" || n == "playback/active")
			stored.push_back(n + " " + std::to_string(E->get().usage));
	}
	// The order of listing counts too. "playback/active" is looked for but must not turn up,
	// because the active state is stored inside "data".
	EXPECT_EQ(stored, (std::vector<std::string>{ "base_path 7", "master_player 7", "data 5" }));
}

// Each block loads one kind of damaged data into a player of its own outside the tree. Loading
// does not roll back: what was added before the fault stays, and the active flag is applied only
// if the end is reached.
TEST_F(AnimationTreePlayerTest, HostileDataLoadsAsItSays) {
	// One capture serves all blocks, so a block that only asks whether something was reported has
	// to clear it first.
	ReportCapture reports;
	{
		ATP *p = memnew(ATP);
		Array nodes;
		nodes.push_back(node_entry("a", "animation"));
		nodes.push_back(node_entry("b", Variant())); // no type
		nodes.push_back(node_entry("c", "mix"));
		// Loading stops at "b". "a" has been added by then, and "c" is never reached although it
		// is valid.
		EXPECT_FALSE(load_data(p, nodes, Array()));
		EXPECT_TRUE(p->node_exists("a"));
		EXPECT_FALSE(p->node_exists("c"));
		EXPECT_FALSE(p->is_active());
		EXPECT_EQ(reports.last().error, "Condition ' nt==NODE_MAX ' is true. returned: false");
		memdelete(p);
	}
	{
		ATP *p = memnew(ATP);
		Array nodes;
		nodes.push_back(node_entry("a", "spline"));
		EXPECT_FALSE(load_data(p, nodes, Array()));
		EXPECT_FALSE(p->node_exists("a"));
		memdelete(p);
	}
	{
		ATP *p = memnew(ATP);
		Array nodes;
		nodes.push_back(node_entry("a", "animation"));
		Array conns;
		// Seven elements are two whole triples and a stray "a". The first triple would be a valid
		// link, but the length is checked before any is made, so "out" stays empty.
		for (int i = 0; i < 7; i++)
			conns.push_back(i % 3 == 2 ? Variant(0) : Variant(i % 3 ? "out" : "a"));
		EXPECT_FALSE(load_data(p, nodes, conns));
		EXPECT_EQ(reports.last().error, "Condition ' connections.size()%3 ' is true. returned: false");
		EXPECT_TRUE(p->node_exists("a"));
		EXPECT_EQ(p->node_get_input_source("out", 0), StringName());
		EXPECT_FALSE(p->is_active());
		memdelete(p);
	}
	{
		// Duplicates, wrong value types, an "output" under another name, bad
		// connections: each reports, loading goes on.
		ATP *p = memnew(ATP);
		Array nodes;
		nodes.push_back(node_entry("a", "animation"));
		// The second "a" claims to be a mix. The first one keeps the name and its type, and
		// loading continues.
		Dictionary dup = node_entry("a", "mix");
		dup["mix"] = "lots";
		nodes.push_back(dup);
		Dictionary wrong = node_entry("t", "transition");
		// A text where a count belongs must leave the transition with its one slot.
		wrong["transitions"] = "no";
		wrong["xfade"] = Array();
		nodes.push_back(wrong);
		nodes.push_back(node_entry(7, "output"));
		Dictionary filt = node_entry("f", "blend2");
		filt["filter"] = 12;
		filt["pos"] = "far";
		nodes.push_back(filt);
		Array conns;
		// The first triple names slot 9, which "out" does not have. The second gives its slot as
		// text, which converts to 0, so that link is made.
		for (const Variant &v : { Variant("a"), Variant("out"), Variant(9), Variant("a"), Variant("out"), Variant("zero") })
			conns.push_back(v);
		// Earlier blocks left reports behind; without this the check two lines down would pass on
		// those.
		reports.clear();
		EXPECT_TRUE(load_data(p, nodes, conns));
		EXPECT_FALSE(reports.empty());
		EXPECT_EQ(p->node_get_type("a"), ATP::NODE_ANIMATION);
		EXPECT_EQ(p->transition_node_get_input_count("t"), 1);
		EXPECT_TRUE(p->is_connected("a", "out", 0));
		EXPECT_TRUE(p->is_active());
		memdelete(p);
	}
	{
		ATP *p = memnew(ATP);
		bool valid = false;
		p->set("data", "not a dictionary", &valid);
		// A value of another type is accepted as an empty set of data: nothing is added and "out"
		// alone is left.
		EXPECT_TRUE(valid);
		List<StringName> names;
		p->get_node_list(&names);
		EXPECT_EQ(names.size(), 1);
		memdelete(p);
	}
	{
		// A chain deeper than the nesting limit never plays (nor runs the
		// walks down the stack).
		ATP *p = memnew(ATP);
		Array nodes;
		Array conns;
		// Builds a line of 400 time scales, s0 into "out" and each later one into the one before.
		// The animation goes into the far end, so the line has no gap and only its depth can fail
		// the check.
		for (int i = 0; i < 400; i++) {
			nodes.push_back(node_entry("s" + itos(i), "timescale"));
			conns.push_back("s" + itos(i));
			conns.push_back(i ? "s" + itos(i - 1) : String("out"));
			conns.push_back(0);
		}
		nodes.push_back(node_entry("a", "animation"));
		conns.push_back("a");
		conns.push_back("s399");
		conns.push_back(0);
		EXPECT_TRUE(load_data(p, nodes, conns));
		EXPECT_NE(p->get_last_error(), ATP::CONNECT_OK);
		// Must return without evaluating the graph, because the evaluation would go as deep as the
		// line itself.
		p->advance(0.1f);
		memdelete(p);
	}
}

// Deletes a target twice at different moments: between frames, and by a method key inside a frame.
// The other track must go on being written.
TEST_F(AnimationTreePlayerTest, TargetFreedWhileThePlayerPlays) {
	AnimProbe *doomed = add_probe("Doomed");
	TreeReachProbe *reach = memnew(TreeReachProbe);
	reach->set_name("Reach");
	scene->add_child(reach);

	// "Doomed" is the first track, so the write to "Target" comes after the dead one and shows
	// that the loop goes on.
	Ref<Animation> a = constant({ { "Doomed:a", 1.0 }, { "Target:a", 2.0 } }, 1, true);
	int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Reach"));
	Dictionary key;
	key["method"] = "reach";
	key["args"] = Array();
	// The frames of 0.125 after start() bring the time to 0.125, 0.25 and 0.375, so this key is
	// crossed in the third.
	a->track_insert_key(t, 0.3f, key);
	anim("A", a);
	ASSERT_EQ(tp->connect("A", "out", 0), OK);
	start();
	EXPECT_EQ((double)doomed->props["a"], 1.0);

	// Freed between frames, then by a method call between accumulation and
	// the write: the write passes it by and the rest still plays (ASan).
	ReportCapture reports; // the rebuild warns of the missing node
	memdelete(doomed);
	frame(0.125f);
	EXPECT_EQ(val("a"), 2.0);
	AnimProbe *second = add_probe("Doomed");
	// A new node has taken the old name; the caches are rebuilt so that the track finds it.
	tp->recompute_caches();
	frame(0.125f);
	EXPECT_EQ((double)second->props["a"], 1.0);
	// Deletes the node without a guard, so the key may be crossed only once with this action set.
	// The frames left in the test stop at 0.5, well before the loop comes round to 0.3.
	reach->action = [&] { memdelete(second); };
	frame(0.125f); // crosses the key at 0.3
	EXPECT_EQ(reach->calls, 1);
	EXPECT_EQ(val("a"), 2.0);
	frame(0.125f);
	EXPECT_EQ(val("a"), 2.0);
}

// Changes the player from inside its own frame. The animation being read, the caches and a later
// node of the graph all go away while the outer frame is still using them.
TEST_F(AnimationTreePlayerTest, MethodTrackReachingBackIntoTheTree) {
	TreeReachProbe *reach = memnew(TreeReachProbe);
	reach->set_name("Reach");
	scene->add_child(reach);
	Ref<Animation> caller = constant({ { "Target:a", 1.0 } }, 1, true);
	int t = caller->add_track(Animation::TYPE_METHOD);
	caller->track_set_path(t, NodePath("Reach"));
	Dictionary key;
	key["method"] = "reach";
	key["args"] = Array();
	// The two keys at 0.1 and 0.2 fall into the single frame of 0.25, so the second call happens
	// in a frame the first has already upset.
	caller->track_insert_key(t, 0.1f, key);
	caller->track_insert_key(t, 0.2f, key);
	// This track follows the method track, so the frame still has part of the same animation to
	// read once the call has released it.
	t = caller->add_track(Animation::TYPE_VALUE);
	caller->track_set_path(t, NodePath("Target:c"));
	caller->track_insert_key(t, 0, 4.0);

	anim("A", caller);
	anim("B", constant({ { "Target:b", 1.0 } }, 1, true));
	tp->add_node(ATP::NODE_MIX, "mix");
	// At amount 1 the second input has full weight, so "B" really takes part in the frame that
	// removes it.
	tp->mix_node_set_amount("mix", 1);
	tp->connect("A", "mix", 0);
	tp->connect("B", "mix", 1);
	ASSERT_EQ(tp->connect("mix", "out", 0), OK);
	start();

	// The first call takes the caller's animation away (the last reference
	// to it), runs a nested frame that rebuilds the caches, then removes the
	// node after it in the frame; the second key of the same step comes
	// after all that. Nothing released is touched before the frame ends (ASan).
	int nested = 0;
	// Only the first call does the damage and runs the nested frame. By then "A" has no animation,
	// so the nested frame cannot reach the method track and call in here again.
	reach->action = [&] {
		if (nested++ == 0) {
			tp->animation_node_set_animation("A", Ref<Animation>());
			// With the node's reference gone as well, the test holds none either; only the running
			// frame could still keep the animation alive.
			caller = Ref<Animation>();
			tp->advance(0.01f);
		}
		// The second call finds the node gone already, and removing an unknown node would be
		// reported.
		if (tp->node_exists("B"))
			tp->remove_node("B");
	};
	frame(0.25f);
	// Both keys were called although the animation was taken away at the first.
	EXPECT_EQ(reach->calls, 2);
	EXPECT_FALSE(tp->node_exists("B"));
	// Removing "B" emptied slot 1 of the mix, which lies on the way to "out".
	EXPECT_EQ(tp->get_last_error(), ATP::CONNECT_INCOMPLETE);
	// The value left by the disturbed frame is not predicted, only noted; what counts is that the
	// next frame does not change it.
	const double c = val("c");
	frame(0.25f); // no frame runs on an incomplete graph
	EXPECT_EQ(val("c"), c);
}

// Goes through call() and ObjectTypeDB, the way scripts reach the player, and checks what is bound
// and what is not.
TEST_F(AnimationTreePlayerTest, ScriptInterface) {
	tp->add_node(ATP::NODE_ANIMATION, "a");
	// Object has a "connect" of its own for signals. Calling through the base pointer shows that
	// the name leads to the player's graph operation.
	Object *obj = tp;
	EXPECT_EQ((int)obj->call("connect", "a", "out", 0), (int)OK);
	EXPECT_EQ((int)obj->call("connect", "nope", "out", 0), (int)ERR_INVALID_PARAMETER);
	EXPECT_TRUE((bool)obj->call("is_connected", "a", "out", 0));
	obj->call("add_node", ATP::NODE_BLEND2, "b");
	EXPECT_EQ((int)obj->call("node_get_type", "b"), (int)ATP::NODE_BLEND2);
	EXPECT_EQ((int)obj->call("node_get_input_count", "b"), 2);
	// Listed in the order of the enum, as the index is compared with the constant's value.
	// Reordering the enum would fail here.
	const char *constants[] = { "NODE_OUTPUT", "NODE_ANIMATION", "NODE_ONESHOT", "NODE_MIX", "NODE_BLEND2",
		"NODE_BLEND3", "NODE_BLEND4", "NODE_TIMESCALE", "NODE_TIMESEEK", "NODE_TRANSITION" };
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("AnimationTreePlayer", constants[i]), i) << constants[i];
	// Set to true beforehand, so the lookup has to clear it to show that the CONNECT_ values are
	// not exposed.
	bool found = true;
	ObjectTypeDB::get_integer_constant("AnimationTreePlayer", "CONNECT_OK", &found);
	EXPECT_FALSE(found);
	EXPECT_TRUE(ObjectTypeDB::can_instance("AnimationTreePlayer"));
	EXPECT_NE(ObjectTypeDB::get_method("AnimationTreePlayer", "animation_node_get_animation"), nullptr);
	// The last check result is not bound either; a script learns it from what connect() returns.
	EXPECT_EQ(ObjectTypeDB::get_method("AnimationTreePlayer", "get_last_error"), nullptr);
}
