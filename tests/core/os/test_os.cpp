// The platform-independent half of the OS: headless defaults, the plain error
// report, the last error, the safe application name, the user-data folder's
// creation and the console dialogs (fed through standard input).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "core/os/os.h"
#include "core/variant.h"
#include "tests/core/call_probe.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Copies the bytes into a std::string while the temporary buffer from utf8() is still alive, so
// the result can be kept, and a failed EXPECT_EQ prints readable text.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// Searches again one character after the last match, so overlapping matches count too: "aa" in
// "aaa" gives 2. An empty p_what would match at every position and give the length plus one.
int count_of(const std::string &p_text, const std::string &p_what) {
	int n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + 1))
		n++;
	return n;
}

// Standard input reads these bytes from now on; each test runs in a process of its own.
void feed_stdin(const TempFolder &p_tmp, const std::string &p_bytes) {
	// The file has to be written before freopen opens it for reading.
	p_tmp.write("stdin", p_bytes);
	// freopen puts the file behind the existing stdin stream, so code that reads stdin gets
	// p_bytes and then the end of the file. A failed ASSERT_NE returns from this helper only; the
	// calling test is marked as failed but runs on.
	ASSERT_NE(freopen(p_tmp.at("stdin").c_str(), "r", stdin), nullptr);
}

} // namespace

TEST(OS, HeadlessDefaults) {
	OS *os = OS::get_singleton();
	// The checks below go through this pointer, so the test stops here if the singleton is not the
	// object the test program set up.
	ASSERT_EQ(os, test_os());
	EXPECT_EQ(os->get_screen_count(), 1);
	EXPECT_EQ(os->get_current_screen(), 0);
	EXPECT_EQ(os->get_screen_dpi(), 72);
	// Compares the two sizes with each other, so no particular size is required.
	EXPECT_EQ(os->get_screen_size(), os->get_window_size());
	EXPECT_EQ(os->get_screen_position(), Point2());
	EXPECT_TRUE(os->is_window_fullscreen());
	EXPECT_TRUE(os->is_window_maximized());
	EXPECT_FALSE(os->is_window_resizable());
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_VISIBLE);
	EXPECT_EQ(os->shell_open("http://localhost/"), ERR_UNAVAILABLE);
	EXPECT_EQ(os->native_video_play("v", 1, "", ""), FAILED);
	EXPECT_EQ(utf8(os->get_model_name()), "GenericDevice");
	EXPECT_EQ(utf8(os->get_joy_guid(0)), "Default Joystick");
	EXPECT_EQ(utf8(os->get_system_dir(OS::SYSTEM_DIR_MUSIC)), ".");
	EXPECT_EQ(os->get_iterations_per_second(), 60);
	EXPECT_EQ(os->get_frames_per_second(), 1.0f);
	EXPECT_EQ(os->get_time_scale(), 1.0f);
	EXPECT_TRUE(os->is_keep_screen_on());
	EXPECT_TRUE(os->can_use_threads());
	EXPECT_EQ(os->get_free_static_memory(), 4294967295u);
	EXPECT_EQ(os->get_static_memory_usage(), 0u);
	// The qualified OS:: calls skip virtual dispatch and run the base class's own version, even
	// where the object's class overrides it.
	EXPECT_EQ(os->OS::get_process_ID(), -1);
	EXPECT_EQ(os->OS::set_cwd("/"), ERR_CANT_OPEN);
	EXPECT_EQ(utf8(os->OS::get_locale()), "en");
	EXPECT_EQ(utf8(os->OS::get_data_dir()), ".");
	EXPECT_EQ(os->OS::get_processor_count(), 1);

	os->set_clipboard("clip");
	EXPECT_EQ(utf8(os->get_clipboard()), "clip");
	// Empties the clipboard again, since the singleton outlives this test's body.
	os->set_clipboard("");
}

TEST(OS, TargetRateNeverNegative) {
	OS *os = OS::get_singleton();
	// A negative rate is raised to 0, so -5 reads back as 0, while 30 is kept as given.
	os->set_target_fps(-5);
	EXPECT_EQ(os->get_target_fps(), 0.0f);
	os->set_target_fps(30);
	EXPECT_EQ(os->get_target_fps(), 30.0f);
	os->set_iterations_per_second(-3); // stored as it is
	EXPECT_EQ(os->get_iterations_per_second(), -3);
	// Puts back 60, the value HeadlessDefaults expects.
	os->set_iterations_per_second(60);
}

TEST(OS, LastError) {
	OS *os = OS::get_singleton();
	// A null text is accepted and replaced by a fixed one, so the getter still returns a string.
	os->set_last_error(nullptr);
	EXPECT_STREQ(os->get_last_error(), "Unknown Error");
	os->set_last_error("disk full");
	EXPECT_STREQ(os->get_last_error(), "disk full");
	os->clear_last_error();
	// EXPECT_STREQ tells a null pointer from "", so this also proves that clearing leaves an empty
	// string and not null.
	EXPECT_STREQ(os->get_last_error(), "");
	os->set_last_error("left for finalize_core"); // the core's shutdown frees it
}

TEST(OS, CommandLine) {
	OS *os = OS::get_singleton();
	List<String> args;
	args.push_back("-v");
	args.push_back("scene");
	os->set_cmdline("/usr/bin/prog", args);
	os->set_cmdline("/usr/bin/prog", args); // replaces, never appends
	List<String> got = os->get_cmdline_args();
	// Two calls with two arguments each would give 4 if they appended. The assertion also guards
	// the lines below, which follow element pointers that a shorter list would not have. The
	// program's path is not part of the list; it is read back through get_executable_path.
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(utf8(got.front()->get()), "-v");
	EXPECT_EQ(utf8(got.front()->next()->get()), "scene");
	EXPECT_EQ(utf8(os->OS::get_executable_path()), "/usr/bin/prog");
}

TEST(OS, SafeApplicationName) {
	struct Row {
		const char *name;
		const char *safe;
	};
	const Row rows[] = {
		{ "a/b:c d", "a-b-c d" },
		{ "\\/:*?\"<>|", "---------" },
		{ "My Game 2", "My Game 2" },
		{ "a.b", "a.b" },
		{ ".", "-" },
		{ "..", "--" },
		{ "...", "---" },
		{ ".a", ".a" },
		{ "", "" },
	};
	for (const Row &r : rows) {
		// The settings live for one pass of the loop, so a name cannot leak into the next row, and
		// none are left for the check after the loop.
		TestGlobals globals("");
		globals.set("application/name", String::utf8(r.name));
		EXPECT_EQ(utf8(OS::get_singleton()->get_safe_application_name()), r.safe) << r.name;
	}
	EXPECT_EQ(utf8(OS::get_singleton()->get_safe_application_name()), ""); // no settings at all
}

TEST(OS, PlainErrorReport) {
	OS *os = OS::get_singleton();
	testing::internal::CaptureStdout();
	// Called on the base class by its qualified name, so an override in the object's class cannot
	// change the text compared below.
	os->OS::print_error("func", "core/x.cpp", 3, "code", "why", OS::ERROR_TYPE_ERROR);
	os->OS::print_error("func", "core/x.cpp", 4, "code", "", OS::ERROR_TYPE_SCRIPT);
	// A null explanation acts like the empty one above: the "why" line is left out and the "At:"
	// part directly follows the heading. The type cast from 7 is printed as a warning.
	os->OS::print_error("func", "core/x.cpp", 5, "code", nullptr, (OS::ErrorType)7);
	std::string out = testing::internal::GetCapturedStdout();
	// The whole output is compared at once, so the order of the lines, the newlines and the space
	// before the second "**ERROR**" all count.
	EXPECT_EQ(out, "**ERROR**: why\n **ERROR**: At: core/x.cpp:3:func() - code\n"
	               "**SCRIPT ERROR**: At: core/x.cpp:4:func() - code\n"
	               "**WARNING**: At: core/x.cpp:5:func() - code\n");
}

TEST(OS, UniqueIdIsUnavailable) {
	ReportCapture capture;
	// The call returns an empty string and also files one report, which the capture above has to
	// be in place to receive.
	EXPECT_EQ(OS::get_singleton()->get_unique_ID(), String());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: \"\"");
	EXPECT_EQ(capture.last().file, "core/os/os.cpp");
}

TEST(OS, EnsureDataDirCreatesTheWholePath) {
	TempFolder tmp;
	{
		DataDirOverride data(tmp.str("x/y/z"));
		// A single call has to create x, y and z, as none of them exists yet.
		OS::get_singleton()->_ensure_data_dir();
		EXPECT_TRUE(tmp.exists("x/y/z"));
		OS::get_singleton()->_ensure_data_dir(); // already there
	}

	// A regular file stands where the parent folder would have to be, so creating "file/sub" is
	// bound to fail.
	tmp.write("file", "f");
	DataDirOverride data(tmp.str("file/sub"));
	ReportCapture capture;
	OS::get_singleton()->_ensure_data_dir();
	// The folder is named once, before the check's own report.
	ASSERT_EQ(capture.count(), 3u);
	// The reports come in a fixed order: the failed creation, the message that names the folder,
	// then the check on err.
	EXPECT_EQ(capture.reports[0].error, "Method/Function Failed, returning: err");
	const std::string named = capture.reports[1].error;
	const std::string head = "Can't create the user data folder '" + tmp.at("file/sub") + "' that \"user://\" names";
	const std::string tail = ": files saved to user:// will fail.";
	// The start and the end of the message are compared separately, which leaves the wording
	// between them open.
	EXPECT_EQ(named.substr(0, head.size()), head) << named;
	// Without this the unsigned subtraction below could wrap around for a short message, and
	// substr would throw.
	ASSERT_GE(named.size(), tail.size());
	EXPECT_EQ(named.substr(named.size() - tail.size()), tail) << named;
	EXPECT_EQ(capture.reports[1].function, "_ensure_data_dir");
	EXPECT_EQ(capture.reports[2].error, "Condition ' err!=OK ' is true.");
	EXPECT_EQ(capture.reports[2].function, "_ensure_data_dir");
}

TEST(OS, DialogAsksUntilAListedButtonIsChosen) {
	TempFolder tmp;
	// Five answers to a dialog with two buttons: 0 is below the range, 3 is above it, "word" is no
	// number, the fourth line is empty, and "  2  " is accepted in spite of its spaces.
	feed_stdin(tmp, "0\n3\nword\n\n  2  \n");
	Vector<String> buttons;
	buttons.push_back("Yes");
	buttons.push_back("No");
	testing::internal::CaptureStdout();
	Error err = OS::get_singleton()->dialog_show("Title", "Text", buttons, nullptr, "");
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(err, OK);
	EXPECT_EQ(count_of(out, "Title\n--------\nText\n1=Yes, 2=No\n"), 5);
	// Five prompts, one per line read, make up the entire output, so a wrong answer adds no
	// message of its own.
	EXPECT_EQ(out.size(), 5 * std::string("Title\n--------\nText\n1=Yes, 2=No\n").size());
}

TEST(OS, DialogEndsWithTheInput) {
	TempFolder tmp;
	// With one button 9 is out of range, so the dialog asks again, meets the end of the input and
	// returns FAILED instead of asking forever.
	feed_stdin(tmp, "9\n");
	Vector<String> buttons;
	buttons.push_back("Only");
	testing::internal::CaptureStdout();
	Error err = OS::get_singleton()->dialog_show("T", "D", buttons, nullptr, "");
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(err, FAILED);
	EXPECT_EQ(count_of(out, "1=Only"), 2); // the wrong answer, then the end of the input
}

TEST(OS, TextDialog) {
	TempFolder tmp;
	Object target;
	ReportCapture capture;
	// Unlike dialog_show, the text dialog insists on both an object and a callback name; each call
	// here fails on one of them and files a report.
	EXPECT_EQ(OS::get_singleton()->dialog_input_text("T", "D", "p", nullptr, "cb"), FAILED);
	EXPECT_EQ(OS::get_singleton()->dialog_input_text("T", "D", "p", &target, ""), FAILED);
	std::vector<std::string> expected = {
		"Condition ' !p_obj ' is true. returned: FAILED",
		"Condition ' p_callback == \"\" ' is true. returned: FAILED",
	};
	EXPECT_EQ(capture.texts(), expected);

	// A line of spaces still counts as an answer, so the first call returns OK. It uses up the
	// only line, and the second call fails at the end of the input. Both print their prompt before
	// reading, hence the count of 2.
	feed_stdin(tmp, "  \n");
	testing::internal::CaptureStdout();
	EXPECT_EQ(OS::get_singleton()->dialog_input_text("Name", "Your name", "anon", &target, "cb"), OK);
	EXPECT_EQ(OS::get_singleton()->dialog_input_text("Name", "Your name", "anon", &target, "cb"), FAILED);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(count_of(out, "Name\n---------\nYour name\n[anon]:\n"), 2);
}

TEST(OS, DialogAnswersArriveAsDeferredCalls) {
	TempFolder tmp;
	Globals globals;
	MessageQueue queue;
	call_log.clear();
	CallProbe *target = memnew(CallProbe("target"));
	Vector<String> buttons;
	buttons.push_back("Yes");
	buttons.push_back("No");

	// Each dialog takes one line: "2" goes to dialog_show and "Bob" to dialog_input_text.
	feed_stdin(tmp, "2\nBob\n");
	testing::internal::CaptureStdout();
	EXPECT_EQ(OS::get_singleton()->dialog_show("T", "D", buttons, target, "record"), OK);
	EXPECT_EQ(OS::get_singleton()->dialog_input_text("T", "D", "anon", target, "other"), OK);
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(call_log.empty()); // queued, not called
	queue.flush();
	// Button 2 on the screen arrives as index 1, counted from zero. The text dialog passes True
	// and the typed text, and the calls run in the order of the dialogs.
	EXPECT_EQ(call_log, std::vector<std::string>({ "target.record(1)", "target.other(True, Bob)" }));

	// Without an object or a method name the choice goes nowhere.
	call_log.clear();
	feed_stdin(tmp, "1\n1\n");
	testing::internal::CaptureStdout();
	// Both dialogs return OK although nothing will be called, and each uses up one "1" from the
	// input.
	EXPECT_EQ(OS::get_singleton()->dialog_show("T", "D", buttons, nullptr, "record"), OK);
	EXPECT_EQ(OS::get_singleton()->dialog_show("T", "D", buttons, target, ""), OK);
	testing::internal::GetCapturedStdout();
	queue.flush();
	EXPECT_TRUE(call_log.empty());
	// Deleted only after the last flush, as queued calls need a live target.
	memdelete(target);
}

TEST(OS, NoTouchScreenHintWithoutAnInputSingleton) {
	EXPECT_FALSE(OS::get_singleton()->has_touchscreen_ui_hint());
}

TEST(OS, EngineVersion) {
	Dictionary v = OS::get_singleton()->get_engine_version();
	EXPECT_EQ(v.size(), 6);
	EXPECT_EQ(utf8(v["major"]), "2");
	EXPECT_EQ(utf8(v["minor"]), "2");
	EXPECT_EQ(utf8(v["patch"]), "");
	EXPECT_EQ(utf8(v["status"]), "alpha");
	EXPECT_EQ(utf8(v["revision"]), "custom_build");
	// The empty patch leaves no trace in the full text: major, minor and status give "2.2-alpha",
	// and the revision follows in brackets.
	EXPECT_EQ(utf8(v["string"]), "2.2-alpha (custom_build)");
	// Reading a missing key through the non-const operator[] inserts it, so a size still at 6
	// proves that the keys read above were there from the start.
	EXPECT_EQ(v.size(), 6);
}
