/* The 3D base node's transforms and its place in the viewport's world. */
#include "scene/3d/spatial.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

void Spatial::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (get_viewport())
				notification(NOTIFICATION_ENTER_WORLD);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (inside_world)
				notification(NOTIFICATION_EXIT_WORLD, true);
		} break;
		case NOTIFICATION_ENTER_WORLD: {
			inside_world = true;
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			inside_world = false;
		} break;
	}
}

void Spatial::set_transform(const Transform &p_transform) {
	local_transform = p_transform;
	Spatial *parent = get_parent() ? get_parent()->cast_to<Spatial>() : nullptr;
	global_transform = parent ? parent->get_global_transform() * local_transform : local_transform;
	if (is_inside_tree())
		notification(NOTIFICATION_TRANSFORM_CHANGED);
}

void Spatial::set_translation(const Vector3 &p_translation) {
	Transform t = local_transform;
	t.origin = p_translation;
	set_transform(t);
}

Ref<World> Spatial::get_world() const {
	if (!inside_world || !get_viewport())
		return Ref<World>();
	return get_viewport()->find_world();
}

void Spatial::_bind_methods() {
	ObjectTypeDB::bind_method("set_transform", &Spatial::set_transform);
	ObjectTypeDB::bind_method("get_transform", &Spatial::get_transform);
	ObjectTypeDB::bind_method("set_translation", &Spatial::set_translation);
	ObjectTypeDB::bind_method("get_translation", &Spatial::get_translation);

	// The scene keeps the transform; the translation is a view of its origin.
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::TRANSFORM, "transform/local", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_transform", "get_transform");
	ObjectTypeDB::add_property("Spatial", PropertyInfo(Variant::VECTOR3, "transform/translation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_translation", "get_translation");
}
