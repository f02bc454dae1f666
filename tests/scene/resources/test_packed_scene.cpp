// Packing small live trees into a SceneState and instancing them back:
// ownership, stored properties and shared values, groups, connections and
// their flags, sub-scenes from the resource cache, placeholders, editable
// instances and unstored parents, substitutes for unknown classes, the depth
// limit against scenes that contain or inherit themselves, and the failures
// that free what was made.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/main/instance_placeholder.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/script_stubs.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"

namespace {

class PackedSceneTest : public testing::Test {
protected:
	void SetUp() override { scene_probe_setup(); }
	void TearDown() override { SceneState::set_disable_placeholders(false); }
};

template <class T = ProbeNode>
T *make(Node *p_parent, const char *p_name, Node *p_owner) {
	T *n = memnew(T);
	if (p_parent)
		p_parent->_add_child_nocheck(n, p_name);
	else
		n->_set_name_nocheck(p_name);
	if (p_owner)
		n->_set_owner_nocheck(p_owner);
	return n;
}

int value_of(Node *p_node) {
	return int(p_node->get("value"));
}

bool contains(const ReportCapture &p_reports, const std::string &p_text) {
	for (const Report &r : p_reports.reports) {
		if (r.error.find(p_text) != std::string::npos || r.explanation.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

/* A sub-scene "res://h27_sub.scn" in the cache: a ProbeNode root with an
 * owned child X. */
Ref<PackedScene> cached_sub_scene() {
	Node *root = make(nullptr, "Sub", nullptr);
	make(root, "X", root);
	Ref<PackedScene> sub = memnew(PackedScene);
	EXPECT_EQ(sub->pack(root), OK);
	memdelete(root);
	sub->set_path("res://h27_sub.scn");
	return sub;
}

/* A root whose children N0, N1, ... each connect "fired" to it,
 * persistent, with one bound value: p_held[i] for child i. */
ProbeNode *root_binding(const Variant *p_held, int p_count) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	for (int i = 0; i < p_count; i++) {
		ProbeNode *n = make(root, (String("N") + itos(i)).utf8().get_data(), root);
		Vector<Variant> binds;
		binds.push_back(p_held[i]);
		n->connect("fired", root, "on_fired", binds, Object::CONNECT_PERSIST);
	}
	return root;
}

/* The value each child's connection binds in the packed state, by child. */
std::vector<Variant> bound_by_child(const Ref<SceneState> &p_state, int p_count) {
	std::vector<Variant> bound(p_count);
	EXPECT_EQ(p_state->get_connection_count(), p_count);
	for (int c = 0; c < p_state->get_connection_count(); c++) {
		const String source = p_state->get_connection_source(c);
		const int i = source.substr(1, source.length() - 1).to_int();
		const Array binds = p_state->get_connection_binds(c);
		EXPECT_TRUE(i >= 0 && i < p_count && binds.size() == 1) << source.utf8().get_data();
		if (i >= 0 && i < p_count && binds.size() == 1)
			bound[i] = binds[0];
	}
	return bound;
}

} // namespace

TEST_F(PackedSceneTest, LoneRoot) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	Ref<PackedScene> ps = memnew(PackedScene);
	ASSERT_EQ(ps->pack(root), OK);
	memdelete(root);
	Dictionary d = ps->get_state()->get_bundled_scene();
	// Every node stores Node's two properties, defaults included.
	EXPECT_EQ(String(d["names"]), "[Root, process/pause_mode, editor/display_folded, ProbeNode]");
	EXPECT_EQ(String(d["variants"]), "[0, False]");
	EXPECT_EQ(String(d["nodes"]), "[-1, -1, 3, 0, -1, 2, 1, 0, 2, 1, 0]");
	EXPECT_EQ(String(d["node_paths"]), "[]");

	ReportCapture reports;
	EXPECT_EQ(ps->pack(nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Parameter ' p_scene ' is null." }));
	EXPECT_EQ(ps->get_state()->get_node_count(), 1);
}

TEST_F(PackedSceneTest, OwnedNodesPropertiesAndGroups) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	ProbeNode *a = make(root, "A", root);
	a->set_value(5);
	a->add_to_group("kept", true);
	a->add_to_group("live", false);
	ProbeNode *b = make(root, "B", root); // value 0: a default, not stored
	ProbeNode *c = make(root, "C", nullptr); // not owned: left out with its subtree
	make(c, "D", root);
	ProbeNode *e = make(b, "E", root);
	e->set_value(5);

	Ref<PackedScene> ps = memnew(PackedScene);
	ASSERT_EQ(ps->pack(root), OK);
	Ref<SceneState> s = ps->get_state();
	ASSERT_EQ(s->get_node_count(), 4);
	EXPECT_EQ(String(s->get_node_path(3)), "./B/E");
	EXPECT_EQ(s->get_node_property_count(1), 3); // Node's two and the value
	EXPECT_EQ(s->get_node_property_count(2), 2);
	Dictionary d = s->get_bundled_scene();
	EXPECT_EQ(String(d["variants"]), "[0, False, 5]"); // A and E share the value
	ASSERT_EQ(s->get_node_groups(1).size(), 1);
	EXPECT_EQ(s->get_node_groups(1)[0], StringName("kept"));

	Node *back = ps->instance();
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->get_type(), "ProbeNode");
	EXPECT_EQ(back->get_name(), StringName("Root"));
	ASSERT_EQ(back->get_child_count(), 2);
	Node *ba = back->_get_node(NodePath("A"));
	Node *be = back->_get_node(NodePath("B/E"));
	ASSERT_TRUE(ba && be);
	EXPECT_EQ(value_of(ba), 5);
	EXPECT_EQ(value_of(be), 5);
	EXPECT_EQ(ba->get_owner(), back);
	EXPECT_EQ(be->get_owner(), back);
	EXPECT_TRUE(ba->is_in_group("kept"));
	EXPECT_FALSE(ba->is_in_group("live"));
	EXPECT_EQ(back->_get_node(NodePath("C")), nullptr);
	memdelete(back);
	memdelete(root);
}

TEST_F(PackedSceneTest, Connections) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	ProbeNode *a = make(root, "A", root);
	ProbeNode *b = make(root, "B", root);
	ProbeNode *outside = make(root, "Outside", nullptr);
	Vector<Variant> binds;
	binds.push_back(7);
	a->connect("fired", root, "on_fired", binds, Object::CONNECT_PERSIST);
	b->connect("fired", root, "on_fired", Vector<Variant>(), Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED);
	b->connect("fired", a, "on_fired"); // not persistent: not stored
	a->connect("fired", outside, "on_fired", Vector<Variant>(), Object::CONNECT_PERSIST);

	Ref<PackedScene> ps = memnew(PackedScene);
	ASSERT_EQ(ps->pack(root), OK);
	Ref<SceneState> s = ps->get_state();
	ASSERT_EQ(s->get_connection_count(), 3);
	int seen = 0;
	for (int i = 0; i < 3; i++) {
		String from = s->get_connection_source(i);
		String to = s->get_connection_target(i);
		if (from == "./A" && to == ".") {
			EXPECT_EQ(s->get_connection_flags(i), 2);
			EXPECT_EQ(String(Variant(s->get_connection_binds(i))), "[7]");
			seen |= 1;
		} else if (from == "./B") {
			EXPECT_EQ(s->get_connection_flags(i), 3);
			seen |= 2;
		} else if (to == "Outside") {
			// The target is outside the stored set: a node path end.
			seen |= 4;
		}
	}
	EXPECT_EQ(seen, 7);
	// Names are numbered method before signal.
	EXPECT_LT(s->find_name("on_fired"), s->find_name("fired"));
	memdelete(root);

	// Stored flags 0 and 1 are made with CONNECT_PERSIST added.
	Ref<SceneState> hand;
	hand.instance();
	int type = hand->add_name("ProbeNode");
	int name = hand->add_name("R");
	int sig = hand->add_name("fired");
	int method = hand->add_name("on_fired");
	hand->add_node(-1, -1, type, name, -1);
	int child = hand->add_name("C");
	hand->add_node(0, 0, type, child, -1);
	hand->add_connection(1, 0, sig, method, 0, Vector<int>());
	hand->add_connection(0, 1, sig, method, Object::CONNECT_DEFERRED, Vector<int>());
	Node *made = hand->instance(false);
	ASSERT_NE(made, nullptr);
	List<Object::Connection> conns;
	made->get_child(0)->get_signal_connection_list("fired", &conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns.front()->get().flags, (uint32_t)Object::CONNECT_PERSIST);
	conns.clear();
	made->get_signal_connection_list("fired", &conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns.front()->get().flags, (uint32_t)(Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED));
	memdelete(made);
}

/* A short description of a packed state's node list: path, type (empty for
 * an existing node) and instance flag of each node, and its node paths. */
std::string node_list(const Ref<SceneState> &p_state) {
	std::string out;
	for (int i = 0; i < p_state->get_node_count(); i++) {
		out += String(p_state->get_node_path(i)).utf8().get_data();
		out += std::string(" ") + String(p_state->get_node_type(i)).utf8().get_data();
		out += p_state->get_node_instance(i).is_valid() ? " instance" : "";
		out += std::string(" props=") + std::to_string(p_state->get_node_property_count(i)) + ";";
	}
	return out + " paths=" + String(p_state->get_bundled_scene()["node_paths"]).utf8().get_data();
}

/* At run time an instance keeps no edit state: the nodes inside an editable
 * instance are compared with the sub-scene itself, so X is stored only for
 * what differs from it, as an existing node, and the children the root added
 * hang from it. Packing, instancing and packing again gives the same list,
 * with the sub-scene's nodes once. */
TEST_F(PackedSceneTest, SubSceneEditableInstance) {
	Ref<PackedScene> sub = cached_sub_scene();
	const struct {
		int x_value; // 0: X as the sub-scene has it
		const char *nodes;
	} cases[] = {
		{ 0, ". ProbeNode props=2;./S ProbeNode instance props=2;S/X/Y1 ProbeNode props=2;S/X/Y2 ProbeNode props=2; paths=[S/X]" },
		{ 9, ". ProbeNode props=2;./S ProbeNode instance props=2;./S/X  props=1;./S/X/Y1 ProbeNode props=2;./S/X/Y2 ProbeNode props=2; paths=[]" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.x_value);
		ProbeNode *root = make(nullptr, "Root", nullptr);
		Node *s = sub->instance();
		ASSERT_NE(s, nullptr);
		root->_add_child_nocheck(s, "S");
		s->_set_owner_nocheck(root);
		EXPECT_EQ(s->get_filename(), "res://h27_sub.scn");
		root->set_editable_instance(s, true);
		Node *x = s->_get_node(NodePath("X"));
		ASSERT_NE(x, nullptr);
		x->set("value", c.x_value);
		make(x, "Y1", root);
		make(x, "Y2", root);

		Ref<PackedScene> ps = memnew(PackedScene);
		ASSERT_EQ(ps->pack(root), OK);
		Ref<SceneState> st = ps->get_state();
		EXPECT_EQ(node_list(st), c.nodes);
		EXPECT_EQ(st->get_node_instance(1), sub);
		ASSERT_EQ(st->get_editable_instances().size(), 1);
		EXPECT_EQ(String(st->get_editable_instances()[0]), "S");
		memdelete(root);

		Node *back = ps->instance();
		ASSERT_NE(back, nullptr);
		Node *bs = back->_get_node(NodePath("S"));
		ASSERT_NE(bs, nullptr);
		EXPECT_TRUE(back->is_editable_instance(bs));
		ASSERT_EQ(bs->get_child_count(), 1); // the sub-scene's X, once
		Node *bx = bs->get_child(0);
		EXPECT_EQ(value_of(bx), c.x_value);
		ASSERT_EQ(bx->get_child_count(), 2);
		Node *y2 = bx->_get_node(NodePath("Y2"));
		ASSERT_NE(y2, nullptr);
		EXPECT_EQ(y2->get_owner(), back);

		Ref<PackedScene> again = memnew(PackedScene);
		ASSERT_EQ(again->pack(back), OK);
		EXPECT_EQ(node_list(again->get_state()), c.nodes);
		memdelete(back);
	}
}

/* An instanced sub-scene keeps, through a pack and an instance, the values
 * its own node was given, also one that is its class's default where the
 * sub-scene stores another: instancing sets the sub-scene's values first,
 * so the default left out came back as the sub-scene's. Instances made at
 * run time carry no state of their scene to compare with. */
TEST_F(PackedSceneTest, AnInstancedSubSceneKeepsADefaultItWasGiven) {
	Node *sub_root = make(nullptr, "Sub", nullptr);
	sub_root->set("value", 5);
	Ref<PackedScene> sub = memnew(PackedScene);
	ASSERT_EQ(sub->pack(sub_root), OK);
	memdelete(sub_root);
	sub->set_path("res://h27_sub_valued.scn");
	for (int given : { 0, 5, 7 }) {
		SCOPED_TRACE(given);
		ProbeNode *root = make(nullptr, "Root", nullptr);
		Node *s = sub->instance();
		ASSERT_NE(s, nullptr);
		root->_add_child_nocheck(s, "S");
		s->_set_owner_nocheck(root);
		EXPECT_EQ(value_of(s), 5);
		s->set("value", given);
		Ref<PackedScene> ps = memnew(PackedScene);
		ASSERT_EQ(ps->pack(root), OK);
		memdelete(root);
		Node *back = ps->instance();
		ASSERT_NE(back, nullptr);
		Node *bs = back->_get_node(NodePath("S"));
		ASSERT_NE(bs, nullptr);
		EXPECT_EQ(value_of(bs), given);
		memdelete(back);
	}
}

TEST_F(PackedSceneTest, ExistingNodesOfASubScene) {
	Ref<PackedScene> sub = cached_sub_scene();
	Ref<SceneState> st;
	st.instance();
	int type = st->add_name("ProbeNode");
	int root = st->add_name("Root");
	int sname = st->add_name("S");
	int x = st->add_name("X");
	int missing = st->add_name("Missing");
	int value = st->add_name("value");
	int scene = st->add_value(sub);
	int nine = st->add_value(9);
	st->add_node(-1, -1, type, root, -1);
	st->add_node(0, 0, type, sname, scene);
	int nx = st->add_node(1, 0, SceneState::TYPE_EXISTING, x, -1);
	st->add_node_property(nx, value, nine);
	int nm = st->add_node(1, 0, SceneState::TYPE_EXISTING, missing, -1);
	st->add_node(nm, 0, type, x, -1); // under a skipped node: a stray, freed
	Node *made = st->instance(false);
	ASSERT_NE(made, nullptr);
	Node *made_x = made->_get_node(NodePath("S/X"));
	ASSERT_NE(made_x, nullptr);
	EXPECT_EQ(value_of(made_x), 9);
	EXPECT_EQ(made->_get_node(NodePath("S"))->get_child_count(), 1);
	memdelete(made);
}

TEST_F(PackedSceneTest, Placeholders) {
	Ref<PackedScene> sub = cached_sub_scene();
	ProbeNode *root = make(nullptr, "Root", nullptr);
	ProbeNode *p = make(root, "P", root);
	p->set_filename("res://h27_sub.scn");
	p->set_scene_instance_load_placeholder(true);
	p->set_value(3);
	Ref<PackedScene> ps = memnew(PackedScene);
	ASSERT_EQ(ps->pack(root), OK);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	EXPECT_TRUE(st->is_node_instance_placeholder(1));
	EXPECT_EQ(st->get_node_instance_placeholder(1), "res://h27_sub.scn");

	struct Row {
		bool disable;
		const char *type;
	} rows[] = { { false, "InstancePlaceholder" }, { true, "ProbeNode" } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.type);
		SceneState::set_disable_placeholders(row.disable);
		Node *back = ps->instance();
		ASSERT_NE(back, nullptr);
		Node *bp = back->_get_node(NodePath("P"));
		ASSERT_NE(bp, nullptr);
		EXPECT_EQ(bp->get_type(), row.type);
		EXPECT_TRUE(bp->get_scene_instance_load_placeholder());
		EXPECT_EQ(int(bp->get("value")), 3);
		if (!row.disable) {
			EXPECT_EQ(bp->cast_to<InstancePlaceholder>()->get_instance_path(), "res://h27_sub.scn");
		} else {
			EXPECT_NE(bp->_get_node(NodePath("X")), nullptr);
		}
		memdelete(back);
	}
}

TEST_F(PackedSceneTest, MissingSubSceneFailsPacking) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	ProbeNode *s = make(root, "S", root);
	s->set_filename("res://h27_nowhere.scn");
	Ref<PackedScene> ps = memnew(PackedScene);
	ReportCapture reports;
	EXPECT_EQ(ps->pack(root), ERR_CANT_OPEN);
	EXPECT_TRUE(contains(reports, "Method/Function Failed, returning: err"));
	EXPECT_EQ(ps->get_state()->get_node_count(), 0);
	memdelete(root);
}

TEST_F(PackedSceneTest, SubstitutesForUnknownClasses) {
	struct Row {
		const char *parent_type;
		const char *substitute;
	} rows[] = {
		{ "Spatial", "Spatial" },
		{ "Control", "Control" },
		{ "Node2D", "Node2D" },
		{ "ProbeNode", "Node" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.parent_type);
		Ref<SceneState> st;
		st.instance();
		int ptype = st->add_name(row.parent_type);
		int unknown = st->add_name("NoSuchNodeClass");
		int name = st->add_name("N");
		st->add_node(-1, -1, ptype, name, -1);
		st->add_node(0, 0, unknown, name, -1);
		ReportCapture reports;
		Node *made = st->instance(false);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_type(), row.parent_type);
		ASSERT_EQ(made->get_child_count(), 1);
		EXPECT_EQ(made->get_child(0)->get_type(), row.substitute);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
		EXPECT_EQ(reports.last().error, "Warning node of type NoSuchNodeClass does not exist.");
		memdelete(made);
	}
	// A class that exists but is no node is never constructed: a substitute too.
	Ref<SceneState> st;
	st.instance();
	int type = st->add_name("PackedScene");
	st->add_node(-1, -1, type, type, -1);
	ReportCapture reports;
	Node *made = st->instance(false);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_type(), "Node");
	memdelete(made);
}

TEST_F(PackedSceneTest, NodesOfOneTypeKeepTheirOwnStoredProperties) {
	// Nodes of one class storing different properties at the same places:
	// each gets exactly its own, whether the class chain or the object itself
	// (the metadata) takes the property.
	Ref<SceneState> st;
	st.instance();
	int type = st->add_name("ProbeNode");
	int value = st->add_name("value");
	int folded = st->add_name("editor/display_folded");
	int meta = st->add_name("__meta__");
	Dictionary kept;
	kept["k"] = 1;
	struct Row {
		int property;
		Variant stored;
	};
	const std::vector<std::vector<Row>> rows = {
		{ { value, 3 } },
		{ { folded, true }, { value, 4 } },
		{ { value, 5 }, { meta, kept } },
		{ { value, 6 } },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		int name = st->add_name(String("N") + itos(i));
		int node = st->add_node(i == 0 ? -1 : 0, i == 0 ? -1 : 0, type, name, -1);
		for (const Row &row : rows[i])
			st->add_node_property(node, row.property, st->add_value(row.stored));
	}
	Node *made = st->instance(false);
	ASSERT_NE(made, nullptr);
	ASSERT_EQ(made->get_child_count(), 3);
	Node *n[4] = { made, made->get_child(0), made->get_child(1), made->get_child(2) };
	const int values[4] = { 3, 4, 5, 6 };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(value_of(n[i]), values[i]) << i;
		EXPECT_EQ(bool(n[i]->get("editor/display_folded")), i == 1) << i;
		EXPECT_EQ(n[i]->has_meta("k"), i == 2) << i;
	}
	memdelete(made);
}

/* A stored dictionary is one value as one record: the connections binding
 * the same one share its value, a dictionary alike in content (empty or
 * not) is a value of its own. */
TEST_F(PackedSceneTest, DictionariesAreOneValueOnlyAsOneRecord) {
	Dictionary shared, alike, empty, other_empty;
	shared["k"] = 1;
	alike["k"] = 1;
	const Variant held[] = { shared, shared, alike, empty, other_empty, empty };
	const int count = sizeof(held) / sizeof(held[0]);
	ProbeNode *root = root_binding(held, count);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);
	const std::vector<Variant> stored = bound_by_child(packed->get_state(), count);
	for (int i = 0; i < count; i++) {
		for (int j = 0; j < count; j++) {
			EXPECT_EQ(Dictionary(stored[i]) == Dictionary(stored[j]), Dictionary(held[i]) == Dictionary(held[j])) << i << " " << j;
		}
	}
	memdelete(root);
}

/* Values of 40 levels, each holding the level below twice, are 2^40 places:
 * the value table finds one again by a walk of each container, so packing
 * ends, and the same value built twice takes one index. */
TEST_F(PackedSceneTest, SharedContainersPackAtOnceAndMatchTheirTwins) {
	const Variant held[] = { shared_diamond(40), shared_diamond(40), shared_diamond(40, false, 2), shared_diamond(40, true) };
	const int count = sizeof(held) / sizeof(held[0]);
	ProbeNode *root = root_binding(held, count);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);
	memdelete(root);
	Ref<SceneState> state = packed->get_state();
	const std::vector<Variant> stored = bound_by_child(state, count);
	EXPECT_TRUE(stored[0] == held[0]);
	EXPECT_TRUE(stored[2] == held[2]);
	EXPECT_FALSE(stored[0] == stored[2]);
	const Array values = state->get_bundled_scene()["variants"];
	int diamonds = 0;
	for (int i = 0; i < values.size(); i++)
		diamonds += values[i].get_type() == Variant::ARRAY;
	EXPECT_EQ(diamonds, 2); // the two built alike are one value
}

/* A value never equal to itself (a NaN in it) is not found again in the
 * value table: each time it is met it takes an index of its own, and every
 * value, it and the others, is stored at its index. A game's state with a
 * NaN somewhere packed every later value wrong or empty. */
TEST_F(PackedSceneTest, ValuesHoldingNaNKeepTheirPlaces) {
	const double nan = NAN;
	const Variant held[] = { 0, nan, Vector2(nan, 1), 1, nan, 2.5, Vector2(nan, 1), String("x"), 0, Vector3(1, nan, 2), 3 };
	const int count = sizeof(held) / sizeof(held[0]);
	ProbeNode *root = root_binding(held, count);
	for (int i = 0; i < count; i++)
		root->get_child(i)->cast_to<ProbeNode>()->set_value(100 + i);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);
	memdelete(root);
	const std::vector<Variant> stored = bound_by_child(packed->get_state(), count);
	for (int i = 0; i < count; i++) {
		// Same text: NaN prints as NaN, so this compares what equality cannot.
		EXPECT_EQ(stored[i].get_type(), held[i].get_type()) << i;
		EXPECT_EQ(String(stored[i]), String(held[i])) << i;
	}
	Node *made = packed->instance();
	ASSERT_NE(made, nullptr);
	ASSERT_EQ(made->get_child_count(), count);
	for (int i = 0; i < count; i++)
		EXPECT_EQ(value_of(made->get_child(i)), 100 + i) << i;
	memdelete(made);
}

TEST_F(PackedSceneTest, PackedSceneInstance) {
	ProbeNode *root = make(nullptr, "Root", nullptr);
	make(root, "Child", root);
	Ref<PackedScene> ps = memnew(PackedScene);
	ASSERT_EQ(ps->pack(root), OK);
	memdelete(root);

	struct Row {
		const char *path;
		const char *filename;
	} rows[] = { { "", "" }, { "res://h27_main.scn", "res://h27_main.scn" }, { "res://h27_lib.res::3", "" } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		ps->set_path(row.path);
		EXPECT_EQ(ps->get_state()->get_path(), row.path);
		Node *made = ps->instance();
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_filename(), row.filename);
		EXPECT_EQ(made->cast_to<ProbeNode>()->instanced, 1);
		EXPECT_EQ(made->get_child(0)->cast_to<ProbeNode>()->instanced, 0);
		memdelete(made);
	}
	ps->set_path("");

	ReportCapture reports;
	EXPECT_EQ(ps->instance(true), nullptr);
	ps->replace_state(Ref<SceneState>());
	EXPECT_TRUE(ps->can_instance()); // the state stays
	EXPECT_EQ(reports.count(), 2u);

	// The "_bundled" property carries the state.
	Ref<PackedScene> copy = memnew(PackedScene);
	copy->set("_bundled", ps->get("_bundled"));
	EXPECT_EQ(copy->get_state()->get_node_count(), 2);
	EXPECT_EQ(copy->get_base_extension(), "scn");
}

TEST_F(PackedSceneTest, ScenesThatHoldThemselvesEnd) {
	struct Row {
		const char *what;
		bool as_base;
	} rows[] = { { "instances itself", false }, { "inherits itself", true } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<PackedScene> self = memnew(PackedScene);
		self->set_path("res://h27_self.scn");
		Ref<PackedScene> loaded = ResourceLoader::load("res://h27_self.scn");
		ASSERT_EQ(loaded, self);
		Ref<SceneState> st = self->get_state();
		int type = st->add_name("ProbeNode");
		int name = st->add_name("R");
		int v = st->add_value(loaded);
		if (row.as_base) {
			st->add_node(-1, -1, type, name, -1);
			st->set_base_scene(v);
		} else {
			st->add_node(-1, -1, type, name, -1);
			st->add_node(0, 0, type, name, v);
		}
		ReportCapture reports;
		EXPECT_EQ(self->instance(), nullptr);
		EXPECT_TRUE(contains(reports, "Cyclic link"));
		EXPECT_EQ(SceneState::get_instance_depth(), 0);
		if (row.as_base) {
			reports.clear();
			st->find_node_by_path(NodePath("Nowhere"));
			EXPECT_TRUE(contains(reports, "Cyclic link"));
		}
		st->clear(); // lets go of the scene it holds
	}
}

TEST_F(PackedSceneTest, BadTablesFailAndFreeWhatWasMade) {
	typedef void (*Build)(SceneState *, int, int);
	struct Row {
		const char *what;
		Build build;
	} rows[] = {
		{ "a negative parent", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, -1); s->add_node(-1, 0, t, n, -1); } },
		{ "an unsaved parent", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, -1); s->add_node(0x7fffffff, 0, t, n, -1); } },
		{ "a parent equal to its node", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(1, 0, t, n, -1); } },
		{ "a node path beyond the table", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0x40000003, 0, t, n, -1); } },
		{ "an owner after its node", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, -1); s->add_node(1, 2, t, n, -1); } },
		{ "a type outside the names", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, 99, n, -1); } },
		{ "an instance outside the values", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, 4); } },
		{ "a root found nowhere", [](SceneState *s, int, int n) { s->add_node(-1, -1, SceneState::TYPE_EXISTING, n, -1); } },
		{ "a connection from outside the nodes", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, -1); s->add_connection(5, 0, n, n, 0, Vector<int>()); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<SceneState> st;
		st.instance();
		int type = st->add_name("ProbeNode");
		int name = st->add_name("N");
		row.build(st.ptr(), type, name);
		ReportCapture reports;
		EXPECT_EQ(st->instance(false), nullptr);
		EXPECT_FALSE(reports.empty());
		// The check a loader can run agrees, except where the indexes are all
		// sound and only the root is missing.
		EXPECT_EQ(st->is_valid(), std::string(row.what) == "a root found nowhere");
	}
}

// Each way instancing stops names its check in the report, as the engine's
// check macros print it, and returns null.
TEST_F(PackedSceneTest, InstanceFailuresReportTheirChecks) {
	typedef void (*Build)(SceneState *, int, int);
	struct Row {
		const char *what;
		Build build;
		const char *report; // the last one
	} rows[] = {
		{ "no nodes", [](SceneState *, int, int) {}, "Condition ' nc==0 ' is true. returned: __null" },
		{ "a base scene that is no scene", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->set_base_scene(s->add_value(7)); }, "Condition ' !sdata.is_valid() ' is true. returned: __null" },
		{ "a base scene that makes nothing", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->set_base_scene(s->add_value(Ref<PackedScene>(memnew(PackedScene)))); }, "Condition ' !node ' is true. returned: __null" },
		{ "an instance that is no scene", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, s->add_value("text")); }, "Condition ' !sdata.is_valid() ' is true. returned: __null" },
		{ "an instance that makes nothing", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, s->add_value(Ref<PackedScene>(memnew(PackedScene)))); }, "Condition ' !node ' is true. returned: __null" },
		{ "a negative parent", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(-1, 0, t, n, -1); }, "Index n.parent&FLAG_MASK out of size (nc)." },
		{ "a parent equal to its node", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(1, 0, t, n, -1); }, "Index n.parent&FLAG_MASK out of size (nc)." },
		{ "an owner after its node", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, -1); s->add_node(1, 2, t, n, -1); }, "Index n.owner&FLAG_MASK out of size (nc)." },
		{ "a connection from outside the nodes", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_connection(5, 0, n, n, 0, Vector<int>()); }, "Index c.from&FLAG_MASK out of size (nc)." },
		{ "a connection to outside the nodes", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_connection(0, 5, n, n, 0, Vector<int>()); }, "Index c.to&FLAG_MASK out of size (nc)." },
		{ "a type outside the names", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, 99, n, -1); }, "Index n.type out of size (sname_count)." },
		{ "an instance outside the values", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, 4); }, "Index vi out of size (prop_count)." },
		{ "a placeholder outside the values", [](SceneState *s, int t, int n) { s->add_node(-1, -1, t, n, -1); s->add_node(0, 0, t, n, SceneState::FLAG_PLACEHOLDER | 4); }, "Index vi out of size (prop_count)." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<SceneState> st;
		st.instance();
		int type = st->add_name("ProbeNode");
		int name = st->add_name("N");
		row.build(st.ptr(), type, name);
		ReportCapture reports;
		EXPECT_EQ(st->instance(false), nullptr);
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(reports.last().explanation, "");
		EXPECT_EQ(reports.last().function, "_instance");
	}

	// The queries of a state refuse a negative node index the same way.
	Ref<SceneState> st;
	st.instance();
	ReportCapture reports;
	bool found = true;
	EXPECT_EQ(st->get_property_value(-1, "p", found), Variant());
	EXPECT_FALSE(found);
	EXPECT_FALSE(st->is_node_in_group(-1, "g"));
	EXPECT_FALSE(st->is_connection(-1, "s", 0, "m"));
	EXPECT_FALSE(st->is_connection(0, "s", -1, "m"));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' p_node<0 ' is true. returned: Variant()",
	                                   "Condition ' p_node<0 ' is true. returned: false",
	                                   "Condition ' p_node<0 ' is true. returned: false",
	                                   "Condition ' p_to_node<0 ' is true. returned: false",
	                           }));
}

namespace {

/* A script whose instances hold one storage variable "hp", starting at the
 * script's own default. */
class HpInstance : public StubInstance {
public:
	bool set(const StringName &p_name, const Variant &p_value) override {
		if (String(p_name) != "hp")
			return false;
		values["hp"] = p_value;
		return true;
	}
};

class HpScript : public StubScript {
	OBJ_TYPE(HpScript, StubScript);

public:
	int start = 0;
	ScriptInstance *instance_create(Object *) override {
		HpInstance *si = memnew(HpInstance);
		si->properties.push_back(PropertyInfo(Variant::INT, "hp", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		si->values["hp"] = start;
		return si;
	}
};

} // namespace

TEST_F(PackedSceneTest, ScriptVariablesCarryOver) {
	Ref<HpScript> old_script = memnew(HpScript);
	old_script->start = 10;
	Ref<HpScript> new_script = memnew(HpScript);
	new_script->start = 1;

	Ref<SceneState> st;
	st.instance();
	int type = st->add_name("ProbeNode");
	int script = st->add_name("script/script");
	int a = st->add_value(old_script);
	int b = st->add_value(new_script);
	st->add_node(-1, -1, type, type, -1);
	st->add_node_property(0, script, a);
	st->add_node_property(0, script, b);
	Node *made = st->instance(false);
	ASSERT_NE(made, nullptr);
	ASSERT_NE(made->get_script_instance(), nullptr);
	EXPECT_EQ(made->get_script_instance()->get_script(), Ref<Script>()); // the stub keeps no script
	EXPECT_EQ(int(made->get("hp")), 10);
	memdelete(made);

	// Without an earlier script the new one keeps its own start.
	Ref<SceneState> plain;
	plain.instance();
	type = plain->add_name("ProbeNode");
	script = plain->add_name("script/script");
	b = plain->add_value(new_script);
	plain->add_node(-1, -1, type, type, -1);
	plain->add_node_property(0, script, b);
	made = plain->instance(false);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(int(made->get("hp")), 1);
	memdelete(made);
}
