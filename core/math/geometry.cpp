/* Geometry queries, the 2D hull, the plane sets of simple solids and the
 * convex mesh built by clipping a large square in each plane by all the
 * others; the voxel shell, object separation and atlas packing. Plane sets
 * face outward, and so do the shell's faces. */
#include "core/math/geometry.h"
#include "core/math/real_to_int.h"

#include "core/map.h"

Vector<Vector<Vector2>> (*Geometry::_decompose_func)(const Vector<Vector2> &p_polygon) = nullptr;

void Geometry::MeshData::optimize_vertices() {
	Map<int, int> vtx_remap;

	for (int i = 0; i < faces.size(); i++) {
		Face &face = faces[i];
		for (int j = 0; j < face.indices.size(); j++) {
			int idx = face.indices[j];
			if (!vtx_remap.has(idx)) {
				int ni = vtx_remap.size();
				vtx_remap[idx] = ni;
			}
			face.indices[j] = vtx_remap[idx];
		}
	}

	for (int i = 0; i < edges.size(); i++) {
		int a = edges[i].a;
		int b = edges[i].b;

		if (!vtx_remap.has(a)) {
			int ni = vtx_remap.size();
			vtx_remap[a] = ni;
		}
		if (!vtx_remap.has(b)) {
			int ni = vtx_remap.size();
			vtx_remap[b] = ni;
		}

		edges[i].a = vtx_remap[a];
		edges[i].b = vtx_remap[b];
	}

	Vector<Vector3> new_vertices;
	new_vertices.resize(vtx_remap.size());

	for (int i = 0; i < vertices.size(); i++) {
		const Map<int, int>::Element *E = vtx_remap.find(i);
		if (E)
			new_vertices[E->get()] = vertices[i];
	}

	vertices = new_vertices;
}

Vector2 Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment) {
	Vector2 p = p_point - p_segment[0];
	Vector2 n = p_segment[1] - p_segment[0];
	real_t l = n.length();
	if (l < 1e-10)
		return p_segment[0]; // both ends are the same point
	n /= l;

	real_t d = n.dot(p);

	if (d <= 0.0f)
		return p_segment[0];
	else if (d >= l)
		return p_segment[1];
	else
		return p_segment[0] + n * d;
}

bool Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res, Vector3 *r_norm) {
	Vector3 sphere_pos = p_sphere_pos - p_from;
	Vector3 rel = (p_to - p_from);
	real_t rel_l = rel.length();
	if (rel_l < CMP_EPSILON)
		return false; // both points are the same

	Vector3 normal = rel * (1.0 / rel_l);

	real_t sphere_d = normal.dot(sphere_pos);

	real_t ray_distance = sphere_pos.distance_to(normal * sphere_d);

	if (ray_distance >= p_sphere_radius)
		return false;

	real_t inters_d2 = p_sphere_radius * p_sphere_radius - ray_distance * ray_distance;
	real_t inters_d = sphere_d;

	if (inters_d2 >= CMP_EPSILON)
		inters_d -= Math::sqrt(inters_d2);

	// from inside does not count, nor does a hit past the end
	if (inters_d < 0 || inters_d > rel_l)
		return false;

	Vector3 result = p_from + normal * inters_d;

	if (r_res)
		*r_res = result;
	if (r_norm)
		*r_norm = (result - p_sphere_pos).normalized();

	return true;
}

/* Turn of O -> A -> B: positive for a left turn. Differences in single
 * precision, products in double. */
static _FORCE_INLINE_ double vec2_turn(const Vector2 &O, const Vector2 &A, const Vector2 &B) {
	return (double)(A.x - O.x) * (double)(B.y - O.y) - (double)(A.y - O.y) * (double)(B.x - O.x);
}

Vector<Vector2> Geometry::convex_hull_2d(Vector<Vector2> p_points) {
	int n = p_points.size();
	int k = 0;
	Vector<Vector2> hull;
	if (n == 0)
		return hull;
	if (hull.resize(2 * n) != OK)
		return Vector<Vector2>();

	if (n > 1)
		p_points.sort();

	const Vector2 *P = p_points.ptr();
	Vector2 *H = hull.ptr();
	if (!H)
		return Vector<Vector2>();

	// Lower chain.
	for (int i = 0; i < n; ++i) {
		while (k >= 2 && vec2_turn(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H[k++] = P[i];
	}

	// Upper chain.
	for (int i = n - 2, t = k + 1; i >= 0; i--) {
		while (k >= t && vec2_turn(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H[k++] = P[i];
	}

	hull.resize(k);
	return hull;
}

DVector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
	DVector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}

/* The direction of side p_index of p_sides around the axis. */
static _FORCE_INLINE_ Vector3 side_normal(int p_index, int p_sides, int p_axis) {
	double angle = p_index * ((1.0 / p_sides) * 6.283185307179586);
	Vector3 normal;
	normal[(p_axis + 1) % 3] = Math::cos(angle);
	normal[(p_axis + 2) % 3] = Math::sin(angle);
	return normal;
}

DVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis) {
	DVector<Plane> planes;

	for (int i = 0; i < p_sides; i++)
		planes.push_back(Plane(side_normal(i, p_sides, p_axis), p_radius));

	Vector3 axis;
	axis[p_axis] = 1.0;

	planes.push_back(Plane(axis, p_height * 0.5f));
	planes.push_back(Plane(-axis, p_height * 0.5f));

	return planes;
}

/* The rings shared by spheres and capsules: p_offset lifts the upper rings
 * along the axis (and their mirrors down). */
static DVector<Plane> build_ring_planes(real_t p_radius, real_t p_offset, int p_lats, int p_sides, int p_axis) {
	DVector<Plane> planes;
	if (p_sides <= 0)
		return planes;

	Vector3 axis;
	axis[p_axis] = 1.0;

	Vector3 axis_neg;
	axis_neg[(p_axis + 1) % 3] = 1.0;
	axis_neg[(p_axis + 2) % 3] = 1.0;
	axis_neg[p_axis] = -1.0;

	real_t lat_step = 1.0f / p_lats;

	for (int i = 0; i < p_sides; i++) {
		Vector3 normal = side_normal(i, p_sides, p_axis);
		planes.push_back(Plane(normal, p_radius));

		for (int j = 1; j <= p_lats; j++) {
			Vector3 angle = normal.linear_interpolate(axis, j * lat_step).normalized();
			Vector3 pos = axis * p_offset + angle * p_radius;
			planes.push_back(Plane(pos, angle));
			planes.push_back(Plane(pos * axis_neg, angle * axis_neg));
		}
	}

	return planes;
}

DVector<Plane> Geometry::build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis) {
	return build_ring_planes(p_radius, 0, p_lats, p_lons, p_axis);
}

DVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis) {
	return build_ring_planes(p_radius, p_height * 0.5f, p_lats, p_sides, p_axis);
}

Geometry::MeshData Geometry::build_convex_mesh(const DVector<Plane> &p_planes) {
	MeshData mesh;

	static const real_t subplane_size = 1024.0;

	const int plane_count = p_planes.size();
	DVector<Plane>::Read planes = p_planes.read();

	for (int i = 0; i < plane_count; i++) {
		const Plane &p = planes[i];

		Vector3 ref = Vector3(0.0, 1.0, 0.0);
		if (Math::abs(p.normal.y) > 0.95)
			ref = Vector3(0.0, 0.0, 1.0);

		Vector3 right = p.normal.cross(ref).normalized();
		Vector3 up = p.normal.cross(right).normalized();

		Vector<Vector3> vertices;
		Vector3 center = p.get_any_point();
		// clockwise seen from outside
		vertices.push_back(center - up * subplane_size + right * subplane_size);
		vertices.push_back(center - up * subplane_size - right * subplane_size);
		vertices.push_back(center + up * subplane_size - right * subplane_size);
		vertices.push_back(center + up * subplane_size + right * subplane_size);

		for (int j = 0; j < plane_count; j++) {
			if (j == i)
				continue;

			const Plane &clip = planes[j];

			if (clip.normal.dot(p.normal) > 0.95)
				continue; // nearly the same direction: it cannot cut this face usefully

			if (vertices.size() < 3)
				break;

			Vector<Vector3> new_vertices;
			const int count = vertices.size();
			const Vector3 *v = vertices.ptr();

			for (int k = 0; k < count; k++) {
				const Vector3 &edge0_A = v[k];
				const Vector3 &edge1_A = v[(k + 1) % count];

				real_t dist0 = clip.distance_to(edge0_A);
				real_t dist1 = clip.distance_to(edge1_A);

				if (dist0 <= 0)
					new_vertices.push_back(edge0_A);

				if (dist0 * dist1 < 0) {
					// the edge crosses the clipping plane
					Vector3 rel = edge1_A - edge0_A;
					real_t den = clip.normal.dot(rel);
					if (Math::abs(den) < CMP_EPSILON)
						continue;
					real_t t = (clip.d - clip.normal.dot(edge0_A)) / den;
					new_vertices.push_back(edge0_A + rel * t);
				}
			}

			vertices = new_vertices;
		}

		if (vertices.size() < 3)
			continue;

		MeshData::Face face;
		face.plane = p;

		for (int j = 0; j < vertices.size(); j++) {
			int idx = -1;
			const Vector3 *mv = mesh.vertices.ptr();
			for (int k = 0; k < mesh.vertices.size(); k++) {
				if (mv[k].distance_to(vertices[j]) < 0.001) {
					idx = k;
					break;
				}
			}

			if (idx == -1) {
				idx = mesh.vertices.size();
				mesh.vertices.push_back(vertices[j]);
			}

			face.indices.push_back(idx);
		}

		mesh.faces.push_back(face);

		for (int j = 0; j < face.indices.size(); j++) {
			int a = face.indices[j];
			int b = face.indices[(j + 1) % face.indices.size()];

			bool found = false;
			for (int k = 0; k < mesh.edges.size(); k++) {
				const MeshData::Edge &e = mesh.edges[k];
				if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
					found = true;
					break;
				}
			}

			if (found)
				continue;
			MeshData::Edge edge;
			edge.a = a;
			edge.b = b;
			mesh.edges.push_back(edge);
		}
	}

	return mesh;
}

/* Voxel wrapping. A cell is one byte: bit 0 solid (a face passes through it),
 * bit 1 exterior (reached from outside), bits 2-4 how many of the six fill
 * directions have been tried from it, bits 5-7 the way back to the cell the
 * fill came from. The fill keeps its path in those bits and needs no stack. */

namespace {

enum {
	WRAP_CELL_SOLID = 1,
	WRAP_CELL_EXTERIOR = 2,
	WRAP_CELL_STEP_SHIFT = 2,
	WRAP_CELL_STEP_MASK = 7 << WRAP_CELL_STEP_SHIFT,
	WRAP_CELL_STEP_DONE = 7,
	WRAP_CELL_BACK_SHIFT = 5,
	WRAP_CELL_BACK_MASK = 7 << WRAP_CELL_BACK_SHIFT,
	WRAP_CELL_BACK_FIRST = 7, // the cell where the fill started

	WRAP_MAX_DIV = 20,
};

/* The cells of the grid, x outermost. */
struct _WrapGrid {
	uint8_t cells[WRAP_MAX_DIV * WRAP_MAX_DIV * WRAP_MAX_DIV];
	int len_x, len_y, len_z;

	_FORCE_INLINE_ uint8_t &at(int p_x, int p_y, int p_z) { return cells[(p_x * len_y + p_y) * len_z + p_z]; }
};

void _plot_face(_WrapGrid &p_grid, int x, int y, int z, int len_x, int len_y, int len_z, const Vector3 &p_cell_size, const Face3 &p_face) {
	AABB aabb(Vector3(x, y, z) * p_cell_size, Vector3(len_x, len_y, len_z) * p_cell_size);
	if (!p_face.intersects_aabb(aabb))
		return;

	if (len_x == 1 && len_y == 1 && len_z == 1) {
		p_grid.at(x, y, z) = WRAP_CELL_SOLID;
		return;
	}

	// Halve every axis longer than one cell; the first halves go first.
	int div_x = len_x > 1 ? 2 : 1;
	int div_y = len_y > 1 ? 2 : 1;
	int div_z = len_z > 1 ? 2 : 1;

	for (int i = 0; i < div_x; i++) {
		int new_x = x + (i ? len_x / 2 : 0);
		int new_len_x = div_x == 1 ? len_x : (i ? len_x - len_x / 2 : len_x / 2);
		for (int j = 0; j < div_y; j++) {
			int new_y = y + (j ? len_y / 2 : 0);
			int new_len_y = div_y == 1 ? len_y : (j ? len_y - len_y / 2 : len_y / 2);
			for (int k = 0; k < div_z; k++) {
				int new_z = z + (k ? len_z / 2 : 0);
				int new_len_z = div_z == 1 ? len_z : (k ? len_z - len_z / 2 : len_z / 2);
				_plot_face(p_grid, new_x, new_y, new_z, new_len_x, new_len_y, new_len_z, p_cell_size, p_face);
			}
		}
	}
}

/* Step s (1 to 6) of the fill enters this neighbour and writes this way back
 * into it. */
const int _fill_step_offset[7][3] = { { 0, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
const uint8_t _fill_step_back[7] = { 0, 2, 1, 4, 3, 6, 5 };

void _mark_outside(_WrapGrid &p_grid, int x, int y, int z, int len_x, int len_y, int len_z) {
	if (p_grid.at(x, y, z) & (WRAP_CELL_SOLID | WRAP_CELL_EXTERIOR))
		return;

	p_grid.at(x, y, z) = WRAP_CELL_BACK_FIRST << WRAP_CELL_BACK_SHIFT;

	while (true) {
		uint8_t &c = p_grid.at(x, y, z);

		if ((c & WRAP_CELL_STEP_MASK) == 0)
			c |= WRAP_CELL_EXTERIOR; // first entry

		c += 1 << WRAP_CELL_STEP_SHIFT;
		int step = (c & WRAP_CELL_STEP_MASK) >> WRAP_CELL_STEP_SHIFT;

		if (step == WRAP_CELL_STEP_DONE) {
			switch ((c & WRAP_CELL_BACK_MASK) >> WRAP_CELL_BACK_SHIFT) {
				case WRAP_CELL_BACK_FIRST:
					return;
				case 1: {
					y++;
					ERR_FAIL_COND(y>=len_y);
				} break;
				case 2: {
					y--;
					ERR_FAIL_COND(y<0);
				} break;
				case 3: {
					x++;
					ERR_FAIL_COND(x>=len_x);
				} break;
				case 4: {
					x--;
					ERR_FAIL_COND(x<0);
				} break;
				case 5: {
					z++;
					ERR_FAIL_COND(z>=len_z);
				} break;
				case 6: {
					z--;
					ERR_FAIL_COND(z<0);
				} break;
				default: {
					ERR_FAIL();
				}
			}
			continue;
		}

		int next_x = x + _fill_step_offset[step][0];
		int next_y = y + _fill_step_offset[step][1];
		int next_z = z + _fill_step_offset[step][2];

		if (next_x < 0 || next_x >= len_x || next_y < 0 || next_y >= len_y || next_z < 0 || next_z >= len_z)
			continue;
		uint8_t &n = p_grid.at(next_x, next_y, next_z);
		if (n & (WRAP_CELL_SOLID | WRAP_CELL_EXTERIOR))
			continue;

		x = next_x;
		y = next_y;
		z = next_z;
		n |= _fill_step_back[step] << WRAP_CELL_BACK_SHIFT;
	}
}

/* The sides of a cell in emission order (+x, +y, +z, -x, -y, -z): the
 * neighbour across each, and its four corners (bit 2 x, bit 1 y, bit 0 z),
 * clockwise seen from that neighbour. */
const int _side_offset[6][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
const uint8_t _side_corners[6][4] = { { 7, 6, 4, 5 }, { 7, 3, 2, 6 }, { 7, 5, 1, 3 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 }, { 0, 4, 6, 2 } };

/* Whether side s of the cell borders the outside. */
_FORCE_INLINE_ bool _side_is_exposed(_WrapGrid &p_grid, int p_x, int p_y, int p_z, int p_side) {
	int x = p_x + _side_offset[p_side][0];
	int y = p_y + _side_offset[p_side][1];
	int z = p_z + _side_offset[p_side][2];
	if (x < 0 || x >= p_grid.len_x || y < 0 || y >= p_grid.len_y || z < 0 || z >= p_grid.len_z)
		return true;
	return p_grid.at(x, y, z) & WRAP_CELL_EXTERIOR;
}

/* Appends the two faces of each exposed side of the cell, in cell units. */
void _build_faces(_WrapGrid &p_grid, int p_x, int p_y, int p_z, Face3 *r_faces, int &r_count) {
	for (int side = 0; side < 6; side++) {
		if (!_side_is_exposed(p_grid, p_x, p_y, p_z, side))
			continue;
		Vector3 q[4];
		for (int k = 0; k < 4; k++) {
			int c = _side_corners[side][k];
			q[k] = Vector3(p_x + ((c >> 2) & 1), p_y + ((c >> 1) & 1), p_z + (c & 1));
		}
		r_faces[r_count++] = Face3(q[0], q[1], q[2]);
		r_faces[r_count++] = Face3(q[2], q[3], q[0]);
	}
}

} // namespace

DVector<Face3> Geometry::wrap_geometry(DVector<Face3> p_array, real_t *r_error) {
	int face_count = p_array.size();
	DVector<Face3>::Read facesr;
	const Face3 *faces = nullptr;
	if (face_count) {
		facesr = p_array.read();
		faces = facesr.ptr();
	}

	AABB bounds;
	for (int i = 0; i < face_count; i++) {
		AABB face_aabb(faces[i].vertex[0], Vector3());
		face_aabb.expand_to(faces[i].vertex[1]);
		face_aabb.expand_to(faces[i].vertex[2]);
		if (i == 0)
			bounds = face_aabb;
		else
			bounds.merge_with(face_aabb);
	}
	bounds.grow_by(0.01); // so nothing lies exactly on the grid's outer faces

	// Cells of about one unit, at most 20 per axis.
	int div[3];
	Vector3 cell_size;
	for (int i = 0; i < 3; i++) {
		real_t size = bounds.size[i];
		div[i] = size < WRAP_MAX_DIV ? (int)size + 1 : WRAP_MAX_DIV;
		cell_size[i] = size / div[i];
	}

	_WrapGrid grid;
	grid.len_x = div[0];
	grid.len_y = div[1];
	grid.len_z = div[2];
	zeromem(grid.cells, div[0] * div[1] * div[2]);

	for (int i = 0; i < face_count; i++) {
		Face3 f = faces[i];
		for (int j = 0; j < 3; j++)
			f.vertex[j] -= bounds.pos;
		_plot_face(grid, 0, 0, 0, div[0], div[1], div[2], cell_size, f);
	}

	// Fill from every cell on the grid's surface.
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[1]; j++) {
			_mark_outside(grid, i, j, 0, div[0], div[1], div[2]);
			_mark_outside(grid, i, j, div[2] - 1, div[0], div[1], div[2]);
		}
	}
	for (int i = 0; i < div[2]; i++) {
		for (int j = 0; j < div[1]; j++) {
			_mark_outside(grid, 0, j, i, div[0], div[1], div[2]);
			_mark_outside(grid, div[0] - 1, j, i, div[0], div[1], div[2]);
		}
	}
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[2]; j++) {
			_mark_outside(grid, i, 0, j, div[0], div[1], div[2]);
			_mark_outside(grid, i, div[1] - 1, j, div[0], div[1], div[2]);
		}
	}

	// Count the exposed sides first, so the result is sized once.
	int shell_face_count = 0;
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[1]; j++) {
			for (int k = 0; k < div[2]; k++) {
				if (grid.at(i, j, k) & WRAP_CELL_EXTERIOR)
					continue;
				for (int side = 0; side < 6; side++)
					shell_face_count += _side_is_exposed(grid, i, j, k, side) ? 2 : 0;
			}
		}
	}

	DVector<Face3> shell;
	if (shell_face_count) {
		ERR_FAIL_COND_V(shell.resize(shell_face_count) != OK, DVector<Face3>());
		DVector<Face3>::Write w = shell.write();
		Face3 *out = w.ptr();
		int count = 0;
		for (int i = 0; i < div[0]; i++) {
			for (int j = 0; j < div[1]; j++) {
				for (int k = 0; k < div[2]; k++) {
					if (!(grid.at(i, j, k) & WRAP_CELL_EXTERIOR))
						_build_faces(grid, i, j, k, out, count);
				}
			}
		}

		// back from cell units
		for (int i = 0; i < count; i++) {
			for (int j = 0; j < 3; j++) {
				Vector3 &v = out[i].vertex[j];
				v = v * cell_size + bounds.pos;
			}
		}
	}

	if (r_error)
		*r_error = cell_size.length();

	return shell;
}

/* Object separation. */

namespace {

struct _FaceClassify {
	struct _Link {
		int face = -1;
		int edge = -1;

		void clear() {
			face = -1;
			edge = -1;
		}
	};

	bool valid = false;
	int group = -1;
	_Link links[3];
	Face3 face;
};

/* Links the faces across edges that two of them run in opposite directions;
 * false, with a report, when an edge would take a third face. */
bool _connect_faces(_FaceClassify *p_faces, int len, int p_group) {
	for (int i = 0; i < len; i++) {
		for (int j = 0; j < 3; j++)
			p_faces[i].links[j].clear();
	}

	for (int i = 0; i < len; i++) {
		if (p_faces[i].group != p_group)
			continue;
		for (int j = i + 1; j < len; j++) {
			if (p_faces[j].group != p_group)
				continue;

			for (int k = 0; k < 3; k++) {
				Vector3 vi1 = p_faces[i].face.vertex[k];
				Vector3 vi2 = p_faces[i].face.vertex[(k + 1) % 3];

				for (int l = 0; l < 3; l++) {
					Vector3 vj2 = p_faces[j].face.vertex[l];
					Vector3 vj1 = p_faces[j].face.vertex[(l + 1) % 3];

					if (vi1.distance_to(vj1) < CMP_EPSILON && vi2.distance_to(vj2) < CMP_EPSILON) {
						if (p_faces[i].links[k].face != -1 || p_faces[j].links[l].face != -1) {
							ERR_PRINT("already linked\n");
							return false;
						}
						p_faces[i].links[k].face = j;
						p_faces[i].links[k].edge = l;
						p_faces[j].links[l].face = i;
						p_faces[j].links[l].edge = k;
					}
				}
			}
		}
	}
	return true;
}

/* Whether link i of record p_index leads to a record; reported when not. */
bool _link_in_range(const _FaceClassify *p_faces, int len, int p_index, int i) {
	ERR_FAIL_INDEX_V(p_faces[p_index].links[i].face, len, false);
	return true;
}

/* Gives group p_group to the record and to every record its links reach,
 * each following its own links in order up to its first open one. False when
 * the record already had a group. Iterative: an object of many faces would
 * nest as deep as it has faces. */
bool _group_face(_FaceClassify *p_faces, int len, int p_index, int p_group, int *r_stack) {
	if (p_faces[p_index].group >= 0)
		return false;

	p_faces[p_index].group = p_group;
	int stack_size = 0;
	r_stack[stack_size++] = p_index;

	while (stack_size) {
		int index = r_stack[--stack_size];
		for (int i = 0; i < 3; i++) {
			if (!_link_in_range(p_faces, len, index, i))
				break;
			int next = p_faces[index].links[i].face;
			if (p_faces[next].group >= 0)
				continue;
			p_faces[next].group = p_group;
			r_stack[stack_size++] = next; // each record is pushed once: the stack never exceeds len
		}
	}
	return true;
}

} // namespace

DVector<DVector<Face3>> Geometry::separate_objects(DVector<Face3> p_array) {
	DVector<DVector<Face3>> objects;

	int len = p_array.size();
	if (len == 0)
		return objects;

	_FaceClassify *faces = memnew_arr(_FaceClassify, len);
	int *stack = memnew_arr(int, len);
	if (!faces || !stack) {
		if (faces)
			memdelete_arr(faces);
		if (stack)
			memdelete_arr(stack);
		return objects;
	}
	{
		DVector<Face3>::Read r = p_array.read();
		for (int i = 0; i < len; i++)
			faces[i].face = r[i];
	}

	bool error = !_connect_faces(faces, len, -1);

	for (int i = 0; i < len; i++)
		faces[i].valid = faces[i].links[0].face != -1 && faces[i].links[1].face != -1 && faces[i].links[2].face != -1;

	if (error) {
		memdelete_arr(stack);
		memdelete_arr(faces);
	}
	ERR_FAIL_COND_V(error, DVector< DVector< Face3 > >());

	int group = 0;
	for (int i = 0; i < len; i++) {
		if (!faces[i].valid)
			continue;
		if (_group_face(faces, len, i, group, stack))
			group++;
	}

	if (group > 0 && objects.resize(group) == OK) {
		// Each object's faces in index order, gathered one object at a time.
		DVector<Face3> *w_objects = nullptr;
		DVector<DVector<Face3>>::Write w = objects.write();
		w_objects = w.ptr();
		for (int i = 0; i < len; i++) {
			if (faces[i].valid && faces[i].group >= 0 && faces[i].group < group)
				w_objects[faces[i].group].push_back(faces[i].face);
		}
	}

	memdelete_arr(stack);
	memdelete_arr(faces);
	return objects;
}

/* Atlas packing. */

namespace {

struct _AtlasWorkRect {
	Point2i size;
	Point2i pos;
	int index = 0;

	// the wider first
	_FORCE_INLINE_ bool operator<(const _AtlasWorkRect &p_r) const { return size.width > p_r.size.width; }
};

} // namespace

void Geometry::make_atlas(const Vector<Point2i> &p_rects, Vector<Point2i> &r_result, Point2i &r_size) {
	ERR_FAIL_COND(p_rects.size()==0);

	// Sizes must be non-negative, and no stack of heights may leave int.
	const int64_t max_extent = INT32_MAX;
	int64_t height_sum = 0;
	for (int i = 0; i < p_rects.size(); i++) {
		ERR_FAIL_COND(p_rects[i].width < 0 || p_rects[i].height < 0);
		height_sum += p_rects[i].height;
	}
	ERR_FAIL_COND(height_sum > max_extent);

	Vector<_AtlasWorkRect> wrects;
	ERR_FAIL_COND(wrects.resize(p_rects.size()) != OK);
	for (int i = 0; i < p_rects.size(); i++) {
		wrects[i].size = p_rects[i];
		wrects[i].index = i;
	}
	wrects.sort();
	int widest = wrects[0].size.width;

	Vector<int> hmax_buffer;
	ERR_FAIL_COND(hmax_buffer.resize(4096) != OK);
	int *hmax = hmax_buffer.ptr();
	int count = wrects.size();

	// The layouts come in order of width and only a strictly better one
	// replaces the best, so the best can be kept as they are made.
	Vector<_AtlasWorkRect> best;
	int best_w = 0, best_h = 0;
	real_t best_aspect = 1e20;

	for (int i = 0; i <= 12; i++) {
		int w = 1 << i;
		if (widest > w)
			continue;

		for (int j = 0; j < w; j++)
			hmax[j] = 0;
		// Taken again each time: the best layout so far may share the buffer,
		// and this write access gives the layout a buffer of its own.
		_AtlasWorkRect *rects = wrects.ptr();

		int ofs = 0;
		int limit_h = 0;
		int max_w = 0;
		int max_h = 0;
		for (int j = 0; j < count; j++) {
			_AtlasWorkRect &r = rects[j];
			if (ofs + r.size.width > w)
				ofs = 0; // a new row at the left

			int from_y = 0;
			for (int k = 0; k < r.size.width; k++) {
				if (hmax[ofs + k] > from_y)
					from_y = hmax[ofs + k];
			}

			r.pos.x = ofs;
			r.pos.y = from_y;
			int end_h = from_y + r.size.height;
			int end_w = ofs + r.size.width;
			if (ofs == 0)
				limit_h = end_h; // the row's first rectangle sets its height

			for (int k = 0; k < r.size.width; k++)
				hmax[ofs + k] = end_h;

			if (end_h > max_h)
				max_h = end_h;
			if (end_w > max_w)
				max_w = end_w;

			// Below the row's top the next one stacks in this column.
			if (ofs == 0 || end_h > limit_h)
				ofs += r.size.width;
		}

		real_t h = next_power_of_2(max_h);
		real_t wr = next_power_of_2(max_w);
		real_t aspect = h > wr ? h / wr : wr / h; // an empty extent makes it infinite or not a number
		if (aspect < best_aspect) {
			best = wrects;
			best_w = max_w;
			best_h = max_h;
			best_aspect = aspect;
		}
	}

	// No layout: the widest rectangle is over 4096, or every extent is empty.
	ERR_FAIL_COND(best.size()==0);

	ERR_FAIL_COND(r_result.resize(p_rects.size()) != OK);
	for (int i = 0; i < best.size(); i++)
		r_result[best[i].index] = best[i].pos;
	r_size = Point2i(best_w, best_h);
}

Vector3 Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment) {
	Vector3 p = p_point - p_segment[0];
	Vector3 n = p_segment[1] - p_segment[0];
	real_t l = n.length();
	if (l < 1e-10)
		return p_segment[0];
	n /= l;
	real_t d = n.dot(p);
	if (d <= 0.0)
		return p_segment[0];
	if (d >= l)
		return p_segment[1];
	return p_segment[0] + n * d;
}

void Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2) {
	Vector3 d1 = p2 - p1;
	Vector3 d2 = q2 - q1;
	Vector3 r = p1 - q1;
	real_t a = d1.dot(d1);
	real_t b = d1.dot(d2);
	real_t c = d1.dot(r);
	real_t e = d2.dot(d2);
	real_t f = d2.dot(r);
	real_t d = a * e - b * b;
	// Degenerate and parallel input is not guarded: d is then zero and
	// callers get what the division by zero gives.
	real_t s = (b * f - c * e) / d;
	real_t t = (a * f - b * c) / d;
	s = CLAMP(s, 0.0, 1.0);
	t = CLAMP(t, 0.0, 1.0);
	c1 = p1 + d1 * s;
	c2 = q1 + d2 * t;
}

real_t Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2, Vector2 &c1, Vector2 &c2) {
	Vector2 d1 = q1 - p1;
	Vector2 d2 = q2 - p2;
	Vector2 r = p1 - p2;
	real_t a = d1.dot(d1);
	real_t e = d2.dot(d2);
	real_t f = d2.dot(r);
	real_t s, t;
	if (a <= CMP_EPSILON && e <= CMP_EPSILON) {
		c1 = p1;
		c2 = p2;
		return Math::sqrt((c1 - c2).dot(c1 - c2));
	}
	if (a <= CMP_EPSILON) {
		s = 0.0;
		t = CLAMP(f / e, 0.0, 1.0);
	} else {
		real_t c = d1.dot(r);
		if (e <= CMP_EPSILON) {
			t = 0.0;
			s = CLAMP(-c / a, 0.0, 1.0);
		} else {
			real_t b = d1.dot(d2);
			real_t denom = a * e - b * b;
			if (denom != 0.0)
				s = CLAMP((b * f - c * e) / denom, 0.0, 1.0);
			else
				s = 0.0;
			t = (b * s + f) / e;
			if (t < 0.0) {
				t = 0.0;
				s = CLAMP(-c / a, 0.0, 1.0);
			} else if (t > 1.0) {
				t = 1.0;
				s = CLAMP((b - c) / a, 0.0, 1.0);
			}
		}
	}
	c1 = p1 + d1 * s;
	c2 = p2 + d2 * t;
	return Math::sqrt((c1 - c2).dot(c1 - c2));
}

int Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
	// A unit normal gives a latitude of 0 to 4 and a longitude of 0 to 8; a
	// vector that is none (longer, or NaN, whose arc cosine is NaN) is held
	// to those, NaN counting as 0.
	int lat = real_to_int32_clamp(Math::floor(Math::acos(p_vector.dot(Vector3(0, 1, 0))) * 4.0 / Math_PI + 0.5), 0, 4);
	if (lat == 0)
		return 24;
	if (lat == 4)
		return 25;
	int lon = real_to_int32_clamp(Math::floor((Math_PI + Math::atan2(p_vector.x, p_vector.z)) * 4.0 / Math_PI + 0.5), 0, 8);
	lon = lon % 8;
	return (lat - 1) * 8 + lon;
}

bool Geometry::is_point_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	// Every difference in double precision, whatever real_t is.
	double as_x = (double)s.x - a.x;
	double as_y = (double)s.y - a.y;
	bool s_ab = ((double)b.x - a.x) * as_y - ((double)b.y - a.y) * as_x > 0;
	bool s_ac = ((double)c.x - a.x) * as_y - ((double)c.y - a.y) * as_x > 0;
	if (s_ac == s_ab)
		return false;
	bool s_bc = ((double)c.x - b.x) * ((double)s.y - b.y) - ((double)c.y - b.y) * ((double)s.x - b.x) > 0;
	if (s_bc != s_ab)
		return false;
	return true;
}

real_t Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	Vector2 line_vec = p_to - p_from;
	Vector2 vec_to_line = p_from - p_circle_pos;
	real_t a = line_vec.dot(line_vec);
	real_t b = 2 * vec_to_line.dot(line_vec);
	real_t c = vec_to_line.dot(vec_to_line) - p_circle_radius * p_circle_radius;
	real_t sqrtterm = b * b - 4 * a * c;
	if (sqrtterm < 0)
		return -1;
	sqrtterm = Math::sqrt(sqrtterm);
	real_t res = (-b - sqrtterm) / (2 * a);
	// A zero-length segment gives NaN or an infinity here, which the range
	// test turns away.
	if (res >= 0 && res <= 1)
		return res;
	return -1;
}

bool Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius, Vector3 *r_res, Vector3 *r_norm) {
	Vector3 rel = (p_to - p_from);
	real_t rel_l = rel.length();
	if (rel_l < CMP_EPSILON)
		return false;

	// The segment's direction seen from above: its distance to the axis.
	Vector2 from2(p_from.x, p_from.y);
	Vector2 rel2(rel.x, rel.y);
	real_t rel2_l = rel2.length();
	real_t dist_axis;
	real_t along = 0; // parameter of the closest approach to the axis
	if (rel2_l < CMP_EPSILON) {
		dist_axis = from2.length();
	} else {
		along = -from2.dot(rel2) / (rel2_l * rel2_l);
		dist_axis = (from2 + rel2 * along).length();
	}
	if (dist_axis >= p_radius)
		return false;

	real_t min = 0, max = 1;
	int axis = -1;

	// The side slab.
	if (rel2_l >= CMP_EPSILON) {
		real_t w = Math::sqrt(p_radius * p_radius - dist_axis * dist_axis);
		if (w < CMP_EPSILON)
			return false; // grazing
		real_t half = w / rel2_l;
		real_t cmin = along - half;
		real_t cmax = along + half;
		if (cmin > min) {
			min = cmin;
			axis = 0;
		}
		if (cmax < max)
			max = cmax;
		if (max < min)
			return false;
	}

	// The height slab.
	real_t h = p_height * 0.5;
	if (Math::abs(rel.z) < CMP_EPSILON) {
		if (p_from.z < -h || p_from.z > h)
			return false;
	} else {
		real_t cmin = (-h - p_from.z) / rel.z;
		real_t cmax = (h - p_from.z) / rel.z;
		if (cmin > cmax)
			SWAP(cmin, cmax);
		if (cmin > min) {
			min = cmin;
			axis = 1;
		}
		if (cmax < max)
			max = cmax;
		if (max < min)
			return false;
	}

	Vector3 res = p_from + rel * min;
	Vector3 norm;
	if (axis == 0) {
		norm = Vector3(res.x, res.y, 0);
		norm.normalize();
	} else {
		norm = Vector3(0, 0, res.z < 0 ? -1 : 1);
	}
	if (r_res)
		*r_res = res;
	if (r_norm)
		*r_norm = norm;
	return true;
}

bool Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Plane *p_planes, int p_plane_count, Vector3 *p_res, Vector3 *p_norm) {
	real_t min = -1e20, max = 1e20;
	Vector3 rel = p_to - p_from;
	real_t rel_l = rel.length();
	if (rel_l < CMP_EPSILON)
		return false;
	Vector3 dir = rel / rel_l;
	int min_index = -1;

	for (int i = 0; i < p_plane_count; i++) {
		const Plane &p = p_planes[i];
		real_t den = p.normal.dot(dir);
		if (Math::abs(den) <= CMP_EPSILON)
			continue; // parallel: this plane cannot bound the segment
		real_t dist = -p.distance_to(p_from) / den;
		if (den > 0) {
			if (dist < max)
				max = dist;
		} else {
			if (dist > min) {
				min = dist;
				min_index = i;
			}
		}
	}

	if (max <= min || min < 0 || min > rel_l || min_index == -1)
		return false;
	if (p_res)
		*p_res = p_from + dir * min;
	if (p_norm)
		*p_norm = p_planes[min_index].normal;
	return true;
}
