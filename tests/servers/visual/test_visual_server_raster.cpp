/* The visual server over a recording rasterizer: start-up and finish, the
 * frame, the change counter behind has_changed, and free of each kind. */
#include <gtest/gtest.h>

#include <functional>

#include "core/globals.h"
#include "core/print_string.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

/* A started server over a recording rasterizer, finished and deleted at the
 * end unless the test finishes it itself. */
struct RecordedServer {
	// Declared before the server pointer and destroyed after the destructor body, so the
	// rasterizer the server points to is still there while the server finishes and is deleted.
	RecordingRasterizer rasterizer;
	VisualServerRaster *server = nullptr;
	// Keeps the destructor from finishing the server a second time.
	bool finished = false;

	// init talks to the rasterizer, so its calls are dropped here and a test sees only what it
	// causes itself. The list of created RIDs is kept apart from the calls: created()[0] still
	// names the cursor texture after a clear.
	RecordedServer() {
		server = memnew(VisualServerRaster(&rasterizer));
		server->init();
		rasterizer.rec.calls.clear();
	}
	// A test that wants to look at the shutdown calls this instead of server->finish(), because
	// only this one sets the flag the destructor reads.
	void finish() {
		server->finish();
		finished = true;
	}
	~RecordedServer() {
		if (!finished) {
			// Takes the reports raised by a shutdown the test did not ask about, such as those for
			// resources it left behind. Nobody reads them.
			ReportCapture quiet;
			server->finish();
		}
		memdelete(server);
	}
};

} // namespace

TEST(VisualServerRaster, StartsWithItsRasterizer) {
	// Receives the settings that init registers, which are checked below. Tests that do not look
	// at settings run without one.
	Globals globals;
	RecordingRasterizer rasterizer;
	// Built by hand because RecordedServer throws away the calls of init, which are the subject
	// here.
	VisualServerRaster *server = memnew(VisualServerRaster(&rasterizer));
	EXPECT_TRUE(rasterizer.rec.calls.empty()); // the constructor only keeps it
	server->init();
	// The rasterizer first, then the cursor texture (16 by 16, flags 0).
	std::vector<std::string> names = rasterizer.rec.names();
	// Stops the test before begin() + 4 could run past the end of a shorter list.
	ASSERT_GE(names.size(), 4u);
	// Only the first four calls are fixed; init may make more after them.
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
	        (std::vector<std::string>{ "init", "texture_create", "texture_allocate", "texture_set_data" }));
	// Index 2 is the texture_allocate just compared; its arguments are the RID, width, height,
	// format and flags. This is a reference into the recorded calls, so it must not be read after
	// the clear further down.
	const std::vector<Variant> &allocate = rasterizer.rec.calls[2].args;
	EXPECT_EQ(allocate[0], Variant(rasterizer.rec.created()[0]));
	EXPECT_EQ(int(allocate[1]), 16);
	EXPECT_EQ(int(allocate[2]), 16);
	EXPECT_EQ(int(allocate[3]), int(Image::FORMAT_RGBA)); // magenta is transparent
	EXPECT_EQ(int(allocate[4]), 0);
	for (const char *key : { "render/shadows_enabled", "render/aabb_random_points" })
		EXPECT_TRUE(globals.has(key)) << key;
	// The value init registers when the project has set none, as in this fresh Globals.
	EXPECT_EQ(int(globals.get("render/aabb_random_points")), 16);
	// Making the cursor texture during init does not leave a change pending.
	EXPECT_FALSE(server->has_changed());

	// finish frees the cursor texture through the rasterizer, then finishes it.
	rasterizer.rec.calls.clear();
	// A kind query with no answer set comes back false. With this one true the cursor's RID passes
	// for a texture, and its free is handed on to the rasterizer and recorded.
	rasterizer.rec.answers["is_texture"] = true;
	server->finish();
	names = rasterizer.rec.names();
	ASSERT_FALSE(names.empty());
	// The rasterizer has to be finished last, since the frees before it still go through it.
	EXPECT_EQ(names.back(), "finish");
	bool cursor_freed = false;
	// The name is tested first, so args[0] is read only on a free and not on a call without
	// arguments, such as finish.
	for (const RecordedCall &call : rasterizer.rec.calls)
		cursor_freed |= call.name == "free" && call.args[0] == Variant(rasterizer.rec.created()[0]);
	EXPECT_TRUE(cursor_freed);
	memdelete(server);
}

// has_changed has two sources: a counter raised by operations and set back by draw, and the
// rasterizer's answer to needs_to_draw_next_frame, asked at the end of each frame. The test takes
// the second by itself, then goes through operations for the first.
TEST(VisualServerRaster, FrameAndChangeCounter) {
	Globals globals;
	RecordedServer s;
	EXPECT_FALSE(s.server->has_changed());
	s.server->sync();
	// The constructor of RecordedServer emptied the record, so any call seen here would come from
	// sync.
	EXPECT_TRUE(s.rasterizer.rec.calls.empty()); // sync does nothing
	EXPECT_FALSE(s.server->has_changed());

	s.server->draw();
	// With no viewport the frame goes back to the screen and draws the
	// (hidden) cursors and (empty) margins over the window.
	EXPECT_EQ(s.rasterizer.rec.names(), (std::vector<std::string>{ "begin_frame", "set_render_target", "set_viewport", "canvas_begin", "canvas_begin_rect", "canvas_end_rect", "end_frame", "needs_to_draw_next_frame" }));
	// These are looked up after a frame has been drawn, unlike the check in
	// StartsWithItsRasterizer, which comes straight after init.
	for (const char *key : { "render/shadows_enabled", "render/room_cull_enabled", "render/light_discard_enabled" })
		EXPECT_TRUE(globals.has(key)) << key;
	EXPECT_FALSE(s.server->has_changed());

	// The rasterizer asking for another frame keeps has_changed up for one.
	s.rasterizer.rec.answers["needs_to_draw_next_frame"] = true;
	// No operation has run since the last frame, so has_changed can be true afterwards only
	// because of the rasterizer's answer.
	s.server->draw();
	EXPECT_TRUE(s.server->has_changed());
	// An answer stays in the table until it is erased. Without this the next draw would be told
	// again that another frame is needed and has_changed would stay true.
	s.rasterizer.rec.answers.erase("needs_to_draw_next_frame");
	s.server->draw();
	EXPECT_FALSE(s.server->has_changed());

	// Which operations count a change; draw starts again from 0.
	const struct {
		const char *name;
		std::function<void(VisualServerRaster *)> run;
		// Whether has_changed is true after run. Where a row creates and then frees, the free is
		// what counts: instance_create and texture_create have rows of their own with false.
		bool counts;
	} rows[] = {
		{ "free of a nobody's RID", [](VisualServerRaster *vs) { vs->free(RID()); }, true },
		{ "free of an instance", [](VisualServerRaster *vs) { vs->free(vs->instance_create()); }, true },
		{ "free of a texture", [](VisualServerRaster *vs) { vs->free(vs->texture_create()); }, true },
		{ "texture_create", [](VisualServerRaster *vs) { vs->texture_create(); }, false },
		{ "mesh_create", [](VisualServerRaster *vs) { vs->mesh_create(); }, false },
		{ "scenario_create", [](VisualServerRaster *vs) { vs->scenario_create(); }, false },
		{ "instance_create", [](VisualServerRaster *vs) { vs->instance_create(); }, false },
		{ "get_render_info", [](VisualServerRaster *vs) { vs->get_render_info(VisualServer::INFO_OBJECTS_IN_FRAME); }, false },
		{ "has_feature", [](VisualServerRaster *vs) { vs->has_feature(VisualServer::FEATURE_SHADERS); }, false },
		{ "sync", [](VisualServerRaster *vs) { vs->sync(); }, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// The row with an empty RID is reported as nobody's. So is the texture row, because the
		// recording rasterizer answers false to is_texture here. Both still count a change.
		ReportCapture quiet;
		s.server->draw();
		// Without a clean start a true result below could be left over from the previous row.
		ASSERT_FALSE(s.server->has_changed());
		row.run(s.server);
		EXPECT_EQ(s.server->has_changed(), row.counts);
		// Shows that a single frame takes the counter back to 0, whatever the row added.
		s.server->draw();
		EXPECT_FALSE(s.server->has_changed());
	}
}

TEST(VisualServerRaster, ForwardsQueriesToTheRasterizer) {
	RecordedServer s;
	// The recording rasterizer returns what this table holds under the name of the call, so 42 can
	// only have come through the rasterizer.
	s.rasterizer.rec.answers["get_render_info"] = 42;
	s.rasterizer.rec.answers["has_feature"] = true;
	EXPECT_EQ(s.server->get_render_info(VisualServer::INFO_VERTEX_MEM_USED), 42);
	EXPECT_TRUE(s.server->has_feature(VisualServer::FEATURE_MULTITHREADED));
	// Two queries give exactly two calls, which also makes the indices 0 and 1 below valid.
	ASSERT_EQ(s.rasterizer.rec.calls.size(), 2u);
	EXPECT_EQ(s.rasterizer.rec.calls[0].args, (std::vector<Variant>{ VisualServer::INFO_VERTEX_MEM_USED }));
	EXPECT_EQ(s.rasterizer.rec.calls[1].args, (std::vector<Variant>{ VisualServer::FEATURE_MULTITHREADED }));
}

// free asks the rasterizer's kind queries in a fixed order; the first that
// answers decides, and the rasterizer frees its own resources.
TEST(VisualServerRaster, FreeAsksTheKindsInOrder) {
	// Serves both as the expected sequence of queries and as the list of kinds to answer for, so a
	// change in the order used by free has to be repeated here.
	const std::vector<std::string> order = { "is_texture", "is_material", "is_shader", "is_environment", "is_skeleton",
		"is_mesh", "is_multimesh", "is_light", "is_particles", "is_immediate" };
	for (size_t kind = 0; kind < order.size(); kind++) {
		SCOPED_TRACE(order[kind]);
		// A new server for each kind, since the true answer set below would otherwise still be
		// there for the next one and end the queries too early.
		RecordedServer s;
		RID rid = s.rasterizer.mesh_create(); // any RID of the rasterizer's
		// mesh_create was called on the rasterizer directly and is recorded as well; it must not
		// show up among the calls of free.
		s.rasterizer.rec.calls.clear();
		s.rasterizer.rec.answers[order[kind]] = true;
		ReportCapture reports;
		s.server->free(rid);
		EXPECT_TRUE(reports.empty());
		// The queries stop at the first true answer. For kind 2 the expected calls are is_texture,
		// is_material, is_shader and then free.
		std::vector<std::string> expected(order.begin(), order.begin() + kind + 1);
		expected.push_back("free");
		EXPECT_EQ(s.rasterizer.rec.names(), expected);
		EXPECT_EQ(s.rasterizer.rec.last().args, (std::vector<Variant>{ rid }));
		EXPECT_TRUE(s.server->has_changed());
	}

	// Not the rasterizer's: every query is asked, then the server's own.
	RecordedServer s;
	// Makes no call to the rasterizer, so the record needs no clear before the comparison with the
	// ten queries below.
	RID instance = s.server->instance_create();
	ReportCapture reports;
	s.server->free(instance);
	EXPECT_TRUE(reports.empty());
	// No free follows the queries: the instance belongs to the server and is released there.
	EXPECT_EQ(s.rasterizer.rec.names(), order);
	// Nobody's: reported, and still a change.
	s.server->draw();
	// The same RID again, now stale. The draw before it took back the change counted by the first
	// free, so the change seen below belongs to this one.
	s.server->free(instance);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed." }));
	EXPECT_TRUE(s.server->has_changed());
}

// With the dummy rasterizer each resource is freed where it lives, and a
// second free of it is nobody's.
TEST(VisualServerRaster, FreeOfEachKind) {
	// Unlike the recording rasterizer, this one really keeps its resources and answers the kind
	// queries from them, so a freed RID is no longer recognised.
	RasterizerDummy rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	// The first ten are the kinds free asks the rasterizer about, in the same order; the fourteen
	// after them, from the room on, are the server's own.
	const std::vector<RID> rids = { vs->texture_create(), vs->material_create(), vs->shader_create(), vs->environment_create(),
		vs->skeleton_create(), vs->mesh_create(), vs->multimesh_create(), vs->light_create(VisualServer::LIGHT_OMNI),
		vs->particles_create(), vs->immediate_create(), vs->room_create(), vs->portal_create(), vs->baked_light_create(),
		vs->baked_light_sampler_create(), vs->camera_create(), vs->viewport_create(), vs->instance_create(),
		vs->canvas_create(), vs->canvas_item_create(), vs->canvas_item_material_create(), vs->canvas_light_create(),
		vs->canvas_light_occluder_create(), vs->canvas_occluder_polygon_create(), vs->scenario_create() };
	for (size_t i = 0; i < rids.size(); i++) {
		// A failure shows just the position in the list: 0 is the texture, 10 the room, 23 the
		// scenario.
		SCOPED_TRACE(i);
		// A new capture for each RID, so that the text compared after the second free is that
		// free's report alone.
		ReportCapture reports;
		vs->free(rids[i]);
		EXPECT_TRUE(reports.empty());
		vs->free(rids[i]);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed." }));
	}
	vs->finish();
	memdelete(vs);
}

TEST(VisualServerRaster, TestCubeIsMadeOnce) {
	RasterizerDummy rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	RID cube = vs->get_test_cube();
	EXPECT_TRUE(rasterizer.is_mesh(cube));
	// Compares the identifiers: the second call returns the mesh already made instead of building
	// another.
	EXPECT_EQ(vs->get_test_cube(), cube);
	vs->finish(); // frees it
	// The rasterizer object outlives finish and can still be asked, which shows that the server
	// freed the cube and did not leave it to the test.
	EXPECT_FALSE(rasterizer.is_mesh(cube));
	memdelete(vs);
}

// finish frees what is left; in verbose mode it prints one line a kind.
TEST(VisualServerRaster, FinishReportsLostRIDsWhenVerbose) {
	// The same leftovers are freed in both modes; only the printed lines differ.
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		RecordedServer s;
		RID instances[] = { s.server->instance_create(), s.server->instance_create() };
		RID scenario = s.server->scenario_create();
		RID baked_light = s.server->baked_light_create(); // not cleaned up
		PrintCapture prints;
		{
			// Lives in a block of its own so that it covers finish and nothing else.
			VerboseOutput output(verbose);
			// Goes through the fixture, so its destructor does not finish the server again.
			s.finish();
		}
		// Stays empty when not verbose. The lines come in the order finish goes through the kinds,
		// scenarios before instances, and not in the order of creation. The number is the count
		// left: one scenario, two instances.
		std::vector<std::string> expected;
		if (verbose)
			expected = { "VisualServerRaster: WARNING: Lost 1 RIDs of type Scenario",
				"VisualServerRaster: WARNING: Lost 2 RIDs of type Instance" };
		EXPECT_EQ(prints.lines, expected);
		EXPECT_EQ(s.rasterizer.rec.last().name, "finish");
		ReportCapture reports;
		// The server object can still be called between finish and its deletion. Each of the three
		// frees is reported as nobody's, which shows that finish had already released them.
		for (RID rid : { instances[0], instances[1], scenario })
			s.server->free(rid);
		EXPECT_EQ(reports.count(), 3u); // gone either way
		// The capture adds up, so the three reports above have to go before the next free can be
		// checked for silence.
		reports.clear();
		s.server->free(baked_light);
		EXPECT_TRUE(reports.empty());
	}
}

// Each resource operation reaches the rasterizer's operation (under its own
// name unless the row says otherwise) with the same identifier, and marks the
// server changed or not.
TEST(VisualServerRaster, ResourceOperationsForward) {
	using Op = std::function<void(VisualServerRaster *, RID)>;
	// One row for each forwarded operation. A new operation needs the name of the call it makes on
	// the rasterizer and whether it makes has_changed true.
	const struct {
		const char *name;
		Op run;
		// Differs from name in two rows: light_set_param arrives as light_set_var and
		// light_get_param as light_get_var.
		const char *forwarded;
		// Cannot be told from the name. Most setters count, but texture_allocate,
		// mesh_remove_surface and environment_set_background do not, and of the immediate calls
		// immediate_vertex does not while immediate_end does.
		bool counts;
	} rows[] = {
		{ "texture_set_flags", [](VisualServerRaster *vs, RID r) { vs->texture_set_flags(r, 7); }, "texture_set_flags", true },
		{ "texture_set_data", [](VisualServerRaster *vs, RID r) { vs->texture_set_data(r, Image(), VisualServer::CUBEMAP_LEFT); }, "texture_set_data", true },
		{ "texture_allocate", [](VisualServerRaster *vs, RID r) { vs->texture_allocate(r, 4, 4, Image::FORMAT_RGB, 0); }, "texture_allocate", false },
		{ "texture_get_width", [](VisualServerRaster *vs, RID r) { vs->texture_get_width(r); }, "texture_get_width", false },
		{ "texture_set_path", [](VisualServerRaster *vs, RID r) { vs->texture_set_path(r, "res://a.png"); }, "texture_set_path", false },
		{ "shader_set_mode", [](VisualServerRaster *vs, RID r) { vs->shader_set_mode(r, VisualServer::SHADER_CANVAS_ITEM); }, "shader_set_mode", true },
		{ "shader_set_code", [](VisualServerRaster *vs, RID r) { vs->shader_set_code(r, "v", "f", "l", 0, 0, 0); }, "shader_set_code", true },
		{ "shader_get_vertex_code", [](VisualServerRaster *vs, RID r) { vs->shader_get_vertex_code(r); }, "shader_get_vertex_code", false },
		{ "material_set_shader", [](VisualServerRaster *vs, RID r) { vs->material_set_shader(r, RID()); }, "material_set_shader", true },
		{ "material_set_param", [](VisualServerRaster *vs, RID r) { vs->material_set_param(r, "p", 1); }, "material_set_param", true },
		{ "material_set_line_width", [](VisualServerRaster *vs, RID r) { vs->material_set_line_width(r, 2); }, "material_set_line_width", true },
		{ "material_get_flag", [](VisualServerRaster *vs, RID r) { vs->material_get_flag(r, VisualServer::MATERIAL_FLAG_VISIBLE); }, "material_get_flag", false },
		{ "mesh_add_surface", [](VisualServerRaster *vs, RID r) { vs->mesh_add_surface(r, VisualServer::PRIMITIVE_POINTS, Array()); }, "mesh_add_surface", true },
		{ "mesh_surface_set_material", [](VisualServerRaster *vs, RID r) { vs->mesh_surface_set_material(r, 0, RID()); }, "mesh_surface_set_material", true },
		{ "mesh_set_custom_aabb", [](VisualServerRaster *vs, RID r) { vs->mesh_set_custom_aabb(r, AABB()); }, "mesh_set_custom_aabb", true },
		{ "mesh_remove_surface", [](VisualServerRaster *vs, RID r) { vs->mesh_remove_surface(r, 0); }, "mesh_remove_surface", false },
		{ "mesh_set_morph_target_mode", [](VisualServerRaster *vs, RID r) { vs->mesh_set_morph_target_mode(r, VisualServer::MORPH_MODE_RELATIVE); }, "mesh_set_morph_target_mode", false },
		{ "mesh_set_morph_target_count", [](VisualServerRaster *vs, RID r) { vs->mesh_set_morph_target_count(r, 2); }, "mesh_set_morph_target_count", false },
		{ "mesh_get_surface_count", [](VisualServerRaster *vs, RID r) { vs->mesh_get_surface_count(r); }, "mesh_get_surface_count", false },
		{ "multimesh_set_instance_count", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_instance_count(r, 3); }, "multimesh_set_instance_count", true },
		{ "multimesh_set_mesh", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_mesh(r, RID()); }, "multimesh_set_mesh", true },
		{ "multimesh_instance_set_color", [](VisualServerRaster *vs, RID r) { vs->multimesh_instance_set_color(r, 0, Color()); }, "multimesh_instance_set_color", true },
		{ "multimesh_set_aabb", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_aabb(r, AABB()); }, "multimesh_set_aabb", true },
		{ "multimesh_get_aabb", [](VisualServerRaster *vs, RID r) { vs->multimesh_get_aabb(r, AABB()); }, "multimesh_get_aabb", false },
		{ "multimesh_set_visible_instances", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_visible_instances(r, 1); }, "multimesh_set_visible_instances", false },
		{ "immediate_vertex", [](VisualServerRaster *vs, RID r) { vs->immediate_vertex(r, Vector3()); }, "immediate_vertex", false },
		{ "immediate_end", [](VisualServerRaster *vs, RID r) { vs->immediate_end(r); }, "immediate_end", true },
		{ "immediate_clear", [](VisualServerRaster *vs, RID r) { vs->immediate_clear(r); }, "immediate_clear", true },
		{ "immediate_set_material", [](VisualServerRaster *vs, RID r) { vs->immediate_set_material(r, RID()); }, "immediate_set_material", false },
		{ "particles_set_amount", [](VisualServerRaster *vs, RID r) { vs->particles_set_amount(r, 8); }, "particles_set_amount", true },
		{ "particles_set_emission_points", [](VisualServerRaster *vs, RID r) { vs->particles_set_emission_points(r, DVector<Vector3>()); }, "particles_set_emission_points", true },
		{ "particles_set_height_from_velocity", [](VisualServerRaster *vs, RID r) { vs->particles_set_height_from_velocity(r, true); }, "particles_set_height_from_velocity", true },
		{ "particles_set_use_local_coordinates", [](VisualServerRaster *vs, RID r) { vs->particles_set_use_local_coordinates(r, true); }, "particles_set_use_local_coordinates", false },
		{ "particles_get_emission_points", [](VisualServerRaster *vs, RID r) { vs->particles_get_emission_points(r); }, "particles_get_emission_points", false },
		{ "light_set_color", [](VisualServerRaster *vs, RID r) { vs->light_set_color(r, VisualServer::LIGHT_COLOR_DIFFUSE, Color()); }, "light_set_color", true },
		{ "light_set_param", [](VisualServerRaster *vs, RID r) { vs->light_set_param(r, VisualServer::LIGHT_PARAM_RADIUS, 3); }, "light_set_var", true },
		{ "light_get_param", [](VisualServerRaster *vs, RID r) { vs->light_get_param(r, VisualServer::LIGHT_PARAM_RADIUS); }, "light_get_var", false },
		{ "light_directional_set_shadow_param", [](VisualServerRaster *vs, RID r) { vs->light_directional_set_shadow_param(r, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE, 3); }, "light_directional_set_shadow_param", true },
		{ "skeleton_resize", [](VisualServerRaster *vs, RID r) { vs->skeleton_resize(r, 2); }, "skeleton_resize", true },
		{ "skeleton_bone_set_transform", [](VisualServerRaster *vs, RID r) { vs->skeleton_bone_set_transform(r, 0, Transform()); }, "skeleton_bone_set_transform", true },
		{ "skeleton_bone_get_transform", [](VisualServerRaster *vs, RID r) { vs->skeleton_bone_get_transform(r, 0); }, "skeleton_bone_get_transform", false },
		{ "environment_set_background", [](VisualServerRaster *vs, RID r) { vs->environment_set_background(r, VisualServer::ENV_BG_COLOR); }, "environment_set_background", false },
		{ "environment_fx_set_param", [](VisualServerRaster *vs, RID r) { vs->environment_fx_set_param(r, VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES, 2); }, "environment_fx_set_param", false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		RecordedServer s;
		RID rid = s.rasterizer.mesh_create(); // the server does not check the kind
		// Sets the change counter back to 0. It has to come before the clear, because the frame
		// itself is recorded too.
		s.server->draw();
		s.rasterizer.rec.calls.clear();
		row.run(s.server, rid);
		std::vector<std::string> expected = { row.forwarded };
		// The one operation here that makes two calls. The whole list is compared, so an extra
		// call from any other row fails the test.
		if (expected[0] == "mesh_set_morph_target_count")
			expected.push_back("mesh_get_morph_target_count"); // read back for the instances
		EXPECT_EQ(s.rasterizer.rec.names(), expected);
		// The comparison above lets the test run on after a failure, so an empty record has to be
		// caught here before calls[0] is read.
		ASSERT_FALSE(s.rasterizer.rec.calls.empty());
		// The RID comes first in each of these calls. The remaining arguments are not compared.
		EXPECT_EQ(s.rasterizer.rec.calls[0].args[0], Variant(rid));
		EXPECT_EQ(s.server->has_changed(), row.counts);
	}
}

// What the server answers or does itself: streaming is never possible, a
// custom surface is ignored, clearing takes the surfaces off one by one, the
// custom shade models keep nothing.
TEST(VisualServerRaster, ResourceOperationsKeptByTheServer) {
	RecordedServer s;
	RID mesh = s.rasterizer.mesh_create();
	s.server->draw();
	s.rasterizer.rec.calls.clear();
	ReportCapture reports;
	EXPECT_FALSE(s.server->texture_can_stream(mesh));
	s.server->mesh_add_custom_surface(mesh, 1);
	s.server->custom_shade_model_set_name(0, "a");
	EXPECT_EQ(s.server->custom_shade_model_get_shader(0), RID());
	EXPECT_EQ(s.server->custom_shade_model_get_name(0), String());
	// Starts with one entry, so that the size of 1 after the call proves the list was neither
	// added to nor emptied.
	List<PropertyInfo> info;
	info.push_back(PropertyInfo(Variant::INT, "kept"));
	s.server->custom_shade_model_get_param_info(0, &info);
	EXPECT_EQ(info.size(), 1);
	EXPECT_TRUE(s.rasterizer.rec.calls.empty());
	EXPECT_TRUE(reports.empty());
	// Covers everything since the draw: the ignored custom surface and custom_shade_model_set_name
	// count no change either.
	EXPECT_FALSE(s.server->has_changed());
	// Counts a change although the shader is not kept.
	s.server->custom_shade_model_set_shader(0, RID());
	EXPECT_TRUE(s.server->has_changed());
	// Takes back the change just counted, so that the next setter is measured by itself.
	s.server->draw();
	s.server->custom_shade_model_set_param_info(0, info);
	EXPECT_TRUE(s.server->has_changed());

	// mesh_clear refuses what is not a mesh and marks nothing.
	s.server->draw();
	s.rasterizer.rec.calls.clear();
	// The RID came from mesh_create, but the recording rasterizer answers false to is_mesh, so the
	// server takes it for something else and stops after that one query.
	s.server->mesh_clear(mesh);
	EXPECT_EQ(s.rasterizer.rec.names(), (std::vector<std::string>{ "is_mesh" }));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !rasterizer->is_mesh(p_mesh) ' is true." }));
	EXPECT_FALSE(s.server->has_changed());
}

// Uses a rasterizer that stores surfaces, so the effect of mesh_clear can be read back, which the
// recording one does not allow.
TEST(VisualServerRaster, MeshClearWithTheDummy) {
	RasterizerDummy rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	RID mesh = vs->get_test_cube();
	RID other = vs->mesh_create();
	vs->mesh_add_surface(other, VisualServer::PRIMITIVE_POINTS, Array());
	ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
	// Adding a surface counts a change; this frame clears it so that has_changed below speaks for
	// mesh_clear alone.
	vs->draw();
	vs->mesh_clear(mesh);
	EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
	// Clearing takes surfaces off through mesh_remove_surface, which counts no change, so a
	// successful clear leaves none pending.
	EXPECT_FALSE(vs->has_changed());
	ReportCapture reports;
	RID multimesh = vs->multimesh_create();
	// A valid RID of another kind is refused in the same way as an unknown one.
	vs->mesh_clear(multimesh);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !rasterizer->is_mesh(p_mesh) ' is true." }));
	vs->free(multimesh);
	// The test cube is not freed here because finish does that.
	vs->free(other);
	vs->finish();
	memdelete(vs);
}

// A base still listed with instance users at finish (its instances went, it
// was never freed) is reported after the rasterizer is finished.
TEST(VisualServerRaster, FinishReportsBasesStillListed) {
	for (bool leak : { false, true }) {
		SCOPED_TRACE(leak);
		RasterizerDummy rasterizer;
		VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		RID mesh = vs->mesh_create();
		RID instance = vs->instance_create();
		// This is what lists the mesh as a base with users.
		vs->instance_set_base(instance, mesh);
		// Removes the user but not the mesh's entry, which stays until the mesh itself is freed.
		// That is the whole difference between the two rounds.
		vs->free(instance);
		if (!leak)
			vs->free(mesh);
		// Opened after the frees, so that both captures hold only what finish prints and reports.
		PrintCapture prints;
		ReportCapture reports;
		vs->finish();
		if (leak) {
			// The amount counts bases and not instances: one mesh is still listed.
			EXPECT_EQ(prints.lines, (std::vector<std::string>{ "Base resources missing amount: 1" }));
			EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' instance_dependency_map.size() ' is true." }));
			// finish reports the mesh but does not free it, so the test does so while the server
			// and the rasterizer still exist.
			vs->free(mesh);
		} else {
			// With the mesh freed before finish its entry is gone, and the shutdown is silent.
			EXPECT_TRUE(prints.lines.empty());
			EXPECT_TRUE(reports.empty());
		}
		memdelete(vs);
	}
}
