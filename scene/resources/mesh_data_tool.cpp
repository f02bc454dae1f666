/* Loading a triangle surface into vertex, edge and face lists (edges found
 * through an ordered map keyed by the sorted vertex pair, numbered in order of
 * first appearance), the element accessors and the commit of a new surface. */
#include "scene/resources/mesh_data_tool.h"

#include "core/map.h"
#include "core/math/math_funcs.h"
#include "core/math/real_to_int.h"

// Starting through clear() gives a new tool the same empty state that create_from_surface() resets
// to, with no format bits set.
MeshDataTool::MeshDataTool() {
	clear();
}

// Also drops every meta value, since those live inside the vertex, edge and face records. The
// format has to return to 0 here because the vertex setters only ever add bits to it, and
// commit_to_surface() picks the arrays it writes from those bits.
void MeshDataTool::clear() {
	vertices.clear();
	edges.clear();
	faces.clear();
	material = Ref<Material>();
	format = 0;
}

/* The optional slot as an array of its type: empty when nil, refused (false)
 * when it holds fewer than p_per_vertex entries for every vertex. */
template <class T>
static bool _optional_slot(const Array &p_arrays, int p_slot, int p_vcount, int p_per_vertex, DVector<T> &r_array) {
	// A nil slot leaves r_array as passed in. The caller hands in fresh, empty arrays, so a size
	// of 0 later means the surface has no such array.
	if (p_arrays[p_slot].get_type() == Variant::NIL)
		return true;
	r_array = p_arrays[p_slot];
	// Extra entries are accepted and never read. With 3 vertices and 4 reals per tangent, 12 or
	// more reals pass and 11 are refused; since the caller has ruled out a vertex count of 0, a
	// slot that is present but empty is refused too.
	return r_array.size() >= p_vcount * p_per_vertex;
}

// Replaces the tool's contents with one surface. Every failing return comes before clear(), so
// after an error the previously loaded data is still there and can still be edited or committed.
Error MeshDataTool::create_from_surface(const Ref<Mesh> &p_mesh, int p_surface) {
	ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
	// Strips, fans, lines and points are refused because the face loop below takes each run of
	// three indices as a separate triangle.
	ERR_FAIL_COND_SQUEEZED_V(p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES, ERR_INVALID_PARAMETER);
	Array arrays = p_mesh->surface_get_arrays(p_surface);
	ERR_FAIL_COND_V(arrays.empty(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(arrays.size() != Mesh::ARRAY_MAX, ERR_INVALID_PARAMETER);

	DVector<Vector3> varray = arrays[Mesh::ARRAY_VERTEX];
	int vcount = varray.size();
	ERR_FAIL_COND_V(vcount == 0, ERR_INVALID_PARAMETER);

	// Whole triangles, indices inside the vertex list and full optional
	// arrays, checked before anything is cleared.
	DVector<Vector3> narray;
	DVector<real_t> tarray, barray, warray;
	DVector<Color> carray;
	DVector<Vector2> uvarray, uv2array;
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_NORMAL, vcount, 1, narray), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_TANGENT, vcount, 4, tarray), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_COLOR, vcount, 1, carray), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_TEX_UV, vcount, 1, uvarray), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_TEX_UV2, vcount, 1, uv2array), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_BONES, vcount, 4, barray), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_optional_slot(arrays, Mesh::ARRAY_WEIGHTS, vcount, 4, warray), ERR_INVALID_PARAMETER);

	DVector<int> indices;
	// Without an index array the vertices are taken in order, so the faces are 0-1-2, 3-4-5 and so
	// on. Such faces share no vertex numbers and therefore no edges, even where their positions
	// coincide.
	if (arrays[Mesh::ARRAY_INDEX].get_type() != Variant::NIL) {
		indices = arrays[Mesh::ARRAY_INDEX];
	} else {
		ERR_FAIL_COND_V(indices.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
		DVector<int>::Write iw = indices.write();
		for (int i = 0; i < vcount; i++)
			iw[i] = i;
	}
	int icount = indices.size();
	// Zero indices pass this test and give a tool with vertices but no edges or faces.
	ERR_FAIL_COND_V((icount % 3) != 0, ERR_INVALID_PARAMETER);
	DVector<int>::Read ir = indices.read();
	for (int i = 0; i < icount; i++) {
		int index = ir[i];
		// Rejects negative indices as well as those past the end. The face loop uses these values
		// directly on a raw vertex pointer, so each one must be checked before that point.
		ERR_FAIL_INDEX_V(index, vcount, ERR_INVALID_PARAMETER);
	}

	// From here on nothing returns an error. The clearing also matters for the vertex records: the
	// resize below then creates fresh ones, without face and edge lists left from an earlier load.
	clear();
	format = p_mesh->surface_get_format(p_surface);
	material = p_mesh->surface_get_material(p_surface);

	vertices.resize(vcount);
	{
		// The readers are opened for absent arrays too, but each optional one is read only after
		// its array's size is found to be non-zero.
		DVector<Vector3>::Read vr = varray.read();
		DVector<Vector3>::Read nr = narray.read();
		DVector<real_t>::Read tr = tarray.read();
		DVector<Color>::Read cr = carray.read();
		DVector<Vector2>::Read uvr = uvarray.read();
		DVector<Vector2>::Read uv2r = uv2array.read();
		DVector<real_t>::Read br = barray.read();
		DVector<real_t>::Read wr = warray.read();
		Vertex *vw = vertices.ptr();
		for (int i = 0; i < vcount; i++) {
			Vertex &v = vw[i];
			v.vertex = vr[i];
			if (narray.size())
				v.normal = nr[i];
			// The four reals of a tangent are packed into a Plane: the first three as its normal,
			// the fourth as d. commit_to_surface() unpacks them in the same order.
			if (tarray.size())
				v.tangent = Plane(tr[i * 4 + 0], tr[i * 4 + 1], tr[i * 4 + 2], tr[i * 4 + 3]);
			if (carray.size())
				v.color = cr[i];
			if (uvarray.size())
				v.uv = uvr[i];
			if (uv2array.size())
				v.uv2 = uv2r[i];
			if (barray.size()) {
				v.bones.resize(4);
				for (int j = 0; j < 4; j++)
					v.bones[j] = real_to_int32_saturate(br[i * 4 + j]); // truncated toward zero, NaN 0
			}
			if (warray.size()) {
				v.weights.resize(4);
				for (int j = 0; j < 4; j++)
					v.weights[j] = wr[i * 4 + j];
			}
		}
	}

	// Finds an edge again when a neighbouring face walks it the other way. For faces 0-1-2 and
	// 2-1-3, the first creates edges 0 (0,1), 1 (1,2) and 2 (0,2); the second meets (1,2) again as
	// edge 1 and adds edges 3 (1,3) and 4 (2,3). That makes five edges, with edge 1 listing both
	// faces.
	Map<Point2i, int> edge_indices;
	faces.resize(icount / 3);
	Face *fw = faces.ptr();
	Vertex *vw = vertices.ptr();
	for (int i = 0; i < icount; i += 3) {
		int f = i / 3;
		Face &face = fw[f];
		for (int j = 0; j < 3; j++) {
			int from = ir[i + j];
			// The modulo closes the triangle: for j = 2 the edge runs from the third corner back
			// to the first.
			int to = ir[i + (j + 1) % 3];
			face.v[j] = from;
			Point2i key(MIN(from, to), MAX(from, to));
			Map<Point2i, int>::Element *E = edge_indices.find(key);
			int e;
			if (E) {
				e = E->get();
			} else {
				// The number is taken before the push_back below, so it equals the position the
				// new edge gets in the list.
				e = edges.size();
				edge_indices.insert(key, e);
				Edge edge;
				// The edge keeps the sorted pair, so vertex[0] is the lower number whatever
				// direction the face runs in. The direction can be recovered only from the face's
				// corner order.
				edge.vertex[0] = key.x;
				edge.vertex[1] = key.y;
				edges.push_back(edge);
			}
			face.edges[j] = e;
			// One entry per use: an edge on an open border lists one face, an edge between two
			// triangles lists two, and more are possible where several faces meet.
			edges[e].faces.push_back(f);
			// The two lists of a vertex grow together, so entry k of both comes from the same face
			// corner. The edge recorded is the one that starts at this corner in the face's own
			// order.
			vw[from].faces.push_back(f);
			vw[from].edges.push_back(e);
		}
	}
	return OK;
}

// Appends the tool's data to the mesh as a new surface and leaves the existing surfaces alone,
// including the one the data was loaded from. The tool itself is not changed, so it can be edited
// further and committed again.
Error MeshDataTool::commit_to_surface(const Ref<Mesh> &p_mesh) {
	ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);

	int vcount = vertices.size();
	DVector<Vector3> v, n;
	DVector<real_t> t, b, w;
	DVector<Color> c;
	DVector<Vector2> uv, uv2;
	v.resize(vcount);
	// The format bits, not the vertex contents, decide which arrays exist. One call to
	// set_vertex_normal() on a surface without normals therefore produces a normal for every
	// vertex, with the untouched ones keeping the value their record was created with.
	if (format & Mesh::ARRAY_FORMAT_NORMAL)
		n.resize(vcount);
	if (format & Mesh::ARRAY_FORMAT_TANGENT)
		t.resize(vcount * 4);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV)
		uv.resize(vcount);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV2)
		uv2.resize(vcount);
	if (format & Mesh::ARRAY_FORMAT_COLOR)
		c.resize(vcount);
	if (format & Mesh::ARRAY_FORMAT_BONES)
		b.resize(vcount * 4);
	if (format & Mesh::ARRAY_FORMAT_WEIGHTS)
		w.resize(vcount * 4);
	{
		// The block ends the write access before the arrays are stored in the surface's list
		// below.
		DVector<Vector3>::Write vw = v.write();
		DVector<Vector3>::Write nw = n.write();
		DVector<real_t>::Write tw = t.write();
		DVector<Vector2>::Write uvw = uv.write();
		DVector<Vector2>::Write uv2w = uv2.write();
		DVector<Color>::Write cw = c.write();
		DVector<real_t>::Write bw = b.write();
		DVector<real_t>::Write ww = w.write();
		for (int i = 0; i < vcount; i++) {
			const Vertex &vtx = vertices[i];
			vw[i] = vtx.vertex;
			if (n.size())
				nw[i] = vtx.normal;
			if (t.size()) {
				tw[i * 4 + 0] = vtx.tangent.normal.x;
				tw[i * 4 + 1] = vtx.tangent.normal.y;
				tw[i * 4 + 2] = vtx.tangent.normal.z;
				tw[i * 4 + 3] = vtx.tangent.d;
			}
			if (uv.size())
				uvw[i] = vtx.uv;
			if (uv2.size())
				uv2w[i] = vtx.uv2;
			if (c.size())
				cw[i] = vtx.color;
			// Exactly four per vertex: a shorter list is padded with zeros.
			for (int j = 0; j < 4; j++) {
				// Weights of 0.7 and 0.3 are written as 0.7, 0.3, 0, 0, and entries beyond the
				// fourth are dropped. A vertex that was never given a list gets four zeros.
				if (w.size())
					ww[i * 4 + j] = j < vtx.weights.size() ? vtx.weights[j] : 0;
				if (b.size())
					bw[i * 4 + j] = j < vtx.bones.size() ? vtx.bones[j] : 0;
			}
		}
	}

	// An index array is written even when the source surface had none. Vertices go out in their
	// stored order, so the corner numbers need no remapping.
	DVector<int> index;
	index.resize(faces.size() * 3);
	{
		DVector<int>::Write iw = index.write();
		for (int i = 0; i < faces.size(); i++) {
			for (int j = 0; j < 3; j++)
				iw[i * 3 + j] = faces[i].v[j];
		}
	}

	Array arrays;
	// Slots not assigned below stay nil, which is how an absent array is marked, the same
	// convention that _optional_slot() reads.
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = v;
	arrays[Mesh::ARRAY_INDEX] = index;
	if (n.size())
		arrays[Mesh::ARRAY_NORMAL] = n;
	if (t.size())
		arrays[Mesh::ARRAY_TANGENT] = t;
	if (c.size())
		arrays[Mesh::ARRAY_COLOR] = c;
	if (uv.size())
		arrays[Mesh::ARRAY_TEX_UV] = uv;
	if (uv2.size())
		arrays[Mesh::ARRAY_TEX_UV2] = uv2;
	if (b.size())
		arrays[Mesh::ARRAY_BONES] = b;
	if (w.size())
		arrays[Mesh::ARRAY_WEIGHTS] = w;

	// A second reference to the same mesh, not a duplicate, so the surface is added to the
	// caller's object.
	Ref<Mesh> mesh = p_mesh;
	// Must be read before the add: surfaces are appended, so the old count is the new surface's
	// index, which the material call needs.
	int surface = mesh->get_surface_count();
	// Only vertex data, indices and material travel through the tool. Morph arrays, the surface
	// name and the alpha sort flag of the source are not carried over.
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), false);
	mesh->surface_set_material(surface, material);
	return OK;
}

/* ------------------------------------------------------------ vertices */

Vector3 MeshDataTool::get_vertex(int p_idx) const {
	// As in all the accessors below, an index out of range reports an error and returns a default
	// value; the setters then change nothing.
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].vertex;
}

// Moves the position only. Stored normals and tangents are not recomputed, while edges and faces
// stay valid because they refer to vertices by number. No format bit is needed, as positions are
// always committed.
void MeshDataTool::set_vertex(int p_idx, const Vector3 &p_vertex) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].vertex = p_vertex;
}

Vector3 MeshDataTool::get_vertex_normal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].normal;
}

void MeshDataTool::set_vertex_normal(int p_idx, const Vector3 &p_normal) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].normal = p_normal;
	// Without this bit the new value would stay in the tool and be left out of the commit. The
	// other attribute setters below do the same with their own bits.
	format |= Mesh::ARRAY_FORMAT_NORMAL;
}

Plane MeshDataTool::get_vertex_tangent(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Plane(0, 0, 0, 0));
	return vertices[p_idx].tangent;
}

// The plane's normal carries the first three tangent components and d the fourth.
void MeshDataTool::set_vertex_tangent(int p_idx, const Plane &p_tangent) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].tangent = p_tangent;
	format |= Mesh::ARRAY_FORMAT_TANGENT;
}

Vector2 MeshDataTool::get_vertex_uv(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv;
}

void MeshDataTool::set_vertex_uv(int p_idx, const Vector2 &p_uv) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].uv = p_uv;
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
}

Vector2 MeshDataTool::get_vertex_uv2(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv2;
}

void MeshDataTool::set_vertex_uv2(int p_idx, const Vector2 &p_uv2) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].uv2 = p_uv2;
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
}

Color MeshDataTool::get_vertex_color(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Color(0, 0, 0, 1));
	return vertices[p_idx].color;
}

void MeshDataTool::set_vertex_color(int p_idx, const Color &p_color) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].color = p_color;
	format |= Mesh::ARRAY_FORMAT_COLOR;
}

// After a load this holds four entries, or none if the surface had no bones array. After
// set_vertex_bones() it holds whatever list was given.
Vector<int> MeshDataTool::get_vertex_bones(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].bones;
}

// A list of any length is stored as it is and is brought to four entries only at commit.
void MeshDataTool::set_vertex_bones(int p_idx, const Vector<int> &p_bones) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].bones = p_bones;
	format |= Mesh::ARRAY_FORMAT_BONES;
}

Vector<real_t> MeshDataTool::get_vertex_weights(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<real_t>());
	return vertices[p_idx].weights;
}

void MeshDataTool::set_vertex_weights(int p_idx, const Vector<real_t> &p_weights) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].weights = p_weights;
	// Bones and weights have separate bits, so setting only one of them on a surface that had
	// neither commits only that array.
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
}

Variant MeshDataTool::get_vertex_meta(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Variant());
	return vertices[p_idx].meta;
}

// Meta values exist only in the tool: they set no format bit, are not committed, and are lost on
// clear() or the next successful load.
void MeshDataTool::set_vertex_meta(int p_idx, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices[p_idx].meta = p_meta;
}

Vector<int> MeshDataTool::get_vertex_edges(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].edges;
}

// Holds one entry per face corner that uses the vertex, so a triangle that names the same vertex
// twice appears twice.
Vector<int> MeshDataTool::get_vertex_faces(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].faces;
}

/* ------------------------------------------------------------ edges */

int MeshDataTool::get_edge_vertex(int p_edge, int p_vertex) const {
	// -1 marks failure, as it can never be a valid vertex number.
	ERR_FAIL_INDEX_V(p_edge, edges.size(), -1);
	ERR_FAIL_INDEX_V(p_vertex, 2, -1);
	return edges[p_edge].vertex[p_vertex];
}

Vector<int> MeshDataTool::get_edge_faces(int p_edge) const {
	ERR_FAIL_INDEX_V(p_edge, edges.size(), Vector<int>());
	return edges[p_edge].faces;
}

Variant MeshDataTool::get_edge_meta(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, edges.size(), Variant());
	return edges[p_idx].meta;
}

void MeshDataTool::set_edge_meta(int p_idx, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_idx, edges.size());
	edges[p_idx].meta = p_meta;
}

/* ------------------------------------------------------------ faces */

int MeshDataTool::get_face_vertex(int p_face, int p_vertex) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
	ERR_FAIL_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].v[p_vertex];
}

// Edge p_vertex joins corner p_vertex to the next one, so edge 2 joins corner 2 to corner 0.
int MeshDataTool::get_face_edge(int p_face, int p_vertex) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
	ERR_FAIL_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].edges[p_vertex];
}

Variant MeshDataTool::get_face_meta(int p_face) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), Variant());
	return faces[p_face].meta;
}

void MeshDataTool::set_face_meta(int p_face, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_face, faces.size());
	faces[p_face].meta = p_meta;
}

// Computed from the current positions on each call, so it follows set_vertex() at once and is
// independent of the stored vertex normals.
Vector3 MeshDataTool::get_face_normal(int p_face) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), Vector3());
	const Face &f = faces[p_face];
	Vector3 p0 = vertices[f.v[0]].vertex;
	Vector3 p1 = vertices[f.v[1]].vertex;
	Vector3 p2 = vertices[f.v[2]].vertex;
	// The order of the operands sets the side the normal points to: the one from which the corners
	// run clockwise. For (0,0,0), (1,0,0), (0,1,0) the cross product of (0,-1,0) and (-1,0,0) is
	// (0,0,-1). Swapping the operands would flip every face normal.
	Vector3 n = (p0 - p2).cross(p0 - p1);
	float length_squared = n.x * n.x + n.y * n.y + n.z * n.z;
	float length = (float)Math::sqrt((double)length_squared);
	// Corners that coincide or lie on one line span no area, so there is no direction to give;
	// returning the zero vector also avoids dividing by zero.
	if (length == 0)
		return Vector3();
	return n * (1.0f / length);
}

/* ------------------------------------------------------------ bindings */

void MeshDataTool::_bind_methods() {
	// The strings are the names scripts call these methods by, so changing one breaks the scripts
	// that use it even though the C++ code still builds.
	ObjectTypeDB::bind_method("clear", &MeshDataTool::clear);
	ObjectTypeDB::bind_method("create_from_surface", &MeshDataTool::create_from_surface);
	ObjectTypeDB::bind_method("commit_to_surface", &MeshDataTool::commit_to_surface);
	ObjectTypeDB::bind_method("get_format", &MeshDataTool::get_format);
	ObjectTypeDB::bind_method("get_vertex_count", &MeshDataTool::get_vertex_count);
	ObjectTypeDB::bind_method("get_edge_count", &MeshDataTool::get_edge_count);
	ObjectTypeDB::bind_method("get_face_count", &MeshDataTool::get_face_count);
	ObjectTypeDB::bind_method("set_vertex", &MeshDataTool::set_vertex);
	ObjectTypeDB::bind_method("get_vertex", &MeshDataTool::get_vertex);
	ObjectTypeDB::bind_method("set_vertex_normal", &MeshDataTool::set_vertex_normal);
	ObjectTypeDB::bind_method("get_vertex_normal", &MeshDataTool::get_vertex_normal);
	ObjectTypeDB::bind_method("set_vertex_tangent", &MeshDataTool::set_vertex_tangent);
	ObjectTypeDB::bind_method("get_vertex_tangent", &MeshDataTool::get_vertex_tangent);
	ObjectTypeDB::bind_method("set_vertex_uv", &MeshDataTool::set_vertex_uv);
	ObjectTypeDB::bind_method("get_vertex_uv", &MeshDataTool::get_vertex_uv);
	ObjectTypeDB::bind_method("set_vertex_uv2", &MeshDataTool::set_vertex_uv2);
	ObjectTypeDB::bind_method("get_vertex_uv2", &MeshDataTool::get_vertex_uv2);
	ObjectTypeDB::bind_method("set_vertex_color", &MeshDataTool::set_vertex_color);
	ObjectTypeDB::bind_method("get_vertex_color", &MeshDataTool::get_vertex_color);
	ObjectTypeDB::bind_method("set_vertex_bones", &MeshDataTool::set_vertex_bones);
	ObjectTypeDB::bind_method("get_vertex_bones", &MeshDataTool::get_vertex_bones);
	ObjectTypeDB::bind_method("set_vertex_weights", &MeshDataTool::set_vertex_weights);
	ObjectTypeDB::bind_method("get_vertex_weights", &MeshDataTool::get_vertex_weights);
	ObjectTypeDB::bind_method("set_vertex_meta", &MeshDataTool::set_vertex_meta);
	ObjectTypeDB::bind_method("get_vertex_meta", &MeshDataTool::get_vertex_meta);
	ObjectTypeDB::bind_method("get_vertex_edges", &MeshDataTool::get_vertex_edges);
	ObjectTypeDB::bind_method("get_vertex_faces", &MeshDataTool::get_vertex_faces);
	ObjectTypeDB::bind_method("get_edge_vertex", &MeshDataTool::get_edge_vertex);
	ObjectTypeDB::bind_method("get_edge_faces", &MeshDataTool::get_edge_faces);
	ObjectTypeDB::bind_method("set_edge_meta", &MeshDataTool::set_edge_meta);
	ObjectTypeDB::bind_method("get_edge_meta", &MeshDataTool::get_edge_meta);
	ObjectTypeDB::bind_method("get_face_vertex", &MeshDataTool::get_face_vertex);
	ObjectTypeDB::bind_method("get_face_edge", &MeshDataTool::get_face_edge);
	ObjectTypeDB::bind_method("set_face_meta", &MeshDataTool::set_face_meta);
	ObjectTypeDB::bind_method("get_face_meta", &MeshDataTool::get_face_meta);
	ObjectTypeDB::bind_method("get_face_normal", &MeshDataTool::get_face_normal);
	ObjectTypeDB::bind_method("set_material", &MeshDataTool::set_material);
	ObjectTypeDB::bind_method("get_material", &MeshDataTool::get_material);
}
