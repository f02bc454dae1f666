/* The portal node's settings forwarded to its server portal, the flat form
 * scenes store its polygon in, and its room-bounds faces. */
#include "scene/3d/portal.h"

#include "core/object_type_db.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"

// The node keeps no copy of the polygon. It goes straight to the server, and only then is the
// gizmo refreshed, because the gizmo reads the outline back through get_shape.
void Portal::set_shape(const Vector<Vector2> &p_shape) {
	VisualServer::get_singleton()->portal_set_shape(portal, p_shape);
	update_gizmo();
}

Vector<Vector2> Portal::get_shape() const {
	return VisualServer::get_singleton()->portal_get_shape(portal);
}

// The node's copy answers is_enabled and _get without asking the server, so the field and the
// server's value have to change together. The three setters below follow the same pattern.
void Portal::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	VisualServer::get_singleton()->portal_set_enabled(portal, enabled);
}

// Stored and sent unclamped; the 0 to 4096 range in the property list is only an editor hint.
void Portal::set_disable_distance(float p_distance) {
	disable_distance = p_distance;
	VisualServer::get_singleton()->portal_set_disable_distance(portal, disable_distance);
}

void Portal::set_disabled_color(const Color &p_disabled_color) {
	disabled_color = p_disabled_color;
	VisualServer::get_singleton()->portal_set_disabled_color(portal, disabled_color);
}

void Portal::set_connect_range(float p_range) {
	connect_range = p_range;
	VisualServer::get_singleton()->portal_set_connect_range(portal, connect_range);
}

/* A fan about the centroid, one triangle per corner, in the plane z = 0. */
DVector<Face3> Portal::get_faces(uint32_t p_usage_flags) const {
	// Room::_parse_node_faces asks with this flag. A query without it gets no faces, so the
	// opening counts towards room bounds and nothing else.
	if (!(p_usage_flags & FACE_USAGE_ROOM_BOUNDS))
		return DVector<Face3>();
	Vector<Vector2> shape = get_shape();
	int n = shape.size();
	// An empty polygon has to leave here, before the division by n.
	if (n == 0)
		return DVector<Face3>();
	const Vector2 *p = shape.ptr();
	Vector2 center;
	for (int i = 0; i < n; i++)
		center += p[i];
	// This is the mean of the corners, not the centre of area. The constructor's square sums to
	// (0, 0), so its first face is (0, 0), (-1, 1), (1, 1).
	center /= n;

	DVector<Face3> faces;
	faces.resize(n);
	DVector<Face3>::Write w = faces.write();
	for (int i = 0; i < n; i++) {
		// The modulo closes the ring: with 4 corners, i = 3 pairs corner 3 with corner 0.
		const Vector2 &a = p[i], &b = p[(i + 1) % n];
		w[i] = Face3(Vector3(center.x, center.y, 0), Vector3(a.x, a.y, 0), Vector3(b.x, b.y, 0));
	}
	return faces;
}

// Builds a line list in the node's own space, where every two vertices make one segment: one per
// polygon edge, then one from the mean of the corners to z = 1. The default square gives 5
// segments, so 10 vertices.
Ref<Mesh> Portal::_get_gizmo_geometry() const {
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(1.0, 0.8, 0.8, 0.7));
	material->set_line_width(4.0);
	material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	material->set_flag(Material::FLAG_UNSHADED, true);
	tool->begin(Mesh::PRIMITIVE_LINES);
	tool->set_material(material);

	Vector<Vector2> shape = get_shape();
	int n = shape.size();
	const Vector2 *p = shape.ptr();
	Vector2 center;
	for (int i = 0; i < n; i++) {
		const Vector2 &a = p[i], &b = p[(i + 1) % n];
		tool->add_vertex(Vector3(a.x, a.y, 0));
		tool->add_vertex(Vector3(b.x, b.y, 0));
		center += a;
	}
	// Without corners there is no centre to divide out, and the surface is committed with no
	// vertices.
	if (n > 0) {
		center /= n;
		tool->add_vertex(Vector3(center.x, center.y, 0));
		tool->add_vertex(Vector3(center.x, center.y, 1));
	}
	return tool->commit();
}

/* The polygon is stored flat, x0, y0, x1, y1, ...; a dangling coordinate
 * is refused and the server keeps the polygon it has. */
bool Portal::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "shape") {
		DVector<real_t> src_coords = p_value;
		int src_coords_size = src_coords.size();
		ERR_FAIL_COND_SQUEEZED_V(src_coords_size % 2, false);
		Vector<Vector2> points;
		// Eight numbers make four points. An empty array passes the parity check too and sends a
		// polygon without corners, for which get_faces answers nothing.
		points.resize(src_coords_size / 2);
		DVector<real_t>::Read r = src_coords.read();
		for (int i = 0; i < points.size(); i++)
			points.set(i, Vector2(r[i * 2 + 0], r[i * 2 + 1]));
		set_shape(points);
	} else if (name == "enabled") {
		set_enabled(p_value);
	} else if (name == "disable_distance") {
		set_disable_distance(p_value);
	} else if (name == "disabled_color") {
		set_disabled_color(p_value);
	} else if (name == "connect_range") {
		set_connect_range(p_value);
	} else {
		// False tells the caller that the name is not one of this node's own properties.
		return false;
	}
	return true;
}

// Mirrors _set name for name: the polygon is fetched from the server and flattened, the rest comes
// from the node's fields. A property added here also belongs in _set and _get_property_list.
bool Portal::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "shape") {
		Vector<Vector2> points = get_shape();
		DVector<real_t> dst_coords;
		dst_coords.resize(points.size() * 2);
		DVector<real_t>::Write w = dst_coords.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 2 + 0] = points[i].x;
			w[i * 2 + 1] = points[i].y;
		}
		// Ends the write access before the array is handed to the variant.
		w = DVector<real_t>::Write();
		r_ret = dst_coords;
	} else if (name == "enabled") {
		r_ret = enabled;
	} else if (name == "disable_distance") {
		r_ret = disable_distance;
	} else if (name == "disabled_color") {
		r_ret = disabled_color;
	} else if (name == "connect_range") {
		r_ret = connect_range;
	} else {
		return false;
	}
	return true;
}

void Portal::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, "shape"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "enabled"));
	p_list->push_back(PropertyInfo(Variant::REAL, "disable_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"));
	p_list->push_back(PropertyInfo(Variant::COLOR, "disabled_color"));
	p_list->push_back(PropertyInfo(Variant::REAL, "connect_range", PROPERTY_HINT_RANGE, "0.1,4096,0.01"));
}

// Only methods are bound. The properties themselves come from _set, _get and _get_property_list,
// so there is no add_property call to keep in step.
void Portal::_bind_methods() {
	ObjectTypeDB::bind_method("set_shape", &Portal::set_shape);
	ObjectTypeDB::bind_method("get_shape", &Portal::get_shape);
	ObjectTypeDB::bind_method("set_enabled", &Portal::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &Portal::is_enabled);
	ObjectTypeDB::bind_method("set_disable_distance", &Portal::set_disable_distance);
	ObjectTypeDB::bind_method("get_disable_distance", &Portal::get_disable_distance);
	ObjectTypeDB::bind_method("set_disabled_color", &Portal::set_disabled_color);
	ObjectTypeDB::bind_method("get_disabled_color", &Portal::get_disabled_color);
	ObjectTypeDB::bind_method("set_connect_range", &Portal::set_connect_range);
	ObjectTypeDB::bind_method("get_connect_range", &Portal::get_connect_range);
}

/* The disabled colour equals the new server portal's and is not sent. */
Portal::Portal() {
	// The server portal has to exist before the setters run, since each passes its RID along. They
	// send the same values the fields start with, so node and server agree from the beginning.
	portal = VisualServer::get_singleton()->portal_create();
	Vector<Vector2> square;
	square.push_back(Vector2(-1, 1));
	square.push_back(Vector2(1, 1));
	square.push_back(Vector2(1, -1));
	square.push_back(Vector2(-1, -1));
	set_shape(square);
	set_connect_range(0.8);
	set_disable_distance(50);
	set_enabled(true);
	set_base(portal);
}

// The node created the server portal and is the one to free it.
Portal::~Portal() {
	VisualServer::get_singleton()->free(portal);
}
