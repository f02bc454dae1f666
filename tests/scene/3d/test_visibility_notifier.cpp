// The 3D visibility notifier and enabler: enter and exit sequences with two
// current cameras moving through a generated scene, compared each frame with
// a brute-force frustum-box test, the signal order on one notifier, and an
// enabler pausing an AnimationPlayer and freezing RigidBodies off screen.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/scene/resources/visibility_log.h"
#include "tests/support/report_capture.h"

namespace {

/* The box is outside when its nearest corner is over one plane. */
bool box_in_frustum(const AABB &p_box, const Vector<Plane> &p_planes) {
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		Vector3 corner;
		for (int a = 0; a < 3; a++)
			corner[a] = p.normal[a] > 0 ? p_box.pos[a] : p_box.pos[a] + p_box.size[a];
		if (p.is_point_over(corner))
			return false;
	}
	return true;
}

class VisibilityTest : public Scene3DTest {
protected:
	VisibilityLog *log = nullptr;
	void SetUp() override {
		Scene3DTest::SetUp();
		ObjectTypeDB::register_type<VisibilityLog>();
		log = memnew(VisibilityLog);
		root()->set_rect(Rect2(0, 0, 200, 100));
	}
	void TearDown() override {
		tree->finish();
		memdelete(log);
		Scene3DTest::TearDown();
	}
	uint64_t frame_number = 0;
	/* One idle frame, then the indexer's pass of a new frame number. */
	void frame(float p_delta = 0.01) {
		MessageQueue::get_singleton()->flush();
		tree->idle(p_delta);
		world()->_update(++frame_number);
	}
};

using Lines = std::vector<std::string>;

TEST_F(VisibilityTest, TwoMovingCamerasAgreeWithBruteForce) {
	Viewport *second = memnew(Viewport); // shows the same world
	second->set_rect(Rect2(0, 0, 100, 100));
	root()->add_child(second);
	Camera *cams[2] = { memnew(Camera), memnew(Camera) };
	root()->add_child(cams[0]);
	second->add_child(cams[1]);
	log->names[cams[0]] = "0";
	log->names[cams[1]] = "1";
	ASSERT_TRUE(cams[0]->is_current());
	ASSERT_TRUE(cams[1]->is_current());

	std::mt19937 rng(108);
	std::uniform_real_distribution<float> pos(-40, 40);
	std::vector<VisibilityNotifier *> notifiers;
	std::map<std::string, VisibilityNotifier *> by_name;
	for (int i = 0; i < 150; i++) {
		VisibilityNotifier *n = memnew(VisibilityNotifier);
		n->set_aabb(AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1 + i % 3, 1)));
		n->set_translation(Vector3(pos(rng), pos(rng), pos(rng)));
		std::string name = "n" + std::to_string(i);
		log->watch(n, name, "enter_camera", "exit_camera");
		by_name[name] = n;
		root()->add_child(n);
		notifiers.push_back(n);
	}

	std::set<std::pair<VisibilityNotifier *, Camera *>> seen;
	for (int f = 0; f < 40; f++) {
		for (int c = 0; c < 2; c++) {
			Transform t;
			t.basis = Matrix3(Vector3(0, 1, 0), 0.16 * f + 2.0 * c);
			t.origin = Vector3(c * 5, 0, 0);
			cams[c]->set_transform(t);
		}
		if (f % 5 == 0)
			notifiers[f]->set_translation(Vector3(pos(rng), pos(rng), pos(rng)));
		frame();
		for (const std::string &line : log->take()) {
			size_t mark = line.find_first_of("+-");
			VisibilityNotifier *n = by_name[line.substr(0, mark)];
			Camera *cam = cams[line.substr(mark + 1) == "1"];
			if (line[mark] == '+')
				EXPECT_TRUE(seen.insert({ n, cam }).second) << line;
			else
				EXPECT_EQ(seen.erase({ n, cam }), 1u) << line;
		}
		std::set<std::pair<VisibilityNotifier *, Camera *>> expected;
		for (Camera *cam : cams) {
			Vector<Plane> planes = cam->get_frustum();
			for (VisibilityNotifier *n : notifiers) {
				if (box_in_frustum(n->get_global_transform().xform(n->get_aabb()), planes))
					expected.insert({ n, cam });
			}
		}
		ASSERT_EQ(seen, expected) << "frame " << f;
		for (VisibilityNotifier *n : notifiers) {
			bool any = expected.count({ n, cams[0] }) || expected.count({ n, cams[1] });
			EXPECT_EQ(n->is_on_screen(), any);
		}
	}
	for (VisibilityNotifier *n : notifiers)
		memdelete(n);
	memdelete(second);
}

TEST_F(VisibilityTest, SignalOrderOnOneNotifier) {
	Camera *cam = memnew(Camera);
	root()->add_child(cam);
	log->names[cam] = "cam";
	VisibilityNotifier *n = memnew(VisibilityNotifier);
	n->set_translation(Vector3(0, 0, -10));
	log->watch(n, "n", "enter_camera", "exit_camera");
	Vector<Variant> screen_in, screen_out;
	screen_in.push_back(Variant(static_cast<Object *>(nullptr)));
	screen_in.push_back(String("n"));
	screen_in.push_back(String("[screen"));
	screen_out = screen_in;
	screen_out.set(2, String("]screen"));
	n->connect("enter_screen", log, "_seen", screen_in);
	n->connect("exit_screen", log, "_seen", screen_out);
	root()->add_child(n);
	frame();
	EXPECT_EQ(log->take(), Lines({ "n[screen", "n+cam" }));
	EXPECT_TRUE(n->is_on_screen());

	n->set_aabb(n->get_aabb()); // same box: nothing
	n->set_translation(Vector3(0, 0, 10));
	EXPECT_EQ(log->take(), Lines()); // nothing until the next pass
	frame();
	EXPECT_EQ(log->take(), Lines({ "n-cam", "n]screen" }));

	ReportCapture reports;
	n->_exit_camera(cam);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !cameras.has(p_camera) ' is true." }));
	memdelete(n);
	memdelete(cam);
}

/* A RigidBody in one of its modes, and whether it is able to sleep. */
RigidBody *body(RigidBody::Mode p_mode, bool p_can_sleep) {
	RigidBody *b = memnew(RigidBody);
	b->set_mode(p_mode);
	b->set_can_sleep(p_can_sleep);
	return b;
}

TEST_F(VisibilityTest, EnablerPausesAndFreezesItsSceneOffScreen) {
	Node *scene = memnew(Spatial);
	AnimationPlayer *player = memnew(AnimationPlayer);
	RigidBody *character = body(RigidBody::MODE_CHARACTER, true);
	RigidBody *awake = body(RigidBody::MODE_RIGID, false);
	RigidBody *sleeper = body(RigidBody::MODE_RIGID, true);
	RigidBody *kinematic = body(RigidBody::MODE_KINEMATIC, false);
	Node *sub = memnew(Node);
	sub->set_filename("res://sub.tscn");
	AnimationPlayer *sub_player = memnew(AnimationPlayer);
	sub->add_child(sub_player);
	for (Node *n : std::initializer_list<Node *>{ player, character, awake, sleeper, kinematic, sub })
		scene->add_child(n);
	VisibilityEnabler *enabler = memnew(VisibilityEnabler);
	enabler->set_translation(Vector3(0, 0, -10));
	scene->add_child(enabler);

	root()->add_child(scene);
	EXPECT_FALSE(player->is_active());
	EXPECT_TRUE(character->is_sleeping());
	EXPECT_TRUE(awake->is_sleeping());
	EXPECT_FALSE(sleeper->is_sleeping());
	EXPECT_FALSE(kinematic->is_sleeping());
	EXPECT_TRUE(sub_player->is_active());

	Camera *cam = memnew(Camera);
	root()->add_child(cam);
	frame();
	EXPECT_TRUE(enabler->is_on_screen());
	EXPECT_TRUE(player->is_active());
	EXPECT_FALSE(character->is_sleeping());

	cam->set_translation(Vector3(0, 0, -30)); // the box is behind it now
	frame();
	EXPECT_FALSE(enabler->is_on_screen());
	EXPECT_FALSE(player->is_active());
	EXPECT_TRUE(awake->is_sleeping());

	{
		ReportCapture reports;
		scene->remove_child(player); // leaves while off: switched on and forgotten
		EXPECT_TRUE(player->is_active());
		EXPECT_FALSE(player->is_connected("exit_tree", enabler, "_node_removed"));
		EXPECT_TRUE(reports.empty());
		memdelete(player);
	}

	root()->remove_child(scene); // the enabler leaves off screen: everything back on
	EXPECT_FALSE(character->is_sleeping());
	EXPECT_FALSE(awake->is_sleeping());
	EXPECT_FALSE(character->is_connected("exit_tree", enabler, "_node_removed"));

	ReportCapture reports;
	enabler->set_enabler(2, false);
	EXPECT_FALSE(enabler->is_enabler_enabled(-1));
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_enabler out of size (ENABLER_MAX).", "Index p_enabler out of size (ENABLER_MAX)." }));
	reports.clear();

	enabler->set("enabler/pause_animations", false);
	EXPECT_FALSE(enabler->is_enabler_enabled(VisibilityEnabler::ENABLER_PAUSE_ANIMATIONS));
	AnimationPlayer *late = memnew(AnimationPlayer);
	scene->add_child(late);
	root()->add_child(scene);
	EXPECT_TRUE(late->is_active()); // not taken any more
	EXPECT_TRUE(character->is_sleeping());
	memdelete(scene);
	memdelete(cam);
}

/* The enabler hears of a collected node's exit through a one-shot
 * connection, which a script may cut (or an emission pass over an enabler
 * whose deletion waits): a collected node freed then is passed over. */
TEST_F(VisibilityTest, EnablerPassesOverACollectedNodeFreedUnheard) {
	Node *scene = memnew(Spatial);
	AnimationPlayer *player = memnew(AnimationPlayer);
	scene->add_child(player);
	VisibilityEnabler *enabler = memnew(VisibilityEnabler);
	scene->add_child(enabler);
	root()->add_child(scene);
	EXPECT_FALSE(player->is_active());

	player->disconnect("exit_tree", enabler, "_node_removed");
	memdelete(player);
	Camera *cam = memnew(Camera);
	root()->add_child(cam);
	frame(); // on screen: the freed player is not switched on
	EXPECT_TRUE(enabler->is_on_screen());
	ReportCapture reports;
	root()->remove_child(scene); // nor on leaving
	EXPECT_TRUE(reports.empty());
	memdelete(scene);
	memdelete(cam);
}

} // namespace
