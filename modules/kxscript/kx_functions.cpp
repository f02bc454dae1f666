/* The built-in functions of KX: its stored ids, in order, each mapped onto a
 * row of the engine's shared table (core/script_functions.h) or onto one of
 * the three rows below that need the language itself. A function of fixed
 * arity is refused before any argument is read when the count differs, so a
 * caller that passes too few values (the folder, the virtual machine) never
 * makes it read past the array. */
#include "modules/kxscript/kx_functions.h"

#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "core/script_functions.h"
#include "modules/kxscript/kx_script.h"

namespace {

_FORCE_INLINE_ void fail_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	ScriptFunctions::fail_argument(r_error, p_argument, p_expected);
}

/* A failure told by a message: argument 0 is blamed and r_ret holds the
 * translated text. */
void fail_with_message(Variant::CallError &r_error, Variant &r_ret, Variant::Type p_expected, const char *p_message) {
	fail_argument(r_error, 0, p_expected);
	r_ret = RTR(p_message);
}

/* Both take their argument by value: the virtual machine may hand r_ret as
 * the very value of the argument, and each clears r_ret before it has read
 * all it needs. */
void call_inst2dict(const Variant p_object, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_object.get_type() == Variant::NIL)
		return;
	if (p_object.get_type() != Variant::OBJECT) {
		fail_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	Object *obj = p_object;
	if (!obj)
		return;
	ScriptInstance *si = obj->get_script_instance();
	if (!si || si->get_language() != KXScriptLanguage::get_singleton()) {
		fail_with_message(r_error, r_ret, Variant::OBJECT, "Not a script with an instance");
		return;
	}
	const KXInstance *instance = static_cast<const KXInstance *>(si);
	Ref<KXScript> script = instance->get_script();
	if (script.is_null()) {
		fail_with_message(r_error, r_ret, Variant::OBJECT, "Not based on a script");
		return;
	}

	Vector<StringName> names;
	KXScript *top = script.ptr();
	while (top->get_owner()) {
		names.push_back(top->get_class_name());
		top = top->get_owner();
	}
	if (!top->get_script_path().is_resource_file()) {
		fail_with_message(r_error, r_ret, Variant::OBJECT, "Not based on a resource file");
		return;
	}
	names.invert();

	Dictionary d(true);
	d["@subpath"] = NodePath(names, false);
	d["@path"] = top->get_script_path();
	// A member a derived level declares hides the base's of the same name:
	// the first level's value stays. One level's names are all distinct.
	for (const KXScript *level = script.ptr(); level; level = level->get_base_ptr()) {
		const bool first_level = level == script.ptr();
		for (const Set<StringName>::Element *E = level->get_members().front(); E; E = E->next()) {
			Variant value;
			const Variant key = String(E->get());
			if (instance->get(E->get(), value) && (first_level || !d.has(key)))
				d[key] = value;
		}
	}
	r_ret = d;
}

/* Only project scripts become objects: the dictionary may come from a save
 * file or a peer, so its "@path" must be a resource file path, the form
 * inst2dict writes; user:// and absolute paths never load. */
void call_dict2inst(const Variant p_dict, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_dict.get_type() != Variant::DICTIONARY) {
		fail_argument(r_error, 0, Variant::DICTIONARY);
		return;
	}
	const Dictionary d = p_dict;
	if (!d.has("@path")) {
		fail_with_message(r_error, r_ret, Variant::DICTIONARY, "Invalid instance dictionary format (missing @path)");
		return;
	}
	const Variant &path_value = d["@path"];
	RES res;
	if (path_value.get_type() == Variant::STRING && String(path_value).is_resource_file())
		res = ResourceLoader::load(path_value);
	Ref<Script> as_script = res;
	if (as_script.is_null()) {
		fail_with_message(r_error, r_ret, Variant::DICTIONARY, "Invalid instance dictionary format (can't load script at @path)");
		return;
	}
	Ref<KXScript> script = as_script;
	if (script.is_null()) {
		fail_with_message(r_error, r_ret, Variant::DICTIONARY, "Invalid instance dictionary format (invalid script at @path)");
		return;
	}

	if (d.has("@subpath")) {
		const Variant &sub_value = d["@subpath"];
		if (sub_value.get_type() != Variant::NODE_PATH && sub_value.get_type() != Variant::STRING) {
			fail_with_message(r_error, r_ret, Variant::DICTIONARY, "Invalid instance dictionary (invalid subclasses)");
			return;
		}
		const NodePath sub = sub_value;
		for (int i = 0; i < sub.get_name_count(); i++) {
			const Map<StringName, Ref<KXScript>>::Element *E = script->get_subclasses().find(sub.get_name(i));
			if (!E) {
				fail_with_message(r_error, r_ret, Variant::DICTIONARY, "Invalid instance dictionary (invalid subclasses)");
				return;
			}
			script = E->get();
		}
	}

	r_ret = script->_new(nullptr, 0, r_error);
	if (r_error.error != Variant::CallError::CALL_OK)
		return;
	Object *obj = r_ret;
	ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
	if (!si || si->get_language() != KXScriptLanguage::get_singleton())
		return;
	KXInstance *instance = static_cast<KXInstance *>(si);
	Ref<KXScript> made = instance->get_script();
	for (const Map<StringName, KXScript::MemberInfo>::Element *E = made->debug_get_member_indices().front(); E; E = E->next()) {
		if (const Variant *value = d.getptr(String(E->key())))
			instance->set_member(E->get().index, *value);
	}
}

#define KX_ARGS [[maybe_unused]] const Variant **p_args, [[maybe_unused]] int p_arg_count, [[maybe_unused]] Variant &r_ret, [[maybe_unused]] Variant::CallError &r_error

void call_print_stack(KX_ARGS) {
	ScriptLanguage *language = KXScriptLanguage::get_singleton();
	const int levels = language ? language->debug_get_stack_level_count() : 0;
	for (int i = 0; i < levels; i++) {
		print_line("Frame " + itos(i) + " - " + language->debug_get_stack_level_source(i) + ":" + itos(language->debug_get_stack_level_line(i)) + " in function '" + language->debug_get_stack_level_function(i) + "'");
	}
	r_ret = Variant();
}

const ScriptFunction inst2dict_row = { "inst2dict", 1, 1, false, [](KX_ARGS) { call_inst2dict(*p_args[0], r_ret, r_error); } };
const ScriptFunction dict2inst_row = { "dict2inst", 1, 1, false, [](KX_ARGS) { call_dict2inst(*p_args[0], r_ret, r_error); } };
const ScriptFunction print_stack_row = { "print_stack", 0, 0, false, call_print_stack };

#undef KX_ARGS

typedef ScriptFunctions S;
#define SHARED(m_id) &S::rows[S::m_id]

/* In the order of Function: the ids are stored, so rows are only ever added
 * at the end. */
const ScriptFunction *const function_rows[KXFunctions::FUNC_MAX] = {
	SHARED(FUNC_SIN),
	SHARED(FUNC_COS),
	SHARED(FUNC_TAN),
	SHARED(FUNC_SINH),
	SHARED(FUNC_COSH),
	SHARED(FUNC_TANH),
	SHARED(FUNC_ASIN),
	SHARED(FUNC_ACOS),
	SHARED(FUNC_ATAN),
	SHARED(FUNC_ATAN2),
	SHARED(FUNC_SQRT),
	SHARED(FUNC_FMOD),
	SHARED(FUNC_FPOSMOD),
	SHARED(FUNC_FLOOR),
	SHARED(FUNC_CEIL),
	SHARED(FUNC_ROUND),
	SHARED(FUNC_ABS),
	SHARED(FUNC_SIGN),
	SHARED(FUNC_POW),
	SHARED(FUNC_LOG),
	SHARED(FUNC_EXP),
	SHARED(FUNC_IS_NAN),
	SHARED(FUNC_IS_INF),
	SHARED(FUNC_EASE),
	SHARED(FUNC_DECIMALS),
	SHARED(FUNC_STEPIFY),
	SHARED(FUNC_LERP),
	SHARED(FUNC_DECTIME),
	SHARED(FUNC_RANDOMIZE),
	SHARED(FUNC_RANDI),
	SHARED(FUNC_RANDF),
	SHARED(FUNC_RAND_RANGE),
	SHARED(FUNC_SEED),
	SHARED(FUNC_RAND_SEED),
	SHARED(FUNC_DEG2RAD),
	SHARED(FUNC_RAD2DEG),
	SHARED(FUNC_LINEAR2DB),
	SHARED(FUNC_DB2LINEAR),
	SHARED(FUNC_MAX_OF),
	SHARED(FUNC_MIN_OF),
	SHARED(FUNC_CLAMP),
	SHARED(FUNC_NEAREST_PO2),
	SHARED(FUNC_WEAKREF),
	SHARED(FUNC_FUNCREF),
	SHARED(FUNC_CONVERT),
	SHARED(FUNC_TYPEOF),
	SHARED(FUNC_TYPE_EXISTS),
	SHARED(FUNC_CHAR),
	SHARED(FUNC_STR),
	SHARED(FUNC_PRINT),
	SHARED(FUNC_PRINTT),
	SHARED(FUNC_PRINTS),
	SHARED(FUNC_PRINTERR),
	SHARED(FUNC_PRINTRAW),
	SHARED(FUNC_VAR2STR),
	SHARED(FUNC_STR2VAR),
	SHARED(FUNC_VAR2BYTES),
	SHARED(FUNC_BYTES2VAR),
	SHARED(FUNC_RANGE),
	SHARED(FUNC_LOAD),
	&inst2dict_row,
	&dict2inst_row,
	SHARED(FUNC_HASH),
	SHARED(FUNC_COLOR8),
	&print_stack_row,
	SHARED(FUNC_INSTANCE_FROM_ID),
};

#undef SHARED

} // namespace

const char *KXFunctions::get_func_name(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return function_rows[p_func]->name;
}

bool KXFunctions::is_deterministic(Function p_func) {
	return (uint32_t)p_func < FUNC_MAX && function_rows[p_func]->deterministic;
}

const ScriptFunction *KXFunctions::get_row(Function p_func) {
	return (uint32_t)p_func < FUNC_MAX ? function_rows[p_func] : nullptr;
}

MethodInfo KXFunctions::get_info(Function p_func) {
	(void)p_func;
	return MethodInfo();
}

void KXFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	if (unlikely((uint32_t)p_func >= FUNC_MAX)) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		if (p_func == FUNC_MAX)
			ERR_FAIL();
		return;
	}
	function_rows[p_func]->call(p_args, p_arg_count, r_ret, r_error);
}
