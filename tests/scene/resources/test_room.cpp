// RoomBounds against the recording visual server (what reaches the server
// and when "changed" is emitted), then over the headless build's own server:
// exact bounds from a cube, the voxel wrap of a sphere-like hint (a small one
// and one past the 20-cell cap), and a .tres round trip of bounds and hint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/geometry.h"
#include "scene/register_scene_types.h"
#include "scene/resources/room.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

class RoomBoundsTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}
};

/* The faces of a convex solid, each polygon fanned from its first corner. */
DVector<Face3> faces_of(const Geometry::MeshData &p_mesh) {
	DVector<Face3> faces;
	for (int i = 0; i < p_mesh.faces.size(); i++) {
		const Vector<int> &idx = p_mesh.faces[i].indices;
		for (int j = 2; j < idx.size(); j++)
			faces.push_back(Face3(p_mesh.vertices[idx[0]], p_mesh.vertices[idx[j - 1]], p_mesh.vertices[idx[j]]));
	}
	return faces;
}

DVector<Face3> cube(real_t p_half) {
	return faces_of(Geometry::build_convex_mesh(Geometry::build_box_planes(Vector3(p_half, p_half, p_half))));
}

DVector<Face3> sphere(real_t p_radius) {
	return faces_of(Geometry::build_convex_mesh(Geometry::build_sphere_planes(p_radius, 8, 12)));
}

real_t error_radius(const BSP_Tree &p_tree) {
	Dictionary d = Variant(p_tree);
	return d["error_radius"];
}

} // namespace

TEST_F(RoomBoundsTest, ServerCallsAndChangedSignals) {
	SignalTally tally;
	{
		Ref<RoomBounds> room = memnew(RoomBounds);
		calls.names[room->get_rid()] = "R";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "room_create" }));
		EXPECT_EQ(room->get_base_extension(), "room");
		tally.watch(room.ptr());

		room->_regenerate_bsp(); // no hint: nothing at all
		room->_regenerate_bsp_cubic();
		room->set_geometry_hint(cube(0.5));
		EXPECT_EQ(room->get_geometry_hint().size(), 12);
		EXPECT_EQ(tally.take(), 0);
		EXPECT_TRUE(calls.take().empty());

		room->call("regenerate_bsp");
		EXPECT_EQ(tally.take(), 1);
		CallRecord &rec = scene_servers()->visual.rec;
		ASSERT_EQ(rec.calls.size(), 1u);
		EXPECT_EQ(rec.calls[0].name, "room_set_bounds");
		BSP_Tree exact = rec.calls[0].args[1];
		EXPECT_EQ(error_radius(exact), 0);
		EXPECT_TRUE(exact.point_is_inside(Vector3(0.25, -0.25, 0.4)));
		EXPECT_FALSE(exact.point_is_inside(Vector3(0.6, 0, 0)));
		calls.take();

		// The wrap of the unit cube: 2 cells a side over the box grown to 1.02.
		room->call("regenerate_bsp_cubic");
		EXPECT_EQ(tally.take(), 1);
		ASSERT_EQ(rec.calls.size(), 1u);
		BSP_Tree wrapped = rec.calls[0].args[1];
		EXPECT_NEAR(error_radius(wrapped), std::sqrt(3 * 0.51 * 0.51), 1e-4);
		DVector<Face3> hint = room->get_geometry_hint();
		EXPECT_GT(hint.size(), 0);
		AABB hint_box(hint[0].vertex[0], Vector3());
		for (int i = 0; i < hint.size(); i++)
			for (int k = 0; k < 3; k++)
				hint_box.expand_to(hint[i].vertex[k]);
		EXPECT_NEAR(hint_box.size.x, 1.02, 1e-4);
		calls.take();

		// A tree whose builder fails is still handed on: the empty one.
		DVector<Face3> flat;
		flat.push_back(Face3(Vector3(), Vector3(), Vector3()));
		room->set_geometry_hint(flat);
		ReportCapture reports;
		room->_regenerate_bsp();
		EXPECT_EQ(tally.take(), 1);
		ASSERT_EQ(rec.calls.size(), 1u);
		EXPECT_EQ(BSP_Tree(rec.calls[0].args[1]).get_nodes().size(), 0);
		calls.take();
	}
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: R" }));
}

TEST_F(RoomBoundsTest, BoundsInTheServerAndATresRoundTrip) {
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		TempFolder folder("room-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;

		Ref<RoomBounds> room = memnew(RoomBounds);
		EXPECT_EQ(room->get_bounds().get_nodes().size(), 0);
		EXPECT_EQ(Dictionary(room->get("bounds")).size(), 4);

		room->set_geometry_hint(cube(1));
		room->_regenerate_bsp();
		BSP_Tree exact = room->get_bounds();
		struct Row {
			Vector3 point;
			bool inside;
		} rows[] = {
			{ Vector3(0, 0, 0), true },
			{ Vector3(0.99, -0.99, 0.99), true },
			{ Vector3(1.01, 0, 0), false },
			{ Vector3(0, 0, -1.5), false },
		};
		for (const Row &row : rows)
			EXPECT_EQ(exact.point_is_inside(row.point), row.inside) << row.point.x << " " << row.point.z;

		// Spheres of radius 5 and 50: the cells a side are the integer part of
		// the hint's box grown by 0.01 on each side, plus one, at most 20.
		struct WrapRow {
			real_t radius;
			int most_cells;
		} wraps[] = { { 5, 11 }, { 50, 20 } };
		for (const WrapRow &w : wraps) {
			SCOPED_TRACE(w.radius);
			DVector<Face3> hint = sphere(w.radius);
			AABB box(hint[0].vertex[0], Vector3());
			for (int i = 0; i < hint.size(); i++)
				for (int k = 0; k < 3; k++)
					box.expand_to(hint[i].vertex[k]);
			Vector3 cell;
			int most = 0;
			for (int axis = 0; axis < 3; axis++) {
				const real_t size = box.size[axis] + 0.02;
				const int cells = MIN(int(size) + 1, 20);
				most = MAX(most, cells);
				cell[axis] = size / cells;
			}
			EXPECT_EQ(most, w.most_cells);
			room->set_geometry_hint(hint);
			room->_regenerate_bsp_cubic();
			BSP_Tree bounds = room->get_bounds();
			EXPECT_NEAR(error_radius(bounds), cell.length(), 1e-3);
			EXPECT_TRUE(bounds.point_is_inside(Vector3(0, 0, 0)));
			EXPECT_FALSE(bounds.point_is_inside(Vector3(w.radius * 1.5, 0, 0)));
		}
		// A second regeneration wraps the wrapped faces again.
		DVector<Face3> once = room->get_geometry_hint();
		room->_regenerate_bsp_cubic();
		EXPECT_GT(room->get_geometry_hint().size(), 0);
		EXPECT_TRUE(room->get_bounds().point_is_inside(Vector3(0, 0, 0)));
		(void)once;

		ASSERT_EQ(ResourceSaver::save("res://hall.tres", room), OK);
		Ref<RoomBounds> loaded = ResourceLoader::load("res://hall.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		BSP_Tree saved = room->get_bounds(), back = loaded->get_bounds();
		EXPECT_EQ(back.get_nodes().size(), saved.get_nodes().size());
		EXPECT_EQ(back.get_planes().size(), saved.get_planes().size());
		EXPECT_NEAR(error_radius(back), error_radius(saved), 1e-5);
		for (const Row &row : rows)
			EXPECT_EQ(back.point_is_inside(row.point * 0.5), saved.point_is_inside(row.point * 0.5));
		EXPECT_EQ(String(loaded->get("geometry_hint")), String(room->get("geometry_hint")));
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		room.unref();
		loaded.unref();
		visual->finish();
		memdelete(visual);
		memdelete(rasterizer);
	});
}
