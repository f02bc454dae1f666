/* ScriptDebuggerLocal: the console debugger of a game started from a
 * terminal ("-d"). For now its hooks do nothing: a break goes on at once and
 * no profile is kept. */
#ifndef SCRIPT_DEBUGGER_LOCAL_H
#define SCRIPT_DEBUGGER_LOCAL_H

#include "core/script_debugger.h"

class ScriptDebuggerLocal : public ScriptDebugger {
public:
	void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	void send_message(const String &p_message, const Array &p_args) override;

	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	void profiling_start() override;
	void profiling_end() override;
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerLocal();
	~ScriptDebuggerLocal();
};

#endif // SCRIPT_DEBUGGER_LOCAL_H
