// SoundRoomParams against the recording 3D positional-sound double: nothing
// sent outside the tree, the eleven parameters, the reverb and the force flag
// pushed in that order to the world's sound space on entering, single changes
// forwarded while bound and only stored after leaving, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/room.h"
#include "scene/audio/sound_room_params.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

// Drives a real SceneTree whose root viewport has its own World, and reads back what the recording
// sound server was sent. Each check clears the record just before the step under test and then
// compares the names and arguments of the calls, so earlier traffic never counts.
class SoundRoomParamsTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	CallRecord &rec() { return scene_servers()->sound.rec; }

	void SetUp() override {
		// A queue is made only when none exists yet, and own_queue stays null otherwise, so
		// TearDown frees just the one created here.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		// Building the tree and the world may leave calls in the record; dropping them lets a test
		// assert that it is empty.
		rec().calls.clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		// Flushed after the tree is gone but before the queue may be freed, so messages queued
		// during teardown neither outlive this test nor reach the next one.
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
};

} // namespace

TEST_F(SoundRoomParamsTest, PushesToTheWorldSpaceAndForwards) {
	SoundRoomParams *p = memnew(SoundRoomParams);
	EXPECT_EQ(p->get_reverb_mode(), SoundRoomParams::REVERB_HALL);
	EXPECT_EQ(p->get_param(SoundRoomParams::PARAM_ATTENUATION_HF_CUTOFF), 5000.0f);
	EXPECT_EQ(p->get_param(SoundRoomParams::PARAM_ATTENUATION_HF_FLOOR_DB), -24.0f);
	EXPECT_EQ(p->get_param(SoundRoomParams::PARAM_ATTENUATION_REVERB_SCALE), 0.0f);
	// These three values differ from what the node would otherwise send, so finding them in the
	// pushed calls below shows that they were stored while unbound.
	p->set_param(SoundRoomParams::PARAM_DOPPLER_FACTOR, 2);
	p->set_reverb_mode(SoundRoomParams::REVERB_SMALL);
	p->set_force_params_to_all_sources(true);
	EXPECT_TRUE(rec().calls.empty());

	Node *holder = memnew(Node);
	// The holder is in the tree before the node is added to it, so the whole push happens inside
	// add_child(p). Being a plain Node, it doesn't end the walk up to the root viewport.
	tree->get_root()->add_child(holder);
	holder->add_child(p);
	RID space = tree->get_root()->find_world()->get_sound_space();
	EXPECT_EQ(p->get_bound_room(), space);
	// Thirteen calls are expected: indices 0 to 10 are the parameters in enum order, 11 is the
	// reverb and 12 the force flag. The ASSERT on the names also protects the indexing that
	// follows, since a shorter record ends the test there.
	std::vector<std::string> pushed(11, "room_set_param");
	pushed.push_back("room_set_reverb");
	pushed.push_back("room_set_force_params_to_all_sources");
	ASSERT_EQ(rec().names(), pushed);
	for (int i = 0; i < 11; i++) {
		EXPECT_EQ(RID(rec().calls[i].args[0]), space);
		EXPECT_EQ(int(rec().calls[i].args[1]), i);
	}
	// Argument 0 is the room and, for a parameter, argument 1 its index and argument 2 its value.
	// Call 1 is thus the Doppler factor set to 2 above.
	EXPECT_EQ(float(rec().calls[1].args[2]), 2.0f);
	EXPECT_EQ(int(rec().calls[11].args[1]), 0);
	EXPECT_EQ(bool(rec().calls[12].args[1]), true);

	rec().calls.clear();
	p->set_param(SoundRoomParams::PARAM_PITCH_SCALE, 0.5);
	p->set_reverb_mode(SoundRoomParams::REVERB_LARGE);
	p->set_force_params_to_all_sources(false);
	EXPECT_EQ(rec().names(), (std::vector<std::string>{ "room_set_param", "room_set_reverb", "room_set_force_params_to_all_sources" }));

	{
		ReportCapture capture;
		rec().calls.clear();
		// PARAM_MAX is 11, one past the last valid index, and -1 lies below the first. Both
		// setters and the getter report and return early, so five refused calls give five texts in
		// call order, nothing is sent and the reverb mode stays as it was.
		p->set_param(SoundRoomParams::PARAM_MAX, 1);
		p->set_param(SoundRoomParams::Params(-1), 1);
		EXPECT_EQ(p->get_param(SoundRoomParams::Params(11)), 0.0f);
		p->set_reverb_mode(SoundRoomParams::Reverb(4));
		p->set_reverb_mode(SoundRoomParams::Reverb(-1));
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index p_param out of size (PARAM_MAX).", "Index p_param out of size (PARAM_MAX).", "Index p_param out of size (PARAM_MAX).", "Index p_mode out of size (4).", "Index p_mode out of size (4)." }));
		EXPECT_TRUE(rec().calls.empty());
		EXPECT_EQ(p->get_reverb_mode(), SoundRoomParams::REVERB_LARGE);
	}

	holder->remove_child(p);
	EXPECT_FALSE(p->get_bound_room().is_valid());
	rec().calls.clear();
	p->set_param(SoundRoomParams::PARAM_REVERB_SEND, 0.3);
	// Going through the property name reaches the same setter: the stored 1 reads back as
	// REVERB_MEDIUM, still without a server call.
	p->set("reverb/mode", 1);
	EXPECT_EQ(p->get_reverb_mode(), SoundRoomParams::REVERB_MEDIUM);
	EXPECT_TRUE(rec().calls.empty());
	// Once removed from the holder, the node is no longer freed with the tree, so the test deletes
	// it.
	memdelete(p);
}

// The walk up from the node: a Room ends it with the room it answers, which is
// empty, so the node stays unbound and the world is not tried; a Viewport
// between the node and a Room ends it first, and that viewport's world
// space is bound. Below another SoundRoomParams the node finds what a walk
// from there finds.
TEST_F(SoundRoomParamsTest, ARoomAboveAnswersItsEmptyRoomAViewportStopsTheWalk) {
	Room *room = memnew(Room);
	tree->get_root()->add_child(room);
	ASSERT_TRUE(room->get_owned_sound_room().is_valid());
	Spatial *inside = memnew(Spatial);
	room->add_child(inside);
	Viewport *inner = memnew(Viewport);
	// The inner viewport gets a World of its own; the ASSERT_NE below makes sure the two spaces
	// can be told apart in the rows.
	inner->set_world(Ref<World>(memnew(World)));
	room->add_child(inner);
	Node *below_inner = memnew(Node);
	inner->add_child(below_inner);
	const RID inner_space = inner->find_world()->get_sound_space();
	ASSERT_TRUE(inner_space.is_valid());
	const RID root_space = tree->get_root()->find_world()->get_sound_space();
	ASSERT_NE(inner_space, root_space);
	SoundRoomParams *params_in_room = memnew(SoundRoomParams);
	inside->add_child(params_in_room);
	SoundRoomParams *params_in_inner = memnew(SoundRoomParams);
	below_inner->add_child(params_in_inner);
	SoundRoomParams *params_at_root = memnew(SoundRoomParams);
	tree->get_root()->add_child(params_at_root);
	Node *below_params = memnew(Node);
	params_in_room->add_child(below_params);

	const struct {
		const char *what;
		Node *parent;
		// An empty RID means the node must stay unbound.
		RID bound;
	} rows[] = {
		{ "a child of the Room", room, RID() },
		{ "below a Spatial in the Room", inside, RID() },
		{ "below a Viewport in the Room", below_inner, inner_space },
		{ "below a node below a SoundRoomParams in the Room", below_params, RID() },
		{ "below a SoundRoomParams below a Viewport in the Room", params_in_inner, inner_space },
		{ "below a SoundRoomParams at the root", params_at_root, root_space },
	};
	// The settings' calls; the Room's own space, transform and bounds calls
	// go to the room it owns.
	auto is_setting = [](const std::string &p_name) {
		return p_name == "room_set_param" || p_name == "room_set_reverb" || p_name == "room_set_force_params_to_all_sources";
	};
	auto room_calls = [&]() {
		std::vector<std::string> out;
		for (const std::string &name : rec().names())
			if (is_setting(name))
				out.push_back(name);
		return out;
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		SoundRoomParams *p = memnew(SoundRoomParams);
		// Cleared after construction and before add_child, so only the calls made on entering are
		// counted.
		rec().calls.clear();
		row.parent->add_child(p);
		EXPECT_EQ(p->get_bound_room(), row.bound);
		// Eleven parameters, the reverb and the flag make 13; an unbound node sends none of them.
		const size_t pushed = row.bound.is_valid() ? 13 : 0;
		EXPECT_EQ(room_calls().size(), pushed);
		for (const RecordedCall &c : rec().calls) {
			if (is_setting(c.name)) {
				EXPECT_EQ(RID(c.args[0]), row.bound);
			}
		}

		rec().calls.clear();
		p->set_param(SoundRoomParams::PARAM_VOLUME_SCALE_DB, -6);
		p->set_reverb_mode(SoundRoomParams::REVERB_MEDIUM);
		EXPECT_EQ(room_calls().size(), row.bound.is_valid() ? 2u : 0u) << "forwarded only while bound";
		// The value is kept whether or not the node is bound.
		EXPECT_EQ(p->get_param(SoundRoomParams::PARAM_VOLUME_SCALE_DB), -6.0f);
		memdelete(p);
	}
	// This node hangs from the root, so it is freed on its own; deleting the Room takes everything
	// below it along.
	memdelete(params_at_root);
	memdelete(room);
}

TEST_F(SoundRoomParamsTest, ClassRecord) {
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SoundRoomParams"), "Node");
	List<PropertyInfo> list;
	// The final true leaves out inherited properties, so the list holds just this class's own, in
	// registration order.
	ObjectTypeDB::get_property_list("SoundRoomParams", &list, true);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next())
		names.push_back(String(e->get().name).utf8().get_data());
	EXPECT_EQ(names, (std::vector<std::string>{ "reverb/mode", "params/speed_of_scale", "params/doppler_factor", "params/pitch_scale", "params/volume_scale_db", "params/reverb_send", "params/chorus_send", "params/attenuation_scale", "params/attenuation_hf_cutoff", "params/attenuation_hf_floor_db", "params/attenuation_hf_ratio_exp", "params/attenuation_reverb_scale", "force_to_all_sources" }));
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("SoundRoomParams", &constants, true);
	// The enum values are not registered as script constants of the class.
	EXPECT_EQ(constants.size(), 0);
}
