/* The recording rasterizer the visual server's tests drive: it stands in for
 * every operation of the interface and logs each call with its arguments. */
#include <gtest/gtest.h>

#include "tests/servers/recording_rasterizer.h"

TEST(RecordingRasterizer, LogsCallsWithTheirArguments) {
	RecordingRasterizer r;
	RID mesh = r.mesh_create();
	EXPECT_TRUE(mesh.is_valid());
	Rasterizer::InstanceData data;
	r.add_mesh(mesh, &data);
	CameraMatrix projection;
	projection.matrix[3][2] = 5;
	r.set_camera(Transform(), projection, true);
	VisualServer::ViewportRect rect;
	rect.width = 640;
	rect.height = 480;
	r.set_viewport(rect);
	r.flush_frame();
	r.rec.answers["light_instance_get_shadow_type"] = 3;
	EXPECT_EQ(r.light_instance_get_shadow_type(RID(), true), Rasterizer::SHADOW_DUAL_PARABOLOID);

	EXPECT_EQ(r.rec.names(), (std::vector<std::string>{ "mesh_create", "add_mesh", "set_camera", "set_viewport", "flush_frame", "light_instance_get_shadow_type" }));
	EXPECT_EQ(r.rec.calls[1].args, (std::vector<Variant>{ mesh, RecordingRasterizer::ptr(&data) }));
	Vector<real_t> logged = r.rec.calls[2].args[1];
	ASSERT_EQ(logged.size(), 16);
	EXPECT_EQ(logged[14], 5); // column 3, row 2
	EXPECT_EQ(r.rec.calls[2].args[2], Variant(true));
	EXPECT_EQ(r.rec.calls[3].args[0], Variant(Rect2(0, 0, 640, 480)));
	EXPECT_EQ(r.rec.last().args, (std::vector<Variant>{ RID(), true }));
}
