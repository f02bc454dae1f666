/* The console debugger: the prompt loop of one break, its command table
 * (tested in order, exact words or prefixes), and the console profiler. Every
 * line goes out with print_line, so print handlers see the session too. */
#include "core/script_debugger_local.h"

#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort.h"

namespace {

enum {
	// Room for the entries of all script languages together, since they fill one shared buffer one
	// after another.
	PROFILE_BUFFER_SIZE = 32768,
};

// Orders the larger total time first, so a sorted report opens with the costliest functions.
struct _ScriptDebuggerLocalProfileInfoSort {
	bool operator()(const ScriptLanguage::ProfilingInfo &A, const ScriptLanguage::ProfilingInfo &B) const {
		return A.total_time > B.total_time;
	}
};

/* The integer part of p_part * 100 / p_whole; 0 when there is no whole to
 * measure against. */
String _percent(double p_part, double p_whole) {
	// Returning early also keeps an infinity or a NaN out of the integer cast below, which has no
	// defined result for them.
	if (p_whole == 0)
		return "0";
	// The cast cuts the fraction off instead of rounding: 2 of 3 gives 66, not 67.
	return itos((int64_t)(p_part * 100 / p_whole));
}

// True only when the whole line equals one of the two words, so a command tested this way takes no
// argument.
bool _is_any(const String &p_line, const char *p_a, const char *p_b) {
	return p_line == p_a || p_line == p_b;
}

// A prefix test, so a line with arguments after the command still matches. p_b may be null for a
// command with a single spelling, as "delete" has.
bool _begins_any(const String &p_line, const char *p_a, const char *p_b) {
	return p_line.begins_with(p_a) || (p_b && p_line.begins_with(p_b));
}

const char *const HELP_LINES[] = {
	"Built-In Debugger command list:\n",
	"\tc,continue :\t\t Continue execution.",
	"\tbt,backtrace :\t\t Show stack trace (frames).",
	"\tfr,frame <frame>:\t Change current frame.",
	"\tlv,locals :\t\t Show local variables for current frame.",
	"\tmv,members :\t\t Show member variables for \"this\" in frame.",
	"\tgv,globals :\t\t Show global variables.",
	"\tp,print <expr> :\t Execute and print variable in expression.",
	"\ts,step :\t\t Step to next line.",
	"\tn,next :\t\t Next line.",
	"\tbr,break source:line :\t Place a breakpoint.",
	"\tdelete [source:line]:\t\t Delete one/all breakpoints.",
};

} // namespace

// p_level must be a level the language has recorded; debug() calls this only for levels from 0 up
// to its frame count.
void ScriptDebuggerLocal::_print_frame_line(ScriptLanguage *p_script, int p_level, const String &p_prefix) const {
	print_line(p_prefix + "Frame " + itos(p_level) + " - " + p_script->debug_get_stack_level_source(p_level) + ":" +
	        itos(p_script->debug_get_stack_level_line(p_level)) + " in function '" +
	        p_script->debug_get_stack_level_function(p_level) + "'");
}

// Walks both lists in step, pairing names and values by position, and stops at the end of the
// shorter one. Two empty lists print nothing, which is what a break without frames gives.
void ScriptDebuggerLocal::_print_variables(const List<String> &p_names, const List<Variant> &p_values) const {
	const List<Variant>::Element *V = p_values.front();
	for (const List<String>::Element *E = p_names.front(); E && V; E = E->next(), V = V->next())
		print_line(E->get() + ": " + String(V->get()));
}

void ScriptDebuggerLocal::_parse_breakpoint(const String &p_arg, String &r_source, int &r_line) const {
	// The line follows the last ":", unless that one begins the "://" of a
	// path such as res://a.kx, which then names line 0.
	int colon = p_arg.find_last(":");
	if (colon != -1 && p_arg.substr(colon + 1, 2) == "//")
		colon = -1;
	String source = colon == -1 ? p_arg : p_arg.substr(0, colon);
	r_source = breakpoint_find_source(source.strip_edges());
	r_line = colon == -1 ? 0 : p_arg.substr(colon + 1, p_arg.length()).strip_edges().to_int();
}

// Runs the prompt and blocks its caller until a command resumes the script or the input ends.
// Stepping works by leaving the two counters of the base class set before returning.
void ScriptDebuggerLocal::debug(ScriptLanguage *p_script, bool p_can_continue) {
	(void)p_can_continue; // "c" always continues
	ERR_FAIL_NULL(p_script);
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);

	// A language may break with no call levels recorded (an interpreter that
	// keeps none): then there is no frame to show or to read variables from,
	// and nothing asks the language for one.
	const int total_frames = p_script->debug_get_stack_level_count();
	const bool has_frame = total_frames > 0;
	print_line("Debugger Break, Reason: '" + p_script->debug_get_error() + "'");
	if (has_frame)
		_print_frame_line(p_script, 0, "*");
	print_line("Enter \"help\" for assistance.");
	// While there are frames this stays below total_frames: it starts at 0, and only the checked
	// "frame" command changes it. The variable and expression commands index the stack with it
	// unchecked.
	int current_frame = 0;

	while (true) {
		os->print("debug> ");
		String raw = os->get_stdin_string(true);
		if (raw.length() == 0) {
			// The input has ended (an empty line still has its line end):
			// no command will ever come, so the game goes on.
			os->print("\n");
			break;
		}
		// Strips the line end as well, without which the exact word tests below would not match.
		String line = raw.strip_edges();

		if (line == "") {
			print_line("Debugger Break, Reason: '" + p_script->debug_get_error() + "'");
			if (has_frame)
				_print_frame_line(p_script, current_frame, "*");
			print_line("Enter \"help\" for assistance.");
		} else if (_is_any(line, "c", "continue")) {
			break;
		} else if (_is_any(line, "bt", "breakpoint")) {
			// With no frames the loop body never runs and nothing is printed.
			for (int i = 0; i < total_frames; i++)
				_print_frame_line(p_script, i, i == current_frame ? "*" : " ");
		} else if (_begins_any(line, "fr", "frame")) {
			// One slice means there is no argument: the current frame is shown again and stays
			// selected.
			if (line.get_slice_count(" ") == 1) {
				if (has_frame)
					_print_frame_line(p_script, current_frame, "*");
			} else {
				int frame = line.get_slicec(' ', 1).to_int();
				// With 3 frames, 0 to 2 pass; with none, every number is refused, so current_frame
				// keeps its value.
				if (frame < 0 || frame >= total_frames) {
					print_line("Error: Invalid frame.");
				} else {
					current_frame = frame;
					_print_frame_line(p_script, frame, "*");
				}
			}
		} else if (_is_any(line, "lv", "locals")) {
			List<String> names;
			List<Variant> values;
			if (has_frame)
				p_script->debug_get_stack_level_locals(current_frame, &names, &values, -1, -1);
			_print_variables(names, values);
		} else if (_is_any(line, "gv", "globals")) {
			List<String> names;
			List<Variant> values;
			// Globals belong to no frame, so this one is asked even when the stack is empty.
			p_script->debug_get_globals(&names, &values, -1, -1);
			_print_variables(names, values);
		} else if (_is_any(line, "mv", "members")) {
			List<String> names;
			List<Variant> values;
			if (has_frame)
				p_script->debug_get_stack_level_members(current_frame, &names, &values, -1, -1);
			_print_variables(names, values);
		} else if (_begins_any(line, "p", "print")) {
			if (line.get_slice_count(" ") < 2) {
				print_line("Usage: print <expre>");
			} else if (has_frame) {
				String expr = line.get_slicec(' ', 1);
				print_line(p_script->debug_parse_stack_level_expression(current_frame, expr, -1, -1));
			}
		} else if (_is_any(line, "s", "step")) {
			// A depth of -1 lets the step enter calls; one line is left to run before the next
			// break.
			set_depth(-1);
			set_lines_left(1);
			break;
		} else if (_begins_any(line, "n", "next")) {
			// As for "step", but a depth of 0 steps over calls.
			set_depth(0);
			set_lines_left(1);
			break;
		} else if (_begins_any(line, "br", "break")) {
			if (line.get_slice_count(" ") >= 2) {
				String source;
				int bpline;
				_parse_breakpoint(line.get_slicec(' ', 1), source, bpline);
				insert_breakpoint(bpline, source);
				print_line("BreakPoint at " + source + ":" + itos(bpline));
			}
		} else if (_begins_any(line, "delete", nullptr)) {
			// Without an argument every breakpoint goes, not just those of the current source.
			if (line.get_slice_count(" ") <= 1) {
				clear_breakpoints();
			} else {
				String source;
				int bpline;
				_parse_breakpoint(line.get_slicec(' ', 1), source, bpline);
				remove_breakpoint(bpline, source);
				print_line("Removed BreakPoint at " + source + ":" + itos(bpline));
			}
		} else if (_is_any(line, "h", "help")) {
			for (const char *help : HELP_LINES)
				print_line(help);
		} else {
			print_line("Error: Invalid command, enter \"help\" for assistance.");
		}
	}
}

// Sorts only the first p_count entries; what lies behind them in the buffer was not filled by the
// current report.
void ScriptDebuggerLocal::_sort_profile(int p_count) {
	if (p_count <= 1)
		return;
	SortArray<ScriptLanguage::ProfilingInfo, _ScriptDebuggerLocalProfileInfoSort> sort;
	sort.sort(profile_buffer.ptr(), p_count);
}

void ScriptDebuggerLocal::idle_poll() {
	if (!profiling)
		return;
	OS *os = OS::get_singleton();
	uint64_t now = os->get_ticks_usec();
	// Reports at most once per 1000000 microseconds, however often this is polled.
	if (now - idle_accum < 1000000)
		return;
	idle_accum = now;

	int count = 0;
	// Each language writes behind the entries of the ones before it and is told the room that
	// remains: after a first one returning 10, the next starts at index 10 with 32758 entries
	// left.
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		count += ScriptServer::get_language(i)->profiling_get_frame_data(profile_buffer.ptr() + count, profile_buffer.size() - count);
	_sort_profile(count);

	uint64_t self_total = 0;
	for (int i = 0; i < count; i++)
		self_total += profile_buffer[i].self_time;
	// Microseconds to seconds, to match frame_time: a sum of 4000 becomes 0.004, which is 25 % of
	// a frame of 0.016.
	const double script_time = self_total * 0.000001;

	print_line("FRAME: total: " + rtos(frame_time) + " script: " + rtos(script_time) + "/" + _percent(script_time, frame_time) + " %");
	for (int i = 0; i < count; i++) {
		const ScriptLanguage::ProfilingInfo &info = profile_buffer[i];
		const double total = info.total_time * 0.000001;
		const double self = info.self_time * 0.000001;
		print_line(itos(i) + ":" + String(info.signature));
		print_line("\ttotal: " + rtos(total) + "/" + _percent(total, frame_time) + " % \tself: " + rtos(self) + "/" +
		        _percent(self, frame_time) + " % tcalls: " + itos(info.call_count));
	}
}

void ScriptDebuggerLocal::send_message(const String &p_message, const Array &p_args) {
	print_line("MESSAGE: '" + p_message + "' - " + String(Variant(p_args)));
}

// Frame data handed in from outside is dropped; the reports here use only what the languages
// return.
void ScriptDebuggerLocal::add_profiling_frame_data(const StringName &, const Array &) {
}

void ScriptDebuggerLocal::profiling_start() {
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_start();
	print_line("BEGIN PROFILING");
	profiling = true;
	// The reports pass this size on as the languages' limit, so before the first start they are
	// offered no room at all.
	profile_buffer.resize(PROFILE_BUFFER_SIZE);
	// Until profiling_set_frame_times delivers a real value, the zero makes _percent print 0 for
	// each share of the frame.
	frame_time = 0;
	idle_time = 0;
	fixed_time = 0;
	fixed_frame_time = 0;
}

// Prints the totals gathered over the whole run, then stops the languages. The data is collected
// first, while they are still profiling.
void ScriptDebuggerLocal::profiling_end() {
	int count = 0;
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		count += ScriptServer::get_language(i)->profiling_get_accumulated_data(profile_buffer.ptr() + count, profile_buffer.size() - count);

	if (count) {
		_sort_profile(count);
		uint64_t self_total = 0;
		for (int i = 0; i < count; i++)
			self_total += profile_buffer[i].self_time;
		// Accumulated times span many frames, so shares are taken of the summed self time and not
		// of frame_time. With a sum of 4 seconds, a function with 1 second of self time shows 25.
		const double all_self = self_total * 0.000001;
		for (int i = 0; i < count; i++) {
			const ScriptLanguage::ProfilingInfo &info = profile_buffer[i];
			const double total = info.total_time * 0.000001;
			const double self = info.self_time * 0.000001;
			print_line(itos(i) + ":" + String(info.signature));
			print_line("\ttotal_ms: " + rtos(total) + "\tself_ms: " + rtos(self) + "total%: " + _percent(total, all_self) +
			        "\tself%: " + _percent(self, all_self) + "\tcalls: " + itos(info.call_count));
		}
	}

	// Outside the block above, so the languages are stopped even when they had nothing to report.
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_stop();
	profiling = false;
}

void ScriptDebuggerLocal::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	fixed_time = p_fixed_time;
	fixed_frame_time = p_fixed_frame_time;
}

ScriptDebuggerLocal::ScriptDebuggerLocal() {
	OS *os = OS::get_singleton();
	// Starting from the current time makes the first report wait a full second after construction;
	// without an OS object the interval counts from 0.
	idle_accum = os ? os->get_ticks_usec() : 0;
}

ScriptDebuggerLocal::~ScriptDebuggerLocal() {
	clear_breakpoints();
}
