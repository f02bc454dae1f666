/* The servers of this build as they stand: every create call hands out a
 * fresh valid RID that free releases and the render information reads 0;
 * the audio driver registry and its dummy driver. */
#include <gtest/gtest.h>

#include <set>

#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/report_capture.h"

namespace {

/* The RIDs are valid and all different; each frees once, and a second free
 * of the same RID is reported. */
template <class S>
void expect_rids_round_trip(S *p_server, const std::vector<RID> &p_rids) {
	std::set<uint32_t> ids;
	for (const RID &rid : p_rids) {
		EXPECT_TRUE(rid.is_valid());
		ids.insert(rid.get_id());
	}
	EXPECT_EQ(ids.size(), p_rids.size());
	ReportCapture reports;
	for (const RID &rid : p_rids)
		p_server->free(rid);
	EXPECT_TRUE(reports.empty());
	p_server->free(p_rids[0]);
	EXPECT_EQ(reports.count(), 1u);
}

} // namespace

TEST(ServerStandIns, VisualServerRaster) {
	RasterizerDummy *rasterizer = memnew(RasterizerDummy);
	VisualServerRaster *vs = memnew(VisualServerRaster(rasterizer));
	EXPECT_EQ(VisualServer::get_singleton(), vs);
	vs->init();
	// Scenarios and instances are records of their own now (tests/servers/visual).
	expect_rids_round_trip(vs, { vs->texture_create(), vs->viewport_create(), vs->canvas_create(), vs->canvas_item_create(), vs->mesh_create(), vs->material_create() });
	for (int i = VisualServer::INFO_OBJECTS_IN_FRAME; i <= VisualServer::INFO_VERTEX_MEM_USED; i++)
		EXPECT_EQ(vs->get_render_info((VisualServer::RenderInfo)i), 0) << i;
	vs->sync();
	vs->draw();
	EXPECT_FALSE(vs->has_changed());
	vs->finish();
	memdelete(vs);
	memdelete(rasterizer);
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
}

TEST(ServerStandIns, AudioDriverRegistry) {
	AudioDriverDummy dummy;
	EXPECT_STREQ(dummy.get_name(), "Dummy");
	EXPECT_EQ(dummy.init(), OK);

	int before = AudioDriverManagerSW::get_driver_count();
	AudioDriverManagerSW::add_driver(&dummy);
	EXPECT_EQ(AudioDriverManagerSW::get_driver_count(), before + 1);
	EXPECT_EQ(AudioDriverManagerSW::get_driver(before), &dummy);
	dummy.set_singleton();
	EXPECT_EQ(AudioDriverSW::get_singleton(), &dummy);
	{
		ReportCapture reports;
		EXPECT_EQ(AudioDriverManagerSW::get_driver(before + 1), nullptr);
		EXPECT_EQ(AudioDriverManagerSW::get_driver(-1), nullptr);
		EXPECT_EQ(reports.count(), 2u);
	}

	// The registry holds at most ten drivers.
	std::vector<AudioDriverDummy> more(AudioDriverManagerSW::MAX_DRIVERS);
	{
		ReportCapture reports;
		for (AudioDriverDummy &d : more)
			AudioDriverManagerSW::add_driver(&d);
		EXPECT_EQ(AudioDriverManagerSW::get_driver_count(), (int)AudioDriverManagerSW::MAX_DRIVERS);
		EXPECT_EQ(reports.count(), (size_t)(before + 1));
	}
	for (AudioDriverDummy &d : more)
		AudioDriverManagerSW::remove_driver(&d);
	AudioDriverManagerSW::remove_driver(&dummy);
	EXPECT_EQ(AudioDriverManagerSW::get_driver_count(), before);
}
