/* The servers' registration at start-up: their singletons published to
 * scripts, the script-facing classes registered in the class database and
 * the debugger's video memory hook installed, after the platform layer has
 * made the servers. */
#ifndef REGISTER_SERVER_TYPES_H
#define REGISTER_SERVER_TYPES_H

#include "core/list.h"
#include "core/script_debugger_remote.h"

void register_server_types();
void unregister_server_types();

/* Appends one record per texture of the visual server to r_usage. */
void _debugger_get_resource_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage);

#endif // REGISTER_SERVER_TYPES_H
