/* The remote debugger's hook for the video memory report. */
#include "core/script_debugger_remote.h"

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_func = nullptr;
