/* ScriptDebuggerRemote: the debugger that talks to a remote editor. For now
 * it holds what the servers hand it: the record of one resource in the video
 * memory report, and the hook that fills that report, which the servers'
 * registration installs (null until then). */
#ifndef SCRIPT_DEBUGGER_REMOTE_H
#define SCRIPT_DEBUGGER_REMOTE_H

#include "core/list.h"
#include "core/rid.h"
#include "core/ustring.h"

class ScriptDebuggerRemote {
public:
	/* One resource as the video memory report lists it. */
	struct ResourceUsage {
		String path;
		String format;
		String type;
		RID id;
		int vram = 0; // bytes
	};

	typedef void (*ResourceUsageFunc)(List<ResourceUsage> *);

	/* Appends one record per resource to the list; called, when set, to
	 * answer a request for video memory usage. */
	static ResourceUsageFunc resource_usage_func;
};

#endif // SCRIPT_DEBUGGER_REMOTE_H
