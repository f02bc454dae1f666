/* The KX language object: global names, reserved words, the debugger's call
 * stack and the language-wide answers; the engine-class handles; and the
 * script resource's compiled tables. Editor support, the debugger's stack
 * queries and the script's instancing and reloading answer nothing here yet. */
#include "modules/kxscript/kx_script.h"

#include "core/error_macros.h"
#include "core/global_constants.h"
#include "core/globals.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/script_debugger.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_functions.h"

/* KXNativeClass */

bool KXNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool found = false;
	const int value = ObjectTypeDB::get_integer_constant(name, p_name, &found);
	if (found)
		r_ret = value;
	return found;
}

void KXNativeClass::_bind_methods() {
	ObjectTypeDB::bind_method("new", &KXNativeClass::_new);
}

Object *KXNativeClass::instance() {
	return ObjectTypeDB::instance(name);
}

Variant KXNativeClass::_new() {
	Object *o = instance();
	ERR_FAIL_COND_V(!o, Variant());
	Reference *ref = o->cast_to<Reference>();
	if (ref)
		return REF(ref);
	return o;
}

KXNativeClass::KXNativeClass(const StringName &p_name)
    : name(p_name) {
}

/* KXScriptLanguage */

KXScriptLanguage *KXScriptLanguage::singleton = nullptr;

static _FORCE_INLINE_ bool _on_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

int *KXScriptLanguage::_global_slot(const StringName &p_name, bool &r_is_new) {
	// One descent of the tree finds the name or makes its entry.
	const int count = globals.size();
	int *index = &globals[p_name];
	r_is_new = globals.size() != count;
	return index;
}

void KXScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	bool is_new = false;
	int *index = _global_slot(p_name, is_new);
	if (is_new) {
		*index = global_array.size();
		global_array.push_back(p_value);
	} else {
		ERR_FAIL_INDEX(*index, global_array.size());
		global_array.set(*index, p_value);
	}
	_global_array = global_array.ptr();
}

void KXScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	_add_global(p_variable, p_value);
}

void KXScriptLanguage::init() {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		_add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));

	_add_global("PI", Math_PI);

	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		String type = E->get();
		if (type.begins_with("_"))
			type = type.substr(1, type.length());
		bool is_new = false;
		int *index = _global_slot(type, is_new);
		if (!is_new)
			continue;
		*index = global_array.size();
		global_array.push_back(Ref<KXNativeClass>(memnew(KXNativeClass(E->get()))));
		_global_array = global_array.ptr();
	}

	Globals *settings = Globals::get_singleton();
	if (settings) {
		List<Globals::Singleton> singletons;
		settings->get_singletons(&singletons);
		for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next())
			_add_global(E->get().name, E->get().ptr);
	}
}

String KXScriptLanguage::get_name() const {
	return "KXScript";
}

String KXScriptLanguage::get_type() const {
	return "KXScript";
}

String KXScriptLanguage::get_extension() const {
	return "kx";
}

Error KXScriptLanguage::execute_file(const String &p_path) {
	(void)p_path;
	return OK;
}

void KXScriptLanguage::finish() {
}

void KXScriptLanguage::get_reserved_words(List<String> *p_words) const {
	ERR_FAIL_NULL(p_words);
	static const char *const words[] = {
		// operators
		"and", "in", "not", "or",
		// types and values
		"false", "float", "int", "bool", "null", "PI", "self", "true",
		// declarations and keywords
		"assert", "breakpoint", "class", "extends", "func", "preload", "setget", "signal", "tool", "yield",
		"const", "enum", "export", "onready", "static", "var",
		// control flow
		"break", "continue", "if", "elif", "else", "for", "pass", "return", "while",
		// network modes
		"remote", "sync", "master", "slave"
	};
	static_assert(sizeof(words) / sizeof(words[0]) == 41, "the reserved words are fixed");
	for (const char *word : words)
		p_words->push_back(word);
	for (int i = 0; i < KXFunctions::FUNC_MAX; i++)
		p_words->push_back(KXFunctions::get_func_name(KXFunctions::Function(i)));
}

/* The call stack. */

bool KXScriptLanguage::push_call_stack(KXInstance *p_instance, KXFunction *p_function, Variant *p_stack, int *p_line) {
	if (!_call_stack || !_on_main_thread())
		return true;
	if (_debug_call_stack_pos >= max_call_stack)
		return false;
	CallStackRecord &record = _call_stack[_debug_call_stack_pos];
	record.stack = p_stack;
	record.function = p_function;
	record.instance = p_instance;
	record.line = p_line;
	_debug_call_stack_pos++;
	return true;
}

void KXScriptLanguage::pop_call_stack() {
	if (!_call_stack || !_on_main_thread())
		return;
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0)
		debugger->set_depth(debugger->get_depth() - 1);
	if (_debug_call_stack_pos == 0) {
		debug_error = "Stack Underflow (Engine Bug)";
		if (debugger)
			debugger->debug(this, true);
		return;
	}
	_debug_call_stack_pos--;
}

Vector<ScriptLanguage::StackInfo> KXScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> info;
	if (!_call_stack || !_on_main_thread())
		return info;
	if (info.resize(_debug_call_stack_pos) != OK)
		return Vector<StackInfo>();
	for (int i = 0; i < _debug_call_stack_pos; i++) {
		const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - i];
		// The owning script joins each level once the script resource
		// exists; until then a level carries its line only.
		info[i].line = record.line ? *record.line : 0;
	}
	return info;
}

/* The debugger's break hooks and queries, answered by the debugger support. */

bool KXScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	(void)p_error;
	(void)p_allow_continue;
	return false;
}

bool KXScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	(void)p_file;
	(void)p_line;
	(void)p_error;
	return false;
}

String KXScriptLanguage::debug_get_error() const {
	return debug_error;
}

int KXScriptLanguage::debug_get_stack_level_count() const {
	return 0;
}

int KXScriptLanguage::debug_get_stack_level_line(int p_level) const {
	(void)p_level;
	return 0;
}

String KXScriptLanguage::debug_get_stack_level_function(int p_level) const {
	(void)p_level;
	return String();
}

String KXScriptLanguage::debug_get_stack_level_source(int p_level) const {
	(void)p_level;
	return String();
}

void KXScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_level;
	(void)p_locals;
	(void)p_values;
	(void)p_max_subitems;
	(void)p_max_depth;
}

void KXScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_level;
	(void)p_members;
	(void)p_values;
	(void)p_max_subitems;
	(void)p_max_depth;
}

void KXScriptLanguage::debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_locals;
	(void)p_values;
	(void)p_max_subitems;
	(void)p_max_depth;
}

String KXScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems, int p_max_depth) {
	(void)p_level;
	(void)p_expression;
	(void)p_max_subitems;
	(void)p_max_depth;
	return String();
}

/* Editor support, answered by the editor side of the language. */

void KXScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	(void)p_delimiters;
}

void KXScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	(void)p_delimiters;
}

Ref<Script> KXScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	(void)p_class_name;
	(void)p_base_class_name;
	return Ref<Script>();
}

bool KXScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path, List<String> *r_functions) const {
	(void)p_script;
	(void)r_line_error;
	(void)r_col_error;
	(void)r_test_error;
	(void)p_path;
	(void)r_functions;
	return true;
}

Script *KXScriptLanguage::create_script() const {
	return nullptr;
}

bool KXScriptLanguage::has_named_classes() const {
	return false;
}

int KXScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	(void)p_function;
	(void)p_code;
	return -1;
}

String KXScriptLanguage::make_function(const String &p_class, const String &p_name, const StringArray &p_args) const {
	(void)p_class;
	(void)p_name;
	(void)p_args;
	return String();
}

Error KXScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint) {
	(void)p_code;
	(void)p_base_path;
	(void)p_owner;
	(void)r_options;
	(void)r_call_hint;
	return OK;
}

void KXScriptLanguage::auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {
	(void)p_code;
	(void)p_from_line;
	(void)p_to_line;
}

void KXScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	(void)p_extensions;
}

void KXScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	(void)p_functions;
}

void KXScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	(void)p_constants;
}

/* Hooks the language keeps nothing for. */

void KXScriptLanguage::reload_all_scripts() {
}

void KXScriptLanguage::reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) {
	(void)p_script;
	(void)p_soft_reload;
}

void KXScriptLanguage::profiling_start() {
}

void KXScriptLanguage::profiling_stop() {
}

int KXScriptLanguage::profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) {
	(void)p_info_arr;
	(void)p_info_max;
	return 0;
}

int KXScriptLanguage::profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) {
	(void)p_info_arr;
	(void)p_info_max;
	return 0;
}

void KXScriptLanguage::frame() {
}

KXScriptLanguage::KXScriptLanguage() {
	ERR_FAIL_COND(singleton);
	singleton = this;

	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");

	// Defined whether or not a debugger is attached, so the setting is listed.
	int setting = GLOBAL_DEF("debug/script_max_call_stack", CALL_STACK_MIN);
	if (!ScriptDebugger::get_singleton())
		return;
	if (setting < CALL_STACK_MIN)
		setting = CALL_STACK_MIN;
	if (setting > CALL_STACK_MAX)
		setting = CALL_STACK_MAX;
	_call_stack = memnew_arr(CallStackRecord, setting + 1);
	// A failed allocation leaves no stack at all: nothing is ever pushed.
	max_call_stack = _call_stack ? setting : 0;
}

KXScriptLanguage::~KXScriptLanguage() {
	if (_call_stack) {
		memdelete_arr(_call_stack);
		_call_stack = nullptr;
	}
	max_call_stack = 0;
	if (singleton == this)
		singleton = nullptr;
}

/* KXScript */

void KXScript::_bind_methods() {
}

void KXScript::_clear_functions() {
	for (Map<StringName, KXFunction *>::Element *E = member_functions.front(); E; E = E->next())
		memdelete(E->get());
	member_functions.clear();
	initializer = nullptr;
}

void KXScript::_set_subclass_path(KXScript *p_script, const String &p_path) {
	ERR_FAIL_NULL(p_script);
	p_script->path = p_path;
	for (Map<StringName, Ref<KXScript>>::Element *E = p_script->subclasses.front(); E; E = E->next())
		_set_subclass_path(E->get().ptr(), p_path);
}

StringName KXScript::debug_get_member_by_index(int p_idx) const {
	for (const Map<StringName, MemberInfo>::Element *E = member_indices.front(); E; E = E->next()) {
		if (E->get().index == p_idx)
			return E->key();
	}
	return "<error>";
}

bool KXScript::can_instance() const {
	return valid;
}

Ref<Script> KXScript::get_base_script() const {
	return base;
}

StringName KXScript::get_instance_base_type() const {
	if (native.is_valid())
		return native->get_name();
	if (base.is_valid())
		return base->get_instance_base_type();
	return StringName();
}

ScriptInstance *KXScript::instance_create(Object *p_this) {
	(void)p_this;
	return nullptr;
}

bool KXScript::instance_has(const Object *p_this) const {
	return instances.has(const_cast<Object *>(p_this));
}

bool KXScript::has_source_code() const {
	return source != "";
}

String KXScript::get_source_code() const {
	return source;
}

void KXScript::set_source_code(const String &p_code) {
	if (source != p_code)
		source = p_code;
}

Error KXScript::reload(bool p_keep_state) {
	(void)p_keep_state;
	return ERR_UNAVAILABLE;
}

bool KXScript::has_method(const StringName &p_method) const {
	return member_functions.has(p_method);
}

MethodInfo KXScript::get_method_info(const StringName &p_method) const {
	(void)p_method;
	return MethodInfo();
}

bool KXScript::is_tool() const {
	return tool;
}

String KXScript::get_node_type() const {
	return "";
}

ScriptLanguage *KXScript::get_language() const {
	return KXScriptLanguage::get_singleton();
}

bool KXScript::has_script_signal(const StringName &p_signal) const {
	for (const KXScript *s = this; s; s = s->base_ptr) {
		if (s->signals.has(p_signal))
			return true;
	}
	return false;
}

void KXScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	(void)r_signals;
}

bool KXScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	(void)p_property;
	(void)r_value;
	return false;
}

void KXScript::update_exports() {
}

void KXScript::get_script_method_list(List<MethodInfo> *p_list) const {
	(void)p_list;
}

void KXScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	(void)p_list;
}

int KXScript::get_member_line(const StringName &p_member) const {
	(void)p_member;
	return -1;
}

KXScript::KXScript()
    : static_ref(static_cast<Object *>(this)) {
}

KXScript::~KXScript() {
	_clear_functions();
	for (Map<StringName, Ref<KXScript>>::Element *E = subclasses.front(); E; E = E->next())
		E->get()->owner = nullptr;
}
