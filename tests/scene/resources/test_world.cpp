// The 3D world: its server objects and settings, its environment, and the
// visibility indexer's exact call sequences over cameras and notifiers in a
// running tree (frame gating, enter and exit orders, two cameras, removals,
// callbacks that free notifiers or the camera) and its misuse reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/camera.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/resources/visibility_log.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

/* The six planes of an axis-aligned box, normals outward. */
Vector<Plane> box_planes(const Vector3 &p_min, const Vector3 &p_max) {
	// Each face is a plane with a normal and a distance, where points beyond the distance are
	// outside. The lower faces negate both: for p_min.x = 90 the plane is (-1, 0, 0) at -90, and a
	// point at x = 80 gives -80, which is greater than -90 and so outside.
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_max.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), -p_min.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_max.y));
	planes.push_back(Plane(Vector3(0, -1, 0), -p_min.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_max.z));
	planes.push_back(Plane(Vector3(0, 0, -1), -p_min.z));
	return planes;
}

// The boxes are chosen along x: INSIDE covers -1 to 1 and OUTSIDE 99 to 101, so NEAR_ORIGIN (-10
// to 10) holds just the first and FAR_AWAY (90 to 110) just the second.
#define NEAR_ORIGIN box_planes(Vector3(-10, -10, -10), Vector3(10, 10, 10))
#define FAR_AWAY box_planes(Vector3(90, -10, -10), Vector3(110, 10, 10))
const AABB INSIDE = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
const AABB OUTSIDE = AABB(Vector3(99, -1, -1), Vector3(2, 2, 2));

/* A running tree whose root shows `world`, with the log attached. */
class WorldIndexerTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	// Set when no queue existed yet, and then freed by this fixture; a queue made elsewhere is
	// left alone.
	MessageQueue *own_queue = nullptr;
	Ref<World> world;
	VisibilityLog *log = nullptr;
	uint64_t frame = 0;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<VisibilityLog>();
		tree = memnew(SceneTree);
		tree->init();
		world = Ref<World>(memnew(World));
		root()->set_world(world);
		log = memnew(VisibilityLog);
	}
	void TearDown() override {
		log->on_line = nullptr; // its captures are gone with the test body
		// The tree goes before the log, as its nodes may still report to the log while they leave.
		// The flush further down delivers what is still queued while the queue exists.
		tree->finish();
		memdelete(tree);
		world.unref();
		memdelete(log);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }

	Camera *add_camera(Node *p_parent, const std::string &p_name, const Vector<Plane> &p_planes) {
		Camera *c = memnew(Camera);
		c->set_frustum(p_planes);
		// Named before it enters the tree, since the lines in the log carry this name. The first
		// camera of a viewport becomes current by itself, as the first test checks.
		log->names[c] = p_name;
		p_parent->add_child(c);
		return c;
	}
	VisibilityNotifier *add_notifier(const std::string &p_name, const AABB &p_box) {
		VisibilityNotifier *n = memnew(VisibilityNotifier);
		n->set_aabb(p_box);
		log->watch(n, p_name, "enter_camera", "exit_camera");
		root()->add_child(n);
		return n;
	}
	// Counts up first, so each call brings a new frame number and the pass is not skipped.
	void pass() { world->_update(++frame); }
	/* The lines "<name><kind><seer>" of the objects, in address order. */
	template <class T>
	std::vector<std::string> in_address_order(std::vector<T *> p_objects, const std::string &p_kind, const std::string &p_seer) {
		// The indexer exits notifiers in the order of their addresses, which need not be the order
		// of creation, so the expected lines are sorted the same way.
		std::sort(p_objects.begin(), p_objects.end());
		std::vector<std::string> out;
		for (T *o : p_objects)
			out.push_back(log->names[o] + p_kind + p_seer);
		return out;
	}
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(WorldIndexerTest, PassRunsOncePerNewFrameNumberAndOnlyForChanges) {
	Camera *cam = add_camera(root(), "cam", NEAR_ORIGIN);
	EXPECT_EQ(root()->get_camera(), cam);
	VisibilityNotifier *a = add_notifier("A", INSIDE);

	world->_update(0); // a fresh indexer has seen frame 0 already
	EXPECT_EQ(log->take(), Lines());
	world->_update(1);
	EXPECT_EQ(log->take(), Lines({ "A+cam" }));
	EXPECT_TRUE(a->is_on_screen());

	a->set_aabb(OUTSIDE);
	world->_update(1); // same number: nothing, even though A moved
	EXPECT_EQ(log->take(), Lines());
	// The move made during frame 1 was kept, not lost: the next new number acts on it.
	world->_update(2);
	EXPECT_EQ(log->take(), Lines({ "A-cam" }));

	a->set_aabb(INSIDE);
	world->_update(3);
	EXPECT_EQ(log->take(), Lines({ "A+cam" }));
	cam->set_frustum(NEAR_ORIGIN); // a camera update recomputes, but A stays inside
	world->_update(4);
	EXPECT_EQ(log->take(), Lines());
}

TEST_F(WorldIndexerTest, EntersComeBeforeExitsAndExitsFollowIdentityOrder) {
	Camera *cam = add_camera(root(), "cam", NEAR_ORIGIN);
	std::vector<VisibilityNotifier *> near, far;
	for (const char *name : { "A", "B", "C" })
		near.push_back(add_notifier(name, INSIDE));
	for (const char *name : { "D", "E", "F" })
		far.push_back(add_notifier(name, OUTSIDE));
	pass();
	Lines first = log->take();
	EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), std::set<std::string>({ "A+cam", "B+cam", "C+cam" }));

	// One camera update changes all six: D, E and F come into the frustum and A, B and C drop out
	// of it.
	cam->set_frustum(FAR_AWAY);
	pass();
	Lines second = log->take();
	ASSERT_EQ(second.size(), 6u);
	EXPECT_EQ(std::set<std::string>(second.begin(), second.begin() + 3), std::set<std::string>({ "D+cam", "E+cam", "F+cam" }));
	EXPECT_EQ(Lines(second.begin() + 3, second.end()), in_address_order(near, "-", "cam"));
}

TEST_F(WorldIndexerTest, TwoCamerasInIdentityOrderAndARemovalSeenTwiceExitsAtOnce) {
	Viewport *inner = memnew(Viewport);
	root()->add_child(inner);
	inner->set_world(world); // a world shown by the parent too is accepted
	Camera *outer_cam = add_camera(root(), "outer", NEAR_ORIGIN);
	Camera *inner_cam = add_camera(inner, "inner", NEAR_ORIGIN);
	EXPECT_EQ(inner->get_camera(), inner_cam);
	std::vector<Camera *> cams = { outer_cam, inner_cam };
	// A notifier hears of its cameras in address order. Sorting here makes the expected lines
	// right wherever the allocator put the two.
	std::sort(cams.begin(), cams.end());

	VisibilityNotifier *a = add_notifier("A", INSIDE);
	pass();
	EXPECT_EQ(log->take(), Lines({ "A+" + log->names[cams[0]], "A+" + log->names[cams[1]] }));

	root()->remove_child(a); // exits at once, in camera order, before any pass
	EXPECT_EQ(log->take(), Lines({ "A-" + log->names[cams[0]], "A-" + log->names[cams[1]] }));
	memdelete(a);
	pass();
	EXPECT_EQ(log->take(), Lines());
}

TEST_F(WorldIndexerTest, RemovingACameraExitsAtOnceAndReAddingEntersAtTheNextPass) {
	Camera *cam = add_camera(root(), "cam", NEAR_ORIGIN);
	std::vector<VisibilityNotifier *> both = { add_notifier("A", INSIDE), add_notifier("B", INSIDE) };
	pass();
	log->take();

	cam->clear_current(); // no longer current: the world forgets it
	EXPECT_EQ(root()->get_camera(), nullptr);
	EXPECT_EQ(log->take(), in_address_order(both, "-", "cam"));
	pass();
	EXPECT_EQ(log->take(), Lines());

	cam->make_current();
	// Becoming current brings the camera back to the world but sends nothing; the enters wait for
	// the next pass.
	EXPECT_EQ(log->take(), Lines());
	pass();
	Lines again = log->take();
	EXPECT_EQ(std::set<std::string>(again.begin(), again.end()), std::set<std::string>({ "A+cam", "B+cam" }));
}

TEST_F(WorldIndexerTest, CallbacksThatFreeAnotherNotifierOrTheCameraReachNoFreedObject) {
	Camera *cam = add_camera(root(), "cam", NEAR_ORIGIN);
	VisibilityNotifier *a = add_notifier("A", INSIDE);
	VisibilityNotifier *b = add_notifier("B", INSIDE);
	int fired = 0;
	log->on_line = [&](const std::string &p_line) {
		// Which notifier is told first is not fixed, so the callback works out the other one from
		// the line's first letter.
		VisibilityNotifier *other = p_line[0] == 'A' ? b : a;
		// Acts on the first line alone: fired is 0 then and 1 or more afterwards, which keeps a
		// later line from freeing anything again.
		if (fired++)
			return;
		memdelete(other); // leaves the tree and the world
	};
	pass();
	Lines lines = log->take();
	ASSERT_EQ(lines.size(), 1u); // the freed one was on the list, and was skipped
	VisibilityNotifier *kept = lines[0][0] == 'A' ? a : b;

	// The camera freed from the first enter: everything it saw (the new one
	// and the one about to leave) exits at once, and the rest of its part of
	// the pass is dropped.
	VisibilityNotifier *c = add_notifier("C", INSIDE);
	VisibilityNotifier *d = add_notifier("D", INSIDE);
	// The coming pass now has three changes for the camera: C and D enter and the kept one leaves.
	kept->set_aabb(OUTSIDE);
	fired = 0;
	log->on_line = [&](const std::string &) {
		if (fired++)
			return;
		memdelete(cam);
	};
	pass();
	lines = log->take();
	// One enter, then the exits of that notifier and of the kept one. The second enter is dropped,
	// since its camera is gone.
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0][1], '+');
	VisibilityNotifier *first = lines[0][0] == 'C' ? c : d;
	EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), in_address_order(std::vector<VisibilityNotifier *>({ first, kept }), "-", "cam"));
	// One of the two entered and was exited again, the other was not told of the camera at all;
	// neither may count as visible.
	EXPECT_FALSE(c->is_on_screen());
	EXPECT_FALSE(d->is_on_screen());
}

TEST_F(WorldIndexerTest, MisuseIsReportedWithTheFunctionAndChangesNothing) {
	Ref<World> w = Ref<World>(memnew(World));
	VisibilityNotifier *n = memnew(VisibilityNotifier);
	Camera *c = memnew(Camera);
	struct Row {
		std::function<void()> call;
		const char *function;
		const char *text;
	} rows[] = {
		{ [&] { w->_register_notifier(n, INSIDE); }, "_notifier_add", "Condition ' notifiers.has(p_notifier) ' is true." },
		{ [&] { w->_update_notifier(nullptr, INSIDE); }, "_notifier_update", "Condition ' !E ' is true." },
		{ [&] { w->_remove_notifier(nullptr); }, "_notifier_remove", "Condition ' !E ' is true." },
		{ [&] { w->_register_camera(c); }, "_add_camera", "Condition ' cameras.has(p_camera) ' is true." },
		{ [&] { w->_update_camera(nullptr); }, "_update_camera", "Condition ' !E ' is true." },
		{ [&] { w->_remove_camera(nullptr); }, "_remove_camera", "Condition ' !cameras.has(p_camera) ' is true." },
	};
	// The calls in the table run later, in the loop, so the two add rows meet an object already
	// registered here.
	w->_register_notifier(n, INSIDE);
	w->_register_camera(c);
	for (const Row &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.function;
		// The report names the indexer's inner function, which can differ from the World method
		// called: _register_notifier reports as _notifier_add.
		EXPECT_EQ(capture.last().function, row.function);
		EXPECT_EQ(capture.last().file, "scene/resources/world.cpp");
		EXPECT_EQ(capture.last().error, row.text);
	}
	{
		ReportCapture capture;
		// Both removals pass without a report, which shows the refused calls left the first
		// registrations in place.
		w->_remove_camera(c);
		w->_remove_notifier(n);
		EXPECT_TRUE(capture.empty());
	}
	// Deleted after their removal from the world, since w still exists here and would otherwise
	// hold pointers to freed nodes.
	memdelete(n);
	memdelete(c);
}

TEST(World, ConstructionMakesItsSpacesWithTheDefaultSettingsAndFreesThem) {
	SceneServers *s = scene_servers();
	s->clear_calls();
	World *w = memnew(World);
	std::vector<std::string> physics = s->physics.rec.names();
	EXPECT_EQ(physics, std::vector<std::string>({ "space_create", "space_set_active", "area_set_param", "area_set_param", "area_set_param", "area_set_param" }));
	const std::vector<RecordedCall> &pc = s->physics.rec.calls;
	ASSERT_EQ(pc.size(), 6u);
	EXPECT_EQ(pc[1].args, std::vector<Variant>({ w->get_space(), true }));
	// Each pair is the parameter and its value, in the order of the four area_set_param calls,
	// which start at index 2 after space_create and space_set_active.
	const Variant expected[4][2] = { { 0, 9.8 }, { 1, Vector3(0, -1, 0) }, { 5, 0.1 }, { 6, 0.1 } };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(pc[2 + i].args[0], Variant(w->get_space()));
		EXPECT_EQ(pc[2 + i].args[1], expected[i][0]);
		EXPECT_EQ(pc[2 + i].args[2], expected[i][1]);
		// Compared apart from the value, so that an equal number of another type does not pass.
		EXPECT_EQ(pc[2 + i].args[2].get_type(), expected[i][1].get_type());
	}
	EXPECT_EQ(s->visual.rec.names(), std::vector<std::string>({ "scenario_create" }));
	EXPECT_EQ(s->sound.rec.names(), std::vector<std::string>({ "space_create" }));
	EXPECT_EQ(w->get_base_extension(), "wrd");

	RID space = w->get_space(), scenario = w->get_scenario(), sound = w->get_sound_space();
	s->clear_calls();
	memdelete(w);
	ASSERT_EQ(s->physics.rec.names(), std::vector<std::string>({ "free" }));
	EXPECT_EQ(s->physics.rec.last().args[0], Variant(space));
	ASSERT_EQ(s->visual.rec.names(), std::vector<std::string>({ "free" }));
	EXPECT_EQ(s->visual.rec.last().args[0], Variant(scenario));
	ASSERT_EQ(s->sound.rec.names(), std::vector<std::string>({ "free" }));
	EXPECT_EQ(s->sound.rec.last().args[0], Variant(sound));
}

TEST(World, EnvironmentGoesToTheScenarioEveryTime) {
	register_scene_types();
	SceneServers *s = scene_servers();
	Ref<World> w = Ref<World>(memnew(World));
	Ref<Environment> env = Ref<Environment>(memnew(Environment));
	ASSERT_TRUE(env->get_rid().is_valid());
	// The second row gives the same environment again and still expects a call, and the null one
	// expects an empty RID to be sent rather than no call.
	struct Row {
		Ref<Environment> given;
		RID sent;
	} rows[] = { { env, env->get_rid() }, { env, env->get_rid() }, { Ref<Environment>(), RID() } };
	for (const Row &row : rows) {
		s->clear_calls();
		w->set_environment(row.given);
		ASSERT_EQ(s->visual.rec.names(), std::vector<std::string>({ "scenario_set_environment" }));
		EXPECT_EQ(s->visual.rec.last().args, std::vector<Variant>({ w->get_scenario(), row.sent }));
		EXPECT_EQ(w->get_environment(), row.given);
	}

	List<PropertyInfo> props;
	w->get_property_list(&props);
	bool category = false, environment = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "World" && p.usage == PROPERTY_USAGE_CATEGORY)
			category = true;
		if (p.name == "environment") {
			environment = true;
			EXPECT_EQ(p.type, Variant::OBJECT);
			EXPECT_EQ(p.hint, PROPERTY_HINT_RESOURCE_TYPE);
			EXPECT_EQ(p.hint_string, "Environment");
			EXPECT_EQ(p.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_TRUE(category);
	EXPECT_TRUE(environment);
}

TEST_F(WorldIndexerTest, OneCameraSeesAtMost32768NotifiersAPass) {
	add_camera(root(), "cam", NEAR_ORIGIN);
	std::vector<VisibilityNotifier *> many;
	for (int i = 0; i < 32769; i++) {
		many.push_back(memnew(VisibilityNotifier));
		// Registered straight with the world and kept out of the tree, so neither the scene nor
		// the log takes part.
		world->_register_notifier(many.back(), INSIDE);
	}
	pass();
	int seen = 0;
	for (VisibilityNotifier *n : many)
		seen += n->is_on_screen();
	// One more than the limit is registered, so 32769 - 32768 = 1 stays unseen. Which one is not
	// checked.
	EXPECT_EQ(seen, 32768);
	for (VisibilityNotifier *n : many) {
		// Removal ends visibility at once, and it comes before the delete so the world keeps no
		// pointer to a freed notifier.
		world->_remove_notifier(n);
		EXPECT_FALSE(n->is_on_screen());
		memdelete(n);
	}
}
