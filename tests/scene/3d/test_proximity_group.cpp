// ProximityGroup: the cell names a node joins (rounding, fractional and
// zero radii), the groups two nodes share across cell borders, the
// broadcasts they receive in both dispatch modes, the stale sweep, leaving
// the tree, and the cell size refusing values that are not positive and finite.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scene/3d/proximity_group.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* A parent that counts the "ping" calls and the one-argument emissions it hears. */
class PingSpatial : public Spatial {
	OBJ_TYPE(PingSpatial, Spatial);

public:
	int pings = 0;
	int heard_names = 0;
	void ping(const Variant &p_arg) {
		(void)p_arg;
		pings++;
	}
	void heard(const String &p_name) { heard_names += p_name == "ping"; }
	static void _bind_methods() {
		ObjectTypeDB::bind_method("ping", &PingSpatial::ping);
		ObjectTypeDB::bind_method("heard", &PingSpatial::heard);
	}
};

class ProximityGroupTest : public Scene3DTest {
protected:
	void SetUp() override {
		Scene3DTest::SetUp();
		ObjectTypeDB::register_type<PingSpatial>();
	}
	/* A group node under a fresh PingSpatial at the position, in the tree. */
	ProximityGroup *place(const Vector3 &p_pos, const Vector3 &p_radius = Vector3(1, 1, 1)) {
		PingSpatial *parent = memnew(PingSpatial);
		ProximityGroup *g = memnew(ProximityGroup);
		g->set_group_name("g");
		g->set_grid_radius(p_radius);
		parent->add_child(g);
		g->set_translation(p_pos);
		root()->add_child(parent);
		settle();
		return g;
	}
	void settle() {
		MessageQueue::get_singleton()->flush();
		tree->idle(0.01);
	}
	static std::set<std::string> groups(const ProximityGroup *p_group) {
		std::set<std::string> out;
		Vector<StringName> names = p_group->get_current_groups();
		for (int i = 0; i < names.size(); i++)
			out.insert(String(names[i]).utf8().get_data());
		return out;
	}
	static int shared(const ProximityGroup *p_a, const ProximityGroup *p_b) {
		std::set<std::string> a = groups(p_a), b = groups(p_b);
		int n = 0;
		for (const std::string &name : a)
			n += int(b.count(name));
		return n;
	}
	void remove(ProximityGroup *p_group) { memdelete(p_group->get_parent()); }
};

struct CellRow {
	const char *what;
	Vector3 pos;
	Vector3 radius;
	std::set<std::string> names;
};

TEST_F(ProximityGroupTest, CellNames) {
	// An axis of radius 0 gives its own cell and an empty component.
	const CellRow rows[] = {
		{ "a scaled 0.5 falls in cell 1", Vector3(0.5, 0, 0), Vector3(0, 0, 0.5), { "g|1|0|0", "g|1||0", "g||0|0", "g|||0" } },
		{ "-0.5 in cell -1 and 0.49 in 0", Vector3(-0.5, 0.49, 0), Vector3(0, 0, 0.5), { "g|-1|0|0", "g|-1||0", "g||0|0", "g|||0" } },
		{ "radius 1.5 at cell 0 spans -1 to 1", Vector3(0, 0, 0), Vector3(1.5, 0, 0), { "g|-1|0|0", "g|0|0|0", "g|1|0|0", "g|-1|0|", "g|0|0|", "g|1|0|", "g|-1||0", "g|0||0", "g|1||0", "g|-1||", "g|0||", "g|1||" } },
		{ "radius 0.5 at cell 2 gives 1 and 2", Vector3(0, 0, 2), Vector3(0, 0, 0.5), { "g|0|0|1", "g|0|0|2", "g|0||1", "g|0||2", "g||0|1", "g||0|2", "g|||1", "g|||2" } },
		{ "a radius of -1 yields no names", Vector3(0, 0, 2), Vector3(-1, -1, 0.5), {} },
	};
	for (const CellRow &row : rows) {
		ProximityGroup *g = place(row.pos, row.radius);
		EXPECT_EQ(groups(g), row.names) << row.what;
		remove(g);
	}
}

TEST_F(ProximityGroupTest, SharedGroupsAcrossCellBorders) {
	ProximityGroup *a = place(Vector3(0, 0, 0));
	EXPECT_EQ(groups(a).size(), 27u);
	ProximityGroup *same = place(Vector3(0.4, -0.4, 0.2));
	ProximityGroup *two = place(Vector3(2, 0, 0));
	ProximityGroup *three = place(Vector3(0, 0, -3));
	EXPECT_EQ(shared(a, same), 27);
	EXPECT_EQ(shared(a, two), 9);
	EXPECT_EQ(shared(a, three), 0);

	PingSpatial *pa = a->get_parent()->cast_to<PingSpatial>();
	PingSpatial *psame = same->get_parent()->cast_to<PingSpatial>();
	PingSpatial *ptwo = two->get_parent()->cast_to<PingSpatial>();
	PingSpatial *pthree = three->get_parent()->cast_to<PingSpatial>();
	a->broadcast("ping", 5);
	EXPECT_EQ(pa->pings, 0); // queued until the flush
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(pa->pings, 27);
	EXPECT_EQ(psame->pings, 27);
	EXPECT_EQ(ptwo->pings, 9);
	EXPECT_EQ(pthree->pings, 0);

	// Moving away drops the old names, but the node stays in those groups.
	two->set_translation(Vector3(40, 0, 0));
	settle();
	EXPECT_EQ(shared(a, two), 0);
	a->broadcast("ping", 1);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(ptwo->pings, 18);
	two->broadcast("ping", 1);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(pa->pings, 54);

	for (ProximityGroup *g : { a, same, two, three })
		remove(g);
}

TEST_F(ProximityGroupTest, SignalModeZeroRadiusAndLeavingTheTree) {
	ProximityGroup *a = place(Vector3(0, 0, 0));
	a->set_dispatch_mode(1);
	ProximityGroup *b = place(Vector3(0, 0, 0));
	PingSpatial *pa = a->get_parent()->cast_to<PingSpatial>();
	a->connect("broadcast", pa, "heard");
	a->set_grid_radius(Vector3(0, 0, 0));
	a->set_translation(Vector3(10, 0, 0)); // frozen: keeps its groups
	settle();
	EXPECT_EQ(shared(a, b), 27);
	b->broadcast("ping", Variant());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(pa->pings, 0); // mode 1 emits instead of calling the parent
	EXPECT_EQ(pa->heard_names, 27); // with the name alone for a nil parameter

	Node *parent = a->get_parent();
	parent->remove_child(a);
	EXPECT_TRUE(groups(a).empty());
	a->broadcast("ping", 1);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(b->get_parent()->cast_to<PingSpatial>()->pings, 27); // only b's own broadcast
	memdelete(a);
	memdelete(parent);
	remove(b);

	ProximityGroup *never = place(Vector3(0, 0, 0), Vector3(0, 0, 0));
	EXPECT_TRUE(groups(never).empty());
	remove(never);
}

TEST_F(ProximityGroupTest, StaleSweepDropsMoreThanOneBatch) {
	ProximityGroup *g = place(Vector3(0, 0, 0), Vector3(2, 2, 2));
	EXPECT_EQ(groups(g).size(), 125u);
	g->set_translation(Vector3(100, 100, 100));
	settle();
	std::set<std::string> now = groups(g);
	EXPECT_EQ(now.size(), 125u);
	EXPECT_EQ(now.count("g|100|100|100"), 1u);
	remove(g);
}

TEST_F(ProximityGroupTest, CellSizeIsPositiveAndFinite) {
	ProximityGroup *g = memnew(ProximityGroup);
	EXPECT_EQ(g->get_grid_cell_size(), 1.0);
	ReportCapture reports;
	for (real_t bad : { real_t(0), real_t(-2), real_t(INFINITY), real_t(NAN) })
		g->set_grid_cell_size(bad);
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(g->get_grid_cell_size(), 1.0);
	g->set_grid_cell_size(4);
	g->set_translation(Vector3(6, 0, 0));
	root()->add_child(g);
	settle();
	EXPECT_EQ(groups(g).count("g|2|0|0"), 0u); // no group name set: "" prefix
	EXPECT_EQ(groups(g).count("|2|0|0"), 1u);
	memdelete(g);
}

} // namespace
