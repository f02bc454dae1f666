// Spatial: the two forms of the local transform against scipy's rotations,
// the global transform under rotated, scaled, top-level and broken parents,
// TRANSFORM_CHANGED at each of the tree's four flush points, the order of the
// tree and world notifications (entering, leaving, a viewport's world swap),
// inherited visibility, the script API's reports and stored properties, and
// frees from inside a TRANSFORM_CHANGED handler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::string> journal; // what the recording nodes saw, in order
std::function<void()> on_visibility; // run by each recording node hearing VISIBILITY_CHANGED

/* Writes each notification it hears to the journal, tagged with its name;
 * on TRANSFORM_CHANGED it may free another node. */
class Recorder : public Spatial {
	OBJ_TYPE(Recorder, Spatial);

public:
	Node *free_on_change = nullptr;
	int changes = 0;

	void say(const char *p_what) { journal.push_back(std::string(String(get_name()).utf8().get_data()) + ":" + p_what); }
	void _on_visibility_changed() { say("signal"); }

protected:
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE: say("enter_tree"); break;
			case NOTIFICATION_EXIT_TREE: say("exit_tree"); break;
			case NOTIFICATION_ENTER_WORLD: say(get_world().is_valid() ? "enter_world" : "enter_world without world"); break;
			case NOTIFICATION_EXIT_WORLD: say(get_world().is_valid() ? "exit_world" : "exit_world without world"); break;
			case NOTIFICATION_VISIBILITY_CHANGED: {
				say("visibility");
				if (on_visibility)
					on_visibility();
			} break;
			case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: say("local"); break;
			case NOTIFICATION_TRANSFORM_CHANGED: {
				changes++;
				say("xform");
				if (free_on_change) {
					Node *victim = free_on_change;
					free_on_change = nullptr;
					memdelete(victim);
				}
			} break;
		}
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("_on_visibility_changed", &Recorder::_on_visibility_changed); }
};

/* Moves its target from the fixed-process pass, the "idle_frame" signal and
 * the idle-process pass, several times each. */
class Mover : public Node {
	OBJ_TYPE(Mover, Node);

public:
	Spatial *target = nullptr;
	void push(const char *p_when, int p_times) {
		journal.push_back(p_when);
		for (int i = 0; i < p_times; i++)
			target->set_translation(target->get_translation() + Vector3(1, 0, 0));
	}
	void _on_idle_frame() { push("idle_frame", 2); }

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_FIXED_PROCESS)
			push("fixed", 3);
		if (p_what == NOTIFICATION_PROCESS)
			push("process", 2);
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("_on_idle_frame", &Mover::_on_idle_frame); }
};

class SpatialTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<Recorder>();
		ObjectTypeDB::register_type<Mover>();
		tree = memnew(SceneTree);
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
		journal.clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		journal.clear();
		on_visibility = nullptr;
	}
	Viewport *root() { return tree->get_root(); }
	/* One fixed step and one idle frame: all four flush points. */
	void frame() {
		tree->iteration(1.0f / 60);
		tree->idle(1.0f / 60);
	}
	static Recorder *recorder(const char *p_name) {
		Recorder *r = memnew(Recorder);
		r->set_name(p_name);
		return r;
	}
};

Transform make(const Vector3 &p_euler, const Vector3 &p_scale, const Vector3 &p_origin) {
	Transform t;
	t.basis.set_euler(p_euler);
	t.basis.scale(p_scale);
	t.origin = p_origin;
	return t;
}

void expect_near(const Transform &p_got, const Transform &p_want, double p_tolerance, const std::string &p_what) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(p_got.basis[i][j], p_want.basis[i][j], p_tolerance) << p_what << " basis " << i << "," << j;
		EXPECT_NEAR(p_got.origin[i], p_want.origin[i], p_tolerance) << p_what << " origin " << i;
	}
}

void expect_near(const Vector3 &p_got, const Vector3 &p_want, double p_tolerance, const std::string &p_what) {
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(p_got[i], p_want[i], p_tolerance) << p_what << " component " << i;
}

const char *python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

/* scipy's answer per input line "x y z sx sy sz": the nine entries, row by
 * row, of Rotation.from_euler('XYZ', (x, y, z)) times diag(sx, sy, sz), then
 * the three angles scipy extracts from that rotation again. */
std::vector<std::vector<double>> scipy_rotations(const std::vector<std::pair<Vector3, Vector3>> &p_cases) {
	static const char *script = R"(import sys
import numpy as np
from scipy.spatial.transform import Rotation
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    r = Rotation.from_euler('XYZ', v[0:3])
    m = r.as_matrix() @ np.diag(v[3:6])
    print(' '.join('%.17g' % x for x in list(m.flatten()) + list(r.as_euler('XYZ'))))
)";
	TempFolder folder("tarvo-spatial");
	std::string input;
	char buf[256];
	for (const auto &c : p_cases) {
		snprintf(buf, sizeof(buf), "%.9g %.9g %.9g %.9g %.9g %.9g\n", c.first.x, c.first.y, c.first.z, c.second.x, c.second.y, c.second.z);
		input += buf;
	}
	folder.write("input", input);
	folder.write("peer.py", script);
	const PeerResult peer = run_peer({ python(), folder.at("peer.py"), folder.at("input") });
	std::vector<std::vector<double>> lines;
	for (const std::string &text : peer.lines()) {
		std::vector<double> values;
		const char *at = text.c_str();
		char *end;
		for (double v = strtod(at, &end); end != at; v = strtod(at, &end)) {
			values.push_back(v);
			at = end;
		}
		lines.push_back(values);
	}
	EXPECT_EQ(peer.exit_code, 0) << "the peer needs python3 with scipy";
	return lines;
}

} // namespace

TEST_F(SpatialTest, EulerAndScaleRoundTripsAgreeWithScipy) {
	std::mt19937 rng(103);
	std::uniform_real_distribution<float> outer(-3.1f, 3.1f), middle(-1.3f, 1.3f), stretch(0.25f, 4.0f);
	std::vector<std::pair<Vector3, Vector3>> cases = {
		{ Vector3(0, 0, 0), Vector3(1, 1, 1) },
		{ Vector3(0.5f, 0, 0), Vector3(1, 1, 1) },
		{ Vector3(0, 0.5f, 0), Vector3(2, 3, 4) },
		{ Vector3(0, 0, 0.5f), Vector3(1, 1, 1) },
		{ Vector3(-3, 1.2f, 3), Vector3(0.5f, 0.5f, 0.5f) },
	};
	for (int i = 0; i < 200; i++)
		cases.push_back({ Vector3(outer(rng), middle(rng), outer(rng)), Vector3(stretch(rng), stretch(rng), stretch(rng)) });
	std::vector<std::vector<double>> peer = scipy_rotations(cases);
	ASSERT_EQ(peer.size(), cases.size());

	for (size_t i = 0; i < cases.size(); i++) {
		SCOPED_TRACE(i);
		ASSERT_EQ(peer[i].size(), 12u);
		Transform want;
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++)
				want.basis[r][c] = peer[i][r * 3 + c];
		}
		Vector3 scipy_euler(peer[i][9], peer[i][10], peer[i][11]);
		expect_near(scipy_euler, cases[i].first, 1e-5, "scipy's own round trip");

		// Rotation and scale written: the matrix is built from them.
		Spatial *s = memnew(Spatial);
		s->set_rotation(cases[i].first);
		s->set_scale(cases[i].second);
		expect_near(s->get_transform(), want, 1e-5, "built");

		// The matrix written: rotation and scale are extracted from it.
		Spatial *m = memnew(Spatial);
		m->set_transform(want);
		expect_near(m->get_rotation(), scipy_euler, 1e-5, "extracted rotation");
		expect_near(m->get_scale(), cases[i].second, 1e-5, "extracted scale");
		memdelete(s);
		memdelete(m);
	}
}

TEST_F(SpatialTest, WhicheverFormWasWrittenLastIsReadInEveryOrder) {
	const Transform t = make(Vector3(0.3f, -0.7f, 1.1f), Vector3(2, 0.5f, 3), Vector3(1, 2, 3));
	const Vector3 rotation(0.3f, -0.7f, 1.1f), scale(2, 0.5f, 3);
	enum Read { TRANSFORM,
		ROTATION,
		SCALE };
	const std::vector<std::vector<Read>> orders = {
		{ TRANSFORM, ROTATION, SCALE }, { ROTATION, TRANSFORM, SCALE }, { SCALE, ROTATION, TRANSFORM }, { ROTATION, SCALE, TRANSFORM }
	};
	for (size_t o = 0; o < orders.size(); o++) {
		SCOPED_TRACE(o);
		Spatial *a = memnew(Spatial);
		a->set_rotation(Vector3(2, 2, 2)); // a pending rebuild that set_transform drops
		a->set_transform(t);
		Spatial *b = memnew(Spatial);
		b->set_transform(Transform(Matrix3(), Vector3(1, 2, 3)));
		b->set_scale(scale);
		b->set_rotation(rotation);
		for (Read r : orders[o]) {
			if (r == TRANSFORM) {
				EXPECT_EQ(a->get_transform(), t); // exactly what was written
				expect_near(b->get_transform(), t, 1e-6, "built");
			} else if (r == ROTATION) {
				expect_near(a->get_rotation(), rotation, 1e-5, "a");
				EXPECT_EQ(b->get_rotation(), rotation);
			} else {
				expect_near(a->get_scale(), scale, 1e-5, "a");
				EXPECT_EQ(b->get_scale(), scale);
			}
		}
		memdelete(a);
		memdelete(b);
	}
}

TEST_F(SpatialTest, LocalTransformEdgeCases) {
	// Ry(90) diag(2, 3, 4): z is 0 at the gimbal bound.
	Spatial *s = memnew(Spatial);
	s->set_transform(make(Vector3(0, Math_PI / 2, 0), Vector3(2, 3, 4), Vector3()));
	expect_near(s->get_scale(), Vector3(2, 3, 4), 1e-5, "scale");
	expect_near(s->get_rotation(), Vector3(0, Math_PI / 2, 0), 1e-3, "rotation");

	// Degrees go through single-precision factors: 90 does not come back exactly.
	s->set_rotation_deg(Vector3(90, 0, 0));
	EXPECT_NEAR(s->get_rotation_deg().x, 90, 1e-4);
	EXPECT_NE(s->get_rotation_deg().x, 90.0f);
	EXPECT_EQ(s->get_rotation().x, 90 * 0.017453294f);

	// Angles are kept as given until the matrix is written.
	s->set_rotation(Vector3(0, 4, 0));
	EXPECT_EQ(s->get_rotation(), Vector3(0, 4, 0));
	Transform ry4 = s->get_transform();
	s->set_transform(ry4);
	Vector3 again = s->get_rotation();
	EXPECT_LE(std::fabs(again.y), Math_PI / 2 + 1e-6);
	expect_near(make(again, s->get_scale(), Vector3()), ry4, 1e-5, "equivalent"); // the scale (2, 3, 4) kept throughout
	expect_near(s->get_scale(), Vector3(2, 3, 4), 1e-5, "kept scale");

	// A mirrored basis survives reading, not a rotation written back.
	Transform mirrored = make(Vector3(0.2f, 0.4f, 0.1f), Vector3(-1, 1, 1), Vector3(1, 0, 0));
	s->set_transform(mirrored);
	s->get_rotation();
	s->get_scale();
	EXPECT_EQ(s->get_transform(), mirrored);
	s->set_rotation(s->get_rotation());
	expect_near(s->get_scale(), Vector3(1, 1, 1), 1e-5, "positive scale");
	EXPECT_GT(s->get_transform().basis.determinant(), 0);
	memdelete(s);
}

TEST_F(SpatialTest, GlobalTransformsUnderRotatedScaledAndTopLevelParents) {
	const Transform g = make(Vector3(0.1f, 0.2f, -0.3f), Vector3(1, 1, 1), Vector3(5, -1, 2));
	const struct {
		Transform parent;
		bool toplevel;
	} rows[] = {
		{ Transform(), false },
		{ make(Vector3(0, 1, 0), Vector3(1, 1, 1), Vector3(1, 2, 3)), false },
		{ make(Vector3(0.5f, -0.2f, 2), Vector3(2, 0.5f, 3), Vector3(-4, 0, 1)), false },
		{ make(Vector3(0.5f, -0.2f, 2), Vector3(2, 0.5f, 3), Vector3(-4, 0, 1)), true },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		Spatial *parent = memnew(Spatial);
		Spatial *child = memnew(Spatial);
		parent->set_transform(rows[i].parent);
		child->set_as_toplevel(rows[i].toplevel);
		parent->add_child(child);
		root()->add_child(parent);
		child->set_global_transform(g);
		expect_near(child->get_global_transform(), g, 1e-5, "global");
		expect_near(child->get_transform(), rows[i].toplevel ? g : rows[i].parent.affine_inverse() * g, 1e-5, "local");

		// The parent moves: a top-level child stays where it is.
		Transform before = child->get_global_transform();
		parent->translate(Vector3(1, 1, 1));
		if (rows[i].toplevel)
			EXPECT_EQ(child->get_global_transform(), before);
		else
			expect_near(child->get_global_transform(), parent->get_global_transform() * child->get_transform(), 1e-6, "follows");

		// Switching top-level on and off keeps the node in place.
		before = child->get_global_transform();
		child->set_as_toplevel(!rows[i].toplevel);
		expect_near(child->get_global_transform(), before, 1e-5, "switched");
		child->set_as_toplevel(rows[i].toplevel);
		expect_near(child->get_global_transform(), before, 1e-5, "switched back");
		memdelete(parent);
	}

	// Outside the tree the global setter writes the local transform.
	ReportCapture reports;
	Spatial *out = memnew(Spatial);
	out->set_global_transform(g);
	EXPECT_EQ(out->get_transform(), g);
	EXPECT_EQ(out->get_global_transform(), Transform());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !is_inside_tree() ' is true. returned: Transform()" }));
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().file, "scene/3d/spatial.cpp");
	memdelete(out);
}

TEST_F(SpatialTest, RelativeTransformsAndAPlainNodeBreakingTheChain) {
	Spatial *a = memnew(Spatial), *b = memnew(Spatial), *c = memnew(Spatial);
	Node *plain = memnew(Node);
	a->set_transform(make(Vector3(0, 1, 0), Vector3(2, 2, 2), Vector3(9, 0, 0)));
	b->set_transform(make(Vector3(0.5f, 0, 0), Vector3(1, 1, 1), Vector3(0, 1, 0)));
	c->set_transform(make(Vector3(0, 0, 0.25f), Vector3(1, 3, 1), Vector3(0, 0, 2)));
	a->add_child(plain);
	plain->add_child(b);
	b->add_child(c);
	root()->add_child(a);

	EXPECT_EQ(b->get_parent_spatial(), nullptr);
	EXPECT_EQ(c->get_parent_spatial(), b);
	EXPECT_EQ(b->get_global_transform(), b->get_transform());
	EXPECT_EQ(c->get_relative_transform(c), Transform());
	EXPECT_EQ(c->get_relative_transform(b), c->get_transform());

	ReportCapture reports;
	EXPECT_EQ(c->get_relative_transform(a), c->get_transform()); // B answers the identity
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !data.parent ' is true. returned: Transform()" }));

	a->hide();
	EXPECT_TRUE(b->is_visible());
	EXPECT_FALSE(a->is_visible());
	memdelete(a);
}

TEST_F(SpatialTest, OneTransformChangedPerFlushAtEachOfTheFourPoints) {
	Recorder *target = recorder("T");
	Mover *mover = memnew(Mover);
	mover->target = target;
	root()->add_child(target);
	root()->add_child(mover);
	mover->set_fixed_process(true);
	mover->set_process(true);
	tree->connect("idle_frame", mover, "_on_idle_frame");
	frame();
	journal.clear();

	for (int i = 0; i < 4; i++)
		target->set_translation(Vector3(i, 0, 0));
	frame();
	EXPECT_EQ(journal, std::vector<std::string>({ "T:xform", "fixed", "T:xform", "idle_frame", "T:xform", "process", "T:xform" }));

	// A node that left while queued hears nothing.
	journal.clear();
	mover->set_fixed_process(false);
	mover->set_process(false);
	tree->disconnect("idle_frame", mover, "_on_idle_frame");
	target->set_translation(Vector3());
	root()->remove_child(target);
	frame();
	EXPECT_EQ(journal, std::vector<std::string>({ "T:exit_tree", "T:exit_world" }));
	memdelete(target);
}

TEST_F(SpatialTest, DeliveryOrderIgnoreFlagAndTopLevelChildren) {
	Recorder *p = recorder("P"), *a = recorder("A"), *b = recorder("B"), *top = recorder("Top"), *quiet = recorder("Quiet");
	p->add_child(a);
	p->add_child(b);
	p->add_child(top);
	p->add_child(quiet);
	top->set_as_toplevel(true);
	quiet->set_ignore_transform_notification(true);
	root()->add_child(p);
	frame();
	journal.clear();

	p->set_translation(Vector3(1, 0, 0));
	p->set_translation(Vector3(2, 0, 0)); // queued once
	frame();
	// Queued A, B, then P (Top is not reached, Quiet is marked but not queued).
	EXPECT_EQ(journal, std::vector<std::string>({ "P:xform", "B:xform", "A:xform" }));
	EXPECT_EQ(quiet->get_global_transform().origin, Vector3(2, 0, 0));
	EXPECT_EQ(top->get_global_transform().origin, Vector3(0, 0, 0));
	EXPECT_EQ(quiet->changes, 0);
	memdelete(p);
}

TEST_F(SpatialTest, NotificationOrderEnteringLeavingAndSwappingTheWorld) {
	Recorder *p = recorder("P"), *c = recorder("C");
	p->add_child(c);
	root()->add_child(p);
	EXPECT_EQ(journal, std::vector<std::string>({ "P:enter_world", "P:enter_tree", "C:enter_world", "C:enter_tree" }));

	journal.clear();
	root()->set_world(Ref<World>(memnew(World)));
	EXPECT_EQ(journal, std::vector<std::string>({ "P:exit_world", "C:exit_world", "P:enter_world", "C:enter_world" }));

	journal.clear();
	root()->remove_child(p);
	EXPECT_EQ(journal, std::vector<std::string>({ "C:exit_tree", "C:exit_world", "P:exit_tree", "P:exit_world" }));

	ReportCapture reports;
	EXPECT_TRUE(p->get_world().is_null());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !is_inside_world() ' is true. returned: Ref<World>()" }));
	memdelete(p);
}

TEST_F(SpatialTest, VisibilityIsInheritedAndNotifiedDownTheShownChildren) {
	Recorder *p = recorder("P"), *c = recorder("C"), *g = recorder("G");
	p->add_child(c);
	c->add_child(g);
	for (Recorder *r : { p, c, g })
		r->connect("visibility_changed", r, "_on_visibility_changed");

	// Outside the tree hiding is heard (the children are not linked yet),
	// showing is not.
	p->hide();
	p->show();
	EXPECT_EQ(journal, std::vector<std::string>({ "P:visibility", "P:signal" }));

	root()->add_child(p);
	journal.clear();
	p->hide();
	c->hide();
	c->show(); // under a hidden parent: nothing
	EXPECT_EQ(journal, std::vector<std::string>({ "P:visibility", "P:signal", "C:visibility", "C:signal", "G:visibility", "G:signal" }));
	EXPECT_FALSE(g->is_visible());
	EXPECT_TRUE(g->_is_visible_());

	journal.clear();
	g->set_hidden(true);
	p->show(); // reaches C, not the hidden G
	EXPECT_EQ(journal, std::vector<std::string>({ "P:visibility", "P:signal", "C:visibility", "C:signal" }));
	EXPECT_TRUE(c->is_visible());
	EXPECT_FALSE(g->is_visible());
	EXPECT_TRUE(g->is_hidden());
	memdelete(p);
}

/* The visibility each node answers is that of its own flag and of every
 * Spatial up its parent chain, as nodes are hidden, shown and moved in and
 * out of the tree, under hidden and shown parents and across a plain node;
 * a handler hearing the change reads it so at every node, those below it
 * not yet notified too. */
TEST_F(SpatialTest, VisibilityIsThatOfTheChainAboveThroughMovesShowsAndHides) {
	std::vector<Recorder *> nodes;
	for (int i = 0; i < 12; i++)
		nodes.push_back(recorder("R"));
	Node *plain = memnew(Node);
	root()->add_child(plain);
	auto chain_visible = [](const Spatial *p_node) {
		for (const Spatial *s = p_node; s; s = s->get_parent_spatial()) {
			if (s->is_hidden())
				return false;
		}
		return true;
	};
	int step = 0, checks = 0;
	auto check_all = [&]() {
		for (size_t i = 0; i < nodes.size(); i++) {
			EXPECT_EQ(nodes[i]->is_visible(), chain_visible(nodes[i])) << "node " << i << " after step " << step;
			checks++;
		}
	};
	on_visibility = check_all;
	std::mt19937 rng(211);
	auto pick = [&rng](size_t p_count) { return size_t(std::uniform_int_distribution<int>(0, int(p_count) - 1)(rng)); };
	for (step = 0; step < 600; step++) {
		Recorder *n = nodes[pick(nodes.size())];
		switch (pick(4)) {
			case 0: n->hide(); break;
			case 1: n->show(); break;
			default: {
				// To a node outside its subtree, the root, the plain node, or out of the tree.
				const size_t where = pick(nodes.size() + 3);
				Node *to = where < nodes.size() ? nodes[where] : where == nodes.size() ? root()
				        : where == nodes.size() + 1                                    ? plain
				                                                                       : nullptr;
				if (to && (to == n || n->is_a_parent_of(to)))
					break;
				if (n->get_parent())
					n->get_parent()->remove_child(n);
				if (to)
					to->add_child(n);
			}
		}
		check_all();
	}
	on_visibility = nullptr;
	EXPECT_GT(checks, 600 * 12);
	for (Recorder *n : nodes) {
		if (n->get_parent())
			n->get_parent()->remove_child(n);
	}
	for (Recorder *n : nodes)
		memdelete(n);
	memdelete(plain);
}

TEST_F(SpatialTest, LookAtAndTheScriptApi) {
	Spatial *s = memnew(Spatial);
	root()->add_child(s);
	s->set_translation(Vector3(1, 2, 3));

	ReportCapture reports;
	Transform before = s->get_transform();
	s->look_at(Vector3(1, 2, 3), Vector3(0, 1, 0)); // at its own origin
	s->look_at(Vector3(1, 5, 3), Vector3(0, 1, 0)); // up parallel to the direction
	EXPECT_EQ(s->get_transform(), before);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed.", "Method/Function Failed." }));

	s->look_at(Vector3(1, 2, -7), Vector3(0, 1, 0));
	expect_near(s->get_global_transform().basis.get_axis(2), Vector3(0, 0, 1), 1e-6, "-Z toward the target");
	s->look_at_from_pos(Vector3(4, 4, 4), Vector3(4, 4, 4), Vector3(0, 1, 0));
	EXPECT_EQ(s->get_transform().origin, Vector3(4, 4, 4));
	EXPECT_EQ(s->get_transform().basis, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));

	// The deprecated degree accessors warn, then work.
	reports.clear();
	s->call("_set_rotation_deg", Vector3(0, 30, 0));
	EXPECT_NEAR(Vector3(s->call("_get_rotation_deg")).y, 30, 1e-4);
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].type, ERR_HANDLER_WARNING);
	EXPECT_EQ(reports.reports[0].error, "Deprecated method Spatial._set_rotation_deg(): This method was renamed to set_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");
	EXPECT_EQ(reports.reports[1].error, "Deprecated method Spatial._get_rotation_deg(): This method was renamed to get_rotation_deg. Please adapt your code accordingly, as the old method will be obsoleted.");

	// Properties: only the transform and the visibility are stored.
	List<PropertyInfo> props;
	s->get_property_list(&props);
	const std::pair<const char *, int> want[] = {
		{ "transform/local", 519 }, { "transform/translation", 2 }, { "transform/rotation", 2 }, { "transform/rotation_rad", 0 }, { "transform/scale", 2 }, { "visibility/visible", 1031 }
	};
	std::vector<std::pair<std::string, int>> got;
	bool in_spatial = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_CATEGORY) {
			in_spatial = E->get().name == "Spatial";
			continue;
		}
		if (in_spatial && E->get().name != "script/script") // the object's own, listed last
			got.push_back({ E->get().name.utf8().get_data(), E->get().usage });
	}
	ASSERT_EQ(got.size(), 6u);
	for (size_t i = 0; i < 6; i++) {
		EXPECT_EQ(got[i].first, want[i].first);
		EXPECT_EQ(got[i].second, want[i].second);
	}
	s->set("transform/rotation", Vector3(0, 0, 90));
	EXPECT_NEAR(Vector3(s->get("transform/rotation_rad")).z, Math_PI / 2, 1e-5);
	s->set("visibility/visible", false);
	EXPECT_TRUE(s->is_hidden());
	EXPECT_EQ(s->call("get_world").get_type(), Variant::OBJECT);

	s->set_gizmo(Ref<SpatialGizmo>());
	EXPECT_TRUE(s->get_gizmo().is_null());
	EXPECT_FALSE(ObjectTypeDB::can_instance("SpatialGizmo"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SpatialGizmo"), StringName("Reference"));

	// The local-transform notification comes with each local write, inside or out.
	Recorder *r = recorder("R");
	r->set_notify_local_transform(true);
	r->rotate_y(0.5f);
	r->scale(Vector3(2, 2, 2));
	EXPECT_EQ(journal, std::vector<std::string>({ "R:local", "R:local" }));
	memdelete(r);
	memdelete(s);
}

// A TRANSFORM_CHANGED handler frees a sibling queued behind it, or the last
// queued node; a queued node is freed outside a flush. The flush reaches
// none of them (ASan watches).
TEST_F(SpatialTest, FreesFromInsideTransformChangedNeverReachFreedNodes) {
	Recorder *p = recorder("P"), *a = recorder("A"), *b = recorder("B"), *c = recorder("C");
	p->add_child(a);
	p->add_child(b);
	p->add_child(c);
	root()->add_child(p);
	frame();
	journal.clear();

	c->free_on_change = b; // delivery: P, C, B, A
	p->set_translation(Vector3(1, 0, 0));
	frame();
	EXPECT_EQ(journal, std::vector<std::string>({ "P:xform", "C:xform", "B:exit_tree", "B:exit_world", "A:xform" }));

	journal.clear();
	c->free_on_change = a; // A is now the last entry
	p->set_translation(Vector3(2, 0, 0));
	frame();
	EXPECT_EQ(journal, std::vector<std::string>({ "P:xform", "C:xform", "A:exit_tree", "A:exit_world" }));

	// A handler frees a node queued behind it together with its queued child.
	Recorder *h = recorder("H"), *x = recorder("X"), *q = recorder("Q"), *qc = recorder("Qc");
	q->add_child(qc);
	h->add_child(q);
	h->add_child(x);
	root()->add_child(h);
	frame();
	journal.clear();
	x->free_on_change = q; // delivery: H, X, Q, Qc
	h->set_translation(Vector3(1, 0, 0));
	frame();
	EXPECT_EQ(journal, std::vector<std::string>({ "H:xform", "X:xform", "Qc:exit_tree", "Qc:exit_world", "Q:exit_tree", "Q:exit_world" }));

	Recorder *d = recorder("D");
	root()->add_child(d);
	memdelete(d); // queued by entering
	journal.clear();
	frame();
	EXPECT_TRUE(journal.empty());
	EXPECT_EQ(tree->xform_change_list.first(), nullptr);
}
