/* The concave shape's faces on the server, its "data" hook and its outline. */
#include "scene/resources/concave_polygon_shape.h"

#include "core/math/finite.h"

// Faces enter through set_faces or the "data" key, both ending in _send_data, and come back
// through shape_get_data. The outline is rebuilt from get_faces on each call, reading vertices in
// threes.
ConcavePolygonShape::ConcavePolygonShape()
    : Shape(_server_shape(PhysicsServer::SHAPE_CONCAVE_POLYGON)) {
}

bool ConcavePolygonShape::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != "data")
		return false;
	_send_data(p_value);
	return true;
}

bool ConcavePolygonShape::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name != "data")
		return false;
	// Still true without a valid RID: the key was recognised, and r_ret stays as the caller passed
	// it.
	ERR_FAIL_COND_V(!get_rid().is_valid(), true);
	r_ret = PhysicsServer::get_singleton()->shape_get_data(get_rid());
	return true;
}

void ConcavePolygonShape::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::ARRAY, "data"));
}

void ConcavePolygonShape::set_faces(const DVector<Vector3> &p_faces) {
	ERR_FAIL_NOT_FINITE(p_faces);
	_send_data(p_faces);
	notify_change_to_owners();
}

DVector<Vector3> ConcavePolygonShape::get_faces() const {
	ERR_FAIL_COND_V(!get_rid().is_valid(), DVector<Vector3>());
	return PhysicsServer::get_singleton()->shape_get_data(get_rid());
}

Vector<Vector3> ConcavePolygonShape::_gen_debug_mesh_lines() {
	DVector<Vector3> faces = get_faces();
	int datalen = faces.size();
	ERR_FAIL_COND_SQUEEZED_V((datalen % 3) != 0, Vector<Vector3>());

	Set<DrawEdge> edges;
	{
		DVector<Vector3>::Read r = faces.read();
		for (int i = 0; i < datalen; i += 3) {
			// The modulo closes the triangle: j = 2 pairs r[i + 2] with r[i]. DrawEdge orders its
			// ends, so an edge shared by two triangles collapses to one entry whichever way each
			// winds; two such triangles give 5 edges, not 6.
			for (int j = 0; j < 3; j++)
				edges.insert(DrawEdge(r[i + j], r[i + (j + 1) % 3]));
		}
	}
	// Sized after the set has dropped duplicates, so k ends exactly at the array's size.
	Vector<Vector3> points;
	points.resize(edges.size() * 2);
	int k = 0;
	for (Set<DrawEdge>::Element *E = edges.front(); E; E = E->next()) {
		points[k++] = E->get().a;
		points[k++] = E->get().b;
	}
	return points;
}

void ConcavePolygonShape::_bind_methods() {
	ObjectTypeDB::bind_method("set_faces", &ConcavePolygonShape::set_faces);
	ObjectTypeDB::bind_method("get_faces", &ConcavePolygonShape::get_faces);
}
