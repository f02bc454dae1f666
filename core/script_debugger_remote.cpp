/* The remote debugger's hook for the video memory report, and the debugger
 * itself while its connection is still to come. */
#include "core/script_debugger_remote.h"

#include "core/print_string.h"

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_func = nullptr;

Error ScriptDebuggerRemote::connect_to_host(const String &, uint16_t) {
	print_line("Remote Debugger: Unable to connect");
	return FAILED;
}

void ScriptDebuggerRemote::debug(ScriptLanguage *, bool) {
}

void ScriptDebuggerRemote::send_message(const String &, const Array &) {
}

void ScriptDebuggerRemote::add_profiling_frame_data(const StringName &, const Array &) {
}

void ScriptDebuggerRemote::profiling_start() {
}

void ScriptDebuggerRemote::profiling_end() {
}

void ScriptDebuggerRemote::profiling_set_frame_times(float, float, float, float) {
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
}
