/* The KX language object: global names, reserved words, the debugger's call
 * stack and the language-wide answers; the engine-class handles; the script
 * resource (loading from source or compiled tokens, reloading, instancing,
 * static calls and the reflection queries); and the resource loader and saver
 * of KX files. The editor operations live in kx_editor.cpp. */
#include "modules/kxscript/kx_script.h"

#include <climits>

#include "core/error_macros.h"
#include "core/global_constants.h"
#include "core/globals.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/resource_format_rules.h"
#include "core/io/resource_loader.h"
#include "core/io/script_encryption_key.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/script_debugger.h"
#include "core/unmade_values.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_tokenizer.h"

/* KXNativeClass */

bool KXNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	// The flag, not the value, tells a hit from a miss: a constant may well be 0, so testing value
	// would lose it. On a miss r_ret is left as it was.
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

// Makes an object of the engine class for a script's "new" call. A failed creation answers NIL.
Variant KXNativeClass::_new() {
	Object *o = instance();
	ERR_FAIL_COND_V(!o, Variant());
	// A counted object goes out inside a REF, so the returned Variant holds a reference to it.
	// Other objects go out as a plain pointer, and nothing here frees them later.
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

// The debugger's call stack belongs to the main thread. Pushes, pops, stack queries and break
// hooks all ask this first, so calls on other threads leave its records alone.
static _FORCE_INLINE_ bool _on_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

// Finds the array index kept for a global name, making an entry if there is none. When r_is_new
// comes back true, the caller has to store an index through the pointer before anyone reads it.
int *KXScriptLanguage::_global_slot(const StringName &p_name, bool &r_is_new) {
	// One descent of the tree finds the name or makes its entry.
	const int count = globals.size();
	int *index = &globals[p_name];
	// A lookup that grew the map made the entry: with 12 names before and 13 after, the name is
	// new; with 12 and 12 it was there already.
	r_is_new = globals.size() != count;
	return index;
}

// Sets a global by name, adding it or replacing its value. A replaced global keeps its index, so
// an index handed out earlier still leads to the same name.
void KXScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	bool is_new = false;
	int *index = _global_slot(p_name, is_new);
	// A new value's index is the array's size before the push: with 5 values held it is 5. The
	// index must therefore be taken before push_back.
	if (is_new) {
		*index = global_array.size();
		global_array.push_back(p_value);
	} else {
		ERR_FAIL_INDEX(*index, global_array.size());
		global_array.set(*index, p_value);
	}
	// Written only when the array moved: a thread an autoload started may be
	// reading globals while the later autoloads are given their values.
	if (_global_array != global_array.ptr())
		_global_array = global_array.ptr();
}

void KXScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	_add_global(p_variable, p_value);
}

// Fills the globals in a fixed order: constants, PI, engine classes, then singletons. The order
// settles name clashes: a class does not take a name already present, while a singleton replaces
// the value there, even a class handle.
void KXScriptLanguage::init() {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		_add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));

	_add_global("PI", Math_PI);

	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		String type = E->get();
		// A class registered with a leading underscore is offered without it: "_Thing" becomes the
		// global "Thing". The handle below is still built with the registered name, since that is
		// the name ObjectTypeDB needs for making objects and finding constants.
		if (type.begins_with("_"))
			type = type.substr(1, type.length());
		bool is_new = false;
		int *index = _global_slot(type, is_new);
		// The first owner of a name keeps it. If both "Thing" and "_Thing" are registered, the one
		// listed first gets the global and the other is passed over.
		if (!is_new)
			continue;
		*index = global_array.size();
		global_array.push_back(Ref<KXNativeClass>(memnew(KXNativeClass(E->get()))));
		// push_back may have moved the storage, so the raw pointer is taken again after each class
		// added.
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
	KXFunctionState::release_pool();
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
	// The groups above hold 4, 8, 10, 6, 9 and 4 words, 41 in all. Adding or dropping a word stops
	// the build until this number is changed with it.
	static_assert(sizeof(words) / sizeof(words[0]) == 41, "the reserved words are fixed");
	for (const char *word : words)
		p_words->push_back(word);
	// The built-in functions count as reserved too. Their names come from the function table, so a
	// new built-in shows up here by itself.
	for (int i = 0; i < KXFunctions::FUNC_MAX; i++)
		p_words->push_back(KXFunctions::get_func_name(KXFunctions::Function(i)));
}

/* The call stack. */

bool KXScriptLanguage::push_call_stack(KXInstance *p_instance, KXFunction *p_function, Variant *p_stack, int *p_line) {
	// With no stack, or off the main thread, the push records nothing but still answers true, so
	// the call may go on. pop_call_stack makes the same test first, which keeps pushes and pops in
	// balance.
	if (!_call_stack || !_on_main_thread())
		return true;
	// False means the stack is full. With a limit of 4, pushes at positions 0 to 3 succeed and the
	// fifth is refused. A refused push records nothing, so it must not be matched by a pop, which
	// would drop the caller's record.
	if (_debug_call_stack_pos >= max_call_stack)
		return false;
	CallStackRecord &record = _call_stack[_debug_call_stack_pos];
	record.stack = p_stack;
	record.function = p_function;
	record.instance = p_instance;
	// The address of the line is kept, not its value, so that queries see the line move as the
	// function runs. The int, like the stack, must outlive the record, until the matching pop.
	record.line = p_line;
	_debug_call_stack_pos++;
	return true;
}

void KXScriptLanguage::pop_call_stack() {
	if (!_call_stack || !_on_main_thread())
		return;
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	// Leaving a call while lines are left to step brings the debugger's depth down by one, keeping
	// it in line with the calls. A depth below zero is left alone.
	if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0)
		debugger->set_depth(debugger->get_depth() - 1);
	// More pops than pushes stop in the debugger with a message. The position stays at 0, as going
	// below it would make later pushes write ahead of the array.
	if (_debug_call_stack_pos == 0) {
		debug_error = "Stack Underflow (Engine Bug)";
		if (debugger)
			debugger->debug(this, true);
		return;
	}
	_debug_call_stack_pos--;
}

// Gives a copy of the stack, innermost call first. It is empty without a stack, off the main
// thread or when the result cannot be allocated.
Vector<ScriptLanguage::StackInfo> KXScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> info;
	if (!_call_stack || !_on_main_thread())
		return info;
	if (info.resize(_debug_call_stack_pos) != OK)
		return Vector<StackInfo>();
	for (int i = 0; i < _debug_call_stack_pos; i++) {
		// Records are stored oldest first and reported newest first: with 3 records, i = 0 reads
		// record 2 and i = 2 reads record 0. The level queries below turn p_level round in the
		// same way.
		const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - i];
		info[i].line = record.line ? *record.line : 0;
		if (record.function && record.function->get_script())
			info[i].script = Ref<Script>(record.function->get_script());
	}
	return info;
}

/* The debugger's break hooks and queries. A break hook runs the debugger on
 * the main thread only; after a parse break every query describes the one
 * pseudo-level of the failed file until the next run-time break. */

bool KXScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !_on_main_thread())
		return false;
	// The parse state is cleared before the debugger runs, because the queries look at this line
	// first: at -1 they go on to the call stack, while an older parse break would still hide it.
	debug_parse_error_line = -1;
	debug_parse_error_file = String();
	debug_error = p_error;
	debugger->debug(this, p_allow_continue);
	return true;
}

bool KXScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !_on_main_thread())
		return false;
	// Any line from 0 up marks a parse break, so 0 works for an error with no line of its own;
	// instance_create passes 0 for that reason.
	debug_parse_error_line = p_line;
	debug_parse_error_file = p_file;
	debug_error = p_error;
	debugger->debug(this, false);
	return true;
}

String KXScriptLanguage::debug_get_error() const {
	return debug_error;
}

// A parse break counts as one level even if calls are on the stack, which agrees with the other
// queries: they answer about the failed file whatever level is asked for.
int KXScriptLanguage::debug_get_stack_level_count() const {
	if (debug_parse_error_line >= 0)
		return 1;
	return _debug_call_stack_pos;
}

int KXScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (debug_parse_error_line >= 0)
		return debug_parse_error_line;
	// This check also covers a missing stack. The position rises only in push_call_stack, which
	// records nothing without one, so every level is then out of range and the array is not
	// touched.
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, -1);
	const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - p_level];
	// Read through the pointer: the call's line as it is now.
	return record.line ? *record.line : 0;
}

String KXScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (debug_parse_error_line >= 0)
		return String();
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
	const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - p_level];
	return record.function ? String(record.function->get_name()) : String();
}

String KXScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (debug_parse_error_line >= 0)
		return debug_parse_error_file;
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
	const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - p_level];
	return record.function ? String(record.function->get_source()) : String();
}

// Lists the locals of one level as two lists in step, a name in one and its value at the same
// place in the other. A parse break has no locals, so the lists are left as they came.
void KXScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems;
	(void)p_max_depth;
	if (debug_parse_error_line >= 0)
		return;
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	ERR_FAIL_NULL(p_locals);
	ERR_FAIL_NULL(p_values);
	const CallStackRecord &record = _call_stack[_debug_call_stack_pos - 1 - p_level];
	if (!record.function)
		return;
	const int line = record.line ? *record.line : 0;
	List<Pair<StringName, int>> locals;
	// The function answers for the given line with pairs of a name and a slot. The values
	// themselves are then read from the frame's own stack, whose size bounds the slots.
	record.function->debug_get_stack_member_state(line, &locals);
	const int stack_size = record.function->get_max_stack_size();
	for (const List<Pair<StringName, int>>::Element *E = locals.front(); E; E = E->next()) {
		const int slot = E->get().second;
		p_locals->push_back(E->get().first);
		// A slot the frame does not have reads as NIL, so both lists grow in step.
		p_values->push_back(record.stack && slot >= 0 && slot < stack_size ? record.stack[slot] : Variant());
	}
}

void KXScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems;
	(void)p_max_depth;
	if (debug_parse_error_line >= 0)
		return;
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	ERR_FAIL_NULL(p_members);
	ERR_FAIL_NULL(p_values);
	const KXInstance *instance = _call_stack[_debug_call_stack_pos - 1 - p_level].instance;
	// A static call is recorded without an instance and so has no members to show.
	if (!instance)
		return;
	Ref<KXScript> script = instance->get_script();
	ERR_FAIL_COND(script.is_null());
	// A derived script numbers its bases' members too: every level is listed.
	const Map<StringName, KXScript::MemberInfo> &indices = script->debug_get_member_indices();
	for (const Map<StringName, KXScript::MemberInfo>::Element *E = indices.front(); E; E = E->next()) {
		p_members->push_back(E->key());
		// The value is read straight from storage, not through the property's getter, so looking
		// at members runs no script code while the debugger is stopped.
		p_values->push_back(instance->get_member(E->get().index));
	}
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
	// One language object serves all scripts. A second one stops here without touching the first,
	// and its destructor leaves the singleton and the shared pools alone as well.
	ERR_FAIL_COND(singleton);
	singleton = this;

	// The names that scripts are searched for again and again are made once here, so lookups
	// compare ready StringNames instead of building them from text.
	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");

	// Defined whether or not a debugger is attached, so the setting is listed.
	int setting = GLOBAL_DEF("debug/script_max_call_stack", CALL_STACK_MIN);
	// The setting is brought into the range CALL_STACK_MIN to CALL_STACK_MAX: a value below it
	// gives the minimum, one above it the maximum. This limit is set with or without a debugger.
	call_depth_limit = setting < CALL_STACK_MIN ? int(CALL_STACK_MIN) : setting > CALL_STACK_MAX ? int(CALL_STACK_MAX)
	                                                                                             : setting;
	// Without a debugger _call_stack stays null, and that alone turns off all call recording:
	// push, pop and the stack queries test the pointer.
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
	// Only the registered object clears the singleton and frees the parked stack and the state
	// pool, which are shared by the whole process.
	if (singleton == this) {
		singleton = nullptr;
		KXFunction::release_parked_stack();
		KXFunctionState::release_pool();
	}
}

/* KXScript */

namespace {

/* A parse or compile error as an error of the script itself: its file (or
 * "built-in") and line, the text, then the failure code. */
void kx_report_load_error(const char *p_function, const String &p_path, int p_line, const String &p_text) {
	const String file = p_path != "" ? p_path : String("built-in");
	_err_print_error(p_function, file.utf8().get_data(), p_line, p_text, ERR_HANDLER_SCRIPT);
}

String kx_base_folder(const String &p_script_path, const String &p_resource_path) {
	const String path = p_script_path != "" ? p_script_path : p_resource_path;
	return path != "" ? path.get_base_dir() : path;
}

_FORCE_INLINE_ bool kx_has_debugger() {
	return ScriptDebugger::get_singleton() != nullptr;
}

} // namespace

void KXScript::_bind_methods() {
	MethodInfo mi;
	mi.name = "new";
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "new:Object", &KXScript::_new, mi);
	ObjectTypeDB::bind_method("get_as_byte_code:RawArray", &KXScript::get_as_byte_code);
}

// Empties the script of compiled functions, for the destructor as well. Afterwards nothing in the
// script may point at a function that was in the map.
void KXScript::_clear_functions() {
	compile_serial++;
	methods_changed();
	// While any call is running, the functions are set aside in retired_functions instead of
	// deleted, because a call further up may still be inside one of them. The destructor frees
	// those set aside.
	const bool may_run = KXFunction::is_call_running();
	for (Map<StringName, KXFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		if (may_run)
			retired_functions.push_back(E->get());
		else
			memdelete(E->get());
	}
	member_functions.clear();
	// These two point at functions owned by the map above. Left as they were, the next instance or
	// notification would call through a dead pointer.
	initializer = nullptr;
	notifier = nullptr;
}

// Tells whether code of this script may be in the middle of a call, by looking at static calls and
// then at the busy objects. reload() refuses to compile while the answer is true.
bool KXScript::_is_running() const {
	// Its inner classes compile with it: their functions count as its own.
	if (_is_static_call_running())
		return true;
	// A method runs on an object busy on this thread, its instance's script
	// this one, one built on it or an inner class of either.
	const ObjectBusy::Frames &frames = ObjectBusy::frames();
	Object *const *marks = frames.all_marks();
	const uint32_t kept = frames.kept_marks();
	const ScriptLanguage *language = KXScriptLanguage::get_singleton();
	for (uint32_t i = 0; i < kept; i++) {
		ScriptInstance *si = marks[i] ? marks[i]->get_script_instance() : nullptr;
		// The cast below is right only for this language's instances, so objects with no script or
		// one of another language are passed over. Empty marks come out as null and are skipped
		// too.
		if (!si || si->get_language() != language)
			continue;
		for (const KXScript *s = static_cast<const KXInstance *>(si)->get_script_ptr(); s; s = s->base_ptr) {
			for (const KXScript *o = s; o; o = o->owner) {
				if (o == this)
					return true;
			}
		}
	}
	return false;
}

bool KXScript::_is_static_call_running() const {
	// The count stands alone and guards no other data, so relaxed order is enough.
	if (static_calls.load(std::memory_order_relaxed) > 0)
		return true;
	for (const Map<StringName, Ref<KXScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		// An inner class listed here but owned by another script is not followed; only classes
		// whose owner is this script count as part of it.
		if (E->get()->owner == this && E->get()->_is_static_call_running())
			return true;
	}
	return false;
}

// Gives a script and all classes nested in it the same file path, since inner classes have no file
// of their own.
void KXScript::_set_subclass_path(KXScript *p_script, const String &p_path) {
	ERR_FAIL_NULL(p_script);
	p_script->path = p_path;
	for (Map<StringName, Ref<KXScript>>::Element *E = p_script->subclasses.front(); E; E = E->next())
		_set_subclass_path(E->get().ptr(), p_path);
}

// Hands this script's path down to its inner classes and leaves its own alone. It runs after a
// successful compile, once the inner classes are in place.
void KXScript::_set_subclasses_path() {
	for (Map<StringName, Ref<KXScript>>::Element *E = subclasses.front(); E; E = E->next())
		_set_subclass_path(E->get().ptr(), path);
}

// Searches the map by value, as it is ordered by name; the cost grows with the number of members.
// An unknown index gives the text "<error>", not an empty name.
StringName KXScript::debug_get_member_by_index(int p_idx) const {
	for (const Map<StringName, MemberInfo>::Element *E = member_indices.front(); E; E = E->next()) {
		if (E->get().index == p_idx)
			return E->key();
	}
	return "<error>";
}

// Climbs to the last script in the base chain. Its native class, if it has one, is the engine
// class that an object needs to carry any script of the chain.
KXScript *KXScript::_get_root() {
	KXScript *root = this;
	while (root->base_ptr)
		root = root->base_ptr;
	return root;
}

// A script that is not a tool answers true while scripting is disabled, compiled or not.
// instance_create then returns null without an error, so a true here does not promise an instance.
bool KXScript::can_instance() const {
	return valid || (!tool && !ScriptServer::is_scripting_enabled());
}

Ref<Script> KXScript::get_base_script() const {
	return base;
}

// The nearest engine class wins: this script's own native class, else whatever the base script
// answers, and so on up. A chain with none gives an empty name.
StringName KXScript::get_instance_base_type() const {
	if (native.is_valid())
		return native->get_name();
	if (base.is_valid())
		return base->get_instance_base_type();
	return StringName();
}

// Builds an instance, attaches it to p_owner and runs the initializer with the given arguments. It
// returns null with r_error set on failure; the owner itself is left for the caller to deal with.
KXInstance *KXScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref_counted, Variant::CallError &r_error) {
	KXInstance *instance = memnew(KXInstance);
	instance->owner_is_reference = p_is_ref_counted;
	// The members get their storage before the owner is touched, so when memory runs out only the
	// instance has to be deleted.
	if (instance->members.resize(member_indices.size()) != OK) {
		memdelete(instance);
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		ERR_FAIL_V(nullptr);
	}
	instance->script = Ref<KXScript>(this);
	instance->owner = p_owner;
	// The instance is attached and listed before the initializer runs, because that code may
	// already use its object as one carrying this script.
	p_owner->set_script_instance(instance);
	instances.insert(p_owner);

	r_error.error = Variant::CallError::CALL_OK;
	// A script without an initializer succeeds with any arguments: nothing looks at them.
	if (initializer)
		initializer->call(instance, p_args, p_argcount, r_error);
	if (r_error.error != Variant::CallError::CALL_OK) {
		// The failed instance leaves no trace on the object or in the list.
		instance->script = Ref<KXScript>();
		p_owner->set_script_instance(nullptr);
		instances.erase(p_owner);
		ERR_FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, nullptr);
	}
	return instance;
}

// Attaches this script to an existing object, with no initializer arguments. The object's engine
// class must be the chain's native class or one derived from it.
ScriptInstance *KXScript::instance_create(Object *p_this) {
	ERR_FAIL_NULL_V(p_this, nullptr);
	// Scripts that are not tools are quietly left without an instance while scripting is disabled.
	// This comes before the validity check, so in that state an uncompiled one causes no error.
	if (!tool && !ScriptServer::is_scripting_enabled())
		return nullptr;
	// Only a compiled script has an initializer to run.
	ERR_FAIL_COND_V(!valid, nullptr);

	KXScript *root = _get_root();
	if (root->native.is_valid() && !ObjectTypeDB::is_type(p_this->get_type_name(), root->native->get_name())) {
		if (kx_has_debugger() && KXScriptLanguage::get_singleton()) {
			KXScriptLanguage::get_singleton()->debug_break_parse(get_path(), 0,
			        "Script inherits from native type '" + String(root->native->get_name()) +
			                "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
		}
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: __null");
		return nullptr;
	}
	Variant::CallError unchecked;
	return _create_instance(nullptr, 0, p_this, p_this->cast_to<Reference>() != nullptr, unchecked);
}

// Creates a fresh object and puts this script on it, for a "new" call from a script. Failures are
// told through r_error, and the result is then NIL.
Variant KXScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!valid) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	KXScript *root = _get_root();
	// A chain with no engine class at its root gets a plain Reference as its object.
	Object *owner_object = root->native.is_valid() ? root->native->instance() : memnew(Reference);
	if (!owner_object) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		ERR_PRINTS("Cannot instance the base class '" + String(root->native->get_name()) + "' of this script.");
		return Variant();
	}
	Reference *r = owner_object->cast_to<Reference>();
	// The reference is taken before the initializer runs. Otherwise a temporary reference made and
	// dropped inside it could bring the count to zero and delete the object halfway through.
	REF ref;
	if (r)
		ref = REF(r);
	KXInstance *instance = _create_instance(p_args, p_argcount, owner_object, r != nullptr, r_error);
	if (!instance) {
		// After a failure an uncounted object has to be deleted here. A counted one goes when ref
		// leaves the scope, and deleting it by hand as well would free it twice.
		if (ref.is_null())
			memdelete(owner_object);
		return Variant();
	}
	if (ref.is_valid())
		return ref;
	return owner_object;
}

bool KXScript::instance_has(const Object *p_this) const {
	// The set is keyed by plain Object pointers, so the const is cast away for the lookup alone;
	// the object is not changed.
	return instances.has(const_cast<Object *>(p_this));
}

bool KXScript::has_source_code() const {
	return source != "";
}

String KXScript::get_source_code() const {
	return source;
}

// Changes the text and nothing else. The functions in use stay those of the last compile until
// reload() is called.
void KXScript::set_source_code(const String &p_code) {
	if (source != p_code)
		source = p_code;
}

// Parses and compiles the current source. It returns ERR_ALREADY_IN_USE when refused,
// ERR_PARSE_ERROR for a parse failure, and for a compile failure ERR_COMPILATION_FAILED or, where
// the script could not run anyway, the compiler's own code.
Error KXScript::reload(bool p_keep_state) {
	// Without p_keep_state the script must have no instances, since a compile may renumber the
	// members their storage is laid out by.
	ERR_FAIL_COND_V(!p_keep_state && instances.size(), ERR_ALREADY_IN_USE);
	// A compile deletes the functions: not while one of them runs (a debugger
	// may be stopped inside it, or it reloads its own script).
	ERR_FAIL_COND_V(_is_running(), ERR_ALREADY_IN_USE);

	const String base_folder = kx_base_folder(path, get_path());
	// Cleared before the parse and set again only at the very end, so a failure at any step leaves
	// a script that makes no new instances.
	valid = false;
	KXParser parser;
	Error err = parser.parse(source, base_folder, false, path);
	if (err) {
		if (kx_has_debugger() && KXScriptLanguage::get_singleton())
			KXScriptLanguage::get_singleton()->debug_break_parse(get_path(), parser.get_error_line(), "Parser Error: " + parser.get_error());
		kx_report_load_error("KXScript::reload", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		ERR_FAIL_V(ERR_PARSE_ERROR);
	}

	// A compile error is reported loudly only if this script could run here: scripting is enabled
	// or it is a tool. Otherwise the code is returned without a message or a break.
	const bool can_run = ScriptServer::is_scripting_enabled() || parser.is_tool_script();
	KXCompiler compiler;
	err = compiler.compile(&parser, this, p_keep_state);
	if (err) {
		if (can_run) {
			if (kx_has_debugger() && KXScriptLanguage::get_singleton())
				KXScriptLanguage::get_singleton()->debug_break_parse(get_path(), compiler.get_error_line(), "Parser Error: " + compiler.get_error());
			kx_report_load_error("KXScript::reload", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
			ERR_FAIL_V(ERR_COMPILATION_FAILED);
		}
		return err;
	}

	valid = true;
	_set_subclasses_path();
	return OK;
}

// Reads the file's text without compiling it. The text goes through a local, so a failed read
// leaves the old source and path in place.
Error KXScript::load_source_code(const String &p_path) {
	String text;
	Error err = _read_source(p_path, text);
	if (err != OK)
		return err;
	source = text;
	path = p_path;
	return OK;
}

// Reads a whole file as UTF-8 text. When it returns an error, r_text is not to be used.
Error KXScript::_read_source(const String &p_path, String &r_text) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		ERR_FAIL_COND_V(err, err);
		return ERR_CANT_OPEN;
	}
	const uint64_t len = f->get_len();
	Vector<uint8_t> buffer;
	// One byte more than the file is needed for the closing zero. A length of INT_MAX is refused
	// because len + 1 must still fit an int: 2147483646 + 1 = 2147483647 is the largest that does.
	if (len >= uint64_t(INT_MAX) || buffer.resize(int(len) + 1) != OK) {
		memdelete(f);
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	const int r = f->get_buffer(buffer.ptr(), int(len));
	// The file is closed before the result is checked, so the error return below leaves no handle
	// open.
	memdelete(f);
	ERR_FAIL_COND_V(r != int(len), ERR_CANT_OPEN);
	buffer.ptr()[len] = 0;

	// parse_utf8 answers true for bytes that are not valid UTF-8, and the file is then refused as
	// a whole.
	if (r_text.parse_utf8(reinterpret_cast<const char *>(buffer.ptr()), int(len)))
		ERR_FAIL_V(ERR_INVALID_DATA);
	return OK;
}

// Reads, parses and compiles a file of tokens in one go, unlike load_source_code, which leaves the
// compile to reload(). The read comes first, so an unreadable file leaves the path and the valid
// flag as they were.
Error KXScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	Error read = _read_byte_code(p_path, bytecode);
	if (read != OK)
		return read;

	path = p_path;
	const String base_folder = kx_base_folder(path, get_path());
	valid = false;
	KXParser parser;
	Error err = parser.parse_bytecode(bytecode, base_folder, get_path());
	if (err) {
		kx_report_load_error("KXScript::load_byte_code", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		ERR_FAIL_V(ERR_PARSE_ERROR);
	}
	KXCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		kx_report_load_error("KXScript::load_byte_code", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		ERR_FAIL_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	_set_subclasses_path();
	return OK;
}

Error KXScript::_read_byte_code(const String &p_path, Vector<uint8_t> &r_bytecode) {
	Vector<uint8_t> &bytecode = r_bytecode;
	// The ending picks the way in: "kxe" is read through the decrypting wrapper, any other name as
	// plain bytes.
	if (p_path.ends_with("kxe")) {
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ);
		ERR_FAIL_COND_V(!fa, ERR_CANT_OPEN);
		FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
		Vector<uint8_t> key = ScriptEncryptionKey::copy();
		Error err = fae->open_and_parse(fa, key, FileAccessEncrypted::MODE_READ);
		// The copy of the key is wiped as soon as the file has been opened, before the result is
		// checked, so both outcomes pass through here.
		ScriptEncryptionKey::wipe(key);
		if (err) {
			// The wrapper leaves the file to its caller when it fails.
			memdelete(fae);
			memdelete(fa);
			ERR_FAIL_COND_V(err, err);
		}
		const uint64_t len = fae->get_len();
		// From here on the wrapper owns the file, so deleting fae is enough; deleting fa as well
		// would free it twice.
		if (len >= uint64_t(INT_MAX) || bytecode.resize(int(len)) != OK) {
			memdelete(fae);
			ERR_FAIL_V(ERR_OUT_OF_MEMORY);
		}
		if (len)
			fae->get_buffer(bytecode.ptr(), int(len));
		memdelete(fae); // closes and deletes the file beneath
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	// A file without any bytes is a parse error, for the plain and the encrypted form alike, so
	// callers that get OK have at least one byte.
	ERR_FAIL_COND_V(bytecode.size() == 0, ERR_PARSE_ERROR);
	return OK;
}

namespace {

/* The files of the bases named by path, the script's own class first, each
 * resolved by the compiler's own rule. */
void kx_noted_bases(const KXParser::ClassNode *p_class, const String &p_script_path, List<String> *r_paths) {
	// A class's own base goes ahead of those of its inner classes, which follow by recursion. A
	// path that resolves to nothing is left out rather than listed empty.
	if (p_class->extends_path != "") {
		const String base = KXCompiler::resolve_extends_path(p_class->extends_path, p_script_path);
		if (base != "")
			r_paths->push_back(base);
	}
	for (int i = 0; i < p_class->inner_classes.size(); i++)
		kx_noted_bases(p_class->inner_classes[i], p_script_path, r_paths);
}

/* What a compile after p_parser's parse loads: the preloads it noted and,
 * once the parse went through, the bases. */
void kx_loaded_files(const KXParser &p_parser, Error p_parsed, const String &p_script_path, const List<String> &p_preloads, List<String> *r_paths) {
	// Preloads are listed even after a failed parse, as far as the parser got. Bases need the
	// finished tree, so a failure leaves them out.
	for (const List<String>::Element *E = p_preloads.front(); E; E = E->next())
		r_paths->push_back(E->get());
	const KXParser::Node *root = p_parser.get_parse_tree();
	if (p_parsed == OK && root && root->type == KXParser::Node::TYPE_CLASS)
		kx_noted_bases(static_cast<const KXParser::ClassNode *>(root), p_script_path, r_paths);
}

} // namespace

// Finds the files by parsing the source anew into a parser of its own; the compiled state of the
// script is not touched.
void KXScript::get_loaded_files(List<String> *r_paths) const {
	if (source.empty())
		return; // compiled from tokens: the file says what it loads
	KXParser parser;
	List<String> preloads;
	// The list must be handed over before the parse, because the parser fills it as it meets the
	// preloads.
	parser.set_noted_preloads(&preloads);
	Error err = parser.parse(source, kx_base_folder(path, get_path()), true, path);
	kx_loaded_files(parser, err, path != "" ? path : get_path(), preloads, r_paths);
}

// Does the same for a file that has not been loaded, making no script. A file that is restricted,
// absent or unreadable adds nothing to r_paths and reports no result.
void KXScript::get_loaded_files_of_file(const String &p_path, List<String> *r_paths) {
	// A file from outside the project never compiles.
	const String local = resource_format::localized(p_path);
	if (ResourceLoader::is_path_restricted(local) || !FileAccess::exists(p_path))
		return;
	KXParser parser;
	List<String> preloads;
	parser.set_noted_preloads(&preloads);
	Error err;
	if (p_path.ends_with(".kxe") || p_path.ends_with(".kxc")) {
		Vector<uint8_t> bytecode;
		if (_read_byte_code(p_path, bytecode) != OK)
			return;
		err = parser.parse_bytecode(bytecode, local.get_base_dir(), local, true);
	} else {
		String text;
		if (_read_source(p_path, text) != OK)
			return;
		err = parser.parse(text, local.get_base_dir(), true, local);
	}
	kx_loaded_files(parser, err, local, preloads, r_paths);
}

Vector<uint8_t> KXScript::get_as_byte_code() const {
	return KXTokenizerBuffer::parse_code_string(source);
}

// Looks at this script's own functions only. A method inherited from a base answers false here,
// while KXInstance::has_method, which goes through find_function, answers true.
bool KXScript::has_method(const StringName &p_method) const {
	return member_functions.has(p_method);
}

// Describes a function by its number of arguments alone: one taking two gives two nameless entries
// of type NIL, as the language's arguments carry no types here.
MethodInfo KXScript::_method_info(const StringName &p_name, const KXFunction *p_function) {
	MethodInfo mi;
	mi.name = p_name;
	for (int i = 0; i < p_function->get_argument_count(); i++)
		mi.arguments.push_back(PropertyInfo(Variant::NIL, ""));
	mi.return_value.name = "Variant";
	return mi;
}

MethodInfo KXScript::get_method_info(const StringName &p_method) const {
	const Map<StringName, KXFunction *>::Element *E = member_functions.find(p_method);
	if (!E)
		return MethodInfo();
	return _method_info(E->key(), E->get());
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

// Lists this script's signals first, then those of each base upward. A name declared at two levels
// appears twice.
void KXScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	ERR_FAIL_NULL(r_signals);
	for (const KXScript *s = this; s; s = s->base_ptr) {
		for (const Map<StringName, Vector<StringName>>::Element *E = s->signals.front(); E; E = E->next()) {
			MethodInfo mi;
			mi.name = E->key();
			for (int i = 0; i < E->get().size(); i++) {
				PropertyInfo arg(Variant::NIL, E->get()[i]);
				arg.usage = PROPERTY_USAGE_DEFAULT;
				mi.arguments.push_back(arg);
			}
			r_signals->push_back(mi);
		}
	}
}

bool KXScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	(void)p_property;
	(void)r_value;
	return false;
}

void KXScript::update_exports() {
}

void KXScript::get_script_method_list(List<MethodInfo> *p_list) const {
	ERR_FAIL_NULL(p_list);
	for (const Map<StringName, KXFunction *>::Element *E = member_functions.front(); E; E = E->next())
		p_list->push_back(_method_info(E->key(), E->get()));
}

// Lists the exported and other known members, those of the root script first. If a base holds
// indices 0 and 1 and this script 2 and 3, the order is 0, 1, 2, 3.
void KXScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_NULL(p_list);
	List<PropertyInfo> props;
	for (const KXScript *sptr = this; sptr; sptr = sptr->base_ptr) {
		Vector<_KXScriptMemberSort> msort;
		for (const Map<StringName, PropertyInfo>::Element *E = sptr->member_info.front(); E; E = E->next()) {
			ERR_CONTINUE(!sptr->member_indices.has(E->key()));
			const Map<StringName, MemberInfo>::Element *M = sptr->member_indices.find(E->key());
			_KXScriptMemberSort ms;
			ms.index = M->get().index;
			ms.name = E->key();
			// A pointer into the map, not a copy. It stays good because the map is not changed
			// before the list is built.
			ms.info = &E->get();
			msort.push_back(ms);
		}
		msort.sort();
		// Each level goes ahead of the levels derived from it, in index order.
		for (int i = msort.size() - 1; i >= 0; i--)
			props.push_front(*msort[i].info);
	}
	// The properties are gathered in a list of their own first, as push_front on p_list would put
	// them ahead of what the caller already has there.
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		p_list->push_back(E->get());
}

int KXScript::get_member_line(const StringName &p_member) const {
	(void)p_member;
	return -1;
}

std::atomic<uint64_t> KXScript::method_version{ 1 };

// Searches from this script up to the root, so a function in a derived script hides one of the
// same name in its bases. Null means no level has it.
KXFunction *KXScript::find_function(const StringName &p_name) const {
	for (const KXScript *s = this; s; s = s->base_ptr) {
		const Map<StringName, KXFunction *>::Element *E = s->member_functions.find(p_name);
		if (E)
			return E->get();
	}
	return nullptr;
}

Variant KXScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	KXFunction *function = find_function(p_method);
	// A name no script function has goes on to the engine side, which is how bound methods such as
	// "new" are reached on a script.
	if (!function)
		return Script::call(p_method, p_args, p_argcount, r_error);
	if (!function->is_static())
		WARN_PRINTS("Can't call non-static function: '" + String(p_method) + "' in script.");
	// Counted on the script that owns the function (this one or a base)
	// while it runs, so that a reload meanwhile leaves the function alone.
	KXScript *owner = function->get_script();
	// The count goes on the owner's script because _is_static_call_running reads it there, and it
	// must come down again after the call, or that script could not be reloaded any more.
	owner->static_calls.fetch_add(1, std::memory_order_relaxed);
	Variant ret = function->call(nullptr, p_args, p_argcount, r_error);
	owner->static_calls.fetch_sub(1, std::memory_order_relaxed);
	return ret;
}

// Answers names read on the script itself. At each level constants go before inner classes, and a
// whole level before its base, so a derived constant hides a base's inner class of the same name.
bool KXScript::_get(const StringName &p_name, Variant &r_ret) const {
	for (const KXScript *s = this; s; s = s->base_ptr) {
		const Map<StringName, Variant>::Element *C = s->constants.find(p_name);
		if (C) {
			r_ret = C->get();
			return true;
		}
		const Map<StringName, Ref<KXScript>>::Element *S = s->subclasses.find(p_name);
		if (S) {
			r_ret = S->get();
			return true;
		}
	}
	const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	// If the language object is gone, its ready-made name is missing too, so the same name is
	// built from text.
	if (language ? p_name == language->strings._script_source : p_name == StringName("script/source")) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

bool KXScript::_set(const StringName &p_name, const Variant &p_value) {
	const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (language ? p_name == language->strings._script_source : p_name == StringName("script/source")) {
		// Assigning the source also compiles it at once. The reload keeps no state, so while
		// instances exist it is refused and the old functions stay in use beside the new text.
		set_source_code(p_value);
		reload();
		return true;
	}
	return false;
}

void KXScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

KXScript::KXScript()
    : static_ref(static_cast<Object *>(this)) {
}

KXScript::~KXScript() {
	_clear_functions();
	// This follows _clear_functions, which may just have added to the retired list; the other way
	// round those functions would be left over.
	for (int i = 0; i < retired_functions.size(); i++)
		memdelete(retired_functions[i]);
	// An inner class may live on through other references. Its plain pointer back to this script
	// has to go, because _is_running and others follow owner.
	for (Map<StringName, Ref<KXScript>>::Element *E = subclasses.front(); E; E = E->next())
		E->get()->owner = nullptr;
}

/* ResourceFormatLoaderKXScript */

RES ResourceFormatLoaderKXScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// The failure code is set in advance, so each early return below reports it without further
	// work. It turns to OK just before the script is returned.
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	// Files from outside the project never make script classes.
	if (ResourceLoader::is_load_restricted())
		return RES();
	// The file read and the name asked for may differ, as when "a.kx" is requested and "a.kxc" is
	// what is stored. The requested name is the one the script is cached under.
	const String requested = p_original_path != "" ? p_original_path : p_path;

	Ref<KXScript> script = memnew(KXScript);
	// The script is in the cache under its path before it compiles, so that a
	// script reaching itself through its base finds this one, still compiling.
	if (p_path.ends_with(".kxe") || p_path.ends_with(".kxc")) {
		script->set_script_path(requested);
		script->set_path(requested);
		const Error err = script->load_byte_code(p_path);
		ERR_FAIL_COND_V(err != OK, RES());
	} else {
		const Error err = script->load_source_code(p_path);
		ERR_FAIL_COND_V(err != OK, RES());
		// load_source_code has just stored the path of the file it read; the requested name
		// replaces it before the compile uses it for relative paths and messages.
		script->set_script_path(requested);
		script->set_path(requested);
		// The result is not looked at: a source file with errors still loads, holding its text but
		// not valid. A token file that fails gives no script at all, having no text to keep.
		script->reload();
	}
	if (r_error)
		*r_error = OK;
	return script;
}

void ResourceFormatLoaderKXScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("kx");
	p_extensions->push_back("kxc");
	p_extensions->push_back("kxe");
}

void ResourceFormatLoaderKXScript::get_loaded_files(const String &p_path, List<String> *r_paths) {
	KXScript::get_loaded_files_of_file(p_path, r_paths);
}

bool ResourceFormatLoaderKXScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "KXScript";
}

String ResourceFormatLoaderKXScript::get_resource_type(const String &p_path) const {
	// Lower-cased first, so "A.KX" is recognised like "a.kx".
	const String el = p_path.extension().to_lower();
	if (el == "kx" || el == "kxc" || el == "kxe")
		return "KXScript";
	return "";
}

/* ResourceFormatSaverKXScript */

Error ResourceFormatSaverKXScript::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	(void)p_flags;
	// The assignment gives null for a resource of another class, and the check below then refuses
	// it.
	Ref<KXScript> sqscr = p_resource;
	ERR_FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
	const String source = sqscr->get_source_code();

	// Written beside the file and renamed over it only once complete, so a
	// failed save leaves the previous file exactly as it was.
	Error err;
	FileAccess *file = FileAccess::open_for_save(p_path, &err);
	if (!file) {
		ERR_FAIL_COND_V(err, err);
		return ERR_CANT_CREATE;
	}
	file->store_string(source);
	// An end-of-file state is not a failed write, so it is let through; any other error gives up
	// the save.
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		// An opened save ends in exactly one of two ways, abandon_save here or finish_save below.
		// The file pointer is not used after either.
		FileAccess::abandon_save(file);
		return ERR_CANT_CREATE;
	}
	if (FileAccess::finish_save(file) != OK)
		return ERR_CANT_CREATE;

	if (ScriptServer::is_reload_scripts_on_save_enabled() && KXScriptLanguage::get_singleton())
		KXScriptLanguage::get_singleton()->reload_tool_script(p_resource, false);
	return OK;
}

bool ResourceFormatSaverKXScript::recognize(const RES &p_resource) const {
	return p_resource.is_valid() && p_resource->cast_to<KXScript>() != nullptr;
}

void ResourceFormatSaverKXScript::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (p_resource.is_valid() && p_resource->cast_to<KXScript>())
		p_extensions->push_back("kx");
}

/* KXInstance */

namespace {
// Numbers the instances so that two of them can be told apart even at the same address. The first
// gets 1. It is atomic because instances may be made on several threads.
std::atomic<uint64_t> kx_instance_serial{ 0 };

/* Runs p_function on p_instance, dropping nothing but what the caller drops. */
_FORCE_INLINE_ Variant kx_run(KXFunction *p_function, KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err) {
	return p_function->call(p_instance, p_args, p_argcount, r_err);
}
} // namespace

KXInstance::KXInstance()
    : serial(++kx_instance_serial) {
}

KXInstance::~KXInstance() {
	// An instance replaced while its owner was busy goes later: by then the
	// owner may hold a new instance of the same script, which keeps its place.
	if (script.is_valid() && owner) {
		ScriptInstance *current = owner->get_script_instance();
		// The entry stays only when the owner now carries another instance of this same script:
		// instances A then B on one object, A deleted last. Erasing the owner then would take B
		// out of the list.
		if (!current || current == this || current->get_script().ptr() != script.ptr())
			script->instances.erase(owner);
	}
}

// Links an instance to its owner and script and sizes its members. Unlike _create_instance it
// neither attaches itself to the owner nor runs the initializer.
void KXInstance::setup(Object *p_owner, const Ref<KXScript> &p_script) {
	ERR_FAIL_NULL(p_owner);
	ERR_FAIL_COND(p_script.is_null());
	owner = p_owner;
	script = p_script;
	owner_is_reference = p_owner->cast_to<Reference>() != nullptr;
	members.resize(p_script->member_indices.size());
	script->instances.insert(p_owner);
}

Variant KXInstance::get_member(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, members.size(), Variant());
	return members[p_index];
}

void KXInstance::set_member(int p_index, const Variant &p_value) {
	ERR_FAIL_INDEX(p_index, members.size());
	members.ptr()[p_index] = p_value;
}

// Tries the declared member first, then the _set functions. True means the name was dealt with,
// not that the value was taken.
bool KXInstance::set(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, KXScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		// A member with a setter is not written here; the setter alone decides what is stored. The
		// name counts as handled even if that call fails.
		if (E->get().setter) {
			const Variant *args[1] = { &p_value };
			Variant::CallError err;
			call(E->get().setter, args, 1, err);
			return true;
		}
		const int index = E->get().index;
		// Members may be fewer than the script now has. The name is still a known one, so the
		// answer is true and the search goes no further.
		ERR_FAIL_INDEX_V(index, members.size(), true);
		members.ptr()[index] = p_value;
		return true;
	}
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!language)
		return false;
	for (KXScript *s = script.ptr(); s; s = s->base_ptr) {
		Map<StringName, KXFunction *>::Element *F = s->member_functions.find(language->strings._set);
		if (!F)
			continue;
		// The arguments are passed as pointers, so the name needs a Variant that lives until the
		// call is over.
		const Variant name = p_name;
		const Variant *args[2] = { &name, &p_value };
		Variant::CallError err;
		const Variant ret = kx_run(F->get(), this, args, 2, err);
		// Only a real bool true ends the search. A _set that returns nothing, false or another
		// type passes the name on to the next base that has one.
		if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && bool(ret))
			return true;
	}
	return false;
}

// Looks for a member, then a constant, then asks the _get functions from the derived script
// upward. False means that none of them knew the name.
bool KXInstance::get(const StringName &p_name, Variant &r_ret) const {
	KXInstance *self = const_cast<KXInstance *>(this);
	const Map<StringName, KXScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		if (E->get().getter) {
			Variant::CallError err;
			// Made before the call, so that it notices a stop that happens during it.
			const KXFunction::StopWatch watch;
			const Variant ret = self->call(E->get().getter, nullptr, 0, err);
			// If the getter could not be called, for instance because no such function exists, the
			// stored value is given instead.
			if (err.error == Variant::CallError::CALL_OK) {
				// A getter stopped by an error left a null that is not the
				// property's value: a save must not store it as one.
				if (watch.stopped())
					UnmadeValues::note();
				r_ret = ret;
				return true;
			}
		}
		r_ret = get_member(E->get().index);
		return true;
	}
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		const Map<StringName, Variant>::Element *C = s->constants.find(p_name);
		if (C) {
			r_ret = C->get();
			return true;
		}
	}
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!language)
		return false;
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		const Map<StringName, KXFunction *>::Element *F = s->member_functions.find(language->strings._get);
		if (!F)
			continue;
		const Variant name = p_name;
		const Variant *args[1] = { &name };
		Variant::CallError err;
		const Variant ret = kx_run(F->get(), self, args, 1, err);
		// NIL from _get stands for "not mine" and the next base is asked, so a script cannot
		// report a null value for a property this way.
		if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
			r_ret = ret;
			return true;
		}
	}
	return false;
}

// Gives the type declared for the member, which may differ from the type of the value it holds
// now. r_is_valid is optional and tells a member declared NIL from an unknown name.
Variant::Type KXInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		const Map<StringName, PropertyInfo>::Element *E = s->member_info.find(p_name);
		if (E) {
			if (r_is_valid)
				*r_is_valid = true;
			return E->get().type;
		}
	}
	if (r_is_valid)
		*r_is_valid = false;
	return Variant::NIL;
}

// Lists members from the root script down, followed by what the _get_property_list functions add.
// With base members 0 and 1 and extra y, and derived members 2 and 3 and extra x, the result is 0,
// 1, 2, 3, x, y.
void KXInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	ERR_FAIL_NULL(p_properties);
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	KXInstance *self = const_cast<KXInstance *>(this);
	List<PropertyInfo> props;
	for (const KXScript *sptr = script.ptr(); sptr; sptr = sptr->base_ptr) {
		const Map<StringName, KXFunction *>::Element *F = language ? sptr->member_functions.find(language->strings._get_property_list) : nullptr;
		if (F) {
			Variant::CallError err;
			const Variant ret = kx_run(F->get(), self, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				// Anything but an array ends the whole listing. The caller's list stays as it was,
				// since it is filled only at the end.
				if (ret.get_type() != Variant::ARRAY)
					ERR_FAIL();
				const Array arr = ret;
				for (int i = 0; i < arr.size(); i++) {
					const Dictionary d = arr[i];
					ERR_CONTINUE(!d.has("name"));
					ERR_CONTINUE(!d.has("type"));
					const int type = d["type"];
					// The number comes from a script, so it is checked against the range of types
					// before it is used as one. An entry that fails a check is skipped and the
					// others go on.
					ERR_CONTINUE(type < 0 || type >= Variant::VARIANT_MAX);
					PropertyInfo pinfo = PropertyInfo::from_dict(d);
					ERR_CONTINUE(pinfo.name == "");
					pinfo.usage = d.has("usage") ? uint32_t(d["usage"].operator int()) : uint32_t(PROPERTY_USAGE_DEFAULT);
					props.push_back(pinfo);
				}
			}
		}
		// The script's own members, in index order, go ahead of what is there.
		Vector<Pair<int, PropertyInfo>> own;
		for (const Map<StringName, PropertyInfo>::Element *E = sptr->member_info.front(); E; E = E->next()) {
			ERR_CONTINUE(!sptr->member_indices.has(E->key()));
			const Map<StringName, KXScript::MemberInfo>::Element *M = sptr->member_indices.find(E->key());
			own.push_back(Pair<int, PropertyInfo>(M->get().index, E->get()));
		}
		// An insertion sort by member index: 2, 0, 1 becomes 0, 2, 1 and then 0, 1, 2. The map
		// gives the members by name, which is not the order they are numbered in.
		for (int i = 1; i < own.size(); i++) {
			for (int j = i; j > 0 && own[j].first < own[j - 1].first; j--) {
				const Pair<int, PropertyInfo> t = own[j];
				own.set(j, own[j - 1]);
				own.set(j - 1, t);
			}
		}
		// Going backwards with push_front leaves the level in rising order: pushing 3 and then 2
		// gives 2, 3.
		for (int i = own.size() - 1; i >= 0; i--)
			props.push_front(own[i].second);
	}
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		p_properties->push_back(E->get());
}

// Lists the functions of the derived script first, then each base's. An overridden function
// appears once for each level that defines it, and arguments are named by position: "arg0",
// "arg1".
void KXInstance::get_method_list(List<MethodInfo> *p_list) const {
	ERR_FAIL_NULL(p_list);
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		for (const Map<StringName, KXFunction *>::Element *E = s->member_functions.front(); E; E = E->next()) {
			MethodInfo mi;
			mi.name = E->key();
			mi.flags = METHOD_FLAG_NORMAL | METHOD_FLAG_FROM_SCRIPT;
			for (int i = 0; i < E->get()->get_argument_count(); i++)
				mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
			p_list->push_back(mi);
		}
	}
}

bool KXInstance::has_method(const StringName &p_method) const {
	return script.is_valid() && script->find_function(p_method);
}

Variant KXInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	KXFunction *function = script.is_valid() ? script->find_function(p_method) : nullptr;
	if (function)
		return function->call(this, p_args, p_argcount, r_error);
	// Reported through r_error only, without a message, so that a caller may try the name
	// elsewhere.
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return Variant();
}

// Runs the method at every level that defines it, from the derived script up to the root, unlike
// call(), which runs the nearest one. Results and errors are dropped.
void KXInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	for (KXScript *s = script.ptr(); s; s = s->base_ptr) {
		Map<StringName, KXFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
		}
	}
}

// The same from the root down: for C built on B built on A, the order is A, B, C. Scripts link
// only to their base, so the chain is gathered first and then walked backwards.
void KXInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Vector<KXScript *> chain;
	for (KXScript *s = script.ptr(); s; s = s->base_ptr)
		chain.push_back(s);
	for (int i = chain.size() - 1; i >= 0; i--) {
		Map<StringName, KXFunction *>::Element *E = chain[i]->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
		}
	}
}

// Passes a notification to each level that has a notifier, derived script first. The pointer kept
// in the script saves a lookup by name at every level for each notification.
void KXInstance::notification(int p_notification) {
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!language)
		return;
	const Variant what = p_notification;
	const Variant *args[1] = { &what };
	for (KXScript *s = script.ptr(); s; s = s->base_ptr) {
		if (KXFunction *f = s->notifier) {
			Variant::CallError err;
			f->call(this, args, 1, err);
		}
	}
}

Ref<Script> KXInstance::get_script() const {
	return script;
}

// The nearest level with a mode other than disabled decides. An override declared without a mode
// therefore takes the mode of the base's function instead of switching it off.
ScriptInstance::RPCMode KXInstance::get_rpc_mode(const StringName &p_method) const {
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		const Map<StringName, KXFunction *>::Element *E = s->member_functions.find(p_method);
		if (E && E->get()->get_rpc_mode() != RPC_MODE_DISABLED)
			return E->get()->get_rpc_mode();
	}
	return RPC_MODE_DISABLED;
}

// The same rule for variables: a disabled mode at one level does not end the search, and only if
// every level is disabled or lacks the name is the answer disabled.
ScriptInstance::RPCMode KXInstance::get_rset_mode(const StringName &p_variable) const {
	for (const KXScript *s = script.ptr(); s; s = s->base_ptr) {
		const Map<StringName, KXScript::MemberInfo>::Element *E = s->member_indices.find(p_variable);
		if (E && E->get().rset_mode != RPC_MODE_DISABLED)
			return E->get().rset_mode;
	}
	return RPC_MODE_DISABLED;
}

ScriptLanguage *KXInstance::get_language() {
	return KXScriptLanguage::get_singleton();
}
