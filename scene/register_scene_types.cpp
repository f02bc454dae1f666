/* Registration of the scene classes that exist so far, each at its place in
 * the engine's order; a virtual one is known to the class database with its
 * methods but cannot be created by name. */
#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/2d/screen_button.h"
#include "scene/2d/sound_player_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/3d/area.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/light.h"
#include "scene/3d/listener.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/particles.h"
#include "scene/3d/path.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/portal.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/quad.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/remote_transform.h"
#include "scene/3d/room.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_player.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/3d/spatial_stream_player.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/test_cube.h"
#include "scene/3d/vehicle_body.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/3d/visual_instance.h"
#include "scene/3d/world_environment.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/animation/tween.h"
#include "scene/audio/event_player.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/sound_room_params.h"
#include "scene/audio/stream_player.h"
#include "scene/gui/base_button.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/button_array.h"
#include "scene/gui/button_group.h"
#include "scene/gui/center_container.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/color_rect.h"
#include "scene/gui/container.h"
#include "scene/gui/control.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/item_list.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/link_button.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/range.h"
#include "scene/gui/reference_frame.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/separator.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/split_container.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_frame.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/tree.h"
#include "scene/gui/video_player.h"
#include "scene/io/resource_format_image.h"
#include "scene/io/resource_format_wav.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/http_request.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "scene/resources/audio_stream.h"
#include "scene/resources/baked_light.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/environment.h"
#include "scene/resources/font.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/room.h"
#include "scene/resources/sample.h"
#include "scene/resources/sample_library.h"
#include "scene/resources/scene_format_text.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shader.h"
#include "scene/resources/shader_graph.h"
#include "scene/resources/shape.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/style_box.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/resources/tile_set.h"
#include "scene/resources/video_stream.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// Each made at registration and freed at unregistration, after it has left
// its table, so that no table ever lists a freed format.
static ResourceFormatLoaderImage *resource_loader_image = nullptr;
// The pointers also record state: null means the format is not in its table, which is what
// remove_loader tests before it touches anything.
static ResourceFormatLoaderWAV *resource_loader_wav = nullptr;
static ResourceFormatLoaderDynamicFont *resource_loader_dynamic_font = nullptr;
static ResourceFormatLoaderTheme *resource_loader_theme = nullptr;
static ResourceFormatLoaderShader *resource_loader_shader = nullptr;
static ResourceFormatSaverText *resource_saver_text = nullptr;
// Besides owning the text loader, this pointer tells register_scene_types whether the formats have
// been made. It is the last one set on a first run and the last one cleared on unregistration, so
// the answer holds for the whole group.
static ResourceFormatLoaderText *resource_loader_text = nullptr;

// The platform's hook between registration steps (empty on a server).
static void os_yield() {
	// Registration can run in a program that has no OS object, so the hook then does nothing. The
	// swap_ok_cancel setting further down makes the same test.
	if (OS::get_singleton())
		OS::get_singleton()->yield();
}

// Creates a loader of the type that the pointer names and stores it through the reference before
// listing it. The caller's static pointer keeps ownership: the table is handed the same object,
// and remove_loader must later be given the same pointer. An already filled pointer would be
// overwritten and its loader lost, so calls belong under the first-run test.
template <class T>
static void add_loader(T *&r_loader) {
	r_loader = memnew(T);
	ResourceLoader::add_resource_format_loader(r_loader);
}

// Undoes add_loader for one pointer. The same template also serves the text loader, which is added
// by hand because it needs the front position.
template <class T>
static void remove_loader(T *&r_loader) {
	// A null pointer means there is nothing to take back, so unregistering twice, or without a
	// registration before it, passes through here without effect.
	if (!r_loader)
		return;
	// The table still refers to the object at this point. Deleting first would leave a dangling
	// entry that the next load could reach.
	ResourceLoader::remove_resource_format_loader(r_loader);
	memdelete(r_loader);
	// Clearing the reference resets the caller's static, so a later registration starts from null
	// and makes a new loader.
	r_loader = nullptr;
}

// Defines a project setting with its default, attaches the editor's description of it, and returns
// the value in force. That value is the project's own if it has set one, otherwise p_default. It
// comes back as a Variant, which the caller converts by assigning it to a bool or a String.
static Variant define_theme_setting(const char *p_name, const Variant &p_default, Variant::Type p_type, PropertyHint p_hint, const char *p_hint_string) {
	// The setting is defined before its property info is attached, so the description belongs to a
	// name that already exists.
	Variant value = GLOBAL_DEF(p_name, p_default);
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info(p_name, PropertyInfo(p_type, p_name, p_hint, p_hint_string, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESTART_IF_CHANGED));
	// The returned value was read before the description was attached; the description changes how
	// the setting is shown and hinted, not what it holds.
	return value;
}

// Brings up the scene area in a fixed order: names, format loaders, default theme, classes, and
// last the text format. It may be called repeatedly. The names and the formats are guarded and
// made once, while the theme step and the class registrations run on each call. The os_yield calls
// split the long run into batches and carry no other meaning.
void register_scene_types() {
	// The names come first and go last; registering again keeps them.
	if (!SceneStringNames::get_singleton()) {
		// Both calls sit under one guard, so the Node set-up runs exactly when the names are
		// created and is not repeated by a second registration.
		SceneStringNames::create();
		Node::init_node_hrcr();
	}
	os_yield();

	// The scene formats, once: the tests register again and again.
	bool first = !resource_loader_text;
	// The flag is taken once, before any loader exists, and used again at the end of the function.
	// The loaders go in here rather than with the text format because the theme step below already
	// loads resources by path.
	if (first) {
		add_loader(resource_loader_image);
		add_loader(resource_loader_wav);
		add_loader(resource_loader_dynamic_font);
		add_loader(resource_loader_theme);
		add_loader(resource_loader_shader);
	}

	// The theme settings, then the default theme they pick.
	bool hidpi = define_theme_setting("display/use_hidpi_theme", false, Variant::BOOL, PROPERTY_HINT_NONE, "");
	// An empty path is the default and means that the project has no theme of its own. The hint
	// string limits the editor's file picker to the listed extensions; it does not check the
	// value.
	String theme_path = define_theme_setting("display/custom_theme", "", Variant::STRING, PROPERTY_HINT_FILE, "*.tres,*.res");
	String font_path = define_theme_setting("display/custom_theme_font", "", Variant::STRING, PROPERTY_HINT_FILE, "*.tres,*.res,*.fnt");
	// The two branches exclude each other. With a custom theme path set, the built-in theme is not
	// built, and neither the hidpi flag nor the custom font is used.
	if (theme_path != String()) {
		Ref<Theme> theme = ResourceLoader::load(theme_path);
		// A load that yields no Theme leaves a null reference, which must not be installed as the
		// default.
		if (theme.is_valid())
			Theme::set_default(theme);
	} else if (VisualServer::get_singleton()) {
		// The built-in theme is made of textures, which live in the visual
		// server: a tool or check that runs without one gets no theme.
		Ref<Font> font;
		// Without a font path the reference stays null and is passed on as such, which tells
		// make_default_theme that no custom font was chosen.
		if (font_path != String())
			font = ResourceLoader::load(font_path);
		make_default_theme(hidpi, font);
	}
	// The theme is settled before the first class is registered; from here on the function mostly
	// fills the class database.
	os_yield();

	// The lines do not run strictly from base to derived: BaseButton comes before Control, and the
	// scroll bars come before Range. A class must therefore not count on the line of its base
	// having run already. When adding one, pick its place in the engine's order and not by
	// inheritance.
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Node>();
	// Abstract here means that the name and methods are known to scripts but the database will not
	// create one on request. A placeholder is put into the tree by scene instancing, in place of
	// an instance that is not loaded yet.
	ObjectTypeDB::register_abstract_type<InstancePlaceholder>();
	ObjectTypeDB::register_type<Viewport>();
	// A render target texture belongs to a viewport and is obtained from it, so creating one by
	// name would give a texture with no viewport behind it.
	ObjectTypeDB::register_abstract_type<RenderTargetTexture>();
	ObjectTypeDB::register_type<HTTPRequest>();
	ObjectTypeDB::register_type<Timer>();
	ObjectTypeDB::register_type<CanvasLayer>();
	ObjectTypeDB::register_type<CanvasModulate>();
	ObjectTypeDB::register_type<ResourcePreloader>();
	ObjectTypeDB::register_type<ButtonGroup>();
	// The shared base of the buttons is registered for its methods and signals; the concrete kinds
	// such as Button and CheckBox are the ones to create.
	ObjectTypeDB::register_abstract_type<BaseButton>();

	ObjectTypeDB::register_type<ShortCut>();
	ObjectTypeDB::register_type<Control>();
	// Maps a name that has no class of its own to an existing class, so a scene that stores a node
	// as EmptyControl gets a Control. The target has to be a registered type, which is why the
	// line follows the one for Control.
	ObjectTypeDB::add_compatibility_type("EmptyControl", "Control");
	ObjectTypeDB::register_type<Button>();
	ObjectTypeDB::register_type<Label>();
	ObjectTypeDB::register_type<HScrollBar>();
	ObjectTypeDB::register_type<VScrollBar>();
	ObjectTypeDB::register_type<ProgressBar>();
	// Slider holds what the horizontal and vertical sliders share. The same pattern returns below
	// for separators, box containers, split containers and button arrays: an abstract base
	// followed by an H and a V class.
	ObjectTypeDB::register_abstract_type<Slider>();
	ObjectTypeDB::register_type<HSlider>();
	ObjectTypeDB::register_type<VSlider>();
	ObjectTypeDB::register_type<Popup>();
	ObjectTypeDB::register_type<PopupPanel>();
	ObjectTypeDB::register_type<MenuButton>();
	ObjectTypeDB::register_type<CheckBox>();
	ObjectTypeDB::register_type<CheckButton>();
	ObjectTypeDB::register_type<ToolButton>();
	ObjectTypeDB::register_type<LinkButton>();
	ObjectTypeDB::register_type<Panel>();
	ObjectTypeDB::register_type<Range>();

	os_yield();

	ObjectTypeDB::register_type<TextureFrame>();
	ObjectTypeDB::register_type<ColorFrame>();
	ObjectTypeDB::register_type<Patch9Frame>();
	ObjectTypeDB::register_type<TabContainer>();
	ObjectTypeDB::register_type<Tabs>();
	// Only the two oriented separators can be created by name, since the base does not know which
	// way to draw.
	ObjectTypeDB::register_abstract_type<Separator>();
	ObjectTypeDB::register_type<HSeparator>();
	ObjectTypeDB::register_type<VSeparator>();
	ObjectTypeDB::register_type<TextureButton>();
	ObjectTypeDB::register_type<Container>();
	// Scripts can test for BoxContainer and call its methods on either child class, but a scene
	// has to name HBoxContainer or VBoxContainer.
	ObjectTypeDB::register_abstract_type<BoxContainer>();
	ObjectTypeDB::register_type<HBoxContainer>();
	ObjectTypeDB::register_type<VBoxContainer>();
	ObjectTypeDB::register_type<GridContainer>();
	ObjectTypeDB::register_type<CenterContainer>();
	ObjectTypeDB::register_type<ScrollContainer>();
	ObjectTypeDB::register_type<PanelContainer>();
	// As with the boxes, the direction of the split is fixed by the concrete class and not chosen
	// on the base.
	ObjectTypeDB::register_abstract_type<SplitContainer>();
	ObjectTypeDB::register_type<HSplitContainer>();
	ObjectTypeDB::register_type<VSplitContainer>();
	ObjectTypeDB::register_type<GraphNode>();
	ObjectTypeDB::register_type<GraphEdit>();

	os_yield();

	ObjectTypeDB::register_abstract_type<ButtonArray>();
	ObjectTypeDB::register_type<HButtonArray>();
	ObjectTypeDB::register_type<VButtonArray>();
	ObjectTypeDB::register_type<TextureProgress>();
	ObjectTypeDB::register_type<ItemList>();
	ObjectTypeDB::register_type<FileDialog>();
	ObjectTypeDB::register_type<LineEdit>();
	ObjectTypeDB::register_type<PopupMenu>();
	ObjectTypeDB::register_type<Tree>();
	ObjectTypeDB::register_type<TextEdit>();
	// Tree items are made by their Tree, which links them into its structure. The class is
	// registered so that scripts can call methods on the items they are given, not so that they
	// can make loose ones.
	ObjectTypeDB::register_abstract_type<TreeItem>();
	ObjectTypeDB::register_type<OptionButton>();
	ObjectTypeDB::register_type<SpinBox>();
	ObjectTypeDB::register_type<ReferenceFrame>();
	ObjectTypeDB::register_type<ColorPicker>();
	ObjectTypeDB::register_type<ColorPickerButton>();
	ObjectTypeDB::register_type<RichTextLabel>();
	ObjectTypeDB::register_type<PopupDialog>();
	ObjectTypeDB::register_type<WindowDialog>();
	ObjectTypeDB::register_type<AcceptDialog>();
	ObjectTypeDB::register_type<ConfirmationDialog>();
	ObjectTypeDB::register_type<VideoPlayer>();
	ObjectTypeDB::register_type<MarginContainer>();

	os_yield();

	ObjectTypeDB::register_type<Spatial>();
	// From here on come the 3D nodes, mixed with a few resources that they use, such as
	// NavigationMesh and Curve3D. The order does not separate nodes from resources, so a class's
	// place says nothing about its kind.
	ObjectTypeDB::register_abstract_type<SpatialGizmo>();
	ObjectTypeDB::register_type<Skeleton>();
	ObjectTypeDB::register_type<AnimationPlayer>();
	ObjectTypeDB::register_type<Tween>();
	ObjectTypeDB::register_type<BoneAttachment>();
	// The base of the visible 3D nodes is known for its shared methods; cameras, meshes and lights
	// are created by their own names.
	ObjectTypeDB::register_abstract_type<VisualInstance>();
	ObjectTypeDB::register_type<Camera>();
	ObjectTypeDB::register_type<Listener>();
	ObjectTypeDB::register_type<InterpolatedCamera>();
	ObjectTypeDB::register_type<TestCube>();
	ObjectTypeDB::register_type<MeshInstance>();
	ObjectTypeDB::register_type<ImmediateGeometry>();
	// Holds the drawing options that Sprite3D and AnimatedSprite3D share, and is not itself a node
	// that a scene can contain.
	ObjectTypeDB::register_abstract_type<SpriteBase3D>();
	ObjectTypeDB::register_type<Sprite3D>();
	ObjectTypeDB::register_type<AnimatedSprite3D>();
	ObjectTypeDB::register_abstract_type<Light>();
	ObjectTypeDB::register_type<DirectionalLight>();
	ObjectTypeDB::register_type<OmniLight>();
	ObjectTypeDB::register_type<SpotLight>();
	ObjectTypeDB::register_type<AnimationTreePlayer>();
	ObjectTypeDB::register_type<Portal>();
	ObjectTypeDB::register_type<Particles>();
	ObjectTypeDB::register_type<Position3D>();
	ObjectTypeDB::register_type<Quad>();
	ObjectTypeDB::register_type<NavigationMeshInstance>();
	ObjectTypeDB::register_type<NavigationMesh>();
	ObjectTypeDB::register_type<Navigation>();
	// Two abstract levels stand above the bodies: CollisionObject, which Area shares, and
	// PhysicsBody for the static, rigid and kinematic ones. Both must be known for type tests in
	// scripts, although neither can be created.
	ObjectTypeDB::register_abstract_type<CollisionObject>();
	ObjectTypeDB::register_abstract_type<PhysicsBody>();
	ObjectTypeDB::register_type<StaticBody>();
	ObjectTypeDB::register_type<RigidBody>();
	ObjectTypeDB::register_type<KinematicBody>();
	ObjectTypeDB::register_type<VehicleBody>();
	ObjectTypeDB::register_type<VehicleWheel>();
	ObjectTypeDB::register_type<Area>();
	ObjectTypeDB::register_type<ProximityGroup>();
	// This class and the next one are among those that the collision helper setting further down
	// can disable. They must stay above that block, since it acts on types that exist when it
	// runs.
	ObjectTypeDB::register_type<CollisionShape>();
	ObjectTypeDB::register_type<CollisionPolygon>();
	ObjectTypeDB::register_type<RayCast>();
	ObjectTypeDB::register_type<MultiMeshInstance>();
	ObjectTypeDB::register_type<Room>();
	ObjectTypeDB::register_type<Curve3D>();
	ObjectTypeDB::register_type<Path>();
	ObjectTypeDB::register_type<PathFollow>();
	ObjectTypeDB::register_type<VisibilityNotifier>();
	ObjectTypeDB::register_type<VisibilityEnabler>();
	ObjectTypeDB::register_type<BakedLightInstance>();
	ObjectTypeDB::register_type<BakedLightSampler>();
	ObjectTypeDB::register_type<WorldEnvironment>();
	ObjectTypeDB::register_type<RemoteTransform>();
	// A joint needs a kind to constrain anything, so the base is abstract and the five concrete
	// joints follow it.
	ObjectTypeDB::register_abstract_type<Joint>();
	ObjectTypeDB::register_type<PinJoint>();
	ObjectTypeDB::register_type<HingeJoint>();
	ObjectTypeDB::register_type<SliderJoint>();
	ObjectTypeDB::register_type<ConeTwistJoint>();
	ObjectTypeDB::register_type<Generic6DOFJoint>();

	// The common base of the two spatial sound players; the sample and stream versions are the
	// ones placed in scenes.
	ObjectTypeDB::register_abstract_type<SpatialPlayer>();
	ObjectTypeDB::register_type<SpatialSamplePlayer>();
	ObjectTypeDB::register_type<SpatialStreamPlayer>();
	ObjectTypeDB::register_type<SoundRoomParams>();
	ObjectTypeDB::register_type<MeshLibrary>();

	// The platform's own habit for the order of the OK and Cancel buttons is the default, and a
	// project setting can override it. Without an OS object the test stops at the null pointer and
	// the default is false. The result is kept by AcceptDialog as a whole and not per dialog, so
	// it is set once here.
	AcceptDialog::set_swap_ok_cancel(GLOBAL_DEF("display/swap_ok_cancel", OS::get_singleton() && OS::get_singleton()->get_swap_ok_cancel()));
	ObjectTypeDB::register_type<SamplePlayer>();
	ObjectTypeDB::register_type<StreamPlayer>();
	ObjectTypeDB::register_type<EventPlayer>();

	// CanvasItem is the base of both Control and Node2D. It has its line here, at the start of the
	// 2D nodes, long after Control was registered.
	ObjectTypeDB::register_abstract_type<CanvasItem>();
	ObjectTypeDB::register_type<Node2D>();
	ObjectTypeDB::register_type<Sprite>();
	ObjectTypeDB::register_type<ViewportSprite>();
	ObjectTypeDB::register_type<SpriteFrames>();
	ObjectTypeDB::register_type<AnimatedSprite>();
	ObjectTypeDB::register_type<Particles2D>();
	ObjectTypeDB::register_type<ParticleAttractor2D>();
	ObjectTypeDB::register_type<CanvasItemMaterial>();
	ObjectTypeDB::register_type<Position2D>();
	// The 2D bodies repeat the 3D arrangement: two abstract levels, then the concrete bodies and
	// the area.
	ObjectTypeDB::register_abstract_type<CollisionObject2D>();
	ObjectTypeDB::register_abstract_type<PhysicsBody2D>();
	ObjectTypeDB::register_type<StaticBody2D>();
	ObjectTypeDB::register_type<RigidBody2D>();
	ObjectTypeDB::register_type<KinematicBody2D>();
	ObjectTypeDB::register_type<Area2D>();
	ObjectTypeDB::register_type<RayCast2D>();
	// Like their 3D counterparts, this class and CollisionPolygon2D have to be registered before
	// the helper block below so that it can find them.
	ObjectTypeDB::register_type<CollisionShape2D>();
	ObjectTypeDB::register_type<CollisionPolygon2D>();
	ObjectTypeDB::register_type<VisibilityNotifier2D>();
	ObjectTypeDB::register_type<VisibilityEnabler2D>();
	ObjectTypeDB::register_type<Polygon2D>();
	ObjectTypeDB::register_type<Light2D>();
	ObjectTypeDB::register_type<LightOccluder2D>();
	ObjectTypeDB::register_type<OccluderPolygon2D>();
	ObjectTypeDB::register_type<YSort>();
	ObjectTypeDB::register_type<BackBufferCopy>();
	ObjectTypeDB::register_type<BitMap>();

	// Collision shapes and polygons are editing aids a game may drop; those
	// registered so far are disabled in their order.
	if (GLOBAL_DEF("physics/remove_collision_helpers_at_runtime", false)) {
		// The names are given as strings because disabling works on the database's entries and not
		// on C++ types. Renaming one of these classes therefore needs a change here too, which the
		// compiler will not point out.
		const char *helpers[] = { "CollisionShape2D", "CollisionPolygon2D", "CollisionShape", "CollisionPolygon" };
		for (const char *name : helpers) {
			// A name that is not registered yet is passed over silently and would stay enabled.
			// With the present order the four names are found: two come from the 3D batch and two
			// from the 2D batch above.
			if (ObjectTypeDB::type_exists(name))
				ObjectTypeDB::set_type_enabled(name, false);
		}
	}

	ObjectTypeDB::register_type<Camera2D>();
	// Again an abstract base followed by its concrete joints; the 2D set has three of them.
	ObjectTypeDB::register_abstract_type<Joint2D>();
	ObjectTypeDB::register_type<PinJoint2D>();
	ObjectTypeDB::register_type<GrooveJoint2D>();
	ObjectTypeDB::register_type<DampedSpringJoint2D>();
	ObjectTypeDB::register_type<TileSet>();
	ObjectTypeDB::register_type<TileMap>();
	ObjectTypeDB::register_type<ParallaxBackground>();
	ObjectTypeDB::register_type<ParallaxLayer>();
	// Base of the 2D sound nodes, of which SamplePlayer2D is the one that can be created.
	ObjectTypeDB::register_abstract_type<SoundPlayer2D>();
	ObjectTypeDB::register_type<SamplePlayer2D>();
	ObjectTypeDB::register_type<TouchScreenButton>();
	ObjectTypeDB::register_type<RemoteTransform2D>();
	os_yield();

	ObjectTypeDB::register_type<Mesh>();
	ObjectTypeDB::register_type<MultiMesh>();
	// Shape is the base of the 3D collision shapes. The seven that follow are resources, and
	// CollisionShape nodes refer to them.
	ObjectTypeDB::register_abstract_type<Shape>();
	ObjectTypeDB::register_type<RayShape>();
	ObjectTypeDB::register_type<SphereShape>();
	ObjectTypeDB::register_type<BoxShape>();
	ObjectTypeDB::register_type<CapsuleShape>();
	ObjectTypeDB::register_type<PlaneShape>();
	ObjectTypeDB::register_type<ConvexPolygonShape>();
	ObjectTypeDB::register_type<ConcavePolygonShape>();
	ObjectTypeDB::register_type<SurfaceTool>();
	ObjectTypeDB::register_type<MeshDataTool>();
	ObjectTypeDB::register_type<BakedLight>();
	ObjectTypeDB::register_abstract_type<Material>();
	ObjectTypeDB::register_type<FixedMaterial>();
	// These two names stand for materials that have no class here. Both lead to FixedMaterial, so
	// resources saved under either name still open as a material that can be edited.
	ObjectTypeDB::add_compatibility_type("ParticleSystemMaterial", "FixedMaterial");
	ObjectTypeDB::add_compatibility_type("UnshadedMaterial", "FixedMaterial");
	ObjectTypeDB::register_type<ShaderMaterial>();
	ObjectTypeDB::register_type<RoomBounds>();
	// Shader and ShaderGraph cannot be created themselves, because a shader has to be either a
	// material shader or a canvas item shader.
	ObjectTypeDB::register_abstract_type<Shader>();
	ObjectTypeDB::register_abstract_type<ShaderGraph>();
	ObjectTypeDB::register_type<MaterialShader>();
	ObjectTypeDB::register_type<MaterialShaderGraph>();
	ObjectTypeDB::register_type<CanvasItemShader>();
	ObjectTypeDB::register_type<CanvasItemShaderGraph>();
	// Unlike EmptyControl, the name Shader is also a registered class, though an abstract one. The
	// mapping gives a request to create a Shader a concrete class to fall back on.
	ObjectTypeDB::add_compatibility_type("Shader", "MaterialShader");
	os_yield();

	ObjectTypeDB::register_type<World>();
	ObjectTypeDB::register_type<Environment>();
	ObjectTypeDB::register_type<World2D>();
	// The base of the texture resources; loaders and scenes use the concrete kinds below it.
	ObjectTypeDB::register_abstract_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_type<AtlasTexture>();
	ObjectTypeDB::register_type<LargeTexture>();
	ObjectTypeDB::register_type<CubeMap>();
	ObjectTypeDB::register_type<Animation>();
	// Font is abstract, with the bitmap and dynamic fonts as its concrete forms. Its compatibility
	// line comes a little further down, once BitmapFont is registered.
	ObjectTypeDB::register_abstract_type<Font>();
	ObjectTypeDB::register_type<BitmapFont>();
	ObjectTypeDB::register_type<DynamicFontData>();
	ObjectTypeDB::register_type<DynamicFont>();
	ObjectTypeDB::register_abstract_type<StyleBox>();
	ObjectTypeDB::register_type<StyleBoxEmpty>();
	ObjectTypeDB::register_type<StyleBoxTexture>();
	ObjectTypeDB::register_type<StyleBoxFlat>();
	ObjectTypeDB::register_type<StyleBoxImageMask>();
	ObjectTypeDB::register_type<Theme>();
	// The same arrangement as for Shader: the name Font remains the abstract base for type tests,
	// while creating one by that name yields a BitmapFont.
	ObjectTypeDB::add_compatibility_type("Font", "BitmapFont");
	ObjectTypeDB::register_type<ColorRamp>();

	ObjectTypeDB::register_type<Sample>();
	ObjectTypeDB::register_type<SampleLibrary>();
	// The stream classes are interfaces that format-specific code implements, so this area
	// registers them without a way to create one.
	ObjectTypeDB::register_abstract_type<AudioStream>();
	ObjectTypeDB::register_abstract_type<AudioStreamPlayback>();
	ObjectTypeDB::register_abstract_type<VideoStream>();

	os_yield();

	// The 2D shapes mirror the 3D ones: an abstract base, then the concrete resources, then paths
	// and navigation.
	ObjectTypeDB::register_abstract_type<Shape2D>();
	ObjectTypeDB::register_type<LineShape2D>();
	ObjectTypeDB::register_type<SegmentShape2D>();
	ObjectTypeDB::register_type<RayShape2D>();
	ObjectTypeDB::register_type<CircleShape2D>();
	ObjectTypeDB::register_type<RectangleShape2D>();
	ObjectTypeDB::register_type<CapsuleShape2D>();
	ObjectTypeDB::register_type<ConvexPolygonShape2D>();
	ObjectTypeDB::register_type<ConcavePolygonShape2D>();
	ObjectTypeDB::register_type<Curve2D>();
	ObjectTypeDB::register_type<Path2D>();
	ObjectTypeDB::register_type<PathFollow2D>();
	ObjectTypeDB::register_type<NavigationPolygon>();
	ObjectTypeDB::register_type<NavigationPolygonInstance>();
	ObjectTypeDB::register_type<Navigation2D>();
	ObjectTypeDB::register_type<PolygonPathFinder>();

	os_yield();

	// A SceneState describes the contents of a PackedScene and is obtained from it, hence no
	// creation by name.
	ObjectTypeDB::register_abstract_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	ObjectTypeDB::register_type<SceneTree>();
	// These timers are handed out by the SceneTree, which also counts them down; one created on
	// its own would not be driven by anything.
	ObjectTypeDB::register_abstract_type<SceneTreeTimer>();

	os_yield();

	// The text format is asked before every format registered earlier.
	if (first) {
		// The flag true puts both text objects at the front of their tables. The block comes last,
		// so after it the non-null text loader makes any later call skip both format steps.
		resource_saver_text = memnew(ResourceFormatSaverText);
		ResourceSaver::add_resource_format_saver(resource_saver_text, true);
		resource_loader_text = memnew(ResourceFormatLoaderText);
		ResourceLoader::add_resource_format_loader(resource_loader_text, true);
	}
}

// Takes back the default theme, the formats and the names. The class entries in ObjectTypeDB are
// not touched here. A later register_scene_types finds the pointers null and the names gone, and
// so runs as a first registration.
void unregister_scene_types() {
	// The theme goes first, while the format loaders and the string names it was set up with are
	// still in place.
	clear_default_theme();

	remove_loader(resource_loader_image);
	remove_loader(resource_loader_wav);
	remove_loader(resource_loader_dynamic_font);
	remove_loader(resource_loader_theme);
	remove_loader(resource_loader_shader);
	// The saver lives in the table of ResourceSaver, which remove_loader does not handle, so the
	// same three steps are written out: unlist, delete, clear.
	if (resource_saver_text) {
		ResourceSaver::remove_resource_format_saver(resource_saver_text);
		memdelete(resource_saver_text);
		resource_saver_text = nullptr;
	}
	// Clearing this pointer is what lets the next registration count as a first one, so it should
	// go together with the other formats and not be left behind.
	remove_loader(resource_loader_text);

	// The guard makes the call harmless when registration never ran, and the names outlive the
	// other steps because those may still use them.
	if (SceneStringNames::get_singleton())
		SceneStringNames::free();
}
