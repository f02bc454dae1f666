/* The command-line option table, spelling by spelling: setup reads its own
 * options with their values and passes every other argument on unchanged,
 * in order; start reads its options from what was passed on. (The help
 * text and the refusals of a missing or bad value are pinned by the
 * executable's own tests.) */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "tests/main/startup_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Copies the engine's argument list into plain strings, front to back, so a test can compare it
// whole with an expected vector: a missing, extra or reordered argument makes the two unequal.
std::vector<std::string> forwarded(const OS &p_os) {
	std::vector<std::string> args;
	List<String> list = p_os.get_cmdline_args();
	for (const List<String>::Element *E = list.front(); E; E = E->next())
		args.push_back(E->get().utf8().get_data());
	return args;
}

} // namespace

TEST(CommandOptions, SetupReadsItsOwnAndPassesTheRestOn) {
	// Flags and options with a value are mixed on purpose. A value that setup failed to take with
	// its option, such as "fi" after -lang, would turn up among the arguments passed on.
	const std::vector<std::string> setup_options = { "-noop", "-profile", "-f", "-mx", "-w", "-ldpi", "-nowindow", "-quiet",
		"-d", "-dc", "-debugnav", "-r", "640x480", "-p", "3x4", "-vd", "Dummy", "-ad", "dummy", "-rthread", "unsafe",
		"-bp", "a.kx:1", "-fdelay", "3", "-v", "-lang", "fi", "-timescale", "0.5", "-pack", "p.pck", "-epid", "77" };
	// Holds the bare values as well as the options, since setup has to leave both in place. The
	// -path pair put in front of the arguments is not listed, so the comparison also shows that
	// setup took it.
	const std::vector<std::string> passed_on = { "-s", "a.kx", "-script", "b.kx", "-test", "t", "-doctool", "d",
		"-level", "L", "-l", "L2", "-optimize", "o", "-optimize_preset", "op", "-export", "e", "-export_debug", "ed",
		"-import", "i", "-import_script", "is", "-dumpstrings", "ds", "-nodocbase", "-noquit", "-pm",
		"-project_manager", "-unknown", "-H", "-help" };
	// The variables start at values that differ from the expected ones (render_mode at -1 where 0
	// is expected), so one that is never filled in fails its check. The checks stand outside the
	// inner block, after the stdout capture has ended.
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::vector<std::string> args = { "-path", startup_fixture("recording_loop") };
		args.insert(args.end(), setup_options.begin(), setup_options.end());
		args.insert(args.end(), passed_on.begin(), passed_on.end());
		Error setup = FAILED;
		std::vector<std::string> passed;
		float time_scale = 0;
		uint32_t frame_delay = 0;
		int render_mode = -1, pid = 0, width = 0;
		bool verbose = false, no_window = false;
		{
			StdoutCapture capture;
			setup = startup_setup(args, false);
			if (setup == OK) {
				// All results are copied out before Main::cleanup(), and only when setup
				// succeeded.
				passed = forwarded(os);
				time_scale = os.get_time_scale();
				frame_delay = os.get_frame_delay();
				render_mode = os.render_thread_mode;
				verbose = os.is_stdout_verbose();
				no_window = os.is_no_window_mode_enabled();
				pid = Globals::get_singleton()->get("editor_pid");
				// The width is the first number of "640x480".
				width = Globals::get_singleton()->get("display/width");
				Main::setup2();
				Main::cleanup();
			}
		}
		ASSERT_EQ(setup, OK);
		EXPECT_EQ(passed, passed_on);
		EXPECT_EQ(time_scale, 0.5f);
		EXPECT_EQ(frame_delay, 3u);
		EXPECT_EQ(render_mode, 0);
		EXPECT_TRUE(verbose);
		EXPECT_TRUE(no_window);
		EXPECT_EQ(pid, 77);
		EXPECT_EQ(width, 640);
	});
}

// Each row is its own start: the options start reads and what they do.
TEST(CommandOptions, StartReadsWhatSetupPassedOn) {
	struct Row {
		std::vector<std::string> args;
		// The result of Main::start(), false in the two export rows.
		bool started;
		std::string level; // the OS's custom level after start
		bool editor; // "editor_active" set
		std::string report; // the last report, "" for none
	};
	const std::string no_destination = " passed but no destination path given.\nPlease specify the binary's file path to export to. Aborting export.";
	// The export rows expect the editor flag although start fails. In the last row -l stands where
	// a value belongs: read as the level option, the first one would make the level "-optimize",
	// but the row expects it empty.
	const Row rows[] = {
		{ { "-level", "one" }, true, "one", false, "" },
		{ { "-l", "two" }, true, "two", false, "" },
		{ { "-l" }, true, "", false, "" }, // a value option without its value is passed over
		{ { "-e" }, true, "", true, "" },
		{ { "-editor" }, true, "", true, "" },
		{ { "-export", "x" }, false, "", true, "Command line param -export" + no_destination },
		{ { "-export_debug", "x" }, false, "", true, "Command line param -export_debug" + no_destination },
		{ { "-import", "x", "-l", "three" }, true, "three", true, "" },
		{ { "-import_script", "x" }, true, "", true, "" },
		{ { "-dumpstrings", "x" }, true, "", true, "" },
		{ { "-doctool", "-l", "-optimize", "-l", "-optimize_preset", "-l", "-nodocbase", "-noquit", "-pm", "-project_manager" }, true, "", false, "" },
	};
	for (const Row &row : rows) {
		// Names the row in a failure message, for example "-l two ".
		std::string label;
		for (const std::string &a : row.args)
			label += a + " ";
		SCOPED_TRACE(label);
		EXPECT_IN_BARE_PROCESS({
			OS_ServerTest os;
			std::vector<std::string> args = { "-path", startup_fixture("recording_loop") };
			args.insert(args.end(), row.args.begin(), row.args.end());
			Error setup = FAILED;
			bool started = false, editor = false;
			std::string level, report;
			{
				StdoutCapture capture;
				setup = startup_setup(args, false);
				if (setup == OK) {
					// Registered before Main::start() runs, so the type is known by then.
					ObjectTypeDB::register_type<RecordingLoop>();
					Main::setup2();
					// Created after setup2, so only reports from here on count.
					ReportCapture reports;
					started = Main::start();
					level = os.custom_level.utf8().get_data();
					// Tests that the setting exists, whatever its value.
					editor = Globals::get_singleton()->has("editor_active");
					// last() is asked for only when there is a report; earlier ones are not
					// compared.
					report = reports.empty() ? std::string() : reports.last().error;
					Main::cleanup();
				}
			}
			ASSERT_EQ(setup, OK);
			EXPECT_EQ(started, row.started);
			EXPECT_EQ(level, row.level);
			EXPECT_EQ(editor, row.editor);
			EXPECT_EQ(report, row.report);
		});
	}
}
