/* The visual script resource and the node interface its graphs are made of.
 *
 * A function is a graph of nodes keyed by id (ids are unique across the whole
 * script) joined by sequence connections (which node runs next) and data
 * connections (which output value feeds which input). Connections are single
 * packed 64-bit keys, so the sets hold no more than one integer per link and
 * are ordered by that integer. While any object holds an instance of the
 * script its structure is frozen: running instances never see their graph
 * change under them. */
#ifndef VISUAL_SCRIPT_H
#define VISUAL_SCRIPT_H

#include "core/map.h"
#include "core/resource.h"
#include "core/script_language.h"
#include "core/set.h"

class VisualScript;
class VisualScriptInstance;

/* A node of a function graph: its ports, the defaults of its input value
 * ports and the scripts that hold it. */
class VisualScriptNode : public Resource {
	OBJ_TYPE(VisualScriptNode, Resource);

	friend class VisualScript;

	Set<VisualScript *> owner_scripts;
	Array default_input_values;
	bool breakpoint = false;

	void _set_default_input_values(Array p_values);
	Array _get_default_input_values() const;

protected:
	virtual bool _use_builtin_script() const override { return false; }
	void _notification(int p_what);
	void ports_changed_notify();
	static void _bind_methods();

public:
	struct TypeGuess {
		Variant::Type type = Variant::NIL;
		int ev_type = 0;
		StringName obj_type;
		Ref<Script> script;
	};

	Ref<VisualScript> get_visual_script() const;

	virtual int get_output_sequence_port_count() const = 0;
	virtual bool has_input_sequence_port() const = 0;
	virtual String get_output_sequence_port_text(int p_port) const = 0;
	virtual bool has_mixed_input_and_sequence_ports() const { return false; }
	virtual int get_input_value_port_count() const = 0;
	virtual int get_output_value_port_count() const = 0;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const = 0;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const = 0;
	virtual String get_caption() const = 0;
	virtual String get_text() const = 0;
	virtual String get_category() const = 0;
	/* A new run-time counterpart, owned by the caller. It copies every
	 * setting its step needs, so editing the node later never reaches it. */
	virtual class VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) = 0;
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const;

	void set_default_input_value(int p_port, const Variant &p_value);
	Variant get_default_input_value(int p_port) const;
	void set_breakpoint(bool p_breakpoint) { breakpoint = p_breakpoint; }
	bool is_breakpoint() const { return breakpoint; }
	/* Exactly one default per input port, each of the port's declared type
	 * where it can be converted, else that type's default value. */
	void validate_input_default_values();

	VisualScriptNode() {}
	~VisualScriptNode();
};

class VisualScriptNodeInstance {
	friend class VisualScriptInstance;

public:
	enum StartMode {
		START_MODE_BEGIN_SEQUENCE,
		START_MODE_CONTINUE_SEQUENCE,
		START_MODE_RESUME_YIELD
	};

	enum {
		STEP_OUTPUT_PORT_MASK = 0xFFFFFF,
		STEP_PUSH_STACK_BIT = 1 << 24,
		STEP_GO_BACK_BIT = 2 << 24,
		STEP_NO_ADVANCE_BIT = 4 << 24,
		STEP_EXIT_FUNCTION_BIT = 8 << 24,
		STEP_YIELD_BIT = 16 << 24,
	};

	enum {
		INPUT_SOURCE_DEFAULT_BIT = 1 << 24,
		INPUT_SOURCE_INDEX_MASK = 0xFFFFFF,
	};

	int id = 0;
	int sequence_flag_index = 0;
	VisualScriptNodeInstance **sequence_outputs = nullptr;
	int sequence_output_count = 0;
	Vector<VisualScriptNodeInstance *> dependencies;
	int *input_ports = nullptr;
	int input_port_count = 0;
	int *output_ports = nullptr;
	int output_port_count = 0;
	int working_memory_idx = -1;
	int pass_idx = -1;
	VisualScriptNode *source_node = nullptr;

	virtual int get_working_memory_size() const { return 0; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) = 0;

	VisualScriptNodeInstance() {}
	VisualScriptNodeInstance(const VisualScriptNodeInstance &) = delete;
	VisualScriptNodeInstance &operator=(const VisualScriptNodeInstance &) = delete;
	virtual ~VisualScriptNodeInstance();
};

class VisualScript : public Script {
	OBJ_TYPE(VisualScript, Script);

	friend class VisualScriptInstance;

public:
	/* Lowest bits first: from_node 24, from_output 16, to_node 24. */
	struct SequenceConnection {
		uint64_t id = 0;

		SequenceConnection() {}
		SequenceConnection(int p_from_node, int p_from_output, int p_to_node) {
			id = (uint64_t(uint32_t(p_from_node)) & 0xFFFFFF) | ((uint64_t(uint32_t(p_from_output)) & 0xFFFF) << 24) | ((uint64_t(uint32_t(p_to_node)) & 0xFFFFFF) << 40);
		}
		int from_node() const { return int(id & 0xFFFFFF); }
		int from_output() const { return int((id >> 24) & 0xFFFF); }
		int to_node() const { return int((id >> 40) & 0xFFFFFF); }
		bool operator<(const SequenceConnection &p_other) const { return id < p_other.id; }
		bool operator==(const SequenceConnection &p_other) const { return id == p_other.id; }
	};

	/* Lowest bits first: from_node 24, from_port 8, to_node 24, to_port 8. */
	struct DataConnection {
		uint64_t id = 0;

		DataConnection() {}
		DataConnection(int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
			id = (uint64_t(uint32_t(p_from_node)) & 0xFFFFFF) | ((uint64_t(uint32_t(p_from_port)) & 0xFF) << 24) | ((uint64_t(uint32_t(p_to_node)) & 0xFFFFFF) << 32) | ((uint64_t(uint32_t(p_to_port)) & 0xFF) << 56);
		}
		int from_node() const { return int(id & 0xFFFFFF); }
		int from_port() const { return int((id >> 24) & 0xFF); }
		int to_node() const { return int((id >> 32) & 0xFFFFFF); }
		int to_port() const { return int((id >> 56) & 0xFF); }
		bool operator<(const DataConnection &p_other) const { return id < p_other.id; }
		bool operator==(const DataConnection &p_other) const { return id == p_other.id; }
	};

	struct Function {
		struct NodeData {
			Point2 pos;
			Ref<VisualScriptNode> node;
		};

		Map<int, NodeData> nodes;
		Set<SequenceConnection> sequence_connections;
		Set<DataConnection> data_connections;
		int function_id = -1;
		Vector2 scroll = Vector2(-50, -100);
	};

	struct Variable {
		PropertyInfo info;
		Variant default_value;
		bool _export = false;
	};

	struct Argument {
		String name;
		Variant::Type type = Variant::NIL;
	};

private:
	StringName base_type;
	Map<StringName, Function> functions;
	Map<StringName, Variable> variables;
	Map<StringName, Vector<Argument>> custom_signals;
	/* Every live instance with its owner, keyed by the instance: two instances
	 * of one owner are both counted, and each leaves with its own record. */
	Map<ScriptInstance *, Object *> instances;

	void _node_ports_changed(int p_id);
	const Function *_function_holding(int p_id) const;
	bool _held_by_another(const Function &p_func, int p_id) const;
	void _set_variable_info(const StringName &p_name, const Dictionary &p_info);
	Dictionary _get_variable_info(const StringName &p_name) const;
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;
	bool _name_taken(const StringName &p_name) const;
	void _release_function_nodes(Function &p_function);

protected:
	static void _bind_methods();

public:
	void add_function(const StringName &p_name);
	bool has_function(const StringName &p_name) const;
	void remove_function(const StringName &p_name);
	void rename_function(const StringName &p_name, const StringName &p_new_name);
	void set_function_scroll(const StringName &p_name, const Vector2 &p_scroll);
	Vector2 get_function_scroll(const StringName &p_name) const;
	void get_function_list(List<StringName> *r_functions) const;
	int get_function_node_id(const StringName &p_name) const;

	void add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node, const Point2 &p_pos = Point2());
	void remove_node(const StringName &p_func, int p_id);
	Ref<VisualScriptNode> get_node(const StringName &p_func, int p_id) const;
	bool has_node(const StringName &p_func, int p_id) const;
	void set_node_pos(const StringName &p_func, int p_id, const Point2 &p_pos);
	Point2 get_node_pos(const StringName &p_func, int p_id) const;
	void get_node_list(const StringName &p_func, List<int> *r_nodes) const;

	void sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	void sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	bool has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const;
	void get_sequence_connection_list(const StringName &p_func, List<SequenceConnection> *r_connection) const;

	void data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	void data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	bool has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
	void get_data_connection_list(const StringName &p_func, List<DataConnection> *r_connection) const;
	bool is_input_value_port_connected(const StringName &p_func, int p_node, int p_port) const;
	bool get_input_value_port_connection_source(const StringName &p_func, int p_node, int p_port, int *r_node, int *r_port) const;

	void add_variable(const StringName &p_name, const Variant &p_default_value = Variant(), bool p_export = false);
	bool has_variable(const StringName &p_name) const;
	void remove_variable(const StringName &p_name);
	void set_variable_default_value(const StringName &p_name, const Variant &p_value);
	Variant get_variable_default_value(const StringName &p_name) const;
	void set_variable_info(const StringName &p_name, const PropertyInfo &p_info);
	PropertyInfo get_variable_info(const StringName &p_name) const;
	void set_variable_export(const StringName &p_name, bool p_export);
	bool get_variable_export(const StringName &p_name) const;
	void get_variable_list(List<StringName> *r_variables) const;
	void rename_variable(const StringName &p_name, const StringName &p_new_name);

	void add_custom_signal(const StringName &p_name);
	bool has_custom_signal(const StringName &p_name) const;
	void custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name, int p_index = -1);
	void custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type);
	Variant::Type custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const;
	void custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name);
	String custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const;
	void custom_signal_remove_argument(const StringName &p_func, int p_argidx);
	int custom_signal_get_argument_count(const StringName &p_func) const;
	void custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx);
	void remove_custom_signal(const StringName &p_name);
	void rename_custom_signal(const StringName &p_name, const StringName &p_new_name);
	void get_custom_signal_list(List<StringName> *r_custom_signals) const;

	/* One more than the largest node id of the script, 0 without nodes; -1
	 * with a report when the largest id leaves no larger one. */
	int get_available_id() const;

	void set_instance_base_type(const StringName &p_type);

	/* The seam through which script instances enter and leave the instance
	 * map; a live entry freezes the script's structure. */
	void _register_instance(Object *p_object, ScriptInstance *p_instance);
	void _unregister_instance(ScriptInstance *p_instance);

	virtual String get_base_extension() const override { return "vs"; }
	virtual bool can_instance() const override { return true; }
	virtual Ref<Script> get_base_script() const override { return Ref<Script>(); }
	virtual StringName get_instance_base_type() const override { return base_type; }
	virtual ScriptInstance *instance_create(Object *p_this) override;
	virtual bool instance_has(const Object *p_this) const override;
	virtual bool has_source_code() const override { return false; }
	virtual String get_source_code() const override { return String(); }
	virtual void set_source_code(const String &) override {}
	virtual Error reload(bool = false) override { return OK; }
	virtual bool has_method(const StringName &p_method) const override;
	virtual MethodInfo get_method_info(const StringName &p_method) const override;
	virtual bool is_tool() const override { return false; }
	virtual String get_node_type() const override { return String(); }
	virtual ScriptLanguage *get_language() const override;
	virtual bool has_script_signal(const StringName &p_signal) const override;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	virtual void get_script_method_list(List<MethodInfo> *p_list) const override;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const override;

	VisualScript();
	~VisualScript();
};

/* The run-time side of a script on one object: its member values and, per
 * function, the node instances wired to stack slots once at creation. A call
 * lays out one block (Variant stack, sequence flags, the input and output
 * pointer arrays, the flow stack, the pass marks and the dependency walk's
 * frames, in that order) whose layout is a pure function of the function's
 * sizes; small blocks sit on the caller's machine stack, larger ones on the
 * heap, so no stored script can overflow the native stack. */
class VisualScriptInstance : public ScriptInstance {
	friend class VisualScript;
	friend class VisualScriptFunctionState;
	friend class VisualScriptLanguage;

public:
	enum {
		FLOW_STACK_NODE_MASK = 0x3FFFFFFF,
		FLOW_STACK_REENTRY_BIT = 0x40000000,
	};

	/* Blocks up to this size are reserved on the machine stack. */
	static const size_t MAX_NATIVE_BLOCK = 16 * 1024;

	/* Where each area of a call block starts, from the block's start. */
	struct BlockLayout {
		size_t flags = 0;
		size_t inputs = 0;
		size_t outputs = 0;
		size_t flow_stack = 0;
		size_t pass_marks = 0;
		size_t dependency_frames = 0;
		size_t size = 0;
	};

	struct Function {
		int node = -1;
		int stack_size = 0;
		int trash_slot = 0;
		int flow_stack_size = 0;
		int pass_count = 0;
		int node_count = 0;
		int argument_count = 0;
		// Found once the wiring is done: what every call needs first.
		VisualScriptNodeInstance *entry = nullptr;
		BlockLayout layout;
	};

private:
	struct DependencyFrame {
		VisualScriptNodeInstance *node;
		int next;
	};

	Object *owner = nullptr;
	Ref<VisualScript> script;
	Map<StringName, Variant> variables;
	Map<int, VisualScriptNodeInstance *> instances;
	Map<StringName, Function> functions;
	Vector<Variant> default_values;
	int max_input_count = 0;
	int max_output_count = 0;
	uint64_t serial = 0;

	BlockLayout _layout(const Function &p_function) const;
	void _finish_wiring();
	bool _check_call_room(const StringName &p_method, const Function &p_function, Variant::CallError &r_error) const;
	void _report_error(const StringName &p_method, int p_line, String p_text, const Variant::CallError &p_error) const;
	Variant _call_internal(const StringName &p_method, void *p_block, int p_block_size, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error);
	Variant _run(const StringName &p_method, const Function &p_function, uint8_t *p_block, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error);
	void _dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *p_pass_marks, DependencyFrame *p_frames, const Variant **p_inputs, Variant **p_outputs, Variant *p_stack, Variant::CallError &r_error, String &r_error_str, VisualScriptNodeInstance **r_error_node);

public:
	void create(const Ref<VisualScript> &p_script, Object *p_owner);

	virtual bool set(const StringName &p_name, const Variant &p_value) override;
	virtual bool get(const StringName &p_name, Variant &r_ret) const override;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const override;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	virtual void get_method_list(List<MethodInfo> *p_list) const override;
	virtual bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	virtual void notification(int p_notification) override;
	virtual Ref<Script> get_script() const override;
	virtual RPCMode get_rpc_mode(const StringName &p_method) const override;
	virtual RPCMode get_rset_mode(const StringName &p_variable) const override;
	virtual ScriptLanguage *get_language() override;

	Object *get_owner_object() const { return owner; }
	/* Unique for the process: a new instance at a freed one's address differs. */
	uint64_t get_serial() const { return serial; }
	/* The wiring of a function, or null when it was left out. */
	const Function *get_function_record(const StringName &p_name) const;
	VisualScriptNodeInstance *get_node_instance(int p_id) const;
	const Vector<Variant> &get_default_values() const { return default_values; }
	int get_max_input_count() const { return max_input_count; }
	int get_max_output_count() const { return max_output_count; }

	VisualScriptInstance();
	~VisualScriptInstance();
};

/* A suspended function: the values of its call block, owned here until the
 * state is resumed once (by a signal or by resume) or released. */
class VisualScriptFunctionState : public Reference {
	OBJ_TYPE(VisualScriptFunctionState, Reference);

	friend class VisualScriptInstance;

	uint32_t owner_id = 0;
	uint32_t script_id = 0;
	uint64_t instance_serial = 0;
	VisualScriptInstance *instance = nullptr;
	StringName function;
	uint8_t *stack = nullptr; // the call block, aligned for Variant
	int stack_bytes = 0;
	int working_memory_idx = -1;
	int stack_size = 0;
	VisualScriptNodeInstance *node = nullptr;
	int node_id = 0;
	int flow_stack_pos = 0;
	int pass = 0;
	ScriptSuspendedCall suspended; // on the instance's list while pending

	void _release_stack();
	bool _can_resume();
	/* The instance went while the state waited (ScriptSuspendedCall). */
	static void _dropped(Reference *p_state);
	Variant _run(const Array &p_values, Variant::CallError &r_error);

protected:
	static void _bind_methods();

public:
	void connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds);
	bool is_valid() const;
	Variant resume(Array p_args);
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	VisualScriptFunctionState();
	~VisualScriptFunctionState();
};

typedef Ref<VisualScriptNode> (*VisualScriptNodeRegisterFunc)(const String &p_type);

class VisualScriptLanguage : public ScriptLanguage {
	Map<String, VisualScriptNodeRegisterFunc> register_funcs;

public:
	struct CallLevel {
		Variant *stack = nullptr;
		Variant **work_mem = nullptr;
		const StringName *function = nullptr;
		VisualScriptInstance *instance = nullptr;
		int *current_id = nullptr;
	};

	/* The fewest nested calls the language allows, whatever the setting. */
	static const int CALL_STACK_MIN = 1024;

	static VisualScriptLanguage *singleton;

	Mutex *lock = nullptr;
	StringName notification_name;
	StringName step_name;
	StringName subcall_name;

private:
	int parse_error_line = -1;
	String parse_error_file;
	String debug_error;
	int _debug_call_stack_pos = 0;
	int debug_max_call_stack = 0;
	CallLevel *_call_stack = nullptr;
	int call_depth_limit = CALL_STACK_MIN;

public:
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	bool debug_break_parse(const String &p_file, int p_node, const String &p_error);
	/* Nested visual script calls allowed on one thread. */
	int get_call_depth_limit() const { return call_depth_limit; }
	int get_debug_max_call_stack() const { return debug_max_call_stack; }

	void add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func);
	Ref<VisualScriptNode> create_node_from_name(const String &p_name);
	void get_registered_node_names(List<String> *r_names);

	virtual String get_name() const override { return "VisualScript"; }
	virtual void init() override {}
	virtual String get_type() const override { return "VisualScript"; }
	virtual String get_extension() const override { return "vs"; }
	virtual Error execute_file(const String &) override { return OK; }
	virtual void finish() override {}
	virtual void get_reserved_words(List<String> *) const override {}
	virtual void get_comment_delimiters(List<String> *) const override {}
	virtual void get_string_delimiters(List<String> *) const override {}
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	virtual bool validate(const String &, int &, int &, String &, const String & = "", List<String> * = nullptr) const override { return false; }
	virtual Script *create_script() const override;
	virtual bool has_named_classes() const override { return false; }
	virtual int find_function(const String &, const String &) const override { return -1; }
	virtual String make_function(const String &, const String &, const StringArray &) const override { return String(); }
	virtual void auto_indent_code(String &, int, int) const override {}
	virtual void add_global_constant(const StringName &, const Variant &) override {}

	virtual String debug_get_error() const override { return debug_error; }
	virtual int debug_get_stack_level_count() const override;
	virtual int debug_get_stack_level_line(int p_level) const override;
	virtual String debug_get_stack_level_function(int p_level) const override;
	virtual String debug_get_stack_level_source(int p_level) const override;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_globals(List<String> *, List<Variant> *, int = -1, int = -1) override {}
	virtual String debug_parse_stack_level_expression(int, const String &, int = -1, int = -1) override { return String(); }

	virtual void reload_all_scripts() override {}
	virtual void reload_tool_script(const Ref<Script> &, bool) override {}
	virtual void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vs"); }
	virtual void get_public_functions(List<MethodInfo> *) const override {}
	virtual void get_public_constants(List<Pair<String, Variant>> *) const override {}
	virtual void profiling_start() override {}
	virtual void profiling_stop() override {}
	virtual int profiling_get_accumulated_data(ProfilingInfo *, int) override { return 0; }
	virtual int profiling_get_frame_data(ProfilingInfo *, int) override { return 0; }

	VisualScriptLanguage();
	~VisualScriptLanguage();
};

#endif // VISUAL_SCRIPT_H
