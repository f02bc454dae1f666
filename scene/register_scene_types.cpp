/* Registration of the scene classes that exist so far, each at its place in
 * the engine's order; a virtual one is known to the class database with its
 * methods but cannot be created by name. */
#include "scene/register_scene_types.h"

#include "core/object_type_db.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"

void register_scene_types() {
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_abstract_type<InstancePlaceholder>();

	ObjectTypeDB::register_type<Control>();
	ObjectTypeDB::add_compatibility_type("EmptyControl", "Control");

	ObjectTypeDB::register_type<Spatial>();

	ObjectTypeDB::register_abstract_type<CanvasItem>();
	ObjectTypeDB::register_type<Node2D>();

	ObjectTypeDB::register_abstract_type<Texture>();
	ObjectTypeDB::register_type<AtlasTexture>();

	ObjectTypeDB::register_abstract_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	ObjectTypeDB::register_type<SceneTree>();
}

void unregister_scene_types() {
}
