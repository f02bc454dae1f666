/* The console debugger while its prompt and profiler are still to come. */
#include "core/script_debugger_local.h"

void ScriptDebuggerLocal::debug(ScriptLanguage *, bool) {
}

void ScriptDebuggerLocal::send_message(const String &, const Array &) {
}

void ScriptDebuggerLocal::add_profiling_frame_data(const StringName &, const Array &) {
}

void ScriptDebuggerLocal::profiling_start() {
}

void ScriptDebuggerLocal::profiling_end() {
}

void ScriptDebuggerLocal::profiling_set_frame_times(float, float, float, float) {
}

ScriptDebuggerLocal::ScriptDebuggerLocal() {
}

ScriptDebuggerLocal::~ScriptDebuggerLocal() {
}
