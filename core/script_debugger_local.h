/* ScriptDebuggerLocal: the console debugger of a game started from a
 * terminal ("-d"). A break stops the main thread at the "debug> " prompt on
 * the standard streams until the user continues or steps; the end of the
 * standard input also lets the game go on. While profiling, idle_poll prints
 * the script timings at most once a second, and profiling_end a summary. */
#ifndef SCRIPT_DEBUGGER_LOCAL_H
#define SCRIPT_DEBUGGER_LOCAL_H

#include "core/script_debugger.h"
#include "core/script_language.h"
#include "core/vector.h"

class ScriptDebuggerLocal : public ScriptDebugger {
	bool profiling = false;
	float frame_time = 0, idle_time = 0, fixed_time = 0, fixed_frame_time = 0;
	uint64_t idle_accum = 0;
	Vector<ScriptLanguage::ProfilingInfo> profile_buffer;

	void _print_frame_line(ScriptLanguage *p_script, int p_level, const String &p_prefix) const;
	void _print_variables(const List<String> &p_names, const List<Variant> &p_values) const;
	/* A "source:line" argument of break and delete. */
	void _parse_breakpoint(const String &p_arg, String &r_source, int &r_line) const;
	/* Sorts the first p_count entries of profile_buffer, largest total first. */
	void _sort_profile(int p_count);

public:
	void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	void idle_poll() override;
	void send_message(const String &p_message, const Array &p_args) override;

	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	void profiling_start() override;
	void profiling_end() override;
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerLocal();
	~ScriptDebuggerLocal();
};

#endif // SCRIPT_DEBUGGER_LOCAL_H
