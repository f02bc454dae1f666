/* MultiMesh: every change goes to the server at once; per-instance indices are
 * the server's to check. */
#include "scene/resources/multimesh.h"

// The server is handed only the mesh's RID; the reference kept here is what holds the mesh alive
// while it is being drawn. A null mesh sends an empty RID, which detaches the previous one.
void MultiMesh::set_mesh(const Ref<Mesh> &p_mesh) {
	mesh = p_mesh;
	VisualServer::get_singleton()->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
}

void MultiMesh::set_instance_count(int p_count) {
	VisualServer::get_singleton()->multimesh_set_instance_count(multimesh, p_count);
}

// The count is not cached here but asked of the server, so the loops below read it once into a
// local.
int MultiMesh::get_instance_count() const {
	return VisualServer::get_singleton()->multimesh_get_instance_count(multimesh);
}

void MultiMesh::set_instance_transform(int p_instance, const Transform &p_transform) {
	VisualServer::get_singleton()->multimesh_instance_set_transform(multimesh, p_instance, p_transform);
}

Transform MultiMesh::get_instance_transform(int p_instance) const {
	return VisualServer::get_singleton()->multimesh_instance_get_transform(multimesh, p_instance);
}

void MultiMesh::set_instance_color(int p_instance, const Color &p_color) {
	VisualServer::get_singleton()->multimesh_instance_set_color(multimesh, p_instance, p_color);
}

Color MultiMesh::get_instance_color(int p_instance) const {
	return VisualServer::get_singleton()->multimesh_instance_get_color(multimesh, p_instance);
}

// Replaces the box outright, including one found by generate_aabb. Nothing here recomputes it when
// an instance moves or the mesh changes, so generate_aabb has to be called again after such a
// change.
void MultiMesh::set_aabb(const AABB &p_aabb) {
	aabb = p_aabb;
	VisualServer::get_singleton()->multimesh_set_aabb(multimesh, aabb);
}

// Joins the mesh's box as moved by each instance's transform. A unit box with instances at x = 0
// and x = 5 gives a box starting at 0 and 6 long in x.
void MultiMesh::generate_aabb() {
	ERR_FAIL_COND(mesh.is_null());
	AABB base = mesh->get_aabb();
	// With no instances the loop does not run and this empty box is what gets set.
	aabb = AABB();
	int instance_count = get_instance_count();
	for (int i = 0; i < instance_count; i++) {
		AABB box = get_instance_transform(i).xform(base);
		// The first box replaces the empty one instead of merging with it, because merging would
		// pull in the origin: a single unit box at x = 10 would come out as 0 to 11 instead of 10
		// to 11.
		if (i == 0)
			aabb = box;
		else
			aabb.merge_with(box);
	}
	set_aabb(aabb);
}

/* ------------------------------------------------------------ stored form */

void MultiMesh::_set_transform_array(const DVector<Vector3> &p_array) {
	int instance_count = get_instance_count();
	int len = p_array.size();
	// The array is measured against the server's current count, so instance_count has to be set
	// first. A refused array changes no instance.
	ERR_FAIL_COND_TEXT((len / 4) != instance_count, "(len/4) != instance_count");
	if (len == 0)
		return;
	DVector<Vector3>::Read r = p_array.read();
	for (int i = 0; i < instance_count; i++) {
		Transform t;
		// Each instance takes four vectors, the three of the basis and then the origin, so
		// instance 1 reads entries 4 to 7. _get_transform_array writes the same layout; change
		// both together.
		t.basis[0] = r[i * 4 + 0];
		t.basis[1] = r[i * 4 + 1];
		t.basis[2] = r[i * 4 + 2];
		t.origin = r[i * 4 + 3];
		set_instance_transform(i, t);
	}
}

DVector<Vector3> MultiMesh::_get_transform_array() const {
	int instance_count = get_instance_count();
	DVector<Vector3> array;
	if (instance_count <= 0)
		return array;
	// With no room left in the pool nothing is handed out: the loader
	// reports an array of the wrong length, where a part would load silently.
	ERR_FAIL_COND_V(array.resize(instance_count * 4) != OK, DVector<Vector3>());
	// Taken after the resize, so that it points at the storage in its final size.
	DVector<Vector3>::Write w = array.write();
	for (int i = 0; i < instance_count; i++) {
		Transform t = get_instance_transform(i);
		w[i * 4 + 0] = t.basis[0];
		w[i * 4 + 1] = t.basis[1];
		w[i * 4 + 2] = t.basis[2];
		w[i * 4 + 3] = t.origin;
	}
	return array;
}

void MultiMesh::_set_color_array(const DVector<Color> &p_array) {
	int instance_count = get_instance_count();
	int len = p_array.size();
	// One colour per instance, exactly: three colours for two instances are refused before any is
	// applied.
	ERR_FAIL_COND_TEXT(len != instance_count, "len != instance_count");
	if (len == 0)
		return;
	DVector<Color>::Read r = p_array.read();
	for (int i = 0; i < instance_count; i++)
		set_instance_color(i, r[i]);
}

DVector<Color> MultiMesh::_get_color_array() const {
	int instance_count = get_instance_count();
	DVector<Color> array;
	if (instance_count <= 0)
		return array;
	// As the transforms: nothing when the pool has no room.
	ERR_FAIL_COND_V(array.resize(instance_count) != OK, DVector<Color>());
	DVector<Color>::Write w = array.write();
	for (int i = 0; i < instance_count; i++)
		w[i] = get_instance_color(i);
	return array;
}

/* ------------------------------------------------------------ bindings */

void MultiMesh::register_custom_data_to_otdb() {
	// Must agree with get_base_extension in the header.
	ObjectTypeDB::add_resource_base_extension("mmsh", "MultiMesh");
}

void MultiMesh::_bind_methods() {
	ObjectTypeDB::bind_method("set_mesh", &MultiMesh::set_mesh);
	ObjectTypeDB::bind_method("get_mesh:Mesh", &MultiMesh::get_mesh);
	ObjectTypeDB::bind_method("set_instance_count", &MultiMesh::set_instance_count);
	ObjectTypeDB::bind_method("get_instance_count", &MultiMesh::get_instance_count);
	ObjectTypeDB::bind_method("set_instance_transform", &MultiMesh::set_instance_transform);
	ObjectTypeDB::bind_method("get_instance_transform", &MultiMesh::get_instance_transform);
	ObjectTypeDB::bind_method("set_instance_color", &MultiMesh::set_instance_color);
	ObjectTypeDB::bind_method("get_instance_color", &MultiMesh::get_instance_color);
	ObjectTypeDB::bind_method("set_aabb", &MultiMesh::set_aabb);
	ObjectTypeDB::bind_method("get_aabb", &MultiMesh::get_aabb);
	ObjectTypeDB::bind_method("generate_aabb", &MultiMesh::generate_aabb);
	// The array accessors are bound because the properties below refer to them by name.
	ObjectTypeDB::bind_method("_set_transform_array", &MultiMesh::_set_transform_array);
	ObjectTypeDB::bind_method("_get_transform_array", &MultiMesh::_get_transform_array);
	ObjectTypeDB::bind_method("_set_color_array", &MultiMesh::_set_color_array);
	ObjectTypeDB::bind_method("_get_color_array", &MultiMesh::_get_color_array);

	// Registered ahead of the arrays, whose setters compare their length with this count. The
	// range is a hint for the editor; set_instance_count does not enforce it.
	ObjectTypeDB::add_property("MultiMesh", PropertyInfo(Variant::INT, "instance_count", PROPERTY_HINT_RANGE, "0,16384,1"), "set_instance_count", "get_instance_count");
	ObjectTypeDB::add_property("MultiMesh", PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ObjectTypeDB::add_property("MultiMesh", PropertyInfo(Variant::_AABB, "aabb"), "set_aabb", "get_aabb");
	// Both arrays are saved with the resource but not shown in the editor.
	ObjectTypeDB::add_property("MultiMesh", PropertyInfo(Variant::VECTOR3_ARRAY, "transform_array", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_transform_array", "_get_transform_array");
	ObjectTypeDB::add_property("MultiMesh", PropertyInfo(Variant::COLOR_ARRAY, "color_array", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_color_array", "_get_color_array");
}

MultiMesh::MultiMesh() {
	// Made once and kept for the resource's whole life, so every method can use the handle without
	// checking it; the visual server must already exist.
	multimesh = VisualServer::get_singleton()->multimesh_create();
}

MultiMesh::~MultiMesh() {
	// The server object goes first; the mesh reference is released afterwards, when the members
	// are destroyed.
	VisualServer::get_singleton()->free(multimesh);
}
