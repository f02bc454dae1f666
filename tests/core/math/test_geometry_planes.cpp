// Plane sets of simple solids and the convex meshes built from plane lists:
// outward normals, the counts and duplicates of the ring planes, the box mesh
// corner order, open and empty regions, and shared corners.
#include <gtest/gtest.h>

#include "core/math/geometry.h"
#include "tests/core/math/math_test_utils.h"

namespace {

DVector<Plane> plane_list(std::initializer_list<Plane> p_planes) {
	DVector<Plane> out;
	for (const Plane &p : p_planes)
		out.push_back(p);
	return out;
}

} // namespace

TEST(GeometryPlanes, Box) {
	DVector<Plane> box = Geometry::build_box_planes(Vector3(1, 2, 3));
	const Plane expected[6] = {
		Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 2), Plane(0, -1, 0, 2), Plane(0, 0, 1, 3), Plane(0, 0, -1, 3)
	};
	ASSERT_EQ(box.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(box[i], expected[i]) << i;
}

TEST(GeometryPlanes, Cylinder) {
	DVector<Plane> cyl = Geometry::build_cylinder_planes(2, 6, 4, Vector3::AXIS_Y);
	ASSERT_EQ(cyl.size(), 6);
	const Vector3 normals[6] = { Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0) };
	for (int i = 0; i < 6; i++) {
		EXPECT_TRUE(near_v3(cyl[i].normal, normals[i], 1e-6)) << i;
		EXPECT_EQ(cyl[i].d, i < 4 ? 2 : 3) << i;
	}
	EXPECT_EQ(Geometry::build_cylinder_planes(1, 1, 0, Vector3::AXIS_Z).size(), 2);
	DVector<Plane> about_x = Geometry::build_cylinder_planes(1, 1, 3, Vector3::AXIS_X);
	EXPECT_TRUE(near_v3(about_x[0].normal, Vector3(0, 1, 0), 1e-6));
	EXPECT_EQ(about_x[3].normal, Vector3(1, 0, 0));
}

TEST(GeometryPlanes, SphereAndCapsuleRings) {
	EXPECT_EQ(Geometry::build_sphere_planes(1, 3, 0).size(), 0);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 0, 3).size(), 0);

	DVector<Plane> sides_only = Geometry::build_sphere_planes(2, 0, 5, Vector3::AXIS_Z);
	ASSERT_EQ(sides_only.size(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(sides_only[i].normal.z, 0);
		EXPECT_EQ(sides_only[i].d, 2);
	}

	const int lats = 3, lons = 6;
	DVector<Plane> sphere = Geometry::build_sphere_planes(2, lats, lons, Vector3::AXIS_Y);
	ASSERT_EQ(sphere.size(), lons * (1 + 2 * lats));
	for (int i = 0; i < sphere.size(); i++) {
		EXPECT_NEAR(sphere[i].normal.length(), 1, 1e-6) << i;
		EXPECT_NEAR(sphere[i].d, 2, 1e-5) << i; // tangent to the sphere
		EXPECT_LT(sphere[i].distance_to(Vector3()), 0) << i; // the centre is inside
	}
	// The last ring of every longitude repeats the two end planes.
	const int per_lon = 1 + 2 * lats;
	for (int i = 0; i < lons; i++) {
		EXPECT_TRUE(near_plane(sphere[i * per_lon + per_lon - 2], Plane(0, 1, 0, 2), 1e-6)) << i;
		EXPECT_TRUE(near_plane(sphere[i * per_lon + per_lon - 1], Plane(0, -1, 0, 2), 1e-6)) << i;
	}

	DVector<Plane> capsule = Geometry::build_capsule_planes(1, 4, 8, 2, Vector3::AXIS_Z);
	ASSERT_EQ(capsule.size(), 8 * 5);
	EXPECT_TRUE(near_plane(capsule[3], Plane(0, 0, 1, 3), 1e-6)); // end cap: half height plus radius
	EXPECT_TRUE(near_plane(capsule[4], Plane(0, 0, -1, 3), 1e-6));
	for (int i = 0; i < capsule.size(); i++) {
		EXPECT_LE(capsule[i].distance_to(Vector3(0, 0, 2)), -1 + 1e-5) << i; // the end sphere's centre lies a radius inside
		EXPECT_LE(capsule[i].distance_to(Vector3(0, 0, -2)), -1 + 1e-5) << i;
	}
}

TEST(GeometryPlanes, ConvexMeshOfABox) {
	Geometry::MeshData mesh = Geometry::build_convex_mesh(Geometry::build_box_planes(Vector3(1, 2, 3)));
	ASSERT_EQ(mesh.faces.size(), 6);
	EXPECT_EQ(mesh.vertices.size(), 8);
	EXPECT_EQ(mesh.edges.size(), 12);
	const Vector3 first[4] = { Vector3(1, -2, -3), Vector3(1, -2, 3), Vector3(1, 2, 3), Vector3(1, 2, -3) };
	ASSERT_EQ(mesh.faces[0].indices.size(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(mesh.faces[0].indices[i], i);
		EXPECT_TRUE(near_v3(mesh.vertices[i], first[i], 1e-4)) << i;
	}
	for (int f = 0; f < 6; f++) {
		const Geometry::MeshData::Face &face = mesh.faces[f];
		EXPECT_EQ(face.plane, Geometry::build_box_planes(Vector3(1, 2, 3))[f]);
		ASSERT_EQ(face.indices.size(), 4);
		// clockwise seen from outside
		Plane wound(mesh.vertices[face.indices[0]], mesh.vertices[face.indices[1]], mesh.vertices[face.indices[2]]);
		EXPECT_TRUE(near_v3(wound.normal, face.plane.normal, 1e-4)) << f;
	}
	for (int v = 0; v < 8; v++) {
		EXPECT_NEAR(Math::abs(mesh.vertices[v].x), 1, 1e-4);
		EXPECT_NEAR(Math::abs(mesh.vertices[v].y), 2, 1e-4);
		EXPECT_NEAR(Math::abs(mesh.vertices[v].z), 3, 1e-4);
	}

	// A cylinder's mesh: every corner on the boundary of every plane it touches.
	DVector<Plane> cyl = Geometry::build_cylinder_planes(1, 2, 8, Vector3::AXIS_Z);
	Geometry::MeshData cmesh = Geometry::build_convex_mesh(cyl);
	EXPECT_EQ(cmesh.faces.size(), 10);
	EXPECT_EQ(cmesh.vertices.size(), 16);
	EXPECT_EQ(cmesh.edges.size(), 24);
	for (int v = 0; v < cmesh.vertices.size(); v++) {
		for (int p = 0; p < cyl.size(); p++)
			EXPECT_LE(cyl[p].distance_to(cmesh.vertices[v]), 1e-3);
	}
}

TEST(GeometryPlanes, ConvexMeshEdgeCases) {
	Geometry::MeshData empty = Geometry::build_convex_mesh(DVector<Plane>());
	EXPECT_EQ(empty.faces.size(), 0);
	EXPECT_EQ(empty.edges.size(), 0);
	EXPECT_EQ(empty.vertices.size(), 0);

	// One plane: the whole working square around its nearest point.
	Geometry::MeshData single = Geometry::build_convex_mesh(plane_list({ Plane(0, 0, 1, 5) }));
	ASSERT_EQ(single.faces.size(), 1);
	EXPECT_EQ(single.vertices.size(), 4);
	EXPECT_EQ(single.edges.size(), 4);
	for (int v = 0; v < 4; v++) {
		EXPECT_EQ(single.vertices[v].z, 5);
		EXPECT_EQ(Math::abs(single.vertices[v].x), 1024);
		EXPECT_EQ(Math::abs(single.vertices[v].y), 1024);
	}

	// Nearly parallel planes do not clip each other.
	Geometry::MeshData parallel = Geometry::build_convex_mesh(plane_list({ Plane(0, 0, 1, 0), Plane(Vector3(0, 0.1f, 1).normalized(), 1) }));
	ASSERT_EQ(parallel.faces.size(), 2);
	EXPECT_EQ(parallel.faces[0].indices.size(), 4);
	EXPECT_EQ(parallel.faces[1].indices.size(), 4);

	// A slab: each side the full square of its plane.
	Geometry::MeshData slab = Geometry::build_convex_mesh(plane_list({ Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1) }));
	ASSERT_EQ(slab.faces.size(), 2);
	EXPECT_EQ(slab.vertices.size(), 8);

	// An empty region: no faces.
	Geometry::MeshData none = Geometry::build_convex_mesh(plane_list({ Plane(1, 0, 0, -1), Plane(-1, 0, 0, -1) }));
	EXPECT_EQ(none.faces.size(), 0);

	// Corners closer than 0.001 share an index: a box with a face nudged by less.
	DVector<Plane> nudged = Geometry::build_box_planes(Vector3(1, 1, 1));
	nudged.push_back(Plane(Vector3(1, 0, 0), 1.0004f));
	Geometry::MeshData shared = Geometry::build_convex_mesh(nudged);
	EXPECT_EQ(shared.vertices.size(), 8);
}
