/* The built-in functions of KX: one table, in the order of the ids, of each
 * function's name, argument counts, determinism and work. A function of fixed arity is
 * refused before any argument is read when the count differs, so a caller
 * that passes too few values (the folder, the virtual machine) never makes
 * it read past the array. Nothing here keeps state; the shared random
 * generator and the print paths are the only process-wide things touched. */
#include "modules/kxscript/kx_functions.h"

#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant_parser.h"
#include "modules/kxscript/kx_script.h"

namespace {

enum {
	VARARGS = -1
};

_FORCE_INLINE_ void fail_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
	r_error.argument = p_argument;
	r_error.expected = p_expected;
}

/* The values converted to text and joined, with p_separator between them. */
String join_values(const Variant **p_args, int p_arg_count, const char *p_separator) {
	String text;
	for (int i = 0; i < p_arg_count; i++) {
		if (i > 0 && p_separator)
			text += p_separator;
		text += p_args[i]->operator String();
	}
	return text;
}

void call_range(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	int64_t from = 0;
	int64_t to = 0;
	int64_t step = 1;
	if (p_arg_count == 1) {
		to = (int)*p_args[0];
	} else {
		from = (int)*p_args[0];
		to = (int)*p_args[1];
		if (p_arg_count == 3)
			step = (int)*p_args[2];
	}
	if (step == 0) {
		r_ret = RTR("step argument is zero!");
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return;
	}

	// 64-bit throughout: to - from of two ints does not fit in 32 bits.
	int64_t count = 0;
	if (step > 0 && from < to)
		count = (to - from - 1) / step + 1;
	else if (step < 0 && from > to)
		count = (from - to - 1) / (-step) + 1;

	Array arr(true);
	if (count > INT32_MAX || arr.resize((int)count) != OK) {
		r_ret = Variant();
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return;
	}
	int64_t value = from;
	for (int i = 0; i < (int)count; i++) {
		arr[i] = (int)value;
		value += step;
	}
	r_ret = arr;
}

/* A failure told by a message: argument 0 is blamed and r_ret holds the
 * translated text. */
void fail_with_message(Variant::CallError &r_error, Variant &r_ret, Variant::Type p_expected, const char *p_message) {
	fail_argument(r_error, 0, p_expected);
	r_ret = RTR(p_message);
}

/* The functions below take their arguments by value: the virtual machine may
 * hand r_ret as the very value of an argument, and each of them clears r_ret
 * before it has read all it needs. */
void call_weakref(const Variant p_object, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_object.get_type() != Variant::OBJECT) {
		fail_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	Ref<WeakRef> weak = WeakRef::to(p_object);
	if (weak.is_valid())
		r_ret = weak;
}

void call_funcref(const Variant p_object, const Variant p_method, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_object.get_type() != Variant::OBJECT) {
		fail_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	if (p_method.get_type() != Variant::STRING && p_method.get_type() != Variant::NODE_PATH) {
		fail_argument(r_error, 1, Variant::STRING);
		return;
	}
	Ref<FuncRef> ref = memnew(FuncRef);
	ref->set_instance(p_object);
	ref->set_function(p_method);
	r_ret = ref;
}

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

/* One function's work on arguments whose count its row has already checked. */
using Handler = void (*)(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);

struct FunctionRow {
	const char *name;
	int8_t min_args;
	int8_t max_args; // VARARGS: any count
	bool deterministic; // same result for the same arguments, no other effect
	Handler call;
};

enum : bool {
	VARIES = false,
	DETERMINISTIC = true
};

#define KX_ARGS [[maybe_unused]] const Variant **p_args, [[maybe_unused]] int p_arg_count, [[maybe_unused]] Variant &r_ret, [[maybe_unused]] Variant::CallError &r_error

template <double (*F)(double)>
void real_1(KX_ARGS) {
	r_ret = F((double)*p_args[0]);
}

template <double (*F)(double, double)>
void real_2(KX_ARGS) {
	r_ret = F((double)*p_args[0], (double)*p_args[1]);
}

/* Printing gives NIL; the text is the values joined by p_separator. */
template <void (*OUT)(const String &), const char *SEPARATOR>
void print_joined(KX_ARGS) {
	OUT(join_values(p_args, p_arg_count, SEPARATOR));
	r_ret = Variant();
}

constexpr char no_separator[] = "";
constexpr char tab_separator[] = "\t";
constexpr char space_separator[] = " ";

void to_line(const String &p_text) {
	print_line(p_text);
}
void to_error_stream(const String &p_text) {
	OS::get_singleton()->printerr("%s\n", p_text.utf8().get_data());
}
void to_output_stream(const String &p_text) {
	OS::get_singleton()->print("%s", p_text.utf8().get_data());
}

/* "max" and "min": integers stay integers, anything else compares as float. */
template <bool WANT_MAX>
void extreme_of(KX_ARGS) {
	const Variant &a = *p_args[0];
	const Variant &b = *p_args[1];
	if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
		int64_t x = a;
		int64_t y = b;
		r_ret = WANT_MAX ? MAX(x, y) : MIN(x, y);
	} else {
		float x = a;
		float y = b;
		r_ret = WANT_MAX ? MAX(x, y) : MIN(x, y);
	}
}

void call_abs(KX_ARGS) {
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		int64_t i = v;
		r_ret = i < 0 ? -i : i;
	} else if (v.get_type() == Variant::REAL) {
		r_ret = Math::abs((float)v);
	} else {
		fail_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

void call_sign(KX_ARGS) {
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		int64_t i = v;
		r_ret = i < 0 ? -1 : (i > 0 ? 1 : 0);
	} else if (v.get_type() == Variant::REAL) {
		float f = v;
		r_ret = f < 0 ? -1.0 : (f == 0 ? 0.0 : 1.0);
	} else {
		fail_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

void call_lerp(KX_ARGS) {
	float from = *p_args[0];
	float to = *p_args[1];
	float weight = *p_args[2];
	r_ret = from + (to - from) * weight;
}

void call_randomize(KX_ARGS) {
	Math::randomize();
	r_ret = Variant();
}

void call_seed(KX_ARGS) {
	Math::seed((unsigned int)*p_args[0]);
	r_ret = Variant();
}

void call_rand_seed(KX_ARGS) {
	uint32_t seed = *p_args[0];
	uint32_t value = Math::rand_from_seed(&seed);
	Array pair;
	pair.push_back(value);
	pair.push_back(seed);
	r_ret = pair;
}

void call_clamp(KX_ARGS) {
	const Variant &v = *p_args[0];
	const Variant &lo = *p_args[1];
	const Variant &hi = *p_args[2];
	if (v.get_type() == Variant::INT && lo.get_type() == Variant::INT && hi.get_type() == Variant::INT) {
		int64_t x = v;
		int64_t a = lo;
		int64_t b = hi;
		r_ret = x < a ? a : (x > b ? b : x);
	} else {
		float x = v;
		float a = lo;
		float b = hi;
		r_ret = x < a ? a : (x > b ? b : x);
	}
}

void call_nearest_po2(KX_ARGS) {
	r_ret = next_power_of_2((uint32_t)(uint64_t)(int64_t)*p_args[0]);
}

void call_convert(KX_ARGS) {
	int type = *p_args[1];
	if ((unsigned int)type >= Variant::VARIANT_MAX) {
		fail_argument(r_error, 1, Variant::INT);
		r_ret = RTR("Invalid type argument to convert(), use TYPE_* constants.");
		return;
	}
	r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error, true);
}

void call_char(KX_ARGS) {
	CharType text[2] = { (CharType)(wchar_t)*p_args[0], 0 };
	r_ret = String(text);
}

void call_var2str(KX_ARGS) {
	String text;
	VariantWriter::write_to_string(*p_args[0], text);
	r_ret = text;
}

void call_str2var(KX_ARGS) {
	if (p_args[0]->get_type() != Variant::STRING) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = Variant();
		return;
	}
	String message;
	int line = 0;
	Variant value;
	if (VariantParser::parse_value_text(*p_args[0], value, message, line) != OK) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = "Parse error at line " + itos(line) + ": " + message;
		return;
	}
	r_ret = value;
}

void call_var2bytes(KX_ARGS) {
	ByteArray bytes;
	if (encode_variant_to_bytes(*p_args[0], bytes) != OK) {
		fail_argument(r_error, 0, Variant::NIL);
		r_ret = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
		return;
	}
	r_ret = bytes;
}

void call_bytes2var(KX_ARGS) {
	if (p_args[0]->get_type() != Variant::RAW_ARRAY) {
		fail_argument(r_error, 0, Variant::RAW_ARRAY);
		r_ret = Variant();
		return;
	}
	ByteArray bytes = *p_args[0];
	ByteArray::Read r = bytes.read();
	Variant value;
	if (decode_variant(value, r.ptr(), bytes.size(), nullptr) != OK) {
		fail_argument(r_error, 0, Variant::RAW_ARRAY);
		r_ret = RTR("Not enough bytes for decoding bytes, or invalid format.");
		return;
	}
	r_ret = value;
}

void call_load(KX_ARGS) {
	if (p_args[0]->get_type() != Variant::STRING) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = Variant();
		return;
	}
	r_ret = ResourceLoader::load(*p_args[0]);
}

void call_color8(KX_ARGS) {
	const float scale = 1.0f / 255.0f;
	Color color((float)*p_args[0] * scale, (float)*p_args[1] * scale, (float)*p_args[2] * scale, 1.0f);
	if (p_arg_count == 4)
		color.a = (float)*p_args[3] * scale;
	r_ret = color;
}

void call_print_stack(KX_ARGS) {
	ScriptLanguage *language = KXScriptLanguage::get_singleton();
	const int levels = language ? language->debug_get_stack_level_count() : 0;
	for (int i = 0; i < levels; i++) {
		print_line("Frame " + itos(i) + " - " + language->debug_get_stack_level_source(i) + ":" + itos(language->debug_get_stack_level_line(i)) + " in function '" + language->debug_get_stack_level_function(i) + "'");
	}
	r_ret = Variant();
}

void call_instance_from_id(KX_ARGS) {
	const Variant &id = *p_args[0];
	if (id.get_type() != Variant::INT && id.get_type() != Variant::REAL) {
		fail_argument(r_error, 0, Variant::INT);
		r_ret = Variant();
		return;
	}
	// A plain object value: the object found is not counted.
	r_ret = Variant(ObjectDB::get_instance((uint32_t)id));
}

/* The table, in the order of Function: the ids are stored, so rows are only
 * ever added at the end. */
const FunctionRow function_rows[KXFunctions::FUNC_MAX] = {
	{ "sin", 1, 1, DETERMINISTIC, real_1<Math::sin> },
	{ "cos", 1, 1, DETERMINISTIC, real_1<Math::cos> },
	{ "tan", 1, 1, DETERMINISTIC, real_1<Math::tan> },
	{ "sinh", 1, 1, DETERMINISTIC, real_1<Math::sinh> },
	{ "cosh", 1, 1, DETERMINISTIC, real_1<Math::cosh> },
	{ "tanh", 1, 1, DETERMINISTIC, real_1<Math::tanh> },
	{ "asin", 1, 1, DETERMINISTIC, real_1<Math::asin> },
	{ "acos", 1, 1, DETERMINISTIC, real_1<Math::acos> },
	{ "atan", 1, 1, DETERMINISTIC, real_1<Math::atan> },
	{ "atan2", 2, 2, DETERMINISTIC, real_2<Math::atan2> },
	{ "sqrt", 1, 1, DETERMINISTIC, real_1<Math::sqrt> },
	{ "fmod", 2, 2, DETERMINISTIC, real_2<Math::fmod> },
	{ "fposmod", 2, 2, DETERMINISTIC, real_2<Math::fposmod> },
	{ "floor", 1, 1, DETERMINISTIC, real_1<Math::floor> },
	{ "ceil", 1, 1, DETERMINISTIC, real_1<Math::ceil> },
	{ "round", 1, 1, DETERMINISTIC, real_1<Math::round> },
	{ "abs", 1, 1, DETERMINISTIC, call_abs },
	{ "sign", 1, 1, DETERMINISTIC, call_sign },
	{ "pow", 2, 2, DETERMINISTIC, real_2<Math::pow> },
	{ "log", 1, 1, DETERMINISTIC, real_1<Math::log> },
	{ "exp", 1, 1, DETERMINISTIC, real_1<Math::exp> },
	{ "is_nan", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::is_nan((double)*p_args[0]); } },
	{ "is_inf", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::is_inf((double)*p_args[0]); } },
	{ "ease", 2, 2, DETERMINISTIC, real_2<Math::ease> },
	{ "decimals", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::step_decimals((double)*p_args[0]); } },
	{ "stepify", 2, 2, DETERMINISTIC, real_2<Math::stepify> },
	{ "lerp", 3, 3, DETERMINISTIC, call_lerp },
	{ "dectime", 3, 3, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::dectime((double)*p_args[0], (double)*p_args[1], (double)*p_args[2]); } },
	{ "randomize", 0, 0, VARIES, call_randomize },
	{ "randi", 0, 0, VARIES, [](KX_ARGS) { r_ret = Math::rand(); } },
	{ "randf", 0, 0, VARIES, [](KX_ARGS) { r_ret = Math::randf(); } },
	{ "rand_range", 2, 2, VARIES, [](KX_ARGS) { r_ret = Math::random((double)*p_args[0], (double)*p_args[1]); } },
	{ "seed", 1, 1, VARIES, call_seed },
	{ "rand_seed", 1, 1, VARIES, call_rand_seed },
	{ "deg2rad", 1, 1, DETERMINISTIC, real_1<Math::deg2rad> },
	{ "rad2deg", 1, 1, DETERMINISTIC, real_1<Math::rad2deg> },
	{ "linear2db", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::log((double)*p_args[0]) * 8.685889638065037; } },
	{ "db2linear", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = Math::exp((double)*p_args[0] * 0.11512925464970228); } },
	{ "max", 2, 2, DETERMINISTIC, extreme_of<true> },
	{ "min", 2, 2, DETERMINISTIC, extreme_of<false> },
	{ "clamp", 3, 3, DETERMINISTIC, call_clamp },
	{ "nearest_po2", 1, 1, DETERMINISTIC, call_nearest_po2 },
	{ "weakref", 1, 1, VARIES, [](KX_ARGS) { call_weakref(*p_args[0], r_ret, r_error); } },
	{ "funcref", 2, 2, VARIES, [](KX_ARGS) { call_funcref(*p_args[0], *p_args[1], r_ret, r_error); } },
	{ "convert", 2, 2, DETERMINISTIC, call_convert },
	{ "typeof", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = (int)p_args[0]->get_type(); } },
	{ "type_exists", 1, 1, DETERMINISTIC, [](KX_ARGS) { r_ret = ObjectTypeDB::type_exists(p_args[0]->operator StringName()); } },
	{ "char", 1, 1, DETERMINISTIC, call_char },
	{ "str", 0, VARARGS, DETERMINISTIC, [](KX_ARGS) { r_ret = join_values(p_args, p_arg_count, nullptr); } },
	{ "print", 0, VARARGS, VARIES, print_joined<to_line, no_separator> },
	{ "printt", 0, VARARGS, VARIES, print_joined<to_line, tab_separator> },
	{ "prints", 0, VARARGS, VARIES, print_joined<to_line, space_separator> },
	{ "printerr", 0, VARARGS, VARIES, print_joined<to_error_stream, no_separator> },
	{ "printraw", 0, VARARGS, VARIES, print_joined<to_output_stream, no_separator> },
	{ "var2str", 1, 1, VARIES, call_var2str },
	{ "str2var", 1, 1, VARIES, call_str2var },
	{ "var2bytes", 1, 1, VARIES, call_var2bytes },
	{ "bytes2var", 1, 1, VARIES, call_bytes2var },
	{ "range", 1, 3, VARIES, call_range },
	{ "load", 1, 1, VARIES, call_load },
	{ "inst2dict", 1, 1, VARIES, [](KX_ARGS) { call_inst2dict(*p_args[0], r_ret, r_error); } },
	{ "dict2inst", 1, 1, VARIES, [](KX_ARGS) { call_dict2inst(*p_args[0], r_ret, r_error); } },
	{ "hash", 1, 1, VARIES, [](KX_ARGS) { r_ret = p_args[0]->hash(); } },
	{ "Color8", 3, 4, DETERMINISTIC, call_color8 },
	{ "print_stack", 0, 0, VARIES, call_print_stack },
	{ "instance_from_id", 1, 1, VARIES, call_instance_from_id },
};

#undef KX_ARGS

} // namespace

const char *KXFunctions::get_func_name(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return function_rows[p_func].name;
}

bool KXFunctions::is_deterministic(Function p_func) {
	return (uint32_t)p_func < FUNC_MAX && function_rows[p_func].deterministic;
}

MethodInfo KXFunctions::get_info(Function p_func) {
	(void)p_func;
	return MethodInfo();
}

void KXFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	if (unlikely((uint32_t)p_func >= FUNC_MAX)) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		if (p_func == FUNC_MAX)
			ERR_FAIL();
		return;
	}
	const FunctionRow &row = function_rows[p_func];
	if (unlikely(p_arg_count < row.min_args)) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = row.min_args;
		r_ret = Variant();
		return;
	}
	if (unlikely(row.max_args != VARARGS && p_arg_count > row.max_args)) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.argument = row.max_args;
		r_ret = Variant();
		return;
	}

	row.call(p_args, p_arg_count, r_ret, r_error);
}
