/* The 3D shape base: the server shape's life, the debug line mesh and the
 * transformed outline for callers that batch many shapes. */
#include "scene/resources/shape.h"

#include "core/os/os.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/mesh.h"

// Keeps a server shape and its resource together: the RID passed in here receives the parameters
// through _send_data() and is freed by the destructor. Both drawing methods rest on
// _gen_debug_mesh_lines(), one caching the segments as a mesh, the other appending them to a
// caller's array.
Shape::Shape(RID p_shape)
    : shape(p_shape) {
}

Shape::Shape() {
	ERR_PRINT("Constructor must not be called!");
}

Shape::~Shape() {
	// A shape that never had a server shape was reported when it was made.
	if (shape.is_valid() && PhysicsServer::get_singleton())
		PhysicsServer::get_singleton()->free(shape);
}

RID Shape::_server_shape(PhysicsServer::ShapeType p_type) {
	PhysicsServer *server = PhysicsServer::get_singleton();
	ERR_FAIL_NULL_V(server, RID());
	return server->shape_create(p_type);
}

void Shape::_send_data(const Variant &p_data) {
	ERR_FAIL_COND(!shape.is_valid());
	PhysicsServer::get_singleton()->shape_set_data(shape, p_data);
}

void Shape::add_vertices_to_array(DVector<Vector3> &p_array, const Transform &p_xform) {
	Vector<Vector3> lines = _gen_debug_mesh_lines();
	if (lines.empty())
		return;
	// The old size is where the new points begin: 6 held and 4 added fill entries 6 to 9.
	int base = p_array.size();
	ERR_FAIL_COND(p_array.resize(base + lines.size()) != OK);
	DVector<Vector3>::Write w = p_array.write();
	for (int i = 0; i < lines.size(); i++)
		w[base + i] = p_xform.xform(lines[i]);
}

Ref<Mesh> Shape::get_debug_mesh() {
	if (debug_mesh_cache.is_valid())
		return debug_mesh_cache;

	Vector<Vector3> lines = _gen_debug_mesh_lines();
	// Cached before the outline is checked, so an empty outline yields a valid mesh without
	// surfaces and is not built again.
	debug_mesh_cache = Ref<Mesh>(memnew(Mesh));
	if (lines.empty())
		return debug_mesh_cache;

	DVector<Vector3> points;
	ERR_FAIL_COND_V(points.resize(lines.size()) != OK, debug_mesh_cache);
	{
		DVector<Vector3>::Write w = points.write();
		for (int i = 0; i < lines.size(); i++)
			w[i] = lines[i];
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = points;

	// There may be no main loop, or one that is not a SceneTree; the lines are then built without
	// the debug material.
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	SceneTree *tree = main_loop ? main_loop->cast_to<SceneTree>() : nullptr;
	debug_mesh_cache->add_surface(Mesh::PRIMITIVE_LINES, arrays, Array(), false);
	if (tree)
		debug_mesh_cache->surface_set_material(0, tree->get_debug_collision_material());
	return debug_mesh_cache;
}

void Shape::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("shp", "Shape");
}
