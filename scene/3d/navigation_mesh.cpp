/* The navigation mesh's data, its stored form, building from a render mesh
 * and the debug outline. */
#include "scene/3d/navigation_mesh.h"

#include "core/object_type_db.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/navigation.h"
#include "scene/main/scene_main_loop.h"

// Replaces all vertices and polygons with the indexed triangles of the mesh. The old data is
// cleared before the null test, so a null mesh reports an error and leaves this one empty.
void NavigationMesh::create_from_mesh(const Ref<Mesh> &p_mesh) {
	vertices = DVector<Vector3>();
	clear_polygons();
	ERR_FAIL_COND(p_mesh.is_null());

	for (int i = 0; i < p_mesh->get_surface_count(); i++) {
		if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES)
			continue;
		Array arrays = p_mesh->surface_get_arrays(i);
		// Guards the slot lookups below, which need an array with an entry for every Mesh::ARRAY_
		// value.
		if (arrays.size() != Mesh::ARRAY_MAX)
			continue;
		DVector<Vector3> surface_vertices = arrays[Mesh::ARRAY_VERTEX];
		DVector<int> index = arrays[Mesh::ARRAY_INDEX];
		const int vertex_count = surface_vertices.size();
		// A surface without indices adds nothing, not even its vertices.
		if (vertex_count == 0 || index.size() == 0)
			continue;

		// Taken before the append, because indices count from their own surface's first vertex.
		// After a surface of 4 vertices the base is 4, and index 2 of the next surface becomes 6.
		const int base = vertices.size();
		vertices.append_array(surface_vertices);
		// Whole triangles only: a last one or two indices make none, and a
		// triangle naming a vertex the surface does not have is left out.
		DVector<int>::Read r = index.read();
		// With 8 indices, 8 - 8 % 3 is 6, so two triangles are read and the last two indices are
		// ignored.
		const int triangle_indices = index.size() - index.size() % 3;
		for (int j = 0; j < triangle_indices; j += 3) {
			bool inside = true;
			for (int k = 0; k < 3; k++)
				inside = inside && r[j + k] >= 0 && r[j + k] < vertex_count;
			if (!inside)
				continue;
			Vector<int> polygon;
			polygon.push_back(r[j] + base);
			polygon.push_back(r[j + 1] + base);
			polygon.push_back(r[j + 2] + base);
			add_polygon(polygon);
		}
	}
}

void NavigationMesh::set_vertices(const DVector<Vector3> &p_vertices) {
	vertices = p_vertices;
}

DVector<Vector3> NavigationMesh::get_vertices() const {
	return vertices;
}

// Restores what _get_polygons stored, one index list per array element. The indices are not
// checked here or in add_polygon; get_debug_mesh and Navigation's linking test them against the
// vertices when they use them.
void NavigationMesh::_set_polygons(const Array &p_array) {
	polygons.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++)
		polygons[i].indices = p_array[i];
}

Array NavigationMesh::_get_polygons() const {
	Array ret;
	ret.resize(polygons.size());
	for (int i = 0; i < polygons.size(); i++)
		ret[i] = polygons[i].indices;
	return ret;
}

void NavigationMesh::add_polygon(const Vector<int> &p_polygon) {
	Polygon polygon;
	polygon.indices = p_polygon;
	polygons.push_back(polygon);
}

int NavigationMesh::get_polygon_count() const {
	return polygons.size();
}

// An index out of range reports an error and gives an empty list, the same value as a polygon
// without corners.
Vector<int> NavigationMesh::get_polygon(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, polygons.size(), Vector<int>());
	return polygons[p_idx].indices;
}

void NavigationMesh::clear_polygons() {
	polygons.clear();
}

// Builds line segments for the outer border of the polygons. Each polygon is cut into a fan of
// triangles, and only edges used by a single triangle are kept. The result is built on the first
// call and the same mesh is returned from then on.
Ref<Mesh> NavigationMesh::get_debug_mesh() {
	if (debug_mesh.is_valid())
		return debug_mesh;

	// Each edge counted once per fan triangle: true while only one uses it.
	Map<_EdgeKey, bool> edge_map;
	DVector<Vector3>::Read vr = vertices.read();
	const int vertex_count = vertices.size();
	for (int i = 0; i < polygons.size(); i++) {
		const Vector<int> &p = polygons[i].indices;
		bool inside = true;
		for (int j = 0; j < p.size(); j++)
			inside = inside && p[j] >= 0 && p[j] < vertex_count;
		// One bad index drops the whole polygon from the outline; the others are still drawn.
		ERR_CONTINUE(!inside);

		// A quad with corners 0 to 3 becomes triangles 0 1 2 and 0 2 3. Their shared diagonal 0-2
		// is met twice and dropped, which leaves the four sides. Fewer than three corners make no
		// triangle.
		for (int j = 2; j < p.size(); j++) {
			const Vector3 corners[3] = { vr[p[0]], vr[p[j - 1]], vr[p[j]] };
			for (int k = 0; k < 3; k++) {
				_EdgeKey ek;
				// Edges are matched by position and not by vertex index, so surfaces with their
				// own copies of a border vertex still share the edge; snapping absorbs tiny
				// differences.
				ek.from = corners[k].snapped(CMP_EPSILON);
				ek.to = corners[(k + 1) % 3].snapped(CMP_EPSILON);
				// Neighbouring triangles can run along a shared edge in opposite directions, so
				// the ends are put in a fixed order to give one key.
				if (ek.from < ek.to)
					SWAP(ek.from, ek.to);
				Map<_EdgeKey, bool>::Element *E = edge_map.find(ek);
				if (E)
					E->get() = false;
				else
					edge_map[ek] = true;
			}
		}
	}

	List<Vector3> lines;
	for (Map<_EdgeKey, bool>::Element *E = edge_map.front(); E; E = E->next()) {
		if (E->get()) {
			lines.push_back(E->key().from);
			lines.push_back(E->key().to);
		}
	}

	DVector<Vector3> line_vertices;
	line_vertices.resize(lines.size());
	{
		// The block ends the write access before the array is handed to the mesh.
		DVector<Vector3>::Write w = line_vertices.write();
		int idx = 0;
		for (List<Vector3>::Element *E = lines.front(); E; E = E->next())
			w[idx++] = E->get();
	}

	debug_mesh = Ref<Mesh>(memnew(Mesh));
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = line_vertices;
	debug_mesh->add_surface(Mesh::PRIMITIVE_LINES, arr);
	return debug_mesh;
}

void NavigationMesh::_bind_methods() {
	ObjectTypeDB::bind_method("set_vertices", &NavigationMesh::set_vertices);
	ObjectTypeDB::bind_method("get_vertices", &NavigationMesh::get_vertices);
	ObjectTypeDB::bind_method("add_polygon", &NavigationMesh::add_polygon);
	ObjectTypeDB::bind_method("get_polygon_count", &NavigationMesh::get_polygon_count);
	ObjectTypeDB::bind_method("get_polygon", &NavigationMesh::get_polygon);
	ObjectTypeDB::bind_method("clear_polygons", &NavigationMesh::clear_polygons);
	ObjectTypeDB::bind_method("_set_polygons", &NavigationMesh::_set_polygons);
	ObjectTypeDB::bind_method("_get_polygons", &NavigationMesh::_get_polygons);

	// NOEDITOR properties are stored with the resource but not shown in the inspector.
	ObjectTypeDB::add_property("NavigationMesh", PropertyInfo(Variant::VECTOR3_ARRAY, "vertices", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_vertices", "get_vertices");
	ObjectTypeDB::add_property("NavigationMesh", PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_polygons", "_get_polygons");
}

NavigationMesh::NavigationMesh() {
}

/* NavigationMeshInstance */

void NavigationMeshInstance::_register() {
	// Navigation works in its own local space, hence the relative transform. Passing this node as
	// owner lets get_closest_point_owner lead back to it. Callers must have a navigation and a
	// valid mesh.
	navmesh_id = navigation->navmesh_create(navmesh, get_relative_transform(navigation), this);
}

void NavigationMeshInstance::_unregister() {
	navigation->navmesh_remove(navmesh_id);
	// -1 marks an unregistered instance. Callers test for it, so a removed id is not used for a
	// transform update or a second removal.
	navmesh_id = -1;
}

// The child may have been freed by a script; only a live one is touched.
void NavigationMeshInstance::_update_debug_material() {
	// The view is held by instance ID, with 0 for none, so a freed child is looked up as null
	// instead of leaving a dangling pointer.
	Object *object = debug_view ? ObjectDB::get_instance(debug_view) : nullptr;
	MeshInstance *view = object ? object->cast_to<MeshInstance>() : nullptr;
	if (!view)
		return;
	SceneTree *tree = get_tree();
	view->set_material_override(enabled ? tree->get_debug_navigation_material() : tree->get_debug_navigation_disabled_material());
}

void NavigationMeshInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The nearest Navigation up the Spatial chain; past the nearest
			// instance above, in the tree before this one, what it found.
			navigation = nullptr;
			for (Spatial *c = get_parent_spatial(); c; c = c->get_parent_spatial()) {
				navigation = c->cast_to<Navigation>();
				if (navigation)
					break;
				// A parent enters the tree before its children, so the instance above has already
				// finished its own search and its result can be reused.
				if (NavigationMeshInstance *above = c->cast_to<NavigationMeshInstance>()) {
					navigation = above->navigation;
					break;
				}
			}
			if (navigation && enabled && navmesh.is_valid())
				_register();
			if (navmesh.is_valid() && get_tree()->is_debugging_navigation_hint()) {
				MeshInstance *view = memnew(MeshInstance);
				view->set_mesh(navmesh->get_debug_mesh());
				// The id has to be stored before the material update, which finds the child only
				// through it.
				debug_view = view->get_instance_ID();
				_update_debug_material();
				add_child(view);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (navigation && navmesh_id != -1)
				_unregister();
			// The child has left the tree before this node: the tree queues
			// it. One freed by a script is no longer found.
			Object *view = debug_view ? ObjectDB::get_instance(debug_view) : nullptr;
			if (view)
				get_tree()->queue_delete(view);
			debug_view = 0;
			// Cleared so that a mesh set while outside the tree is only stored; the next entry
			// searches again and registers it.
			navigation = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// This can also arrive when a node above moves. If the transform relative to the
			// Navigation is unchanged, navmesh_set_transform returns without linking again.
			if (navigation && navmesh_id != -1)
				navigation->navmesh_set_transform(navmesh_id, get_relative_transform(navigation));
		} break;
	}
}

void NavigationMeshInstance::set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh) {
	if (p_navmesh == navmesh)
		return;
	// The old registration is removed first: Navigation's record holds its own reference to the
	// mesh, so changing the member alone would leave the old polygons in the graph.
	if (navigation && navmesh_id != -1)
		_unregister();
	navmesh = p_navmesh;
	if (navigation && navmesh.is_valid() && enabled)
		_register();
	update_gizmo();
	update_configuration_warning();
}

Ref<NavigationMesh> NavigationMeshInstance::get_navigation_mesh() const {
	return navmesh;
}

void NavigationMeshInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled)
		return;
	enabled = p_enabled;
	// Outside the tree only the flag changes; entering the tree reads it to decide on registration
	// and on the debug material.
	if (!is_inside_tree())
		return;
	if (!enabled) {
		// An enabled instance may still be unregistered, for lack of a mesh or of a Navigation
		// above it, so the id is tested before removal.
		if (navmesh_id != -1)
			_unregister();
	} else if (navigation && navmesh.is_valid()) {
		_register();
	}
	_update_debug_material();
	update_gizmo();
}

bool NavigationMeshInstance::is_enabled() const {
	return enabled;
}

String NavigationMeshInstance::get_configuration_warning() const {
	return String();
}

void NavigationMeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_navigation_mesh", &NavigationMeshInstance::set_navigation_mesh);
	ObjectTypeDB::bind_method("get_navigation_mesh", &NavigationMeshInstance::get_navigation_mesh);
	ObjectTypeDB::bind_method("set_enabled", &NavigationMeshInstance::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &NavigationMeshInstance::is_enabled);

	ObjectTypeDB::add_property("NavigationMeshInstance", PropertyInfo(Variant::OBJECT, "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"), "set_navigation_mesh", "get_navigation_mesh");
	ObjectTypeDB::add_property("NavigationMeshInstance", PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
