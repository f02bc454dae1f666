/* ScriptDebugger: the base every script debugger builds on. It keeps what the
 * debuggers and the script languages share: the breakpoint table (line to the
 * sources with a breakpoint there), the stepping counters and the language of
 * the latest break. The newest debugger is the singleton; a debugger clears
 * the singleton when it goes only while it is still the singleton itself. */
#ifndef SCRIPT_DEBUGGER_H
#define SCRIPT_DEBUGGER_H

#include "core/array.h"
#include "core/map.h"
#include "core/set.h"
#include "core/string_db.h"
#include "core/variant.h"

class ScriptLanguage;

class ScriptDebugger {
	typedef void (*RequestSceneTreeMessageFunc)(void *);

	int lines_left = -1; // -1: no step under way
	int depth = -1; // -1 steps into calls, 0 steps over them
	static ScriptDebugger *singleton;
	Map<int, Set<StringName>> breakpoints;
	ScriptLanguage *break_language = nullptr; // not owned

public:
	/* The live-editing entry points a scene layer may hand over; the table
	 * stays its owner's. user_data is passed first to every callback. */
	struct LiveEditFuncs {
		void *user_data = nullptr;
		void (*node_path_func)(void *, const NodePath &p_path, int p_id) = nullptr;
		void (*res_path_func)(void *, const String &p_path, int p_id) = nullptr;
		void (*node_prop_func)(void *, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*node_prop_res_func)(void *, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*node_call_func)(void *, int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) = nullptr;
		void (*res_prop_func)(void *, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*res_prop_res_func)(void *, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*res_call_func)(void *, int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) = nullptr;
		void (*set_root_func)(void *, const NodePath &p_scene_path, const String &p_scene_from) = nullptr;
		void (*create_node_func)(void *, const NodePath &p_parent, const String &p_type, const String &p_name) = nullptr;
		void (*instance_node_func)(void *, const NodePath &p_parent, const String &p_path, const String &p_name) = nullptr;
		void (*remove_node_func)(void *, const NodePath &p_at) = nullptr;
		void (*remove_and_keep_node_func)(void *, const NodePath &p_at, uint32_t p_keep_id) = nullptr;
		void (*restore_node_func)(void *, uint32_t p_id, const NodePath &p_at, int p_at_pos) = nullptr;
		void (*duplicate_node_func)(void *, const NodePath &p_at, const String &p_new_name) = nullptr;
		void (*reparent_node_func)(void *, const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos) = nullptr;
	};

	_FORCE_INLINE_ static ScriptDebugger *get_singleton() { return singleton; }

	void set_lines_left(int p_left) { lines_left = p_left; }
	int get_lines_left() const { return lines_left; }
	void set_depth(int p_depth) { depth = p_depth; }
	int get_depth() const { return depth; }

	String breakpoint_find_source(const String &p_source) const { return p_source; }
	void insert_breakpoint(int p_line, const StringName &p_source);
	void remove_breakpoint(int p_line, const StringName &p_source);
	bool is_breakpoint(int p_line, const StringName &p_source) const;
	bool is_breakpoint_line(int p_line) const;
	void clear_breakpoints();

	virtual void debug(ScriptLanguage *p_script, bool p_can_continue = true) = 0;
	virtual void idle_poll() {}
	virtual void line_poll() {}

	void set_break_language(ScriptLanguage *p_lang) { break_language = p_lang; }
	ScriptLanguage *get_break_language() const { return break_language; }

	virtual void send_message(const String &p_message, const Array &p_args) = 0;
	virtual bool is_remote() const { return false; }
	virtual void request_quit() {}
	virtual void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {
		(void)p_func;
		(void)p_udata;
	}
	virtual void set_live_edit_funcs(LiveEditFuncs *p_funcs) { (void)p_funcs; }

	virtual bool is_profiling() const = 0;
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) = 0;
	virtual void profiling_start() = 0;
	virtual void profiling_end() = 0;
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) = 0;

	ScriptDebugger();
	virtual ~ScriptDebugger();
};

#endif // SCRIPT_DEBUGGER_H
