/* A function resumed after a yield is a call on its object like any other:
 * the object is busy while it runs, so a free() inside it (or a parent's, or
 * another object's, or a queue_free, or a set_script) waits until the
 * function returns or yields again, and the function goes on using its
 * members, methods and signals on a whole object. A state whose object went
 * while it waited refuses to run, with its report, whether resumed by hand or
 * by a signal; so does a state pending on the object when a resumed function
 * freed it. A freed object's waits go with it: the emitters and the tree's
 * timers keep nothing of them. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/kxscript/kx_function.h"
#include "scene/main/node.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/object_call.h"
#include "tests/support/report_capture.h"

namespace {

/* Nodes of this script: a victim under a parent of its own, and a watcher
 * beside the parent that resumes, kills and hears the victim. */
const char *const RESUMED_KX = R"KX(extends Node
signal pinged(out)
signal go
var value = 7
var watcher
func hello():
	return "hello"
func kill(who):
	who.free()
func resume_it(st):
	return st.resume()
func on_pinged(out):
	out.append("pinged")
func run(out, resumer, way):
	if resumer == "the tree's idle_frame":
		yield(get_tree(), "idle_frame")
	elif resumer == "another object's signal":
		yield(watcher, "go")
	else:
		yield()
	var id = get_instance_ID()
	if way == "free":
		free()
	elif way == "queue_free":
		queue_free()
	elif way == "parent":
		get_parent().free()
	elif way == "another object":
		watcher.kill(self)
	elif way == "set_script(null)":
		set_script(null)
	elif way == "set_script again":
		var me = get_script()
		set_script(null)
		set_script(me)
	value += 1
	out.append(value)
	out.append(get_name())
	out.append(is_queued_for_deletion())
	out.append(instance_from_id(id) != null)
	out.append(hello() if get_script() != null else "no script")
	emit_signal("pinged", out)
	out.append("end")
)KX";

class KXResumedCallTest : public KXTreeSceneTest {
protected:
	Ref<Script> script;
	Node *parent = nullptr;
	Node *victim = nullptr;
	Node *watcher = nullptr;

	void SetUp() override {
		KXTreeSceneTest::SetUp();
		tmp.write("project/resumed.kx", RESUMED_KX);
		script = ResourceLoader::load("res://resumed.kx");
		ASSERT_TRUE(script.is_valid());
		start_tree(false);
	}
	/* The three nodes, fresh, in the tree. */
	void make_nodes() {
		parent = memnew(Node);
		parent->set_name("parent");
		tree->get_root()->add_child(parent);
		victim = memnew(Node);
		victim->set_name("victim");
		victim->set_script(script.get_ref_ptr());
		parent->add_child(victim);
		watcher = memnew(Node);
		watcher->set_name("watcher");
		watcher->set_script(script.get_ref_ptr());
		tree->get_root()->add_child(watcher);
		victim->set("watcher", watcher);
		victim->connect("pinged", watcher, "on_pinged");
	}
	/* Frees what of the three is left. */
	void free_nodes(uint32_t p_parent, uint32_t p_victim, uint32_t p_watcher) {
		for (uint32_t id : { p_victim, p_parent, p_watcher }) {
			if (Object *o = ObjectDB::get_instance(id))
				memdelete(o);
		}
	}
	void TearDown() override {
		script = Ref<Script>();
		KXTreeSceneTest::TearDown();
	}
};

/* Each way of freeing, in a function resumed each way: what the function
 * saw after the free (its member, a bound method, whether it is queued, its
 * id, a script method, an emission) and when the object went. */
TEST_F(KXResumedCallTest, AResumedFunctionThatFreesItsObjectRunsOnAWholeObject) {
	enum Goes {
		ON_RETURN, // once the engine's call that resumed the function returned
		AT_FLUSH, // with the tree's deletion queue
		NEVER,
	};
	const struct {
		const char *way;
		const char *seen;
		Goes goes;
		bool parent_goes;
	} ways[] = {
		// A freed object emits nothing: it is gone for its connections.
		{ "free", "[8, victim, True, True, hello, end]", ON_RETURN, false },
		{ "parent", "[8, victim, True, True, hello, end]", ON_RETURN, true },
		{ "another object", "[8, victim, True, True, hello, end]", ON_RETURN, false },
		{ "queue_free", "[8, victim, True, True, hello, pinged, end]", AT_FLUSH, false },
		// The function runs to its end on its old variables.
		{ "set_script(null)", "[8, victim, False, True, no script, pinged, end]", NEVER, false },
		{ "set_script again", "[8, victim, False, True, hello, pinged, end]", NEVER, false },
	};
	const char *resumers[] = { "the tree's idle_frame", "another object's signal", "resume()", "resume() from another object's script" };
	for (const auto &w : ways) {
		for (const char *resumer : resumers) {
			SCOPED_TRACE(std::string(w.way) + ", resumed by " + resumer);
			make_nodes();
			const uint32_t ids[3] = { parent->get_instance_ID(), victim->get_instance_ID(), watcher->get_instance_ID() };
			ReportCapture capture;
			Array out(true); // shared: the script appends to this one
			Variant state = call(victim, "run", { out, resumer, w.way });
			ASSERT_TRUE(Ref<KXFunctionState>(state).is_valid());
			if (resumer == resumers[0])
				tree->idle(0.1f);
			else if (resumer == resumers[1])
				watcher->emit_signal("go");
			else if (resumer == resumers[2])
				Ref<KXFunctionState>(state)->resume(); // no engine call around it
			else
				call(watcher, "resume_it", { state });
			state = Variant();
			EXPECT_EQ(utf8_text(Variant(out)), w.seen);
			// The tree flushes its deletion queue after its idle_frame.
			const bool flushed = resumer == resumers[0];
			EXPECT_EQ(ObjectDB::get_instance(ids[1]) == nullptr, w.goes == ON_RETURN || (w.goes == AT_FLUSH && flushed));
			tree->idle(0.1f);
			EXPECT_EQ(ObjectDB::get_instance(ids[1]) == nullptr, w.goes != NEVER);
			EXPECT_EQ(ObjectDB::get_instance(ids[0]) == nullptr, w.parent_goes);
			if (w.goes == NEVER) {
				EXPECT_EQ(victim->get_script_instance() != nullptr, std::string(w.way) == "set_script again");
			}
			EXPECT_TRUE(capture.empty()) << capture.last().error;
			free_nodes(ids[0], ids[1], ids[2]);
		}
	}
}

/* States of an object that went: freed while the state waited (resumed by
 * hand or by the signal it waited on); freed in a resumed function that then
 * yields again; a pending state of a function the resumed one called; and a
 * resumed function that resumes another of the object's states, which frees
 * it. Each row's first function is called with `out` and every state it
 * hands back is resumed in turn. */
TEST_F(KXResumedCallTest, StatesOfAnObjectThatWentRefuseToRun) {
	const char *const gone = "Cannot resume '%s': its instance is gone.";
	const struct {
		const char *name;
		const char *source; // after "extends Node" and "var value = 7"
		const char *first;
		const char *free_before; // "": nothing; "free", "set_script(null)": done to the object before the first resumption
		bool by_the_tree; // the first state waits for the tree's idle_frame
		const char *seen;
		const char *refused; // the function whose state is refused, or ""
	} rows[] = {
		{ "freed while waiting, resumed by hand", "func waits(out):\n\tyield()\n\tout.append(value)\n", "waits", "free", false, "[]", "waits" },
		// The state left the tree's signal with its instance: nothing resumes it.
		{ "freed while waiting for the tree", "func waits(out):\n\tyield(get_tree(), \"idle_frame\")\n\tout.append(value)\n", "waits", "free", true, "[]", "" },
		{ "script taken off while waiting for the tree", "func waits(out):\n\tyield(get_tree(), \"idle_frame\")\n\tout.append(value)\n", "waits", "set_script(null)", true, "[]", "" },
		{ "freed, then yields again",
		        "func again(out):\n\tyield()\n\tfree()\n\tvalue += 1\n\tout.append(value)\n\tyield()\n\tout.append(\"never\")\n",
		        "again", "", false, "[8]", "again" },
		{ "a pending state of a function it called",
		        "func sub(out):\n\tyield()\n\tout.append(\"never\")\n"
		        "func caller(out):\n\tyield()\n\tvar s = sub(out)\n\tfree()\n\tout.append(s.is_valid())\n\treturn s\n",
		        "caller", "", false, "[True]", "sub" },
		{ "resumes another of its states, which frees it",
		        "func inner(out):\n\tyield()\n\tfree()\n\tvalue += 1\n\tout.append(\"inner \" + str(value) + \" \" + str(is_queued_for_deletion()))\n"
		        "func outer(out):\n\tvar st = inner(out)\n\tyield()\n\tst.resume()\n\tvalue += 10\n\tout.append(\"outer \" + str(value) + \" \" + str(is_queued_for_deletion()))\n",
		        "outer", "", false, "[inner 8 True, outer 18 True]", "" },
	};
	int n = 0;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string file = "went" + std::to_string(n++) + ".kx";
		tmp.write("project/" + file, std::string("extends Node\nvar value = 7\n") + row.source);
		Ref<Script> went = ResourceLoader::load(String("res://") + file.c_str());
		ASSERT_TRUE(went.is_valid());
		Node *node = memnew(Node);
		node->set_script(went.get_ref_ptr());
		tree->get_root()->add_child(node);
		const uint32_t id = node->get_instance_ID();
		ReportCapture capture;
		Array out(true);
		Variant state = call(node, row.first, { out });
		ASSERT_TRUE(Ref<KXFunctionState>(state).is_valid());
		if (std::string(row.free_before) == "free")
			memdelete(node);
		else if (std::string(row.free_before) == "set_script(null)")
			node->set_script(RefPtr());
		if (row.by_the_tree) {
			state = Variant();
			tree->idle(0.1f);
		}
		for (int i = 0; i < 3 && Ref<KXFunctionState>(state).is_valid(); i++)
			state = Ref<KXFunctionState>(state)->resume();
		EXPECT_EQ(utf8_text(Variant(out)), row.seen);
		std::vector<std::string> expected;
		if (*row.refused) {
			char text[128];
			snprintf(text, sizeof(text), gone, row.refused);
			expected.push_back(text);
		}
		EXPECT_EQ(capture.texts(), expected);
		EXPECT_EQ(ObjectDB::get_instance(id) == nullptr, std::string(row.free_before) != "set_script(null)");
		if (Object *left = ObjectDB::get_instance(id))
			memdelete(left);
	}
}

/* 20,000 nodes each begin a wait and are freed (or lose their script): on a
 * signal of another object, on a timer of infinite time, on one the function
 * holds in a variable. Their states leave the emitter at once, and the tree's
 * next pass lets go of the timers nothing waits on: the object count is what
 * it was. A state held elsewhere stays, without its connection, and refuses
 * to run. */
TEST_F(KXResumedCallTest, AFreedObjectsWaitsGoWithIt) {
	tmp.write("project/waiter.kx", R"KX(extends Node
func on_signal(emitter):
	yield(emitter, "go")
func on_timer():
	yield(get_tree().create_timer(1.0 / 0.0), "timeout")
func on_held_timer():
	var timer = get_tree().create_timer(1.0 / 0.0)
	yield(timer, "timeout")
	print("never")
)KX");
	Ref<Script> waiter = ResourceLoader::load("res://waiter.kx");
	ASSERT_TRUE(waiter.is_valid());
	Node *emitter = memnew(Node);
	emitter->add_user_signal(MethodInfo("go"));
	tree->get_root()->add_child(emitter);
	auto connections = [&]() {
		List<Object::Connection> list;
		emitter->get_signal_connection_list("go", &list);
		return list.size();
	};
	const int N = 20000;
	const struct {
		const char *function;
		bool free; // else the script is taken off
	} rows[] = {
		{ "on_signal", true },
		{ "on_timer", true },
		{ "on_held_timer", true },
		{ "on_signal", false },
		{ "on_timer", false },
	};
	ReportCapture capture;
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.function) + (row.free ? ", freed" : ", script taken off"));
		const int before = ObjectDB::get_object_count();
		std::vector<Node *> kept;
		for (int i = 0; i < N; i++) {
			Node *node = memnew(Node);
			node->set_script(waiter.get_ref_ptr());
			tree->get_root()->add_child(node);
			if (std::string(row.function) == "on_signal")
				call(node, row.function, { emitter });
			else
				call(node, row.function, {});
			if (row.free) {
				memdelete(node);
			} else {
				node->set_script(RefPtr());
				kept.push_back(node);
			}
		}
		EXPECT_EQ(connections(), 0);
		tree->idle(0.1f);
		EXPECT_EQ(ObjectDB::get_object_count(), before + int(kept.size()));
		for (Node *node : kept)
			memdelete(node);
	}
	EXPECT_TRUE(capture.empty()) << capture.last().error;

	Node *node = memnew(Node);
	node->set_script(waiter.get_ref_ptr());
	tree->get_root()->add_child(node);
	Ref<KXFunctionState> held = call(node, "on_signal", { emitter });
	ASSERT_TRUE(held.is_valid());
	memdelete(node);
	EXPECT_EQ(connections(), 0);
	EXPECT_TRUE(held->is_valid());
	EXPECT_EQ(held->resume(), Variant());
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Cannot resume 'on_signal': its instance is gone." });
	EXPECT_FALSE(held->is_valid());
	memdelete(emitter);
}

} // namespace
