/* ScriptDebuggerRemote: the debugger that talks to a remote editor over TCP.
 * For now it holds what the servers hand it (the record of one resource in
 * the video memory report, and the hook that fills that report, which the
 * servers' registration installs; null until then) and cannot connect yet:
 * connect_to_host fails, so start-up goes on without a debugger. */
#ifndef SCRIPT_DEBUGGER_REMOTE_H
#define SCRIPT_DEBUGGER_REMOTE_H

#include "core/list.h"
#include "core/rid.h"
#include "core/script_debugger.h"
#include "core/ustring.h"

class ScriptDebuggerRemote : public ScriptDebugger {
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

	/* OK once connected, FAILED otherwise (reported with
	 * "Remote Debugger: Unable to connect"). */
	Error connect_to_host(const String &p_host, uint16_t p_port);

	void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	void send_message(const String &p_message, const Array &p_args) override;
	bool is_remote() const override { return true; }

	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	void profiling_start() override;
	void profiling_end() override;
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerRemote();
	~ScriptDebuggerRemote();
};

#endif // SCRIPT_DEBUGGER_REMOTE_H
