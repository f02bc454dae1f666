/* The script plug-in interface: the core knows languages only through
 * ScriptLanguage, scripts through Script (a resource), and the per-object
 * state of an attached script through ScriptInstance. ScriptServer holds at
 * most four languages by plain pointer and owns none of them. The virtual
 * slot orders are fixed: languages are built against them. */
#ifndef SCRIPT_LANGUAGE_H
#define SCRIPT_LANGUAGE_H

#include <atomic>

#include "core/map.h"
#include "core/pair.h"
#include "core/resource.h"

class ScriptLanguage;
class PlaceHolderScriptInstance;

/* Registration happens on the main thread during start-up and shut-down;
 * the fan-out operations only read the table. */
class ScriptServer {
	enum {
		MAX_LANGUAGES = 4
	};

	static ScriptLanguage *_languages[MAX_LANGUAGES];
	/* Threads started early (the audio threads) read it as they enter,
	 * while start-up still registers languages. */
	static std::atomic<int> _language_count;
	static bool scripting_enabled;
	static bool reload_scripts_on_save;

public:
	/* A host hook, called with the path of a script that is not loaded. */
	static void (*edit_request_func)(const String &p_path);

	static void set_scripting_enabled(bool p_enabled);
	static bool is_scripting_enabled();
	static int get_language_count();
	static ScriptLanguage *get_language(int p_idx);
	static void register_language(ScriptLanguage *p_language);
	/* The last language moves into the freed place: the order is not kept. */
	static void unregister_language(ScriptLanguage *p_language);

	static void set_reload_scripts_on_save(bool p_enable);
	static bool is_reload_scripts_on_save_enabled();

	static void thread_enter();
	static void thread_exit();

	static void init_languages();
};

class Script;
class ScriptInstance;

/* A function of a script instance suspended by a yield, as the state object
 * its language hands back keeps it: on the instance's list while it waits.
 * The instance's end (its object freed, or its script replaced) drops each
 * one: it can never run again, so it leaves the signals it waits on (the
 * state's incoming connections) and lets go of its values, which frees the
 * state, and a timer it waited on, when nothing else holds them. A state held
 * elsewhere stays, and refuses to resume with its language's report. The
 * list is changed by the thread that uses the instance, as every use is. */
struct ScriptSuspendedCall {
	Reference *state = nullptr; // the object that holds this record
	/* Lets go of the suspended call's values: it will not run. */
	void (*drop)(Reference *p_state) = nullptr;
	ScriptInstance *instance = nullptr; // null while on no list
	ScriptSuspendedCall *prev = nullptr;
	ScriptSuspendedCall *next = nullptr;
	bool dropped = false; // its instance went while it waited
};

/* The state of one script attached to one object, owned by that object. */
class ScriptInstance {
	ScriptSuspendedCall *suspended_calls = nullptr;

protected:
	/* What the instance's end does (see ScriptSuspendedCall); a language
	 * may do it earlier in its own destructor. */
	void drop_suspended_calls();

public:
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_SYNC,
		RPC_MODE_MASTER,
		RPC_MODE_SLAVE,
	};

	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const = 0;
	/* Appends (name, value) for every stored property the instance answers for. */
	virtual void get_property_state(List<Pair<StringName, Variant>> &state);

	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	/* The arguments end at the first NIL one; the call error is dropped. */
	virtual Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	/* The counted owner's count went up. */
	virtual void refcount_incremented() {}
	/* The counted owner's count reached 0: false keeps it alive. */
	virtual bool refcount_decremented() { return true; }

	virtual Ref<Script> get_script() const = 0;
	virtual bool is_placeholder() const { return false; }

	virtual RPCMode get_rpc_mode(const StringName &p_method) const = 0;
	virtual RPCMode get_rset_mode(const StringName &p_variable) const = 0;

	virtual ScriptLanguage *get_language() = 0;

	/* Lists p_call, on no list, as waiting on this instance. */
	_FORCE_INLINE_ void add_suspended_call(ScriptSuspendedCall &p_call) {
		p_call.instance = this;
		p_call.prev = nullptr;
		p_call.next = suspended_calls;
		if (suspended_calls)
			suspended_calls->prev = &p_call;
		suspended_calls = &p_call;
	}
	/* Takes p_call off its instance's list (resumed, refused or released),
	 * when it is on one. */
	static _FORCE_INLINE_ void remove_suspended_call(ScriptSuspendedCall &p_call) {
		if (!p_call.instance)
			return;
		if (p_call.prev)
			p_call.prev->next = p_call.next;
		else
			p_call.instance->suspended_calls = p_call.next;
		if (p_call.next)
			p_call.next->prev = p_call.prev;
		p_call.instance = nullptr;
	}

	virtual ~ScriptInstance();
};

/* One script's code. Scripts are resources but are never reloaded from file
 * by the editor hook. */
class Script : public Resource {
	OBJ_TYPE(Script, Resource);

protected:
	static void _bind_methods();

	friend class PlaceHolderScriptInstance;
	/* A placeholder instance of this script is going away. */
	virtual void _placeholder_erased(PlaceHolderScriptInstance *p_placeholder) { (void)p_placeholder; }
	/* A new script makes its language the debugger's break language. */
	void _notification(int p_what);

public:
	virtual String get_save_type() const override { return "Script"; }
	virtual bool editor_can_reload_from_file() override { return false; }

	virtual bool can_instance() const = 0;
	virtual Ref<Script> get_base_script() const = 0;
	virtual StringName get_instance_base_type() const = 0;
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual bool instance_has(const Object *p_this) const = 0;

	virtual bool has_source_code() const = 0;
	virtual String get_source_code() const = 0;
	virtual void set_source_code(const String &p_code) = 0;
	virtual Error reload(bool p_keep_state = false) = 0;
	/* The files a compile of the source held in memory loads (its preloads,
	 * the files of base classes named by path), as the language resolves
	 * them; nothing is loaded or compiled. None by default: a script whose
	 * references are properties of its own is walked as any resource. */
	virtual void get_loaded_files(List<String> *r_paths) const { (void)r_paths; }

	virtual bool has_method(const StringName &p_method) const = 0;
	virtual MethodInfo get_method_info(const StringName &p_method) const = 0;

	virtual bool is_tool() const = 0;
	virtual String get_node_type() const = 0;
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const = 0;

	virtual void update_exports() {}
	virtual void get_script_method_list(List<MethodInfo> *p_list) const = 0;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const = 0;
	virtual int get_member_line(const StringName &p_member) const {
		(void)p_member;
		return 0;
	}

	Script() {}
};

/* Stands in for a script's instance when the script's code is not to run:
 * it keeps the script's property list and one value per listed property,
 * runs nothing and answers every call as a missing method. Names enter the
 * values only through update. The script hears of the placeholder's end. */
class PlaceHolderScriptInstance : public ScriptInstance {
	Object *owner;
	List<PropertyInfo> properties;
	Map<StringName, Variant> values;
	ScriptLanguage *language;
	Ref<Script> script;

public:
	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;

	void get_method_list(List<MethodInfo> *p_list) const override { (void)p_list; }
	bool has_method(const StringName &p_method) const override {
		(void)p_method;
		return false;
	}
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant()) override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int p_notification) override { (void)p_notification; }

	Ref<Script> get_script() const override { return script; }
	bool is_placeholder() const override { return true; }
	RPCMode get_rpc_mode(const StringName &p_method) const override {
		(void)p_method;
		return RPC_MODE_DISABLED;
	}
	RPCMode get_rset_mode(const StringName &p_variable) const override {
		(void)p_variable;
		return RPC_MODE_DISABLED;
	}
	ScriptLanguage *get_language() override { return language; }
	Object *get_owner() { return owner; }

	/* The script's current list and the defaults of its exported properties:
	 * a value is (re)set to its default when it is new or changed type, kept
	 * otherwise; names no longer listed are dropped. */
	void update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values);

	PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner);
	~PlaceHolderScriptInstance() override;
};

/* Lets a host offer already loaded resources to a parser run for completion.
 * There is at most one; it clears the singleton when it goes. */
class ScriptCodeCompletionCache {
	static ScriptCodeCompletionCache *singleton;

public:
	static ScriptCodeCompletionCache *get_singleton() { return singleton; }

	/* The resource loaded at the path, null when the host has none. */
	virtual RES lookup_resource(const String &p_path) = 0;

	ScriptCodeCompletionCache();
	virtual ~ScriptCodeCompletionCache();
};

class ScriptLanguage {
public:
	/* One stack level of a script error. */
	struct StackInfo {
		Ref<Script> script;
		int line = 0;
	};

	/* One profiled function; both times in microseconds. */
	struct ProfilingInfo {
		StringName signature;
		uint64_t call_count = 0;
		uint64_t total_time = 0;
		uint64_t self_time = 0;
	};

	/* Where a symbol under the cursor leads. */
	struct LookupResult {
		enum Type {
			RESULT_SCRIPT_LOCATION,
			RESULT_CLASS,
			RESULT_CLASS_CONSTANT,
			RESULT_CLASS_PROPERTY,
			RESULT_CLASS_METHOD,
		};
		Type type = RESULT_SCRIPT_LOCATION;
		Ref<Script> script;
		String class_name;
		String class_member;
		int location = 0;
	};

	virtual String get_name() const = 0;

	/* Language start and end. */
	virtual void init() = 0;
	virtual String get_type() const = 0;
	virtual String get_extension() const = 0;
	virtual Error execute_file(const String &p_path) = 0;
	virtual void finish() = 0;

	/* Editor support. */
	virtual void get_reserved_words(List<String> *p_words) const = 0;
	virtual void get_comment_delimiters(List<String> *p_delimiters) const = 0;
	virtual void get_string_delimiters(List<String> *p_delimiters) const = 0;
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const = 0;
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const = 0;
	virtual Script *create_script() const = 0;
	virtual bool has_named_classes() const = 0;
	virtual int find_function(const String &p_function, const String &p_code) const = 0;
	virtual String make_function(const String &p_class, const String &p_name, const StringArray &p_args) const = 0;
	virtual Error complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint);
	virtual Error lookup_code(const String &p_code, const String &p_symbol, const String &p_base_path, Object *p_owner, LookupResult &r_result);
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const = 0;
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) = 0;

	/* Threads the platform starts. */
	virtual void thread_enter() {}
	virtual void thread_exit() {}

	/* Debugger queries. */
	virtual String debug_get_error() const = 0;
	virtual int debug_get_stack_level_count() const = 0;
	virtual int debug_get_stack_level_line(int p_level) const = 0;
	virtual String debug_get_stack_level_function(int p_level) const = 0;
	virtual String debug_get_stack_level_source(int p_level) const = 0;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void reload_all_scripts() = 0;
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) = 0;

	/* Loader support. */
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_public_functions(List<MethodInfo> *p_functions) const = 0;
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const = 0;

	/* Profiling: each call fills up to p_info_max entries and returns how many it wrote. */
	virtual void profiling_start() = 0;
	virtual void profiling_stop() = 0;
	virtual int profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;

	/* Once per main-loop frame. */
	virtual void frame() {}

	virtual ~ScriptLanguage() {}
};

#endif // SCRIPT_LANGUAGE_H
