/* A script debugger that only profiles: while it lives it is the debugger
 * singleton, reports profiling as switched on or off as the test says, and
 * keeps every profiling frame a server hands it. */
#ifndef PROFILING_DEBUGGER_H
#define PROFILING_DEBUGGER_H

#include <utility>
#include <vector>

#include "core/array.h"
#include "core/script_debugger.h"

class ProfilingDebugger : public ScriptDebugger {
public:
	bool profiling = true;
	std::vector<std::pair<StringName, Array>> frames;

	void debug(ScriptLanguage *, bool) override {}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override { frames.emplace_back(p_name, p_data); }
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

#endif // PROFILING_DEBUGGER_H
