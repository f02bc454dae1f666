// Scene registration: the loader and saver tables in the order they are
// tried, the settings with their property information, the classes and
// compatibility names, and unregistration taking every format out of the
// tables before freeing it (a load afterwards reaches nothing freed).
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/gui/dialogs.h"
#include "scene/io/resource_format_image.h"
#include "scene/io/resource_format_wav.h"
#include "scene/register_scene_types.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/scene_format_text.h"
#include "scene/resources/shader.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Walks the table from the front, so the index it gives is also the place in the order of trying:
// a lower index is tried first. It stops at the first match and returns -1 when no entry matches.
// The test is a plain function pointer, so an instance of is<T> below can be passed straight in.
int loader_index(bool (*p_is)(ResourceFormatLoader *)) {
	for (int i = 0; i < ResourceLoader::get_loader_count(); i++) {
		if (p_is(ResourceLoader::get_loader(i)))
			return i;
	}
	return -1;
}

// Matches T and also classes derived from T; a null pointer gives false.
template <class T>
bool is(ResourceFormatLoader *p_loader) {
	return dynamic_cast<T *>(p_loader) != nullptr;
}

} // namespace

TEST(RegisterSceneTypes, FormatTablesInTheirOrder) {
	// Every test here makes this call itself, so each can run alone.
	register_scene_types();
	// Index 0 for both tables: the text format has to be asked before all the others, for loading
	// and for saving.
	ASSERT_NE(dynamic_cast<ResourceFormatLoaderText *>(ResourceLoader::get_loader(0)), nullptr);
	ASSERT_NE(dynamic_cast<ResourceFormatSaverText *>(ResourceSaver::get_saver(0)), nullptr);
	int image = loader_index(is<ResourceFormatLoaderImage>);
	// Rejects -1, not found, as well as 0, the text loader's place. It has to stop the test,
	// because the index is used below to fetch the loader.
	ASSERT_GT(image, 0);
	// The other four must follow the picture loader without a gap. With image at 5 they would sit
	// at 6, 7, 8 and 9. A loader that is absent gives -1 and fails too, since image + 1 is at
	// least 2.
	EXPECT_EQ(loader_index(is<ResourceFormatLoaderWAV>), image + 1);
	EXPECT_EQ(loader_index(is<ResourceFormatLoaderDynamicFont>), image + 2);
	EXPECT_EQ(loader_index(is<ResourceFormatLoaderTheme>), image + 3);
	EXPECT_EQ(loader_index(is<ResourceFormatLoaderShader>), image + 4);
	// The picture loader: every image decoder's extensions, then "cube".
	List<String> extensions;
	ResourceLoader::get_loader(image)->get_recognized_extensions(&extensions);
	List<String> decoders;
	ImageLoader::get_recognized_extensions(&decoders);
	// Also guards the next line: a size of at least 1 means back() has an element to read.
	ASSERT_EQ(extensions.size(), decoders.size() + 1);
	EXPECT_EQ(extensions.back()->get(), "cube");
}

TEST(RegisterSceneTypes, SettingsAndTheirPropertyInfo) {
	// The settings live in Globals, so one must exist before the registration. own stays null when
	// there already was one, and then the end of the test deletes nothing.
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	register_scene_types();
	struct Row {
		const char *name;
		Variant value;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	} rows[] = {
		{ "display/use_hidpi_theme", false, Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "display/custom_theme", "", Variant::STRING, PROPERTY_HINT_FILE, "*.tres,*.res" },
		{ "display/custom_theme_font", "", Variant::STRING, PROPERTY_HINT_FILE, "*.tres,*.res,*.fnt" },
	};
	List<PropertyInfo> list;
	Globals::get_singleton()->get_property_list(&list);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_TRUE(Globals::get_singleton()->get(row.name) == row.value);
		// Without this flag a setting absent from the property list would pass, as the checks
		// inside the loop would never run for it.
		bool seen = false;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			// The loop does not stop at a match, so a second entry under the same name would be
			// checked as well.
			if (String(E->get().name) != row.name)
				continue;
			seen = true;
			EXPECT_EQ(E->get().type, row.type);
			EXPECT_EQ(E->get().hint, row.hint);
			EXPECT_EQ(E->get().hint_string, row.hint_string);
		}
		EXPECT_TRUE(seen);
	}
	EXPECT_FALSE(bool(Globals::get_singleton()->get("display/swap_ok_cancel"))); // the server OS's answer
	EXPECT_FALSE(AcceptDialog::get_swap_ok_cancel());
	// No custom theme: the built-in one is the default, with its own small font.
	EXPECT_TRUE(Theme::get_default().is_valid());
	// Stops the test on a null font, which the next line would dereference.
	ASSERT_TRUE(Theme::get_default_font().is_valid());
	EXPECT_EQ(Theme::get_default_font()->get_height(), 14);
	EXPECT_FALSE(bool(Globals::get_singleton()->get("physics/remove_collision_helpers_at_runtime")));
	if (own)
		memdelete(own);
}

TEST(RegisterSceneTypes, ClassesAndCompatibilityNames) {
	register_scene_types();
	const char *instanceable[] = { "Node", "Viewport", "Timer", "Control", "Spatial", "Camera", "Listener",
		"VisibilityNotifier", "Node2D", "Particles2D", "ParticleAttractor2D", "VisibilityNotifier2D", "World", "Environment", "World2D",
		"AtlasTexture", "PackedScene", "SceneTree", "Label", "Panel", "Mesh", "FixedMaterial", "Curve2D", "Curve3D", "ColorRamp",
		"BitmapFont", "StyleBoxEmpty", "StyleBoxTexture", "StyleBoxFlat", "StyleBoxImageMask", "Theme", "RemoteTransform", "Sample", "SampleLibrary",
		"Sprite", "ViewportSprite", "SpriteFrames", "AnimatedSprite", "RemoteTransform2D", "CanvasModulate", "Position2D",
		"Polygon2D", "Light2D", "YSort", "BackBufferCopy", "Path2D", "PathFollow2D", "RayShape", "SphereShape", "BoxShape",
		"CapsuleShape", "PlaneShape", "ConvexPolygonShape", "ConcavePolygonShape", "MeshDataTool", "LineShape2D",
		"SegmentShape2D", "RayShape2D", "CircleShape2D", "RectangleShape2D", "CapsuleShape2D", "ConvexPolygonShape2D",
		"ConcavePolygonShape2D", "TileSet", "OccluderPolygon2D", "LightOccluder2D", "NavigationPolygon", "Camera2D",
		"ParallaxBackground", "ParallaxLayer", "StaticBody2D", "CollisionShape2D", "CollisionPolygon2D", "Skeleton", "KinematicBody2D", "Area2D", "RayCast2D",
		"BoneAttachment", "TestCube", "MeshInstance", "MultiMeshInstance", "StaticBody", "CollisionShape", "CollisionPolygon", "NavigationMesh",
		"MeshLibrary", "RoomBounds", "BakedLight", "Navigation2D", "NavigationPolygonInstance", "PolygonPathFinder",
		"ImmediateGeometry", "Sprite3D", "AnimatedSprite3D", "Quad", "TileMap", "MaterialShaderGraph", "CanvasItemShaderGraph",
		"DirectionalLight", "OmniLight", "SpotLight", "WorldEnvironment", "BakedLightInstance", "BakedLightSampler", "Room", "Portal",
		"RigidBody", "KinematicBody", "RigidBody2D", "PinJoint2D", "GrooveJoint2D", "DampedSpringJoint2D",
		"Container", "HBoxContainer", "VBoxContainer", "CenterContainer", "PanelContainer", "ReferenceFrame", "RichTextLabel", "MarginContainer", "AnimationPlayer", "NavigationMeshInstance", "Navigation",
		"SpatialSamplePlayer", "SoundRoomParams", "SamplePlayer", "SamplePlayer2D", "Particles", "Path", "PathFollow",
		"Popup", "PopupPanel", "PopupMenu", "MenuButton", "OptionButton", "SpinBox", "TextureFrame", "ColorFrame", "Patch9Frame", "HSeparator", "VSeparator", "VisibilityEnabler2D", "TouchScreenButton",
		"InterpolatedCamera", "Position3D", "ProximityGroup", "VisibilityEnabler", "VehicleBody", "VehicleWheel", "Area", "RayCast",
		"ShortCut", "ButtonGroup", "Button", "ToolButton", "CheckBox", "CheckButton", "LinkButton", "TextureButton",
		"HScrollBar", "VScrollBar", "Range", "GridContainer", "ScrollContainer", "HSplitContainer", "VSplitContainer", "ItemList",
		"GraphNode", "GraphEdit",
		"TabContainer", "Tabs", "ColorPicker", "ColorPickerButton", "VideoPlayer", "HButtonArray", "VButtonArray", "ProgressBar", "TextureProgress", "HSlider", "VSlider",
		"SpatialStreamPlayer", "StreamPlayer", "EventPlayer", "PinJoint", "HingeJoint", "SliderJoint", "ConeTwistJoint", "Generic6DOFJoint",
		"FileDialog", "PopupDialog", "WindowDialog", "AcceptDialog", "ConfirmationDialog",
		"AnimationTreePlayer", "LineEdit", "TextEdit", "Tree" };
	// Asks by name only and creates no object, so nothing has to be freed here.
	for (const char *name : instanceable) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(ObjectTypeDB::can_instance(name));
	}
	const char *virtual_classes[] = { "InstancePlaceholder", "CanvasItem", "Texture", "SceneState", "SceneTreeTimer", "Material", "StyleBox", "VisualInstance", "SpatialGizmo", "AudioStream", "AudioStreamPlayback", "VideoStream", "Shape", "Shape2D", "CollisionObject2D", "PhysicsBody2D", "CollisionObject", "PhysicsBody", "SpriteBase3D", "Light", "Joint2D", "BoxContainer", "SpatialPlayer", "SoundPlayer2D", "Separator", "BaseButton", "ButtonArray", "Slider",
		"ScrollBar", "SplitContainer", "Joint", "TreeItem" };
	for (const char *name : virtual_classes) {
		SCOPED_TRACE(name);
		// Existence is checked first: a name that was never registered cannot be instanced either,
		// and could otherwise pass for an abstract class.
		EXPECT_TRUE(ObjectTypeDB::type_exists(name));
		EXPECT_FALSE(ObjectTypeDB::can_instance(name));
	}
	// Each pair is an old name and the class that must be created for it: asking for
	// "EmptyControl" has to give an object whose own type reads "Control".
	const std::pair<const char *, const char *> compatibility[] = {
		{ "EmptyControl", "Control" }, { "ParticleSystemMaterial", "FixedMaterial" }, { "UnshadedMaterial", "FixedMaterial" },
		{ "Font", "BitmapFont" }
	};
	for (const auto &c : compatibility) {
		SCOPED_TRACE(c.first);
		Object *made = ObjectTypeDB::instance(c.first);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_type(), c.second);
		// The test owns the new object, and how it is freed depends on its kind. A Control is not
		// reference counted and is deleted directly; a material or a font is a Reference, so a
		// temporary Ref takes it and lets it go.
		if (!made->cast_to<Reference>())
			memdelete(made);
		else
			Ref<Reference>(made->cast_to<Reference>()); // freed with the last count
	}
}

TEST(RegisterSceneTypes, UnregistrationEmptiesTheTablesBeforeFreeing) {
	register_scene_types();
	// Counted after registration, so loaders and savers that come from elsewhere are part of the
	// base and only the differences are tested.
	int loaders = ResourceLoader::get_loader_count();
	int savers = ResourceSaver::get_saver_count();
	unregister_scene_types();
	// Six loaders go: text, picture, WAV, dynamic font, theme and shader. The one saver is the
	// text saver.
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders - 6);
	EXPECT_EQ(ResourceSaver::get_saver_count(), savers - 1);
	EXPECT_EQ(SceneStringNames::get_singleton(), nullptr);
	EXPECT_TRUE(Theme::get_default().is_null());
	{
		ReportCapture reports;
		// Starts as OK, so the check below passes only if the load itself wrote an error.
		Error err = OK;
		RES res = ResourceLoader::load("res://h42_missing.tscn", "", false, &err); // walks the table: nothing freed
		EXPECT_TRUE(res.is_null());
		EXPECT_NE(err, OK);
	}
	register_scene_types(); // as the other tests expect to find it
	// Equal counts show that the round trip neither lost an entry nor left one behind.
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders);
	EXPECT_EQ(ResourceSaver::get_saver_count(), savers);
	EXPECT_NE(SceneStringNames::get_singleton(), nullptr);
}

/* A scene saved under each scene extension, binary "scn", XML "xscn" and text
 * "tscn", loads back through the loaders the registration installed. */
TEST(RegisterSceneTypes, SceneFilesLoadBackInEveryFormat) {
	register_scene_types();
	// Declared before the globals that use the folder, so it is destroyed after them.
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	const char *paths[] = { "res://s.scn", "res://s.xscn", "res://s.tscn" };
	for (const char *path : paths) {
		SCOPED_TRACE(path);
		Node *root = memnew(Node);
		// The mark that has to survive packing, saving, loading and instancing.
		root->set_name("Kept");
		Ref<PackedScene> scene = memnew(PackedScene);
		ASSERT_EQ(scene->pack(root), OK);
		// The packed scene holds its own description of the node, so the node can go before the
		// scene is saved.
		memdelete(root);
		ASSERT_EQ(ResourceSaver::save(path, scene), OK);
		// Starts as a failure, so OK below must come from the load.
		Error err = FAILED;
		// The true skips the resource cache: the scene has to be read from the file just written,
		// not handed back from memory.
		Ref<PackedScene> back = ResourceLoader::load(path, "", true, &err);
		EXPECT_EQ(err, OK);
		ASSERT_TRUE(back.is_valid());
		// Builds a new node that belongs to the test, hence the memdelete below.
		Node *made = back->instance();
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(String(made->get_name()), "Kept");
		memdelete(made);
	}
}
