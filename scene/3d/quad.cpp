/* The quad's surface, rebuilt synchronously from its four settings. */
#include "scene/3d/quad.h"

#include "core/object_type_db.h"

// The mesh starts without a surface; the first _update inside the tree adds it.
Quad::Quad() {
	mesh = VisualServer::get_singleton()->mesh_create();
	set_base(mesh);
}

Quad::~Quad() {
	VisualServer::get_singleton()->free(mesh);
}

// Recomputes the bounds and the surface from the settings. Outside the tree it returns without a
// mark, which works because pending_update is already true there: it starts true and leaving the
// tree sets it again.
void Quad::_update() {
	if (!is_inside_tree())
		return;

	Vector3 normal;
	normal[axis] = 1.0;
	// The plane's (u, v) per axis: (u, v, 0) for Z, (0, u, v) for X, (v, 0, u) for Y.
	static const int U_AXIS[3] = { 1, 2, 0 };
	// The tables are cyclic, so u cross v points along the axis in all three cases, and the
	// corners keep the same winding seen from the side the normal faces.
	static const int V_AXIS[3] = { 2, 0, 1 };
	const int u_axis = U_AXIS[axis];
	const int v_axis = V_AXIS[axis];

	const Vector2 half = size * 0.5;
	// With size (2, 1) and no offset, a centred quad spans (-1, -0.5) to (1, 0.5). Otherwise the
	// offset is the low corner and the quad spans (0, 0) to (2, 1).
	const Vector2 center = centered ? offset : offset + half;
	const Vector2 corners[4] = {
		Vector2(center.x - half.x, center.y + half.y),
		Vector2(center.x + half.x, center.y + half.y),
		Vector2(center.x + half.x, center.y - half.y),
		Vector2(center.x - half.x, center.y - half.y),
	};
	static const Vector2 UVS[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
	// Two triangles share the diagonal from corner 0 to corner 2.
	static const int INDICES[6] = { 0, 1, 2, 2, 3, 0 };

	DVector<Vector3> points;
	DVector<Vector3> normals;
	DVector<Vector2> uvs;
	DVector<int> indices;
	// The pool of arrays is bounded (its allocator reports a refusal): a
	// quad without its arrays keeps the mesh it had.
	if (points.resize(4) != OK || normals.resize(4) != OK || uvs.resize(4) != OK || indices.resize(6) != OK) {
		pending_update = false;
		return;
	}
	{
		DVector<Vector3>::Write pw = points.write();
		DVector<Vector3>::Write nw = normals.write();
		DVector<Vector2>::Write tw = uvs.write();
		for (int i = 0; i < 4; i++) {
			Vector3 point;
			point[u_axis] = corners[i].x;
			point[v_axis] = corners[i].y;
			pw[i] = point;
			nw[i] = normal;
			tw[i] = UVS[i];
			// The box starts at the first corner rather than at the origin, which an offset quad
			// need not contain. It has no thickness along the axis.
			if (i == 0)
				aabb = AABB(point, Vector3());
			else
				aabb.expand_to(point);
		}
		// The enclosing block ends all write accesses before the arrays are put into the surface
		// array.
		DVector<int>::Write iw = indices.write();
		for (int i = 0; i < 6; i++)
			iw[i] = INDICES[i];
	}

	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = points;
	arrays[VisualServer::ARRAY_NORMAL] = normals;
	arrays[VisualServer::ARRAY_TEX_UV] = uvs;
	arrays[VisualServer::ARRAY_INDEX] = indices;

	VisualServer *vs = VisualServer::get_singleton();
	// The mesh holds at most one surface, so it is always index 0. On the first build there is
	// none to remove.
	if (configured)
		vs->mesh_remove_surface(mesh, 0);
	else
		configured = true;
	vs->mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(), false);
	pending_update = false;
}

void Quad::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (pending_update)
				_update();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Setters called outside the tree leave no trace of a change, so the next entry
			// rebuilds in any case.
			pending_update = true;
		} break;
	}
}

void Quad::set_axis(Vector3::Axis p_axis) {
	// The axis indexes the normal and the plane tables of the rebuild.
	ERR_FAIL_INDEX(p_axis, 3);
	axis = p_axis;
	_update();
}

void Quad::set_size(const Vector2 &p_size) {
	size = p_size;
	_update();
}

void Quad::set_centered(bool p_enabled) {
	centered = p_enabled;
	_update();
}

void Quad::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update();
}

// No faces for any usage, so a quad below a Room adds nothing to the bounds computed from the
// subtree.
DVector<Face3> Quad::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void Quad::_bind_methods() {
	ObjectTypeDB::bind_method("set_axis", &Quad::set_axis);
	ObjectTypeDB::bind_method("get_axis", &Quad::get_axis);
	ObjectTypeDB::bind_method("set_size", &Quad::set_size);
	ObjectTypeDB::bind_method("get_size", &Quad::get_size);
	ObjectTypeDB::bind_method("set_centered", &Quad::set_centered);
	ObjectTypeDB::bind_method("is_centered", &Quad::is_centered);
	ObjectTypeDB::bind_method("set_offset", &Quad::set_offset);
	ObjectTypeDB::bind_method("get_offset", &Quad::get_offset);

	// The enum hint lists the names in index order, X = 0 to Z = 2, matching the tables in
	// _update.
	ObjectTypeDB::add_property("Quad", PropertyInfo(Variant::INT, "quad/axis", PROPERTY_HINT_ENUM, "X,Y,Z"), "set_axis", "get_axis");
	ObjectTypeDB::add_property("Quad", PropertyInfo(Variant::VECTOR2, "quad/size"), "set_size", "get_size");
	ObjectTypeDB::add_property("Quad", PropertyInfo(Variant::VECTOR2, "quad/offset"), "set_offset", "get_offset");
	ObjectTypeDB::add_property("Quad", PropertyInfo(Variant::BOOL, "quad/centered"), "set_centered", "is_centered");
}
