// Quad over the recording visual server: the one surface per axis, centring,
// offset and a mirrored size (corners, normals, texture coordinates, indices,
// bounds); nothing sent outside the tree and one build on entry; every setter
// in the tree rebuilding by removing and adding the surface; the axis refusal.
#include <gtest/gtest.h>

#include "scene/3d/quad.h"
#include "tests/scene/3d/sprite_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Each test changes a Quad and then compares the mesh calls recorded for it with the expected
// list. mesh_calls picks out the calls whose first argument is the quad's own mesh and empties the
// whole record, so every check covers only what happened since the previous one. Calling it
// therefore also serves to discard calls that a test does not care about. Whether the quad is in
// the tree decides if a setter sends anything, which makes the order of root()->add_child and the
// setters part of what is tested.
class QuadTest : public Sprite3DFixture {
protected:
	/* The mesh calls on the quad's mesh since the record was last cleared. */
	std::vector<RecordedCall> mesh_calls(const Quad *p_quad) {
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// The check for empty arguments must come before args[0] is read.
			if (c.name.compare(0, 5, "mesh_") == 0 && !c.args.empty() && RID(c.args[0]) == base_of(p_quad))
				out.push_back(c);
		}
		// This drops the calls of other kinds too, so anything else needed from the record has to
		// be read first.
		s->clear_calls();
		return out;
	}
	static std::vector<std::string> names(const std::vector<RecordedCall> &p_calls) {
		std::vector<std::string> out;
		for (const RecordedCall &c : p_calls)
			out.push_back(c.name);
		return out;
	}
};

} // namespace

TEST_F(QuadTest, TheSurfaceForEachAxisCentringOffsetAndSize) {
	struct Row {
		const char *what;
		int axis;
		// When false, the quad starts at the origin instead of lying around it: size (2, 1) covers
		// 0 to 2 and 0 to 1.
		bool centered;
		// Added after centring: size (2, 4) covers -1 to 1 and -2 to 2, and the offset (3, -1)
		// moves that to 2 to 4 and -3 to 1.
		Vector2 offset;
		Vector2 size;
		// In vertex order, from the upper left of the quad's plane. The plane's x and y become x
		// and y for axis Z, y and z for axis X, and z and x for axis Y, so a positive size runs
		// clockwise seen from the normal's side for each axis.
		Vector3 corners[4];
		Vector3 normal;
		AABB bounds;
	};
	const Row rows[] = {
		{ "axis Z", 2, true, Vector2(), Vector2(1, 1), { Vector3(-0.5, 0.5, 0), Vector3(0.5, 0.5, 0), Vector3(0.5, -0.5, 0), Vector3(-0.5, -0.5, 0) }, Vector3(0, 0, 1), AABB(Vector3(-0.5, -0.5, 0), Vector3(1, 1, 0)) },
		{ "axis X", 0, true, Vector2(), Vector2(1, 1), { Vector3(0, -0.5, 0.5), Vector3(0, 0.5, 0.5), Vector3(0, 0.5, -0.5), Vector3(0, -0.5, -0.5) }, Vector3(1, 0, 0), AABB(Vector3(0, -0.5, -0.5), Vector3(0, 1, 1)) },
		{ "axis Y", 1, true, Vector2(), Vector2(1, 1), { Vector3(0.5, 0, -0.5), Vector3(0.5, 0, 0.5), Vector3(-0.5, 0, 0.5), Vector3(-0.5, 0, -0.5) }, Vector3(0, 1, 0), AABB(Vector3(-0.5, 0, -0.5), Vector3(1, 0, 1)) },
		{ "not centred", 2, false, Vector2(), Vector2(2, 1), { Vector3(0, 1, 0), Vector3(2, 1, 0), Vector3(2, 0, 0), Vector3(0, 0, 0) }, Vector3(0, 0, 1), AABB(Vector3(0, 0, 0), Vector3(2, 1, 0)) },
		{ "offset", 2, true, Vector2(3, -1), Vector2(2, 4), { Vector3(2, 1, 0), Vector3(4, 1, 0), Vector3(4, -3, 0), Vector3(2, -3, 0) }, Vector3(0, 0, 1), AABB(Vector3(2, -3, 0), Vector3(2, 4, 0)) },
		// A negative size mirrors the corners; the box still has a positive size.
		{ "mirrored", 2, true, Vector2(), Vector2(-2, 2), { Vector3(1, 1, 0), Vector3(-1, 1, 0), Vector3(-1, -1, 0), Vector3(1, -1, 0) }, Vector3(0, 0, 1), AABB(Vector3(-1, -1, 0), Vector3(2, 2, 0)) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A new quad for each row has no earlier surface, so entering the tree gives an add
		// without a remove.
		Quad *quad = make<Quad>();
		quad->set("quad/axis", row.axis);
		quad->set("quad/centered", row.centered);
		quad->set("quad/offset", row.offset);
		quad->set("quad/size", row.size);
		EXPECT_TRUE(mesh_calls(quad).empty()); // outside the tree nothing is sent
		// The box stays zero until the surface is built, whatever size was set.
		EXPECT_EQ(quad->get_aabb(), AABB());
		root()->add_child(quad);
		std::vector<RecordedCall> calls = mesh_calls(quad);
		// An assertion, because the lines below index calls[0].
		ASSERT_EQ(names(calls), std::vector<std::string>({ "mesh_add_surface" }));
		EXPECT_EQ(int(calls[0].args[1]), VisualServer::PRIMITIVE_TRIANGLES);
		EXPECT_EQ(Array(calls[0].args[3]).size(), 0);
		EXPECT_EQ(bool(calls[0].args[4]), false);
		Array arrays = calls[0].args[2];
		ASSERT_EQ(arrays.size(), int(VisualServer::ARRAY_MAX));
		// Slots the quad does not fill must stay nil rather than hold empty arrays.
		for (int slot : { VisualServer::ARRAY_TANGENT, VisualServer::ARRAY_COLOR, VisualServer::ARRAY_TEX_UV2, VisualServer::ARRAY_BONES, VisualServer::ARRAY_WEIGHTS })
			EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;
		DVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
		DVector<Vector3> normals = arrays[VisualServer::ARRAY_NORMAL];
		DVector<Vector2> uvs = arrays[VisualServer::ARRAY_TEX_UV];
		DVector<int> indices = arrays[VisualServer::ARRAY_INDEX];
		ASSERT_EQ(vertices.size(), 4);
		ASSERT_EQ(normals.size(), 4);
		ASSERT_EQ(uvs.size(), 4);
		// The coordinates belong to the vertex number, not to the position, so a negative size
		// mirrors the texture together with the corners.
		const Vector2 want_uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(vertices[i], row.corners[i]);
			EXPECT_EQ(normals[i], row.normal);
			EXPECT_EQ(uvs[i], want_uvs[i]);
		}
		ASSERT_EQ(indices.size(), 6);
		// Two triangles, 0-1-2 and 2-3-0, share the diagonal between vertices 0 and 2.
		const int want_indices[6] = { 0, 1, 2, 2, 3, 0 };
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(indices[i], want_indices[i]);
		EXPECT_EQ(quad->get_aabb(), row.bounds);
		EXPECT_EQ(quad->get_faces(VisualInstance::FACE_USAGE_GEOMETRY | VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);
		memdelete(quad);
	}
}

TEST_F(QuadTest, EverySetterInTheTreeReplacesTheOneSurface) {
	Quad *quad = make<Quad>();
	root()->add_child(quad);
	EXPECT_EQ(names(mesh_calls(quad)), std::vector<std::string>({ "mesh_add_surface" }));

	quad->set_axis(Vector3::AXIS_X);
	quad->set_size(Vector2(2, 2));
	quad->set_centered(false);
	quad->set_offset(Vector2(1, 1));
	std::vector<RecordedCall> calls = mesh_calls(quad);
	// Four setters give four pairs, so changes are not gathered into one build. Removing first
	// keeps the mesh at a single surface.
	EXPECT_EQ(names(calls), std::vector<std::string>({ "mesh_remove_surface", "mesh_add_surface", "mesh_remove_surface", "mesh_add_surface", "mesh_remove_surface", "mesh_add_surface", "mesh_remove_surface", "mesh_add_surface" }));
	EXPECT_EQ(int(calls[0].args[1]), 0);
	// All four settings act together: uncentred size (2, 2) covers 0 to 2, the offset (1, 1) makes
	// it 1 to 3, and axis X lays that range along y and z with no depth in x.
	EXPECT_EQ(quad->get_aabb(), AABB(Vector3(0, 1, 1), Vector3(0, 2, 2)));

	// Leaving sends nothing; coming back rebuilds once.
	root()->remove_child(quad);
	// The new size is only stored here and reaches the mesh on the next entry.
	quad->set_size(Vector2(4, 4));
	EXPECT_TRUE(mesh_calls(quad).empty());
	root()->add_child(quad);
	// The remove comes first because the old surface was still on the mesh while the quad was
	// outside the tree.
	EXPECT_EQ(names(mesh_calls(quad)), std::vector<std::string>({ "mesh_remove_surface", "mesh_add_surface" }));
	EXPECT_EQ(quad->get_size(), Vector2(4, 4));
	memdelete(quad);
	EXPECT_EQ(count_of("free"), 2); // the mesh and the instance
}

TEST_F(QuadTest, AnAxisOutsideXYZIsRefused) {
	Quad *quad = make<Quad>();
	root()->add_child(quad);
	// Discards the build from entering the tree, so the empty checks below concern the refused
	// setter alone.
	mesh_calls(quad);
	// The first value past Z, one below X, and one far out of range.
	for (int axis : { 3, -1, 1 << 30 }) {
		SCOPED_TRACE(axis);
		ReportCapture reports;
		quad->set("quad/axis", axis);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_axis out of size (3)." }));
		// Z is the axis the quad had before, so the refusal left it unchanged, and no rebuild
		// follows.
		EXPECT_EQ(quad->get_axis(), Vector3::AXIS_Z);
		EXPECT_TRUE(mesh_calls(quad).empty());
	}
	memdelete(quad);
}
