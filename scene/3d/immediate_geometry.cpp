/* ImmediateGeometry's forwarding, its box and the sphere generator. The order
 * of the calls (attributes before their vertex, vertices inside a block) is
 * the server's to check: the node passes them on as they come. */
#include "scene/3d/immediate_geometry.h"

#include <cmath>

#include "core/object_type_db.h"

// The node owns this server object for its whole life: set_base makes it what the instance shows,
// and the destructor frees it.
ImmediateGeometry::ImmediateGeometry() {
	im = VisualServer::get_singleton()->immediate_create();
	set_base(im);
}

ImmediateGeometry::~ImmediateGeometry() {
	VisualServer::get_singleton()->free(im);
}

void ImmediateGeometry::begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture) {
	// The cast relies on both enums numbering the primitives alike.
	VisualServer::get_singleton()->immediate_begin(im, VisualServer::PrimitiveType(p_primitive), p_texture.is_valid() ? p_texture->get_rid() : RID());
	// Holding a reference keeps the texture alive while the server's geometry uses its RID, even
	// if the caller drops it; clear() lets it go.
	if (p_texture.is_valid())
		cached_textures.push_back(p_texture);
}

void ImmediateGeometry::set_normal(const Vector3 &p_normal) {
	VisualServer::get_singleton()->immediate_normal(im, p_normal);
}

void ImmediateGeometry::set_tangent(const Plane &p_tangent) {
	VisualServer::get_singleton()->immediate_tangent(im, p_tangent);
}

void ImmediateGeometry::set_color(const Color &p_color) {
	VisualServer::get_singleton()->immediate_color(im, p_color);
}

void ImmediateGeometry::set_uv(const Vector2 &p_uv) {
	VisualServer::get_singleton()->immediate_uv(im, p_uv);
}

void ImmediateGeometry::set_uv2(const Vector2 &p_uv2) {
	VisualServer::get_singleton()->immediate_uv2(im, p_uv2);
}

void ImmediateGeometry::add_vertex(const Vector3 &p_vertex) {
	VisualServer::get_singleton()->immediate_vertex(im, p_vertex);
	// The first vertex starts the box, so the origin is not drawn in. Vertices (2, 2, 2) and (4,
	// 3, 2) give position (2, 2, 2) and size (2, 1, 0). Later blocks go on growing the same box
	// until clear().
	if (empty) {
		aabb = AABB(p_vertex, Vector3());
		empty = false;
	} else {
		aabb.expand_to(p_vertex);
	}
}

void ImmediateGeometry::end() {
	VisualServer::get_singleton()->immediate_end(im);
}

void ImmediateGeometry::clear() {
	// The server drops its geometry before the texture references are released below.
	VisualServer::get_singleton()->immediate_clear(im);
	empty = true; // the box answers until the next vertex
	cached_textures.clear();
}

// Emits p_lats * p_lons * 6 vertices as separate triangles, so the caller must have begun a
// triangle block and must end it. A count of zero or less emits nothing, and the divisions by it
// are never reached.
void ImmediateGeometry::add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv) {
	const double pi = 3.141592653589793;
	for (int i = 1; i <= p_lats; i++) {
		// Latitude runs from pole to pole along Y: with 2 bands, the first spans -pi/2 to 0 and
		// the second 0 to pi/2.
		double lat0 = pi * ((i - 1) * (1.0 / p_lats) - 0.5);
		double z0 = std::sin(lat0);
		double zr0 = std::cos(lat0);
		double lat1 = pi * (i * (1.0 / p_lats) - 0.5);
		double z1 = std::sin(lat1);
		double zr1 = std::cos(lat1);

		for (int j = p_lons; j >= 1; j--) {
			double step = (1.0 / p_lons) * 6.283185307179586;
			double lng0 = (j - 1) * step;
			double x0 = std::cos(lng0);
			double y0 = std::sin(lng0);
			double lng1 = j * step;
			double x1 = std::cos(lng1);
			double y1 = std::sin(lng1);

			const Vector3 p(x1 * zr0, z0, y1 * zr0);
			const Vector3 q(x1 * zr1, z1, y1 * zr1);
			const Vector3 r(x0 * zr1, z1, y0 * zr1);
			const Vector3 s(x0 * zr0, z0, y0 * zr0);
			// Two triangles share the edge p to r. In the bands at the poles two corners
			// practically meet, so one of the two has no area.
			const Vector3 corners[6] = { p, q, r, r, s, p };
			for (const Vector3 &v : corners) {
				if (p_add_uv) {
					// The factor is 1 / (2 pi), which maps the angle to 0..1: direction (0, 0, 1)
					// gives u 0.5 and (1, 0, 0) gives 0.75. Height -1..1 becomes v 0..1.
					set_uv(Vector2(std::atan2(double(v.x), double(v.z)) * 0.15915494309189535 + 0.5, (v.y + 1) * 0.5));
					set_tangent(Plane(Vector3(-v.z, v.y, v.x), 1.0));
				}
				// The corner lies on the unit sphere, so it is its own normal; the radius scales
				// only the position.
				set_normal(v);
				add_vertex(v * p_radius);
			}
		}
	}
}

// The answer is empty whatever the flags, so callers collecting triangles get none from this node.
DVector<Face3> ImmediateGeometry::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void ImmediateGeometry::_bind_methods() {
	ObjectTypeDB::bind_method("begin", &ImmediateGeometry::begin, Ref<Texture>());
	ObjectTypeDB::bind_method("set_normal", &ImmediateGeometry::set_normal);
	ObjectTypeDB::bind_method("set_tangent", &ImmediateGeometry::set_tangent);
	ObjectTypeDB::bind_method("set_color", &ImmediateGeometry::set_color);
	ObjectTypeDB::bind_method("set_uv", &ImmediateGeometry::set_uv);
	ObjectTypeDB::bind_method("set_uv2", &ImmediateGeometry::set_uv2);
	ObjectTypeDB::bind_method("add_vertex", &ImmediateGeometry::add_vertex);
	ObjectTypeDB::bind_method("add_sphere", &ImmediateGeometry::add_sphere, true);
	ObjectTypeDB::bind_method("end", &ImmediateGeometry::end);
	ObjectTypeDB::bind_method("clear", &ImmediateGeometry::clear);
}
