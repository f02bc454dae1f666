// SceneState's tables: the building operations and their checks, the
// accessors, and the "_bundled" Dictionary form: round trips over generated
// states, and hostile bundles refused whole with the state left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/report_capture.h"

namespace {

/* Every key of the bundle form that is present, with its value, as text. */
std::string describe(const Dictionary &p_bundle) {
	static const char *keys[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns", "node_paths", "editable_instances", "base_scene", "version" };
	std::string out;
	for (const char *key : keys) {
		if (!p_bundle.has(key))
			continue;
		out += key;
		out += "=";
		out += String(p_bundle[key]).utf8().get_data();
		out += ";";
	}
	if (p_bundle.size() != (int)std::count_if(std::begin(keys), std::end(keys), [&](const char *k) { return p_bundle.has(k); }))
		out += "and other keys";
	return out;
}

/* Root, a child A with a property and a group, a child B of A; a node path
 * and a connection from A to the root with one bind. */
Ref<SceneState> small_state() {
	Ref<SceneState> s;
	s.instance();
	int root = s->add_name("Root");
	int type = s->add_name("Node");
	int a = s->add_name("A");
	int b = s->add_name("B");
	int prop = s->add_name("value");
	int group = s->add_name("enemies");
	int sig = s->add_name("fired");
	int method = s->add_name("on_fired");
	int v5 = s->add_value(5);
	int path = s->add_node_path(NodePath("Elsewhere"));
	(void)path;
	s->add_node(-1, -1, type, root, -1);
	int na = s->add_node(0, 0, type, a, -1);
	s->add_node_property(na, prop, v5);
	s->add_node_group(na, group);
	s->add_node(na, 0, type, b, -1);
	Vector<int> binds;
	binds.push_back(v5);
	s->add_connection(na, 0, sig, method, 0, binds);
	s->add_editable_instance(NodePath("A"));
	return s;
}

} // namespace

TEST(SceneState, EmptyBundle) {
	Ref<SceneState> s;
	s.instance();
	Dictionary d = s->get_bundled_scene();
	EXPECT_EQ(describe(d), "names=[];variants=[];node_count=0;nodes=[];conn_count=0;conns=[];node_paths=[];editable_instances=[];version=2;");
	EXPECT_FALSE(s->can_instance());
}

TEST(SceneState, RecordLayout) {
	Ref<SceneState> s = small_state();
	Dictionary d = s->get_bundled_scene();
	DVector<int> nodes = d["nodes"];
	// Root 7, A 7 + 2 + 1, B 7.
	EXPECT_EQ(nodes.size(), 7 + 10 + 7);
	EXPECT_EQ(String(Variant(nodes)), "[-1, -1, 1, 0, -1, 0, 0, 0, 0, 1, 2, -1, 1, 4, 0, 1, 5, 1, 0, 1, 3, -1, 0, 0]");
	DVector<int> conns = d["conns"];
	EXPECT_EQ(String(Variant(conns)), "[1, 0, 6, 7, 0, 1, 0]");
	EXPECT_FALSE(d.has("base_scene"));
	s->set_base_scene(0);
	EXPECT_EQ(int(s->get_bundled_scene()["base_scene"]), 0);
}

TEST(SceneState, BuildingChecks) {
	Ref<SceneState> s;
	s.instance();
	EXPECT_EQ(s->add_node_path(NodePath("X/Y")), 0x40000000);
	int name = s->add_name("n");
	s->add_node(-1, 0x40000000, name, name, -1);
	EXPECT_EQ(String(s->get_node_owner_path(0)), "X/Y");

	ReportCapture reports;
	Vector<int> binds;
	binds.push_back(0); // no values yet
	s->add_connection(0, 0, name, name, 0, binds);
	EXPECT_EQ(s->get_connection_count(), 0);
	s->add_node_property(0, name, 0);
	s->add_node_group(1, name);
	s->set_base_scene(0);
	EXPECT_EQ(s->get_node_property_count(-1), -1);
	EXPECT_EQ(s->get_connection_flags(0), -1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Index p_binds[i] out of size (variants.size()).",
	                                   "Index p_value out of size (variants.size()).",
	                                   "Index p_node out of size (nodes.size()).",
	                                   "Index p_idx out of size (variants.size()).",
	                                   "Index p_idx out of size (nodes.size()).",
	                                   "Index p_idx out of size (connections.size()).",
	                           }));
}

TEST(SceneState, Accessors) {
	Ref<SceneState> s = small_state();
	EXPECT_EQ(s->get_node_count(), 3);
	EXPECT_EQ(String(s->get_node_path(0)), ".");
	EXPECT_EQ(String(s->get_node_path(0, true)), "");
	EXPECT_EQ(String(s->get_node_path(1)), "./A");
	EXPECT_EQ(String(s->get_node_path(2)), "./A/B");
	EXPECT_EQ(String(s->get_node_path(2, true)), "./A");
	EXPECT_EQ(String(s->get_node_owner_path(1)), ".");
	EXPECT_EQ(s->get_node_type(1), StringName("Node"));
	EXPECT_EQ(s->get_node_property_name(1, 0), StringName("value"));
	EXPECT_EQ(int(s->get_node_property_value(1, 0)), 5);
	ASSERT_EQ(s->get_node_groups(1).size(), 1);
	EXPECT_EQ(s->get_node_groups(1)[0], StringName("enemies"));
	EXPECT_EQ(String(s->get_connection_source(0)), "./A");
	EXPECT_EQ(String(s->get_connection_target(0)), ".");
	EXPECT_EQ(s->get_connection_binds(0).size(), 1);
	EXPECT_TRUE(s->has_connection(NodePath("./A"), "fired", NodePath("."), "on_fired"));
	EXPECT_FALSE(s->has_connection(NodePath("./A"), "on_fired", NodePath("."), "fired"));
	EXPECT_EQ(s->find_name("B"), 3);
	EXPECT_EQ(s->find_node_by_path(NodePath("./A")), -1); // no cache, no base scene

	// A node under a path-referenced parent: the base path, then its name.
	int x = s->add_name("X");
	s->add_node(0x40000000, 0, SceneState::TYPE_EXISTING, x, -1);
	EXPECT_EQ(String(s->get_node_path(3)), "Elsewhere/X");
	EXPECT_EQ(s->get_node_type(3), StringName());
}

TEST(SceneState, BundleRoundTripOfGeneratedStates) {
	std::mt19937 rng(27);
	auto pick = [&](int p_n) { return (int)(rng() % (unsigned)p_n); };
	for (int round = 0; round < 200; round++) {
		SCOPED_TRACE(round);
		Ref<SceneState> s;
		s.instance();
		int name_count = 1 + pick(6);
		for (int i = 0; i < name_count; i++)
			s->add_name(String("n") + itos(pick(4)));
		int value_count = pick(5);
		for (int i = 0; i < value_count; i++)
			s->add_value(pick(2) ? Variant(pick(100)) : Variant(String("v") + itos(i)));
		int path_count = pick(3);
		for (int i = 0; i < path_count; i++)
			s->add_node_path(NodePath(String("P") + itos(i) + "/Q"));
		int node_count = 1 + pick(6);
		for (int i = 0; i < node_count; i++) {
			int parent = i == 0 ? -1 : (path_count && pick(3) == 0 ? (SceneState::FLAG_NODE_PATH | pick(path_count)) : pick(i));
			int owner = i == 0 ? -1 : (pick(2) ? 0 : -1);
			int type = pick(4) == 0 ? (int)SceneState::TYPE_EXISTING : pick(name_count);
			int instance = value_count && pick(4) == 0 ? (pick(value_count) | (pick(2) ? SceneState::FLAG_PLACEHOLDER : 0)) : -1;
			int idx = s->add_node(parent, owner, type, pick(name_count), instance);
			for (int j = pick(3); value_count && j > 0; j--)
				s->add_node_property(idx, pick(name_count), pick(value_count));
			for (int j = pick(3); j > 0; j--)
				s->add_node_group(idx, pick(name_count));
		}
		for (int c = pick(4); c > 0; c--) {
			Vector<int> binds;
			for (int j = pick(3); value_count && j > 0; j--)
				binds.push_back(pick(value_count));
			s->add_connection(pick(node_count), pick(node_count), pick(name_count), pick(name_count), pick(8), binds);
		}
		for (int e = pick(3); e > 0; e--)
			s->add_editable_instance(NodePath(String("E") + itos(e)));
		if (value_count && pick(2))
			s->set_base_scene(pick(value_count));

		ASSERT_TRUE(s->is_valid());
		Dictionary bundle = s->get_bundled_scene();
		Ref<SceneState> back;
		back.instance();
		ReportCapture reports;
		back->set_bundled_scene(bundle);
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(describe(back->get_bundled_scene()), describe(bundle));
		EXPECT_EQ(back->get_node_count(), node_count);
	}
}

TEST(SceneState, ReadingClearsFirst) {
	Ref<SceneState> s = small_state();
	s->set_base_scene(0);
	s->set_path("res://kept.scn");
	Ref<SceneState> empty;
	empty.instance();
	s->set_bundled_scene(empty->get_bundled_scene());
	EXPECT_EQ(describe(s->get_bundled_scene()), describe(empty->get_bundled_scene()));
	EXPECT_EQ(s->get_path(), "res://kept.scn");
}

TEST(SceneState, HostileBundlesAreRefusedWhole) {
	typedef std::function<void(Dictionary &)> Mutation;
	auto set_int = [](Dictionary &d, const char *p_key, int p_at, int p_value) {
		DVector<int> a = d[p_key];
		a.set(p_at, p_value);
		d[p_key] = a;
	};
	struct Row {
		const char *what;
		Mutation mutate;
	} rows[] = {
		{ "a node its own parent", [&](Dictionary &d) { set_int(d, "nodes", 7, 1); } },
		{ "a parent after its node", [&](Dictionary &d) { set_int(d, "nodes", 7, 2); } },
		{ "an unsaved parent", [&](Dictionary &d) { set_int(d, "nodes", 7, 0x7fffffff); } },
		{ "a negative parent below the root", [&](Dictionary &d) { set_int(d, "nodes", 7, -1); } },
		{ "an owner not before its node", [&](Dictionary &d) { set_int(d, "nodes", 8, 1); } },
		{ "a root with a parent", [&](Dictionary &d) { set_int(d, "nodes", 0, 0); } },
		{ "a name equal to the table size", [&](Dictionary &d) { set_int(d, "nodes", 3, 8); } },
		{ "a type below zero", [&](Dictionary &d) { set_int(d, "nodes", 2, -2); } },
		{ "a property value equal to the table size", [&](Dictionary &d) { set_int(d, "nodes", 14, 1); } },
		{ "a group outside the names", [&](Dictionary &d) { set_int(d, "nodes", 16, 100); } },
		{ "an instance outside the values", [&](Dictionary &d) { set_int(d, "nodes", 4, 0x40000001); } },
		{ "a bad node path index", [&](Dictionary &d) { set_int(d, "nodes", 7, 0x40000001); } },
		{ "a bad connection end", [&](Dictionary &d) { set_int(d, "conns", 1, 3); } },
		{ "a bad signal index", [&](Dictionary &d) { set_int(d, "conns", 2, 8); } },
		{ "a bad bind index", [&](Dictionary &d) { set_int(d, "conns", 6, 1); } },
		{ "a short node array", [&](Dictionary &d) { DVector<int> a = d["nodes"]; a.resize(20); d["nodes"] = a; } },
		{ "a short connection array", [&](Dictionary &d) { DVector<int> a = d["conns"]; a.resize(6); d["conns"] = a; } },
		{ "a node count beyond the array", [&](Dictionary &d) { d["node_count"] = 1 << 28; } },
		{ "a negative node count", [&](Dictionary &d) { d["node_count"] = -1; } },
		{ "a huge property count", [&](Dictionary &d) { set_int(d, "nodes", 12, 0x7fffffff); } },
		{ "a negative group count", [&](Dictionary &d) { set_int(d, "nodes", 15, -3); } },
		{ "a huge bind count", [&](Dictionary &d) { set_int(d, "conns", 5, 1 << 30); } },
		{ "version 3", [&](Dictionary &d) { d["version"] = 3; } },
		{ "no conns", [&](Dictionary &d) { d.erase("conns"); d["conn_count"] = 0; } },
		{ "no names", [&](Dictionary &d) { d.erase("names"); } },
		{ "a base scene outside the values", [&](Dictionary &d) { d["base_scene"] = 1; } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Dictionary bundle = small_state()->get_bundled_scene();
		row.mutate(bundle);

		Ref<SceneState> target;
		target.instance();
		int n = target->add_name("Kept");
		target->add_node(-1, -1, n, n, -1);
		std::string before = describe(target->get_bundled_scene());

		ReportCapture reports;
		target->set_bundled_scene(bundle);
		EXPECT_FALSE(reports.empty());
		EXPECT_EQ(describe(target->get_bundled_scene()), before);
	}
}

TEST(SceneState, BundleMessages) {
	Ref<SceneState> s;
	s.instance();
	ReportCapture reports;
	Dictionary d = small_state()->get_bundled_scene();
	d.erase("conns");
	s->set_bundled_scene(d);
	d = small_state()->get_bundled_scene();
	d["version"] = 3;
	s->set_bundled_scene(d);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !d.has(\"conns\") ' is true.", "Method/Function Failed." }));

	// No "version" reads as the current one.
	reports.clear();
	d.erase("version");
	s->set_bundled_scene(d);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(s->get_node_count(), 3);
}
