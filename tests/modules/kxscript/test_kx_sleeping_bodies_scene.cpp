/* Rigid bodies that may sleep, in 2D and 3D, run through the scene tree over
 * the real physics servers: a stored scene's crate (its flag left to the
 * default) and a restless body (stored unable to sleep), and beside them a
 * body made in code with the default flag and one made in code unable to
 * sleep. Resting on the floor, the ones that may sleep fall asleep, made in
 * code or loaded, and the server's flag agrees with the node's for every one;
 * saved as text and loaded again, each keeps its flag. Bodies made in code
 * never slept before: the server's body starts unable to sleep and the node
 * did not send its flag. The scenes live in tests/scene/{2d,3d}/sleeping_scene. */
#include <gtest/gtest.h>

#include <string>

#include "core/io/resource_saver.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"

namespace {

/* What differs between the twins. */
struct Bodies2D {
	typedef RigidBody2D Body;
	static const char *folder() { return "tests/scene/2d/sleeping_scene"; }
	/* A body in slot p_slot along the floor, where the scene's crate is slot 0. */
	static Body *make(int p_slot) {
		Body *b = memnew(RigidBody2D);
		Ref<RectangleShape2D> box = memnew(RectangleShape2D);
		box->set_extents(Vector2(10, 10));
		b->add_shape(box);
		b->set_pos(Vector2(p_slot * 100, 0));
		return b;
	}
	static bool server_can_sleep(Body *p_body) { return Physics2DServer::get_singleton()->body_get_state(p_body->get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP); }
	static void flush_queries() { Physics2DServer::get_singleton()->flush_queries(); }
	static void step(float p_step) { Physics2DServer::get_singleton()->step(p_step); }
};

struct Bodies3D {
	typedef RigidBody Body;
	static const char *folder() { return "tests/scene/3d/sleeping_scene"; }
	static Body *make(int p_slot) {
		Body *b = memnew(RigidBody);
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(0.5, 0.5, 0.5));
		b->add_shape(box);
		b->set_translation(Vector3(p_slot * 5, 2, 0));
		return b;
	}
	static bool server_can_sleep(Body *p_body) { return PhysicsServer::get_singleton()->body_get_state(p_body->get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP); }
	static void flush_queries() { PhysicsServer::get_singleton()->flush_queries(); }
	static void step(float p_step) { PhysicsServer::get_singleton()->step(p_step); }
};

template <class T>
class KXSleepingBodiesSceneTest : public KXTreeSceneTest {
protected:
	typedef typename T::Body Body;

	void SetUp() override {
		open_scene_project();
		copy_into_project(T::folder(), { "sleeping_scene.tscn" });
		start_tree();
		add_main("res://sleeping_scene.tscn");
	}
	void run(int p_frames) {
		for (int i = 0; i < p_frames; i++) {
			T::flush_queries();
			tree->iteration(1.0f / 60);
			T::step(1.0f / 60);
			MessageQueue::get_singleton()->flush();
		}
	}
	/* The lines of p_text's section for the node p_name. */
	static std::string section(const std::string &p_text, const char *p_name) {
		const size_t at = p_text.find(std::string("[node name=\"") + p_name + "\"");
		if (at == std::string::npos)
			return std::string();
		return p_text.substr(at, p_text.find("[node ", at + 1) - at);
	}
};

typedef testing::Types<Bodies2D, Bodies3D> Twins;
TYPED_TEST_SUITE(KXSleepingBodiesSceneTest, Twins);

} // namespace

TYPED_TEST(KXSleepingBodiesSceneTest, BodiesThatMaySleepSleepMadeInCodeOrLoaded) {
	typedef typename TypeParam::Body Body;
	Body *debris = TypeParam::make(-1);
	debris->set_name("Debris");
	Body *awake = TypeParam::make(2);
	awake->set_name("Awake");
	awake->set_can_sleep(false);
	for (Body *b : { debris, awake }) {
		this->main->add_child(b);
		b->set_owner(this->main);
	}
	const struct Row {
		const char *name;
		bool can_sleep;
	} rows[] = { { "Crate", true }, { "Restless", false }, { "Debris", true }, { "Awake", false } };

	this->run(300);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Body *b = this->template node<Body>(row.name);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->is_able_to_sleep(), row.can_sleep);
		EXPECT_EQ(TypeParam::server_can_sleep(b), row.can_sleep);
		EXPECT_EQ(b->is_sleeping(), row.can_sleep);
	}

	// Saved as text and loaded again, each keeps its flag, and so does its
	// new server body.
	Ref<PackedScene> again = memnew(PackedScene);
	ASSERT_EQ(again->pack(this->main), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
	const std::string text = this->tmp.read("project/again.tscn");
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string lines = this->section(text, row.name);
		ASSERT_FALSE(lines.empty());
		EXPECT_NE(lines.find(row.can_sleep ? "can_sleep = true" : "can_sleep = false"), std::string::npos) << lines;
	}
	Ref<PackedScene> loaded = ResourceLoader::load("res://again.tscn");
	ASSERT_TRUE(loaded.is_valid());
	Node *copy = loaded->instance(false);
	ASSERT_NE(copy, nullptr);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Body *b = copy->get_node(NodePath(row.name))->template cast_to<Body>();
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->is_able_to_sleep(), row.can_sleep);
		EXPECT_EQ(TypeParam::server_can_sleep(b), row.can_sleep);
	}
	memdelete(copy);
}
