// ImmediateGeometry over the recording visual server: every call forwarded to
// the node's own immediate object, through the bindings too; the box across
// blocks and after a clear; the textures held until the clear; the sphere's
// vertex count, poles, attributes and box.
#include <gtest/gtest.h>

#include "scene/3d/immediate_geometry.h"
#include "tests/scene/3d/sprite_3d_fixture.h"

namespace {

// Drives ImmediateGeometry by script name and by direct call, then checks what reached the
// recording visual server, the box the node reports and the reference count of its textures. The
// tests that read the record clear it after the node is made, so that only the calls under test
// remain. The sphere tests read that record as a stream, in which the attributes sent last belong
// to the next vertex.
class ImmediateGeometryTest : public Sprite3DFixture {};

} // namespace

TEST_F(ImmediateGeometryTest, EveryCallGoesToTheNodesImmediateObject) {
	ImmediateGeometry *geometry = make<ImmediateGeometry>();
	RID im = base_of(geometry);
	Ref<SizedTexture> texture = SizedTexture::make(4, 4);
	s->clear_calls();
	// Calling by name goes through the registered bindings, so a method left unbound, or bound
	// with the wrong arguments, shows up as a missing or different record.
	geometry->call("begin", Mesh::PRIMITIVE_TRIANGLES, texture);
	geometry->call("set_normal", Vector3(0, 1, 0));
	geometry->call("set_tangent", Plane(1, 0, 0, -1));
	geometry->call("set_color", Color(1, 0, 0));
	geometry->call("set_uv", Vector2(0.5, 0.25));
	geometry->call("set_uv2", Vector2(0.75, 1));
	geometry->call("add_vertex", Vector3(1, 2, 3));
	geometry->call("end");
	geometry->call("begin", Mesh::PRIMITIVE_LINES); // the texture defaults to none
	geometry->call("clear");
	std::vector<RecordedCall> want = {
		{ "immediate_begin", { im, Mesh::PRIMITIVE_TRIANGLES, texture->get_rid() } },
		{ "immediate_normal", { im, Vector3(0, 1, 0) } },
		{ "immediate_tangent", { im, Plane(1, 0, 0, -1) } },
		{ "immediate_color", { im, Color(1, 0, 0) } },
		{ "immediate_uv", { im, Vector2(0.5, 0.25) } },
		{ "immediate_uv2", { im, Vector2(0.75, 1) } },
		{ "immediate_vertex", { im, Vector3(1, 2, 3) } },
		{ "immediate_end", { im } },
		{ "immediate_begin", { im, Mesh::PRIMITIVE_LINES, RID() } },
		{ "immediate_clear", { im } },
	};
	// Stops the test on a different count, since the loop below indexes both lists by the same
	// position.
	ASSERT_EQ(s->visual.rec.calls.size(), want.size());
	for (size_t i = 0; i < want.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(s->visual.rec.calls[i].name, want[i].name);
		EXPECT_EQ(s->visual.rec.calls[i].args, want[i].args);
	}
	s->clear_calls();
	memdelete(geometry);
	EXPECT_EQ(s->visual.rec.calls.at(0).name, "free");
	EXPECT_EQ(RID(s->visual.rec.calls.at(0).args.at(0)), im);
}

TEST_F(ImmediateGeometryTest, TheBoxSpansBlocksUntilTheNextVertexAfterAClear) {
	ImmediateGeometry *geometry = make<ImmediateGeometry>();
	EXPECT_EQ(geometry->get_aabb(), AABB());
	geometry->begin(Mesh::PRIMITIVE_POINTS);
	geometry->add_vertex(Vector3(1, 2, 3));
	// The first vertex replaces the empty box instead of extending it; otherwise the box would
	// also reach back to the origin and have the size (1, 2, 3).
	EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
	geometry->add_vertex(Vector3(-1, 0, 5));
	// The corners are now (-1, 0, 3) and (1, 2, 5), the smallest and largest of each coordinate,
	// which gives the size (2, 2, 2).
	EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(-1, 0, 3), Vector3(2, 2, 2)));
	geometry->end();
	geometry->begin(Mesh::PRIMITIVE_POINTS); // a second block grows the same box
	geometry->add_vertex(Vector3(0, 4, 0));
	geometry->end();
	EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(-1, 0, 0), Vector3(2, 4, 5)));

	geometry->clear();
	// Clearing leaves the old box in the answer; it only marks that the next vertex starts a new
	// one.
	EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(-1, 0, 0), Vector3(2, 4, 5)));
	geometry->begin(Mesh::PRIMITIVE_POINTS);
	geometry->add_vertex(Vector3(7, 7, 7));
	// Had the old box been kept, it would now stretch from (-1, 0, 0) to (7, 7, 7).
	EXPECT_EQ(geometry->get_aabb(), AABB(Vector3(7, 7, 7), Vector3()));
	EXPECT_EQ(geometry->get_faces(VisualInstance::FACE_USAGE_GEOMETRY | VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);
	memdelete(geometry);
}

TEST_F(ImmediateGeometryTest, TexturesAreHeldUntilTheClear) {
	ImmediateGeometry *geometry = make<ImmediateGeometry>();
	Ref<SizedTexture> texture = SizedTexture::make(4, 4);
	// The counts below are relative to this one, so they do not depend on how many references the
	// test itself holds.
	const int alone = texture->reference_get_count();
	geometry->begin(Mesh::PRIMITIVE_TRIANGLES, texture);
	geometry->end();
	geometry->begin(Mesh::PRIMITIVE_TRIANGLES, texture);
	geometry->end();
	geometry->begin(Mesh::PRIMITIVE_TRIANGLES, Ref<Texture>());
	geometry->end();
	// One reference is kept per block, even for a texture already held, and the block with a null
	// texture adds none: two in total.
	EXPECT_EQ(texture->reference_get_count(), alone + 2);
	geometry->clear();
	EXPECT_EQ(texture->reference_get_count(), alone);
	geometry->begin(Mesh::PRIMITIVE_TRIANGLES, texture);
	// The block is still open here, so the release must not depend on end() having been called.
	memdelete(geometry); // the destructor lets go as well
	EXPECT_EQ(texture->reference_get_count(), alone);
}

TEST_F(ImmediateGeometryTest, ASphereOfBandsAndSegments) {
	struct Row {
		int bands;
		int segments;
		bool uv;
		size_t vertices;
	};
	// Each cell of the grid is two triangles, so the count is bands * segments * 6, for instance 4
	// * 8 * 6 = 192. A zero or negative count in either direction gives no vertices at all.
	const Row rows[] = {
		{ 0, 8, true, 0 },
		{ 8, 0, true, 0 },
		{ -2, 4, true, 0 },
		{ 1, 1, true, 6 },
		{ 4, 8, true, 4 * 8 * 6 },
		{ 4, 8, false, 4 * 8 * 6 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.bands << " x " << row.segments << (row.uv ? " with uv" : ""));
		ImmediateGeometry *geometry = make<ImmediateGeometry>();
		RID im = base_of(geometry);
		s->clear_calls();
		const float radius = 2;
		geometry->add_sphere(row.bands, row.segments, radius, row.uv);
		EXPECT_EQ(size_t(count_of("immediate_vertex")), row.vertices);
		EXPECT_EQ(size_t(count_of("immediate_normal")), row.vertices);
		EXPECT_EQ(size_t(count_of("immediate_uv")), row.uv ? row.vertices : 0);
		EXPECT_EQ(size_t(count_of("immediate_tangent")), row.uv ? row.vertices : 0);
		EXPECT_EQ(count_of("immediate_begin") + count_of("immediate_end"), 0); // into the caller's block

		// Each corner: uv and tangent first, then the unit normal, then the
		// vertex at the radius.
		Vector3 normal;
		// These keep the latest value sent, so each vertex is checked against the attributes in
		// force when it arrives.
		Vector2 uv;
		Plane tangent;
		for (const RecordedCall &c : s->visual.rec.calls) {
			ASSERT_EQ(RID(c.args.at(0)), im);
			if (c.name == "immediate_uv")
				uv = c.args[1];
			else if (c.name == "immediate_tangent")
				tangent = c.args[1];
			else if (c.name == "immediate_normal")
				normal = c.args[1];
			else if (c.name == "immediate_vertex") {
				// The radius of 2 tells the two vectors apart: a vertex sent without scaling, or a
				// normal sent with it, would fail here or on the next line.
				EXPECT_TRUE(near3(c.args[1], normal * radius));
				EXPECT_NEAR(normal.length(), 1, 1e-5);
				if (row.uv) {
					// The second coordinate follows the height linearly: 0 at the bottom pole, 0.5
					// at the equator, 1 at the top.
					EXPECT_NEAR(uv.y, (normal.y + 1) * 0.5, 1e-6);
					EXPECT_GE(uv.x, 0);
					EXPECT_LE(uv.x, 1);
					// For the normal (1, 0, 0) this gives (0, 0, 1), which runs along the equator.
					EXPECT_TRUE(near3(tangent.normal, Vector3(-normal.z, normal.y, normal.x)));
					EXPECT_EQ(tangent.d, 1);
				}
			}
		}
		// Coarser grids have no corners at all six extremes, so their box would be smaller than
		// the sphere's. With 4 bands and 8 segments the steps are 45 degrees and the box is the
		// full cube of side 4.
		if (row.bands >= 2 && row.segments >= 4) { // reaching the equator and both axes
			EXPECT_TRUE(near3(geometry->get_aabb().pos, Vector3(-radius, -radius, -radius), 1e-4));
			EXPECT_TRUE(near3(geometry->get_aabb().size, Vector3(2 * radius, 2 * radius, 2 * radius), 1e-4));
		}
		memdelete(geometry);
	}
}

TEST_F(ImmediateGeometryTest, TheSmallestSphereIsTwoTrianglesBetweenThePoles) {
	ImmediateGeometry *geometry = make<ImmediateGeometry>();
	s->clear_calls();
	geometry->add_sphere(1, 1, 1);
	std::vector<Vector3> vertices;
	for (const RecordedCall &c : s->visual.rec.calls) {
		if (c.name == "immediate_vertex")
			vertices.push_back(c.args[1]);
	}
	// The loop below reads six fixed positions, so a different count has to end the test here.
	ASSERT_EQ(vertices.size(), 6u);
	// P, Q, R, R, S, P: P and S at the bottom pole, Q and R at the top.
	const float want_y[6] = { -1, 1, 1, 1, -1, -1 };
	for (int i = 0; i < 6; i++) {
		SCOPED_TRACE(i);
		// With one band the rings are the poles themselves, so x and z vanish and both triangles
		// are degenerate; only the order of the heights is left to check.
		EXPECT_TRUE(near3(vertices[i], Vector3(0, want_y[i], 0)));
	}
	memdelete(geometry);
}
