/* The room's bounds in the visual server, its geometry hint and the two
 * ways of rebuilding the bounds from the hint. */
#include "scene/resources/room.h"

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

// Passes BSP bounds to the server room that the constructor creates and the destructor frees, and
// rebuilds them on request from the stored faces. Setting the hint alone leaves the bounds as they
// were until one of the regenerate calls runs. Both of those end in set_bounds, the one place here
// that emits the change; the script forms convert through Variant.
void RoomBounds::set_bounds(const BSP_Tree &p_bounds) {
	VisualServer::get_singleton()->room_set_bounds(area, p_bounds);
	emit_changed();
}

BSP_Tree RoomBounds::get_bounds() const {
	return VisualServer::get_singleton()->room_get_bounds(area);
}

void RoomBounds::set_geometry_hint(const DVector<Face3> &p_geometry_hint) {
	geometry_hint = p_geometry_hint;
}

DVector<Face3> RoomBounds::get_geometry_hint() const {
	return geometry_hint;
}

void RoomBounds::_regenerate_bsp() {
	// An empty hint keeps the current bounds instead of replacing them with an empty tree.
	if (geometry_hint.size() == 0)
		return;
	set_bounds(BSP_Tree(geometry_hint, 0));
}

void RoomBounds::_regenerate_bsp_cubic() {
	if (geometry_hint.size() == 0)
		return;
	real_t error = 0;
	// The wrap replaces the stored faces, so a second call wraps the result of the first, and the
	// faces originally set can't be recovered from here. It also fills error, so it must run
	// before the tree is built.
	geometry_hint = Geometry::wrap_geometry(geometry_hint, &error);
	set_bounds(BSP_Tree(geometry_hint, error));
}

/* ------------------------------------------------------------ script forms */

void RoomBounds::_set_bounds_dict(const Dictionary &p_bounds) {
	set_bounds(BSP_Tree(p_bounds));
}

Dictionary RoomBounds::_get_bounds_dict() const {
	return Variant(get_bounds());
}

void RoomBounds::_set_geometry_hint_points(const DVector<Vector3> &p_points) {
	set_geometry_hint(Variant(p_points));
}

DVector<Vector3> RoomBounds::_get_geometry_hint_points() const {
	return Variant(geometry_hint);
}

void RoomBounds::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("room", "RoomBounds");
}

void RoomBounds::_bind_methods() {
	ObjectTypeDB::bind_method("set_bounds", &RoomBounds::_set_bounds_dict);
	ObjectTypeDB::bind_method("get_bounds", &RoomBounds::_get_bounds_dict);
	ObjectTypeDB::bind_method("set_geometry_hint", &RoomBounds::_set_geometry_hint_points);
	ObjectTypeDB::bind_method("get_geometry_hint", &RoomBounds::_get_geometry_hint_points);
	const uint32_t editor_flags = METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR;
	ObjectTypeDB::bind_methodfi(editor_flags, create_method_bind(&RoomBounds::_regenerate_bsp), "regenerate_bsp", nullptr, 0);
	ObjectTypeDB::bind_methodfi(editor_flags, create_method_bind(&RoomBounds::_regenerate_bsp_cubic), "regenerate_bsp_cubic", nullptr, 0);

	ObjectTypeDB::add_property("RoomBounds", PropertyInfo(Variant::DICTIONARY, "bounds"), "set_bounds", "get_bounds");
	// Setting this doesn't rebuild the bounds, so the two properties can be restored in either
	// order.
	ObjectTypeDB::add_property("RoomBounds", PropertyInfo(Variant::VECTOR3_ARRAY, "geometry_hint"), "set_geometry_hint", "get_geometry_hint");
}

RoomBounds::RoomBounds() {
	area = VisualServer::get_singleton()->room_create();
}

RoomBounds::~RoomBounds() {
	VisualServer::get_singleton()->free(area);
}
