/* ObjectTypeDB: the process-wide class database. Every class is registered
 * under its parent (a parent always first) by its one-time type
 * initialisation, carries the members it binds for itself and, when it can be
 * created by name, a creation function. Records never move once stored, so
 * parent links stay valid until cleanup, the last operation on the database.
 * Operations by class name run under the database's recursive mutex, so a
 * class registered late by its first instance never changes a table under a
 * reader on another thread. Calls and property access on an object walk the
 * class records the object copied at creation, unlocked: a class binds its
 * members during its registration, before its first object exists. */
#ifndef OBJECT_TYPE_DB_H
#define OBJECT_TYPE_DB_H

#include "core/object.h"
#include "core/os/mutex.h"

class MethodBind;

class ObjectTypeDB {
public:
	enum APIType {
		API_CORE, // registered during start-up
		API_EDITOR, // given to no class of this build
		API_NONE // registered after start-up; also the answer for an unknown class
	};

	struct PropertySetGet {
		int index = -1;
		StringName setter;
		StringName getter;
		MethodBind *setter_bind = nullptr;
		MethodBind *getter_bind = nullptr;
		Variant::Type type = Variant::NIL;
	};

	struct TypeInfo : ObjectTypeRecord {
		APIType api = API_NONE;
		TypeInfo *inherits_ptr = nullptr;
		HashMap<StringName, MethodBind *, StringNameHasher> method_map;
		HashMap<StringName, int, StringNameHasher> constant_map;
		HashMap<StringName, MethodInfo, StringNameHasher> signal_map;
		List<PropertyInfo> property_list;
		HashMap<StringName, PropertySetGet, StringNameHasher> property_setget;
		StringName inherits;
		StringName name;
		bool disabled = false;
		Object *(*creation_func)() = nullptr;
	};

	template <class T>
	static Object *creator() {
		return memnew(T);
	}

	/* The class's own factory; null when the platform installed none. */
	template <class T>
	static Object *_create_ptr_func() {
		return T::create();
	}

	static HashMap<StringName, TypeInfo, StringNameHasher> types;
	static HashMap<StringName, StringName, StringNameHasher> resource_base_extensions;
	static HashMap<StringName, StringName, StringNameHasher> compat_types;
	static APIType current_api;
	static Mutex *lock;

	/* A parent must be registered first; the first record of a name stays. */
	static void _add_type2(const StringName &p_type, const StringName &p_inherits);

	template <class T>
	static void _add_type() {
		_add_type2(_scs_create(T::get_type_cstr_static()), _scs_create(T::get_parent_type_cstr_static()));
	}

	/* Fills a class's name holder; during its type initialisation only. */
	static void _hold_type_name(TypeNameHolder &p_holder, const char *p_name);

	/* Around a class's first type initialisation: the global lock, then the
	 * database's, the order registration through the templates takes too. */
	static void _begin_type_initialization();
	static void _end_type_initialization();

	/* Registration at start-up. */
	template <class T>
	static void register_type() {
		TypeInfo *t = _register_creatable<T>(&creator<T>);
		ERR_FAIL_COND(!t);
	}

	template <class T>
	static void register_create_type() {
		TypeInfo *t = _register_creatable<T>(&_create_ptr_func<T>);
		ERR_FAIL_COND(!t);
	}

	/* In the class tree, but never created by name. */
	template <class T>
	static void register_abstract_type() {
		MutexLock<Mutex> guard(_global_mutex);
		T::initialize_type();
	}

	static void init();
	static void cleanup();

	/* Outside data that names a class must use the form with a base: a name
	 * outside the base's tree is refused before anything is constructed. */
	static Object *instance(const StringName &p_type);
	static Object *instance(const StringName &p_type, const StringName &p_base);
	static bool can_instance(const StringName &p_type);
	static bool type_exists(const StringName &p_type);
	/* The registered class instance(p_type) turns to: the name's own, or the
	 * target of its alias when the name is not creatable; an empty name when
	 * there is neither. What a loader asks of a stored class name before it
	 * creates anything. */
	static StringName resolve_type(const StringName &p_type);
	static StringName type_inherits_from(const StringName &p_type);
	static bool is_type(const StringName &p_type, const StringName &p_inherits);
	static void get_inheriters_from(const StringName &p_type, List<StringName> *p_types);
	/* Ordered by name identity: stable within a run, not alphabetical. */
	static void get_type_list(List<StringName> *p_types);
	static StringName get_category(const StringName &p_node);

	static void set_current_api(APIType p_api);
	static APIType get_current_api();
	static APIType get_api_type(const StringName &p_type);
	static uint64_t get_api_hash(APIType p_api);

	static void add_compatibility_type(const StringName &p_type, const StringName &p_fallback);
	static void set_type_enabled(StringName p_type, bool p_enable);
	static bool is_type_enabled(StringName p_type);

	static void add_resource_base_extension(const StringName &p_extension, const StringName &p_type);
	/* For a module going down: its classes stay known, its files do not. */
	static void remove_resource_base_extension(const StringName &p_extension);
	static void get_resource_base_extensions(List<String> *p_extensions);
	/* Whether a class claimed p_extension: the binary and XML loaders read
	 * files by the extensions claimed, and by no other. */
	static bool is_resource_base_extension(const StringName &p_extension);
	static void get_extensions_for_type(const StringName &p_type, List<String> *p_extensions);

	/* Methods. The text is a static string: the name, optionally followed by
	 * ':' and the returned class, which is not kept. Defaults are given for
	 * the trailing arguments in argument order. */
	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_text, const Variant **p_defs, int p_defcount);

	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method) {
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, nullptr, 0);
	}
	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method, const Variant &p_def1) {
		const Variant *defs[1] = { &p_def1 };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, defs, 1);
	}
	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method, const Variant &p_def1, const Variant &p_def2) {
		const Variant *defs[2] = { &p_def1, &p_def2 };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, defs, 2);
	}
	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method, const Variant &p_def1, const Variant &p_def2, const Variant &p_def3) {
		const Variant *defs[3] = { &p_def1, &p_def2, &p_def3 };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, defs, 3);
	}
	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method, const Variant &p_def1, const Variant &p_def2, const Variant &p_def3, const Variant &p_def4) {
		const Variant *defs[4] = { &p_def1, &p_def2, &p_def3, &p_def4 };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, defs, 4);
	}
	template <class M>
	static MethodBind *bind_method(const char *p_text, M p_method, const Variant &p_def1, const Variant &p_def2, const Variant &p_def3, const Variant &p_def4, const Variant &p_def5) {
		const Variant *defs[5] = { &p_def1, &p_def2, &p_def3, &p_def4, &p_def5 };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_text, defs, 5);
	}

	/* A method taking the argument array itself; p_info lists the declared
	 * arguments. Runs under the global lock. Defined with the binders. */
	template <class T>
	static MethodBind *bind_vararg_method(uint32_t p_flags, StringName p_name, Variant (T::*p_method)(const Variant **, int, Variant::CallError &), const MethodInfo &p_info = MethodInfo(), const Vector<Variant> &p_default_args = Vector<Variant>());

	/* The first binding of that name met from the class up to the root. */
	static MethodBind *get_method(StringName p_type, StringName p_method);
	static bool has_method(StringName p_type, StringName p_method, bool p_no_inheritance = false);
	/* One entry per binding, carrying its name only; disabled classes add none. */
	static void get_method_list(StringName p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);
	static void set_method_flags(StringName p_type, StringName p_method, int p_flags);
	/* Only checks that the class exists: virtual methods are not recorded. */
	static void add_virtual_method(const StringName &p_type, const MethodInfo &p_method, bool p_virtual = true);
	static void get_virtual_methods(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);

	/* The binding an object's own class chain answers for p_method. It reads
	 * the object's class record without the database mutex: a class's methods
	 * are bound during its registration, which ends before its first object
	 * exists. */
	static _FORCE_INLINE_ MethodBind *get_method_of(const Object *p_object, const StringName &p_method) {
		const TypeInfo *ti = static_cast<const TypeInfo *>(p_object->type_record);
		if (unlikely(!ti))
			return get_method(p_object->get_type_name(), p_method);
		for (; ti; ti = ti->inherits_ptr) {
			if (MethodBind *const *method = ti->method_map.getptr(p_method))
				return *method;
		}
		return nullptr;
	}

	/* Integer constants: the first value of a name stays. */
	static void bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant);
	static int get_integer_constant(const StringName &p_type, const StringName &p_name, bool *r_success = nullptr);
	static void get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance = false);

	/* Signals: a second declaration of a name replaces the first. */
	static void add_signal(StringName p_type, const MethodInfo &p_signal);
	static bool has_signal(StringName p_type, StringName p_signal);
	static bool get_signal(StringName p_type, StringName p_signal, MethodInfo *r_signal);
	static void get_signal_list(StringName p_type, List<MethodInfo> *p_signals, bool p_no_inheritance = false);

	/* Properties, served by a setter and getter bound by name; p_index >= 0
	 * makes one pair serve several properties told apart by that index. */
	static void add_property(StringName p_type, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	/* The class's properties in registration order, then its ancestors' unless
	 * p_no_inheritance; each a copy passed through the validator when given. */
	static void get_property_list(StringName p_type, List<PropertyInfo> *p_list, bool p_no_inheritance = false, const Object *p_validator = nullptr);
	/* True when the object's class chain has the property; r_valid then tells
	 * whether the setter answered CALL_OK (false when it has no setter). */
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid = nullptr);
	/* The record set_property finds for p_property along the object's class
	 * chain, null when none has it. Records live as long as the database, so
	 * a caller setting the same property on many objects of one class may
	 * find it once and set it with set_property_with. */
	static const PropertySetGet *get_property_setget_of(const Object *p_object, const StringName &p_property);
	/* The object's class record, null until its class is known: a key for a
	 * caller keeping the record get_property_setget_of found per class. */
	static _FORCE_INLINE_ const ObjectTypeRecord *get_record_of(const Object *p_object) { return p_object->type_record; }
	/* What set_property does once it has found p_setget. */
	static void set_property_with(Object *p_object, const PropertySetGet &p_setget, const Variant &p_value, bool *r_valid = nullptr);
	/* True when the chain has the property or an integer constant of that name. */
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	static Variant::Type get_property_type(const StringName &p_type, const StringName &p_property, bool *r_is_valid = nullptr);
	static bool get_setter_and_type_for_property(const StringName &p_type, const StringName &p_property, StringName &r_class, StringName &r_setter);

private:
	static TypeNameHolder *type_name_holders;

	/* Sets the creation function of a registered class; null when it is missing. */
	static TypeInfo *_set_creation_func(const StringName &p_type, Object *(*p_func)());
	/* The record of T with p_func as its creator, null when it cannot be made;
	 * the global lock is held throughout. */
	template <class T>
	static TypeInfo *_register_creatable(Object *(*p_func)()) {
		MutexLock<Mutex> guard(_global_mutex);
		T::initialize_type();
		TypeInfo *t = _set_creation_func(_scs_create(T::get_type_cstr_static()), p_func);
		if (t)
			T::register_custom_data_to_otdb();
		return t;
	}

	/* The record instance and is_type_enabled resolve a name to, aliases included. */
	static TypeInfo *_resolve_for_instance(const StringName &p_type);

	/* The object's class record for the walks of property access: the one it
	 * holds, or the one of its class name. */
	static const TypeInfo *_record_of(const Object *p_object);

public:
	/* The registration tail of bind_vararg_method, under the global lock. */
	static MethodBind *_register_vararg(MethodBind *p_bind, const StringName &p_name, const Vector<Variant> &p_default_args);
};

/* Registers an integer constant of the class whose _bind_methods runs, under
 * the constant's own name. */
#define BIND_CONSTANT(m_constant) ObjectTypeDB::bind_integer_constant(get_type_static(), #m_constant, m_constant)

// The binders: every class that binds its methods needs them.
#include "core/method_bind.h"

#endif // OBJECT_TYPE_DB_H
