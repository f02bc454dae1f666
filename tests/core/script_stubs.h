/* A scripting language that runs nothing, for tests of the plug-in interface:
 * its instances log what the core asks of them and answer as they are told. */
#ifndef SCRIPT_STUBS_H
#define SCRIPT_STUBS_H

#include <string>
#include <vector>

#include "core/script_language.h"

/* Logs every call the core makes on it. */
class StubInstance : public ScriptInstance {
public:
	// Not owned, and may stay null for silence. If set, it must outlive the instance, because the
	// destructor still writes to it.
	std::vector<std::string> *log = nullptr;
	List<PropertyInfo> properties;
	Dictionary values; // what get answers, by name
	bool keep_alive = false; // refcount_decremented answers false
	// Stays -1 until the first call, which tells "never called" from a call with 0 arguments.
	int last_argc = -1;
	// Handed out by get_script; null until a test assigns it.
	Ref<Script> script;

	void _log(const std::string &p_entry) {
		if (log)
			log->push_back(p_entry);
	}

	// Answers false, meaning that the property is not handled here, and drops the value; nothing
	// is logged or stored in values.
	bool set(const StringName &p_name, const Variant &p_value) override {
		(void)p_name;
		(void)p_value;
		return false;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		// The table is keyed by String, hence the conversion from StringName. getptr looks the key
		// up without inserting it, and on a miss r_ret stays as it was.
		const Variant *v = values.getptr(String(p_name));
		if (!v)
			return false;
		r_ret = *v;
		return true;
	}
	// Appends to the caller's list and keeps what is already in it.
	void get_property_list(List<PropertyInfo> *p_properties) const override {
		for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next())
			p_properties->push_back(E->get());
	}
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid) const override {
		(void)p_name;
		// The caller may pass null when it does not want the flag.
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *p_list) const override { (void)p_list; }
	bool has_method(const StringName &p_method) const override {
		(void)p_method;
		return false;
	}
	using ScriptInstance::call;
	// Overriding one call would hide the base class's other overloads, which the using line above
	// prevents. The name and the argument count are recorded first, then the answer is that the
	// method does not exist, so a test sees the attempt while the core sees a failed call.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_args;
		last_argc = p_argcount;
		_log("call " + std::string(String(p_method).utf8().get_data()));
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
	void notification(int p_notification) override { _log("script " + std::to_string(p_notification)); }
	void refcount_incremented() override { _log("incremented"); }
	bool refcount_decremented() override {
		_log("decremented");
		// True lets the object go along with its last reference; with keep_alive set the script
		// holds it back.
		return !keep_alive;
	}
	Ref<Script> get_script() const override { return script; }
	RPCMode get_rpc_mode(const StringName &p_method) const override {
		(void)p_method;
		return RPC_MODE_DISABLED;
	}
	RPCMode get_rset_mode(const StringName &p_variable) const override {
		(void)p_variable;
		return RPC_MODE_DISABLED;
	}
	ScriptLanguage *get_language() override { return nullptr; }
	// Makes the moment of deletion visible as the last entry this instance writes.
	~StubInstance() override { _log("instance deleted"); }
};

/* A language with a name, logging the hooks the script server fans out. */
class StubLanguage : public ScriptLanguage {
public:
	// Ends each log entry, so several languages can share one log: with the name "A", init writes
	// "init A".
	String name;
	std::vector<std::string> *log = nullptr;

	void _log(const char *p_what) {
		if (log)
			log->push_back(std::string(p_what) + " " + name.utf8().get_data());
	}

	// Without p_log the hooks run silently. The vector is borrowed and must outlive the language's
	// last logged hook.
	explicit StubLanguage(const String &p_name, std::vector<std::string> *p_log = nullptr)
	    : name(p_name), log(p_log) {}

	String get_name() const override { return name; }
	// Of the hooks here, init, thread_enter and thread_exit leave an entry; finish and the reload
	// and profiling hooks do not.
	void init() override { _log("init"); }
	String get_type() const override { return name; }
	String get_extension() const override { return "stub"; }
	Error execute_file(const String &) override { return OK; }
	void finish() override {}
	void get_reserved_words(List<String> *) const override {}
	void get_comment_delimiters(List<String> *) const override {}
	void get_string_delimiters(List<String> *) const override {}
	Ref<Script> get_template(const String &, const String &) const override { return Ref<Script>(); }
	// Accepts any source text and leaves the line, column, message and function list untouched.
	bool validate(const String &, int &, int &, String &, const String &, List<String> *) const override { return true; }
	// Creates nothing, so callers get null and must not use the result as a script.
	Script *create_script() const override { return nullptr; }
	bool has_named_classes() const override { return false; }
	int find_function(const String &, const String &) const override { return -1; }
	String make_function(const String &, const String &, const StringArray &) const override { return String(); }
	void auto_indent_code(String &, int, int) const override {}
	void add_global_constant(const StringName &, const Variant &) override {}
	void thread_enter() override { _log("enter"); }
	void thread_exit() override { _log("exit"); }
	String debug_get_error() const override { return String(); }
	int debug_get_stack_level_count() const override { return 0; }
	int debug_get_stack_level_line(int) const override { return 0; }
	String debug_get_stack_level_function(int) const override { return String(); }
	String debug_get_stack_level_source(int) const override { return String(); }
	void debug_get_stack_level_locals(int, List<String> *, List<Variant> *, int, int) override {}
	void debug_get_stack_level_members(int, List<String> *, List<Variant> *, int, int) override {}
	void debug_get_globals(List<String> *, List<Variant> *, int, int) override {}
	String debug_parse_stack_level_expression(int, const String &, int, int) override { return String(); }
	void reload_all_scripts() override {}
	void reload_tool_script(const Ref<Script> &, bool) override {}
	void get_recognized_extensions(List<String> *) const override {}
	void get_public_functions(List<MethodInfo> *) const override {}
	void get_public_constants(List<Pair<String, Variant>> *) const override {}
	void profiling_start() override {}
	void profiling_stop() override {}
	int profiling_get_accumulated_data(ProfilingInfo *, int) override { return 0; }
	int profiling_get_frame_data(ProfilingInfo *, int) override { return 0; }
};

/* A language in the middle of a break, for the debuggers: a stack of levels
 * with their variables, an error text, expressions answered from a table,
 * profile data handed out as set, and a call stack for error reports. */
class DebugStubLanguage : public StubLanguage {
public:
	// Names and values are parallel lists: the first name belongs to the first value, and so on.
	// Nothing checks that their lengths match, so a test has to fill both alike.
	struct Level {
		String source;
		int line = 0;
		String function;
		List<String> member_names, local_names;
		List<Variant> member_values, local_values;
	};
	String error;
	Vector<Level> levels;
	// Paired by position with global_values, like the lists in Level.
	List<String> global_names;
	List<Variant> global_values;
	Dictionary expressions; // expression text to its answer
	Vector<ProfilingInfo> frame_profile, total_profile;
	/* One row of profile data, for frame_profile and total_profile. */
	static ProfilingInfo profile_row(const char *p_sig, uint64_t p_calls, uint64_t p_total, uint64_t p_self) {
		ProfilingInfo info;
		info.signature = StringName(p_sig);
		info.call_count = p_calls;
		info.total_time = p_total;
		info.self_time = p_self;
		return info;
	}
	// Returned as it is for error reports; it is independent of levels, and reading it does not
	// raise stack_queries.
	Vector<StackInfo> stack_info;
	int profiling_starts = 0, profiling_stops = 0, reloads = 0;
	// Mutable because the const getters below raise it through _level.
	mutable int stack_queries = 0; // debug_get_stack_level_* and locals/members calls

	explicit DebugStubLanguage(const String &p_name = "DebugStub")
	    : StubLanguage(p_name) {}

	// The single way to a level for the queries below. It counts the query even when the index is
	// out of range: with two levels, 1 gives the second, while 2 and -1 give null. The pointer
	// leads into levels, so it must not be kept across a change to that vector.
	const Level *_level(int p_level) const {
		stack_queries++;
		return p_level >= 0 && p_level < levels.size() ? &levels[p_level] : nullptr;
	}
	String debug_get_error() const override { return error; }
	// Does not go through _level, so asking for the depth is not counted.
	int debug_get_stack_level_count() const override { return levels.size(); }
	int debug_get_stack_level_line(int p_level) const override {
		const Level *l = _level(p_level);
		return l ? l->line : -1;
	}
	String debug_get_stack_level_function(int p_level) const override {
		const Level *l = _level(p_level);
		return l ? l->function : String();
	}
	String debug_get_stack_level_source(int p_level) const override {
		const Level *l = _level(p_level);
		return l ? l->source : String();
	}
	// Replaces both lists instead of appending to them. For a level out of range they keep their
	// old contents, and the two limits at the end are ignored, so long lists are not cut.
	void debug_get_stack_level_locals(int p_level, List<String> *p_names, List<Variant> *p_values, int, int) override {
		if (const Level *l = _level(p_level)) {
			*p_names = l->local_names;
			*p_values = l->local_values;
		}
	}
	// Works like the locals above and counts as one query as well.
	void debug_get_stack_level_members(int p_level, List<String> *p_names, List<Variant> *p_values, int, int) override {
		if (const Level *l = _level(p_level)) {
			*p_names = l->member_names;
			*p_values = l->member_values;
		}
	}
	// Writes through both pointers unchecked, so neither may be null. Globals belong to no level,
	// so no query is counted.
	void debug_get_globals(List<String> *p_names, List<Variant> *p_values, int, int) override {
		*p_names = global_names;
		*p_values = global_values;
	}
	// Puts the level before the answer, so a test can see which frame was asked: with "x" mapped
	// to 5, level 1 gives "1|5", and an unknown expression gives "1|?". The level is neither
	// checked nor counted.
	String debug_parse_stack_level_expression(int p_level, const String &p_expression, int, int) override {
		const Variant *v = expressions.getptr(p_expression);
		return itos(p_level) + "|" + (v ? String(*v) : String("?"));
	}
	Vector<StackInfo> debug_get_current_stack_info() override { return stack_info; }
	// Counts full reloads only; reload_tool_script keeps the empty version of the base class.
	void reload_all_scripts() override { reloads++; }
	void profiling_start() override { profiling_starts++; }
	void profiling_stop() override { profiling_stops++; }
	// Copies as many rows as fit and returns their number: three rows with p_max 2 give the first
	// two and 2. The source is left unchanged, so the next call hands out the same rows again.
	// p_to needs room for the rows copied.
	static int _hand_out(const Vector<ProfilingInfo> &p_from, ProfilingInfo *p_to, int p_max) {
		int n = MIN(p_from.size(), p_max);
		for (int i = 0; i < n; i++)
			p_to[i] = p_from[i];
		return n;
	}
	int profiling_get_accumulated_data(ProfilingInfo *p_to, int p_max) override { return _hand_out(total_profile, p_to, p_max); }
	int profiling_get_frame_data(ProfilingInfo *p_to, int p_max) override { return _hand_out(frame_profile, p_to, p_max); }
};

/* A script whose instances are StubInstances. */
class StubScript : public Script {
	OBJ_TYPE(StubScript, Script);

public:
	bool can_instance() const override { return true; }
	Ref<Script> get_base_script() const override { return Ref<Script>(); }
	StringName get_instance_base_type() const override { return StringName(); }
	// Each call allocates a new instance and ignores the owner. It starts without a log or a
	// script, so it stays silent and its get_script gives null until a test fills those fields.
	ScriptInstance *instance_create(Object *) override { return memnew(StubInstance); }
	// False even for an object that got its instance from this script, as no owners are recorded.
	bool instance_has(const Object *) const override { return false; }
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	void set_source_code(const String &) override {}
	// Reports success although there is no source to load.
	Error reload(bool) override { return OK; }
	bool has_method(const StringName &) const override { return false; }
	MethodInfo get_method_info(const StringName &) const override { return MethodInfo(); }
	bool is_tool() const override { return false; }
	String get_node_type() const override { return String(); }
	// Null, as in StubInstance, so no language can be reached from a script or its instances.
	ScriptLanguage *get_language() const override { return nullptr; }
	bool has_script_signal(const StringName &) const override { return false; }
	void get_script_signal_list(List<MethodInfo> *) const override {}
	// Reports that there is no default and leaves the Variant as it was.
	bool get_property_default_value(const StringName &, Variant &) const override { return false; }
	void get_script_method_list(List<MethodInfo> *) const override {}
	void get_script_property_list(List<PropertyInfo> *) const override {}
};

#endif // SCRIPT_STUBS_H
