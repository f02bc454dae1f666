// SurfaceTool over the recording visual server. One table of small meshes (a
// quad, a cube with shared corners, a degenerate triangle, a strip turned into
// triangles) goes through index (against a brute-force merge), deindex (its
// inverse), flat and smooth normals and tangents. Then the building rules,
// commit's arrays (and its report when the pool has no room for one), surfaces
// read back (also moved by a transform) and hostile surfaces, which are
// refused before anything is read.
#include <gtest/gtest.h>

#include <meshoptimizer.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/register_scene_types.h"
#include "scene/resources/surface_tool.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/full_pool.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

// Each test runs against one shared set of recording servers, so the call log is emptied before
// and after it, and the canned answers are dropped at the end. Without that, a surface stored by
// one test could be read back by the next, and committed() could return arrays which the running
// test never added.
class SurfaceToolTest : public testing::Test {
protected:
	void SetUp() override {
		// Registration comes first and the log is cleared after it, so whatever it records is not
		// counted as a call of the test. SetUp runs for each test, so the registration has to bear
		// being repeated.
		register_scene_types();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}

	/* The arrays of the last surface added on the double. */
	Array committed() {
		const std::vector<RecordedCall> &calls = scene_servers()->visual.rec.calls;
		// Walks from the newest call backwards. The condition tests i before lowering it, so the
		// unsigned counter ends at 0 without wrapping, and an empty log skips the loop.
		for (size_t i = calls.size(); i-- > 0;) {
			if (calls[i].name == "mesh_add_surface")
				return calls[i].args[2];
		}
		// ADD_FAILURE marks the test as failed but lets the function go on to return a value; the
		// fatal FAIL() works only in functions returning void.
		ADD_FAILURE() << "no surface added";
		return Array();
	}
	/* A mesh on the double whose surface 0 answers p_arrays. */
	Ref<Mesh> stored(const Array &p_arrays, Mesh::PrimitiveType p_primitive = Mesh::PRIMITIVE_TRIANGLES) {
		// The single vertex only makes surface 0 exist on the Mesh; what is read from it comes
		// from the answers below. These are keyed by the call's name and not by the mesh, so a
		// later stored() replaces what earlier meshes answer.
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(p_primitive, vertex_arrays({ Vector3() }));
		scene_servers()->visual.rec.answers["mesh_get_surface_arrays"] = p_arrays;
		scene_servers()->visual.rec.answers["mesh_surface_get_primitive_type"] = p_primitive;
		return mesh;
	}
};

struct Corner {
	Vector3 position;
	Vector2 uv;
};

struct SmallMesh {
	const char *name;
	std::vector<Corner> corners; // consecutive triangles
};

std::vector<SmallMesh> small_meshes() {
	std::vector<SmallMesh> out;
	// Six corners with two repeats: (0, 0, 0) and (1, 1, 0) come back with the same uv, so the
	// merge must give 4 vertices and the indices 0, 1, 2, 0, 2, 3.
	out.push_back({ "quad", { { Vector3(0, 0, 0), Vector2(0, 0) }, { Vector3(1, 0, 0), Vector2(1, 0) }, { Vector3(1, 1, 0), Vector2(1, 1) }, { Vector3(0, 0, 0), Vector2(0, 0) }, { Vector3(1, 1, 0), Vector2(1, 1) }, { Vector3(0, 1, 0), Vector2(0, 1) } } });

	// A cube whose faces share their corners (same position and uv from the corner's own coordinates).
	SmallMesh cube = { "cube", {} };
	// Corner numbers are three bits: bit 0 chooses the sign of x, bit 1 of y and bit 2 of z.
	// Corner 5 is binary 101, so its position is (1, -1, 1) and its uv (1.5, -1.25).
	const int faces[6][4] = { { 0, 1, 3, 2 }, { 4, 6, 7, 5 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 5, 7, 3 } };
	auto corner = [](int p_c) {
		Vector3 p((p_c & 1) ? 1 : -1, (p_c & 2) ? 1 : -1, (p_c & 4) ? 1 : -1);
		return Corner{ p, Vector2(p.x + p.z * 0.5f, p.y - p.z * 0.25f) };
	};
	for (const auto &f : faces) {
		// Cuts the face along the diagonal from its first to its third corner. Six faces of six
		// corners make 36 entries over 8 distinct vertices.
		for (int k : { 0, 1, 2, 0, 2, 3 })
			cube.corners.push_back(corner(f[k]));
	}
	out.push_back(cube);

	// The three points lie on one line, so the face has no area and no normal of its own, while
	// its uvs do span an area. The tangent step must still give unit tangents here.
	out.push_back({ "degenerate", { { Vector3(0, 0, 0), Vector2(0, 0) }, { Vector3(1, 1, 1), Vector2(1, 0) }, { Vector3(2, 2, 2), Vector2(0, 1) } } });

	// A strip of 6 points as the 4 triangles it stands for, every second one turned to keep the winding.
	SmallMesh strip = { "strip", {} };
	std::vector<Corner> points;
	// The integer division puts two points in each column, and i % 3 bends the strip out of its
	// plane so that the faces differ. Point 5 lies at (2, 1, 0.5) with uv (1, 1).
	for (int i = 0; i < 6; i++)
		points.push_back({ Vector3(i / 2, (i % 2) * 1.0f, (i % 3) * 0.25f), Vector2(i / 2 * 0.5f, (float)(i % 2)) });
	for (int i = 0; i + 2 < 6; i++) {
		// The triangles come out as points 0 1 2, then 2 1 3, then 2 3 4, then 4 3 5. Without the
		// swap the odd ones would face the other way and pull smoothed normals against each other.
		if (i % 2 == 0)
			strip.corners.insert(strip.corners.end(), { points[i], points[i + 1], points[i + 2] });
		else
			strip.corners.insert(strip.corners.end(), { points[i + 1], points[i], points[i + 2] });
	}
	out.push_back(strip);
	return out;
}

// The order matters: the first vertex fixes which attributes the tool accepts, so the normal and
// the uv must be given before it. A value stays pending until it is replaced, which is why one
// add_normal serves every corner while the uv is set anew each time.
void build(SurfaceTool &p_tool, const SmallMesh &p_mesh, bool p_with_normals, bool p_smooth = false) {
	p_tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	if (p_smooth)
		p_tool.add_smooth_group(true);
	if (p_with_normals)
		p_tool.add_normal(Vector3(0, 0, 1));
	for (const Corner &c : p_mesh.corners) {
		p_tool.add_uv(c.uv);
		p_tool.add_vertex(c.position);
	}
}

::testing::AssertionResult near(const Vector3 &p_a, const Vector3 &p_b) {
	// The tolerance is an absolute distance, suited to the unit-sized values used here. A NaN
	// component makes the comparison false and so counts as a mismatch.
	if ((p_a - p_b).length() < 1e-5)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ") is not (" << p_b.x << ", " << p_b.y << ", " << p_b.z << ")";
}

// The operand order sets the side: a triangle that runs clockwise when seen from the front gets a
// normal towards the viewer. For (0, 0, 0), (1, 0, 0), (1, 1, 0) it is (-1, -1, 0) x (-1, 0, 0) =
// (0, 0, -1), the opposite of the usual (b - a) x (c - a).
Vector3 face_normal(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	return (p_a - p_c).cross(p_a - p_b).normalized();
}

} // namespace

// Separate tools are used for the merge, for normals and for tangents, since each step rewrites
// the tool's own arrays. The merge works on vertices with one constant normal, so only position
// and uv decide which of them are equal.
TEST_F(SurfaceToolTest, SmallMeshesThroughEveryProcessingStep) {
	for (const SmallMesh &mesh : small_meshes()) {
		SCOPED_TRACE(mesh.name);
		Ref<SurfaceTool> tool = memnew(SurfaceTool);
		build(**tool, mesh, true);
		// Held by value, because index() and deindex() replace the array and the round trip is
		// compared with this state at the end.
		const Vector<SurfaceTool::Vertex> original = tool->get_vertex_array();

		// index: the unique vertices in order of first appearance, each index the first equal one.
		std::vector<SurfaceTool::Vertex> unique;
		std::vector<int> expected;
		for (int i = 0; i < original.size(); i++) {
			// A linear search with operator== and no hashing, so the expectation does not lean on
			// the hash that index() depends on. Reaching unique.size() means a new vertex, which
			// then takes that very position as its number.
			size_t at = 0;
			while (at < unique.size() && !(unique[at] == original[i]))
				at++;
			if (at == unique.size())
				unique.push_back(original[i]);
			expected.push_back((int)at);
		}
		tool->index();
		// Fatal on purpose: the loop below indexes the tool's array up to unique.size() and would
		// run past its end if the counts differed.
		ASSERT_EQ(tool->get_vertex_array().size(), (int)unique.size());
		for (size_t i = 0; i < unique.size(); i++)
			EXPECT_TRUE(tool->get_vertex_array()[i] == unique[i]) << i;
		std::vector<int> indices(tool->get_index_array().ptr(), tool->get_index_array().ptr() + tool->get_index_array().size());
		EXPECT_EQ(indices, expected);
		EXPECT_TRUE(tool->get_format() & Mesh::ARRAY_FORMAT_INDEX);

		// Writing out the vertex behind each index must restore the corners in their first order,
		// repeats included, and drop the indices together with the format bit.
		tool->deindex();
		ASSERT_EQ(tool->get_vertex_array().size(), original.size());
		for (int i = 0; i < original.size(); i++)
			EXPECT_TRUE(tool->get_vertex_array()[i] == original[i]) << i;
		EXPECT_EQ(tool->get_index_array().size(), 0);
		EXPECT_FALSE(tool->get_format() & Mesh::ARRAY_FORMAT_INDEX);

		for (bool smooth : { false, true }) {
			SCOPED_TRACE(smooth ? "smooth" : "flat");
			SurfaceTool normals;
			// Built without normals, so every normal read below was generated and none is left
			// over from the input.
			build(normals, mesh, false, smooth);
			normals.index(); // comes back indexed
			normals.generate_normals();
			EXPECT_TRUE(normals.get_format() & Mesh::ARRAY_FORMAT_NORMAL);
			// One index per corner is expected, whatever number of vertices remains: flat faces
			// need their own copies of a shared corner, smoothed ones can share it.
			EXPECT_EQ(normals.get_index_array().size(), (int)mesh.corners.size());
			const Vector<SurfaceTool::Vertex> &v = normals.get_vertex_array();
			const Vector<int> &ix = normals.get_index_array();
			for (int t = 0; t < ix.size(); t += 3) {
				Vector3 face = face_normal(v[ix[t]].vertex, v[ix[t + 1]].vertex, v[ix[t + 2]].vertex);
				// Uses the raw cross product, since a normalized vector no longer tells the area.
				// Comparing with exactly 0 works because the degenerate mesh has small whole
				// coordinates: (-2, -2, -2) x (-1, -1, -1) cancels without rounding.
				bool degenerate = (v[ix[t]].vertex - v[ix[t + 2]].vertex).cross(v[ix[t]].vertex - v[ix[t + 1]].vertex).length() == 0;
				for (int k = 0; k < 3; k++) {
					const Vector3 &n = v[ix[t + k]].normal;
					// A flat face without area has to end up with the zero vector and not with NaN
					// from dividing by its length. With smoothing on, a degenerate face is skipped
					// without a check.
					if (degenerate && !smooth) {
						EXPECT_EQ(n, Vector3());
						continue;
					}
					if (degenerate)
						continue;
					EXPECT_NEAR(n.length(), 1, 1e-6);
					// A smoothed normal matches none of its faces exactly, so only a lower bound
					// is tested. Where three perpendicular cube faces meet, an even mean has a dot
					// product of about 0.58 with each of them, well above 0.1.
					if (smooth)
						EXPECT_GT(n.dot(face), 0.1f) << t; // leans towards each of its faces
					else
						EXPECT_TRUE(near(n, face)) << t;
				}
			}
		}

		SurfaceTool tangents;
		build(tangents, mesh, false);
		// Tangents need both uvs and normals, so the normals are made first. Indexing in between
		// makes the tangent step work on shared vertices, and the later deindex() puts the corners
		// back in threes for the loop below.
		tangents.generate_normals();
		tangents.index();
		tangents.generate_tangents();
		EXPECT_TRUE(tangents.get_format() & Mesh::ARRAY_FORMAT_TANGENT);
		tangents.deindex();
		const Vector<SurfaceTool::Vertex> &v = tangents.get_vertex_array();
		for (int i = 0; i + 2 < v.size(); i += 3) {
			Vector2 d1 = v[i + 1].uv - v[i].uv, d2 = v[i + 2].uv - v[i].uv;
			// Twice the signed area of the triangle in uv space; it turns negative when the uvs
			// are mirrored. The quad's first triangle has d1 = (1, 0) and d2 = (1, 1), which gives
			// 1.
			float uv_area = d1.x * d2.y - d2.x * d1.y;
			Vector3 geometric = (v[i + 1].vertex - v[i].vertex).cross(v[i + 2].vertex - v[i].vertex);
			for (int k = 0; k < 3; k++) {
				const SurfaceTool::Vertex &c = v[i + k];
				EXPECT_NEAR(c.tangent.length(), 1, 1e-5) << i + k;
				EXPECT_NEAR(c.tangent.dot(c.normal), 0, 1e-5) << i + k;
				// Shows whether the binormal points along normal x tangent or against it, the same
				// sign that commit stores as the tangent's fourth float.
				float side = c.binormal.dot(c.normal.cross(c.tangent));
				// The sign is only defined when both areas differ from zero, so the degenerate
				// mesh is checked for length and right angle alone.
				if (geometric.length() > 0 && uv_area != 0) {
					// The quad's first triangle has uv_area 1 and geometric (0, 0, 1), while its
					// generated normal is (0, 0, -1). Both comparisons on the right are false,
					// hence equal, so side must be negative: normal x tangent is (0, -1, 0) and
					// the binormal (0, 1, 0).
					EXPECT_EQ(side < 0, (uv_area < 0) == (geometric.dot(c.normal) > 0)) << i + k;
				}
			}
		}
	}
}

TEST_F(SurfaceToolTest, TangentSignFollowsMirroredUVs) {
	for (float mirror : { 1.0f, -1.0f }) {
		SurfaceTool tool;
		tool.begin(Mesh::PRIMITIVE_TRIANGLES);
		tool.add_normal(Vector3(0, 0, 1));
		const Vector3 p[3] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) };
		for (const Vector3 &q : p) {
			// With mirror -1 the u axis runs towards -x, so the tangent becomes (-1, 0, 0). Then
			// normal x tangent is (0, -1, 0) while v still grows along +y, which gives the sign
			// -1.
			tool.add_uv(Vector2(q.x * mirror, q.y));
			tool.add_vertex(q);
		}
		tool.generate_tangents();
		tool.commit();
		DVector<real_t> t = committed()[Mesh::ARRAY_TANGENT];
		// Three vertices of four floats each: the direction and then the sign. The check is fatal
		// because the loop reads up to t[11].
		ASSERT_EQ(t.size(), 12);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(t[i * 4], mirror, 1e-6);
			EXPECT_NEAR(t[i * 4 + 1], 0, 1e-6);
			EXPECT_EQ(t[i * 4 + 3], mirror);
		}
	}
	SurfaceTool missing;
	missing.begin(Mesh::PRIMITIVE_TRIANGLES);
	missing.add_vertex(Vector3());
	ReportCapture reports;
	missing.generate_tangents(); // the uv check comes first, although normals are missing too
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' !(format&Mesh::ARRAY_FORMAT_TEX_UV) ' is true.");
}

// The vertex hash is djb2 over the fields' stored bytes in their order.
TEST_F(SurfaceToolTest, VertexHashIsDjb2OverTheStoredBytes) {
	SurfaceTool::Vertex v;
	// The values include a tiny number, a negative zero and a NaN, whose bytes would be lost by a
	// hash that rounded, compared or converted the floats.
	v.vertex = Vector3(1.5f, -2, 1e-20f);
	v.normal = Vector3(0, -0.0f, 1);
	v.binormal = Vector3(0.25f, 3, -7);
	v.tangent = Vector3(NAN, 9, 10);
	v.uv = Vector2(0.1f, 0.2f);
	v.uv2 = Vector2(-1, 1);
	v.color = Color(0.3f, 0.4f, 0.5f, 0.6f);
	// Empty bone and weight lists must add nothing to the hash; with four entries each, they are
	// fed after the fixed fields.
	for (int bones : { 0, 4 }) {
		v.bones.clear();
		v.weights.clear();
		for (int i = 0; i < bones; i++) {
			v.bones.push_back(i * 100 + 7);
			v.weights.push_back(i * 0.25f);
		}
		std::vector<uint8_t> bytes;
		auto feed = [&](const void *p_data, size_t p_size) { bytes.insert(bytes.end(), (const uint8_t *)p_data, (const uint8_t *)p_data + p_size); };
		// The sizes rely on 4-byte floats lying without gaps: 12 bytes for a Vector3, 8 for a
		// Vector2, 16 for a Color. The order of these calls is part of the expectation, since each
		// step multiplies what came before.
		feed(&v.vertex, 12);
		feed(&v.normal, 12);
		feed(&v.binormal, 12);
		feed(&v.tangent, 12);
		feed(&v.uv, 8);
		feed(&v.uv2, 8);
		feed(&v.color, 16);
		feed(v.bones.ptr(), 4 * v.bones.size());
		feed(v.weights.ptr(), 4 * v.weights.size());
		// The unsigned 32-bit type makes the overflow wrap around as the hash needs. Starting from
		// 5381, a first byte of 0 gives 177573.
		uint32_t h = 5381;
		for (uint8_t b : bytes)
			h = h * 33 + b;
		EXPECT_EQ(SurfaceTool::VertexHasher::hash(v), h) << bones;
	}
	SurfaceTool::Vertex plus, minus;
	// Only the sign bit differs: operator== treats the two zeros as equal, but their stored bytes
	// do not match. A merge that looks up by hash therefore keeps such vertices apart.
	minus.vertex.x = -0.0f;
	EXPECT_TRUE(plus == minus);
	EXPECT_NE(SurfaceTool::VertexHasher::hash(plus), SurfaceTool::VertexHasher::hash(minus));
}

// The merge beside meshoptimizer's vertex remap over the same vertices as raw
// records: the same unique vertices, numbered in the same order.
TEST_F(SurfaceToolTest, IndexAgreesWithMeshoptimizer) {
	// 12 + 12 + 8 bytes leave no padding between or after the fields. That matters because
	// meshoptimizer compares whole records byte by byte, and stray padding bytes would split equal
	// vertices.
	struct Raw {
		Vector3 position;
		Vector3 normal;
		Vector2 uv;
	};
	std::vector<Raw> raw;
	uint32_t seed = 7;
	auto next = [&seed]() {
		// A fixed seed gives the same vertices on each run, and the top byte is reduced to 0 to 4.
		// That allows at most 5 * 5 * 2 * 5 = 250 different records among 3000. No value is
		// negative, so no negative zero can make byte equality and operator== disagree.
		seed = seed * 1664525u + 1013904223u;
		return (int)(seed >> 24) % 5; // few distinct values: many repeats
	};
	for (int i = 0; i < 3000; i++)
		raw.push_back({ Vector3(next(), next() * 0.5f, 1), Vector3(0, next() % 2, 1), Vector2(next() * 0.25f, 0) });

	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	for (const Raw &r : raw) {
		tool.add_normal(r.normal);
		tool.add_uv(r.uv);
		tool.add_vertex(r.position);
	}
	tool.index();

	std::vector<unsigned int> remap(raw.size());
	// With no index buffer given, the records are taken as a plain list and the index count equals
	// the vertex count. Numbers are handed out in order of first appearance, so remap can be
	// compared entry by entry without sorting.
	size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, raw.size(), raw.data(), raw.size(), sizeof(Raw));
	ASSERT_EQ(tool.get_vertex_array().size(), (int)unique);
	for (size_t i = 0; i < raw.size(); i++)
		ASSERT_EQ(tool.get_index_array()[i], (int)remap[i]) << i;
}

TEST_F(SurfaceToolTest, IndexingEdgeCases) {
	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	const Vector3 P(0, 0, 0), Q(1, 0, 0), R(0, 1, 0), S(1, 1, 0);
	for (const Vector3 &p : { P, Q, R, R, Q, S })
		tool.add_vertex(p);
	tool.index();
	EXPECT_EQ(tool.get_vertex_array().size(), 4);
	std::vector<int> indices(tool.get_index_array().ptr(), tool.get_index_array().ptr() + 6);
	EXPECT_EQ(indices, (std::vector<int>{ 0, 1, 2, 2, 1, 3 }));
	// A second call must leave the result alone; merging again over the unique vertices would
	// replace the indices with 0, 1, 2, 3.
	tool.index(); // already indexed
	EXPECT_EQ(tool.get_vertex_array().size(), 4);

	// Equal positions with other normals, and +0.0 beside -0.0 (equal, but hashed apart: kept apart).
	SurfaceTool normals;
	normals.begin(Mesh::PRIMITIVE_POINTS);
	normals.add_normal(Vector3(0, 0, 1));
	normals.add_vertex(Vector3());
	normals.add_normal(Vector3(0, 1, 0));
	normals.add_vertex(Vector3());
	// The normal (0, 1, 0) is still pending, so this vertex differs from the one before only in
	// the sign of its zero x.
	normals.add_vertex(Vector3(-0.0f, 0, 0));
	normals.index();
	EXPECT_EQ(normals.get_vertex_array().size(), 3);

	// A bad index stops deindex where it is: the list rebuilt so far, indices and format kept.
	SurfaceTool bad;
	bad.begin(Mesh::PRIMITIVE_TRIANGLES);
	bad.add_vertex(P);
	bad.add_vertex(Q);
	// Index 1 is written out as Q and 7 then ends the walk, so 0 and -1 are not reached. That is
	// why exactly one report and one vertex are expected.
	for (int i : { 1, 7, 0, -1 })
		bad.add_index(i);
	ReportCapture reports;
	bad.deindex();
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Index E->get() out of size (varr.size()).");
	ASSERT_EQ(bad.get_vertex_array().size(), 1);
	EXPECT_EQ(bad.get_vertex_array()[0].vertex, Q);
	EXPECT_EQ(bad.get_index_array().size(), 4);
	EXPECT_TRUE(bad.get_format() & Mesh::ARRAY_FORMAT_INDEX);
}

// Covers which faces may share a normal: the group in force when a vertex is added decides it, not
// the position alone.
TEST_F(SurfaceToolTest, NormalsBySmoothGroup) {
	const Vector3 quad[6] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) };
	for (bool smooth : { false, true }) {
		SurfaceTool tool;
		tool.begin(Mesh::PRIMITIVE_TRIANGLES);
		if (smooth)
			tool.add_smooth_group(true);
		for (const Vector3 &p : quad)
			tool.add_vertex(p);
		tool.generate_normals();
		// Both triangles lie in one plane, so flat and smoothed normals agree. The negative z
		// follows from the winding, as in face_normal.
		for (int i = 0; i < 6; i++)
			EXPECT_TRUE(near(tool.get_vertex_array()[i].normal, Vector3(0, 0, -1))) << i;
	}

	// Faces with normals (0, 0, 1) and (1, 0, 0) sharing a corner, smoothed together; then a flat one.
	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	tool.add_smooth_group(true);
	// The two faces meet along the edge from (0, 0, 0) to (0, 1, 0). Adding their normals gives
	// (1, 0, 1), or 0.7071068 in x and z once normalized, while corners used by one face keep that
	// face's normal.
	for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0) })
		tool.add_vertex(p);
	tool.add_smooth_group(false);
	for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) })
		tool.add_vertex(p);
	PrintCapture printed;
	tool.generate_normals();
	// Vertex 6 is the first one added after smoothing was switched off. The group set at vertex 0
	// prints nothing.
	EXPECT_EQ(printed.lines, (std::vector<std::string>{ "SMOOTH AT 6: 0" }));
	const Vector<SurfaceTool::Vertex> &v = tool.get_vertex_array();
	EXPECT_TRUE(near(v[0].normal, Vector3(0.7071068, 0, 0.7071068)));
	EXPECT_TRUE(near(v[3].normal, Vector3(0.7071068, 0, 0.7071068)));
	EXPECT_TRUE(near(v[2].normal, Vector3(0, 0, 1)));
	EXPECT_TRUE(near(v[4].normal, Vector3(1, 0, 0)));
	EXPECT_TRUE(near(v[6].normal, Vector3(0, 0, 1))); // the same corner, not smoothed with the others

	// 7 vertices: the finished flat triangles keep their normals, the format gets no normal bit.
	SurfaceTool seven;
	seven.begin(Mesh::PRIMITIVE_TRIANGLES);
	// i / 6 is 0 for the first six corners and 1 for the last, which is thus a lone point at (0,
	// 0, 1) after two whole triangles.
	for (int i = 0; i < 7; i++)
		seven.add_vertex(quad[i % 6] + Vector3(0, 0, i / 6));
	ReportCapture reports;
	seven.generate_normals();
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' !v[1] ' is true.");
	EXPECT_TRUE(near(seven.get_vertex_array()[5].normal, Vector3(0, 0, -1)));
	EXPECT_FALSE(seven.get_format() & Mesh::ARRAY_FORMAT_NORMAL);

	SurfaceTool lines;
	lines.begin(Mesh::PRIMITIVE_LINES);
	lines.add_vertex(Vector3());
	lines.generate_normals();
	// The same capture still holds the report from the seven vertices, so only the latest one is
	// looked at.
	EXPECT_EQ(reports.last().error, "Condition ' primitive!=Mesh::PRIMITIVE_TRIANGLES ' is true.");
}

TEST_F(SurfaceToolTest, BuildingRulesAndTheirRefusals) {
	SurfaceTool tool;
	Vector<int> three;
	three.push_back(1);
	three.push_back(2);
	three.push_back(3);
	Vector<int> bones = three;
	// Four entries pass the size check, so the refusal of late bones comes from the format check
	// behind it.
	bones.push_back(4);
	// The rows share one tool and run in order, each on the state the previous ones left; moving a
	// row changes what is expected of those after it. A null report means that the step must
	// succeed silently.
	struct Row {
		const char *label;
		std::function<void()> op;
		const char *report;
	} rows[] = {
		{ "not begun", [&] { tool.add_vertex(Vector3()); }, "Condition ' !begun ' is true." },
		{ "fan not begun", [&] { tool.add_triangle_fan(vector3_array({ Vector3(), Vector3(), Vector3() })); }, "Condition ' !begun ' is true." },
		{ "begin", [&] { tool.begin(Mesh::PRIMITIVE_LINES); tool.add_color(Color(1, 0, 0)); tool.add_vertex(Vector3()); }, nullptr },
		{ "late normal", [&] { tool.add_normal(Vector3(1, 0, 0)); }, "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_NORMAL) ' is true." },
		{ "late tangent", [&] { tool.add_tangent(Plane()); }, "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_TANGENT) ' is true." },
		{ "late uv", [&] { tool.add_uv(Vector2()); }, "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_TEX_UV) ' is true." },
		{ "late uv2", [&] { tool.add_uv2(Vector2()); }, "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_TEX_UV2) ' is true." },
		{ "three bones", [&] { tool.add_bones(three); }, "Condition ' p_bones.size()!=4 ' is true." },
		{ "late bones", [&] { tool.add_bones(bones); }, "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_BONES) ' is true." },
		{ "three weights", [&] { tool.add_weights(Vector<float>()); }, "Condition ' p_weights.size()!=4 ' is true." },
		{ "colour again", [&] { tool.add_color(Color(0, 1, 0)); }, nullptr },
		{ "fan of lines", [&] { tool.add_triangle_fan(vector3_array({ Vector3(), Vector3(), Vector3() })); }, "Condition ' primitive!=Mesh::PRIMITIVE_TRIANGLES ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.label);
		ReportCapture reports;
		row.op();
		if (row.report) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
		} else
			EXPECT_TRUE(reports.empty());
	}
	// Takes the green left pending by the row that set the colour again, while the first vertex
	// keeps red. The refused attributes must have left no bit in the format and no array in the
	// commit.
	tool.add_vertex(Vector3(1, 1, 1));
	EXPECT_EQ(tool.get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_COLOR);
	tool.commit();
	Array a = committed();
	EXPECT_EQ(text_of(a), "[ Vector3Array( 0, 0, 0, 1, 1, 1 ), null, null, ColorArray( 1, 0, 0, 1, 0, 1, 0, 1 ), null, null, null, null, null ]");

	// clear keeps the pending values but not the format.
	tool.clear();
	tool.begin(Mesh::PRIMITIVE_POINTS);
	tool.add_vertex(Vector3());
	EXPECT_EQ(tool.get_vertex_array()[0].color, Color(0, 1, 0));
	// The pending green reaches the vertex, but no add_color came after begin, so the colour bit
	// stays off.
	EXPECT_EQ(tool.get_format(), Mesh::ARRAY_FORMAT_VERTEX);
}

TEST_F(SurfaceToolTest, TriangleFanAndCommittedSlots) {
	SurfaceTool fan;
	fan.begin(Mesh::PRIMITIVE_TRIANGLES);
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0));
	colors.push_back(Color(0, 1, 0));
	// Five points make three triangles, each from point 0 and two neighbours: 0 1 2, 0 2 3, 0 3 4.
	// The uv list is empty and there are only two colours, so the later points have none of their
	// own.
	fan.add_triangle_fan(vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(4, 0, 0) }), DVector<Vector2>(), colors);
	const Vector<SurfaceTool::Vertex> &v = fan.get_vertex_array();
	ASSERT_EQ(v.size(), 9);
	const int points[9] = { 0, 1, 2, 0, 2, 3, 0, 3, 4 };
	// A point without a colour takes the pending one. In the first triangle point 2 follows point
	// 1 and gets green; in the others point 0 has just set red again, so points 2, 3 and 4 get
	// red.
	const int color_of[9] = { 0, 1, 1, 0, 0, 0, 0, 0, 0 };
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(v[i].vertex.x, points[i]) << i;
		EXPECT_EQ(v[i].color, colors[color_of[i]]) << i;
	}
	EXPECT_EQ(fan.get_index_array().size(), 0);

	// Tangent signs from the binormal, bones as floats, indices; a second commit adds the same again.
	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	tool.add_normal(Vector3(0, 0, 1));
	tool.add_tangent(Plane(Vector3(1, 0, 0), -1));
	Vector<int> bones;
	for (int b : { 3, 7, 0, 1 })
		bones.push_back(b);
	tool.add_bones(bones);
	tool.add_vertex(Vector3());
	// The binormal is normal x tangent times the plane's d: (0, 0, 1) x (1, 0, 0) = (0, 1, 0),
	// turned round by -1.
	EXPECT_EQ(tool.get_vertex_array()[0].binormal, Vector3(0, -1, 0));
	tool.add_tangent(Plane(Vector3(0, 0, 1), -1)); // parallel to the normal: no binormal, sign 1
	tool.add_vertex(Vector3());
	tool.add_index(1);
	tool.add_index(0);
	Ref<Material> material = memnew(FixedMaterial);
	tool.set_material(material);
	Ref<Mesh> mesh = tool.commit();
	Array a = committed();
	EXPECT_EQ(text_of(a[Mesh::ARRAY_TANGENT]), "FloatArray( 1, 0, 0, -1, 0, 0, 1, 1 )");
	EXPECT_EQ(text_of(a[Mesh::ARRAY_BONES]), "FloatArray( 3, 7, 0, 1, 3, 7, 0, 1 )");
	EXPECT_EQ(text_of(a[Mesh::ARRAY_INDEX]), "IntArray( 1, 0 )");
	EXPECT_EQ(mesh->surface_get_material(0), material);
	// Given a mesh, commit appends a surface to it and returns that same mesh. The tool keeps its
	// arrays and material, so both surfaces are alike.
	EXPECT_EQ(tool.commit(mesh), mesh);
	EXPECT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(mesh->surface_get_material(1), material);

	// An index format without indices: reported, the slot left out, the surface added all the same.
	SurfaceTool unindexed;
	unindexed.begin(Mesh::PRIMITIVE_POINTS);
	unindexed.index(); // no vertex: only the format bit
	unindexed.add_vertex(Vector3());
	ReportCapture reports;
	unindexed.commit();
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' index_array.size() ==0 ' is true. Continuing..:" }));
	EXPECT_EQ(committed()[Mesh::ARRAY_INDEX].get_type(), Variant::NIL);

	SurfaceTool none;
	none.begin(Mesh::PRIMITIVE_POINTS);
	none.add_index(3);
	Ref<Mesh> empty = none.commit(); // no vertex: the mesh as it is
	EXPECT_EQ(empty->get_surface_count(), 0);
}

TEST_F(SurfaceToolTest, CommitReportsAFullPool) {
	// A slot whose array finds no room in the pool: commit reports and adds
	// no surface; with room again the same tool commits.
	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	tool.add_normal(Vector3(0, 0, 1));
	for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) })
		tool.add_vertex(p);
	// Adds the third array, so a commit needs room for positions, normals and indices, which the
	// rows below make fail one after the other.
	tool.index();
	ASSERT_EQ(tool.get_index_array().size(), 3);
	const struct {
		const char *fails;
		size_t spare; // the slots before it find room
	} rows[] = { { "positions", 0 }, { "normals", 1 }, { "indices", 2 } };
	Ref<Mesh> mesh = memnew(Mesh);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.fails);
		// Empties the log so that the search for mesh_add_surface below covers this row's commit
		// alone.
		scene_servers()->clear_calls();
		{
			// The inner scope gives the room back before the next row and before the final commit.
			// The count of held blocks shows that the pool really was filled, as the test would
			// otherwise prove nothing.
			FullPool full(row.spare);
			ASSERT_GT(full.held.size(), 1000u);
			ReportCapture reports;
			// The mesh is returned on failure too, so the return value does not tell whether a
			// surface was added; the report and the surface count do.
			EXPECT_EQ(tool.commit(mesh), mesh);
			EXPECT_FALSE(reports.empty());
		}
		EXPECT_EQ(mesh->get_surface_count(), 0);
		for (const RecordedCall &call : scene_servers()->visual.rec.calls)
			EXPECT_NE(call.name, "mesh_add_surface");
	}
	ReportCapture reports;
	// Succeeds on the same tool without rebuilding it, which shows that the three failed commits
	// left its vertices and indices whole.
	EXPECT_EQ(tool.commit(mesh), mesh);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(mesh->get_surface_count(), 1);
	Array a = committed();
	EXPECT_EQ(text_of(a[Mesh::ARRAY_VERTEX]), "Vector3Array( 0, 0, 0, 1, 0, 0, 0, 1, 0 )");
	EXPECT_EQ(text_of(a[Mesh::ARRAY_NORMAL]), "Vector3Array( 0, 0, 1, 0, 0, 1, 0, 0, 1 )");
	EXPECT_EQ(text_of(a[Mesh::ARRAY_INDEX]), "IntArray( 0, 1, 2 )");
}

TEST_F(SurfaceToolTest, ReadingSurfacesBack) {
	Array arrays = vertex_arrays({ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) });
	arrays[Mesh::ARRAY_NORMAL] = vector3_array({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	DVector<real_t> tangents;
	// Four floats per vertex: direction and sign. The first two vertices have a binormal to carry
	// their sign; the third has none.
	for (float t : { 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, -1.0f })
		tangents.push_back(t); // the last is parallel to its normal
	arrays[Mesh::ARRAY_TANGENT] = tangents;
	DVector<real_t> bones;
	// Writes each value three times in a row, so the vertices read 3 3 3 7, then 7 7 0 0, then 0 1
	// 1 1. As all three differ, a wrong stride or offset would show up.
	for (float b : { 3.0f, 7.0f, 0.0f, 1.0f })
		for (int i = 0; i < 3; i++)
			bones.push_back(b);
	arrays[Mesh::ARRAY_BONES] = bones;
	DVector<int> indices;
	for (int i : { 0, 1, 2 })
		indices.push_back(i);
	arrays[Mesh::ARRAY_INDEX] = indices;
	Ref<Mesh> mesh = stored(arrays);
	Ref<Material> material = memnew(FixedMaterial);
	mesh->surface_set_material(0, material);

	SurfaceTool tool;
	tool.create_from(mesh, 0);
	EXPECT_EQ(tool.get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(tool.get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TANGENT | Mesh::ARRAY_FORMAT_BONES | Mesh::ARRAY_FORMAT_INDEX);
	ASSERT_EQ(tool.get_vertex_array().size(), 3);
	EXPECT_EQ(tool.get_vertex_array()[0].bones.size(), 4);
	Ref<Mesh> again = tool.commit();
	Array back = committed();
	// Only the last sign changes, from -1 to 1: normal and tangent are both (0, 0, 1), their cross
	// product is zero, and the sign cannot be worked out again.
	EXPECT_EQ(text_of(back[Mesh::ARRAY_TANGENT]), "FloatArray( 1, 0, 0, -1, 0, 1, 0, 1, 0, 0, 1, 1 )");
	EXPECT_EQ(text_of(back[Mesh::ARRAY_BONES]), text_of(bones));
	EXPECT_EQ(text_of(back[Mesh::ARRAY_INDEX]), "IntArray( 0, 1, 2 )");
	EXPECT_EQ(again->surface_get_material(0), material); // the surface's material came along

	// Appended twice, moved and scaled by 2: positions moved, directions scaled, indices offset.
	SurfaceTool appended;
	Transform xform(Matrix3(Vector3(0, 1, 0), Math_PI / 2).scaled(Vector3(2, 2, 2)), Vector3(10, 0, 0));
	PrintCapture printed;
	// No begin() is needed first; appending to a fresh tool sets it up. The second append adds the
	// 3 vertices already there to its indices, turning 0, 1, 2 into 3, 4, 5.
	appended.append_from(mesh, 0, xform);
	appended.append_from(mesh, 0, Transform());
	EXPECT_TRUE(printed.lines.empty());
	const Vector<SurfaceTool::Vertex> &v = appended.get_vertex_array();
	ASSERT_EQ(v.size(), 6);
	EXPECT_TRUE(near(v[0].vertex, xform.xform(Vector3(1, 0, 0))));
	EXPECT_TRUE(near(v[0].normal, xform.basis.xform(Vector3(0, 0, 1))));
	// Directions go through the basis without the origin and are not normalized again, so the
	// scale of 2 stays in their length.
	EXPECT_NEAR(v[0].normal.length(), 2, 1e-5);
	EXPECT_EQ(v[3].vertex, Vector3(1, 0, 0));
	std::vector<int> ix(appended.get_index_array().ptr(), appended.get_index_array().ptr() + appended.get_index_array().size());
	EXPECT_EQ(ix, (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
	EXPECT_TRUE(appended.get_index_array().size() % 3 == 0);

	// A surface without bones appended behind one with them: commit writes zeros in those places.
	Array plain = vertex_arrays({ Vector3(5, 5, 5) });
	// From here on the recorded answer is the plain surface, so the first mesh can no longer be
	// read back with its bones.
	Ref<Mesh> plain_mesh = stored(plain);
	appended.append_from(plain_mesh, 0, Transform());
	EXPECT_TRUE(printed.lines.empty());
	ReportCapture reports;
	appended.commit();
	DVector<real_t> committed_bones = committed()[Mesh::ARRAY_BONES];
	// Seven vertices of four floats: six from the two appends with bones and one without, whose
	// places are 24 to 27.
	ASSERT_EQ(committed_bones.size(), 28);
	for (int j = 24; j < 28; j++)
		EXPECT_EQ(committed_bones[j], 0) << j;
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(reports.last().error, "Condition ' v.bones.size()!=4 ' is true. Continuing..:");

	// Four indices: said, and appended all the same.
	Array four = vertex_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	DVector<int> four_indices;
	for (int i : { 0, 1, 2, 0 })
		four_indices.push_back(i);
	four[Mesh::ARRAY_INDEX] = four_indices;
	SurfaceTool odd;
	odd.append_from(stored(four), 0, Transform());
	EXPECT_EQ(printed.lines, (std::vector<std::string>{ "IA not div of 3?" }));
	EXPECT_EQ(odd.get_index_array().size(), 4);
}

// Stored surfaces are outside data: short slots, indices past the vertices and
// a null mesh are refused with a report, and nothing is read.
TEST_F(SurfaceToolTest, HostileSurfacesAreRefused) {
	// Starts from a valid surface of three vertices and replaces one slot, so each row has a
	// single thing wrong and its report can only come from that.
	auto with = [](int p_slot, const Variant &p_value) {
		Array a = vertex_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
		a[p_slot] = p_value;
		return a;
	};
	DVector<real_t> eleven;
	// Three vertices of four floats need 12. Eleven is the nearest miss: 11 / 4 is 2 in whole
	// numbers, less than 3.
	eleven.resize(11);
	DVector<int> far;
	far.push_back(0);
	// Valid indices run from 0 to 2, so 3 is the first one past the end, placed between two good
	// ones.
	far.push_back(3);
	far.push_back(1);
	DVector<int> negative;
	negative.push_back(-1);
	DVector<Color> one_color;
	one_color.push_back(Color());
	struct Row {
		const char *label;
		Array arrays;
		const char *report;
	} rows[] = {
		{ "short normals", with(Mesh::ARRAY_NORMAL, vector3_array({ Vector3() })), "Condition ' slot.size / slot.per_vertex < vc ' is true." },
		{ "short tangents", with(Mesh::ARRAY_TANGENT, eleven), "Condition ' slot.size / slot.per_vertex < vc ' is true." },
		{ "short bones", with(Mesh::ARRAY_BONES, eleven), "Condition ' slot.size / slot.per_vertex < vc ' is true." },
		{ "short weights", with(Mesh::ARRAY_WEIGHTS, eleven), "Condition ' slot.size / slot.per_vertex < vc ' is true." },
		{ "short colours", with(Mesh::ARRAY_COLOR, one_color), "Condition ' slot.size / slot.per_vertex < vc ' is true." },
		{ "index past the end", with(Mesh::ARRAY_INDEX, far), "Index ir[i] out of size (vc)." },
		{ "negative index", with(Mesh::ARRAY_INDEX, negative), "Index ir[i] out of size (vc)." },
		{ "eight slots", Array(), "Condition ' arr.size() !=VisualServer::ARRAY_MAX ' is true." },
	};
	// The committed text elsewhere shows nine slots, so eight is one short. The slots stay null,
	// and the count alone must be enough for the refusal.
	rows[7].arrays.resize(8);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.label);
		Ref<Mesh> mesh = stored(row.arrays);
		SurfaceTool tool;
		tool.begin(Mesh::PRIMITIVE_TRIANGLES);
		// One vertex already in the tool makes it visible whether a refused append left anything
		// behind.
		tool.add_vertex(Vector3(7, 7, 7));
		{
			// This capture ends with its scope, so the one opened for create_from below starts
			// from zero.
			ReportCapture reports;
			tool.append_from(mesh, 0, Transform());
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
		}
		EXPECT_EQ(tool.get_vertex_array().size(), 1);
		EXPECT_EQ(tool.get_index_array().size(), 0);
		EXPECT_EQ(tool.get_format(), Mesh::ARRAY_FORMAT_VERTEX);
		ReportCapture reports;
		// Unlike the refused append, create_from has already emptied the tool when it meets the
		// bad surface, so neither the earlier vertex nor the format survives.
		tool.create_from(mesh, 0);
		EXPECT_EQ(reports.count(), 1u);
		EXPECT_EQ(tool.get_vertex_array().size(), 0);
		EXPECT_EQ(tool.get_format(), 0);
	}

	SurfaceTool tool;
	tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	tool.add_vertex(Vector3());
	ReportCapture reports;
	// A null mesh is refused before the tool is cleared, so here create_from keeps the vertex and
	// the primitive, in contrast to the bad surfaces above.
	tool.create_from(Ref<Mesh>(), 0);
	tool.append_from(Ref<Mesh>(), 0, Transform());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Parameter ' p_existing ' is null.", "Parameter ' p_existing ' is null." }));
	EXPECT_EQ(tool.get_vertex_array().size(), 1);
	EXPECT_EQ(tool.get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
}
