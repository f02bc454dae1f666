/* TriangleMesh: a triangle soup as an indexed mesh with merged vertices and a
 * bounding-volume tree over its faces, answering box, segment and ray queries.
 * The tree is one flat array: leaves 0 to F - 1 are the faces in order, inner
 * nodes follow in the order they are finished, the root is last. Queries walk
 * it with a fixed stack on the call stack and allocate nothing; a failed
 * create leaves the previous arrays whole. */
#ifndef TRIANGLE_MESH_H
#define TRIANGLE_MESH_H

#include "core/dvector.h"
#include "core/math/face3.h"
#include "core/reference.h"

struct _TriangleMeshInspector; // lets tests see the tree; defined only there

class TriangleMesh : public Reference {
	OBJ_TYPE(TriangleMesh, Reference);

public:
	/* A tree node index and 3 bits of visit state share one 32-bit stack entry,
	 * so the 2F - 1 nodes of F faces must fit in 29 bits. */
	enum {
		MAX_FACES = 1 << 28
	};

private:
	friend struct _TriangleMeshInspector;

	struct Triangle {
		Vector3 normal;
		int indices[3];
	};

	struct BVH {
		AABB aabb;
		Vector3 center; // the box's centre, the key of the median split
		int left, right; // -1 for a leaf
		int face_index; // -1 for an inner node
	};

	DVector<Triangle> triangles;
	DVector<Vector3> vertices;
	DVector<BVH> bvh;
	int max_depth = 0;
	bool valid = false;

	static int _create_bvh(BVH *p_bvh, BVH **p_bb, int p_from, int p_size, int p_depth, int &r_max_depth, int &r_max_alloc);

	template <class BoxTest, class LeafAction>
	void _traverse(const BoxTest &p_box_test, const LeafAction &p_leaf_action) const;
	template <class BoxTest, class FaceTest>
	bool _nearest_hit(const BoxTest &p_box_test, const FaceTest &p_face_test, Vector3 p_n, real_t p_d, Vector3 &r_point, Vector3 &r_normal) const;

public:
	bool is_valid() const { return valid; }

	/* The nearest hit along the segment; the normal faces against its direction. */
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const;
	bool intersect_ray(const Vector3 &p_begin, const Vector3 &p_dir, Vector3 &r_point, Vector3 &r_normal) const;
	/* The mean of the normals of the faces whose boxes meet the box (touching is
	 * not meeting); not renormalised. */
	Vector3 get_area_normal(const AABB &p_aabb) const;
	/* The merged vertices of each face; empty unless valid. */
	DVector<Face3> get_faces() const;

	/* Three vertices per face. */
	void create(const DVector<Vector3> &p_faces);

	TriangleMesh();
};

#endif // TRIANGLE_MESH_H
