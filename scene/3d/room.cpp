/* The room node: its bounds as the base of its instance, their computation
 * from the subtree, and the sound room kept in step with the node. */
#include "scene/3d/room.h"

#include <cstring>

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "scene/main/node_walk.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound_server.h"

/* The world's sound space, or an empty RID without a world. */
static RID sound_space_of(const Ref<World> &p_world) {
	return p_world.is_valid() ? p_world->get_sound_space() : RID();
}

void Room::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			if (simulate_acoustics)
				SpatialSoundServer::get_singleton()->room_set_space(sound_room, sound_space_of(get_world()));
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (simulate_acoustics)
				SpatialSoundServer::get_singleton()->room_set_space(sound_room, RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			SpatialSoundServer::get_singleton()->room_set_transform(sound_room, get_global_transform());
		} break;
	}
}

/* The same bounds again still reach the instance, the subtree and the
 * sound room. */
void Room::set_room(const Ref<RoomBounds> &p_room) {
	if (room != p_room)
		room = p_room;
	update_gizmo();
	set_base(room.is_valid() ? room->get_rid() : RID());
	if (!is_inside_tree())
		return;
	propagate_notification(NOTIFICATION_ROOM_CHANGED);
	update_gizmo();
	if (room.is_valid())
		SpatialSoundServer::get_singleton()->room_set_bounds(sound_room, room->get_bounds());
}

/* Depth first, each node before its children; the faces in the room's space.
 * A node that is not Spatial between the room and a provider breaks the
 * transform chain (Spatial reports it), leaving the part below it. */
void Room::_parse_node_faces(Vector<Face3> &r_faces, const Node *p_node) const {
	if (!p_node)
		return;
	auto enter = [this, &r_faces](Node *p_at) {
		const VisualInstance *vi = p_at->cast_to<VisualInstance>();
		if (!vi)
			return true;
		DVector<Face3> faces = vi->get_faces(FACE_USAGE_ROOM_BOUNDS);
		int count = faces.size();
		if (count) {
			Transform xform = vi->get_relative_transform(this);
			int start = r_faces.size();
			r_faces.resize(start + count); // grows by powers of two
			DVector<Face3>::Read src = faces.read();
			Face3 *dst = r_faces.ptr();
			for (int i = 0; i < count; i++) {
				const Face3 &f = src[i];
				dst[start + i] = Face3(xform.xform(f.vertex[0]), xform.xform(f.vertex[1]), xform.xform(f.vertex[2]));
			}
		}
		return true;
	};
	const_cast<Node *>(p_node)->_walk<false>(enter, NodeWalkNoLeave());
}

void Room::compute_room_from_subtree() {
	Vector<Face3> gathered;
	_parse_node_faces(gathered, this);
	if (gathered.size() == 0)
		return;
	DVector<Face3> faces;
	// With no room left in the pool the room keeps the bounds it has.
	ERR_FAIL_COND(faces.resize_for_overwrite(gathered.size()) != OK);
	memcpy((void *)faces.write().ptr(), gathered.ptr(), sizeof(Face3) * gathered.size());
	real_t error = 0;
	DVector<Face3> wrapped = Geometry::wrap_geometry(faces, &error);
	if (wrapped.size() == 0)
		return;
	BSP_Tree tree(wrapped, error);
	Ref<RoomBounds> bounds = memnew(RoomBounds);
	bounds->set_bounds(tree);
	bounds->set_geometry_hint(wrapped);
	set_room(bounds);
}

void Room::set_simulate_acoustics(bool p_enable) {
	if (simulate_acoustics == p_enable)
		return;
	simulate_acoustics = p_enable;
	if (is_inside_world())
		SpatialSoundServer::get_singleton()->room_set_space(sound_room, p_enable ? sound_space_of(get_world()) : RID());
}

AABB Room::get_aabb() const {
	if (room.is_null())
		return AABB();
	return room->get_bounds().get_aabb();
}

DVector<Face3> Room::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

Ref<Mesh> Room::_get_gizmo_geometry() const {
	if (room.is_null())
		return Ref<Mesh>();
	DVector<Face3> hint = room->get_geometry_hint();
	if (hint.size() == 0)
		return Ref<Mesh>();
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.2, 0.8, 0.9, 0.3));
	material->set_line_width(4.0);
	material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	material->set_flag(Material::FLAG_UNSHADED, true);
	tool->begin(Mesh::PRIMITIVE_LINES);
	tool->set_material(material);
	DVector<Face3>::Read r = hint.read();
	for (int i = 0; i < hint.size(); i++) {
		for (int e = 0; e < 3; e++) {
			tool->add_vertex(r[i].vertex[e]);
			tool->add_vertex(r[i].vertex[(e + 1) % 3]);
		}
	}
	return tool->commit();
}

void Room::_bind_methods() {
	ObjectTypeDB::bind_method("set_room", &Room::set_room);
	ObjectTypeDB::bind_method("get_room:Room", &Room::get_room);
	ObjectTypeDB::bind_method("compute_room_from_subtree", &Room::compute_room_from_subtree);
	ObjectTypeDB::bind_method("set_simulate_acoustics", &Room::set_simulate_acoustics);
	ObjectTypeDB::bind_method("is_simulating_acoustics", &Room::is_simulating_acoustics);

	// The hint names "Area", not the bounds' own class.
	ObjectTypeDB::add_property("Room", PropertyInfo(Variant::OBJECT, "room/room", PROPERTY_HINT_RESOURCE_TYPE, "Area"), "set_room", "get_room");
	ObjectTypeDB::add_property("Room", PropertyInfo(Variant::BOOL, "room/simulate_acoustics"), "set_simulate_acoustics", "is_simulating_acoustics");
}

// No base until bounds are set.
Room::Room() {
	sound_room = SpatialSoundServer::get_singleton()->room_create();
}

Room::~Room() {
	SpatialSoundServer::get_singleton()->free(sound_room);
}
