/* Meshes: surfaces added and removed on both sides at once, the arrays read
 * back from the server, and the stored form ("surfaces/N" dictionaries after
 * the morph targets, which a mesh accepts only while it has no surface, and
 * "surfaces/N/custom" values). Custom surfaces are records only: every
 * server call goes to the server's number of a surface. */
#include "scene/resources/mesh.h"

#include "core/map.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/surface_tool.h"

// The list must not be empty, as the first vertex is read unasked; add_surface refuses an empty
// one beforehand. The box starts as a point at that vertex and not at the origin: (2,0,0) and
// (5,1,0) give position (2,0,0) and size (3,1,0).
static AABB _vertex_box(const DVector<Vector3> &p_vertices) {
	int len = p_vertices.size();
	DVector<Vector3>::Read r = p_vertices.read();
	AABB box(r[0], Vector3());
	for (int i = 1; i < len; i++)
		box.expand_to(r[i]);
	return box;
}

void Mesh::_recompute_aabb() {
	aabb = AABB();
	for (int i = 0; i < surfaces.size(); i++) {
		// The first box is taken over whole. Merging it into the empty box would stretch the
		// result to the origin. A mesh without surfaces keeps the empty box.
		if (i == 0)
			aabb = surfaces[i].aabb;
		else
			aabb.merge_with(surfaces[i].aabb);
	}
}

// The order counts: whoever hears the signal may ask for the box or the triangle mesh at once, so
// the cached one is dropped and the box renewed before it goes out.
void Mesh::_surfaces_changed() {
	triangle_mesh = Ref<TriangleMesh>();
	_recompute_aabb();
	emit_changed();
}

/* ------------------------------------------------------------ morph targets */

void Mesh::add_morph_target(const StringName &p_name) {
	// Targets are fixed before the first surface, because each surface's morph arrays are added
	// against the list as it stands.
	ERR_FAIL_COND(surfaces.size());
	StringName name = p_name;
	// A taken name gets a number, built from the name asked for each time: three calls with
	// "smile" give "smile", "smile 2" and "smile 3".
	for (int count = 2; morph_targets.find(name) != -1; count++)
		name = String(p_name) + " " + itos(count);
	morph_targets.push_back(name);
	// The server learns only how many targets there are; their names live here.
	VisualServer::get_singleton()->mesh_set_morph_target_count(mesh, morph_targets.size());
}

StringName Mesh::get_morph_target_name(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, morph_targets.size(), StringName());
	return morph_targets[p_index];
}

void Mesh::clear_morph_targets() {
	ERR_FAIL_COND(surfaces.size());
	morph_targets.clear();
}

void Mesh::set_morph_target_mode(MorphTargetMode p_mode) {
	morph_target_mode = p_mode;
	VisualServer::get_singleton()->mesh_set_morph_target_mode(mesh, (VisualServer::MorphTargetMode)p_mode);
}

/* ------------------------------------------------------------ surfaces */

void Mesh::add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alphasort) {
	// The array must have all ARRAY_MAX slots, with nil in those not used.
	ERR_FAIL_COND_SQUEEZED(p_arrays.size() != ARRAY_MAX);
	DVector<Vector3> vertices = p_arrays[ARRAY_VERTEX];
	int len = vertices.size();
	ERR_FAIL_COND_SQUEEZED(len == 0);
	// The server refuses such a surface without answering; no record may stand for it.
	ERR_FAIL_INDEX(p_primitive, PRIMITIVE_MAX);

	// The arrays go to the server and are not kept here; the record holds just the box and the
	// sorting flag, and surface_get_arrays asks the server for the rest. The record is appended
	// last on both sides, which keeps their order the same.
	VisualServer::get_singleton()->mesh_add_surface(mesh, (VisualServer::PrimitiveType)p_primitive, p_arrays, p_morph_arrays, p_alphasort);
	Surface s;
	s.aabb = _vertex_box(vertices);
	s.alphasort = p_alphasort;
	surfaces.push_back(s);
	_surfaces_changed();
}

// Turns a surface number into the server's, which leaves custom surfaces out. With plain, custom,
// plain, surface 2 is the server's 1, and surface 1 answers -1. The callers check the index first,
// since this reads the record unasked.
int Mesh::_server_surface(int p_idx) const {
	if (surfaces[p_idx].custom)
		return -1;
	int server = 0;
	for (int i = 0; i < p_idx; i++)
		server += surfaces[i].custom ? 0 : 1;
	return server;
}

void Mesh::surface_remove(int p_idx) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	// The server's number has to be worked out while the record is still in the list, because
	// removing it shifts the later ones.
	int server = _server_surface(p_idx);
	if (server >= 0)
		VisualServer::get_singleton()->mesh_remove_surface(mesh, server);
	surfaces.remove(p_idx);
	_surfaces_changed();
}

/* A custom surface answers as a surface without arrays. */
Array Mesh::surface_get_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	int server = _server_surface(p_surface);
	return server < 0 ? Array() : VisualServer::get_singleton()->mesh_get_surface_arrays(mesh, server);
}

Array Mesh::surface_get_morph_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	int server = _server_surface(p_surface);
	return server < 0 ? Array() : VisualServer::get_singleton()->mesh_get_surface_morph_arrays(mesh, server);
}

// A bad index answers -1 and a custom surface 0, so a caller can tell an error from a surface
// without vertices.
int Mesh::surface_get_array_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	int server = _server_surface(p_idx);
	return server < 0 ? 0 : VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, server);
}

int Mesh::surface_get_array_index_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	int server = _server_surface(p_idx);
	return server < 0 ? 0 : VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, server);
}

uint32_t Mesh::surface_get_format(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), 0);
	int server = _server_surface(p_idx);
	return server < 0 ? 0 : VisualServer::get_singleton()->mesh_surface_get_format(mesh, server);
}

Mesh::PrimitiveType Mesh::surface_get_primitive_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_LINES);
	int server = _server_surface(p_idx);
	// Answering points for a custom surface is what makes generate_triangle_mesh and
	// create_outline pass over it, as both take triangle surfaces only.
	return server < 0 ? PRIMITIVE_POINTS : (PrimitiveType)VisualServer::get_singleton()->mesh_surface_get_primitive_type(mesh, server);
}

void Mesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	Surface &s = surfaces[p_idx];
	// The same material again sends nothing to the server.
	if (s.material == p_material)
		return;
	s.material = p_material;
	int server = _server_surface(p_idx);
	// On a custom surface the material stays in the record alone. A null material is sent as an
	// empty RID, which clears the one set before.
	if (server >= 0)
		VisualServer::get_singleton()->mesh_surface_set_material(mesh, server, p_material.is_null() ? RID() : p_material->get_rid(), false);
}

Ref<Material> Mesh::surface_get_material(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
	return surfaces[p_idx].material;
}

void Mesh::surface_set_name(int p_idx, const String &p_name) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].name = p_name;
}

String Mesh::surface_get_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), String());
	return surfaces[p_idx].name;
}

bool Mesh::surface_is_alpha_sorting_enabled(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), false);
	return surfaces[p_idx].alphasort;
}

void Mesh::surface_set_custom_aabb(int p_idx, const AABB &p_aabb) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].aabb = p_aabb;
}

void Mesh::set_custom_aabb(const AABB &p_custom) {
	custom_aabb = p_custom;
	VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
}

/* ------------------------------------------------------------ derived geometry */

/* Calls p_triangle(a, b, c) with the vertex numbers of each whole triangle of
 * p_corners corners (read through p_indices, or the corners themselves when it
 * is null) whose corners all lie inside the vertex list; answers how many
 * corners were skipped. */
template <class F>
static int _each_whole_triangle(const int *p_indices, int p_corners, int p_vcount, F p_triangle) {
	// Corners left over after the last full three belong to no triangle: 8 corners give 6 to walk
	// and 2 skipped.
	int whole = p_corners - p_corners % 3;
	int skipped = p_corners - whole;
	for (int i = 0; i < whole; i += 3) {
		int a = p_indices ? p_indices[i] : i;
		int b = p_indices ? p_indices[i + 1] : i + 1;
		int c = p_indices ? p_indices[i + 2] : i + 2;
		// The casts catch negative indices with the same comparison, as -1 becomes the largest
		// unsigned number. One bad corner drops the whole triangle, so p_triangle never sees a
		// number it cannot use as a subscript.
		if ((unsigned)a >= (unsigned)p_vcount || (unsigned)b >= (unsigned)p_vcount || (unsigned)c >= (unsigned)p_vcount) {
			skipped += 3;
			continue;
		}
		p_triangle(a, b, c);
	}
	return skipped;
}

static void _report_skipped_corners(const String &p_what, int p_skipped) {
	if (p_skipped)
		ERR_PRINTS(p_what + ": " + itos(p_skipped) + " corners skipped, outside whole triangles or with an index outside the vertex list.");
}

Ref<TriangleMesh> Mesh::generate_triangle_mesh() const {
	// The result is kept until the surfaces change; the methods that add or remove one clear
	// triangle_mesh. A null result is not kept, so a mesh without usable triangles is walked again
	// on each call.
	if (triangle_mesh.is_valid())
		return triangle_mesh;

	// Each triangle surface's positions and indices, read once; room for
	// every whole triangle, trimmed to the ones kept.
	struct Source {
		int surface;
		DVector<Vector3> vertices;
		DVector<int> indices;
		bool indexed;
	};
	Vector<Source> sources;
	int room = 0;
	for (int i = 0; i < surfaces.size(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES)
			continue;
		Array arrays = surface_get_arrays(i);
		if (arrays.size() != ARRAY_MAX)
			continue;
		Source s;
		s.surface = i;
		s.vertices = arrays[ARRAY_VERTEX];
		// Nil, not emptiness, marks a surface without indices. An index array with no entries
		// still counts as indexed and gives no corners, while nil means the vertices are taken in
		// threes as they come.
		s.indexed = arrays[ARRAY_INDEX].get_type() != Variant::NIL;
		s.indices = arrays[ARRAY_INDEX];
		int corners = s.indexed ? s.indices.size() : s.vertices.size();
		// Counts every whole triangle before any index has been checked, so room is an upper
		// bound: 8 corners add 6.
		room += corners - corners % 3;
		sources.push_back(s);
	}
	// No surface has even three corners, so whatever corners there are lie outside whole
	// triangles, and all of them are reported as skipped.
	if (room == 0) {
		for (int i = 0; i < sources.size(); i++)
			_report_skipped_corners("Surface " + itos(sources[i].surface), sources[i].indexed ? sources[i].indices.size() : sources[i].vertices.size());
		return Ref<TriangleMesh>();
	}

	DVector<Vector3> corners;
	ERR_FAIL_COND_V(corners.resize(room) != OK, Ref<TriangleMesh>());
	int count = 0;
	{
		// The write access lives only inside this block and is released before corners is resized
		// or handed on.
		DVector<Vector3>::Write w = corners.write();
		Vector3 *out = w.ptr();
		for (int i = 0; i < sources.size(); i++) {
			const Source &s = sources[i];
			DVector<Vector3>::Read vr = s.vertices.read();
			DVector<int>::Read ir = s.indices.read();
			const Vector3 *in = vr.ptr();
			int len = s.indexed ? s.indices.size() : s.vertices.size();
			// count runs on across all surfaces, so kept triangles are packed without gaps. It
			// cannot pass room, because a skipped triangle was counted there but writes nothing
			// here.
			int skipped = _each_whole_triangle(s.indexed ? ir.ptr() : nullptr, len, s.vertices.size(), [&](int a, int b, int c) {
				out[count++] = in[a];
				out[count++] = in[b];
				out[count++] = in[c];
			});
			_report_skipped_corners("Surface " + itos(s.surface), skipped);
		}
	}
	// There was room, but each triangle had an index outside its vertex list.
	if (count == 0)
		return Ref<TriangleMesh>();
	// Without the trim the tail left by skipped triangles would be read as further triangles. With
	// room 9 and one triangle dropped, 6 corners remain.
	if (count < room)
		corners.resize(count);

	triangle_mesh = Ref<TriangleMesh>(memnew(TriangleMesh));
	triangle_mesh->create(corners);
	return triangle_mesh;
}

DVector<Face3> Mesh::get_faces() const {
	Ref<TriangleMesh> tm = generate_triangle_mesh();
	if (tm.is_valid())
		return tm->get_faces();
	return DVector<Face3>();
}

Ref<Shape> Mesh::create_trimesh_shape() const {
	DVector<Face3> faces = get_faces();
	// No triangles means no shape at all, so the caller has to expect null.
	if (faces.size() == 0)
		return Ref<Shape>();

	DVector<Vector3> points;
	ERR_FAIL_COND_V(points.resize(faces.size() * 3) != OK, Ref<Shape>());
	{
		DVector<Vector3>::Write w = points.write();
		DVector<Face3>::Read r = faces.read();
		for (int i = 0; i < faces.size(); i++) {
			// Three points per face in face order: corner 1 of face 2 lands in slot 7.
			for (int j = 0; j < 3; j++)
				w[i * 3 + j] = r[i].vertex[j];
		}
	}
	Ref<ConcavePolygonShape> shape = memnew(ConcavePolygonShape);
	shape->set_faces(points);
	return shape;
}

// Takes the vertices of every surface that has them, whatever its primitive type, and ignores the
// indices, since a hull needs only points. Unlike create_trimesh_shape it answers a shape even
// when there are none.
Ref<Shape> Mesh::create_convex_shape() const {
	DVector<Vector3> points;
	for (int i = 0; i < surfaces.size(); i++) {
		// surface_get_arrays answers a custom surface with an array of no slots, so reading its
		// vertex slot below would go out of bounds.
		if (surfaces[i].custom)
			continue; // no vertices here
		Array arrays = surface_get_arrays(i);
		DVector<Vector3> vertices = arrays[ARRAY_VERTEX];
		points.append_array(vertices);
	}
	Ref<ConvexPolygonShape> shape = memnew(ConvexPolygonShape);
	shape->set_points(points);
	return shape;
}

// Values that are not indices pass through unchanged. For int the plain function below fits
// equally well and is preferred over the template, so _merge_slot can call one name for every slot
// type.
template <class T>
static T _offset_by(const T &p_value, int) {
	return p_value;
}
static int _offset_by(int p_index, int p_offset) {
	return p_index + p_offset;
}

/* Appends slot p_slot of p_from to the merged slot, which becomes nil when
 * either is nil or empty; indices are moved by p_offset. */
template <class T>
static void _merge_slot(Array &r_merged, const Array &p_from, int p_slot, int p_offset = 0) {
	DVector<T> dst = r_merged[p_slot];
	DVector<T> src = p_from[p_slot];
	// A slot must cover every merged vertex or none. Were one surface's share missing, the values
	// after it would belong to the wrong vertices.
	if (dst.size() == 0 || src.size() == 0) {
		r_merged[p_slot] = Variant();
		return;
	}
	int base = dst.size();
	ERR_FAIL_COND(dst.resize(base + src.size()) != OK);
	{
		typename DVector<T>::Write w = dst.write();
		typename DVector<T>::Read r = src.read();
		// With 3 vertices already merged, appending the indices 0, 2, 1 to 0, 1, 2 gives 0, 1, 2,
		// 3, 5, 4.
		for (int i = 0; i < src.size(); i++)
			w[base + i] = _offset_by(r[i], p_offset);
	}
	r_merged[p_slot] = dst;
}

// A zero vector stays zero instead of being divided by its length; a triangle with no area thus
// adds nothing to the normals in create_outline.
static Vector3 _unit(const Vector3 &p_v) {
	real_t l = p_v.length();
	return l == 0 ? Vector3() : p_v * (1.0 / l);
}

Ref<Mesh> Mesh::create_outline(float p_margin) const {
	// 1. One set of arrays for every triangle surface; a slot that a surface
	// lacks is dropped for all.
	Array arrays;
	int index_offset = 0;
	for (int i = 0; i < surfaces.size(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES)
			continue;
		Array a = surface_get_arrays(i);
		int vcount = DVector<Vector3>(a[ARRAY_VERTEX]).size();
		// The first triangle surface is taken over as it is, and the later ones are appended to it
		// slot by slot.
		if (arrays.empty()) {
			arrays = a;
			index_offset = vcount;
			continue;
		}
		for (int j = 0; j < arrays.size(); j++) {
			// Once a slot is nil it stays so, since this test also meets the nil left by an
			// earlier surface.
			if (arrays[j].get_type() == Variant::NIL || a[j].get_type() == Variant::NIL) {
				arrays[j] = Variant();
				continue;
			}
			switch (j) {
				case ARRAY_VERTEX:
				case ARRAY_NORMAL:
					_merge_slot<Vector3>(arrays, a, j);
					break;
				case ARRAY_TANGENT:
				case ARRAY_BONES:
				case ARRAY_WEIGHTS:
					_merge_slot<real_t>(arrays, a, j);
					break;
				case ARRAY_COLOR:
					_merge_slot<Color>(arrays, a, j);
					break;
				case ARRAY_TEX_UV:
				case ARRAY_TEX_UV2:
					_merge_slot<Vector2>(arrays, a, j);
					break;
				case ARRAY_INDEX:
					// The indices of a surface count from its own first vertex, so they are moved
					// past the vertices merged before it: after a surface of 4, index 2 becomes 6.
					// The offset grows only afterwards, ready for the next surface.
					_merge_slot<int>(arrays, a, j, index_offset);
					index_offset += vcount;
					break;
			}
		}
	}

	// 2. and 3. The corners, through the indices when there are any.
	DVector<Vector3> vertices = arrays.empty() ? DVector<Vector3>() : DVector<Vector3>(arrays[ARRAY_VERTEX]);
	int vc = vertices.size();
	// Stops here when there is no triangle surface, before the index slot of a possibly empty
	// array is read.
	ERR_FAIL_COND_V(!vc, Ref<Mesh>());
	DVector<int> indices = arrays[ARRAY_INDEX];
	bool indexed = indices.size() > 0;
	int corners = indexed ? indices.size() : vc;

	// 4. and 5. Per exact position, the smoothed normal of the triangles there.
	Map<Vector3, Vector3> normals;
	DVector<int> reversed;
	{
		DVector<Vector3>::Read vr = vertices.read();
		DVector<int>::Read ir = indices.read();
		int skipped = _each_whole_triangle(indexed ? ir.ptr() : nullptr, corners, vc, [&](int a, int b, int c) {
			const Vector3 t[3] = { vr[a], vr[b], vr[c] };
			// The sides are crossed so that a clockwise triangle faces the viewer: (0,0,0),
			// (1,0,0), (0,1,0), which runs counter-clockwise seen from +z, gives (0,0,-1).
			Vector3 n = _unit((t[0] - t[2]).cross(t[0] - t[1]));
			for (int k = 0; k < 3; k++) {
				// Looking up by position and not by vertex number gives vertices that share a
				// place, say along a texture seam, one common normal. They later move together and
				// the outline does not split there.
				Map<Vector3, Vector3>::Element *E = normals.find(t[k]);
				if (!E) {
					normals.insert(t[k], n);
					continue;
				}
				// The closer a normal is to the sum so far, the less it adds, so several triangles
				// of one flat side do not outweigh the others. With (1,0,0) stored, the same
				// normal has d = 1 and is left out, while (0,1,0) has d = 0 and is added in full,
				// giving (1,1,0).
				real_t d = n.dot(E->get());
				if (d < 1.0)
					E->get() += n * (1.0 - d);
			}
			// Swapping the last two corners turns the triangle round, so the shell shows its inner
			// side.
			reversed.push_back(a);
			reversed.push_back(c);
			reversed.push_back(b);
		});
		_report_skipped_corners("Outline", skipped);
	}
	// Scaled to length 1 only after all triangles are in; otherwise p_margin would be stretched at
	// positions where several normals met.
	for (Map<Vector3, Vector3>::Element *E = normals.front(); E; E = E->next())
		E->get() = _unit(E->get());

	// 6. Every vertex moved out along the normal of its position.
	{
		DVector<Vector3>::Write w = vertices.write();
		for (int i = 0; i < vc; i++) {
			// The map is keyed by the positions before the move, so each vertex is looked up
			// before its own slot is changed.
			Map<Vector3, Vector3>::Element *E = normals.find(w[i]);
			// A vertex at a position no kept triangle touches has no normal; it is reported and
			// stays where it is.
			ERR_CONTINUE(!E);
			w[i] += E->get() * p_margin;
		}
	}
	// The number and order of the vertices are unchanged, so the colours, texture coordinates and
	// other slots still match them.
	arrays[ARRAY_VERTEX] = vertices;
	// 7. The winding reversed.
	arrays[ARRAY_INDEX] = reversed;

	// 8.
	Ref<Mesh> outline = memnew(Mesh);
	outline->add_surface(PRIMITIVE_TRIANGLES, arrays, Array(), false);
	return outline;
}

void Mesh::regen_normalmaps() {
	// Every surface is read into its own tool before the first is removed, because the arrays are
	// gone from the server once the surface is.
	Vector<Ref<SurfaceTool>> tools;
	for (int i = 0; i < get_surface_count(); i++) {
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->create_from(Ref<Mesh>(this), i);
		tools.push_back(st);
	}
	// Removing the first one shifts the rest down, so index 0 is the right one each time round.
	while (get_surface_count())
		surface_remove(0);
	// Committed in the order they were read, so the surfaces come back in their old order.
	for (int i = 0; i < tools.size(); i++) {
		tools[i]->generate_tangents();
		tools[i]->commit(Ref<Mesh>(this));
	}
}

void Mesh::add_surface_from_mesh_data(const Geometry::MeshData &p_mesh_data) {
	// The server refuses a surface without vertices; no record may stand for one.
	int triangles = 0;
	// A face of n corners makes n - 2 triangles: a box of six four-cornered faces gives 12. MAX
	// keeps a face of fewer than three corners from taking away from the others' count.
	for (int i = 0; i < p_mesh_data.faces.size(); i++)
		triangles += MAX(p_mesh_data.faces[i].indices.size() - 2, 0);
	ERR_FAIL_COND(triangles == 0);

	VisualServer *vs = VisualServer::get_singleton();
	// The server's count is compared before and after the call, as that shows whether it took the
	// surface. If it did not, no record is added, and the numbering _server_surface relies on
	// stays right.
	int server_surfaces = vs->mesh_get_surface_count(mesh);
	vs->mesh_add_surface_from_mesh_data(mesh, p_mesh_data);
	ERR_FAIL_COND(vs->mesh_get_surface_count(mesh) == server_surfaces);

	AABB box;
	for (int i = 0; i < p_mesh_data.vertices.size(); i++) {
		// As in _vertex_box, the box begins at the first vertex so that the origin is not drawn
		// into it.
		if (i == 0)
			box.pos = p_mesh_data.vertices[i];
		else
			box.expand_to(p_mesh_data.vertices[i]);
	}
	if (surfaces.size() == 0)
		aabb = box;
	else
		aabb.merge_with(box);
	triangle_mesh = Ref<TriangleMesh>();

	Surface s;
	s.aabb = box;
	// The record is in place before the signal goes out, so a listener already finds the new
	// surface in the count.
	surfaces.push_back(s);
	emit_changed();
}

void Mesh::add_custom_surface(const Variant &p_data) {
	VisualServer::get_singleton()->mesh_add_custom_surface(mesh, p_data);
	Surface s;
	s.custom = true;
	// The data is kept in the record because _get hands it back from there when the mesh is
	// stored.
	s.custom_data = p_data;
	surfaces.push_back(s);
	triangle_mesh = Ref<TriangleMesh>();
}

/* ------------------------------------------------------------ stored form */

/* "surface_M/WHAT": M counts surfaces from 1. False when the key has no '/'. */
static bool _surface_key(const String &p_name, int &r_idx, String &r_what) {
	int slash = p_name.find("/");
	if (slash == -1)
		return false;
	// The number starts after the 8 characters of "surface_" and ends at the slash:
	// "surface_3/name" gives index 2 and "name". The callers have checked the prefix, and the
	// surface methods they go on to check the range.
	r_idx = p_name.substr(8, slash - 8).to_int() - 1;
	r_what = p_name.get_slicec('/', 1);
	return true;
}

bool Mesh::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "morph_target/names") {
		DVector<String> names = p_value;
		// Goes through add_morph_target, so the names are refused once a surface exists and
		// doubles are numbered.
		for (int i = 0; i < names.size(); i++)
			add_morph_target(names[i]);
		return true;
	}
	if (name == "morph_target/mode") {
		set_morph_target_mode((MorphTargetMode)(int)p_value);
		return true;
	}
	// The underscore keeps these keys apart from the stored "surfaces/N", which does not begin
	// this way and is handled further down.
	if (name.begins_with("surface_")) {
		int idx;
		String what;
		if (!_surface_key(name, idx, what))
			return false;
		if (what == "material")
			surface_set_material(idx, p_value);
		else if (what == "name")
			surface_set_name(idx, p_value);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		set_custom_aabb(p_value);
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	// "surfaces/0/custom" splits into the number 0 and "custom"; the plain "surfaces/0" leaves the
	// last part empty.
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	if (idx != surfaces.size())
		return false; // surfaces load in order, each as the next one
	// Tested before the value is taken as a dictionary, since custom data may be of any type.
	if (what == "custom") {
		add_custom_surface(p_value);
		return true;
	}
	Dictionary d = p_value;
	// These three keys are required, and a dictionary without one is refused before anything is
	// added. The sorting flag, material and name may be missing.
	ERR_FAIL_COND_V(!d.has("primitive"), false);
	ERR_FAIL_COND_V(!d.has("arrays"), false);
	ERR_FAIL_COND_V(!d.has("morph_arrays"), false);
	bool alphasort = d.has("alphasort") ? (bool)d["alphasort"] : false;
	add_surface((PrimitiveType)(int)d["primitive"], d["arrays"], d["morph_arrays"], alphasort);
	// The new surface sits at idx because idx equalled the count on entry. Had add_surface refused
	// the arrays, idx would be out of range and the two setters would refuse it as well.
	if (d.has("material"))
		surface_set_material(idx, d["material"]);
	if (d.has("name"))
		surface_set_name(idx, d["name"]);
	return true;
}

bool Mesh::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "morph_target/names") {
		DVector<String> names;
		for (int i = 0; i < morph_targets.size(); i++)
			names.push_back(morph_targets[i]);
		r_ret = names;
		return true;
	}
	if (name == "morph_target/mode") {
		r_ret = morph_target_mode;
		return true;
	}
	if (name.begins_with("surface_")) {
		int idx;
		String what;
		if (!_surface_key(name, idx, what))
			return false;
		if (what == "material")
			r_ret = surface_get_material(idx);
		else if (what == "name")
			r_ret = surface_get_name(idx);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		r_ret = custom_aabb;
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	int idx = name.get_slicec('/', 1).to_int();
	ERR_FAIL_INDEX_V(idx, surfaces.size(), false);
	if (surfaces[idx].custom) {
		// A custom surface answers only to the key with "/custom", the same one _get_property_list
		// gives it.
		if (name.get_slicec('/', 2) != "custom")
			return false;
		r_ret = surfaces[idx].custom_data;
		return true;
	}
	// The keys are those _set reads. Material and name are written only when there is one, which
	// _set allows for.
	Dictionary d;
	d["primitive"] = surface_get_primitive_type(idx);
	d["arrays"] = surface_get_arrays(idx);
	d["morph_arrays"] = surface_get_morph_arrays(idx);
	d["alphasort"] = surface_is_alpha_sorting_enabled(idx);
	Ref<Material> m = surface_get_material(idx);
	if (m.is_valid())
		d["material"] = m;
	String n = surface_get_name(idx);
	if (n != "")
		d["name"] = n;
	r_ret = d;
	return true;
}

void Mesh::_get_property_list(List<PropertyInfo> *p_list) const {
	// The morph targets are listed ahead of the surfaces, because on loading in this order
	// add_morph_target still finds a mesh without surfaces.
	if (morph_targets.size()) {
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "morph_target/names", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::INT, "morph_target/mode", PROPERTY_HINT_ENUM, "Normalized,Relative"));
	}
	for (int i = 0; i < surfaces.size(); i++) {
		// The editor counts from 1 and the stored form from 0: the first surface is
		// "surface_1/name" in the one and "surfaces/0" in the other.
		String editor_key = "surface_" + itos(i + 1);
		if (surfaces[i].custom)
			p_list->push_back(PropertyInfo(surfaces[i].custom_data.get_type(), "surfaces/" + itos(i) + "/custom", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		else
			p_list->push_back(PropertyInfo(Variant::DICTIONARY, "surfaces/" + itos(i), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		// For the editor only: a plain surface's name and material are already stored inside its
		// dictionary.
		p_list->push_back(PropertyInfo(Variant::STRING, editor_key + "/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, editor_key + "/material", PROPERTY_HINT_RESOURCE_TYPE, "Material", PROPERTY_USAGE_EDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::_AABB, "custom_aabb/custom_aabb"));
}

/* ------------------------------------------------------------ bindings */

void Mesh::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("msh", "Mesh");
}

void Mesh::_bind_methods() {
	ObjectTypeDB::bind_method("add_morph_target", &Mesh::add_morph_target);
	ObjectTypeDB::bind_method("get_morph_target_count", &Mesh::get_morph_target_count);
	ObjectTypeDB::bind_method("get_morph_target_name", &Mesh::get_morph_target_name);
	ObjectTypeDB::bind_method("clear_morph_targets", &Mesh::clear_morph_targets);
	ObjectTypeDB::bind_method("set_morph_target_mode", &Mesh::set_morph_target_mode);
	ObjectTypeDB::bind_method("get_morph_target_mode", &Mesh::get_morph_target_mode);

	// The two defaults stand for the last arguments, so a script may leave out the morph arrays
	// and the sorting flag.
	ObjectTypeDB::bind_method("add_surface", &Mesh::add_surface, Array(), false);
	ObjectTypeDB::bind_method("get_surface_count", &Mesh::get_surface_count);
	ObjectTypeDB::bind_method("surface_remove", &Mesh::surface_remove);
	ObjectTypeDB::bind_method("surface_get_array_len", &Mesh::surface_get_array_len);
	ObjectTypeDB::bind_method("surface_get_array_index_len", &Mesh::surface_get_array_index_len);
	ObjectTypeDB::bind_method("surface_get_format", &Mesh::surface_get_format);
	ObjectTypeDB::bind_method("surface_get_primitive_type", &Mesh::surface_get_primitive_type);
	ObjectTypeDB::bind_method("surface_set_material", &Mesh::surface_set_material);
	ObjectTypeDB::bind_method("surface_get_material:Material", &Mesh::surface_get_material);
	ObjectTypeDB::bind_method("surface_set_name", &Mesh::surface_set_name);
	ObjectTypeDB::bind_method("surface_get_name", &Mesh::surface_get_name);
	const uint32_t editor = METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR;
	ObjectTypeDB::bind_method("center_geometry", &Mesh::center_geometry)->set_hint_flags(editor);
	ObjectTypeDB::bind_method("regen_normalmaps", &Mesh::regen_normalmaps)->set_hint_flags(editor);
	// Scripts build collision shapes from meshes they load.
	ObjectTypeDB::bind_method("create_trimesh_shape:Shape", &Mesh::create_trimesh_shape);
	ObjectTypeDB::bind_method("create_convex_shape:Shape", &Mesh::create_convex_shape);
	ObjectTypeDB::bind_method("set_custom_aabb", &Mesh::set_custom_aabb);
	ObjectTypeDB::bind_method("get_custom_aabb", &Mesh::get_custom_aabb);

	BIND_CONSTANT(NO_INDEX_ARRAY);
	BIND_CONSTANT(ARRAY_WEIGHTS_SIZE);
	BIND_CONSTANT(ARRAY_VERTEX);
	BIND_CONSTANT(ARRAY_NORMAL);
	BIND_CONSTANT(ARRAY_TANGENT);
	BIND_CONSTANT(ARRAY_COLOR);
	BIND_CONSTANT(ARRAY_TEX_UV);
	BIND_CONSTANT(ARRAY_TEX_UV2);
	BIND_CONSTANT(ARRAY_BONES);
	BIND_CONSTANT(ARRAY_WEIGHTS);
	BIND_CONSTANT(ARRAY_INDEX);
	BIND_CONSTANT(ARRAY_FORMAT_VERTEX);
	BIND_CONSTANT(ARRAY_FORMAT_NORMAL);
	BIND_CONSTANT(ARRAY_FORMAT_TANGENT);
	BIND_CONSTANT(ARRAY_FORMAT_COLOR);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV2);
	BIND_CONSTANT(ARRAY_FORMAT_BONES);
	BIND_CONSTANT(ARRAY_FORMAT_WEIGHTS);
	BIND_CONSTANT(ARRAY_FORMAT_INDEX);
	BIND_CONSTANT(PRIMITIVE_POINTS);
	BIND_CONSTANT(PRIMITIVE_LINES);
	BIND_CONSTANT(PRIMITIVE_LINE_STRIP);
	BIND_CONSTANT(PRIMITIVE_LINE_LOOP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLES);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_STRIP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_FAN);
}

Mesh::Mesh() {
	mesh = VisualServer::get_singleton()->mesh_create();
}

// The server mesh made in the constructor is owned by this object alone and freed once, here.
Mesh::~Mesh() {
	VisualServer::get_singleton()->free(mesh);
}
