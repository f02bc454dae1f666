/* TriangleMesh: the build (vertices snapped to 0.0001 and merged through an
 * ordered map, a median split on the longest axis of every node's box) and
 * the one stack walk that all three queries share. */
#include "core/math/triangle_mesh.h"

#include "core/map.h"
#include "core/sort.h"

namespace {

// Builds a box tree over a list of triangles and searches it. create fills the leaves in face
// order, then _create_bvh appends the inner nodes, children before parents, which is why _traverse
// can start from the last node. Each query hands _traverse a box test that prunes subtrees and an
// action to run on the leaves reached. Segment and ray queries go through _nearest_hit, which
// keeps the best hit so far, while get_area_normal sums stored normals.
enum {
	STATE_TEST = 0,
	STATE_FIRST_CHILD = 1,
	STATE_SECOND_CHILD = 2,
	STATE_DONE = 3,
	// The state sits above bit 29 and the node index below it: node 5 in state 2 is stored as (2
	// << 29) | 5. The largest state, 3, still fits a signed 32-bit int when shifted.
	STATE_SHIFT = 29,
	NODE_MASK = (1 << STATE_SHIFT) - 1,
};

/* The depth of a median-split tree over MAX_FACES leaves, plus slack. */
const int STACK_DEPTH = 32;

} // namespace

// Builds the subtree over p_size references from p_from on and returns the index of its top node.
// It reorders p_bb within that range but never moves the leaves themselves. r_max_alloc is the
// next free node slot, shared by the whole recursion.
int TriangleMesh::_create_bvh(BVH *p_bvh, BVH **p_bb, int p_from, int p_size, int p_depth, int &r_max_depth, int &r_max_alloc) {
	if (p_depth > r_max_depth)
		r_max_depth = p_depth;

	// A single reference is already a finished leaf, so its offset in the array is its index and
	// no node is allocated.
	if (p_size == 1)
		return p_bb[p_from] - p_bvh;
	if (p_size == 0)
		return -1;

	AABB aabb = p_bb[p_from]->aabb;
	for (int i = 1; i < p_size; i++)
		aabb.merge_with(p_bb[p_from + i]->aabb);

	struct CmpX {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->center.x < p_right->center.x; }
	};
	struct CmpY {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->center.y < p_right->center.y; }
	};
	struct CmpZ {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->center.z < p_right->center.z; }
	};

	// nth_element only puts the median in place, with no full sort. Because the split is by count
	// and not by position, faces with equal centres still divide evenly and the depth stays
	// logarithmic: 5 faces split into 2 and 3.
	switch (aabb.get_longest_axis_index()) {
		case 0: {
			SortArray<BVH *, CmpX> sort_x;
			sort_x.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
		} break;
		case 1: {
			SortArray<BVH *, CmpY> sort_y;
			sort_y.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
		} break;
		case 2: {
			SortArray<BVH *, CmpZ> sort_z;
			sort_z.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
		} break;
	}

	int left = _create_bvh(p_bvh, p_bb, p_from, p_size / 2, p_depth + 1, r_max_depth, r_max_alloc);
	int right = _create_bvh(p_bvh, p_bb, p_from + p_size / 2, p_size - p_size / 2, p_depth + 1, r_max_depth, r_max_alloc);

	// The slot is taken only after both children are built, which puts the root last. With 3 faces
	// the leaves are 0 to 2, the right-hand pair becomes node 3 and the root node 4, leaving
	// r_max_alloc at 5.
	int index = r_max_alloc++;
	BVH *node = &p_bvh[index];
	node->aabb = aabb;
	node->center = aabb.pos + aabb.size * 0.5;
	node->face_index = -1;
	node->left = left;
	node->right = right;
	return index;
}

void TriangleMesh::create(const DVector<Vector3> &p_faces) {
	// Cleared before any check, so after a failed create is_valid is false and get_faces returns
	// nothing, while the queries, which look only at the size of bvh, still answer from the
	// previous arrays.
	valid = false;

	int fc = p_faces.size();
	ERR_FAIL_COND(!fc || ((fc%3) != 0));
	fc /= 3;
	ERR_FAIL_COND(fc > MAX_FACES);

	// Everything is built aside and swapped in at the end, so a failed
	// allocation leaves the previous mesh consistent.
	DVector<Triangle> new_triangles;
	DVector<Vector3> new_vertices;
	DVector<BVH> new_bvh;
	ERR_FAIL_COND(new_triangles.resize(fc) != OK);
	ERR_FAIL_COND(new_bvh.resize(fc * 3) != OK); // the build's scratch room, shrunk at the end

	BVH **refs = memnew_arr(BVH *, fc);
	ERR_FAIL_COND(!refs);

	int new_max_depth = 0;
	// Slots 0 to fc - 1 belong to the leaves, so inner nodes start at fc.
	int max_alloc = fc;
	{
		DVector<Vector3>::Read r = p_faces.read();
		DVector<Triangle>::Write w = new_triangles.write();
		DVector<BVH>::Write bvhw = new_bvh.write();
		Map<Vector3, int> merged;

		for (int i = 0; i < fc; i++) {
			Triangle &f = w[i];
			const Vector3 *v = &r[i * 3];

			for (int j = 0; j < 3; j++) {
				// Corners that snap to the same grid point share one index: x values of 1.00001
				// and 1.00003 both become 1.0.
				Vector3 snapped = v[j].snapped(0.0001);
				int vertex_index = -1;
				Map<Vector3, int>::Element *E = merged.find(snapped);
				if (E) {
					vertex_index = E->get();
				} else {
					// The size before the insertion is the next unused index, so indices run from
					// 0 without gaps in order of first appearance.
					vertex_index = merged.size();
					merged.insert(snapped, vertex_index);
				}

				f.indices[j] = vertex_index;
				// The first corner has to start the box; expanding a default box instead would
				// draw the origin into it.
				if (j == 0)
					bvhw[i].aabb.pos = snapped;
				else
					bvhw[i].aabb.expand_to(snapped);
			}

			// Taken from the corners as given, whereas _nearest_hit and get_faces work on the
			// snapped ones.
			f.normal = Face3(r[i * 3 + 0], r[i * 3 + 1], r[i * 3 + 2]).get_plane().get_normal();

			bvhw[i].left = -1;
			bvhw[i].right = -1;
			bvhw[i].face_index = i;
			bvhw[i].center = bvhw[i].aabb.pos + bvhw[i].aabb.size * 0.5;
		}

		Error err = new_vertices.resize(merged.size());
		// refs is a raw array, so it must be freed before the macro returns.
		if (err != OK) {
			memdelete_arr(refs);
			ERR_FAIL_COND(err != OK);
		}
		DVector<Vector3>::Write vw = new_vertices.write();
		// The map iterates in key order, not index order, so each vertex is written to the slot
		// its value names.
		for (Map<Vector3, int>::Element *E = merged.front(); E; E = E->next())
			vw[E->get()] = E->key();

		for (int i = 0; i < fc; i++)
			refs[i] = &bvhw[i];

		_create_bvh(bvhw.ptr(), refs, 0, fc, 1, new_max_depth, max_alloc);
	}
	// The block above has closed, so the write access to new_bvh is released before the array is
	// resized. The pointers in refs lead into that array and are finished with by now.
	memdelete_arr(refs);

	ERR_FAIL_COND(new_bvh.resize(max_alloc) != OK); // shrinking: 2F - 1 nodes

	triangles = new_triangles;
	vertices = new_vertices;
	bvh = new_bvh;
	max_depth = new_max_depth;
	valid = true;
}

// Walks the tree depth first without recursion. Each stack level holds one node and what to do
// with it next; a parent's entry stays in place while its child is handled one level up, then
// resumes from its saved state.
template <class BoxTest, class LeafAction>
void TriangleMesh::_traverse(const BoxTest &p_box_test, const LeafAction &p_leaf_action) const {
	int node_count = bvh.size();
	if (node_count == 0)
		return; // never built

	uint32_t stack[STACK_DEPTH];

	DVector<BVH>::Read bvhr = bvh.read();
	const BVH *bvhptr = bvhr.ptr();

	int level = 0;
	stack[0] = node_count - 1;

	while (true) {
		uint32_t node = stack[level] & NODE_MASK;
		const BVH &b = bvhptr[node];

		switch (stack[level] >> STATE_SHIFT) {
			case STATE_TEST: {
				// A failed test marks the node done without pushing its children, which skips the
				// whole subtree.
				if (!p_box_test(b.aabb)) {
					stack[level] = (STATE_DONE << STATE_SHIFT) | node;
				} else if (b.face_index >= 0) {
					p_leaf_action(b.face_index);
					stack[level] = (STATE_DONE << STATE_SHIFT) | node;
				} else {
					stack[level] = (STATE_FIRST_CHILD << STATE_SHIFT) | node;
				}
			} break;
			case STATE_FIRST_CHILD: {
				// The parent's next state is stored before the child is pushed, so that when the
				// child finishes and level drops, the walk goes on to the second child.
				stack[level] = (STATE_SECOND_CHILD << STATE_SHIFT) | node;
				stack[level + 1] = b.left | STATE_TEST;
				level++;
			} break;
			case STATE_SECOND_CHILD: {
				stack[level] = (STATE_DONE << STATE_SHIFT) | node;
				stack[level + 1] = b.right | STATE_TEST;
				level++;
			} break;
			case STATE_DONE: {
				// Level 0 holds the root, so finishing it ends the walk.
				if (level == 0)
					return;
				level--;
			} break;
		}
	}
}

Vector3 TriangleMesh::get_area_normal(const AABB &p_aabb) const {
	int n_count = 0;
	Vector3 n;

	DVector<Triangle>::Read trianglesr;
	const Triangle *triangleptr = nullptr;
	if (triangles.size()) {
		trianglesr = triangles.read();
		triangleptr = trianglesr.ptr();
	}

	_traverse([&](const AABB &p_box) { return p_box.intersects(p_aabb); },
	        [&](int p_face) {
		        n += triangleptr[p_face].normal;
		        n_count++;
	        });

	// With no face met the result stays the zero vector and the division is avoided. Normals (1,
	// 0, 0) and (0, 1, 0) average to (0.5, 0.5, 0), which is shorter than unit length.
	if (n_count > 0)
		n *= (1.0 / n_count);
	return n;
}

/* The hit with the least projection on p_n among the faces below the boxes that
 * pass p_box_test, p_face_test(face, r_hit) finding a face's hit; nothing
 * projecting to p_d or more counts. The normal faces against p_n. */
template <class BoxTest, class FaceTest>
bool TriangleMesh::_nearest_hit(const BoxTest &p_box_test, const FaceTest &p_face_test, Vector3 p_n, real_t p_d, Vector3 &r_point, Vector3 &r_normal) const {
	DVector<Triangle>::Read trianglesr = triangles.read();
	DVector<Vector3>::Read verticesr = vertices.read();
	const Triangle *triangleptr = trianglesr.ptr();
	const Vector3 *vertexptr = verticesr.ptr();

	// The bound tightens with each better hit, but the box test does not use it, so every leaf
	// whose boxes pass is tested. On a tie the first hit found stays.
	real_t d = p_d;
	bool inters = false;

	_traverse(p_box_test,
	        [&](int p_face) {
		        const Triangle &s = triangleptr[p_face];
		        Face3 f(vertexptr[s.indices[0]], vertexptr[s.indices[1]], vertexptr[s.indices[2]]);
		        Vector3 res;
		        if (p_face_test(f, res)) {
			        // The hit point's own projection, not its distance from the start.
			        real_t nd = p_n.dot(res);
			        if (nd < d) {
				        d = nd;
				        r_point = res;
				        r_normal = f.get_plane().get_normal();
				        inters = true;
			        }
		        }
	        });

	// A positive dot product means the normal points along the query direction, so it is flipped.
	// Without a hit, r_point and r_normal are left untouched.
	if (inters && p_n.dot(r_normal) > 0)
		r_normal = -r_normal;
	return inters;
}

bool TriangleMesh::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	if (bvh.size() == 0)
		return false;
	return _nearest_hit([&](const AABB &p_box) { return p_box.intersects_segment(p_begin, p_end); },
	        [&](const Face3 &p_face, Vector3 &r_hit) { return p_face.intersects_segment(p_begin, p_end, &r_hit); },
	        (p_end - p_begin).normalized(), 1e10, r_point, r_normal);
}

// p_dir is used without normalising. Its length scales all projections alike, so the order of hits
// is unchanged: along (0, 0, 2), hits at z = 3 and z = 5 project to 6 and 10. The 1e20 limit
// applies to these scaled values.
bool TriangleMesh::intersect_ray(const Vector3 &p_begin, const Vector3 &p_dir, Vector3 &r_point, Vector3 &r_normal) const {
	if (bvh.size() == 0)
		return false;
	return _nearest_hit([&](const AABB &p_box) { return p_box.intersects_ray(p_begin, p_dir); },
	        [&](const Face3 &p_face, Vector3 &r_hit) { return p_face.intersects_ray(p_begin, p_dir, &r_hit); },
	        p_dir, 1e20, r_point, r_normal);
}

DVector<Face3> TriangleMesh::get_faces() const {
	if (!valid)
		return DVector<Face3>();

	DVector<Face3> faces;
	int ts = triangles.size();
	if (faces.resize(ts) != OK)
		return DVector<Face3>();

	DVector<Face3>::Write w = faces.write();
	DVector<Triangle>::Read r = triangles.read();
	DVector<Vector3>::Read rv = vertices.read();
	for (int i = 0; i < ts; i++) {
		// Corners come back through the merged vertices, so they are the snapped positions, with
		// faces in the order given to create.
		for (int j = 0; j < 3; j++)
			w[i].vertex[j] = rv[r[i].indices[j]];
	}
	return faces;
}

TriangleMesh::TriangleMesh() {
}
