/* The KX language object, the handles of engine classes and the script
 * resource. The language owns the global names KX code sees without declaring
 * them: a name's index into the values never changes once given, since
 * compiled code refers to globals by index. It also keeps the debugger's call
 * stack, which exists only when a debugger was attached at construction and
 * is touched only by the main thread; a push that would pass its capacity is
 * refused, never written. A KXScript holds one compiled class: the compiler
 * fills its tables, and it owns the compiled functions. */
#ifndef KX_SCRIPT_H
#define KX_SCRIPT_H

#include <atomic>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/map.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/set.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "core/vector.h"

class KXFunction;
class KXInstance;

/* An engine class as KX code sees it: its integer constants read as
 * properties, and "new" makes an object of it. */
class KXNativeClass : public Reference {
	OBJ_TYPE(KXNativeClass, Reference);

	StringName name; // as the class database knows it, "_OS" with its "_"

protected:
	static void _bind_methods();

public:
	/* An integer constant of the class or of one of its parents. */
	bool _get(const StringName &p_name, Variant &r_ret) const;
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	/* A new object of the class, null when it cannot be instanced. */
	Object *instance();
	/* The new object: counted when it is a Reference, plain otherwise. */
	Variant _new();

	KXNativeClass(const StringName &p_name = StringName());
};

class KXScriptLanguage : public ScriptLanguage {
	static KXScriptLanguage *singleton;

public:
	/* One running KX call as the debugger sees it. */
	struct CallStackRecord {
		Variant *stack = nullptr;
		KXFunction *function = nullptr;
		KXInstance *instance = nullptr; // null for calls without an instance
		int *line = nullptr;
	};

	enum {
		// The call-stack setting is kept inside these bounds: below, the
		// floor every debugged program gets; above, the record count would
		// no longer be a sane allocation.
		CALL_STACK_MIN = 1024,
		CALL_STACK_MAX = 1048576
	};

private:
	Variant *_global_array = nullptr;
	Vector<Variant> global_array;
	Map<StringName, int> globals;

	int debug_parse_error_line = -1;
	String debug_parse_error_file;
	String debug_error;

	int _debug_call_stack_pos = 0;
	int max_call_stack = 0;
	int call_depth_limit = CALL_STACK_MIN; // with or without a debugger
	CallStackRecord *_call_stack = nullptr;

	/* The index entry of a name, made (and r_is_new set) when it is new. */
	int *_global_slot(const StringName &p_name, bool &r_is_new);

public:
	struct {
		StringName _init;
		StringName _notification;
		StringName _set;
		StringName _get;
		StringName _get_property_list;
		StringName _script_source;
	} strings;

	_FORCE_INLINE_ static KXScriptLanguage *get_singleton() { return singleton; }

	/* A new name takes the next index; a known one has its value replaced. */
	void _add_global(const StringName &p_name, const Variant &p_value);

	const Map<StringName, int> &get_global_map() const { return globals; }
	const Vector<Variant> &get_global_array() const { return global_array; }
	/* The virtual machine's view: the first value, checked against the size. */
	_FORCE_INLINE_ const Variant *get_global_array_ptr() const { return _global_array; }
	_FORCE_INLINE_ int get_global_array_size() const { return global_array.size(); }

	/* Entry and exit of every KX call. A push answers false only when the
	 * stack is full: the call must then not run, and is not popped. Without
	 * a debugger, or off the main thread, both keep nothing. */
	bool push_call_stack(KXInstance *p_instance, KXFunction *p_function, Variant *p_stack, int *p_line);
	void pop_call_stack();

	/* The load-time error handed to the debugger: line -1 while there is none. */
	_FORCE_INLINE_ int get_debug_parse_error_line() const { return debug_parse_error_line; }
	_FORCE_INLINE_ const String &get_debug_parse_error_file() const { return debug_parse_error_file; }

	_FORCE_INLINE_ int get_max_call_stack() const { return max_call_stack; }
	/* The most KX activations one thread may nest, debugger or not. */
	_FORCE_INLINE_ int get_call_depth_limit() const { return call_depth_limit; }
	_FORCE_INLINE_ int get_call_stack_pos() const { return _debug_call_stack_pos; }
	_FORCE_INLINE_ bool has_call_stack() const { return _call_stack != nullptr; }

	/* The debugger's break hooks; false: nothing was entered. */
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	bool debug_break_parse(const String &p_file, int p_line, const String &p_error);

	virtual String get_name() const override;
	virtual void init() override;
	virtual String get_type() const override;
	virtual String get_extension() const override;
	virtual Error execute_file(const String &p_path) override;
	virtual void finish() override;

	virtual void get_reserved_words(List<String> *p_words) const override;
	virtual void get_comment_delimiters(List<String> *p_delimiters) const override;
	virtual void get_string_delimiters(List<String> *p_delimiters) const override;
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const override;
	virtual Script *create_script() const override;
	virtual bool has_named_classes() const override;
	virtual int find_function(const String &p_function, const String &p_code) const override;
	virtual String make_function(const String &p_class, const String &p_name, const StringArray &p_args) const override;
	virtual Error complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint) override;
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const override;
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) override;

	virtual String debug_get_error() const override;
	virtual int debug_get_stack_level_count() const override;
	virtual int debug_get_stack_level_line(int p_level) const override;
	virtual String debug_get_stack_level_function(int p_level) const override;
	virtual String debug_get_stack_level_source(int p_level) const override;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual Vector<StackInfo> debug_get_current_stack_info() override;

	virtual void reload_all_scripts() override;
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) override;

	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual void get_public_functions(List<MethodInfo> *p_functions) const override;
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;

	virtual void profiling_start() override;
	virtual void profiling_stop() override;
	virtual int profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) override;
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) override;

	virtual void frame() override;

	KXScriptLanguage();
	KXScriptLanguage(const KXScriptLanguage &) = delete;
	KXScriptLanguage &operator=(const KXScriptLanguage &) = delete;
	virtual ~KXScriptLanguage() override;
};

/* A member's slot and name, for listing members in slot order. */
struct _KXScriptMemberSort {
	int index = 0;
	StringName name;
	const PropertyInfo *info = nullptr;
	_FORCE_INLINE_ bool operator<(const _KXScriptMemberSort &p_other) const { return index < p_other.index; }
};

/* One KX class: a script file or an inner class of one. The compiler fills
 * the tables; the member numbering continues the base script's, so one
 * member array serves every level of the chain. A script becomes valid only
 * through a load or reload that compiled; any failed one leaves it not
 * valid, reported as an error of the script's own file and line. */
class KXScript : public Script {
	OBJ_TYPE(KXScript, Script);

public:
	struct MemberInfo {
		int index = 0;
		StringName setter;
		StringName getter;
		ScriptInstance::RPCMode rset_mode = ScriptInstance::RPC_MODE_DISABLED;
	};

private:
	friend class KXCompiler;
	friend class KXInstance;
	friend class KXFunction;

	bool tool = false;
	uint64_t compile_serial = 0; // changes whenever the functions are deleted
	bool valid = false;
	Variant static_ref; // this script as a value that takes no reference
	Ref<KXNativeClass> native;
	Ref<KXScript> base;
	KXScript *base_ptr = nullptr;
	KXScript *owner = nullptr;

	Set<StringName> members;
	Map<StringName, Variant> constants;
	// The constants that are named enumerations: their values are constants
	// too, though the enumeration is held as a Dictionary.
	Set<StringName> enumerations;
	Map<StringName, KXFunction *> member_functions; // owned
	// Functions (owned) and bases replaced while a KX call ran on the
	// replacing thread, which may be one of theirs still running (a function
	// that reloads its own script); they go with the script.
	Vector<KXFunction *> retired_functions;
	Vector<Ref<KXScript>> retired_bases;
	Map<StringName, MemberInfo> member_indices;
	Map<StringName, Ref<KXScript>> subclasses;
	Map<StringName, Vector<StringName>> signals;
	Map<StringName, PropertyInfo> member_info;

	KXFunction *initializer = nullptr; // an entry of member_functions
	KXFunction *notifier = nullptr; // member_functions' "_notification", found once

	Set<Object *> instances;
	std::atomic<int> static_calls{ 0 }; // the static calls of its functions running, on any thread
	String source;
	String path;
	String name;

	void _clear_functions();
	/* Whether one of its functions or of its inner classes' runs: a static
	 * call on any thread, or a method on this thread of an instance of it, of
	 * a script extending it or of an inner class of either. */
	bool _is_running() const;
	/* Whether a static call of its functions or of its inner classes' runs,
	 * on any thread. */
	bool _is_static_call_running() const;
	void _set_subclasses_path();
	KXScript *_get_root();
	/* A file's UTF-8 text, and a compiled-token file's tokens (".kxe"
	 * decrypted with the script key), with the reports of a failed read. */
	static Error _read_source(const String &p_path, String &r_text);
	static Error _read_byte_code(const String &p_path, Vector<uint8_t> &r_bytecode);
	static MethodInfo _method_info(const StringName &p_name, const KXFunction *p_function);

protected:
	static void _bind_methods();
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_properties) const;

public:
	_FORCE_INLINE_ bool is_valid() const { return valid; }
	_FORCE_INLINE_ uint64_t get_compile_serial() const { return compile_serial; }
	_FORCE_INLINE_ KXScript *get_base_ptr() const { return base_ptr; }
	_FORCE_INLINE_ const Variant &get_static_ref() const { return static_ref; }
	_FORCE_INLINE_ Ref<KXNativeClass> get_native() const { return native; }
	_FORCE_INLINE_ Ref<KXScript> get_base() const { return base; }
	_FORCE_INLINE_ KXScript *get_owner() const { return owner; }
	_FORCE_INLINE_ const Set<StringName> &get_members() const { return members; }
	_FORCE_INLINE_ const Map<StringName, Variant> &get_constants() const { return constants; }
	_FORCE_INLINE_ const Map<StringName, KXFunction *> &debug_get_member_functions() const { return member_functions; }
	_FORCE_INLINE_ const Map<StringName, MemberInfo> &debug_get_member_indices() const { return member_indices; }
	_FORCE_INLINE_ const Map<StringName, Ref<KXScript>> &get_subclasses() const { return subclasses; }
	_FORCE_INLINE_ const Map<StringName, Vector<StringName>> &get_signals() const { return signals; }
	_FORCE_INLINE_ const Map<StringName, PropertyInfo> &get_member_info() const { return member_info; }
	_FORCE_INLINE_ KXFunction *get_initializer() const { return initializer; }
	/* The function of that name nearest this script along its bases: the one
	 * a call on an instance of this script runs. */
	KXFunction *find_function(const StringName &p_name) const;
	/* Rises whenever what find_function could give changes in any script (a
	 * function added, replaced or deleted, a base set or cleared, a script
	 * gone): the call sites' cached methods hold while it keeps its value. */
	static std::atomic<uint64_t> method_version;
	_FORCE_INLINE_ static void methods_changed() { method_version.fetch_add(1, std::memory_order_relaxed); }
	_FORCE_INLINE_ const String &get_script_path() const { return path; }
	_FORCE_INLINE_ const String &get_class_name() const { return name; }

	/* The file the script came from; inner classes carry their file's path. */
	void set_script_path(const String &p_path) { path = p_path; }
	/* The path of an inner class and, depth first, of all of its own. */
	static void _set_subclass_path(KXScript *p_script, const String &p_path);
	/* The name of the first member holding that slot, "<error>" when none does. */
	StringName debug_get_member_by_index(int p_idx) const;

	virtual bool can_instance() const override;
	virtual Ref<Script> get_base_script() const override;
	virtual StringName get_instance_base_type() const override;
	virtual ScriptInstance *instance_create(Object *p_this) override;
	virtual bool instance_has(const Object *p_this) const override;
	virtual bool has_source_code() const override;
	virtual String get_source_code() const override;
	virtual void set_source_code(const String &p_code) override;
	virtual Error reload(bool p_keep_state = false) override;
	virtual bool has_method(const StringName &p_method) const override;
	virtual MethodInfo get_method_info(const StringName &p_method) const override;
	virtual bool is_tool() const override;
	virtual String get_node_type() const override;
	virtual ScriptLanguage *get_language() const override;
	virtual bool has_script_signal(const StringName &p_signal) const override;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	virtual void update_exports() override;
	virtual void get_script_method_list(List<MethodInfo> *p_list) const override;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const override;
	virtual int get_member_line(const StringName &p_member) const override;

	/* Static calls: the first function of that name along the chain runs
	 * without an instance; other names reach the bound methods. */
	using Object::call;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	virtual void get_loaded_files(List<String> *r_paths) const override;
	/* What a load of the script file at p_path (".kx" source, ".kxc" or
	 * ".kxe" compiled tokens) loads as it compiles; nothing is loaded. */
	static void get_loaded_files_of_file(const String &p_path, List<String> *r_paths);

	/* The file's text into source, UTF-8; nothing compiles here. */
	Error load_source_code(const String &p_path);
	/* A compiled-token file (".kxe": encrypted with the script key) read,
	 * parsed and compiled. */
	Error load_byte_code(const String &p_path);
	/* The source in the compiled-token format. */
	Vector<uint8_t> get_as_byte_code() const;

	/* A new object of the script's engine base (a Reference without one)
	 * carrying an instance; NIL with the error when it cannot be made. */
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	/* Attaches a new instance to p_owner and runs the initializer; a failed
	 * initializer takes the instance off again and gives null. */
	KXInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref_counted, Variant::CallError &r_error);

	KXScript();
	KXScript(const KXScript &) = delete;
	KXScript &operator=(const KXScript &) = delete;
	virtual ~KXScript() override;
};

/* The member values an engine object holds for its KX class, and the way the
 * object's properties, calls and notifications reach the class's functions
 * and those of its bases (the chain: script, base, base's base, to the
 * root). The member array is never resized; every access checks its bound,
 * since a recompiled script's old instances keep their arrays. The serial
 * tells instances apart where an address could be reused. */
class KXInstance : public ScriptInstance {
	friend class KXFunction;
	friend class KXFunctionState;
	friend class KXScript;

	Object *owner = nullptr;
	Ref<KXScript> script;
	Vector<Variant> members;
	bool owner_is_reference = false;
	uint64_t serial = 0;
	/* The registry's removal count when the owner was last found live
	 * (ObjectDB::get_removal_count): while the count reads the same, calls
	 * on the owner as self need not ask the registry again. */
	std::atomic<uint64_t> owner_seen{ ~uint64_t(0) };

public:
	_FORCE_INLINE_ Object *get_owner() const { return owner; }
	_FORCE_INLINE_ uint64_t get_serial() const { return serial; }
	_FORCE_INLINE_ int get_member_count() const { return members.size(); }
	_FORCE_INLINE_ const KXScript *get_script_ptr() const { return script.ptr(); }
	/* The member value at p_index, in place; null outside the array. */
	_FORCE_INLINE_ Variant *get_member_slot(int p_index) { return p_index >= 0 && p_index < members.size() ? &members.ptr()[p_index] : nullptr; }
	_FORCE_INLINE_ const Variant *get_member_slot(int p_index) const { return p_index >= 0 && p_index < members.size() ? &members.ptr()[p_index] : nullptr; }
	/* The member at p_index, NIL with the index reported when outside. */
	Variant get_member(int p_index) const;
	/* Stores p_value at p_index without running a setter; an index outside
	 * the array is reported and nothing is stored. */
	void set_member(int p_index, const Variant &p_value);

	/* Binds the instance to p_owner and p_script as the script's instancing
	 * does: members sized from member_indices, all NIL, and the owner listed
	 * among the script's instances. The caller attaches it to the owner and
	 * runs the initializer. */
	void setup(Object *p_owner, const Ref<KXScript> &p_script);

	virtual bool set(const StringName &p_name, const Variant &p_value) override;
	virtual bool get(const StringName &p_name, Variant &r_ret) const override;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const override;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;

	virtual void get_method_list(List<MethodInfo> *p_list) const override;
	virtual bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	using ScriptInstance::call_multilevel;
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	virtual void notification(int p_notification) override;

	virtual Ref<Script> get_script() const override;
	virtual RPCMode get_rpc_mode(const StringName &p_method) const override;
	virtual RPCMode get_rset_mode(const StringName &p_variable) const override;
	virtual ScriptLanguage *get_language() override;

	void reload_members() {}

	KXInstance();
	KXInstance(const KXInstance &) = delete;
	KXInstance &operator=(const KXInstance &) = delete;
	virtual ~KXInstance() override;
};

/* ".kx" source, ".kxc" compiled tokens and ".kxe" encrypted compiled tokens
 * into scripts. The compiled extensions match with their case; anything else
 * is read as source. A source script that fails to compile still loads, not
 * valid; a compiled one that fails gives no resource. Loads from outside the
 * project are refused: they never make script classes. */
class ResourceFormatLoaderKXScript : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	/* The files its compile loads: preloads and bases named by path. */
	virtual void get_loaded_files(const String &p_path, List<String> *r_paths) override;
};

/* A script's source text, saved atomically: a failed save leaves the
 * previous file byte for byte. Only "kx" is offered and written. */
class ResourceFormatSaverKXScript : public ResourceFormatSaver {
public:
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;
};

#endif // KX_SCRIPT_H
