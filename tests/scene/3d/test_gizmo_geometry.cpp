// The editor meshes of the 3D markers: a camera's outline in both
// projections (pyramid of the field of view, view box), Position3D's axis
// cross and the listener's empty mesh, read back from the surfaces handed
// to the recording visual server, with their materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/3d/position_3d.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "tests/scene/3d/scene_3d_fixture.h"

namespace {

// Builds a node of each marker kind, asks it for its gizmo mesh and compares the surface that
// reached the recording visual server with a table row. The switch creates the node and leaves its
// mesh in one shared variable, so the checks after it serve all four rows. The server's record is
// cleared before the mesh is requested, because the checks expect exactly one added surface, or
// none. The nodes stay outside the tree, so an iteration that runs to its end deletes its own.
class MarkerGizmoTest : public Scene3DTest {};

typedef std::vector<Vector3> Points;

/* The vertex pairs of closed outlines, as a reader draws them. */
Points outlines(const std::vector<Points> &p_loops) {
	Points out;
	for (const Points &loop : p_loops)
		for (size_t i = 0; i < loop.size(); i++) {
			// The surface is a list of separate lines, so each edge needs both of its ends: a loop
			// of n points yields 2n vertices. The modulo joins the last point to the first, so a,
			// b, c becomes a b, b c, c a.
			out.push_back(loop[i]);
			out.push_back(loop[(i + 1) % loop.size()]);
		}
	return out;
}

TEST_F(MarkerGizmoTest, OutlinesOfBothProjectionsAndTheMarkers) {
	// fov 30: sin 0.5, cos 0.8660254; orthogonal size 4: half 2.
	const float a = 0.5f, z = -0.8660254f;
	const Vector3 o;
	// The side points lie at x = sin 30 and z = -cos 30, so the 30 degrees are measured from the
	// view axis to the side, not across the whole opening. Five triangles give 5 * 3 * 2 = 30
	// vertices. They are compared by index, so the order of loops and of points within a loop is
	// part of the expectation.
	const Points pyramid = outlines({
	        { o, Vector3(a, a, z), Vector3(a, -a, z) },
	        { o, Vector3(-a, a, z), Vector3(-a, -a, z) },
	        { o, Vector3(a, a, z), Vector3(-a, a, z) },
	        { o, Vector3(a, -a, z), Vector3(-a, -a, z) },
	        { Vector3(0, 0.75f, z), Vector3(0.125f, a, z), Vector3(-0.125f, a, z) },
	});
	// Four quads and the triangle above the top edge give 4 * 8 + 6 = 38 vertices. The depth runs
	// from 0 to -1 although the planes are set to 0.1 and 100, so the box does not show the
	// clipping range.
	const Points box = outlines({
	        { Vector3(-2, -2, 0), Vector3(2, -2, 0), Vector3(2, 2, 0), Vector3(-2, 2, 0) },
	        { Vector3(-2, -2, -1), Vector3(2, -2, -1), Vector3(2, 2, -1), Vector3(-2, 2, -1) },
	        { Vector3(-2, 2, 0), Vector3(2, 2, 0), Vector3(2, 2, -1), Vector3(-2, 2, -1) },
	        { Vector3(-2, -2, 0), Vector3(2, -2, 0), Vector3(2, -2, -1), Vector3(-2, -2, -1) },
	        { Vector3(0, 3, -1), Vector3(0.5f, 2, -1), Vector3(-0.5f, 2, -1) },
	});
	const Points cross = { Vector3(0.25f, 0, 0), Vector3(-0.25f, 0, 0), Vector3(0, 0.25f, 0), Vector3(0, -0.25f, 0), Vector3(0, 0, 0.25f), Vector3(0, 0, -0.25f) };
	const Color x(1, 0.5, 0.5, 1), y(0.5, 1, 0.5, 1), zc(0.5, 0.5, 1, 1);

	enum Kind { PERSPECTIVE,
		ORTHOGONAL,
		POSITION,
		LISTENER };
	const struct Row {
		const char *what;
		Kind kind;
		Points vertices; // empty: a mesh without surfaces
		std::vector<Color> colors;
		float line_width;
		bool double_sided;
		// Compared only when double_sided is true; the default colour in the other rows is a
		// filler.
		Color diffuse;
	} rows[] = {
		{ "perspective camera", PERSPECTIVE, pyramid, {}, 4, true, Color(1, 0.5, 1, 0.5) },
		{ "orthogonal camera", ORTHOGONAL, box, {}, 4, true, Color(1, 0.5, 1, 0.5) },
		{ "position marker", POSITION, cross, { x, x, y, y, zc, zc }, 3, false, Color() },
		{ "listener", LISTENER, {}, {}, 0, false, Color() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Spatial *node = nullptr;
		RES made;
		s->clear_calls();
		switch (row.kind) {
			case PERSPECTIVE:
			case ORTHOGONAL: {
				Camera *c = memnew(Camera);
				if (row.kind == PERSPECTIVE)
					c->set_perspective(30, 0.1, 100);
				else
					c->set_orthogonal(4, 0.1, 100);
				EXPECT_FALSE(c->_can_gizmo_scale());
				// Construction and the projection setter may have left calls behind; from here the
				// record holds only what the gizmo request sends.
				s->clear_calls();
				made = c->_get_gizmo_geometry();
				node = c;
			} break;
			case POSITION: {
				Position3D *p = memnew(Position3D);
				made = p->_get_gizmo_geometry();
				node = p;
			} break;
			case LISTENER: {
				Listener *l = memnew(Listener);
				EXPECT_FALSE(l->_can_gizmo_scale());
				made = l->_get_gizmo_geometry();
				node = l;
			} break;
		}
		Ref<Mesh> mesh = made;
		ASSERT_TRUE(mesh.is_valid());
		std::vector<std::vector<Variant>> added;
		for (const RecordedCall &c : s->visual.rec.calls)
			if (c.name == "mesh_add_surface")
				added.push_back(c.args);
		// A mesh without a surface has no arrays or material to read, so this row ends here and
		// has to delete its node itself.
		if (row.vertices.empty()) {
			EXPECT_EQ(mesh->get_surface_count(), 0);
			EXPECT_TRUE(added.empty());
			memdelete(node);
			continue;
		}
		ASSERT_EQ(mesh->get_surface_count(), 1);
		ASSERT_EQ(added.size(), 1u);
		EXPECT_EQ(int(added[0][1]), int(Mesh::PRIMITIVE_LINES));
		Array arrays = added[0][2];
		ASSERT_EQ(arrays.size(), int(Mesh::ARRAY_MAX));
		DVector<Vector3> got = arrays[Mesh::ARRAY_VERTEX];
		ASSERT_EQ(got.size(), int(row.vertices.size()));
		for (int i = 0; i < got.size(); i++) {
			SCOPED_TRACE(i);
			// The table holds rounded sines and cosines, hence a tolerance for each component
			// rather than equality.
			for (int k = 0; k < 3; k++)
				EXPECT_NEAR(got[i][k], row.vertices[i][k], 1e-6);
		}
		// The camera rows list no colours and skip this whole block, including the check that the
		// other array slots are unset.
		if (!row.colors.empty()) {
			DVector<Color> colors = arrays[Mesh::ARRAY_COLOR];
			ASSERT_EQ(colors.size(), int(row.colors.size()));
			for (int i = 0; i < colors.size(); i++)
				EXPECT_EQ(colors[i], row.colors[i]) << i;
			// Only the vertices and the colours are set, without morphs or sorting.
			for (int slot = 0; slot < Mesh::ARRAY_MAX; slot++) {
				if (slot != Mesh::ARRAY_VERTEX && slot != Mesh::ARRAY_COLOR) {
					EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;
				}
			}
			EXPECT_EQ(Array(added[0][3]).size(), 0);
			EXPECT_FALSE(bool(added[0][4]));
		}

		Ref<FixedMaterial> material = mesh->surface_get_material(0);
		ASSERT_TRUE(material.is_valid());
		EXPECT_EQ(material->get_line_width(), row.line_width);
		EXPECT_TRUE(material->get_flag(Material::FLAG_UNSHADED));
		if (row.double_sided) {
			EXPECT_TRUE(material->get_flag(Material::FLAG_DOUBLE_SIDED));
			EXPECT_EQ(Color(material->get_parameter(FixedMaterial::PARAM_DIFFUSE)), row.diffuse);
		}
		memdelete(node);
	}
}

} // namespace
