/* Dynamic calls on values: the per-type tables of built-in methods (with the
 * constructor and constant tables they are made and freed with), calls
 * through them, the convenience call and its reports, the call-error text
 * and vformat. The tables exist from register_variant_methods to
 * unregister_variant_methods and never change in between, so any thread
 * reads them unlocked; before and after, every value type has no method. */
#include "core/object.h"
#include "core/script_language.h"
#include "core/variant_parser.h"

struct _VariantCall {
	/* The result, the value itself (not a copy: a method may change it) and
	 * every argument, defaults already filled in. */
	typedef void (*VariantFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);

	enum {
		MAX_ARGS = 5
	};

	struct FuncData {
		int arg_count = 0;
		// Aligned with the end of the arguments: entry p is the default of
		// argument p + arg_count - default_args.size().
		Vector<Variant> default_args;
		Vector<Variant::Type> arg_types;
		Vector<StringName> arg_names;
		Variant::Type return_type = Variant::NIL;
		VariantFunc func = nullptr;

		_FORCE_INLINE_ void call(Variant &r_ret, Variant &p_self, const Variant **p_args, int p_argcount, Variant::CallError &r_error) const {
			if (likely(p_argcount >= arg_count)) {
				func(r_ret, p_self, p_args); // surplus arguments are ignored
				return;
			}
			int def_count = default_args.size();
			if (p_argcount < arg_count - def_count) {
				r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
				r_error.argument = arg_count - def_count;
				return;
			}
			// The missing ones point at their stored defaults: nothing is copied.
			const Variant *args[MAX_ARGS];
			for (int i = 0; i < p_argcount; i++)
				args[i] = p_args[i];
			const Variant *defs = default_args.ptr();
			for (int i = p_argcount; i < arg_count; i++)
				args[i] = &defs[i - (arg_count - def_count)];
			func(r_ret, p_self, args);
		}
	};

	struct TypeFunc {
		Map<StringName, FuncData> functions;
	};

	struct ConstructData {
		int arg_count = 0;
		Vector<Variant::Type> arg_types;
		Vector<String> arg_names;
		void (*func)(Variant &r_ret, const Variant **p_args) = nullptr;
	};

	struct ConstructFunc {
		List<ConstructData> constructors;
	};

	struct ConstantData {
		Map<StringName, int> value;
	};

	/* One argument of a registration; an empty name ends the list. */
	struct Arg {
		StringName name;
		Variant::Type type = Variant::NIL;
		Arg() {}
		Arg(Variant::Type p_type, const StringName &p_name)
		    : name(p_name), type(p_type) {}
	};

	static TypeFunc *type_funcs;
	static ConstructFunc *construct_funcs;
	static ConstantData *constant_data;

	static void addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1 = Arg(), const Arg &p_argtype2 = Arg(), const Arg &p_argtype3 = Arg(), const Arg &p_argtype4 = Arg(), const Arg &p_argtype5 = Arg());

	static _FORCE_INLINE_ const FuncData *find(Variant::Type p_type, const StringName &p_method) {
		if (unlikely(!type_funcs))
			return nullptr;
		const Map<StringName, FuncData>::Element *E = type_funcs[p_type].functions.find(p_method);
		return E ? &E->get() : nullptr;
	}

	template <class T>
	static _FORCE_INLINE_ T &self(Variant &p_self) { return *p_self._get<T>(); }

	static void _call_String_length(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self<String>(p_self).length(); }
	static void _call_String_find(Variant &r_ret, Variant &p_self, const Variant **p_args) { r_ret = self<String>(p_self).find(*p_args[0], *p_args[1]); }
	static void _call_String_strip_edges(Variant &r_ret, Variant &p_self, const Variant **p_args) { r_ret = self<String>(p_self).strip_edges(*p_args[0], *p_args[1]); }
	static void _call_String_empty(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self<String>(p_self).length() == 0; }

	static void _call_Array_size(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self<Array>(p_self).size(); }
	static void _call_Array_empty(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self<Array>(p_self).empty(); }
	static void _call_Array_push_back(Variant &, Variant &p_self, const Variant **p_args) { self<Array>(p_self).push_back(*p_args[0]); }
	static void _call_Array_find(Variant &r_ret, Variant &p_self, const Variant **p_args) { r_ret = self<Array>(p_self).find(*p_args[0], *p_args[1]); }
};

_VariantCall::TypeFunc *_VariantCall::type_funcs = nullptr;
_VariantCall::ConstructFunc *_VariantCall::construct_funcs = nullptr;
_VariantCall::ConstantData *_VariantCall::constant_data = nullptr;

void _VariantCall::addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1, const Arg &p_argtype2, const Arg &p_argtype3, const Arg &p_argtype4, const Arg &p_argtype5) {
	FuncData funcdata;
	funcdata.func = p_func;
	funcdata.default_args = p_defaultarg;
	funcdata.return_type = p_return;

	const Arg *args[MAX_ARGS] = { &p_argtype1, &p_argtype2, &p_argtype3, &p_argtype4, &p_argtype5 };
	for (int i = 0; i < MAX_ARGS; i++) {
		if (!args[i]->name || String(args[i]->name) == "")
			break;
		funcdata.arg_types.push_back(args[i]->type);
		funcdata.arg_names.push_back(args[i]->name);
	}
	funcdata.arg_count = funcdata.arg_types.size();
	type_funcs[p_type].functions[p_name] = funcdata;
}

#define ADDFUNC0(m_vtype, m_ret, m_class, m_method, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg)
#define ADDFUNC1(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)))
#define ADDFUNC2(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)))

void register_variant_methods() {
	if (_VariantCall::type_funcs)
		return; // made once
	_VariantCall::type_funcs = memnew_arr(_VariantCall::TypeFunc, Variant::VARIANT_MAX);
	_VariantCall::construct_funcs = memnew_arr(_VariantCall::ConstructFunc, Variant::VARIANT_MAX);
	_VariantCall::constant_data = memnew_arr(_VariantCall::ConstantData, Variant::VARIANT_MAX);

	ADDFUNC0(STRING, INT, String, length, varray());
	ADDFUNC2(STRING, INT, String, find, STRING, "what", INT, "from", varray(0));
	ADDFUNC2(STRING, STRING, String, strip_edges, BOOL, "left", BOOL, "right", varray(true, true));
	ADDFUNC0(STRING, BOOL, String, empty, varray());

	ADDFUNC0(ARRAY, INT, Array, size, varray());
	ADDFUNC0(ARRAY, BOOL, Array, empty, varray());
	ADDFUNC1(ARRAY, NIL, Array, push_back, NIL, "value", varray());
	ADDFUNC2(ARRAY, INT, Array, find, NIL, "what", INT, "from", varray(0));
}

void unregister_variant_methods() {
	if (!_VariantCall::type_funcs)
		return;
	memdelete_arr(_VariantCall::type_funcs);
	memdelete_arr(_VariantCall::construct_funcs);
	memdelete_arr(_VariantCall::constant_data);
	_VariantCall::type_funcs = nullptr;
	_VariantCall::construct_funcs = nullptr;
	_VariantCall::constant_data = nullptr;
}

/* Calls. */

void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	Variant ret;
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		if (!obj) {
			r_error.error = CallError::CALL_ERROR_NULL_INSTANCE;
			return;
		}
		ret = obj->call(p_method, p_args, p_argcount, r_error);
	} else {
		r_error.error = CallError::CALL_OK;
		const _VariantCall::FuncData *fd = _VariantCall::find(type, p_method);
		if (!fd) {
			r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return;
		}
		fd->call(ret, *this, p_args, p_argcount, r_error);
	}
	if (r_error.error == CallError::CALL_OK && r_ret)
		*r_ret = ret;
}

Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	CallError error;
	Variant ret = call(p_method, args.ptrs, args.count, error);
	switch (error.error) {
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			String err = "Invalid type for argument #" + itos(error.argument) + ", expected '" + Variant::get_type_name(error.expected) + "'.";
			ERR_PRINTS(err);
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS: {
			String err = "Too many arguments for method '" + String(p_method) + "'";
			ERR_PRINTS(err);
		} break;
		case CallError::CALL_ERROR_METHOD_NOT_FOUND: {
			String err = "Invalid method '" + String(p_method) + "' for type '" + Variant::get_type_name(type) + "'.";
			ERR_PRINTS(err);
		} break;
		default: {
		}
	}
	return ret;
}

bool Variant::has_method(const StringName &p_method) const {
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		return obj && obj->has_method(p_method);
	}
	return _VariantCall::find(type, p_method) != nullptr;
}

void Variant::get_method_list(List<MethodInfo> *p_list) const {
	if (!_VariantCall::type_funcs)
		return;
	const Map<StringName, _VariantCall::FuncData> &functions = _VariantCall::type_funcs[type].functions;
	for (const Map<StringName, _VariantCall::FuncData>::Element *E = functions.front(); E; E = E->next()) {
		const _VariantCall::FuncData &fd = E->get();
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < fd.arg_types.size(); i++)
			mi.arguments.push_back(PropertyInfo(fd.arg_types[i], fd.arg_names[i]));
		mi.default_arguments = fd.default_args;
		mi.return_value.type = fd.return_type;
		p_list->push_back(mi);
	}
}

Vector<Variant::Type> Variant::get_method_argument_types(Variant::Type p_type, const StringName &p_method) {
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->arg_types : Vector<Variant::Type>();
}

Vector<StringName> Variant::get_method_argument_names(Variant::Type p_type, const StringName &p_method) {
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->arg_names : Vector<StringName>();
}

Vector<Variant> Variant::get_method_default_arguments(Variant::Type p_type, const StringName &p_method) {
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->default_args : Vector<Variant>();
}

Variant::Type Variant::get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return) {
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	if (!fd)
		return NIL;
	if (r_has_return)
		*r_has_return = fd->return_type != NIL;
	return fd->return_type;
}

/* Call-error texts. */

String Variant::get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const Variant::CallError &ce) {
	String err_text;

	switch (ce.error) {
		case CallError::CALL_OK:
			return "Call OK";
		case CallError::CALL_ERROR_METHOD_NOT_FOUND:
			err_text = "Method not found.";
			break;
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			// An index outside the arguments given names no value: read as Nil.
			Type arg_type = (p_argptrs && ce.argument >= 0 && ce.argument < p_argcount) ? p_argptrs[ce.argument]->get_type() : NIL;
			err_text = "Cannot convert argument " + itos(ce.argument + 1) + " from " + Variant::get_type_name(arg_type) + " to " + Variant::get_type_name(ce.expected) + ".";
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		case CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			err_text = "Method expected " + itos(ce.argument) + " arguments, but called with " + itos(p_argcount) + ".";
			break;
		case CallError::CALL_ERROR_NULL_INSTANCE:
			err_text = "Instance is null";
			break;
		default:
			break;
	}

	String class_name = p_base ? p_base->get_type() : String("null");
	if (p_base) {
		Ref<Script> script = p_base->get_script();
		if (script.is_valid() && script->get_path().is_resource_file())
			class_name += "(" + script->get_path().get_file() + ")";
	}
	return "'" + class_name + "::" + String(p_method) + "': " + err_text;
}

String Variant::get_construct_string() const {
	String text;
	VariantWriter::write_to_string(*this, text);
	return text;
}

void Variant::construct_from_string(const String &p_string, Variant &r_value, ObjectConstruct p_obj_construct, void *p_construct_ud) {
	(void)p_string;
	(void)p_obj_construct;
	(void)p_construct_ud;
	r_value = Variant();
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4, const Variant &p5) {
	VariantLeadingArgs leading(p1, p2, p3, p4, p5);
	Array args;
	for (int i = 0; i < leading.count; i++)
		args.push_back(*leading.ptrs[i]);

	bool error = false;
	String fmt = p_text.sprintf(args, &error);
	ERR_FAIL_COND_V(error, String());
	return fmt;
}
