/* Registration of the scene classes that exist so far, each at its place in
 * the engine's order; a virtual one is known to the class database with its
 * methods but cannot be created by name. */
#include "scene/register_scene_types.h"

#include "core/object_type_db.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/3d/spatial.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/gui/control.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/environment.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/scene_format_text.h"
#include "scene/resources/texture.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"

// Made once: the loader and saver tables keep them and cannot drop an entry.
static ResourceFormatLoaderText *resource_loader_text = nullptr;
static ResourceFormatSaverText *resource_saver_text = nullptr;

void register_scene_types() {
	// The names come first and go last; registering again keeps them.
	if (!SceneStringNames::get_singleton()) {
		SceneStringNames::create();
		Node::init_node_hrcr();
	}

	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_abstract_type<InstancePlaceholder>();
	ObjectTypeDB::register_type<Viewport>();
	ObjectTypeDB::register_abstract_type<RenderTargetTexture>();
	ObjectTypeDB::register_type<Timer>();
	ObjectTypeDB::register_type<CanvasLayer>();

	ObjectTypeDB::register_type<Control>();
	ObjectTypeDB::add_compatibility_type("EmptyControl", "Control");

	ObjectTypeDB::register_type<Spatial>();
	ObjectTypeDB::register_type<Camera>();
	ObjectTypeDB::register_type<Listener>();
	ObjectTypeDB::register_type<VisibilityNotifier>();

	ObjectTypeDB::register_abstract_type<CanvasItem>();
	ObjectTypeDB::register_type<Node2D>();
	ObjectTypeDB::register_type<VisibilityNotifier2D>();

	ObjectTypeDB::register_type<World>();
	ObjectTypeDB::register_type<Environment>();
	ObjectTypeDB::register_type<World2D>();
	ObjectTypeDB::register_abstract_type<Texture>();
	ObjectTypeDB::register_type<AtlasTexture>();

	ObjectTypeDB::register_abstract_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	ObjectTypeDB::register_type<SceneTree>();
	ObjectTypeDB::register_abstract_type<SceneTreeTimer>();

	// The text format is asked before every format registered earlier.
	if (!resource_loader_text) {
		resource_loader_text = memnew(ResourceFormatLoaderText);
		ResourceLoader::add_resource_format_loader(resource_loader_text, true);
		resource_saver_text = memnew(ResourceFormatSaverText);
		ResourceSaver::add_resource_format_saver(resource_saver_text, true);
	}
}

void unregister_scene_types() {
	if (SceneStringNames::get_singleton())
		SceneStringNames::free();
}
