// The remote debugger against a Python editor on loopback, written from the
// protocol alone (tests/core/debugger_editor.py): it listens, the game dials
// out, and it prints every message it received once the game hangs up. The
// break loop, the commands of the running game, output under the print
// budget, errors, inspection, video memory, profiling, malformed commands, an
// editor that hangs up during a break, a closed port and threads printing
// while the main thread flushes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/script_debugger_remote.h"
#include "tests/core/debugger_editor.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

using namespace debugger_editor;

namespace {

/* Project settings for one test, with one setting changed. */
struct SettingScope {
	Globals globals; // the core tests run without project settings
	String name;
	// The setting goes into this scope's own Globals, so it holds as long as the scope does. Every
	// test here builds the scope before its debugger, so the value is in place when the debugger
	// is constructed.
	SettingScope(const char *p_name, const Variant &p_value)
	    : name(p_name) {
		globals.set(name, p_value);
	}
	~SettingScope() {}
};

/* A language stopped two levels deep, registered while it lives. */
struct RemoteLanguage : DebugStubLanguage {
	// Without an owner the member "owner" is a null object, which is enough for tests that do not
	// look at the members.
	explicit RemoteLanguage(Object *p_owner = nullptr) {
		error = "Breakpoint";
		Level top;
		top.source = "res://a.kx";
		top.line = 12;
		top.function = "_ready";
		top.member_names.push_back("speed");
		top.member_values.push_back(2.5);
		top.member_names.push_back("owner");
		top.member_values.push_back(p_owner);
		top.local_names.push_back("i");
		top.local_values.push_back(3);
		Level caller;
		caller.source = "res://main.kx";
		caller.line = 40;
		caller.function = "start";
		// Level 0 is where the script stopped and level 1 is its caller, so the push order here is
		// the order of the stack dump and the index that "get_stack_frame_vars" takes.
		levels.push_back(top);
		levels.push_back(caller);
		// Registered last, when both levels are filled in. The destructor takes the pointer out
		// again, as these languages live on a test's stack.
		ScriptServer::register_language(this);
	}
	~RemoteLanguage() { ScriptServer::unregister_language(this); }
};

/* Polls as the main loop would until p_done, at most about five seconds. */
template <class F>
bool poll_until(ScriptDebuggerRemote &p_debugger, F p_done) {
	// p_done is asked after each poll, so whatever that poll took in counts at once. 500 rounds of
	// 10000 usec make the five seconds. A timeout only returns false, so callers wrap the call in
	// ASSERT_TRUE.
	for (int i = 0; i < 500; i++) {
		p_debugger.idle_poll();
		if (p_done())
			return true;
		OS::get_singleton()->delay_usec(10000);
	}
	return false;
}

// Returning std::string copies the characters before the temporary String and its UTF-8 buffer go
// away.
std::string text_of(const Variant &p_value) {
	return p_value.operator String().utf8().get_data();
}

} // namespace

TEST(ScriptDebuggerRemote, BreakLoopAnswersTheEditorAndChecksEveryCommand) {
	Object *owner = memnew(Object);
	RemoteLanguage lang(owner);
	// The commands are worked through in this order. The first two are answered, "start_profiling"
	// and "live_remove_node" pass without answer or report, and eight malformed ones between them
	// give one report each. "next" has to come last, since it ends the break loop and lets debug()
	// return.
	Editor editor(R"({"send": [
		["get_stack_dump"],
		["get_stack_frame_vars", 0],
		["start_profiling", 4],
		["get_stack_frame_vars"],
		["get_stack_frame_vars", "0"],
		["get_stack_frame_vars", 2],
		[7],
		"not a command",
		[],
		["inspect_object"],
		["breakpoint", "res://a.kx", "10", true],
		["breakpoint", "res://a.kx", 10, true],
		["live_remove_node", "/root"],
		["next"]
	]})");
	ReportCapture reports;
	{
		// The block destroys the debugger and so closes the connection. The editor prints what it
		// received only after that, so finish() has to stand outside.
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.debug(&lang, true);
		// These two values are what "next" leaves behind: depth 0 with one line to go. Going on
		// freely would leave -1 in both.
		EXPECT_EQ(debugger.get_depth(), 0);
		EXPECT_EQ(debugger.get_lines_left(), 1);
		// The first "breakpoint" command carried its line as the string "10" and was refused, so
		// this breakpoint comes from the second one, with the int 10.
		EXPECT_TRUE(debugger.is_breakpoint(10, StringName("res://a.kx")));
		EXPECT_FALSE(debugger.is_profiling()); // not a command of the break loop
	}
	std::vector<std::string> lines = editor.finish();
	const std::vector<std::string> expected_names = {
		"debug_enter", "stack_dump", "stack_frame_vars", "error", "error", "error", "error", "error", "error", "error", "error", "debug_exit"
	};
	EXPECT_EQ(names_of(lines), expected_names);
	// ASSERT rather than EXPECT, because the lines below index into the vector.
	ASSERT_EQ(lines.size(), expected_names.size());
	EXPECT_EQ(lines[0], "debug_enter [true, \"Breakpoint\"]");
	EXPECT_EQ(lines[1], "stack_dump [{\"dict\": [[\"file\", \"res://a.kx\"], [\"function\", \"_ready\"], [\"id\", 0], [\"line\", 12]]}, "
	                    "{\"dict\": [[\"file\", \"res://main.kx\"], [\"function\", \"start\"], [\"id\", 0], [\"line\", 40]]}]");
	// Two members (one an object, sent by its text form) and one local: a count of 8.
	EXPECT_EQ(lines[2], "stack_frame_vars [2, \"speed\", {\"real\": 2.5}, \"*owner\", \"" + text_of(owner) + "\", 1, \"i\", 3]");
	// One text for each malformed command, in the order sent. Index 2 is refused because the
	// language has two levels, 0 and 1.
	const std::vector<std::string> texts = {
		"Condition ' cmd.size()!=1 ' is true. Continuing..:",
		"Debugger command \"get_stack_frame_vars\" ignored: element 1 must be int, not String.",
		"Index level out of size (p_script->debug_get_stack_level_count()).",
		"Condition ' cmd[0].get_type()!=Variant::STRING ' is true. Continuing..:",
		"Condition ' var.get_type()!=Variant::ARRAY ' is true. Continuing..:",
		"Condition ' cmd.size()==0 ' is true. Continuing..:",
		"Debugger command \"inspect_object\" ignored: it has 1 elements, 2 are needed.",
		"Debugger command \"breakpoint\" ignored: element 2 must be int, not String.",
	};
	EXPECT_EQ(reports.texts(), texts);
	// Each report reached the editor as an error, function before file.
	std::vector<std::string> errors = lines_named(lines, "error");
	ASSERT_EQ(errors.size(), texts.size());
	EXPECT_NE(errors[0].find("\"debug\", \"core/script_debugger_remote.cpp\""), std::string::npos) << errors[0];
	for (size_t i = 0; i < texts.size(); i++)
		EXPECT_NE(errors[i].find("false], 0]"), std::string::npos) << errors[i]; // not a warning, no call stack
	// The owner is freed only here because its text form was still needed for the expected
	// "stack_frame_vars" line, and the language holds it as a member value.
	memdelete(owner);
}

/* A local too large for one packet: the whole "stack_frame_vars" message is
 * left out with one report, and the editor reads every later message whole. */
TEST(ScriptDebuggerRemote, AMessageWithAValueTooLargeForAPacketIsNotSentAtAll) {
	RemoteLanguage lang;
	// Replaces the local "i" of level 0. The 70000 characters take 70008 bytes once encoded, 8
	// more than the text itself, which is past the packet's 65536.
	lang.levels[0].local_values.front()->get() = String(std::string(70000, 'x').c_str());
	// Level 0 holds the oversized local and level 1 has no variables. The commands after the first
	// show that the stream is still in step once a message has been left out.
	Editor editor(R"({"send": [
		["get_stack_frame_vars", 0],
		["get_stack_dump"],
		["get_stack_frame_vars", 1],
		["next"]
	]})");
	ReportCapture reports;
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.debug(&lang, true);
	}
	std::vector<std::string> lines = editor.finish();
	std::vector<std::string> answers;
	// Error lines are set aside so that the answers can be compared in order without fixing where
	// the report falls between them. The six compared characters include the space, so just the
	// name "error" matches.
	for (const std::string &line : lines) {
		if (line.compare(0, 6, "error ") != 0)
			answers.push_back(line);
	}
	// Two "stack_frame_vars" were asked for and one arrives: the request for level 0 leaves no
	// partial message behind.
	ASSERT_EQ(names_of(answers), (std::vector<std::string>{ "debug_enter", "stack_dump", "stack_frame_vars", "debug_exit" }));
	EXPECT_EQ(answers[2], "stack_frame_vars [0, 0]"); // the caller's level, whole
	const std::string text = "Debugger message \"stack_frame_vars\" not sent: a value of 70008 bytes does not fit a packet of 65536 bytes.";
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ text });
	std::vector<std::string> errors = lines_named(lines, "error");
	// The report itself is short enough to be sent. Its quotes are escaped once by the editor's
	// JSON and again by the C++ literal, hence the three backslashes.
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("\\\"stack_frame_vars\\\" not sent: a value of 70008 bytes"), std::string::npos) << errors[0];
}

TEST(ScriptDebuggerRemote, EditorHangingUpDuringABreakLetsTheGameGoOn) {
	RemoteLanguage lang;
	// The editor closes its end as soon as it has read "debug_enter", so the break loop waits for
	// a command that will not come.
	Editor editor(R"({"close_on": "debug_enter"})");
	ReportCapture reports;
	ScriptDebuggerRemote debugger;
	ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
	// Set to stepping values first, so that the -1 in both below can only come from the break
	// ending as a "continue".
	debugger.set_depth(0);
	debugger.set_lines_left(1);
	debugger.debug(&lang, true); // returns once the connection is gone
	EXPECT_EQ(debugger.get_depth(), -1);
	EXPECT_EQ(debugger.get_lines_left(), -1);
	// finish() can be called with the debugger still alive here, because it was the editor that
	// hung up.
	std::vector<std::string> lines = editor.finish();
	EXPECT_EQ(names_of(lines), std::vector<std::string>{ "debug_enter" });
	// Later breaks go on at once, reported.
	reports.clear();
	debugger.debug(&lang, true);
	// One report and an immediate return: with no connection the break loop is not entered, so a
	// game with further breakpoints does not hang on them.
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Method/Function Failed." });
	debugger.idle_poll(); // nothing to poll, nothing queued
	// Nothing is checked after this line. It passes by returning, with the debugger still
	// constructed and nobody to send the text to.
	print_line("after the editor left");
}

/* A frame longer than a packet can never be taken, nor anything behind it:
 * the break goes on as "continue" at once, the editor still there. */
TEST(ScriptDebuggerRemote, AFrameLongerThanAPacketDuringABreakLetsTheGameGoOn) {
	RemoteLanguage lang;
	// The raw frame is built to exceed the 65536 bytes of a packet. The "next" behind it would
	// leave depth 0 and one line, so the -1 in both below shows that it was not acted on.
	Editor editor("{\"send\": [[\"get_stack_dump\"], {\"raw\": \"" + std::string(2 * 70000, '0') + "\"}, [\"next\"]]}");
	ReportCapture reports;
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.set_depth(0);
		debugger.set_lines_left(1);
		debugger.debug(&lang, true);
		EXPECT_EQ(debugger.get_depth(), -1);
		EXPECT_EQ(debugger.get_lines_left(), -1);
		debugger.idle_poll(); // the report goes out with the next flush
	}
	std::vector<std::string> lines = editor.finish();
	// "error" comes after "debug_exit" because the report is queued during the break and sent by
	// the idle_poll() that follows it.
	EXPECT_EQ(names_of(lines), (std::vector<std::string>{ "debug_enter", "stack_dump", "debug_exit", "error" }));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Remote Debugger: the editor sent a frame longer than a packet of 65536 bytes; no command can follow it." });
}

TEST(ScriptDebuggerRemote, ClosedPortRetriesThreeTimesAndFails) {
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in the zeroed address is 0, which makes the system choose a free one. getsockname()
	// then reads the number back, and closing the socket leaves a port that refuses connections.
	ASSERT_EQ(bind(fd, (sockaddr *)&addr, sizeof(addr)), 0);
	socklen_t len = sizeof(addr);
	ASSERT_EQ(getsockname(fd, (sockaddr *)&addr, &len), 0);
	close(fd); // nobody listens there now
	const int port = ntohs(addr.sin_port);

	std::vector<std::string> printed;
	PrintHandlerList capture;
	// The lambda captures nothing, so it converts to the plain function pointer the handler list
	// needs. The vector reaches it through userdata.
	capture.printfunc = [](void *p_out, const String &p_text) {
		static_cast<std::vector<std::string> *>(p_out)->push_back(p_text.utf8().get_data());
	};
	capture.userdata = &printed;
	ReportCapture reports;
	ScriptDebuggerRemote debugger;
	// The handler is installed around connect_to_host() alone, so that the four lines counted
	// below are all its own. It is removed straight after, because capture lives on this stack.
	add_print_handler(&capture);
	Error err = debugger.connect_to_host("127.0.0.1", port);
	remove_print_handler(&capture);
	EXPECT_EQ(err, FAILED);
	// Three failed attempts print one line each, and the fourth line gives up.
	ASSERT_EQ(printed.size(), 4u);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(printed[i].rfind("Remote Debugger: Connection failed with status: ", 0), 0u) << printed[i];
	// The last 22 characters are exactly the expected ending. The number of the status in the
	// middle is left open, while the empty quotes stand for an address without a host.
	EXPECT_EQ(printed[0].substr(printed[0].size() - 22), "'', retrying in 1 sec.");
	EXPECT_EQ(printed[3], "Remote Debugger: Unable to connect");
}

namespace {

/* An object the inspector describes: a category, then properties of every
 * kind the inspector treats apart. */
class InspectProbe : public Object {
	OBJ_TYPE(InspectProbe, Object);

public:
	int count = 5;
	Object *target = nullptr;

protected:
	// Only "count" can be set. Returning false tells Object that the property was not handled
	// here.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == "count") {
			count = p_value;
			return true;
		}
		return false;
	}
	// "hidden" is answered like the others, so that its absence from the inspector's message can
	// only be due to its usage flags in the property list.
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (p_name == "count")
			r_ret = count;
		else if (p_name == "table") {
			Dictionary d;
			d["k"] = 1;
			r_ret = d;
		} else if (p_name == "picture")
			r_ret = Image(2, 2, false, Image::FORMAT_RGBA);
		else if (p_name == "target")
			r_ret = target;
		else if (p_name == "hidden")
			r_ret = 9;
		else
			return false;
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		p_list->push_back(PropertyInfo(Variant::INT, "count", PROPERTY_HINT_RANGE, "0,10"));
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "table"));
		p_list->push_back(PropertyInfo(Variant::IMAGE, "picture"));
		// The inspector gets an object property as an int: the test expects type 2 with hint 19
		// and the target's instance id as the value.
		p_list->push_back(PropertyInfo(Variant::OBJECT, "target"));
		p_list->push_back(PropertyInfo(Variant::INT, "hidden", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	}
};

// The smaller resource is listed first on purpose: the message must come out with the larger
// first, which shows that the debugger sorts by vram. The sizes are width * height * 4 bytes, so
// 64 * 64 * 4 = 16384 and 256 * 256 * 4 = 262144.
void two_resources(List<ScriptDebuggerRemote::ResourceUsage> *r_usage) {
	ScriptDebuggerRemote::ResourceUsage small, big;
	small.path = "res://small.png";
	small.type = "Texture";
	small.format = "64x64 RGBA";
	small.vram = 16384;
	big.path = "res://big.png";
	big.type = "Texture";
	big.format = "256x256 RGBA";
	big.vram = 262144;
	r_usage->push_back(small);
	r_usage->push_back(big);
}

// The user data is the debugger itself, as handed to set_request_scene_tree_message_func(). What
// goes through send_message() shows up at the editor with "message:" before its name.
void send_tree(void *p_debugger) {
	Array arr;
	arr.push_back(0);
	arr.push_back("root");
	static_cast<ScriptDebuggerRemote *>(p_debugger)->send_message("scene_tree", arr);
}

} // namespace

TEST(ScriptDebuggerRemote, RunningGameForwardsOutputErrorsAndAnswersCommands) {
	SettingScope budget("debug/max_remote_stdout_chars_per_second", 10);
	RemoteLanguage lang;
	Ref<Script> script = memnew(StubScript);
	script->set_path("res://s.kx");
	ScriptLanguage::StackInfo level;
	level.script = script;
	level.line = 7;
	lang.stack_info.push_back(level);
	// The rows give signature, calls, total and self time in microseconds. Their order is neither
	// rising nor falling by total, so the ranking big, mid, small has to come from the debugger.
	lang.frame_profile.push_back(DebugStubLanguage::profile_row("res://s.kx:small", 1, 10, 10));
	lang.frame_profile.push_back(DebugStubLanguage::profile_row("res://s.kx:big", 2, 3000, 1000));
	lang.frame_profile.push_back(DebugStubLanguage::profile_row("res://s.kx:mid", 3, 500, 500));
	lang.total_profile = lang.frame_profile;

	InspectProbe *probe = memnew(InspectProbe);
	// The probe points at itself, so one id serves both as the inspected object and as the value
	// of "target".
	probe->target = probe;
	// The function pointer is static and shared by every debugger in the process, so the old one
	// is kept and put back after the block.
	ScriptDebuggerRemote::ResourceUsageFunc saved_usage = ScriptDebuggerRemote::resource_usage_func;
	ScriptDebuggerRemote::resource_usage_func = two_resources;

	const std::string id = std::to_string(probe->get_instance_ID());
	// The editor sends these once it has received the first output, that is, after the first
	// flush. The breakpoint comes last and serves as a marker: once it is set, all commands before
	// it have been handled.
	Editor editor(R"({"on": {"output": [
		["request_scene_tree"],
		["request_video_mem"],
		["inspect_object", )" +
	        id + R"(],
		["set_object_property", )" +
	        id + R"(, "count", 8],
		["set_object_property", )" +
	        id + R"(, "count"],
		["get_stack_dump"],
		["step"],
		["break"],
		["reload_scripts"],
		["live_remove_node", "/root"],
		["start_profiling", 16],
		["breakpoint", "res://done.kx", 1, true]
	]}})");
	ReportCapture reports;
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.set_request_scene_tree_message_func(send_tree, &debugger);

		print_line("0123456789AB"); // 12 characters: 10 go, with the notice
		print_line("dropped"); // the budget is spent in this window
		WARN_PRINT("careful");
		_err_print_error("run", "res://s.kx", 7, "script trouble", ERR_HANDLER_SCRIPT); // not forwarded
		// Asked twice, yet the editor must receive a single "kill_me".
		debugger.request_quit();
		debugger.request_quit();
		ASSERT_TRUE(poll_until(debugger, [&] { return debugger.is_breakpoint(1, StringName("res://done.kx")); }));
		// The command with the value 8 took effect. The one after it lacks its value, so it is
		// reported and leaves the count alone.
		EXPECT_EQ(probe->count, 8);
		EXPECT_TRUE(debugger.is_profiling());
		EXPECT_EQ(lang.profiling_starts, 1);
		EXPECT_EQ(debugger.get_depth(), -1); // "step" is not a command of the running game
		EXPECT_EQ(lang.reloads, 0); // at the next poll

		// Two profile frames; each signature is announced once.
		debugger.add_profiling_frame_data("physics", Array());
		debugger.add_profiling_frame_data("physics_2d", Array());
		// A second "physics" block in the same frame adds no third one: the frame below announces
		// 2 blocks.
		debugger.add_profiling_frame_data("physics", Array());
		debugger.idle_poll();
		EXPECT_EQ(lang.reloads, 1);
		// Sends the second profile frame, now without blocks, as none were added since the last
		// poll.
		debugger.idle_poll();
	}
	ScriptDebuggerRemote::resource_usage_func = saved_usage;

	std::vector<std::string> lines = editor.finish();
	std::vector<std::string> output = lines_named(lines, "output");
	ASSERT_EQ(output.size(), 1u);
	// Ten characters of the twelve, the line end, then the notice. "dropped" leaves no trace, not
	// even a second notice.
	EXPECT_EQ(output[0], "[\"0123456789\\n[output overflow, print less text!]\\n\"]");

	std::vector<std::string> errors = lines_named(lines, "error");
	ASSERT_GE(errors.size(), 2u);
	// The warning: ten values (function before file, flagged), then the call stack.
	EXPECT_NE(errors[0].find(", \"careful\", \"\", true], 2, \"res://s.kx\", 7]"), std::string::npos) << errors[0];
	EXPECT_EQ(errors[0].find("script trouble"), std::string::npos);
	// The short "set_object_property" has 3 elements, the name of the command among them.
	EXPECT_NE(errors[1].find("Debugger command \\\"set_object_property\\\" ignored: it has 3 elements, 4 are needed."), std::string::npos) << errors[1];
	for (const std::string &e : errors)
		EXPECT_EQ(e.find("script trouble"), std::string::npos);

	EXPECT_EQ(lines_named(lines, "kill_me"), std::vector<std::string>{ "[]" });
	EXPECT_EQ(lines_named(lines, "message:scene_tree"), std::vector<std::string>{ "[0, \"root\"]" });
	EXPECT_EQ(lines_named(lines, "message:video_mem"),
	        std::vector<std::string>{ "[\"res://big.png\", \"Texture\", \"256x256 RGBA\", 262144, \"res://small.png\", \"Texture\", \"64x64 RGBA\", 16384]" });
	// "get_stack_dump" belongs to the break loop, so the running game gives no answer to it.
	EXPECT_TRUE(lines_named(lines, "stack_dump").empty());

	std::vector<std::string> inspect = lines_named(lines, "message:inspect_object");
	ASSERT_EQ(inspect.size(), 1u);
	const std::string &insp = inspect[0];
	EXPECT_EQ(insp.rfind("[" + id + ", \"InspectProbe\", \"\", ", 0), 0u) << insp; // neither a Resource nor a Node: no path
	// The category row is the type's name behind a star, with type 0, no hint and a null value.
	EXPECT_NE(insp.find("\"*InspectProbe\", 0, 0, \"\", null"), std::string::npos) << insp;
	// Each property is name, type, hint, hint text and value. Type 2 is an int and hint 1 a range,
	// so this is "count" from 0 to 10, read as 5 before the set command changed it.
	EXPECT_NE(insp.find("\"count\", 2, 1, \"0,10\", 5"), std::string::npos) << insp;
	// The dictionary holds one entry, but its contents are not sent: an empty array stands in. The
	// 2x2 picture likewise arrives as an image with no size and no data.
	EXPECT_NE(insp.find("\"table\", 20, 0, \"\", []"), std::string::npos) << insp;
	EXPECT_NE(insp.find("\"picture\", 15, 0, \"\", {\"image\": [0, 0, 0, 0, 0]}"), std::string::npos) << insp;
	EXPECT_NE(insp.find("\"target\", 2, 19, \"\", " + id), std::string::npos) << insp;
	EXPECT_EQ(insp.find("hidden"), std::string::npos) << insp;

	// Ranked largest total first; ids run from 0 in the order first sent.
	EXPECT_EQ(lines_named(lines, "profile_sig"),
	        (std::vector<std::string>{ "[\"res://s.kx:big\", 0]", "[\"res://s.kx:mid\", 1]", "[\"res://s.kx:small\", 2]" }));
	std::vector<std::string> frames = lines_named(lines, "profile_frame");
	// One frame for each idle_poll() made while profiling after the blocks were added. In a
	// function's row come its id, calls, total and self time in seconds, so 3000 usec for "big"
	// reads 0.003.
	ASSERT_EQ(frames.size(), 2u);
	// 8 + 2 * 2 blocks + 4 * 3 functions = 24 values.
	EXPECT_NE(frames[0].find(", 2, 3, \"physics\", [], \"physics_2d\", [], 0, 2, {\"real\": 0.003}, {\"real\": 0.001}, 1, 3, {\"real\": 0.0005}, {\"real\": 0.0005}, 2, 1, {\"real\": 1e-05}, {\"real\": 1e-05}]"),
	        std::string::npos)
	        << frames[0];
	EXPECT_NE(frames[1].find(", 0, 3, 0, 2,"), std::string::npos) << frames[1]; // the blocks went with the frame before
	memdelete(probe);
}

TEST(ScriptDebuggerRemote, ThreadsPrintingDuringFlushesLoseNothingWithinTheBudget) {
	// About a thousand million characters a second, far beyond what four threads print, so a
	// missing line would be a lost one and not one over the budget.
	SettingScope budget("debug/max_remote_stdout_chars_per_second", 1 << 30);
	// With "summary" the editor prints counts per kind of message instead of each message.
	Editor editor(R"({"summary": true})");
	ReportCapture reports; // silences the reports' own printing
	const int THREADS = 4;
	std::atomic<int> printed{ 0 }, reported{ 0 };
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		std::atomic<bool> stop{ false };
		std::vector<std::thread> threads;
		for (int t = 0; t < THREADS; t++) {
			// t is taken by value because the loop changes it. The rest is captured by reference,
			// which holds because the threads are joined before any of it goes out of scope.
			threads.emplace_back([&, t] {
				// stop is looked at only between rounds, so a line that was printed has also been
				// counted by the time the thread ends.
				for (int n = 0; !stop.load(); n++) {
					print_line("thread " + itos(t) + " line " + itos(n));
					printed++;
					ERR_PRINTS("thread " + itos(t) + " error " + itos(n));
					reported++;
					OS::get_singleton()->delay_usec(2000);
				}
			});
		}
		// The main thread flushes meanwhile; its own reports go too.
		uint64_t end = OS::get_singleton()->get_ticks_msec() + 2000;
		while (OS::get_singleton()->get_ticks_msec() < end) {
			debugger.idle_poll();
			OS::get_singleton()->delay_usec(1000);
		}
		stop = true;
		for (std::thread &thread : threads)
			thread.join();
		// After the join nothing more can be queued, so this last poll sends whatever the threads
		// left behind. It has to run before the debugger is destroyed.
		debugger.idle_poll();
	}
	std::vector<std::string> lines = editor.finish();
	// Guards against a run in which the threads hardly printed, where equal counts would prove
	// little.
	EXPECT_GT(printed.load(), 100);
	// How many "output" messages carry the lines depends on timing, so that number is read from
	// the answer itself, behind the 7 characters of "output ". If the line is missing, -1 makes
	// the comparison fail. The errors and the printed lines must match the threads' own counts.
	const std::vector<std::string> expected = {
		"error " + std::to_string(reported.load()),
		"output " + std::to_string(lines.size() >= 2 ? std::stoi(lines[1].substr(7)) : -1),
		"output lines " + std::to_string(printed.load()),
	};
	EXPECT_EQ(lines, expected);
}

TEST(ScriptDebuggerRemote, LinePollLooksAtTheFirstLineAndThenEvery2048th) {
	// The editor answers the first output, after the first poll is over, with
	// a "break", which does nothing while no script has broken, and a second
	// breakpoint.
	Editor editor(R"({"send": [["breakpoint", "res://p.kx", 1, true]],
		"on": {"output": [["break"], ["breakpoint", "res://p.kx", 2, true]]}, "answer_delay": 0.3})");
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		const StringName p("res://p.kx");
		print_line("first");
		OS::get_singleton()->delay_usec(300000); // the command is there now
		debugger.line_poll(); // the first call looks; the output goes with it
		EXPECT_TRUE(debugger.is_breakpoint(1, p));
		OS::get_singleton()->delay_usec(600000); // the answer, sent 0.3 s after the output, is there now
		// These are calls 2 to 2048, and none of them looks at the connection although the answer
		// is waiting. Call 2049, after the loop, is the next that does.
		for (int i = 1; i < 2048; i++)
			debugger.line_poll();
		EXPECT_FALSE(debugger.is_breakpoint(2, p));
		debugger.line_poll();
		EXPECT_TRUE(debugger.is_breakpoint(2, p));
	}
	// No "debug_enter" is among the messages, so the "break" was taken without entering the loop.
	EXPECT_EQ(names_of(editor.finish()), std::vector<std::string>{ "output" });
}

namespace {

struct LiveEditLog {
	std::vector<std::string> calls;
};

void live_remove(void *p_log, const NodePath &p_at) {
	static_cast<LiveEditLog *>(p_log)->calls.push_back("remove " + std::string(String(p_at).utf8().get_data()));
}

// Only the first and the fifth argument are logged. With 1 and 5 at the two ends, a shifted or
// shortened argument list would show.
void live_call(void *p_log, int p_id, const StringName &p_method, const Variant &p_a1, const Variant &, const Variant &, const Variant &, const Variant &p_a5) {
	static_cast<LiveEditLog *>(p_log)->calls.push_back("call " + std::to_string(p_id) + " " + std::string(String(p_method).utf8().get_data()) + " " +
	        text_of(p_a1) + " " + text_of(p_a5));
}

} // namespace

TEST(ScriptDebuggerRemote, LiveEditGoesToAnInstalledTableOnlyWhenWhole) {
	// Two commands are one element short and must be reported without calling anything.
	// "live_create_node" has no function in the table and "lively" merely begins like a live edit
	// command: both pass without a call or a report.
	Editor editor(R"({"send": [
		["live_remove_node", "/root/a"],
		["live_remove_node"],
		["live_node_call", 3, "f", 1, 2, 3, 4],
		["live_node_call", 3, "f", 1, 2, 3, 4, 5],
		["live_create_node", "/root", "Node", "b"],
		["lively"],
		["breakpoint", "res://done.kx", 1, true]
	]})");
	ReportCapture reports;
	LiveEditLog log;
	// The table and the log are declared outside the block, so they outlive the debugger that
	// calls through them.
	ScriptDebugger::LiveEditFuncs funcs;
	funcs.user_data = &log;
	funcs.remove_node_func = live_remove;
	funcs.node_call_func = live_call;
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.set_live_edit_funcs(&funcs);
		ASSERT_TRUE(poll_until(debugger, [&] { return debugger.is_breakpoint(1, StringName("res://done.kx")); }));
	}
	editor.finish();
	EXPECT_EQ(log.calls, (std::vector<std::string>{ "remove /root/a", "call 3 f 1 5" }));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Debugger command \"live_remove_node\" ignored: it has 1 elements, 2 are needed.",
	                                   "Debugger command \"live_node_call\" ignored: it has 7 elements, 8 are needed.",
	                           }));
}

TEST(ScriptDebuggerRemote, ProfilingStartsClampedAndStopsWithTheTotals) {
	RemoteLanguage lang;
	lang.total_profile.push_back(DebugStubLanguage::profile_row("f", 1, 30, 10));
	lang.total_profile.push_back(DebugStubLanguage::profile_row("g", 2, 20, 20));
	// -3 is raised to a cap of 0 function rows, and 1000000 is more than the two rows there are.
	// The closing breakpoint is again the marker to wait for.
	Editor editor(R"({"send": [
		["start_profiling", -3],
		["stop_profiling"],
		["start_profiling", 1000000],
		["stop_profiling"],
		["breakpoint", "res://done.kx", 1, true]
	]})");
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		ASSERT_TRUE(poll_until(debugger, [&] { return debugger.is_breakpoint(1, StringName("res://done.kx")); }));
		EXPECT_FALSE(debugger.is_profiling());
		debugger.idle_poll(); // the last lines go out
	}
	EXPECT_EQ(lang.profiling_starts, 2);
	EXPECT_EQ(lang.profiling_stops, 2);
	std::vector<std::string> lines = editor.finish();
	std::vector<std::string> totals = lines_named(lines, "profile_total");
	ASSERT_EQ(totals.size(), 2u);
	EXPECT_EQ(totals[0].substr(totals[0].size() - 7), ", 0, 0]") << totals[0]; // no function rows at a cap of 0
	// The rows after the count of 2 are id, calls, total and self time: "f" with 30 and 10 usec is
	// 3e-05 and 1e-05, "g" with 20 and 20 is 2e-05 twice.
	EXPECT_NE(totals[1].find("{\"real\": 3e-05}, 0, 2, 0, 1, {\"real\": 3e-05}, {\"real\": 1e-05}, 1, 2, {\"real\": 2e-05}, {\"real\": 2e-05}]"), std::string::npos)
	        << totals[1];
	// The signatures are announced once each, with ids from 0 in the order of the ranking.
	EXPECT_EQ(lines_named(lines, "profile_sig"), (std::vector<std::string>{ "[\"f\", 0]", "[\"g\", 1]" }));
	std::string output;
	for (const std::string &o : lines_named(lines, "output"))
		output += o;
	EXPECT_EQ(output, "[\"PROFILING ALRIGHT!\"][\"PROFILING END!\"][\"PROFILING ALRIGHT!\"][\"PROFILING END!\"]");
}

TEST(ScriptDebuggerRemote, BreakWhileRunningEntersTheLoopUntilContinue) {
	RemoteLanguage lang;
	Editor editor(R"({"send": [["break"]], "on": {"debug_enter": [["get_stack_dump"], ["continue"]]}})");
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		debugger.set_break_language(&lang);
		// Depth -1 and no line count are the state of a game running freely, and "continue" goes
		// back to it. Without other values here the wait below could end before the "break" had
		// arrived.
		debugger.set_depth(0);
		debugger.set_lines_left(1);
		ASSERT_TRUE(poll_until(debugger, [&] { return debugger.get_lines_left() == -1; }));
		EXPECT_EQ(debugger.get_depth(), -1);
	}
	EXPECT_EQ(names_of(editor.finish()), (std::vector<std::string>{ "debug_enter", "stack_dump", "debug_exit" }));
}

namespace {

/* Three monitors, each answering its own number. */
class MonitorProbe : public Object {
	OBJ_TYPE(MonitorProbe, Object);

public:
	// Bound as a constant below, so that the number of monitors can be looked up by name on the
	// object.
	enum {
		MONITOR_MAX = 3,
	};
	float get_monitor(int p_monitor) const { return p_monitor * 1.5f; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("get_monitor", &MonitorProbe::get_monitor);
		BIND_CONSTANT(MONITOR_MAX);
	}
};

} // namespace

TEST(ScriptDebuggerRemote, PerformanceGoesOutWhenMoreThanASecondHasPassed) {
	SettingScope settings("debug/max_remote_stdout_chars_per_second", 2048);
	// Registering the type runs _bind_methods(), without which neither the method nor the constant
	// could be reached by name.
	ObjectTypeDB::register_type<MonitorProbe>();
	MonitorProbe *monitors = memnew(MonitorProbe);
	settings.globals.add_singleton(Globals::Singleton("Performance", monitors));
	Editor editor("{}");
	{
		ScriptDebuggerRemote debugger;
		ASSERT_EQ(debugger.connect_to_host("127.0.0.1", editor.port), OK);
		// At 6000 exactly 1000 msec have passed since the last send, which is not yet more than a
		// second. At 6001 it is 1001, and 6500 is only 499 after that.
		const uint64_t at_msec[] = { 5000, 5500, 6000, 6001, 6500 }; // sends at 5000 and 6001
		for (uint64_t msec : at_msec) {
			test_os()->set_ticks_usec(msec * 1000);
			debugger.idle_poll();
		}
		// The clock belongs to the whole test process, so real time is restored for the tests that
		// follow.
		test_os()->reset_ticks_usec();
	}
	EXPECT_EQ(lines_named(editor.finish(), "performance"),
	        (std::vector<std::string>{ "[[{\"real\": 0.0}, {\"real\": 1.5}, {\"real\": 3.0}]]", "[[{\"real\": 0.0}, {\"real\": 1.5}, {\"real\": 3.0}]]" }));
	memdelete(monitors);
}
