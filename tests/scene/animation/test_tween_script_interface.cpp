// The tween's script interface: its properties in list order and as the
// dynamic handlers serve them, "speed" outside the list, the bound defaults
// of the creation and selection methods, the constants and the signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/animation/tween.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/animation/tween_probe.h"

namespace {

class TweenScriptTest : public testing::Test {
protected:
	Tween *tween = nullptr;
	TweenProbe *target = nullptr;

	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<TweenProbe>();
		tween = memnew(Tween);
		target = memnew(TweenProbe);
	}
	void TearDown() override {
		memdelete(tween);
		memdelete(target);
	}
};

} // namespace

// The script interface: properties and their order, "speed" outside the
// list, the bound defaults, constants and signals.
TEST_F(TweenScriptTest, BoundMethodsPropertiesConstantsAndSignals) {
	List<PropertyInfo> list;
	tween->get_property_list(&list);
	std::vector<std::string> names;
	bool after = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "Tween")
			after = true;
		else if (after) {
			names.push_back(E->get().name.utf8().get_data());
			if (names.size() <= 4) {
				EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT) << names.back(); // stored with the scene
			}
		}
	}
	names.resize(4); // Object's script entry follows
	EXPECT_EQ(names, std::vector<std::string>({ "playback/process_mode", "playback/active", "playback/repeat", "playback/speed" }));

	tween->set("playback/speed", 100);
	EXPECT_EQ(tween->get_speed(), 100.0f);
	tween->set("speed", 3);
	EXPECT_EQ((double)tween->get("playback/speed"), 3.0);
	tween->set("playback/repeat", true);
	EXPECT_TRUE(tween->is_repeat());
	tween->set("playback/active", true);
	EXPECT_TRUE((bool)tween->get("playback/active"));
	EXPECT_FALSE(tween->is_processing()); // restored active, never started
	tween->set("playback/process_mode", 0);
	EXPECT_EQ(tween->get_tween_process_mode(), Tween::TWEEN_PROCESS_FIXED);

	// seven arguments: the delay defaults to 0; a callback with three
	target->props["a"] = 0.0;
	Variant::CallError error;
	Variant object = Variant(target);
	Variant args7[7] = { object, "a", 0, 1, 1, Tween::TRANS_LINEAR, Tween::EASE_IN };
	const Variant *ptrs[7];
	for (int i = 0; i < 7; i++)
		ptrs[i] = &args7[i];
	EXPECT_EQ(tween->call("interpolate_property", ptrs, 7, error), Variant(true));
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(tween->call("interpolate_callback", object, 2, "callback"), Variant(true));
	EXPECT_EQ((double)tween->call("get_runtime"), 2.0);
	EXPECT_EQ(tween->call("remove", object), Variant(true));
	EXPECT_EQ((double)tween->call("get_runtime"), 0.0);

	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "TWEEN_PROCESS_FIXED", 0 },
		{ "TWEEN_PROCESS_IDLE", 1 },
		{ "TRANS_LINEAR", 0 },
		{ "TRANS_QUINT", 2 },
		{ "TRANS_EXPO", 5 },
		{ "TRANS_ELASTIC", 6 },
		{ "TRANS_CUBIC", 7 },
		{ "TRANS_BACK", 10 },
		{ "EASE_IN", 0 },
		{ "EASE_OUT_IN", 3 },
	};
	for (const auto &c : constants) {
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Tween", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
	for (const char *signal : { "tween_start", "tween_step", "tween_complete" })
		EXPECT_TRUE(ObjectTypeDB::has_signal("Tween", signal)) << signal;
	// A step's value is of the property's own type: declared as any value.
	MethodInfo step;
	ASSERT_TRUE(ObjectTypeDB::get_signal("Tween", "tween_step", &step));
	std::vector<std::string> arguments;
	for (const List<PropertyInfo>::Element *E = step.arguments.front(); E; E = E->next())
		arguments.push_back(std::string(E->get().name.utf8().get_data()) + ":" + Variant::get_type_name(E->get().type).utf8().get_data());
	EXPECT_EQ(arguments, (std::vector<std::string>{ "object:Object", "key:String", "elapsed:float", "value:Nil" }));
	EXPECT_TRUE(ObjectTypeDB::can_instance("Tween"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Tween"), StringName("Node"));
}

// A scene keeps the four settings: packed and instanced again, the tween has
// them back (active restored without processing).
TEST_F(TweenScriptTest, ScenesKeepTheSettings) {
	tween->set_speed(3);
	tween->set_repeat(true);
	tween->set_active(true);
	tween->set_tween_process_mode(Tween::TWEEN_PROCESS_FIXED);
	Ref<PackedScene> scene = memnew(PackedScene);
	ASSERT_EQ(scene->pack(tween), OK);
	Node *copy = scene->instance();
	ASSERT_NE(copy, nullptr);
	Tween *t = copy->cast_to<Tween>();
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->get_speed(), 3.0f);
	EXPECT_TRUE(t->is_repeat());
	EXPECT_TRUE(t->is_active());
	EXPECT_EQ(t->get_tween_process_mode(), Tween::TWEEN_PROCESS_FIXED);
	EXPECT_FALSE(t->is_processing() || t->is_fixed_processing());
	memdelete(copy);
}
