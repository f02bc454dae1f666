// A node freed from inside each of the engine's call-outs that reach it (a
// group call, a setter of a group set, a group notification, the idle and
// fixed passes, a Timer's timeout, a Tween's step, an AnimationPlayer's
// tracks and signals, a deferred call, the renamed, enter, ready and exit
// callbacks of set_name, add_child and remove_child): the deletion waits for
// the engine's call, is made when it returns, reports nothing and leaves
// nothing behind. A change of the tree holds the nodes it changes against
// its own callbacks: what would take them out of their parents is refused,
// the rest is made, and the tree is whole after each. ASan watches what the
// engine does after each free.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/scene_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// A number of the test's own, apart from the engine's notifications handled in the same switch, so
// that a group notification reaches on_notify and no other hook.
enum {
	NOTIFY_ACT = 1000,
};

/* A node whose ways in each run a hook (which may free a node) and then read
 * a field of the node, as the engine's frame goes on after a call-out. */
class BusyNode : public Node {
	OBJ_TYPE(BusyNode, Node);

	// Never changes after construction. It exists to be read after a hook: a node whose memory
	// went too early is caught by that read.
	int marker = 7;

	// The hook may delete this very node, and p_hook is a member of it. That works because the
	// deletion waits for the engine's call: both the running function and marker are still there
	// when the hook returns. An unset hook is skipped, since calling an empty std::function
	// throws.
	void _run(const std::function<void()> &p_hook) {
		if (p_hook)
			p_hook();
		went_on += marker == 7;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("act", &BusyNode::act);
		// Bound with variable arguments so that one handler can be connected to signals with
		// different arguments, such as a timer's timeout and a tween's step.
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "handler", &BusyNode::handler);
		ObjectTypeDB::bind_method("set_level", &BusyNode::set_level);
		ObjectTypeDB::bind_method("get_level", &BusyNode::get_level);
		// Makes level reachable by name, which set_group, the tween and the value track need. All
		// three then arrive in set_level and run on_set.
		ObjectTypeDB::add_property("BusyNode", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
		ObjectTypeDB::add_signal("BusyNode", MethodInfo("fired"));
	}
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFY_ACT: _run(on_notify); break;
			case NOTIFICATION_PROCESS:
			// The idle and the fixed pass share a hook; a row picks the pass by which processing
			// it turns on and which tree call it makes.
			case NOTIFICATION_FIXED_PROCESS: _run(on_process); break;
			case NOTIFICATION_ENTER_TREE: _run(on_enter); break;
			case NOTIFICATION_READY: _run(on_ready); break;
			case NOTIFICATION_EXIT_TREE: _run(on_exit); break;
		}
	}

public:
	// on_call serves both act and handler. The hooks keep plain pointers to nodes, so one that may
	// run again after its node is gone has to be cleared or made to return early.
	std::function<void()> on_call, on_notify, on_process, on_enter, on_ready, on_exit, on_set;
	int went_on = 0;
	int level = 0;

	void act() { _run(on_call); }
	// Ignores its arguments and reports success before the hook runs, so the caller's error value
	// is set whatever the hook frees.
	Variant handler(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		_run(on_call);
		return Variant();
	}
	// The value is stored before the hook runs, so the hook comes last, as a setter that frees its
	// own node would have it.
	void set_level(int p_level) {
		level = p_level;
		_run(on_set);
	}
	int get_level() const { return level; }
};

class BusyNodesTest : public SceneTreeFixture {
protected:
	void register_test_types() override { ObjectTypeDB::register_type<BusyNode>(); }

public:
	// With a null parent the node stays outside the tree, for a row whose tested call is the
	// add_child itself. With a parent it enters at once, before the row sets its hooks, so
	// building a scene runs none of them.
	BusyNode *node(Node *p_parent, const char *p_name) {
		BusyNode *n = memnew(BusyNode);
		n->set_name(p_name);
		if (p_parent)
			p_parent->add_child(n);
		return n;
	}
	// The flush belongs to the frame: calls deferred during the idle pass, such as those of a
	// method track, are made here and not left for a later frame.
	void frame(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
};

/* One player under p_parent playing "a": a discrete value track on
 * p_target's "level" at 0.1 and a method track calling its "act" at 0.1. */
AnimationPlayer *player_for(Node *p_parent, BusyNode *p_target, bool p_method) {
	// The track paths hold just the target's name. They resolve from the player's parent, its
	// default root, so p_target has to be a child of p_parent too.
	AnimationPlayer *player = memnew(AnimationPlayer);
	p_parent->add_child(player);
	Ref<Animation> a = memnew(Animation);
	// The keys sit at 0.1, halfway. A frame of 0.15 passes the key and stops before the end; a
	// frame of 0.3 passes both and finishes the animation.
	a->set_length(0.2);
	int t = a->add_track(p_method ? Animation::TYPE_METHOD : Animation::TYPE_VALUE);
	if (p_method) {
		a->track_set_path(t, NodePath(String(p_target->get_name())));
		// A method key is a dictionary with the method's name and its arguments, here an empty
		// array.
		Dictionary key;
		key["method"] = "act";
		key["args"] = Array();
		a->track_insert_key(t, 0.1, key);
	} else {
		a->track_set_path(t, NodePath(String(p_target->get_name()) + ":level"));
		// Discrete, so the setter is called when the key is passed and not on each frame with a
		// blended value.
		a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
		a->track_insert_key(t, 0.1, 5);
	}
	player->add_animation("a", a);
	return player;
}

} // namespace

// Each row builds nodes under a scene of its own and hands back the engine call to make and the
// objects expected to go. The loop below makes that call and checks three things: no report was
// printed, the objects are gone as soon as the call returns, and the object count is back where it
// was.
TEST_F(BusyNodesTest, ANodeFreedFromACallOutGoesWhenTheEngineCallReturns) {
	typedef BusyNodesTest T;
	typedef std::function<void()> Run;
	const struct {
		const char *what;
		// Builds the nodes under `scene`, sets the hooks, gives the engine's
		// call to make in r_run and returns the objects gone afterwards.
		std::function<std::vector<Object *>(T &, Node *scene, Run &r_run)> build;
	} rows[] = {
		{ "a realtime group call's method frees its node",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            // B stays in the group, so the call has a member besides the one that is freed
		            // in the middle of it.
		            BusyNode *b = t.node(scene, "B");
		            a->add_to_group("g");
		            b->add_to_group("g");
		            a->on_call = [a] { memdelete(a); };
		            r_run = [&t] { t.tree->call_group(SceneTree::GROUP_CALL_REALTIME, "g", "act"); };
		            return std::vector<Object *>{ a };
		        } },
		{ "a realtime group set's setter frees its node",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            a->add_to_group("g");
		            a->on_set = [a] { memdelete(a); };
		            r_run = [&t] { t.tree->set_group(SceneTree::GROUP_CALL_REALTIME, "g", "level", 3); };
		            return std::vector<Object *>{ a };
		        } },
		{ "a realtime group notification frees the parent of the notified member",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            BusyNode *p = t.node(scene, "P");
		            BusyNode *c = t.node(p, "C");
		            a->add_to_group("g");
		            c->add_to_group("g");
		            // Only P is deleted by name, but C goes with its parent while its own
		            // notification is still running. That is why both are in the returned list.
		            c->on_notify = [p] { memdelete(p); };
		            r_run = [&t] { t.tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", NOTIFY_ACT); };
		            return std::vector<Object *>{ p, c };
		        } },
		{ "the idle pass: a node frees itself in its processing",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            a->set_process(true);
		            a->on_process = [a] { memdelete(a); };
		            r_run = [&t] { t.frame(0.1f); };
		            return std::vector<Object *>{ a };
		        } },
		{ "the idle pass: a child frees its parent in its processing",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(scene, "P");
		            BusyNode *c = t.node(p, "C");
		            c->set_process(true);
		            // As with the group notification, the node being processed goes with its
		            // parent, so the pass returns into a node already due for deletion.
		            c->on_process = [p] { memdelete(p); };
		            r_run = [&t] { t.frame(0.1f); };
		            return std::vector<Object *>{ p, c };
		        } },
		{ "the fixed pass: a node frees itself in its processing",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            a->set_fixed_process(true);
		            a->on_process = [a] { memdelete(a); };
		            r_run = [&t] { t.tree->iteration(0.1f); };
		            return std::vector<Object *>{ a };
		        } },
		{ "a Timer's timeout handler frees the timer",
		        [](T &t, Node *scene, Run &r_run) {
		            Timer *timer = memnew(Timer);
		            // Shorter than the frame of 0.1, so a single frame brings the timeout.
		            timer->set_wait_time(0.05);
		            scene->add_child(timer);
		            // The handler sits on a node of its own, so the timer is freed from outside
		            // while it is still emitting its signal.
		            BusyNode *h = t.node(scene, "H");
		            timer->connect("timeout", h, "handler");
		            h->on_call = [timer] { memdelete(timer); };
		            timer->start();
		            r_run = [&t] { t.frame(0.1f); };
		            return std::vector<Object *>{ timer };
		        } },
		{ "a Tween's step handler frees the tween",
		        [](T &t, Node *scene, Run &r_run) {
		            Tween *tween = memnew(Tween);
		            scene->add_child(tween);
		            BusyNode *h = t.node(scene, "H");
		            tween->connect("tween_step", h, "handler");
		            // One second long, so the frame of 0.1 makes a step without reaching the end.
		            // The property belongs to H, whose on_set is empty; the freeing comes through
		            // the signal.
		            EXPECT_TRUE(tween->interpolate_property(h, "level", 0, 10, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
		            h->on_call = [tween] { memdelete(tween); };
		            tween->start();
		            r_run = [&t] { t.frame(0.1f); };
		            return std::vector<Object *>{ tween };
		        } },
		{ "a value track's setter frees the AnimationPlayer",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *target = t.node(scene, "Target");
		            AnimationPlayer *player = player_for(scene, target, false);
		            // The player is freed while it applies its track: the setter it called deletes
		            // it, and it still has to return through its own processing.
		            target->on_set = [player] { memdelete(player); };
		            player->play("a");
		            r_run = [&t] { t.frame(0.15f); };
		            return std::vector<Object *>{ player };
		        } },
		{ "a method track's deferred call frees the AnimationPlayer",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *target = t.node(scene, "Target");
		            AnimationPlayer *player = player_for(scene, target, true);
		            // The track's call is deferred, so the player is freed in the flush at the end
		            // of frame and not in the idle pass.
		            target->on_call = [player] { memdelete(player); };
		            player->play("a");
		            r_run = [&t] { t.frame(0.15f); };
		            return std::vector<Object *>{ player };
		        } },
		{ "an animation_started handler frees the AnimationPlayer inside play",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *target = t.node(scene, "Target");
		            AnimationPlayer *player = player_for(scene, target, false);
		            player->connect("animation_started", target, "handler");
		            target->on_call = [player] { memdelete(player); };
		            // The tested call is play itself, where the started signal is emitted; no
		            // frame is run.
		            r_run = [player] { player->play("a"); };
		            return std::vector<Object *>{ player };
		        } },
		{ "a finished handler frees the AnimationPlayer",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *target = t.node(scene, "Target");
		            AnimationPlayer *player = player_for(scene, target, false);
		            player->connect("finished", target, "handler");
		            target->on_call = [player] { memdelete(player); };
		            player->play("a");
		            r_run = [&t] { t.frame(0.3f); };
		            return std::vector<Object *>{ player };
		        } },
		{ "a deferred call frees its node",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            a->on_call = [a] { memdelete(a); };
		            // Queued while building, so the flush is all that is left to run and the node
		            // is freed from inside it.
		            a->call_deferred("act");
		            r_run = [] { MessageQueue::get_singleton()->flush(); };
		            return std::vector<Object *>{ a };
		        } },
		{ "a renamed handler frees the node inside set_name",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *a = t.node(scene, "A");
		            BusyNode *h = t.node(scene, "H");
		            // Connected after both nodes have their names, so the naming in node does not
		            // set it off; the set_name to "B" does.
		            a->connect("renamed", h, "handler");
		            h->on_call = [a] { memdelete(a); };
		            r_run = [a] { a->set_name("B"); };
		            return std::vector<Object *>{ a };
		        } },
		{ "a child's enter frees the parent it is added to",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(scene, "P");
		            // Made without a parent, so that its first enter happens inside the tested
		            // add_child. By then C is a child of P, and deleting P takes it along.
		            BusyNode *c = t.node(nullptr, "C");
		            c->on_enter = [p] { memdelete(p); };
		            r_run = [p, c] { p->add_child(c); };
		            return std::vector<Object *>{ p, c };
		        } },
		{ "a child's ready frees itself and its parent inside add_child",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(nullptr, "P");
		            BusyNode *c = t.node(p, "C");
		            // The child is deleted first and then the parent that still holds it. C must
		            // go once, although both deletions reach it.
		            c->on_ready = [p, c] {
			            memdelete(c);
			            memdelete(p);
		            };
		            r_run = [scene, p] { scene->add_child(p); };
		            return std::vector<Object *>{ p, c };
		        } },
		{ "a child's exit frees its parent inside remove_child (the child, removed, stays)",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(scene, "P");
		            BusyNode *c = t.node(p, "C");
		            c->on_exit = [p] { memdelete(p); };
		            // P goes once remove_child has returned, and C, no longer its child, stays.
		            // The hook is cleared because it still points at P and C will leave the tree
		            // again at the clean-up. C is put back under the scene so that the clean-up
		            // finds it and the object count comes out even.
		            r_run = [p, c, scene] {
			            p->remove_child(c);
			            EXPECT_EQ(c->get_parent(), nullptr);
			            c->on_exit = nullptr;
			            scene->add_child(c);
		            };
		            return std::vector<Object *>{ p };
		        } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Node *scene = memnew(Node);
		root()->add_child(scene);
		// Taken after the scene node is made, so that node is in both counts and does not disturb
		// the comparison.
		const int objects_before = ObjectDB::get_object_count();
		Run run;
		const std::vector<Object *> freed = row.build(*this, scene, run);
		// The ids are noted before the run, for afterwards the pointers may lead to freed memory.
		// Looking up an id touches no object that is gone.
		std::vector<uint32_t> ids;
		for (Object *o : freed)
			ids.push_back(o->get_instance_ID());
		// Starts after the build, so what it collects comes from the tested call alone.
		ReportCapture reports;
		run();
		EXPECT_EQ(reports.texts(), std::vector<std::string>());
		for (uint32_t id : ids)
			EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << "freed when the engine's call returned";
		// Frees what the row left, such as handlers and targets, so that anything still counted
		// below was lost by the engine.
		while (scene->get_child_count())
			memdelete(scene->get_child(0));
		EXPECT_EQ(ObjectDB::get_object_count(), objects_before) << "nothing left behind";
		memdelete(scene);
	}
}

namespace {

/* Every node under p_top in its parent's list at its place, inside the tree
 * as p_top is; returns how many there are. */
int expect_whole(Node *p_top) {
	// Walks the tree with a list of pending nodes in place of recursion. p_top itself is counted,
	// so a node without children gives 1.
	int count = 0;
	std::vector<Node *> pending = { p_top };
	while (!pending.empty()) {
		Node *n = pending.back();
		pending.pop_back();
		count++;
		EXPECT_EQ(n->is_inside_tree(), p_top->is_inside_tree()) << String(n->get_name()).utf8().get_data();
		for (int i = 0; i < n->get_child_count(); i++) {
			Node *c = n->get_child(i);
			EXPECT_EQ(c->get_parent(), n);
			// Checks the place from both sides: the parent's list says i, and the child must say
			// the same. A node listed twice or a stale index after a move fails here.
			EXPECT_EQ(c->get_index(), i);
			pending.push_back(c);
		}
	}
	return count;
}

// The whole report, compared word for word. held("P", "add_child") names P as the node that was
// held and add_child as the running change; a new wording in the engine has to be matched here.
std::string held(const char *p_node, const char *p_change) {
	return std::string("Node '") + p_node + "' keeps its place in the tree while " + p_change + " runs on it or on a node below it: change it once " + p_change + " has returned (with call_deferred, say).";
}

} // namespace

// Deleting a held node waits, as in the test above, but taking it out of its parent is refused
// with a report. Each row gives the reports it expects and the names left under the scene. The
// loop then checks the whole tree as well, since a refused or nested change could leave a parent
// and its list at odds.
TEST_F(BusyNodesTest, AChangeHoldsTheNodesItChangesAgainstItsCallbacks) {
	typedef BusyNodesTest T;
	typedef std::function<void()> Run;
	const struct {
		const char *what;
		// Builds the nodes under `scene`, sets the hooks and gives the
		// change to make in r_run.
		std::function<void(T &, Node *scene, Run &r_run)> build;
		// Empty where the nested change is allowed and must pass without a report.
		std::vector<std::string> reports;
		// Names alone, in tree order, without depth: "G P C" reads the same whether C is under P
		// or beside it.
		const char *left; // the names under scene afterwards, parents first
	} rows[] = {
		{ "a child's enter takes its parent out of the grandparent",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            BusyNode *c = t.node(nullptr, "C");
		            // P is in the middle of add_child, so removing it from G is refused and C ends
		            // up under P as asked.
		            c->on_enter = [g, p] { g->remove_child(p); };
		            r_run = [p, c] { p->add_child(c); };
		        },
		        { held("P", "add_child") }, "G P C" },
		{ "a child's exit takes its parent out of the grandparent inside remove_child",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            BusyNode *c = t.node(p, "C");
		            c->on_exit = [g, p] { g->remove_child(p); };
		            // C has left P and goes under G, beside P. Its hook is cleared first, since
		            // the clean-up makes it exit once more.
		            r_run = [p, c, g] {
			            p->remove_child(c);
			            c->on_exit = nullptr;
			            g->add_child(c);
		            };
		        },
		        { held("P", "remove_child") }, "G P C" },
		{ "a child's ready replaces its parent: refused once, no loop",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            BusyNode *c = t.node(nullptr, "C");
		            // The spare never gets into the tree, as the replacement is refused, so the
		            // hook has to delete it. One report is expected: the refusal ends replace_by
		            // and does not make it try again.
		            c->on_ready = [p] {
			            Node *spare = memnew(Node);
			            p->replace_by(spare);
			            memdelete(spare);
		            };
		            r_run = [p, c] { p->add_child(c); };
		        },
		        { held("P", "add_child") }, "G P C" },
		{ "a child's ready removes and skips its parent",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            BusyNode *c = t.node(nullptr, "C");
		            c->on_ready = [p] { p->remove_and_skip(); };
		            r_run = [p, c] { p->add_child(c); };
		        },
		        { held("P", "add_child") }, "G P C" },
		{ "a child's enter adds a sibling and moves itself first: both made",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            t.node(p, "S");
		            BusyNode *c = t.node(nullptr, "C");
		            // Traced through: P holds S and C, adding T gives S C T, and moving C to 0
		            // gives C S T. Adding and reordering under P take no held node out of its
		            // parent, so neither is refused.
		            c->on_enter = [&t, p, c] {
			            t.node(p, "T");
			            p->move_child(c, 0);
		            };
		            r_run = [p, c] { p->add_child(c); };
		        },
		        {}, "G P C S T" },
		{ "a child's enter frees its grandparent: it goes once add_child returns",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *g = t.node(scene, "G");
		            BusyNode *p = t.node(g, "P");
		            BusyNode *c = t.node(nullptr, "C");
		            // G takes P and C with it once add_child returns, which leaves nothing under
		            // the scene.
		            c->on_enter = [g] { memdelete(g); };
		            r_run = [p, c] { p->add_child(c); };
		        },
		        {}, "" },
		{ "a tree_changed handler moves the child again inside move_child",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(scene, "P");
		            t.node(p, "A");
		            BusyNode *b = t.node(p, "B");
		            t.node(p, "C");
		            BusyNode *h = t.node(scene, "H");
		            // Connected after the nodes are built, so their entering does not set the
		            // handler off.
		            t.tree->connect("tree_changed", h, "handler");
		            // Shared, because the hook runs after this function has returned and a local
		            // flag would be gone. It stays true once set, so signals from the later
		            // clean-up return before touching P or B.
		            std::shared_ptr<bool> moved = std::make_shared<bool>(false);
		            h->on_call = [p, b, moved] {
			            if (*moved)
				            return; // the move emits tree_changed again
			            *moved = true;
			            p->move_child(b, 0);
		            };
		            // The outer move turns A B C into A C B. The handler then puts B first, giving
		            // B A C, and the outer move must not undo that when it goes on.
		            r_run = [p, b] { p->move_child(b, 2); };
		        },
		        {}, "P B A C H" },
		{ "the replaced node's child replaces the new node in its enter",
		        [](T &t, Node *scene, Run &r_run) {
		            BusyNode *p = t.node(scene, "P");
		            BusyNode *c = t.node(p, "C");
		            BusyNode *q = t.node(nullptr, "Q");
		            // Replacing P by Q moves C over to Q, so this enter runs inside Q's add_child
		            // and Q is the node held. The nested replacement is refused, and the spare is
		            // deleted here.
		            c->on_enter = [q] {
			            Node *spare = memnew(Node);
			            q->replace_by(spare);
			            memdelete(spare);
		            };
		            // After the replacement P is outside the tree and has no parent to free it, so
		            // the row deletes it.
		            r_run = [p, q] {
			            p->replace_by(q);
			            memdelete(p);
		            };
		        },
		        { held("Q", "add_child") }, "Q C" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Node *scene = memnew(Node);
		root()->add_child(scene);
		const int objects_before = ObjectDB::get_object_count();
		Run run;
		row.build(*this, scene, run);
		ReportCapture reports;
		run();
		std::vector<std::string> expected;
		for (const std::string &r : row.reports)
			expected.push_back(r);
		EXPECT_EQ(reports.texts(), expected);
		std::string left;
		std::vector<Node *> pending;
		// Children are pushed last to first, so the first is popped first and its own children
		// come before its siblings. For G with a child P and a grandchild C the result is "G P C".
		for (int i = scene->get_child_count() - 1; i >= 0; i--)
			pending.push_back(scene->get_child(i));
		while (!pending.empty()) {
			Node *n = pending.back();
			pending.pop_back();
			left += (left.empty() ? "" : " ") + std::string(String(n->get_name()).utf8().get_data());
			for (int i = n->get_child_count() - 1; i >= 0; i--)
				pending.push_back(n->get_child(i));
		}
		EXPECT_EQ(left, row.left);
		// Walks from the root and not just from the scene, and compares the result with the tree's
		// own count, so a node counted twice or not taken off shows up even when the names are
		// right.
		EXPECT_EQ(expect_whole(root()), tree->get_node_count());
		while (scene->get_child_count())
			memdelete(scene->get_child(0));
		// The scene is still alive here, as it was at the first count; it is deleted after the
		// comparison.
		EXPECT_EQ(ObjectDB::get_object_count(), objects_before) << "nothing left behind";
		memdelete(scene);
	}
}
