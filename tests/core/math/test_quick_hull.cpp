// QuickHull: the exact faces and edges of small hulls, the point filter, the
// degenerate inputs that cannot make a volume, the step limit, and random
// clouds whose hull must be closed, convex, outward-facing and hold every
// point; and the corners it finds match those of Debian's qhull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/math/quick_hull.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

Vector<Vector3> cube_corners() {
	Vector<Vector3> pts;
	for (int i = 0; i < 8; i++)
		pts.push_back(Vector3((i >> 2) & 1, (i >> 1) & 1, i & 1));
	return pts;
}

std::vector<int> indices(const Geometry::MeshData::Face &p_face) {
	std::vector<int> out;
	for (int i = 0; i < p_face.indices.size(); i++)
		out.push_back(p_face.indices[i]);
	return out;
}

std::vector<std::pair<int, int>> edges(const Geometry::MeshData &p_mesh) {
	std::vector<std::pair<int, int>> out;
	for (int i = 0; i < p_mesh.edges.size(); i++)
		out.push_back({ p_mesh.edges[i].a, p_mesh.edges[i].b });
	return out;
}

/* Every point on or under every face, and every face facing away from the
 * middle of the hull's corners. */
void check_contains(const Vector<Vector3> &p_points, const Geometry::MeshData &p_mesh) {
	ASSERT_EQ(p_mesh.vertices.size(), p_points.size());
	ASSERT_GE(p_mesh.faces.size(), 4);
	std::set<int> corners;
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		for (int i = 0; i < p_mesh.faces[f].indices.size(); i++)
			corners.insert(p_mesh.faces[f].indices[i]);
	}
	Vector3 inside;
	for (int c : corners)
		inside += p_points[c];
	inside /= corners.size();
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		const Plane &plane = p_mesh.faces[f].plane;
		EXPECT_LT(plane.distance_to(inside), 0) << "face " << f << " faces inward";
		for (int i = 0; i < p_points.size(); i++)
			EXPECT_LE(plane.distance_to(p_points[i]), 2e-4) << "point " << i << " outside face " << f;
	}
}

/* Everything a hull must be: closed, convex, wound clockwise from outside. */
void check_hull(const Vector<Vector3> &p_points, const Geometry::MeshData &p_mesh) {
	ASSERT_EQ(p_mesh.vertices.size(), p_points.size());
	ASSERT_GE(p_mesh.faces.size(), 4);

	std::set<int> corners;
	std::map<std::pair<int, int>, int> directed; // each directed edge once, its reverse once
	Vector3 inside;
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		const Geometry::MeshData::Face &face = p_mesh.faces[f];
		ASSERT_GE(face.indices.size(), 3);
		EXPECT_NEAR(face.plane.normal.length(), 1, 1e-5);
		for (int i = 0; i < face.indices.size(); i++) {
			int a = face.indices[i];
			int b = face.indices[(i + 1) % face.indices.size()];
			corners.insert(a);
			directed[{ a, b }]++;
			// every corner on its face's plane; merging joins faces up to a
			// couple of degrees apart, so a merged face's corners may sit a
			// little under its plane
			if (face.indices.size() == 3) {
				EXPECT_NEAR(face.plane.distance_to(p_points[a]), 0, 2e-4);
			} else {
				EXPECT_LE(face.plane.distance_to(p_points[a]), 2e-4);
				EXPECT_GE(face.plane.distance_to(p_points[a]), -0.25);
			}
		}
		// clockwise seen from outside: the three-point rule gives the face's own normal
		Plane wound(p_points[face.indices[0]], p_points[face.indices[1]], p_points[face.indices[2]]);
		EXPECT_GT(wound.normal.dot(face.plane.normal), 0.99) << "face " << f;
	}
	for (int c : corners)
		inside += p_points[c];
	inside /= corners.size();

	for (const auto &e : directed) {
		EXPECT_EQ(e.second, 1);
		EXPECT_EQ(directed.count({ e.first.second, e.first.first }), 1u) << "open at " << e.first.first << "-" << e.first.second;
	}
	// Euler's formula for a closed convex polyhedron
	EXPECT_EQ((int)corners.size() - p_mesh.edges.size() + p_mesh.faces.size(), 2);
	EXPECT_EQ(p_mesh.edges.size() * 2, (int)directed.size());

	for (int f = 0; f < p_mesh.faces.size(); f++) {
		const Plane &plane = p_mesh.faces[f].plane;
		EXPECT_LT(plane.distance_to(inside), 0) << "face " << f << " faces inward";
		for (int i = 0; i < p_points.size(); i++)
			EXPECT_LE(plane.distance_to(p_points[i]), 2e-4) << "point " << i << " outside face " << f;
	}
}

/* Hulls pinned to the bit: clouds from a fixed xorshift (no library distribution), and a 64-bit
 * FNV-1a digest of a hull: the error, every face's plane bits and ring, and
 * the edge list. The digests were taken from the build before its growth
 * steps were pooled; any change to the faces found, their order, their planes
 * or the merging shows here. */
struct GoldenCloud {
	const char *name;
	int kind; // 0 cube, 1 sphere, 2 shell, 3 grid 0.25, 4 grid 0.5, 5 near repeats,
	          // 6 pairs either side of a half step of the snapping
	int count;
	uint32_t seed;
	int faces;
	int edges;
	uint64_t digest;
	int merge_reports; // "O==E" reports of degenerate rings while merging
};

uint32_t golden_next(uint64_t &r_state) {
	r_state ^= r_state << 13;
	r_state ^= r_state >> 7;
	r_state ^= r_state << 17;
	return (uint32_t)(r_state >> 11);
}

float golden_uniform(uint64_t &r_state, float p_lo, float p_hi) {
	return p_lo + (p_hi - p_lo) * (golden_next(r_state) & 0xFFFFFF) / float(0x1000000);
}

/* Three draws in order: the order in which a call's arguments are evaluated
 * differs between compilers. */
Vector3 golden_vector(uint64_t &r_state, float p_lo, float p_hi) {
	float x = golden_uniform(r_state, p_lo, p_hi);
	float y = golden_uniform(r_state, p_lo, p_hi);
	float z = golden_uniform(r_state, p_lo, p_hi);
	return Vector3(x, y, z);
}

Vector<Vector3> golden_points(const GoldenCloud &p_cloud) {
	uint64_t state = 0x9E3779B97F4A7C15ull ^ p_cloud.seed;
	Vector<Vector3> pts;
	for (int i = 0; i < p_cloud.count; i++) {
		Vector3 p = golden_vector(state, -1, 1);
		switch (p_cloud.kind) {
			case 1: p = p.normalized(); break;
			case 2: p = p.normalized() * (1.0f + 0.05f * golden_uniform(state, -1, 1)); break;
			case 3: p = Vector3(Math::stepify(p.x, 0.25), Math::stepify(p.y, 0.25), Math::stepify(p.z, 0.25)); break;
			case 4: p = Vector3(Math::stepify(p.x, 0.5), Math::stepify(p.y, 0.5), Math::stepify(p.z, 0.5)); break;
			case 5:
				if (i > 0 && (golden_next(state) & 1)) {
					Vector3 q = pts[golden_next(state) % i];
					p = q + golden_vector(state, -1e-4f, 1e-4f);
				}
				break;
			case 6:
				if (i > 0 && (golden_next(state) & 1)) {
					// 0.0001 is the snapping step: x.5 steps apart by a float's
					// rounding, so some pairs snap together and some apart
					Vector3 q = pts[golden_next(state) % i];
					p = q + Vector3(0.00005f, -0.00005f, 0.00015f) * golden_uniform(state, 0.999f, 1.001f);
				}
				break;
			default: break;
		}
		pts.push_back(p);
	}
	return pts;
}

uint64_t golden_mix(uint64_t p_hash, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		p_hash ^= (p_value >> (i * 8)) & 0xFF;
		p_hash *= 0x100000001B3ull;
	}
	return p_hash;
}

uint32_t golden_bits(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

uint64_t golden_digest(Error p_err, const Geometry::MeshData &p_mesh) {
	uint64_t h = 0xCBF29CE484222325ull;
	h = golden_mix(h, (uint32_t)p_err);
	h = golden_mix(h, (uint32_t)p_mesh.faces.size());
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		const Geometry::MeshData::Face &face = p_mesh.faces[f];
		h = golden_mix(h, golden_bits(face.plane.normal.x));
		h = golden_mix(h, golden_bits(face.plane.normal.y));
		h = golden_mix(h, golden_bits(face.plane.normal.z));
		h = golden_mix(h, golden_bits(face.plane.d));
		h = golden_mix(h, (uint32_t)face.indices.size());
		for (int i = 0; i < face.indices.size(); i++)
			h = golden_mix(h, (uint32_t)face.indices[i]);
	}
	h = golden_mix(h, (uint32_t)p_mesh.edges.size());
	for (int e = 0; e < p_mesh.edges.size(); e++) {
		h = golden_mix(h, (uint32_t)p_mesh.edges[e].a);
		h = golden_mix(h, (uint32_t)p_mesh.edges[e].b);
	}
	return h;
}

const GoldenCloud golden_clouds[] = {
	{ "cube", 0, 400, 1u, 114, 171, 0xA93E29CFAD972136ull, 0 },
	{ "sphere", 1, 300, 2u, 579, 877, 0x54F973501E790BE2ull, 0 },
	{ "shell", 2, 1000, 3u, 494, 748, 0xE5A30116CDBD2313ull, 0 },
	{ "grid_quarter", 3, 700, 4u, 26, 66, 0x23A7F5E8E0904F78ull, 1 },
	{ "grid_half", 4, 300, 5u, 14, 31, 0xDC6D44A0F79F3247ull, 0 },
	{ "near_repeats", 5, 600, 6u, 99, 149, 0x2446790FAD56FF3Eull, 0 },
	{ "cube_small", 0, 12, 7u, 14, 21, 0x54029454CAB76287ull, 0 },
	{ "half_steps", 6, 500, 8u, 82, 124, 0xE427FC6B25F132B4ull, 0 },
};

} // namespace

TEST(QuickHull, Tetrahedron) {
	Vector<Vector3> pts;
	pts.push_back(Vector3(0, 0, 0));
	pts.push_back(Vector3(1, 0, 0));
	pts.push_back(Vector3(0, 1, 0));
	pts.push_back(Vector3(0, 0, 1));
	Geometry::MeshData mesh;
	ASSERT_EQ(QuickHull::build(pts, mesh), OK);
	ASSERT_EQ(mesh.faces.size(), 4);
	const std::vector<int> faces[4] = { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 2, 3 }, { 2, 1, 3 } };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(indices(mesh.faces[i]), faces[i]) << i;
	const std::vector<std::pair<int, int>> expected_edges = { { 0, 1 }, { 0, 2 }, { 1, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 } };
	EXPECT_EQ(edges(mesh), expected_edges);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(mesh.vertices[i], pts[i]);
	EXPECT_TRUE(near_plane(mesh.faces[0].plane, Plane(0, 0, -1, 0)));
	check_hull(pts, mesh);
}

TEST(QuickHull, CubeMergesItsSideDiagonals) {
	Vector<Vector3> pts = cube_corners();
	Geometry::MeshData mesh;
	ASSERT_EQ(QuickHull::build(pts, mesh), OK);
	ASSERT_EQ(mesh.faces.size(), 6);
	EXPECT_EQ(mesh.edges.size(), 12);
	std::set<std::pair<int, int>> normals;
	for (int f = 0; f < 6; f++) {
		EXPECT_EQ(mesh.faces[f].indices.size(), 4);
		const Vector3 &n = mesh.faces[f].plane.normal;
		int axis = n.abs().max_axis();
		EXPECT_NEAR(Math::abs(n[axis]), 1, 1e-6);
		normals.insert({ axis, n[axis] > 0 ? 1 : -1 });
	}
	EXPECT_EQ(normals.size(), 6u); // one face per side
	for (int e = 0; e < mesh.edges.size(); e++) {
		// cube edges join corners differing in exactly one coordinate
		int diff = mesh.edges[e].a ^ mesh.edges[e].b;
		EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << mesh.edges[e].a << "-" << mesh.edges[e].b;
	}
	check_hull(pts, mesh);

	// The centre and a copy of a corner change nothing but the vertex list.
	Vector<Vector3> more = pts;
	more.push_back(Vector3(0.5f, 0.5f, 0.5f));
	more.push_back(Vector3(1, 1, 0));
	Geometry::MeshData mesh2;
	ASSERT_EQ(QuickHull::build(more, mesh2), OK);
	EXPECT_EQ(mesh2.vertices.size(), 10);
	ASSERT_EQ(mesh2.faces.size(), 6);
	for (int f = 0; f < 6; f++)
		EXPECT_EQ(indices(mesh2.faces[f]), indices(mesh.faces[f]));
	EXPECT_EQ(edges(mesh2), edges(mesh));

	// A point that snaps onto a corner is never a corner itself.
	Vector<Vector3> snapped = pts;
	snapped.push_back(Vector3(0, 0, 0.00001f));
	Geometry::MeshData mesh3;
	ASSERT_EQ(QuickHull::build(snapped, mesh3), OK);
	EXPECT_EQ(edges(mesh3), edges(mesh));

	// Copies written with negative zeros, or snapping onto a corner from
	// below, are copies too: the first of each position stays the corner.
	Vector<Vector3> signed_zeros = pts;
	signed_zeros.set(0, Vector3(-0.0f, -0.0f, -0.0f));
	signed_zeros.push_back(Vector3(0, 0, 0));
	signed_zeros.push_back(Vector3(-0.00004f, 1, -0.0f));
	signed_zeros.push_back(Vector3(1, 1, 0.99996f));
	Geometry::MeshData mesh5;
	ASSERT_EQ(QuickHull::build(signed_zeros, mesh5), OK);
	EXPECT_EQ(edges(mesh5), edges(mesh));
	EXPECT_EQ(mesh5.faces.size(), 6);

	// Barely outside a side of a 2x1x1 box (within the tolerance): never
	// assigned, so never a corner, though it lies slightly outside.
	Vector<Vector3> box;
	for (int i = 0; i < 8; i++)
		box.push_back(Vector3(2 * ((i >> 2) & 1), (i >> 1) & 1, i & 1));
	Geometry::MeshData box_mesh;
	ASSERT_EQ(QuickHull::build(box, box_mesh), OK);
	box.push_back(Vector3(1, 0.5f, 1.00005f));
	Geometry::MeshData mesh4;
	ASSERT_EQ(QuickHull::build(box, mesh4), OK);
	EXPECT_EQ(edges(mesh4), edges(box_mesh));
	EXPECT_EQ(mesh4.faces.size(), 6);
}

TEST(QuickHull, PointsThatSpanNoVolumeAreRefused) {
	Geometry::MeshData mesh;
	Geometry::MeshData::Face marker;
	marker.indices.push_back(42);
	mesh.faces.push_back(marker);

	Vector<Vector3> none;
	Vector<Vector3> one;
	one.push_back(Vector3(1, 2, 3));
	Vector<Vector3> same;
	for (int i = 0; i < 5; i++)
		same.push_back(Vector3(1, 2, 3));
	Vector<Vector3> line;
	for (int i = 0; i < 6; i++)
		line.push_back(Vector3(i, 2 * i, -i));
	Vector<Vector3> square;
	for (int i = 0; i < 5; i++) {
		for (int j = 0; j < 5; j++)
			square.push_back(Vector3(i, j, 0.5f * i - j)); // a tilted plane
	}

	ReportCapture capture;
	for (const Vector<Vector3> *pts : { &none, &one, &same, &line, &square }) {
		EXPECT_EQ(QuickHull::build(*pts, mesh), ERR_CANT_CREATE) << pts->size();
		ASSERT_EQ(mesh.faces.size(), 1);
		EXPECT_EQ(mesh.faces[0].indices[0], 42);
		EXPECT_EQ(mesh.vertices.size(), 0);
	}
	EXPECT_TRUE(capture.empty());
}

/* Eight points within 2e-4 of each other but one, flat for their spread:
 * the first growth step's apex lights every face, so no horizon is left and
 * no hull can be closed. Refused like the other flat sets (this once read a
 * face list left empty). */
TEST(QuickHull, AnApexThatLightsEveryFaceIsRefused) {
	static const uint32_t bits[8][3] = {
		{ 5, 128, 32768 },
		{ 1065368064, 0, 960051456 },
		{ 960051513, 960051513, 960051513 },
		{ 14649, 959854848, 943274297 },
		{ 960051513, 14649, 0 },
		{ 8403456, 2151284736, 63 },
		{ 960036864, 960051513, 960051513 },
		{ 960051513, 960051513, 909719865 },
	};
	Vector<Vector3> pts;
	for (const uint32_t *p : bits) {
		float c[3];
		memcpy(c, p, sizeof(c));
		pts.push_back(Vector3(c[0], c[1], c[2]));
	}
	Geometry::MeshData mesh;
	Geometry::MeshData::Face marker;
	marker.indices.push_back(42);
	mesh.faces.push_back(marker);
	EXPECT_EQ(QuickHull::build(pts, mesh), ERR_CANT_CREATE);
	ASSERT_EQ(mesh.faces.size(), 1);
	EXPECT_EQ(mesh.faces[0].indices[0], 42);
	EXPECT_EQ(mesh.vertices.size(), 0);
}

TEST(QuickHull, StepLimitLeavesTheStartingTetrahedron) {
	Vector<Vector3> pts;
	pts.push_back(Vector3(0, 0, 0));
	pts.push_back(Vector3(4, 0, 0));
	pts.push_back(Vector3(0, 4, 0));
	pts.push_back(Vector3(0, 0, 4));
	pts.push_back(Vector3(3, 3, 3)); // outside the tetrahedron
	QuickHull::debug_stop_after = 0;
	Geometry::MeshData partial;
	Error err = QuickHull::build(pts, partial);
	QuickHull::debug_stop_after = 0xFFFFFFFF;
	ASSERT_EQ(err, OK);
	EXPECT_EQ(partial.faces.size(), 4);
	EXPECT_EQ(partial.edges.size(), 6);

	Geometry::MeshData full;
	ASSERT_EQ(QuickHull::build(pts, full), OK);
	EXPECT_EQ(full.faces.size(), 6);
	check_hull(pts, full);
}

TEST(QuickHull, RandomCloudsGiveClosedConvexOutwardHulls) {
	std::mt19937 rng(41);
	std::uniform_real_distribution<float> d(-5, 5);
	for (int n = 0; n < 12; n++) {
		Vector<Vector3> pts;
		int count = 20 + n * 40;
		for (int i = 0; i < count; i++) {
			Vector3 p(d(rng), d(rng), d(rng));
			if (n % 2 == 1)
				p = p.normalized() * 5; // every point on a sphere: all are corners
			pts.push_back(p);
		}
		Geometry::MeshData mesh;
		ASSERT_EQ(QuickHull::build(pts, mesh), OK) << n;
		check_hull(pts, mesh);
	}
}

TEST(QuickHull, CloudsWithCoplanarAndCollinearPoints) {
	// Regular solids whose sides hold many points: grids, edge midpoints,
	// cylinders with centred caps. Their hulls close with merged polygon faces.
	std::vector<Vector<Vector3>> clouds;
	for (int k = 2; k <= 4; k++) {
		Vector<Vector3> grid;
		for (int i = 0; i < k * k * k; i++)
			grid.push_back(Vector3(i % k, (i / k) % k, i / (k * k)));
		clouds.push_back(grid);
	}
	Vector<Vector3> cylinder;
	for (int i = 0; i < 32; i++) {
		float a = i * 6.2831853f / 32;
		cylinder.push_back(Vector3(cosf(a) * 3, -1, sinf(a) * 3));
		cylinder.push_back(Vector3(cosf(a) * 3, 1, sinf(a) * 3));
	}
	cylinder.push_back(Vector3(0, -1, 0));
	cylinder.push_back(Vector3(0, 1, 0));
	clouds.push_back(cylinder);
	for (const Vector<Vector3> &pts : clouds) {
		Geometry::MeshData mesh;
		ASSERT_EQ(QuickHull::build(pts, mesh), OK);
		check_hull(pts, mesh);
	}
	Geometry::MeshData grid_mesh;
	ASSERT_EQ(QuickHull::build(clouds[1], grid_mesh), OK);
	EXPECT_EQ(grid_mesh.faces.size(), 6);

	// Three corners in line along an edge of the hull: the apex (2, 0, -1) is in
	// line with the edge from (2, 0, 0) to (2, 0, 2), and no face of zero area
	// may be built on it.
	const float in_line[9][3] = { { 0, 2, -2 }, { 2, 0, 0 }, { -1, 2, 2 }, { 2, 0, -1 }, { -2, 0, 0 }, { 2, 0, 2 }, { -2, 0, -1 }, { -1, -1, 1 }, { 0, 0, 0 } };
	Vector<Vector3> line_pts;
	for (const float *p : in_line)
		line_pts.push_back(Vector3(p[0], p[1], p[2]));
	Geometry::MeshData line_mesh;
	ASSERT_EQ(QuickHull::build(line_pts, line_mesh), OK);
	check_hull(line_pts, line_mesh);

	// Random lattice clouds: exactly coplanar points can leave a corner inside a
	// merged face (reported while merging), but the hull still holds every
	// point and faces outward, and no face is left without a normal.
	std::mt19937 rng(43);
	std::uniform_int_distribution<int> d(-3, 3);
	ReportCapture capture;
	for (int n = 0; n < 20; n++) {
		Vector<Vector3> pts;
		for (int i = 0; i < 40; i++)
			pts.push_back(Vector3(d(rng), d(rng), d(rng)));
		Geometry::MeshData mesh;
		ASSERT_EQ(QuickHull::build(pts, mesh), OK) << n;
		check_contains(pts, mesh);
		for (int f = 0; f < mesh.faces.size(); f++)
			EXPECT_NEAR(mesh.faces[f].plane.normal.length(), 1, 1e-5) << n << " face " << f;
	}
}

TEST(QuickHull, CornersMatchQhull) {
	if (access("/usr/bin/qconvex", X_OK) != 0)
		GTEST_SKIP() << "qconvex (qhull-bin) is not installed";

	std::mt19937 rng(51);
	std::uniform_real_distribution<float> d(-1, 1);
	for (int n = 0; n < 3; n++) {
		Vector<Vector3> pts;
		for (int i = 0; i < 300; i++)
			pts.push_back(Vector3(d(rng), d(rng), d(rng)));

		TempFolder folder("tarvo-hull");
		const std::string path = folder.at("points");
		FILE *f = fopen(path.c_str(), "w");
		ASSERT_NE(f, nullptr);
		fprintf(f, "3\n%d\n", pts.size());
		for (int i = 0; i < pts.size(); i++)
			fprintf(f, "%.9g %.9g %.9g\n", pts[i].x, pts[i].y, pts[i].z);
		fclose(f);

		PeerOptions options;
		options.input = folder.read("points");
		const PeerResult qconvex = run_peer({ "/usr/bin/qconvex", "Fx" }, options);
		std::istringstream p(qconvex.out);
		int count = 0;
		ASSERT_TRUE(bool(p >> count)) << qconvex.err;
		std::set<int> theirs;
		for (int i = 0; i < count; i++) {
			int idx;
			ASSERT_TRUE(bool(p >> idx));
			theirs.insert(idx);
		}

		Geometry::MeshData mesh;
		ASSERT_EQ(QuickHull::build(pts, mesh), OK);
		std::set<int> ours;
		for (int fi = 0; fi < mesh.faces.size(); fi++) {
			for (int i = 0; i < mesh.faces[fi].indices.size(); i++)
				ours.insert(mesh.faces[fi].indices[i]);
		}
		EXPECT_EQ(ours, theirs) << n;
	}
}

TEST(QuickHull, CloudsOnACoarseGridMergeWithoutTouchingFreedFaces) {
	// Points snapped to a 0.25 grid: many coincide and many faces are
	// coplanar, so merged rings come out degenerate; no edge may be left
	// pointing at a face the merging freed (the sanitizer build reads it).
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> u(-1, 1);
	for (int round = 0; round < 24; round++) {
		Vector<Vector3> pts;
		int n = 4 + rng() % 2000;
		for (int i = 0; i < n; i++) {
			Vector3 p(u(rng), u(rng), u(rng));
			pts.push_back(Vector3(Math::stepify(p.x, 0.25), Math::stepify(p.y, 0.25), Math::stepify(p.z, 0.25)));
		}
		Geometry::MeshData mesh;
		ASSERT_EQ(QuickHull::build(pts, mesh), OK) << "round " << round;
		EXPECT_GE(mesh.faces.size(), 4) << "round " << round;
		for (int f = 0; f < mesh.faces.size(); f++)
			EXPECT_GE(mesh.faces[f].indices.size(), 3) << "round " << round << " face " << f;
	}
}

TEST(QuickHull, HullsMatchTheirDigestsBitForBit) {
	for (const GoldenCloud &cloud : golden_clouds) {
		Vector<Vector3> pts = golden_points(cloud);
		Geometry::MeshData mesh;
		ReportCapture capture;
		Error err = QuickHull::build(pts, mesh);
		EXPECT_EQ(err, OK) << cloud.name;
		EXPECT_EQ(mesh.faces.size(), cloud.faces) << cloud.name;
		EXPECT_EQ(mesh.edges.size(), cloud.edges) << cloud.name;
		EXPECT_EQ(golden_digest(err, mesh), cloud.digest) << cloud.name;
		ASSERT_EQ((int)capture.count(), cloud.merge_reports) << cloud.name;
		for (const Report &r : capture.reports) {
			EXPECT_EQ(r.function, "build") << cloud.name;
			EXPECT_EQ(r.error, "Condition ' O==E ' is true. Continuing..:") << cloud.name;
		}
	}
}
