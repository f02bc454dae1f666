/* MethodBind: the record the class database keeps, and owns, for every method
 * a class exposes by name; the binders that wrap a member function of any
 * arity, returning or not, const or not; and the variable-argument binder.
 * A fixed-arity binding refuses one kind of argument, a float given for an
 * int parameter that no int holds (Variant::fits_int); otherwise missing ones
 * come from its defaults (stored last argument first) or are NIL, surplus ones
 * are ignored, and every value is converted to its parameter type. Binding numbers come
 * from one process-wide atomic counter. In debug builds `call` first checks
 * that the object is of the declaring class; `call_unchecked` is for callers
 * that found the binding through the object's own class chain. */
#ifndef METHOD_BIND_H
#define METHOD_BIND_H

#include <type_traits>
#include <utility>

#include "core/object.h"

#ifndef NDEBUG
#define METHOD_BIND_CHECKS_INSTANCE
#endif

class MethodBind {
	int method_id;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	StringName name;
	Vector<Variant> default_arguments;
	int default_argument_count = 0;
	int argument_count = 0;
	bool _const = false;
	bool _returns = false;

protected:
	static const Variant _nil;

	/* The value parameter p_arg takes when the caller gave only p_arg_count:
	 * the argument itself, else its stored default, else NIL. Read through a
	 * const view, so concurrent calls never copy the shared defaults. */
	_FORCE_INLINE_ const Variant &_argument(int p_arg, const Variant **p_args, int p_arg_count) const {
		if (p_arg < p_arg_count)
			return *p_args[p_arg];
		return _default_argument(p_arg);
	}
	_FORCE_INLINE_ const Variant &_default_argument(int p_arg) const {
		int k = argument_count - p_arg - 1;
		if (k < 0 || k >= default_argument_count)
			return _nil;
		return default_arguments.ptr()[k];
	}

	/* Reports a call on an object the binding cannot serve. */
	void _report_bad_instance(const Object *p_object, Variant::CallError &r_error) const;

	/* Whether p_object is a T the binding can serve; reported otherwise. */
	template <class T>
	_FORCE_INLINE_ bool _is_instance(Object *p_object, Variant::CallError &r_error) const {
		if (likely(p_object && p_object->template cast_to<T>()))
			return true;
		_report_bad_instance(p_object, r_error);
		return false;
	}

public:
	/* Set by the binders and by the class database as it registers them; a
	 * binding of a const member function is const (the visual script call
	 * node makes a pure data node of it). */
	void _set_const(bool p_const) { _const = p_const; }
	void _set_returns(bool p_returns) { _returns = p_returns; }
	void _set_argument_count(int p_count) { argument_count = p_count; }

	_FORCE_INLINE_ int get_method_id() const { return method_id; }
	_FORCE_INLINE_ uint32_t get_hint_flags() const { return hint_flags; }
	void set_hint_flags(uint32_t p_hint) { hint_flags = p_hint; }
	void set_name(const StringName &p_name) { name = p_name; }
	StringName get_name() const { return name; }
	_FORCE_INLINE_ int get_argument_count() const { return argument_count; }
	_FORCE_INLINE_ int get_default_argument_count() const { return default_argument_count; }
	_FORCE_INLINE_ bool has_return() const { return _returns; }
	_FORCE_INLINE_ bool is_const() const { return _const; }

	/* Entry 0 is the default of the last argument. */
	void set_default_arguments(const Vector<Variant> &p_defargs);
	Vector<Variant> get_default_arguments() const { return default_arguments; }
	/* The default of argument p_arg (counted from 0), NIL when it has none. */
	Variant get_default_argument(int p_arg) const { return _default_argument(p_arg); }

	/* The class whose method is bound; the binding is registered under it. */
	virtual String get_instance_type() const = 0;
	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
	/* p_object is known to be of the declaring class: no check in any build. */
	virtual Variant call_unchecked(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
		return call(p_object, p_args, p_arg_count, r_error);
	}
	virtual bool is_vararg() const { return false; }

	MethodBind();
	virtual ~MethodBind();
};

/* How a parameter of type P (without reference and cv) is read from a value. */
template <class P, class = void>
struct VariantCaster {
	// Types with a constructor from a value of their own (Ref<T> and the like).
	static _FORCE_INLINE_ P cast(const Variant &p_variant) { return P(p_variant); }
};

template <class P, class = void>
struct _HasVariantOperator : std::false_type {};
template <class P>
struct _HasVariantOperator<P, std::void_t<decltype(std::declval<const Variant &>().operator P())>> : std::true_type {};

/* Every other type the value converts to by its own operator. */
template <class P>
struct VariantCaster<P, std::enable_if_t<_HasVariantOperator<P>::value && !std::is_enum<P>::value && !std::is_pointer<P>::value>> {
	static _FORCE_INLINE_ P cast(const Variant &p_variant) { return p_variant.operator P(); }
};

template <>
struct VariantCaster<Variant> {
	static _FORCE_INLINE_ const Variant &cast(const Variant &p_variant) { return p_variant; }
};

template <class E, class = void>
struct _EnumHasFixedType : std::false_type {};
template <class E>
struct _EnumHasFixedType<E, std::void_t<decltype(E{ std::declval<std::underlying_type_t<E>>() })>> : std::true_type {};

/* Enumerations take the int conversion. A caller may pass any integer, so a
 * bound enumeration needs a fixed underlying type: every int is then a value
 * of it, and the called method checks the range it accepts. */
template <class E>
struct VariantCaster<E, std::enable_if_t<std::is_enum<E>::value>> {
	static_assert(_EnumHasFixedType<E>::value, "a bound enumeration parameter needs a fixed underlying type (enum E : int)");
	static _FORCE_INLINE_ E cast(const Variant &p_variant) { return static_cast<E>(p_variant.operator int()); }
};

/* Pointers to objects: the held object, cast to the parameter's class (null
 * when it is not one); no count is taken. */
template <class T>
struct VariantCaster<T *, std::enable_if_t<std::is_base_of<Object, std::remove_cv_t<T>>::value>> {
	static _FORCE_INLINE_ T *cast(const Variant &p_variant) {
		Object *object = p_variant.operator Object *();
		if (std::is_same<std::remove_cv_t<T>, Object>::value || !object)
			return static_cast<T *>(object);
		return object->cast_to<std::remove_cv_t<T>>();
	}
};

/* How a result of type R becomes a value. */
template <class R, class = void>
struct VariantReturn {
	template <class V>
	static _FORCE_INLINE_ Variant make(V &&p_value) { return Variant(std::forward<V>(p_value)); }
};

template <class R>
struct VariantReturn<R, std::enable_if_t<std::is_enum<R>::value>> {
	static _FORCE_INLINE_ Variant make(R p_value) { return Variant((int)p_value); }
};

/* A plain object pointer: the value holds no count, even on a Reference. */
template <class T>
struct VariantReturn<T *, std::enable_if_t<std::is_base_of<Object, std::remove_cv_t<T>>::value>> {
	static _FORCE_INLINE_ Variant make(T *p_value) { return Variant(static_cast<const Object *>(p_value)); }
};

template <class P>
using _VariantCasterOf = VariantCaster<std::remove_cv_t<std::remove_reference_t<P>>>;

/* Whether a parameter of type P takes an int (an enumeration does), one
 * wider than 32 bits, and an unsigned one of 32 bits. */
template <class P>
struct _IntParameter {
	typedef std::remove_cv_t<std::remove_reference_t<P>> T;
	static constexpr bool value = (std::is_integral<T>::value && !std::is_same<T, bool>::value) || std::is_enum<T>::value;
	static constexpr bool wide = value && sizeof(T) > 4;
	static constexpr bool unsigned32 = value && std::is_unsigned<T>::value && sizeof(T) == 4;
};

/* Whether a parameter of type P is an int or a byte array, which an Array
 * converts to element by element. */
template <class P>
struct _IntArrayParameter {
	typedef std::remove_cv_t<std::remove_reference_t<P>> T;
	static constexpr bool value = std::is_same<T, DVector<int>>::value || std::is_same<T, DVector<uint8_t>>::value;
};

/* Whether argument I, given for a parameter of type P, may be converted: not
 * a float that no int holds when P takes an int, nor an Array with one for
 * an int or a byte array. Otherwise r_error names it. */
template <class P, size_t I>
_FORCE_INLINE_ bool _argument_fits(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
	if constexpr (_IntArrayParameter<P>::value) {
		if ((int)I >= p_arg_count || likely(p_args[I]->get_type() != Variant::ARRAY) || p_args[I]->elements_fit_int())
			return true;
		Variant::refuse_int_argument(I, r_error);
		r_error.expected = std::is_same<typename _IntArrayParameter<P>::T, DVector<int>>::value ? Variant::INT_ARRAY : Variant::RAW_ARRAY;
		return false;
	} else if constexpr (!_IntParameter<P>::value) {
		return true;
	} else {
		if ((int)I >= p_arg_count || likely(p_args[I]->get_type() != Variant::REAL) || (_IntParameter<P>::unsigned32 ? p_args[I]->fits_uint32() : p_args[I]->fits_int(_IntParameter<P>::wide)))
			return true;
		return Variant::refuse_int_argument(I, r_error);
	}
}

/* The fixed-arity family: one class per declaring class T, result R (void
 * for none), constness and parameter list. */
template <class T, class R, bool CONST, class... P>
class MethodBindFixed : public MethodBind {
public:
	typedef std::conditional_t<CONST, R (T::*)(P...) const, R (T::*)(P...)> Method;

	StringName type_name;
	Method method = nullptr;

private:
	template <size_t... I>
	_FORCE_INLINE_ Variant _invoke(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error, std::index_sequence<I...>) {
		r_error.error = Variant::CallError::CALL_OK;
		// A float that no int holds is refused, never cut: the method is not
		// called, so nothing is changed, written or sent.
		if (unlikely(!(_argument_fits<P, I>(p_args, p_arg_count, r_error) && ...)))
			return Variant();
		T *instance = static_cast<T *>(p_object);
		(void)p_args;
		(void)p_arg_count;
		if constexpr (std::is_void<R>::value) {
			(instance->*method)(_VariantCasterOf<P>::cast(_argument(I, p_args, p_arg_count))...);
			return Variant();
		} else {
			return VariantReturn<std::remove_cv_t<std::remove_reference_t<R>>>::make((instance->*method)(_VariantCasterOf<P>::cast(_argument(I, p_args, p_arg_count))...));
		}
	}

public:
	String get_instance_type() const override { return type_name; }

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
#ifdef METHOD_BIND_CHECKS_INSTANCE
		if (unlikely(!_is_instance<T>(p_object, r_error)))
			return Variant();
#endif
		return _invoke(p_object, p_args, p_arg_count, r_error, std::index_sequence_for<P...>());
	}

	Variant call_unchecked(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		return _invoke(p_object, p_args, p_arg_count, r_error, std::index_sequence_for<P...>());
	}

	explicit MethodBindFixed(Method p_method) {
		_set_argument_count(sizeof...(P));
		_set_returns(!std::is_void<R>::value);
		_set_const(CONST);
		method = p_method;
		type_name = _scs_create(T::get_type_cstr_static());
	}
};

/* A new binding of p_method, owned by the caller (in practice handed to the
 * class database, which owns it from then on). */
template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	typedef MethodBindFixed<T, R, false, P...> Bind;
	return memnew(Bind(p_method));
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	typedef MethodBindFixed<T, R, true, P...> Bind;
	return memnew(Bind(p_method));
}

/* A method that takes the argument array itself and reports its own call
 * errors; the binding passes everything through untouched. */
template <class T>
class MethodBindVarArg : public MethodBind {
public:
	typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

	NativeCall call_method = nullptr;

	String get_instance_type() const override { return T::get_type_static(); }

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
#ifdef METHOD_BIND_CHECKS_INSTANCE
		if (unlikely(!_is_instance<T>(p_object, r_error)))
			return Variant();
#endif
		return (static_cast<T *>(p_object)->*call_method)(p_args, p_arg_count, r_error);
	}

	Variant call_unchecked(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		return (static_cast<T *>(p_object)->*call_method)(p_args, p_arg_count, r_error);
	}

	bool is_vararg() const override {
		return true;
	}

	virtual Variant::Type _gen_argument_type(int p_arg) const {
		(void)p_arg;
		return Variant::NIL;
	}
	virtual bool is_const() const {
		return false;
	}

	void set_method(NativeCall p_method) {
		call_method = p_method;
	}

	MethodBindVarArg() {
		_set_returns(true);
	}
};

template <class T>
MethodBind *ObjectTypeDB::bind_vararg_method(uint32_t p_flags, StringName p_name, Variant (T::*p_method)(const Variant **, int, Variant::CallError &), const MethodInfo &p_info, const Vector<Variant> &p_default_args) {
	(void)p_flags; // every binding already holds METHOD_FLAGS_DEFAULT
	MutexLock<Mutex> guard(_global_mutex);
	MethodBindVarArg<T> *bind = memnew(MethodBindVarArg<T>);
	bind->set_method(p_method);
	bind->_set_argument_count(p_info.arguments.size());
	return _register_vararg(bind, p_name, p_default_args);
}

#endif // METHOD_BIND_H
