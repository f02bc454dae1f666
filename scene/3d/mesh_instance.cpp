/* The mesh instance's base, morph weights, surface overrides, skinning and
 * collision builders. Keys it does not know (another prefix, a surface past
 * the mesh's count) are left to the object's generic property handling. */
#include "scene/3d/mesh_instance.h"

#include "core/object_type_db.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"
#include "scene/scene_string_names.h"

// The index is the text between the first and second slash, so "material/2" gives 2. It is not
// checked against the surfaces here; both callers compare it with materials.size().
int MeshInstance::_material_index(const String &p_name) {
	if (!p_name.begins_with("material/"))
		return -1;
	return p_name.get_slicec('/', 1).to_int();
}

bool MeshInstance::_set(const StringName &p_name, const Variant &p_value) {
	// Weights and overrides are sent to the visual server under this instance's RID, so without a
	// valid one the key is refused before anything is stored.
	if (!get_instance().is_valid())
		return false;

	// Morph keys are matched whole, prefix included, against the keys set_mesh built, so a name
	// the current mesh lacks falls through to the material test.
	Map<StringName, MorphTrack, StringName::AlphCompare>::Element *E = morph_tracks.find(p_name);
	if (E) {
		E->get().value = p_value;
		// The server knows a morph target by its index and not by its name; the copy kept in the
		// track is what _get reads back.
		VisualServer::get_singleton()->instance_set_morph_target_weight(get_instance(), E->get().idx, E->get().value);
		return true;
	}

	String name = p_name;
	if (!name.begins_with("material/"))
		return false;
	int surface = _material_index(name);
	// Without a mesh the override list is empty and every index is refused, so the mesh has to be
	// set before its overrides.
	if (surface < 0 || surface >= materials.size())
		return false;
	set_surface_material(surface, p_value);
	return true;
}

bool MeshInstance::_get(const StringName &p_name, Variant &r_ret) const {
	if (!get_instance().is_valid())
		return false;

	const Map<StringName, MorphTrack, StringName::AlphCompare>::Element *E = morph_tracks.find(p_name);
	if (E) {
		r_ret = E->get().value;
		return true;
	}

	String name = p_name;
	if (!name.begins_with("material/"))
		return false;
	int surface = _material_index(name);
	if (surface < 0 || surface >= materials.size())
		return false;
	r_ret = materials[surface];
	return true;
}

void MeshInstance::_get_property_list(List<PropertyInfo> *p_list) const {
	// The 0 to 1 range is only a hint for the editor: _set stores and sends a weight outside it
	// unclamped.
	for (const Map<StringName, MorphTrack, StringName::AlphCompare>::Element *E = morph_tracks.front(); E; E = E->next())
		p_list->push_back(PropertyInfo(Variant::REAL, E->key(), PROPERTY_HINT_RANGE, "0,1,0.01"));

	if (mesh.is_valid()) {
		for (int i = 0; i < mesh->get_surface_count(); i++)
			p_list->push_back(PropertyInfo(Variant::OBJECT, "material/" + itos(i), PROPERTY_HINT_RESOURCE_TYPE, "Material"));
	}
}

// Swaps the mesh and rebuilds what depends on it: the signal connection, the morph keys, the
// override slots and the instance's base. Setting the same mesh again returns early, which keeps
// the current weights and overrides.
void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh == p_mesh)
		return;

	if (mesh.is_valid()) {
		// Disconnected while the old mesh is still held; otherwise its later changes would go on
		// resizing the overrides of the new one.
		mesh->disconnect(SceneStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->_mesh_changed);
		// Emptied and not just resized later: going from three surfaces to two, a bare resize
		// would carry the first two overrides over to the new mesh.
		materials.clear();
	}
	mesh = p_mesh;
	morph_tracks.clear();

	if (mesh.is_valid()) {
		for (int i = 0; i < mesh->get_morph_target_count(); i++) {
			MorphTrack track;
			track.idx = i;
			// Each weight starts at 0, the track's default. Two targets of the same name share one
			// key, and the later index wins.
			morph_tracks[StringName("morph/" + String(mesh->get_morph_target_name(i)))] = track;
		}
		mesh->connect(SceneStringNames::get_singleton()->changed, this, SceneStringNames::get_singleton()->_mesh_changed);
		materials.resize(mesh->get_surface_count());
		set_base(mesh->get_rid());
	} else {
		set_base(RID());
	}
}

// Resizing keeps the overrides of the surfaces that remain. With overrides on surfaces 0 to 2, a
// drop to two surfaces loses the last, and growing back to three gives an empty slot.
void MeshInstance::_mesh_changed() {
	if (mesh.is_null())
		return; // called by a script with no mesh set: there is nothing to follow
	materials.resize(mesh->get_surface_count());
}

// Outside the tree the path is only stored, as there is nothing to look it up in; entering the
// tree resolves it.
void MeshInstance::set_skeleton_path(const NodePath &p_skeleton_path) {
	skeleton_path = p_skeleton_path;
	if (is_inside_tree())
		_resolve_skeleton_path();
}

void MeshInstance::_resolve_skeleton_path() {
	if (skeleton_path.is_empty())
		return;
	Node *node = get_node(skeleton_path);
	if (!node)
		return;
	// The default path names the parent, which need not be a Skeleton; for another type the cast
	// gives null and nothing is attached, without an error.
	if (Skeleton *skeleton = node->cast_to<Skeleton>())
		VisualServer::get_singleton()->instance_attach_skeleton(get_instance(), skeleton->get_skeleton());
}

void MeshInstance::set_surface_material(int p_surface, const Ref<Material> &p_material) {
	// Unlike _set, which quietly returns false for a bad index, a direct call reports an error.
	ERR_FAIL_INDEX(p_surface, materials.size());
	materials[p_surface] = p_material;
	// A null material is sent as an empty RID, so clearing an override reaches the server too.
	VisualServer::get_singleton()->instance_set_surface_material(get_instance(), p_surface, p_material.is_valid() ? p_material->get_rid() : RID());
}

Ref<Material> MeshInstance::get_surface_material(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, materials.size(), Ref<Material>());
	return materials[p_surface];
}

AABB MeshInstance::get_aabb() const {
	return mesh.is_valid() ? mesh->get_aabb() : AABB();
}

DVector<Face3> MeshInstance::get_faces(uint32_t p_usage_flags) const {
	// Either usage bit is enough to get the faces; a request with neither gets an empty array.
	if (!(p_usage_flags & (FACE_USAGE_GEOMETRY | FACE_USAGE_ROOM_BOUNDS)) || mesh.is_null())
		return DVector<Face3>();
	return mesh->get_faces();
}

/* One body with the shape at identity, for either builder. */
static StaticBody *body_with_shape(const Ref<Shape> &p_shape) {
	// Tested before the body is allocated, so a mesh that yields no shape leaves no body behind to
	// free.
	if (p_shape.is_null())
		return nullptr;
	StaticBody *static_body = memnew(StaticBody);
	static_body->add_shape(p_shape);
	return static_body;
}

StaticBody *MeshInstance::create_trimesh_collision_node() {
	if (mesh.is_null())
		return nullptr;
	return body_with_shape(mesh->create_trimesh_shape());
}

StaticBody *MeshInstance::create_convex_collision_node() {
	if (mesh.is_null())
		return nullptr;
	return body_with_shape(mesh->create_convex_shape());
}

/* The body and its shape node below this node, kept by a scene saved
 * afterwards when this node has an owner. */
static void add_collision_child(MeshInstance *p_instance, StaticBody *static_body) {
	// The builders return null both for a missing mesh and for a missing shape, and either case
	// ends here with an error and no child added.
	ERR_FAIL_COND(!static_body);
	static_body->set_name(String(p_instance->get_name()) + "_col");
	// Added before the owner is set, because an owner must be an ancestor of the node it owns. The
	// shape node below follows the same order.
	p_instance->add_child(static_body);
	if (p_instance->get_owner())
		static_body->set_owner(p_instance->get_owner());

	CollisionShape *shape = memnew(CollisionShape);
	// The node shares the shape resource the body already holds at index 0; it is not a copy.
	shape->set_shape(static_body->get_shape(0));
	static_body->add_child(shape);
	if (p_instance->get_owner())
		shape->set_owner(p_instance->get_owner());
}

void MeshInstance::create_trimesh_collision() {
	add_collision_child(this, create_trimesh_collision_node());
}

void MeshInstance::create_convex_collision() {
	add_collision_child(this, create_convex_collision_node());
}

void MeshInstance::_notification(int p_what) {
	// Resolved at every entry, since a relative path can lead to another node after this one has
	// been moved in the tree.
	if (p_what == NOTIFICATION_ENTER_TREE)
		_resolve_skeleton_path();
}

// _mesh_changed is bound because the signal calls it by name. The morph and material keys are not
// registered here, as they vary with the mesh and go through _set, _get and _get_property_list.
void MeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_mesh", &MeshInstance::set_mesh);
	ObjectTypeDB::bind_method("get_mesh:Mesh", &MeshInstance::get_mesh);
	ObjectTypeDB::bind_method("set_skeleton_path", &MeshInstance::set_skeleton_path);
	ObjectTypeDB::bind_method("get_skeleton_path:NodePath", &MeshInstance::get_skeleton_path);
	ObjectTypeDB::bind_method("get_aabb", &MeshInstance::get_aabb);
	ObjectTypeDB::bind_method("create_trimesh_collision", &MeshInstance::create_trimesh_collision)->set_hint_flags(METHOD_FLAGS_DEFAULT);
	ObjectTypeDB::bind_method("create_convex_collision", &MeshInstance::create_convex_collision)->set_hint_flags(METHOD_FLAGS_DEFAULT);
	ObjectTypeDB::bind_method("_mesh_changed", &MeshInstance::_mesh_changed);

	ObjectTypeDB::add_property("MeshInstance", PropertyInfo(Variant::OBJECT, "mesh/mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ObjectTypeDB::add_property("MeshInstance", PropertyInfo(Variant::NODE_PATH, "mesh/skeleton"), "set_skeleton_path", "get_skeleton_path");
}
