/* ScriptDebuggerRemote: the debugger that an editor elsewhere controls over
 * TCP. The game dials the editor; every value is one PacketPeerStream packet.
 * Game to editor a message is its name, a count and that many values; editor
 * to game a command is one Array headed by its name. Only the main thread
 * touches the stream: print and error handlers, on any thread, only queue
 * under `mutex`, and the flush takes the queues out under it and writes them
 * after releasing it, so `mutex` is always taken inside the global lock of the
 * handler lists, never around it. The peer is not authenticated: whoever
 * listens at the address given to "-rdebug" reads all output and may set any
 * property of any object. */
#ifndef SCRIPT_DEBUGGER_REMOTE_H
#define SCRIPT_DEBUGGER_REMOTE_H

#include <atomic>

#include "core/error_macros.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/rid.h"
#include "core/script_debugger.h"
#include "core/script_language.h"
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

		/* Largest first; equal sizes by resource id, smaller first. */
		bool operator<(const ResourceUsage &p_other) const {
			return vram == p_other.vram ? id < p_other.id : vram > p_other.vram;
		}
	};

	typedef void (*ResourceUsageFunc)(List<ResourceUsage> *);

	/* Appends one record per resource to the list; called, when set, to
	 * answer a request for video memory usage. */
	static ResourceUsageFunc resource_usage_func;

	struct Message {
		String message;
		Array data;
	};

	/* One error queued for the editor. */
	struct OutputError {
		int hours = 0;
		int minutes = 0;
		int seconds = 0;
		int milliseconds = 0;
		String source_file;
		String source_function;
		int source_line = 0;
		String error_text;
		String error_description;
		bool is_warning = false;
		Array call_stack; // pairs of source path and line
	};

	/* A named block of per-frame profiler values from elsewhere in the engine. */
	struct FrameData {
		StringName name;
		Array data;
	};

	struct ProfileInfoSort {
		bool operator()(ScriptLanguage::ProfilingInfo *A, ScriptLanguage::ProfilingInfo *B) const {
			return A->total_time > B->total_time;
		}
	};

private:
	typedef void (*RequestSceneTreeMessageFunc)(void *);

	Vector<ScriptLanguage::ProfilingInfo> profiling_buffer;
	Vector<ScriptLanguage::ProfilingInfo *> profiling_order;
	Map<StringName, int> signature_ids;
	float frame_time = 0, idle_time = 0, fixed_time = 0, fixed_frame_time = 0;
	bool profiling = false;
	int max_functions_per_frame = 16;
	bool skip_next_profile_frame = false;
	bool reload_requested = false;

	Ref<StreamPeerTCP> tcp_stream;
	Ref<PacketPeerStream> packet_stream;
	Vector<uint8_t> out_buffer; // the batch being framed, kept for the next
	int out_used = 0;
	// The message being framed: where it starts in the batch, how many of its
	// values are still to come, and whether one of them was refused (the
	// message is then taken back whole, so that the stream stays in step).
	String message_name;
	int message_start = 0;
	int message_values_left = 0;
	bool message_refused = false;

	uint64_t last_performance_ms = 0;
	Object *performance_object = nullptr;
	bool quit_pending = false;

	Mutex *mutex = nullptr; // guards the lists, the print budget and `sending`
	List<String> pending_output;
	List<Message> pending_messages;
	List<OutputError> pending_errors;

	int max_chars_per_second = 2048;
	int chars_this_second = 0;
	uint64_t last_print_ms = 0;
	uint64_t ms_in_window = 0;

	bool sending = false; // the thread in sending_thread is writing the queues
	Thread::ID sending_thread = 0;
	Thread::ID main_thread = 0; // the constructing thread, the only one that reads call stacks

	PrintHandlerList print_handler_entry;
	uint32_t line_poll_counter = 0;

	RequestSceneTreeMessageFunc scene_tree_request_func = nullptr;
	void *scene_tree_request_udata = nullptr;
	LiveEditFuncs *live_edit_funcs = nullptr;

	ErrorHandlerList error_handler_entry;
	Vector<FrameData> frame_data;

	// Whether the stream is connected, as the main thread last saw it: the
	// handlers on other threads read this, never the stream.
	std::atomic<bool> connected{ false };

	static void _print_handler(void *p_this, const String &p_string);
	static void _err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err,
	        const char *p_descr, ErrorHandlerType p_type);

	/* Under `mutex`: whether the caller's item may be queued now. */
	bool _accepts_locked() const;
	bool _update_connected();

	/* Frames the value as packet_stream would and adds it to the batch;
	 * _send_out writes the batch to the stream in one write. */
	void _put_var(const Variant &p_value);
	/* Frames one value; false when it cannot be framed (its size in r_len). */
	bool _frame_var(const Variant &p_value, int &r_len);
	void _send_out();
	/* Starts a message of p_count values, each added by _put_var: a value
	 * too large for a packet drops the whole message, with a report. */
	void _put_message(const String &p_name, int p_count);
	void _get_output();
	void _poll_events();
	/* Whether the command has the elements its row asks for; reported when not. */
	bool _check_command(const Array &p_cmd, const String &p_name, int p_first, std::initializer_list<Variant::Type> p_types) const;
	/* The commands both states take; false when the name is none of them. */
	bool _parse_common(const Array &p_cmd, const String &p_name);
	void _send_stack_dump(ScriptLanguage *p_script);
	void _send_stack_frame_vars(ScriptLanguage *p_script, const Array &p_cmd);
	void _send_variables(const List<String> &p_names, const List<Variant> &p_values);
	void _send_object_id(uint32_t p_id);
	void _set_object_property(uint32_t p_id, const String &p_property, const Variant &p_value);
	void _send_video_memory();
	bool _parse_live_edit(const Array &p_cmd);
	void _send_profiling_data(bool p_for_frame);
	/* One command read from the stream, checked for its head; false, reported
	 * as the reading loop's own check, when it is not one. */
	bool _read_command(Array &r_cmd, String &r_name, const char *reading_function);

public:
	/* OK once connected, FAILED otherwise (reported with
	 * "Remote Debugger: Unable to connect"). */
	Error connect_to_host(const String &p_host, uint16_t p_port);

	void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	void idle_poll() override;
	void line_poll() override;

	void send_message(const String &p_message, const Array &p_args) override;
	bool is_remote() const override { return true; }
	void request_quit() override { quit_pending = true; }
	void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) override;
	void set_live_edit_funcs(LiveEditFuncs *p_funcs) override { live_edit_funcs = p_funcs; }

	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerRemote();
	~ScriptDebuggerRemote();
};

#endif // SCRIPT_DEBUGGER_REMOTE_H
