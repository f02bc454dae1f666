// The 3D listener: which listener of a viewport is current as listeners
// enter, leave and are freed, its "current" property, and the unscaled
// transform it hands the positional sound server.
#include <gtest/gtest.h>

#include "scene/3d/listener.h"
#include "scene/3d/position_3d.h"
#include "tests/scene/3d/scene_3d_fixture.h"

namespace {

// Puts listeners in and out of the scene's root viewport and checks which one that viewport
// reports as current after each step, then which transform the recording sound server receives.
// The tests share the fixture's root, tree and call record, so each deletes the objects it made
// before it ends.
class ListenerTest : public Scene3DTest {};

TEST_F(ListenerTest, CurrentListenerProtocol) {
	Listener *a = memnew(Listener);
	Listener *b = memnew(Listener);
	root()->add_child(a);
	root()->add_child(b); // neither wished: the first one is current
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());
	EXPECT_FALSE(bool(b->get("current")));

	b->set("current", true);
	EXPECT_EQ(root()->get_listener(), b);
	root()->remove_child(b);
	EXPECT_EQ(root()->get_listener(), a); // handed over
	root()->add_child(b);
	EXPECT_EQ(root()->get_listener(), b); // and taken again

	memdelete(b);
	EXPECT_EQ(root()->get_listener(), a);
	memdelete(a);
	EXPECT_EQ(root()->get_listener(), nullptr);

	// A listener in no tree keeps its own answer: make_current() and clear_current() take effect
	// without a viewport.
	Listener *outside = memnew(Listener);
	outside->make_current();
	EXPECT_TRUE(outside->is_current());
	outside->clear_current();
	EXPECT_FALSE(outside->is_current());
	memdelete(outside);
}

TEST_F(ListenerTest, TwoWishingListenersTheLastToEnterIsCurrent) {
	Listener *a = memnew(Listener);
	Listener *b = memnew(Listener);
	a->set("current", true);
	b->set("current", true);
	root()->add_child(a);
	root()->add_child(b);
	EXPECT_EQ(root()->get_listener(), b);
	memdelete(a);
	memdelete(b);
}

TEST_F(ListenerTest, TheSoundServerGetsAnOrthonormalBasis) {
	Listener *l = memnew(Listener);
	Transform t;
	t.basis = Matrix3(Vector3(0, 1, 0), 0.6);
	// The scale makes the node's own basis differ from the expected one, which is the 0.6 rotation
	// alone.
	t.basis.scale(Vector3(2, 2, 2));
	t.origin = Vector3(1, 2, 3);
	l->set_transform(t);
	root()->add_child(l);
	Transform heard = l->get_listener_transform();
	Matrix3 rotation(Vector3(0, 1, 0), 0.6);
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(heard.basis[r][c], rotation[r][c], 1e-5);
	EXPECT_EQ(heard.origin, Vector3(1, 2, 3));

	// The calls recorded while entering are dropped, so a match below can only come from the move.
	s->clear_calls();
	l->set_translation(Vector3(4, 5, 6));
	MessageQueue::get_singleton()->flush();
	tree->idle(0.01);
	bool sent = false;
	for (const RecordedCall &c : s->sound.rec.calls) {
		if (c.name == "listener_set_transform") {
			Transform got = c.args[1];
			// The last matching call decides, so a wrong transform sent after a right one still
			// fails the test.
			sent = got.origin == Vector3(4, 5, 6) && std::fabs(got.basis.get_axis(0).length() - 1) < 1e-5;
		}
	}
	EXPECT_TRUE(sent);
	memdelete(l);
}

TEST_F(ListenerTest, Position3DIsAPlainSpatial) {
	Object *o = ObjectTypeDB::instance("Position3D");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Position3D"), StringName("Spatial"));
	memdelete(o);
}

} // namespace
