// The script interfaces of Viewport, RenderTargetTexture and CanvasLayer
// against the class database: methods in order with their argument counts
// and defaults, properties with hints and usages, the signal, the constants,
// and how each class is registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"

namespace {

// One expected property. The setter is compared with the one the database has registered for the
// property, while the getter is looked up by name as a bound method of the class.
struct PropertyRow {
	Variant::Type type;
	const char *name;
	PropertyHint hint;
	const char *hint_string;
	const char *setter;
	const char *getter;
};

/* The class's own properties are exactly these, in order, with the default
 * usage, served by these setters and getters; an object's list has them
 * right after the class's category. */
void expect_properties(const char *p_class, Object *p_object, const std::vector<PropertyRow> &p_rows) {
	List<PropertyInfo> own;
	// The last argument leaves out inherited properties, so the size check that follows means the
	// class adds exactly as many properties as there are rows.
	ObjectTypeDB::get_property_list(p_class, &own, true);
	// The loop below indexes p_rows by position, so a different count has to stop here. An ASSERT
	// leaves just this helper, and the calling test carries on with its remaining checks.
	ASSERT_EQ(own.size(), (int)p_rows.size()) << p_class;
	int i = 0;
	for (const List<PropertyInfo>::Element *E = own.front(); E; E = E->next(), i++) {
		const PropertyRow &row = p_rows[i];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(E->get().name, String(row.name));
		EXPECT_EQ(E->get().type, row.type);
		EXPECT_EQ(E->get().hint, row.hint);
		EXPECT_EQ(E->get().hint_string, String(row.hint_string));
		EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		StringName cls, setter;
		// Both names are filled in by the call, so the comparison of the setter depends on it
		// having succeeded. An unknown property name ends the helper here instead of comparing an
		// empty setter.
		ASSERT_TRUE(ObjectTypeDB::get_setter_and_type_for_property(p_class, row.name, cls, setter));
		EXPECT_EQ(String(setter), String(row.setter));
		EXPECT_NE(ObjectTypeDB::get_method(p_class, row.getter), nullptr);
	}

	// Unlike the list above, the object's own list covers its whole inheritance chain, with
	// category entries marking where each class begins. The second half of the check therefore has
	// to find the right section before it can compare anything.
	List<PropertyInfo> all;
	p_object->get_property_list(&all);
	const List<PropertyInfo>::Element *E = all.front();
	// Both the name and the category flag must match, since an ordinary property could share the
	// class's name. The null test comes first, so a list without the category runs out cleanly and
	// is reported by the assertion after the loop.
	while (E && !(E->get().name == p_class && (E->get().usage & PROPERTY_USAGE_CATEGORY)))
		E = E->next();
	ASSERT_NE(E, nullptr) << "no category " << p_class;
	// E still points at the category entry, so it is advanced before each comparison: the first
	// row is matched with the entry directly after the category, the second with the one after
	// that. Whatever follows the last row is not looked at.
	for (const PropertyRow &row : p_rows) {
		E = E->next();
		ASSERT_NE(E, nullptr);
		EXPECT_EQ(E->get().name, String(row.name));
	}
}

class SceneBindingsTest : public testing::Test {
protected:
	// Stays null unless SetUp created the queue itself, which is how TearDown knows whether it
	// owns it. The test framework builds a new fixture object for each test, so the value never
	// carries over from an earlier one.
	MessageQueue *own_queue = nullptr;
	void SetUp() override {
		// The message queue is a process-wide singleton, and another part of the test program may
		// already have one. A queue is made only when none exists, and before the types are
		// registered and any node is created.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
	}
	void TearDown() override {
		// A queue found already in place belongs to whoever made it and must survive this test, so
		// it is left alone. The tests delete their nodes before they return, which means the queue
		// is still there while those nodes are destroyed.
		if (own_queue)
			memdelete(own_queue);
	}
};

} // namespace

// Each method row gives the name, the arguments and the default values, the defaults belonging to
// the last arguments. set_size_override takes three arguments and has two defaults, so a script
// may pass the bool alone and get Vector2(-1, -1) and a zero Vector2 for the rest. Rows are in
// binding order, so a new method goes in at the place where it is bound.
TEST_F(SceneBindingsTest, Viewport) {
	// "x" stands for one argument of the type the operation takes.
	expect_bound_methods("Viewport", {
	                                         { "set_rect", "x", {} },
	                                         { "get_rect", "", {} },
	                                         { "set_world_2d", "x", {} },
	                                         { "get_world_2d", "", {} },
	                                         { "find_world_2d", "", {} },
	                                         { "set_world", "x", {} },
	                                         { "get_world", "", {} },
	                                         { "find_world", "", {} },
	                                         { "set_canvas_transform", "x", {} },
	                                         { "get_canvas_transform", "", {} },
	                                         { "set_global_canvas_transform", "x", {} },
	                                         { "get_global_canvas_transform", "", {} },
	                                         { "get_final_transform", "", {} },
	                                         { "get_visible_rect", "", {} },
	                                         { "set_transparent_background", "x", {} },
	                                         { "has_transparent_background", "", {} },
	                                         { "_parent_visibility_changed", "", {} },
	                                         { "_parent_resized", "", {} },
	                                         { "_vp_input", "x", {} },
	                                         { "_vp_input_text", "x", {} },
	                                         { "_vp_unhandled_input", "x", {} },
	                                         { "set_size_override", "bool, Size2, Vector2", { Vector2(-1, -1), Vector2() } },
	                                         { "get_size_override", "", {} },
	                                         { "is_size_override_enabled", "", {} },
	                                         { "set_size_override_stretch", "x", {} },
	                                         { "is_size_override_stretch_enabled", "", {} },
	                                         { "queue_screen_capture", "", {} },
	                                         { "get_screen_capture", "", {} },
	                                         { "set_as_render_target", "x", {} },
	                                         { "is_set_as_render_target", "", {} },
	                                         { "set_render_target_vflip", "x", {} },
	                                         { "get_render_target_vflip", "", {} },
	                                         { "set_render_target_clear_on_new_frame", "x", {} },
	                                         { "get_render_target_clear_on_new_frame", "", {} },
	                                         { "render_target_clear", "", {} },
	                                         { "set_render_target_filter", "x", {} },
	                                         { "get_render_target_filter", "", {} },
	                                         { "set_render_target_gen_mipmaps", "x", {} },
	                                         { "get_render_target_gen_mipmaps", "", {} },
	                                         { "set_render_target_update_mode", "x", {} },
	                                         { "get_render_target_update_mode", "", {} },
	                                         { "get_render_target_texture", "", {} },
	                                         { "set_physics_object_picking", "x", {} },
	                                         { "get_physics_object_picking", "", {} },
	                                         { "get_viewport", "", {} },
	                                         { "input", "x", {} },
	                                         { "unhandled_input", "x", {} },
	                                         { "update_worlds", "", {} },
	                                         { "set_use_own_world", "x", {} },
	                                         { "is_using_own_world", "", {} },
	                                         { "get_camera", "", {} },
	                                         { "set_as_audio_listener", "x", {} },
	                                         { "is_audio_listener", "", {} },
	                                         { "set_as_audio_listener_2d", "x", {} },
	                                         { "is_audio_listener_2d", "", {} },
	                                         { "set_render_target_to_screen_rect", "x", {} },
	                                         { "get_mouse_pos", "", {} },
	                                         { "warp_mouse", "x", {} },
	                                         { "gui_has_modal_stack", "", {} },
	                                         { "gui_get_drag_data", "", {} },
	                                         { "set_disable_input", "x", {} },
	                                         { "is_input_disabled", "", {} },
	                                         { "_gui_show_tooltip", "", {} },
	                                         { "_gui_remove_focus", "", {} },
	                                 });
	// An instance is needed because the property check also reads an object's own list. The
	// viewport is never put into a scene tree; the test works on the class database and on plain
	// setters and getters.
	Viewport *v = memnew(Viewport);
	// The names and their order are what scripts and the property list see, so moving a
	// registration breaks this table as surely as renaming one. The entries in the update mode's
	// enum hint stand in the order of the constants checked below: "Disabled" is 0 and "Always" is
	// 3.
	expect_properties("Viewport", v, {
	                                         { Variant::RECT2, "rect", PROPERTY_HINT_NONE, "", "set_rect", "get_rect" },
	                                         { Variant::BOOL, "own_world", PROPERTY_HINT_NONE, "", "set_use_own_world", "is_using_own_world" },
	                                         { Variant::OBJECT, "world", PROPERTY_HINT_RESOURCE_TYPE, "World", "set_world", "get_world" },
	                                         { Variant::BOOL, "transparent_bg", PROPERTY_HINT_NONE, "", "set_transparent_background", "has_transparent_background" },
	                                         { Variant::BOOL, "render_target/enabled", PROPERTY_HINT_NONE, "", "set_as_render_target", "is_set_as_render_target" },
	                                         { Variant::BOOL, "render_target/v_flip", PROPERTY_HINT_NONE, "", "set_render_target_vflip", "get_render_target_vflip" },
	                                         { Variant::BOOL, "render_target/clear_on_new_frame", PROPERTY_HINT_NONE, "", "set_render_target_clear_on_new_frame", "get_render_target_clear_on_new_frame" },
	                                         { Variant::BOOL, "render_target/filter", PROPERTY_HINT_NONE, "", "set_render_target_filter", "get_render_target_filter" },
	                                         { Variant::BOOL, "render_target/gen_mipmaps", PROPERTY_HINT_NONE, "", "set_render_target_gen_mipmaps", "get_render_target_gen_mipmaps" },
	                                         { Variant::INT, "render_target/update_mode", PROPERTY_HINT_ENUM, "Disabled,Once,When Visible,Always", "set_render_target_update_mode", "get_render_target_update_mode" },
	                                         { Variant::BOOL, "audio_listener/enable_2d", PROPERTY_HINT_NONE, "", "set_as_audio_listener_2d", "is_audio_listener_2d" },
	                                         { Variant::BOOL, "audio_listener/enable_3d", PROPERTY_HINT_NONE, "", "set_as_audio_listener", "is_audio_listener" },
	                                         { Variant::BOOL, "physics/object_picking", PROPERTY_HINT_NONE, "", "set_physics_object_picking", "get_physics_object_picking" },
	                                         { Variant::BOOL, "gui/disable_input", PROPERTY_HINT_NONE, "", "set_disable_input", "is_input_disabled" },
	                                 });

	List<MethodInfo> signals;
	// Again limited to the class itself, so signals inherited from Node do not count towards the
	// single one expected.
	ObjectTypeDB::get_signal_list("Viewport", &signals, true);
	ASSERT_EQ(signals.size(), 1);
	EXPECT_EQ(signals.front()->get().name, "size_changed");
	EXPECT_EQ(signals.front()->get().arguments.size(), 0);

	// The position in this array is the expected value, so the order matters: the loop compares
	// constants[i] with i, which makes RENDER_TARGET_UPDATE_WHEN_VISIBLE 2. Saved property values
	// are these integers, and renumbering would change their meaning.
	const char *constants[] = { "RENDER_TARGET_UPDATE_DISABLED", "RENDER_TARGET_UPDATE_ONCE", "RENDER_TARGET_UPDATE_WHEN_VISIBLE", "RENDER_TARGET_UPDATE_ALWAYS" };
	List<String> bound;
	ObjectTypeDB::get_integer_constant_list("Viewport", &bound, true);
	// Together with the loop this pins the set exactly: four constants are bound, and each of the
	// four names is found, so there is no room for an extra one.
	EXPECT_EQ(bound.size(), 4);
	for (int i = 0; i < 4; i++) {
		// The flag tells a real 0 from a failed lookup. RENDER_TARGET_UPDATE_DISABLED has the
		// value 0, so the value alone could not show that the constant is bound.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Viewport", constants[i], &found), i) << constants[i];
		EXPECT_TRUE(found) << constants[i];
	}

	// A script sets the update mode through the property and reads the texture.
	EXPECT_TRUE(ObjectTypeDB::set_property(v, "render_target/update_mode", 3));
	// The property was set with the plain integer 3, as a script would do it. Reading it back
	// through the C++ getter as the enumerator shows that the setter's binding converts the number
	// to the right mode.
	EXPECT_EQ(v->get_render_target_update_mode(), Viewport::RENDER_TARGET_UPDATE_ALWAYS);
	// This goes through the bound method, so the texture arrives wrapped in a Variant. The next
	// check unwraps it to an Object, casts it to the concrete class and compares addresses: the
	// script must get the very texture that the C++ getter returns, not a copy.
	Variant texture = script_call(v, "get_render_target_texture", {});
	EXPECT_EQ(((Object *)texture)->cast_to<RenderTargetTexture>(), v->get_render_target_texture().ptr());
	memdelete(v);
}

TEST_F(SceneBindingsTest, RenderTargetTextureIsVirtualAndAddsNothing) {
	// The class is known to the database under its parent, yet cannot be created by name. Scripts
	// can still be handed one, as the Viewport test does through get_render_target_texture.
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("RenderTargetTexture")), "Texture");
	EXPECT_FALSE(ObjectTypeDB::can_instance("RenderTargetTexture"));
	List<MethodInfo> own;
	// Asking for the class's own methods keeps those of Texture out of the count. A binding added
	// to RenderTargetTexture itself would make this list, or the property list below, non-empty.
	ObjectTypeDB::get_method_list("RenderTargetTexture", &own, true);
	EXPECT_EQ(own.size(), 0);
	List<PropertyInfo> props;
	ObjectTypeDB::get_property_list("RenderTargetTexture", &props, true);
	EXPECT_EQ(props.size(), 0);
}

TEST_F(SceneBindingsTest, CanvasLayer) {
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("CanvasLayer")), "Node");
	EXPECT_TRUE(ObjectTypeDB::can_instance("CanvasLayer"));
	// Here the argument types are spelled out, where the Viewport table mostly writes "x".
	// Rotation is bound three times over: set_rotation and get_rotation work in radians, while the
	// rotationd pair is for degrees and is bound both with and without a leading underscore.
	expect_bound_methods("CanvasLayer", {
	                                            { "set_layer", "int", {} },
	                                            { "get_layer", "", {} },
	                                            { "set_transform", "Matrix32", {} },
	                                            { "get_transform", "", {} },
	                                            { "set_offset", "Vector2", {} },
	                                            { "get_offset", "", {} },
	                                            { "set_rotation", "float", {} },
	                                            { "get_rotation", "", {} },
	                                            { "set_rotationd", "float", {} },
	                                            { "get_rotationd", "", {} },
	                                            { "_set_rotationd", "float", {} },
	                                            { "_get_rotationd", "", {} },
	                                            { "set_scale", "Vector2", {} },
	                                            { "get_scale", "", {} },
	                                            { "set_custom_viewport", "Node", {} },
	                                            { "get_custom_viewport", "", {} },
	                                            { "get_world_2d", "", {} },
	                                    });
	CanvasLayer *layer = memnew(CanvasLayer);
	// The "rotation" property goes through the degree pair, not through set_rotation. The layer's
	// range hint reads as minimum, maximum and step. The transform has bound methods but no
	// property of its own; offset, rotation and scale are what the list exposes.
	expect_properties("CanvasLayer", layer, {
	                                                { Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1", "set_layer", "get_layer" },
	                                                { Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", "set_offset", "get_offset" },
	                                                { Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", "set_rotationd", "get_rotationd" },
	                                                { Variant::VECTOR2, "scale", PROPERTY_HINT_NONE, "", "set_scale", "get_scale" },
	                                        });
	// "rotation" is in degrees.
	EXPECT_TRUE(ObjectTypeDB::set_property(layer, "rotation", 90.0));
	// 90 degrees is 90 * pi / 180 = pi / 2, about 1.5708, and get_rotation answers in radians. The
	// tolerance allows for rounding in the conversion. Had the property been tied to the radian
	// setter, 90 would come back unchanged and fail.
	EXPECT_NEAR(layer->get_rotation(), Math_PI / 2, 1e-6);
	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("CanvasLayer", &signals, true);
	EXPECT_EQ(signals.size(), 0);
	memdelete(layer);
}
