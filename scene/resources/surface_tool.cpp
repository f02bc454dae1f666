/* SurfaceTool: vertex building, commit, indexing, normals, tangents and
 * reading surfaces back. Vertices merge (index) and gather face normals
 * (generate_normals) through one open-addressed table of vertex numbers keyed
 * by the vertex hash and exact equality. Surfaces read from a mesh are outside
 * data: a short attribute array or an index past the vertices refuses the
 * whole surface before anything is read. */
#include "scene/resources/surface_tool.h"

#include "core/print_string.h"
#include "scene/resources/tangent_space.h"

/* ------------------------------------------------------------ vertices */

bool SurfaceTool::Vertex::operator==(const Vertex &p_b) const {
	// Every attribute takes part, so two corners at one position that differ only in, say, uv stay
	// separate vertices when index merges.
	return vertex == p_b.vertex && uv == p_b.uv && uv2 == p_b.uv2 && normal == p_b.normal && binormal == p_b.binormal &&
	        tangent == p_b.tangent && color == p_b.color && bones == p_b.bones && weights == p_b.weights;
}

/* djb2 over n bytes is 5381 * 33^n plus the sum of byte k times 33^(n-1-k),
 * all modulo 2^32: the fixed part of a vertex is hashed as that sum, whose
 * terms do not wait on each other as the running h * 33 + b steps do. Each
 * 4-byte word w gives b0 * 33^3 + b1 * 33^2 + b2 * 33 + b3 over its bytes
 * in memory order, weighted by 33^4 per word that follows it. */
static constexpr uint32_t _pow33(int p_n) {
	// Unsigned arithmetic wraps modulo 2^32, which is the modulus the hash is defined in, so
	// overflow here is expected.
	uint32_t p = 1;
	for (int i = 0; i < p_n; i++)
		p *= 33u;
	return p;
}

static _FORCE_INLINE_ uint32_t _djb2_word_value(const void *p_word) {
	// Reads through a byte pointer, which may look at an object of any type; reading a float
	// through an integer pointer would break the aliasing rule.
	const uint8_t *b = (const uint8_t *)p_word;
	return b[0] * 35937u + b[1] * 1089u + b[2] * 33u + b[3];
}

template <class T>
static _FORCE_INLINE_ uint32_t _djb2_words(uint32_t p_h, const T *p_data, int p_count) {
	// A wider element would have only its first four bytes hashed, so other sizes are refused when
	// compiling.
	static_assert(sizeof(T) == 4, "hashed a word at a time");
	// The running form serves the lists whose length varies; an empty list leaves the hash as it
	// was.
	for (int i = 0; i < p_count; i++)
		p_h = p_h * _pow33(4) + _djb2_word_value(&p_data[i]);
	return p_h;
}

namespace {

// Must equal the number of values listed in hash: 3 + 3 + 3 + 3 + 2 + 2 + 4 = 20. With a larger
// number the missing entries would silently be zero.
const int FIXED_WORDS = 20; // position, normal, binormal, tangent, uv, uv2, colour

struct FixedWeights {
	uint32_t of_word[FIXED_WORDS];
	uint32_t start;
	// start is the seed's share after all 80 bytes of the fixed part, 5381 * 33^80.
	constexpr FixedWeights()
	    : of_word(), start(5381u * _pow33(4 * FIXED_WORDS)) {
		// A word is weighted by the bytes that follow it: the first gets 33^76 and the last 33^0 =
		// 1.
		for (int i = 0; i < FIXED_WORDS; i++)
			of_word[i] = _pow33(4 * (FIXED_WORDS - 1 - i));
	}
};

// Being constexpr, the weights are worked out when compiling and are ready before any other static
// object's constructor could ask for a hash.
constexpr FixedWeights fixed_weights;

} // namespace

uint32_t SurfaceTool::VertexHasher::hash(const Vertex &p_vtx) {
	// The values are listed one by one rather than hashed from the struct's memory, so padding
	// bytes and the list objects' internals stay out of the hash.
	const float fields[FIXED_WORDS] = {
		p_vtx.vertex.x, p_vtx.vertex.y, p_vtx.vertex.z,
		p_vtx.normal.x, p_vtx.normal.y, p_vtx.normal.z,
		p_vtx.binormal.x, p_vtx.binormal.y, p_vtx.binormal.z,
		p_vtx.tangent.x, p_vtx.tangent.y, p_vtx.tangent.z,
		p_vtx.uv.x, p_vtx.uv.y, p_vtx.uv2.x, p_vtx.uv2.y,
		p_vtx.color.r, p_vtx.color.g, p_vtx.color.b, p_vtx.color.a
	};
	uint32_t h = fixed_weights.start;
	for (int i = 0; i < FIXED_WORDS; i++)
		h += _djb2_word_value(&fields[i]) * fixed_weights.of_word[i];
	// Bones and then weights continue from the fixed part, giving the same result as one djb2 pass
	// over all the bytes in that order.
	h = _djb2_words(h, p_vtx.bones.ptr(), p_vtx.bones.size());
	return _djb2_words(h, p_vtx.weights.ptr(), p_vtx.weights.size());
}

namespace {

/* Vertex numbers by vertex: linear probing over a power-of-two table kept at
 * most half full, each slot 0 or the vertex's hash in the high word beside
 * 1 + its number in the caller's array, so that a probe compares hashes
 * without leaving the table. It grows with what is entered, which keeps it
 * small (and in cache) for a mesh whose vertices repeat. */
class VertexTable {
	// slots owns the storage and slot is a plain pointer into it, so slot has to be fetched again
	// whenever the storage is replaced.
	Vector<uint64_t> slots;
	uint64_t *slot = nullptr;
	// The size less one. Wrapping with & works only because the size is a power of two: it starts
	// at 1024 and doubles.
	uint32_t mask = 0;
	int count = 0;

	bool _resize(uint32_t p_size) {
		// The old entries are held aside while a zeroed table is built, since an entry's place
		// depends on the mask. After a false return the table must not be probed until prepare
		// succeeds: slot has not been moved to new storage. Both users of the table stop at that
		// point.
		Vector<uint64_t> old = slots;
		slots = Vector<uint64_t>();
		if (slots.resize((int)p_size))
			return false;
		slot = slots.ptr();
		memset(slot, 0, sizeof(uint64_t) * p_size);
		mask = p_size - 1;
		for (int i = 0; i < old.size(); i++) {
			uint64_t entry = old[i];
			if (!entry)
				continue;
			// The stored hash is enough to place an entry again, so growing does not read the
			// vertices. The entries are already distinct, so the first free slot will do.
			uint32_t at = (uint32_t)(entry >> 32) & mask;
			while (slot[at])
				at = (at + 1) & mask;
			slot[at] = entry;
		}
		return true;
	}

public:
	/* Empty, with room for a first few vertices; false when it cannot be made. */
	bool prepare() {
		count = 0;
		slots = Vector<uint64_t>();
		// The 512th entry makes the table grow to 2048 slots. Calling prepare again drops all
		// entries, which is how generate_normals starts each smooth group afresh.
		return _resize(1024);
	}

	/* The number of the first vertex equal to p_vertex among those entered
	 * so far (p_vertices[number]); p_new (now entered) when there is none,
	 * or -1 when the table could not grow. */
	int find_or_insert(const SurfaceTool::Vertex *p_vertices, const SurfaceTool::Vertex &p_vertex, int p_new, uint32_t p_hash) {
		// The loop has no other end than a match or an empty slot; keeping the table at most half
		// full ensures that there is an empty one.
		for (uint32_t i = p_hash & mask;; i = (i + 1) & mask) {
			uint64_t entry = slot[i];
			if (entry == 0) {
				// The number is stored plus 1, so that vertex 0 with a hash of 0 does not look
				// like an empty slot.
				slot[i] = ((uint64_t)p_hash << 32) | (uint32_t)(p_new + 1);
				count++;
				if ((uint32_t)count * 2 > mask && !_resize((mask + 1) * 2))
					return -1;
				return p_new;
			}
			if ((uint32_t)(entry >> 32) == p_hash) {
				int found = (int)(uint32_t)entry - 1;
				// Different vertices can share a hash, so equality decides. For this the caller
				// must keep each entered vertex unchanged at its number for as long as the table
				// is in use.
				if (p_vertices[found] == p_vertex)
					return found;
			}
		}
	}
};

} // namespace

/* ------------------------------------------------------------ building */

void SurfaceTool::begin(Mesh::PrimitiveType p_primitive) {
	// Goes first because clear drops begun, which is set again below.
	clear();
	primitive = p_primitive;
	begun = true;
	first = true;
}

void SurfaceTool::add_vertex(const Vector3 &p_vertex) {
	ERR_FAIL_COND(!begun);
	Vertex vtx;
	vtx.vertex = p_vertex;
	vtx.color = last_color;
	vtx.normal = last_normal;
	vtx.uv = last_uv;
	vtx.uv2 = last_uv2;
	vtx.tangent = last_tangent.normal;
	// The binormal is normal x tangent at unit length, times the plane's d as its sign: normal (0,
	// 0, 1) and tangent (1, 0, 0) with d -1 give (0, -1, 0). A normal parallel to the tangent has
	// no such direction, and the length test then avoids a division by zero.
	if (vtx.tangent != Vector3()) { // else the cross product is zero: so is the binormal
		Vector3 side = last_normal.cross(last_tangent.normal);
		real_t len = side.length();
		if (len > 0)
			vtx.binormal = side * (1.0f / len) * last_tangent.d;
	}
	vtx.bones = last_bones;
	vtx.weights = last_weights;
	vertex_array.push_back(std::move(vtx));
	first = false;
	format |= Mesh::ARRAY_FORMAT_VERTEX;
}

void SurfaceTool::add_color(Color p_color) {
	ERR_FAIL_COND(!begun);
	// A new attribute may start only before the first vertex, since vertices already stored have
	// no value for it. Once started it can change at any time, and the last value is repeated for
	// each vertex until then. The other attribute methods follow the same rule.
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_COLOR), "!first && !(format&Mesh::ARRAY_FORMAT_COLOR)");
	format |= Mesh::ARRAY_FORMAT_COLOR;
	last_color = p_color;
}

void SurfaceTool::add_normal(const Vector3 &p_normal) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_NORMAL), "!first && !(format&Mesh::ARRAY_FORMAT_NORMAL)");
	format |= Mesh::ARRAY_FORMAT_NORMAL;
	last_normal = p_normal;
}

void SurfaceTool::add_tangent(const Plane &p_tangent) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_TANGENT), "!first && !(format&Mesh::ARRAY_FORMAT_TANGENT)");
	format |= Mesh::ARRAY_FORMAT_TANGENT;
	last_tangent = p_tangent;
}

void SurfaceTool::add_uv(const Vector2 &p_uv) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV), "!first && !(format&Mesh::ARRAY_FORMAT_TEX_UV)");
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
	last_uv = p_uv;
}

void SurfaceTool::add_uv2(const Vector2 &p_uv2) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV2), "!first && !(format&Mesh::ARRAY_FORMAT_TEX_UV2)");
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
	last_uv2 = p_uv2;
}

void SurfaceTool::add_bones(const Vector<int> &p_bones) {
	ERR_FAIL_COND(!begun);
	// Exactly four entries, because commit writes four places for each vertex.
	ERR_FAIL_COND_SQUEEZED(p_bones.size() != 4);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_BONES), "!first && !(format&Mesh::ARRAY_FORMAT_BONES)");
	format |= Mesh::ARRAY_FORMAT_BONES;
	last_bones.clear();
	for (int i = 0; i < 4; i++)
		last_bones.push_back(p_bones[i]);
}

void SurfaceTool::add_weights(const Vector<float> &p_weights) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_SQUEEZED(p_weights.size() != 4);
	ERR_FAIL_COND_TEXT(!first && !(format & Mesh::ARRAY_FORMAT_WEIGHTS), "!first && !(format&Mesh::ARRAY_FORMAT_WEIGHTS)");
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
	last_weights.clear();
	for (int i = 0; i < 4; i++)
		last_weights.push_back(p_weights[i]);
}

void SurfaceTool::add_smooth_group(bool p_smooth) {
	ERR_FAIL_COND(!begun);
	// The key is the position where the group starts, counted in indices when there are any and in
	// vertices otherwise. generate_normals looks it up after deindex, when each index has become
	// one vertex, so both counts mean the same. A call after 6 vertices takes effect from the
	// third triangle.
	int key = index_array.size() ? index_array.size() : vertex_array.size();
	smooth_groups[key] = p_smooth;
}

void SurfaceTool::add_triangle_fan(const DVector<Vector3> &p_vertexes, const DVector<Vector2> &p_uvs, const DVector<Color> &p_colors, const DVector<Vector2> &p_uv2s, const DVector<Vector3> &p_normals, const Vector<Plane> &p_tangents) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND_SQUEEZED(primitive != Mesh::PRIMITIVE_TRIANGLES);
	ERR_FAIL_COND_SQUEEZED(p_vertexes.size() < 3);

	// Attributes go in before the vertex because add_vertex copies the latest ones. Where a list
	// is shorter than the vertices, the last value added stays in force: with a single colour
	// every corner gets it.
	auto emit = [&](int p_k) {
		if (p_colors.size() > p_k)
			add_color(p_colors[p_k]);
		if (p_uvs.size() > p_k)
			add_uv(p_uvs[p_k]);
		if (p_uv2s.size() > p_k)
			add_uv2(p_uv2s[p_k]);
		if (p_normals.size() > p_k)
			add_normal(p_normals[p_k]);
		if (p_tangents.size() > p_k)
			add_tangent(p_tangents[p_k]);
		add_vertex(p_vertexes[p_k]);
	};
	// n points give n - 2 triangles that share point 0: five give (0, 1, 2), (0, 2, 3) and (0, 3,
	// 4).
	for (int i = 0; i < p_vertexes.size() - 2; i++) {
		emit(0);
		emit(i + 1);
		emit(i + 2);
	}
}

void SurfaceTool::add_index(int p_index) {
	ERR_FAIL_COND(!begun);
	format |= Mesh::ARRAY_FORMAT_INDEX;
	// Not compared with the vertex count here, so indices can be added ahead of their vertices;
	// deindex does the check.
	index_array.push_back(p_index);
}

void SurfaceTool::set_material(const Ref<Material> &p_material) {
	material = p_material;
}

void SurfaceTool::set_vertex_color(int p_vertex, const Color &p_color) {
	ERR_FAIL_INDEX(p_vertex, vertex_array.size());
	vertex_array[p_vertex].color = p_color;
	// The bit holds for the whole surface, so commit also writes the colours of vertices not set
	// here, as add_vertex stored them.
	format |= Mesh::ARRAY_FORMAT_COLOR;
}

void SurfaceTool::clear() {
	// The material and the last colour, normal, uvs and tangent keep their values. With format
	// back at 0, commit writes an attribute only after it has been added again.
	begun = false;
	primitive = Mesh::PRIMITIVE_LINES;
	format = 0;
	last_bones.clear();
	last_weights.clear();
	index_array.clear();
	vertex_array.clear();
	smooth_groups.clear();
}

/* ------------------------------------------------------------ commit */

/* The four places of a vertex's bones or weights; a vertex whose list holds
 * another number of entries has each place reported and left at 0. */
#define WRITE_FOUR(m_list, m_places, m_text)                 \
	do {                                                     \
		real_t *places = (m_places);                         \
		if (likely((m_list).size() == 4)) {                  \
			for (int j = 0; j < 4; j++)                      \
				places[j] = (m_list)[j];                     \
			break;                                           \
		}                                                    \
		for (int j = 0; j < 4; j++) {                        \
			places[j] = 0;                                   \
			ERR_CONTINUE_TEXT((m_list).size() != 4, m_text); \
		}                                                    \
	} while (0)

/* One slot's packed array and its write access while commit fills it. open
 * is false, with out left null, when the pool has no room for the array. */
template <class T>
struct SlotArray {
	DVector<T> array;
	// out points into the array only while this access is held.
	typename DVector<T>::Write w;
	T *out = nullptr;

	bool open(int p_count) {
		if (array.resize_for_overwrite(p_count) != OK)
			return false;
		w = array.write();
		out = w.ptr();
		return out != nullptr;
	}
	Variant close() {
		// Ends the write access before the array is handed on. A slot that was not opened gives an
		// empty array, which commit passes over because its format bit is clear.
		w = typename DVector<T>::Write();
		return array;
	}
};

Ref<Mesh> SurfaceTool::commit(const Ref<Mesh> &p_existing) {
	Ref<Mesh> mesh = p_existing.is_valid() ? p_existing : Ref<Mesh>(memnew(Mesh));
	int varr_len = vertex_array.size();
	if (varr_len == 0)
		return mesh;
	// Taken before the surface is added, so it is the number the new surface will have when its
	// material is set.
	int surface = mesh->get_surface_count();

	// Every present slot is filled in one pass over the vertices.
	SlotArray<Vector3> positions, normals;
	SlotArray<real_t> tangents, bones, weights;
	SlotArray<Color> colors;
	SlotArray<Vector2> uvs, uv2s;
	// With no room left in the pool for a slot the mesh gets no surface,
	// where it would get one with arrays short of its format.
	bool opened = true;
	// Only slots named in format are opened; in the others out stays null, which is what the
	// filling loop tests.
	if (format & Mesh::ARRAY_FORMAT_VERTEX)
		opened &= positions.open(varr_len);
	if (format & Mesh::ARRAY_FORMAT_NORMAL)
		opened &= normals.open(varr_len);
	if (format & Mesh::ARRAY_FORMAT_TANGENT)
		opened &= tangents.open(varr_len * 4);
	if (format & Mesh::ARRAY_FORMAT_COLOR)
		opened &= colors.open(varr_len);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV)
		opened &= uvs.open(varr_len);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV2)
		opened &= uv2s.open(varr_len);
	if (format & Mesh::ARRAY_FORMAT_BONES)
		opened &= bones.open(varr_len * 4);
	if (format & Mesh::ARRAY_FORMAT_WEIGHTS)
		opened &= weights.open(varr_len * 4);
	SlotArray<int> indices;
	if ((format & Mesh::ARRAY_FORMAT_INDEX) && index_array.size())
		opened &= indices.open(index_array.size());
	ERR_FAIL_COND_V(!opened, mesh);

	const Vertex *v = vertex_array.ptr();
	for (int i = 0; i < varr_len; i++) {
		const Vertex &vtx = v[i];
		if (positions.out)
			positions.out[i] = vtx.vertex;
		if (normals.out)
			normals.out[i] = vtx.normal;
		if (tangents.out) {
			real_t *t = &tangents.out[i * 4];
			t[0] = vtx.tangent.x;
			t[1] = vtx.tangent.y;
			t[2] = vtx.tangent.z;
			// The fourth value says on which side of normal x tangent the binormal lies, and
			// _create_list rebuilds the binormal from it. Normal (0, 0, 1) and tangent (1, 0, 0)
			// cross to (0, 1, 0), so a binormal of (0, -1, 0) gives -1. A zero binormal gives 1.
			t[3] = vtx.binormal.dot(vtx.normal.cross(vtx.tangent)) < 0 ? -1.0f : 1.0f;
		}
		if (colors.out)
			colors.out[i] = vtx.color;
		if (uvs.out)
			uvs.out[i] = vtx.uv;
		if (uv2s.out)
			uv2s.out[i] = vtx.uv2;
		if (bones.out)
			WRITE_FOUR(vtx.bones, &bones.out[i * 4], "v.bones.size()!=4");
		if (weights.out)
			WRITE_FOUR(vtx.weights, &weights.out[i * 4], "v.weights.size()!=4");
	}

	// The order has to follow the Mesh::ARRAY_ numbers, since the loop below uses one number both
	// as position here and as format bit. The last place, for the indices, is filled in that loop.
	Variant filled[Mesh::ARRAY_MAX] = { positions.close(), normals.close(), tangents.close(), colors.close(), uvs.close(), uv2s.close(), bones.close(), weights.close(), Variant() };
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	for (int slot = 0; slot < Mesh::ARRAY_MAX; slot++) {
		if (!(format & (1 << slot)))
			continue;
		if (slot == Mesh::ARRAY_INDEX) {
			// With the index bit set but no indices, this is reported and the slot stays empty;
			// the surface is still added with its other arrays.
			ERR_CONTINUE_TEXT(index_array.size() == 0, "index_array.size() ==0");
			memcpy(indices.out, index_array.ptr(), sizeof(int) * index_array.size());
			filled[slot] = indices.close();
		}
		a[slot] = filled[slot];
	}

	mesh->add_surface(primitive, a);
	if (material.is_valid())
		mesh->surface_set_material(surface, material);
	return mesh;
}

#undef WRITE_FOUR

/* ------------------------------------------------------------ indexing */

void SurfaceTool::index() {
	if (index_array.size())
		return; // already indexed

	// Unique vertices move down in place, in the order they first appear.
	int count = vertex_array.size();
	VertexTable table;
	// Both allocations come before any vertex is moved, so a failure here leaves the vertex list
	// as it was.
	ERR_FAIL_COND(!table.prepare());
	ERR_FAIL_COND(index_array.resize(count));
	Vertex *v = vertex_array.ptr();
	int *indices = index_array.ptr();
	int unique = 0;
	for (int i = 0; i < count; i++) {
		// The front of the list, up to unique, already holds the merged vertices that the table's
		// numbers refer to. The answer equals unique only when the vertex is new. Vertices A B A C
		// give indices 0 1 0 2, and C moves from place 3 to 2 before the next lookup.
		int found = table.find_or_insert(v, v[i], unique, VertexHasher::hash(v[i]));
		if (unlikely(found < 0)) {
			// Out of memory: no index list, and the vertices partly merged.
			index_array.clear();
			ERR_FAIL();
		}
		if (found == unique) {
			// Skips moving a vertex onto itself, which could empty its bone and weight lists.
			if (unique != i)
				v[unique] = std::move(v[i]);
			unique++;
		}
		indices[i] = found;
	}
	// Cuts off the tail of duplicates and moved-out vertices.
	vertex_array.resize(unique);
	format |= Mesh::ARRAY_FORMAT_INDEX;
}

void SurfaceTool::deindex() {
	if (index_array.size() == 0)
		return;
	// Keeps the shared vertices readable while vertex_array is rebuilt from nothing.
	Vector<Vertex> varr = vertex_array;
	vertex_array.clear();
	for (int i = 0; i < index_array.size(); i++) {
		int idx = index_array[i];
		ERR_FAIL_INDEX_TEXT(idx, varr.size(), "E->get()", "varr.size()");
		// One copy for each use: four vertices with indices 0 1 2 0 2 3 become six.
		vertex_array.push_back(varr[idx]);
	}
	format &= ~Mesh::ARRAY_FORMAT_INDEX;
	index_array.clear();
}

/* ------------------------------------------------------------ normals */

void SurfaceTool::generate_normals() {
	ERR_FAIL_COND_SQUEEZED(primitive != Mesh::PRIMITIVE_TRIANGLES);
	// Noted now because deindex empties the index list, and the end of the method restores the
	// indexing.
	bool was_indexed = index_array.size() != 0;
	deindex();

	int count = vertex_array.size();
	Vertex *v = vertex_array.ptr();
	// The mark at 0 sets how the first group is treated; without one it is flat.
	const Map<int, bool>::Element *mark = smooth_groups.find(0);
	bool smooth = mark ? mark->get() : false;
	int group_start = 0;

	// Only a mark at a whole number of triangles ends a group.
	Vector<int> group_ends;
	// The map is walked in key order, so group_ends comes out ascending, as the forward-only
	// search with next_end needs.
	for (const Map<int, bool>::Element *E = smooth_groups.front(); E; E = E->next()) {
		if (E->key() > 0 && E->key() % 3 == 0)
			group_ends.push_back(E->key());
	}
	int next_end = 0;

	// The open smooth group: a sum for the first vertex of each kind, and
	// for each vertex (numbered from the group start) the kind it is of.
	VertexTable table;
	Vector<Vector3> sums;
	Vector<int> kind_of;
	bool group_open = false;

	for (int i = 0; i < count; i += 3) {
		ERR_FAIL_COND_TEXT(i + 1 >= count, "!v[1]");
		ERR_FAIL_COND_TEXT(i + 2 >= count, "!v[2]");
		// For (0, 0, 0), (1, 0, 0), (0, 1, 0) this is (0, -1, 0) x (-1, 0, 0) = (0, 0, -1): the
		// normal points to the side from which the corners run clockwise.
		Vector3 normal = (v[i].vertex - v[i + 2].vertex).cross(v[i].vertex - v[i + 1].vertex);
		real_t len = normal.length();
		// A triangle without area gets a zero normal and so adds nothing to a smooth sum.
		normal = len > 0 ? normal / len : Vector3();

		if (!smooth) {
			v[i].normal = normal;
			v[i + 1].normal = normal;
			v[i + 2].normal = normal;
		} else {
			// The table and sums are set up at the first triangle of a smooth group, so flat
			// groups cost nothing. Ends that flat groups have left behind are skipped first.
			if (!group_open) {
				while (next_end < group_ends.size() && group_ends[next_end] <= group_start)
					next_end++;
				// A mark beyond the last vertex is cut to the vertex count, and a group with no
				// later mark runs to the end.
				int end = next_end < group_ends.size() ? MIN(group_ends[next_end], count) : count;
				int capacity = MAX(end - group_start, 3);
				ERR_FAIL_COND(!table.prepare() || sums.resize(capacity) || kind_of.resize(capacity));
				group_open = true;
			}
			Vector3 *sum = sums.ptr();
			int *kind = kind_of.ptr();
			for (int k = 0; k < 3; k++) {
				// Numbers count from the group's start and the table is emptied for each group, so
				// equal vertices in different groups do not share a sum and the edge between
				// groups stays hard.
				int at = i + k - group_start;
				int found = table.find_or_insert(v + group_start, v[i + k], at, VertexHasher::hash(v[i + k]));
				ERR_FAIL_COND(found < 0); // out of memory
				// The first of a kind assigns instead of adding, because sums is reused between
				// groups and may hold earlier totals.
				if (found == at)
					sum[at] = normal;
				else
					sum[found] += normal;
				kind[at] = found;
			}
		}

		int done = i + 3;
		// A group closes at a mark on this triangle boundary or at the end of the vertices.
		const Map<int, bool>::Element *next_mark = smooth_groups.find(done);
		if (!next_mark && done < count)
			continue;
		// Normals are written only now, because the normal is part of a vertex's hash and
		// equality, and changing it earlier would upset lookups in the open group. Each triangle
		// adds a unit normal whatever its area: (1, 0, 0) and (0, 1, 0) give about (0.71, 0.71,
		// 0). Normals that cancel out leave zero.
		if (group_open) {
			const Vector3 *sum = sums.ptr();
			const int *kind = kind_of.ptr();
			for (int j = group_start; j < done; j++) {
				const Vector3 &total = sum[kind[j - group_start]];
				real_t total_len = total.length();
				v[j].normal = total_len > 0 ? total / total_len : Vector3();
			}
			group_open = false;
		}
		group_start = done;
		if (done < count) {
			// next_mark is not null here: without a mark, the loop has already moved on unless
			// done had reached count.
			smooth = next_mark->get();
			print_line("SMOOTH AT " + itos(done) + ": " + itos(smooth));
		}
	}

	format |= Mesh::ARRAY_FORMAT_NORMAL;
	if (was_indexed) {
		// Merging runs after the normals are set, so corners with different normals stay apart.
		// Marks are dropped only on this path; an unindexed list keeps them, and another call
		// groups it the same way.
		index();
		smooth_groups.clear();
	}
}

/* ------------------------------------------------------------ tangents */

/* The generator's view of the vertex list: consecutive triangles. */
static Vector<SurfaceTool::Vertex> &_tangent_vertices(const SMikkTSpaceContext *p_context) {
	// user_data is the address of vertex_array, put there by generate_tangents; the cast holds
	// only for a context set up that way.
	return *(Vector<SurfaceTool::Vertex> *)p_context->user_data;
}

int SurfaceTool::mikktGetNumFaces(const SMikkTSpaceContext *p_context) {
	// Whole triangles only: 7 vertices make 2 faces, and the last one is not visited.
	return _tangent_vertices(p_context).size() / 3;
}

int SurfaceTool::mikktGetNumVerticesOfFace(const SMikkTSpaceContext *p_context, const int p_face) {
	(void)p_context;
	(void)p_face;
	return 3;
}

void SurfaceTool::mikktGetPosition(const SMikkTSpaceContext *p_context, float r_position[], const int p_face, const int p_vert) {
	// Corner p_vert of face p_face is vertex p_face * 3 + p_vert, which is true only of a list
	// without indices.
	const Vector3 &p = _tangent_vertices(p_context)[p_face * 3 + p_vert].vertex;
	r_position[0] = p.x;
	r_position[1] = p.y;
	r_position[2] = p.z;
}

void SurfaceTool::mikktGetNormal(const SMikkTSpaceContext *p_context, float r_normal[], const int p_face, const int p_vert) {
	const Vector3 &n = _tangent_vertices(p_context)[p_face * 3 + p_vert].normal;
	r_normal[0] = n.x;
	r_normal[1] = n.y;
	r_normal[2] = n.z;
}

void SurfaceTool::mikktGetTexCoord(const SMikkTSpaceContext *p_context, float r_uv[], const int p_face, const int p_vert) {
	const Vector2 &uv = _tangent_vertices(p_context)[p_face * 3 + p_vert].uv;
	r_uv[0] = uv.x;
	r_uv[1] = uv.y;
}

void SurfaceTool::mikktSetTSpaceBasic(const SMikkTSpaceContext *p_context, const float p_tangent[], const float p_sign, const int p_face, const int p_vert) {
	Vertex &vtx = _tangent_vertices(p_context)[p_face * 3 + p_vert];
	vtx.tangent = Vector3(p_tangent[0], p_tangent[1], p_tangent[2]);
	// Built as normal x tangent times the sign, the same relation commit tests, so the sign comes
	// out again in the fourth tangent value.
	vtx.binormal = vtx.normal.cross(vtx.tangent) * p_sign;
}

void SurfaceTool::generate_tangents() {
	ERR_FAIL_COND_SQUEEZED(!(format & Mesh::ARRAY_FORMAT_TEX_UV));
	ERR_FAIL_COND_SQUEEZED(!(format & Mesh::ARRAY_FORMAT_NORMAL));
	bool was_indexed = index_array.size() != 0;
	deindex();

	Vertex *v = vertex_array.ptr();
	for (int i = 0; i < vertex_array.size(); i++) {
		// Old values are cleared so that a vertex the generator does not write ends up with zeros
		// and not with a stale tangent.
		v[i].tangent = Vector3();
		v[i].binormal = Vector3();
	}

	SMikkTSpaceInterface callbacks;
	callbacks.get_num_faces = mikktGetNumFaces;
	callbacks.get_num_vertices_of_face = mikktGetNumVerticesOfFace;
	callbacks.get_position = mikktGetPosition;
	callbacks.get_normal = mikktGetNormal;
	callbacks.get_tex_coord = mikktGetTexCoord;
	callbacks.set_tspace_basic = mikktSetTSpaceBasic;
	SMikkTSpaceContext context;
	context.interface = &callbacks;
	context.user_data = &vertex_array;
	bool res = genTangSpaceDefault(&context);
	ERR_FAIL_COND(!res);

	format |= Mesh::ARRAY_FORMAT_TANGENT;
	// The new tangents count in the comparison, so a vertex once shared by faces with different
	// tangents is split.
	if (was_indexed)
		index();
}

/* ------------------------------------------------------------ reading meshes */

void SurfaceTool::_create_list(const Ref<Mesh> &p_existing, int p_surface, Vector<Vertex> *r_vertex, Vector<int> *r_index, int &r_format) {
	Array arr = p_existing->surface_get_arrays(p_surface);
	ERR_FAIL_COND_TEXT(arr.size() != VisualServer::ARRAY_MAX, "arr.size() !=VisualServer::ARRAY_MAX");

	DVector<Vector3> varr = arr[Mesh::ARRAY_VERTEX];
	DVector<Vector3> narr = arr[Mesh::ARRAY_NORMAL];
	DVector<float> tarr = arr[Mesh::ARRAY_TANGENT];
	DVector<Color> carr = arr[Mesh::ARRAY_COLOR];
	DVector<Vector2> uvarr = arr[Mesh::ARRAY_TEX_UV];
	DVector<Vector2> uv2arr = arr[Mesh::ARRAY_TEX_UV2];
	DVector<int> barr = arr[Mesh::ARRAY_BONES];
	DVector<float> warr = arr[Mesh::ARRAY_WEIGHTS];
	DVector<int> iarr = arr[Mesh::ARRAY_INDEX];

	int vc = varr.size();
	// An empty surface returns with the lists and r_format untouched.
	if (vc == 0)
		return;

	// A stored surface is outside data: every present attribute must cover every vertex.
	struct Slot {
		int size;
		int per_vertex;
		int format;
	} slots[] = {
		{ narr.size(), 1, Mesh::ARRAY_FORMAT_NORMAL },
		{ tarr.size(), 4, Mesh::ARRAY_FORMAT_TANGENT },
		{ carr.size(), 1, Mesh::ARRAY_FORMAT_COLOR },
		{ uvarr.size(), 1, Mesh::ARRAY_FORMAT_TEX_UV },
		{ uv2arr.size(), 1, Mesh::ARRAY_FORMAT_TEX_UV2 },
		{ barr.size(), 4, Mesh::ARRAY_FORMAT_BONES },
		{ warr.size(), 4, Mesh::ARRAY_FORMAT_WEIGHTS },
	};
	int lformat = Mesh::ARRAY_FORMAT_VERTEX;
	for (const Slot &slot : slots) {
		if (slot.size == 0)
			continue;
		// Dividing the size avoids a product that could overflow. Ten vertices need 40 tangent
		// values; 39 / 4 = 9 is refused.
		ERR_FAIL_COND(slot.size / slot.per_vertex < vc);
		lformat |= slot.format;
	}
	DVector<int>::Read ir = iarr.read();
	// Every index is checked before anything is appended, so a refused surface adds nothing to the
	// caller's lists.
	for (int i = 0; i < iarr.size(); i++)
		ERR_FAIL_INDEX(ir[i], vc);

	DVector<Vector3>::Read rv = varr.read();
	DVector<Vector3>::Read rn = narr.read();
	DVector<float>::Read rt = tarr.read();
	DVector<Color>::Read rc = carr.read();
	DVector<Vector2>::Read ruv = uvarr.read();
	DVector<Vector2>::Read ruv2 = uv2arr.read();
	DVector<int>::Read rb = barr.read();
	DVector<float>::Read rw = warr.read();

	int base = r_vertex->size();
	ERR_FAIL_COND(r_vertex->resize(base + vc));
	// Fetched after the resize, which may move the storage.
	Vertex *out = r_vertex->ptr() + base;
	for (int i = 0; i < vc; i++) {
		Vertex &v = out[i];
		v.vertex = rv[i];
		if (lformat & Mesh::ARRAY_FORMAT_NORMAL)
			v.normal = rn[i];
		if (lformat & Mesh::ARRAY_FORMAT_TANGENT) {
			const float *t = &rt[i * 4];
			v.tangent = Vector3(t[0], t[1], t[2]);
			Vector3 side = v.normal.cross(v.tangent);
			real_t len = side.length();
			v.binormal = len > 0 ? side / len * t[3] : Vector3();
		}
		if (lformat & Mesh::ARRAY_FORMAT_COLOR)
			v.color = rc[i];
		if (lformat & Mesh::ARRAY_FORMAT_TEX_UV)
			v.uv = ruv[i];
		if (lformat & Mesh::ARRAY_FORMAT_TEX_UV2)
			v.uv2 = ruv2[i];
		if (lformat & Mesh::ARRAY_FORMAT_BONES) {
			for (int j = 0; j < 4; j++)
				v.bones.push_back(rb[i * 4 + j]);
		}
		if (lformat & Mesh::ARRAY_FORMAT_WEIGHTS) {
			for (int j = 0; j < 4; j++)
				v.weights.push_back(rw[i * 4 + j]);
		}
	}

	if (iarr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_INDEX;
		int ibase = r_index->size();
		ERR_FAIL_COND(r_index->resize(ibase + iarr.size()));
		// The indices are copied as stored, relative to this surface's own vertices; append_from
		// shifts them afterwards.
		memcpy(r_index->ptr() + ibase, ir.ptr(), sizeof(int) * iarr.size());
	}
	// Written last, so any earlier return leaves the caller's format as it was, which is 0 in both
	// callers.
	r_format = lformat;
}

void SurfaceTool::create_from(const Ref<Mesh> &p_existing, int p_surface) {
	ERR_FAIL_NULL_TEXT(p_existing.ptr(), "p_existing");
	// This leaves begun false, so add_vertex and the other add methods are refused afterwards;
	// commit, index and the two generators do not need it.
	clear();
	primitive = p_existing->surface_get_primitive_type(p_surface);
	_create_list(p_existing, p_surface, &vertex_array, &index_array, format);
	material = p_existing->surface_get_material(p_surface);
}

void SurfaceTool::append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform) {
	ERR_FAIL_NULL_TEXT(p_existing.ptr(), "p_existing");
	// The first surface decides the primitive type. Later ones are appended without comparing
	// theirs, so the caller must join surfaces of one type.
	if (vertex_array.size() == 0) {
		primitive = p_existing->surface_get_primitive_type(p_surface);
		format = 0;
	}

	int nformat = 0;
	Vector<Vertex> nvertices;
	Vector<int> nindices;
	_create_list(p_existing, p_surface, &nvertices, &nindices, nformat);
	// The formats are united. A vertex from a surface without some attribute keeps its default
	// value, and commit writes that out.
	format |= nformat;

	// Taken before the vertices are appended, as the shift for the new indices: with 8 vertices
	// present, index 2 becomes 10.
	int vfrom = vertex_array.size();
	for (int i = 0; i < nvertices.size(); i++) {
		Vertex v = nvertices[i];
		v.vertex = p_xform.xform(v.vertex);
		// Directions go through the basis alone, since the transform's origin must move positions
		// only.
		if (nformat & Mesh::ARRAY_FORMAT_NORMAL)
			v.normal = p_xform.basis.xform(v.normal);
		if (nformat & Mesh::ARRAY_FORMAT_TANGENT) {
			v.tangent = p_xform.basis.xform(v.tangent);
			v.binormal = p_xform.basis.xform(v.binormal);
		}
		vertex_array.push_back(v);
	}
	for (int i = 0; i < nindices.size(); i++)
		index_array.push_back(nindices[i] + vfrom);
	// Only a message: the indices stay appended.
	if (index_array.size() % 3)
		print_line("IA not div of 3?");
}

/* ------------------------------------------------------------ bindings */

void SurfaceTool::_bind_methods() {
	ObjectTypeDB::bind_method("begin", &SurfaceTool::begin);
	ObjectTypeDB::bind_method("add_vertex", &SurfaceTool::add_vertex);
	ObjectTypeDB::bind_method("add_color", &SurfaceTool::add_color);
	ObjectTypeDB::bind_method("add_normal", &SurfaceTool::add_normal);
	ObjectTypeDB::bind_method("add_tangent", &SurfaceTool::add_tangent);
	ObjectTypeDB::bind_method("add_uv", &SurfaceTool::add_uv);
	ObjectTypeDB::bind_method("add_uv2", &SurfaceTool::add_uv2);
	ObjectTypeDB::bind_method("add_bones", &SurfaceTool::add_bones);
	ObjectTypeDB::bind_method("add_weights", &SurfaceTool::add_weights);
	ObjectTypeDB::bind_method("add_smooth_group", &SurfaceTool::add_smooth_group);
	// The five defaults fill the trailing parameters, so a script has to pass only the vertices.
	ObjectTypeDB::bind_method("add_triangle_fan", &SurfaceTool::add_triangle_fan, DVector<Vector2>(), DVector<Color>(), DVector<Vector2>(), DVector<Vector3>(), Array());
	ObjectTypeDB::bind_method("set_material", &SurfaceTool::set_material);
	ObjectTypeDB::bind_method("index", &SurfaceTool::index);
	ObjectTypeDB::bind_method("deindex", &SurfaceTool::deindex);
	ObjectTypeDB::bind_method("generate_normals", &SurfaceTool::generate_normals);
	ObjectTypeDB::bind_method("add_index", &SurfaceTool::add_index);
	// The default makes the existing mesh optional; commit then creates a new one.
	ObjectTypeDB::bind_method("commit:Mesh", &SurfaceTool::commit, Variant());
	ObjectTypeDB::bind_method("clear", &SurfaceTool::clear);
}
