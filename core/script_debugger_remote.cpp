/* The remote debugger: dialling the editor, the message framing (values are
 * framed as packet_stream frames them, gathered and written in one write per
 * batch of messages), the command
 * tables of the break loop and of the running game, output and error capture
 * under the print budget, inspection, video memory, profiling and the
 * live-edit dispatch. Every command is checked for the elements and types its
 * row reads before it acts; a malformed one is reported and ignored. */
#include "core/script_debugger_remote.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "core/resource.h"
#include "core/sort.h"

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_func = nullptr;

namespace {

const char *const OVERFLOW_NOTICE = "\n[output overflow, print less text!]\n";

enum {
	LINE_POLL_INTERVAL = 2048, // a power of two
	BREAK_LOOP_SLEEP_USEC = 10000,
	CONNECT_RETRIES = 3,
	PERFORMANCE_INTERVAL_MSEC = 1000,
	PRINT_WINDOW_MSEC = 1000,
	PROFILER_MIN_FUNCTIONS = 128,
	PROFILER_MAX_FUNCTIONS = 65535,
	// The element type a command row accepts of any type.
	ANY_TYPE = Variant::VARIANT_MAX,
};

} // namespace

/* Connection and framing. */

bool ScriptDebuggerRemote::_update_connected() {
	bool now = tcp_stream.is_valid() && tcp_stream->is_connected();
	connected.store(now, std::memory_order_relaxed);
	return now;
}

Error ScriptDebuggerRemote::connect_to_host(const String &p_host, uint16_t p_port) {
	IP_Address ip;
	if (p_host.is_valid_ip_address())
		ip = IP_Address(p_host);
	else if (IP::get_singleton())
		ip = IP::get_singleton()->resolve_hostname(p_host);

	OS *os = OS::get_singleton();
	if (ip.type != IP_Address::TYPE_NONE)
		tcp_stream->connect(ip, p_port);
	for (int i = 0; i < CONNECT_RETRIES; i++) {
		if (tcp_stream->get_status() == StreamPeerTCP::STATUS_CONNECTED)
			break;
		os->delay_usec(1000000);
		print_line("Remote Debugger: Connection failed with status: " + itos(tcp_stream->get_status()) + "'', retrying in 1 sec.");
	}

	if (tcp_stream->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		print_line("Remote Debugger: Unable to connect");
		_update_connected();
		return FAILED;
	}
	packet_stream->set_stream_peer(tcp_stream);
	_update_connected();
	return OK;
}

bool ScriptDebuggerRemote::_frame_var(const Variant &p_value, int &r_len) {
	r_len = 0;
	if (encode_variant(p_value, nullptr, r_len) != OK)
		return false;
	// What packet_stream would refuse to frame is refused here too.
	if ((int64_t)r_len + 4 > packet_stream->get_max_packet_size())
		return false;
	const int needed = out_used + 4 + r_len;
	if (out_buffer.size() < needed && out_buffer.resize(MAX(needed, out_buffer.size() * 2)) != OK)
		return false;
	uint8_t *frame = out_buffer.ptr() + out_used;
	encode_uint32((uint32_t)r_len, frame);
	if (encode_variant(p_value, frame + 4, r_len) != OK)
		return false;
	out_used = needed;
	return true;
}

void ScriptDebuggerRemote::_put_var(const Variant &p_value) {
	if (message_values_left == 0) {
		int len;
		if (!_frame_var(p_value, len))
			ERR_FAIL_COND((int64_t)len + 4 > packet_stream->get_max_packet_size());
		return;
	}
	message_values_left--;
	if (message_refused)
		return;
	int len;
	if (_frame_var(p_value, len))
		return;
	// The receiver reads the count and then that many values: a message one
	// value short would throw every later one out of step.
	out_used = message_start;
	message_refused = true;
	const int max_size = packet_stream->get_max_packet_size();
	if ((int64_t)len + 4 > max_size)
		ERR_PRINTS("Debugger message \"" + message_name + "\" not sent: a value of " + itos(len) + " bytes does not fit a packet of " + itos(max_size) + " bytes.");
	else
		ERR_PRINTS("Debugger message \"" + message_name + "\" not sent: a value could not be encoded.");
}

void ScriptDebuggerRemote::_send_out() {
	if (out_used == 0)
		return;
	const int used = out_used;
	out_used = 0; // a report raised by the write starts a new batch
	message_values_left = 0;
	message_refused = false;
	if (tcp_stream->is_connected())
		tcp_stream->put_data(out_buffer.ptr(), used);
}

void ScriptDebuggerRemote::_put_message(const String &p_name, int p_count) {
	message_values_left = 0;
	message_name = p_name;
	message_start = out_used;
	int len;
	message_refused = !_frame_var(p_name, len) || !_frame_var(p_count, len);
	if (message_refused) {
		out_used = message_start;
		ERR_PRINTS("Debugger message \"" + message_name + "\" not sent: its head does not fit a packet.");
	}
	message_values_left = MAX(p_count, 0);
}

bool ScriptDebuggerRemote::_read_command(Array &r_cmd, String &r_name, const char *reading_function) {
	Variant var;
	Error err = packet_stream->get_var(var);
	if (err != OK) {
		ERR_PRINT_COND_TEXT_IN(reading_function, "err != OK", ERR_TAIL_CONTINUING);
		return false;
	}
	if (var.get_type() != Variant::ARRAY) {
		ERR_PRINT_COND_TEXT_IN(reading_function, "var.get_type()!=Variant::ARRAY", ERR_TAIL_CONTINUING);
		return false;
	}
	r_cmd = var;
	if (r_cmd.size() == 0) {
		ERR_PRINT_COND_TEXT_IN(reading_function, "cmd.size()==0", ERR_TAIL_CONTINUING);
		return false;
	}
	if (r_cmd[0].get_type() != Variant::STRING) {
		ERR_PRINT_COND_TEXT_IN(reading_function, "cmd[0].get_type()!=Variant::STRING", ERR_TAIL_CONTINUING);
		return false;
	}
	r_name = r_cmd[0];
	return true;
}

bool ScriptDebuggerRemote::_check_command(const Array &p_cmd, const String &p_name, int p_first, std::initializer_list<Variant::Type> p_types) const {
	int needed = p_first + (int)p_types.size();
	if (p_cmd.size() < needed) {
		ERR_PRINTS("Debugger command \"" + p_name + "\" ignored: it has " + itos(p_cmd.size()) + " elements, " + itos(needed) + " are needed.");
		return false;
	}
	int i = p_first;
	for (Variant::Type type : p_types) {
		if (type != (Variant::Type)ANY_TYPE && p_cmd[i].get_type() != type) {
			ERR_PRINTS("Debugger command \"" + p_name + "\" ignored: element " + itos(i) + " must be " + Variant::get_type_name(type) + ", not " + Variant::get_type_name(p_cmd[i].get_type()) + ".");
			return false;
		}
		i++;
	}
	return true;
}

/* The break loop. */

void ScriptDebuggerRemote::_send_stack_dump(ScriptLanguage *p_script) {
	int count = p_script->debug_get_stack_level_count();
	_put_message("stack_dump", count);
	for (int i = 0; i < count; i++) {
		Dictionary d;
		d["file"] = p_script->debug_get_stack_level_source(i);
		d["line"] = p_script->debug_get_stack_level_line(i);
		d["function"] = p_script->debug_get_stack_level_function(i);
		d["id"] = 0;
		_put_var(d);
	}
}

void ScriptDebuggerRemote::_send_variables(const List<String> &p_names, const List<Variant> &p_values) {
	_put_var(p_names.size());
	const List<Variant>::Element *V = p_values.front();
	for (const List<String>::Element *E = p_names.front(); E; E = E->next(), V = V->next()) {
		const Variant &value = V->get();
		if (value.get_type() == Variant::OBJECT) {
			_put_var("*" + E->get());
			_put_var(String(String(value).ascii().get_data()));
		} else {
			_put_var(E->get());
			_put_var(value);
		}
	}
}

void ScriptDebuggerRemote::_send_stack_frame_vars(ScriptLanguage *p_script, const Array &p_cmd) {
	// The arguments after the name: exactly the stack level.
	if (p_cmd.size() - 1 != 1) {
		ERR_PRINT_COND_TEXT_IN("debug", "cmd.size()!=1", ERR_TAIL_CONTINUING);
		return;
	}
	if (!_check_command(p_cmd, "get_stack_frame_vars", 1, { Variant::INT }))
		return;
	int level = p_cmd[1];
	ERR_FAIL_INDEX(level, p_script->debug_get_stack_level_count());

	List<String> members;
	List<Variant> member_vals;
	p_script->debug_get_stack_level_members(level, &members, &member_vals, -1, -1);
	if (members.size() != member_vals.size()) {
		ERR_PRINT_COND_TEXT_IN("debug", "members.size() !=member_vals.size()", ERR_TAIL_CONTINUING);
		return;
	}
	List<String> locals;
	List<Variant> local_vals;
	p_script->debug_get_stack_level_locals(level, &locals, &local_vals, -1, -1);
	if (locals.size() != local_vals.size()) {
		ERR_PRINT_COND_TEXT_IN("debug", "locals.size() !=local_vals.size()", ERR_TAIL_CONTINUING);
		return;
	}
	_put_message("stack_frame_vars", 2 + members.size() * 2 + locals.size() * 2);
	_send_variables(members, member_vals);
	_send_variables(locals, local_vals);
}

void ScriptDebuggerRemote::debug(ScriptLanguage *p_script, bool p_can_continue) {
	ERR_FAIL_NULL(p_script);
	if (!_update_connected())
		ERR_FAIL();

	OS *os = OS::get_singleton();
	if (Globals::get_singleton() && Globals::get_singleton()->has("editor_pid"))
		os->enable_for_stealing_focus((int)Globals::get_singleton()->get("editor_pid"));

	_put_message("debug_enter", 2);
	_put_var(p_can_continue);
	_put_var(p_script->debug_get_error());

	skip_next_profile_frame = true;

	Input *input = Input::get_singleton();
	bool mouse_changed = false;
	Input::MouseMode mouse_mode = Input::MOUSE_MODE_VISIBLE;
	if (input && input->get_mouse_mode() != Input::MOUSE_MODE_VISIBLE) {
		mouse_mode = input->get_mouse_mode();
		input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
		mouse_changed = true;
	}

	while (true) {
		_get_output();

		if (packet_stream->get_available_packet_count() <= 0) {
			// A frame too long for a packet holds back every later command,
			// and, once the ring is full, the end of the stream too.
			const bool stuck = packet_stream->is_stuck();
			if (stuck)
				ERR_PRINTS("Remote Debugger: the editor sent a frame longer than a packet of " + itos(packet_stream->get_max_packet_size()) + " bytes; no command can follow it.");
			if (stuck || !_update_connected()) {
				// No command will come: go on as "continue".
				set_depth(-1);
				set_lines_left(-1);
				break;
			}
			_send_out();
			os->delay_usec(BREAK_LOOP_SLEEP_USEC);
			continue;
		}

		Array cmd;
		String command;
		if (!_read_command(cmd, command, "debug"))
			continue;

		if (command == "get_stack_dump") {
			_send_stack_dump(p_script);
		} else if (command == "get_stack_frame_vars") {
			_send_stack_frame_vars(p_script, cmd);
		} else if (command == "step") {
			set_depth(-1);
			set_lines_left(1);
			break;
		} else if (command == "next") {
			set_depth(0);
			set_lines_left(1);
			break;
		} else if (command == "continue") {
			set_depth(-1);
			set_lines_left(-1);
			os->move_window_to_foreground();
			break;
		} else if (command == "break") {
			ERR_PRINT("Got break when already broke!");
			break;
		} else if (!_parse_common(cmd, command)) {
			_parse_live_edit(cmd);
		}
	}

	_put_message("debug_exit", 0);
	_send_out();
	if (mouse_changed)
		input->set_mouse_mode(mouse_mode);
}

/* Polling while the game runs. */

bool ScriptDebuggerRemote::_parse_common(const Array &p_cmd, const String &p_name) {
	if (p_name == "request_scene_tree") {
		if (scene_tree_request_func)
			scene_tree_request_func(scene_tree_request_udata);
	} else if (p_name == "request_video_mem") {
		_send_video_memory();
	} else if (p_name == "inspect_object") {
		if (_check_command(p_cmd, p_name, 1, { Variant::INT }))
			_send_object_id((uint32_t)(int64_t)p_cmd[1]);
	} else if (p_name == "set_object_property") {
		if (_check_command(p_cmd, p_name, 1, { Variant::INT, Variant::STRING, (Variant::Type)ANY_TYPE }))
			_set_object_property((uint32_t)(int64_t)p_cmd[1], p_cmd[2], p_cmd[3]);
	} else if (p_name == "reload_scripts") {
		reload_requested = true;
	} else if (p_name == "breakpoint") {
		if (_check_command(p_cmd, p_name, 1, { Variant::STRING, Variant::INT, Variant::BOOL })) {
			String source = p_cmd[1];
			int line = p_cmd[2];
			if ((bool)p_cmd[3])
				insert_breakpoint(line, source);
			else
				remove_breakpoint(line, source);
		}
	} else {
		return false;
	}
	return true;
}

void ScriptDebuggerRemote::_poll_events() {
	while (packet_stream->get_available_packet_count() > 0) {
		_get_output();

		Array cmd;
		String command;
		if (!_read_command(cmd, command, "_poll_events"))
			continue;

		if (command == "break") {
			if (get_break_language())
				debug(get_break_language(), true);
		} else if (command == "start_profiling") {
			if (!_check_command(cmd, command, 1, { Variant::INT }))
				continue;
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->profiling_start();
			max_functions_per_frame = CLAMP((int)cmd[1], 0, profiling_buffer.size());
			signature_ids.clear();
			profiling = true;
			frame_time = 0;
			idle_time = 0;
			fixed_time = 0;
			fixed_frame_time = 0;
			print_line("PROFILING ALRIGHT!");
		} else if (command == "stop_profiling") {
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->profiling_stop();
			profiling = false;
			_send_profiling_data(false);
			print_line("PROFILING END!");
		} else if (!_parse_common(cmd, command)) {
			_parse_live_edit(cmd);
		}
		_send_out();
	}
	_update_connected();
}

void ScriptDebuggerRemote::idle_poll() {
	_get_output();

	if (quit_pending) {
		_put_message("kill_me", 0);
		quit_pending = false;
	}

	if (performance_object) {
		uint64_t now = (uint32_t)OS::get_singleton()->get_ticks_msec();
		if (now - last_performance_ms > PERFORMANCE_INTERVAL_MSEC) {
			last_performance_ms = now;
			int max = ObjectTypeDB::get_integer_constant(performance_object->get_type_name(), "MONITOR_MAX");
			Array arr;
			arr.resize(MAX(max, 0));
			for (int i = 0; i < arr.size(); i++)
				arr[i] = performance_object->call("get_monitor", i);
			_put_message("performance", 1);
			_put_var(arr);
		}
	}

	if (profiling) {
		if (skip_next_profile_frame)
			skip_next_profile_frame = false;
		else
			_send_profiling_data(true);
	}

	if (reload_requested) {
		for (int i = 0; i < ScriptServer::get_language_count(); i++)
			ScriptServer::get_language(i)->reload_all_scripts();
		reload_requested = false;
	}

	_send_out();
	_poll_events();
}

void ScriptDebuggerRemote::line_poll() {
	// Every executed line comes here: count, and look at the stream rarely.
	// Unsigned, so that it wraps after 2^32 lines in step with the interval.
	if (unlikely((line_poll_counter++ & (LINE_POLL_INTERVAL - 1)) == 0))
		_poll_events();
}

/* Output and error capture. */

bool ScriptDebuggerRemote::_accepts_locked() const {
	// The flushing thread's own reports would feed the flush: they are dropped.
	return connected.load(std::memory_order_relaxed) && !(sending && sending_thread == Thread::get_caller_ID());
}

void ScriptDebuggerRemote::_print_handler(void *p_this, const String &p_string) {
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);
	uint64_t now = OS::get_singleton()->get_ticks_usec() / 1000;

	MutexLock<Mutex> lock(sdr->mutex);
	sdr->ms_in_window += now - sdr->last_print_ms;
	sdr->last_print_ms = now;
	if (sdr->ms_in_window > PRINT_WINDOW_MSEC) {
		sdr->chars_this_second = 0;
		sdr->ms_in_window = 0;
	}

	int len = p_string.length();
	int allowed = MIN(MAX(sdr->max_chars_per_second - sdr->chars_this_second, 0), len);
	if (allowed == 0)
		return;
	String text = allowed < len ? p_string.substr(0, allowed) : p_string;
	sdr->chars_this_second += allowed;
	if (sdr->chars_this_second >= sdr->max_chars_per_second)
		text += OVERFLOW_NOTICE;

	if (sdr->_accepts_locked())
		sdr->pending_output.push_back(text);
}

void ScriptDebuggerRemote::_err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err,
        const char *p_descr, ErrorHandlerType p_type) {
	if (p_type == ERR_HANDLER_SCRIPT)
		return;
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);
	if (!sdr->connected.load(std::memory_order_relaxed))
		return;

	OutputError oe;
	oe.error_text = p_err;
	oe.error_description = p_descr;
	oe.source_file = p_file;
	oe.source_line = p_line;
	oe.source_function = p_func;
	oe.is_warning = p_type == ERR_HANDLER_WARNING;
	uint64_t time = (uint32_t)OS::get_singleton()->get_ticks_msec();
	oe.hours = time / 3600000;
	oe.minutes = (time / 60000) % 60;
	oe.seconds = (time / 1000) % 60;
	oe.milliseconds = time % 1000;

	// A running script's stack is read only on its own thread, the main one;
	// a report from elsewhere carries none.
	if (Thread::get_caller_ID() == sdr->main_thread) {
		Vector<ScriptLanguage::StackInfo> si;
		for (int i = 0; i < ScriptServer::get_language_count() && si.size() == 0; i++)
			si = ScriptServer::get_language(i)->debug_get_current_stack_info();
		oe.call_stack.resize(si.size() * 2);
		for (int i = 0; i < si.size(); i++) {
			oe.call_stack[i * 2] = si[i].script.is_valid() ? si[i].script->get_path() : String();
			oe.call_stack[i * 2 + 1] = si[i].script.is_valid() ? si[i].line : 0;
		}
	}

	MutexLock<Mutex> lock(sdr->mutex);
	if (sdr->_accepts_locked())
		sdr->pending_errors.push_back(oe);
}

void ScriptDebuggerRemote::send_message(const String &p_message, const Array &p_args) {
	MutexLock<Mutex> lock(mutex);
	if (!_accepts_locked())
		return;
	Message msg;
	msg.message = p_message;
	msg.data = p_args;
	pending_messages.push_back(msg);
}

void ScriptDebuggerRemote::_get_output() {
	List<String> output;
	List<Message> messages;
	List<OutputError> errors;
	{
		MutexLock<Mutex> lock(mutex);
		if (pending_output.empty() && pending_messages.empty() && pending_errors.empty())
			return;
		output.swap(pending_output);
		messages.swap(pending_messages);
		errors.swap(pending_errors);
		sending = true;
		sending_thread = Thread::get_caller_ID();
	}

	// Written with `mutex` released: a report raised by the stream takes the
	// global lock, and only then `mutex`, as on every other thread.
	if (!output.empty()) {
		_put_message("output", output.size());
		for (const List<String>::Element *E = output.front(); E; E = E->next())
			_put_var(E->get());
	}
	for (const List<Message>::Element *E = messages.front(); E; E = E->next()) {
		const Message &msg = E->get();
		_put_message("message:" + msg.message, msg.data.size());
		for (int i = 0; i < msg.data.size(); i++)
			_put_var(msg.data[i]);
	}
	for (const List<OutputError>::Element *E = errors.front(); E; E = E->next()) {
		const OutputError &oe = E->get();
		_put_message("error", 2 + oe.call_stack.size());
		Array error;
		error.push_back(oe.hours);
		error.push_back(oe.minutes);
		error.push_back(oe.seconds);
		error.push_back(oe.milliseconds);
		error.push_back(oe.source_function);
		error.push_back(oe.source_file);
		error.push_back(oe.source_line);
		error.push_back(oe.error_text);
		error.push_back(oe.error_description);
		error.push_back(oe.is_warning);
		_put_var(error);
		_put_var(oe.call_stack.size());
		for (int i = 0; i < oe.call_stack.size(); i++)
			_put_var(oe.call_stack[i]);
	}

	_send_out();

	MutexLock<Mutex> lock(mutex);
	sending = false;
	sending_thread = 0;
}

/* Inspection, video memory and live edit. */

void ScriptDebuggerRemote::_send_object_id(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj)
		return;

	List<PropertyInfo> all;
	obj->get_property_list(&all, true);
	List<const PropertyInfo *> shown;
	for (const List<PropertyInfo>::Element *E = all.front(); E; E = E->next()) {
		if (E->get().usage & (PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CATEGORY))
			shown.push_back(&E->get());
	}

	_put_message("message:inspect_object", 4 + 5 * shown.size());
	_put_var(p_id);
	_put_var(obj->get_type());
	if (obj->is_type("Resource") || obj->is_type("Node"))
		_put_var(obj->call("get_path"));
	else
		_put_var(String());
	_put_var(shown.size());

	for (const List<const PropertyInfo *>::Element *E = shown.front(); E; E = E->next()) {
		const PropertyInfo &pi = *E->get();
		_put_var(pi.usage & PROPERTY_USAGE_CATEGORY ? "*" + pi.name : pi.name);
		Variant value = obj->get(pi.name);
		if (pi.type == Variant::OBJECT || value.get_type() == Variant::OBJECT) {
			Object *held = value;
			_put_var(Variant::INT);
			_put_var(PROPERTY_HINT_OBJECT_ID);
			_put_var(pi.hint_string);
			_put_var(held ? (int64_t)held->get_instance_ID() : 0);
		} else {
			_put_var(pi.type);
			_put_var(pi.hint);
			_put_var(pi.hint_string);
			if (value.get_type() == Variant::IMAGE)
				_put_var(Image());
			else if (value.get_type() >= Variant::DICTIONARY)
				_put_var(Array());
			else
				_put_var(value);
		}
	}
}

void ScriptDebuggerRemote::_set_object_property(uint32_t p_id, const String &p_property, const Variant &p_value) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj)
		return;
	obj->set(StringName(p_property), p_value);
}

void ScriptDebuggerRemote::_send_video_memory() {
	List<ResourceUsage> usage;
	if (resource_usage_func)
		resource_usage_func(&usage);
	usage.sort();

	_put_message("message:video_mem", usage.size() * 4);
	for (const List<ResourceUsage>::Element *E = usage.front(); E; E = E->next()) {
		_put_var(E->get().path);
		_put_var(E->get().type);
		_put_var(E->get().format);
		_put_var(E->get().vram);
	}
}

bool ScriptDebuggerRemote::_parse_live_edit(const Array &p_cmd) {
	String cmdstr = p_cmd[0];
	if (!live_edit_funcs || !cmdstr.begins_with("live_"))
		return false;
	const LiveEditFuncs &f = *live_edit_funcs;
	void *ud = f.user_data;

	struct Row {
		const char *name;
		int elements; // what the callback reads, the name included
	};
	static const Row rows[] = {
		{ "live_set_root", 3 },
		{ "live_node_path", 3 },
		{ "live_res_path", 3 },
		{ "live_node_prop_res", 4 },
		{ "live_node_prop", 4 },
		{ "live_res_prop_res", 4 },
		{ "live_res_prop", 4 },
		{ "live_node_call", 8 },
		{ "live_res_call", 8 },
		{ "live_create_node", 4 },
		{ "live_instance_node", 4 },
		{ "live_remove_node", 2 },
		{ "live_remove_and_keep_node", 3 },
		{ "live_restore_node", 4 },
		{ "live_duplicate_node", 3 },
		{ "live_reparent_node", 5 },
	};
	int which = -1;
	for (int i = 0; i < (int)(sizeof(rows) / sizeof(rows[0])); i++) {
		if (cmdstr == rows[i].name) {
			which = i;
			break;
		}
	}
	if (which < 0)
		return false;
	if (p_cmd.size() < rows[which].elements) {
		ERR_PRINTS("Debugger command \"" + cmdstr + "\" ignored: it has " + itos(p_cmd.size()) + " elements, " + itos(rows[which].elements) + " are needed.");
		return true;
	}

	const Array &c = p_cmd;
	switch (which) {
		case 0:
			if (f.set_root_func)
				f.set_root_func(ud, c[1], c[2]);
			break;
		case 1:
			if (f.node_path_func)
				f.node_path_func(ud, c[1], c[2]);
			break;
		case 2:
			if (f.res_path_func)
				f.res_path_func(ud, c[1], c[2]);
			break;
		case 3:
			if (f.node_prop_res_func)
				f.node_prop_res_func(ud, c[1], c[2], c[3]);
			break;
		case 4:
			if (f.node_prop_func)
				f.node_prop_func(ud, c[1], c[2], c[3]);
			break;
		case 5:
			if (f.res_prop_res_func)
				f.res_prop_res_func(ud, c[1], c[2], c[3]);
			break;
		case 6:
			if (f.res_prop_func)
				f.res_prop_func(ud, c[1], c[2], c[3]);
			break;
		case 7:
			if (f.node_call_func)
				f.node_call_func(ud, c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
			break;
		case 8:
			if (f.res_call_func)
				f.res_call_func(ud, c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
			break;
		case 9:
			if (f.create_node_func)
				f.create_node_func(ud, c[1], c[2], c[3]);
			break;
		case 10:
			if (f.instance_node_func)
				f.instance_node_func(ud, c[1], c[2], c[3]);
			break;
		case 11:
			if (f.remove_node_func)
				f.remove_node_func(ud, c[1]);
			break;
		case 12:
			if (f.remove_and_keep_node_func)
				f.remove_and_keep_node_func(ud, c[1], (uint32_t)(int64_t)c[2]);
			break;
		case 13:
			if (f.restore_node_func)
				f.restore_node_func(ud, (uint32_t)(int64_t)c[1], c[2], c[3]);
			break;
		case 14:
			if (f.duplicate_node_func)
				f.duplicate_node_func(ud, c[1], c[2]);
			break;
		case 15:
			if (f.reparent_node_func)
				f.reparent_node_func(ud, c[1], c[2], c[3], c[4]);
			break;
	}
	return true;
}

/* Profiling. */

void ScriptDebuggerRemote::add_profiling_frame_data(const StringName &p_name, const Array &p_data) {
	for (int i = 0; i < frame_data.size(); i++) {
		if (frame_data[i].name == p_name) {
			frame_data.ptr()[i].data = p_data;
			return;
		}
	}
	FrameData fd;
	fd.name = p_name;
	fd.data = p_data;
	frame_data.push_back(fd);
}

void ScriptDebuggerRemote::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	fixed_time = p_fixed_time;
	fixed_frame_time = p_fixed_frame_time;
}

void ScriptDebuggerRemote::_send_profiling_data(bool p_for_frame) {
	int count = 0;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptLanguage *lang = ScriptServer::get_language(i);
		ScriptLanguage::ProfilingInfo *at = profiling_buffer.ptr() + count;
		int left = profiling_buffer.size() - count;
		int got = p_for_frame ? lang->profiling_get_frame_data(at, left) : lang->profiling_get_accumulated_data(at, left);
		count += CLAMP(got, 0, left);
	}

	for (int i = 0; i < count; i++)
		profiling_order.ptr()[i] = profiling_buffer.ptr() + i;
	if (count > 1) {
		SortArray<ScriptLanguage::ProfilingInfo *, ProfileInfoSort> sort;
		sort.sort(profiling_order.ptr(), count);
	}

	int to_send = MIN(count, max_functions_per_frame);
	uint64_t script_time = 0;
	for (int i = 0; i < to_send; i++) {
		const ScriptLanguage::ProfilingInfo *info = profiling_order[i];
		if (!signature_ids.has(info->signature)) {
			int id = signature_ids.size();
			signature_ids[info->signature] = id;
			_put_message("profile_sig", 2);
			_put_var(String(info->signature));
			_put_var(id);
		}
		script_time += info->self_time;
	}

	if (p_for_frame) {
		_put_message("profile_frame", 8 + frame_data.size() * 2 + to_send * 4);
	} else {
		_put_message("profile_total", 8 + to_send * 4);
	}
	_put_var((int64_t)OS::get_singleton()->get_frames_drawn());
	_put_var(frame_time);
	_put_var(idle_time);
	_put_var(fixed_time);
	_put_var(fixed_frame_time);
	_put_var(script_time * 0.000001);

	if (p_for_frame) {
		_put_var(frame_data.size());
		_put_var(to_send);
		for (int i = 0; i < frame_data.size(); i++) {
			_put_var(frame_data[i].name);
			_put_var(frame_data[i].data);
		}
	} else {
		_put_var(0);
		_put_var(to_send);
	}

	for (int i = 0; i < to_send; i++) {
		const ScriptLanguage::ProfilingInfo *info = profiling_order[i];
		_put_var(signature_ids[info->signature]);
		_put_var((int64_t)info->call_count);
		_put_var(info->total_time * 0.000001);
		_put_var(info->self_time * 0.000001);
	}

	if (p_for_frame)
		frame_data.clear();
}

/* Life. */

void ScriptDebuggerRemote::set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {
	scene_tree_request_func = p_func;
	scene_tree_request_udata = p_udata;
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
	tcp_stream = StreamPeerTCP::create_ref();
	packet_stream.instance();
	if (tcp_stream.is_valid())
		packet_stream->set_stream_peer(tcp_stream);

	mutex = Mutex::create(true);
	print_handler_entry.printfunc = _print_handler;
	print_handler_entry.userdata = this;
	add_print_handler(&print_handler_entry);

	Globals *globals = Globals::get_singleton();
	performance_object = globals ? globals->get_singleton_object("Performance") : nullptr;

	max_chars_per_second = GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);

	error_handler_entry.errfunc = _err_handler;
	error_handler_entry.userdata = this;
	add_error_handler(&error_handler_entry);

	int max_functions = globals ? (int)globals->get("debug/profiler_max_functions") : 0;
	max_functions = CLAMP(max_functions, (int)PROFILER_MIN_FUNCTIONS, (int)PROFILER_MAX_FUNCTIONS);
	profiling_buffer.resize(max_functions);
	profiling_order.resize(max_functions);

	main_thread = Thread::get_caller_ID();
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
	remove_print_handler(&print_handler_entry);
	remove_error_handler(&error_handler_entry);
	if (tcp_stream.is_valid())
		tcp_stream->disconnect();
	memdelete(mutex);
	packet_stream.unref();
	tcp_stream.unref();
}
