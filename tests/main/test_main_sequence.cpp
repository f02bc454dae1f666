/* Start-up, run and clean-up in one process, as main drives them, with a
 * recording main loop named by the fixture project: the calls in order, what
 * still exists when the main loop goes, the exit code and an empty standard
 * output; and the orders start-up keeps (modules, clean-up after a failed
 * start). */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "main/register_module_types.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"
#include "tests/main/startup_fixture.h"

TEST(MainSequence, RecordingLoopRunsFromStartToCleanup) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		RecordingLoop::quit_after = 3;
		std::string out;
		int exit_code = -1;
		uint64_t fixed_frames = 0, idle_frames = 0;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("recording_loop") }, false), OK);
			ObjectTypeDB::register_type<RecordingLoop>();
			ASSERT_EQ(Main::setup2(), OK);
			ASSERT_TRUE(Main::start());
			ASSERT_TRUE(os.get_main_loop() && os.get_main_loop()->is_type("RecordingLoop"));
			os.run();
			fixed_frames = os.fixed_frames;
			idle_frames = os.idle_frames;
			Main::cleanup();
			exit_code = os.get_exit_code();
			out = capture.text();
		}
		// "physics/fixed_fps" is 50 in the project: 20 ms slices against the
		// 16.6 ms each frame sleeps, from a clock that starts at 0.
		const float slice = (float)(1.0 / 50);
		const float frame_step = (float)(16600 / 1000000.0);
		const std::vector<LoopCall> expected = {
			{ "init", 0 },
			{ "idle", 0 },
			{ "idle", frame_step },
			{ "iteration", slice },
			{ "idle", frame_step },
			{ "iteration", slice },
			{ "idle", frame_step },
			{ "iteration", slice }, // answers true: the frame's idle half still runs
			{ "idle", frame_step },
			{ "finish", 0 },
			{ "deleted", 0 },
		};
		EXPECT_EQ(RecordingLoop::calls, expected);
		EXPECT_EQ(fixed_frames, 2u);
		EXPECT_EQ(idle_frames, 5u);
		EXPECT_EQ(os.delays, std::vector<uint32_t>(5, 16600));
		// The main loop goes first in clean-up, while everything else is up.
		const std::vector<std::string> alive = { "VisualServer", "AudioServer", "SpatialSoundServer",
			"SpatialSound2DServer", "PhysicsServer", "Physics2DServer", "Input", "Globals", "InputMap", "MessageQueue" };
		EXPECT_EQ(RecordingLoop::alive_at_delete, alive);
		// Clean-up's order as the OS sees it: the main loop first, the servers
		// next, the core objects last, then the core services.
		const std::vector<std::string> teardown = {
			"delete_main_loop: main loop, servers, Globals, InputMap, PathRemap, TranslationServer, MessageQueue, PackedData",
			"finalize: servers, Globals, InputMap, PathRemap, TranslationServer, MessageQueue, PackedData",
			"finalized: Globals, InputMap, PathRemap, TranslationServer, MessageQueue, PackedData",
			"finalize_core: none",
		};
		EXPECT_EQ(OS_ServerTest::teardown, teardown);
		EXPECT_EQ(exit_code, 0);
		EXPECT_EQ(out, "");
		// Nothing of the servers is left behind.
		EXPECT_EQ(VisualServer::get_singleton(), nullptr);
		EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
	});
}

// A failed start deletes the main loop it made; clean-up still tears
// everything down, since start-up itself succeeded.
TEST(MainSequence, FailedStartLeavesNoMainLoopAndCleansUp) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("empty_project"), "missing.scn" }), OK);
			EXPECT_FALSE(Main::start());
			EXPECT_EQ(os.get_main_loop(), nullptr);
			EXPECT_EQ(ObjectDB::get_object_count() > 0, true);
			Main::cleanup();
			EXPECT_NE(capture.text().find("Condition ' !scene ' is true. returned: false"), std::string::npos);
		}
		EXPECT_EQ(VisualServer::get_singleton(), nullptr);
		ASSERT_EQ(OS_ServerTest::teardown.size(), 4u);
		EXPECT_EQ(OS_ServerTest::teardown[0], "delete_main_loop: servers, Globals, InputMap, PathRemap, TranslationServer, MessageQueue, PackedData");
		EXPECT_EQ(OS_ServerTest::teardown[3], "finalize_core: none");
	});
}

// The options the run reads later reach the OS's argument list unchanged;
// "%20" arrives as a space; the password of the remote file system never.
TEST(MainSequence, ForwardedArgumentsReachTheOS) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::vector<std::string> forwarded;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("empty_project"), "-script", "a%20b.kx", "-unknown", "scene.scn" }, false), OK);
			List<String> args = os.get_cmdline_args();
			for (const List<String>::Element *E = args.front(); E; E = E->next())
				forwarded.push_back(E->get().utf8().get_data());
			ASSERT_EQ(Main::setup2(), OK);
			Main::cleanup();
			EXPECT_EQ(capture.text(), "");
		}
		const std::vector<std::string> expected = { "-script", "a b.kx", "-unknown", "scene.scn" };
		EXPECT_EQ(forwarded, expected);
	});
}

// Settings start-up defines, read back before clean-up.
TEST(MainSequence, StartupDefinesItsSettingsAndAppliesThem) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::string out;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("recording_loop"), "-r", "640x480", "-fdelay", "5", "-rthread", "separate", "-timescale", "0.5", "-v" }), OK);
			out = capture.text();
		}
		EXPECT_EQ(out, VERBOSE_AUDIO_PARAMS);
		Globals *g = Globals::get_singleton();
		EXPECT_EQ((int)g->get("display/width"), 640);
		EXPECT_EQ((int)g->get("display/height"), 480);
		EXPECT_EQ(os.get_video_mode().width, 640);
		EXPECT_EQ(os.get_iterations_per_second(), 50);
		EXPECT_EQ((int)g->get("physics/fixed_fps"), 50);
		EXPECT_EQ(os.get_frame_delay(), 5u);
		EXPECT_EQ(os.render_thread_mode, 2);
		EXPECT_EQ(os.get_time_scale(), 0.5f);
		EXPECT_EQ(String(g->get("display/driver")), "Dummy");
		EXPECT_EQ(String(g->get("audio/driver")), "dummy");
		EXPECT_FALSE(g->has("debug/remote_port")); // defined only with "-rdebug"
		EXPECT_FALSE(g->has("debug/verbose_stdout")); // "-v" was given
		EXPECT_TRUE(os.is_stdout_verbose());
		EXPECT_FALSE(g->has("application/boot_bg_color"));
		EXPECT_EQ(os.get_name(), "Server");
		EXPECT_FALSE(os.can_draw());
		EXPECT_EQ(String(os.get_video_driver_name(5)), "Dummy");
		Main::cleanup();
	});
}

TEST(MainSequence, ModulesRegisterInTheModuleOrder) {
	const std::vector<std::string> expected = { "zarle", "cscript", "dds", "enet", "etc1", "freetype", "kxscript",
		"gridmap", "ik", "jpg", "mpc", "ogg", "openssl", "opus", "pbm", "pvr", "regex", "theora", "visual_script",
		"vorbis", "webm", "webp" };
	std::vector<std::string> names;
	for (const ModuleEntry *e = get_module_entries(); e->name; e++) {
		names.push_back(e->name);
		EXPECT_NE(e->register_types, nullptr);
		EXPECT_NE(e->unregister_types, nullptr);
	}
	EXPECT_EQ(names, expected);
}

// "-rthread" with an unknown word leaves the mode to "render/thread_model",
// whose 2 counts as 1; without "-v" the verbose setting is defined.
TEST(MainSequence, RenderThreadModeFromTheProject) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		{
			StdoutCapture capture;
			ASSERT_EQ(startup_setup({ "-path", startup_fixture("recording_loop"), "-rthread", "bogus" }, false), OK);
			EXPECT_EQ(os.render_thread_mode, 1);
			EXPECT_EQ((int)Globals::get_singleton()->get("render/thread_model"), 2);
			EXPECT_TRUE(Globals::get_singleton()->has("debug/verbose_stdout"));
			EXPECT_FALSE(os.is_stdout_verbose());
			ASSERT_EQ(Main::setup2(), OK);
			Main::cleanup();
			EXPECT_EQ(capture.text(), "");
		}
	});
}

// A failed setup undoes itself: the core services end with nothing of
// start-up left, and only the help text was printed.
TEST(MainSequence, FailedSetupUndoesEverything) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::string out;
		{
			StdoutCapture capture;
			EXPECT_EQ(startup_setup({ "-path", startup_fixture("empty_project"), "-r", "640" }), ERR_INVALID_PARAMETER);
			out = capture.text();
		}
		EXPECT_EQ(OS_ServerTest::teardown, std::vector<std::string>{ "finalize_core: none" });
		EXPECT_EQ(out.rfind("Invalid -r argument: 640\nTarvo Engine v2.2.alpha.custom_build\nUsage: tarvo [options] [scene]\n", 0), 0u) << out;
		EXPECT_EQ(os.get_cmdline_args().size(), 0);
	});
}
