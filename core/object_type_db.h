/* ObjectTypeDB: the process-wide class database. Every class is registered
 * under its parent (a parent always first) by its one-time type
 * initialisation, carries the members it binds for itself and, when it can be
 * created by name, a creation function. Records never move once stored, so
 * parent links stay valid until cleanup, the last operation on the database.
 * Every operation, reader or writer, runs under the database's recursive
 * mutex, so a class registered late by its first instance never changes a
 * table under a reader on another thread. */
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

	struct TypeInfo {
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

	/* Registration at start-up, global lock held throughout. */
	template <class T>
	static void register_type() {
		_global_lock();
		T::initialize_type();
		TypeInfo *t = _set_creation_func(_scs_create(T::get_type_cstr_static()), &creator<T>);
		if (t)
			T::register_custom_data_to_otdb();
		_global_unlock();
		ERR_FAIL_COND(!t);
	}

	template <class T>
	static void register_create_type() {
		_global_lock();
		T::initialize_type();
		TypeInfo *t = _set_creation_func(_scs_create(T::get_type_cstr_static()), &_create_ptr_func<T>);
		if (t)
			T::register_custom_data_to_otdb();
		_global_unlock();
		ERR_FAIL_COND(!t);
	}

	/* In the class tree, but never created by name. */
	template <class T>
	static void register_abstract_type() {
		_global_lock();
		T::initialize_type();
		_global_unlock();
	}

	static void init();
	static void cleanup();

	/* Outside data that names a class must use the form with a base: a name
	 * outside the base's tree is refused before anything is constructed. */
	static Object *instance(const StringName &p_type);
	static Object *instance(const StringName &p_type, const StringName &p_base);
	static bool can_instance(const StringName &p_type);
	static bool type_exists(const StringName &p_type);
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
	static void get_resource_base_extensions(List<String> *p_extensions);
	static void get_extensions_for_type(const StringName &p_type, List<String> *p_extensions);

	/* The first binding of that name met from the class up to the root. */
	static MethodBind *get_method(StringName p_type, StringName p_method);
	/* The class's properties in registration order, then its ancestors' unless
	 * p_no_inheritance; each a copy passed through the validator when given. */
	static void get_property_list(StringName p_type, List<PropertyInfo> *p_list, bool p_no_inheritance = false, const Object *p_validator = nullptr);

private:
	static TypeNameHolder *type_name_holders;

	/* Sets the creation function of a registered class; null when it is missing. */
	static TypeInfo *_set_creation_func(const StringName &p_type, Object *(*p_func)());
	/* The record instance and is_type_enabled resolve a name to, aliases included. */
	static TypeInfo *_resolve_for_instance(const StringName &p_type);
};

#endif // OBJECT_TYPE_DB_H
