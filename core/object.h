/* Object, the base of every engine class that scripts, files or the network
 * reach by name, and ObjectDB, the registry from instance ids to live objects.
 * Every object is registered from its constructor to its destructor; ids are
 * handed out from 2 upwards and name at most one object ever. memnew runs the
 * post-initialise step and memdelete the pre-delete step, which a PREDELETE
 * handler may refuse. The virtual slots keep their order in every class. */
#ifndef OBJECT_H
#define OBJECT_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/set.h"
#include "core/variant.h"
#include "core/vmap.h"

enum PropertyHint {
	PROPERTY_HINT_NONE,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
};

enum MethodFlags {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT)
	    : type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
};

struct MethodInfo {
	String name;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments;
	PropertyInfo return_value;
	uint32_t flags = METHOD_FLAG_NORMAL;
	int id = 0;

	MethodInfo() {}
	explicit MethodInfo(const String &p_name)
	    : name(p_name) {}
};

class ScriptInstance;

class Object {
public:
	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2,
		CONNECT_ONESHOT = 4,
	};

	struct Connection {
		Object *source = nullptr;
		StringName signal;
		Object *target = nullptr;
		StringName method;
		uint32_t flags = 0;
		Vector<Variant> binds;
	};

	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

private:
	friend void postinitialize_handler(Object *p_object);
	friend bool predelete_handler(Object *p_object);

	struct Signal {
		struct Target {
			uint32_t id = 0;
			StringName method;

			_FORCE_INLINE_ bool operator<(const Target &p_target) const { return (id == p_target.id) ? (method < p_target.method) : (id < p_target.id); }
		};

		struct Slot {
			Connection connection;
			List<Connection>::Element *target_entry = nullptr;
		};

		MethodInfo declaration;
		VMap<Target, Slot> slot_map;
	};

	HashMap<StringName, Signal, StringNameHasher> signal_map;
	List<Connection> connections;
	bool block_signals = false;
	int32_t deletion_allowed = 0;
	Set<Object *> change_receptors;
	uint32_t instance_ID = 0;
	bool can_translate = true;
	ScriptInstance *script_instance = nullptr;
	RefPtr script;
	Dictionary metadata;
	mutable StringName type_name_cache;
	const StringName *type_name_ptr = nullptr;
	bool queued_for_deletion = false;

	void _postinitialize();
	bool _predelete();

protected:
	virtual bool _use_builtin_script() const { return false; }
	virtual void _initialize_typev() {}
	virtual bool _setv(const StringName &p_name, const Variant &p_property) {
		(void)p_name;
		(void)p_property;
		return false;
	}
	virtual bool _getv(const StringName &p_name, Variant &r_property) const {
		(void)p_name;
		(void)r_property;
		return false;
	}
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const {
		(void)p_list;
		(void)p_reversed;
	}
	virtual void _notificationv(int p_notification, bool p_reversed) {
		(void)p_notification;
		(void)p_reversed;
	}
	virtual void _changed_callback(Object *p_changed, const char *p_prop) {
		(void)p_changed;
		(void)p_prop;
	}
	virtual const StringName *_get_type_namev() const;
	virtual void _validate_property(PropertyInfo &p_property) const { (void)p_property; }

public:
	static String get_type_static() { return "Object"; }
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}

	virtual String get_type() const { return "Object"; }
	virtual String get_save_type() const { return get_type(); }
	virtual bool is_type(const String &p_type) const { return p_type == "Object"; }
	virtual bool is_type_ptr(void *p_ptr) const { return p_ptr == get_type_ptr_static(); }

	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);

	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);

	virtual void get_translatable_strings(List<String> *p_strings) const;
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const;

	_FORCE_INLINE_ uint32_t get_instance_ID() const { return instance_ID; }
	const StringName &get_type_name() const { return type_name_ptr ? *type_name_ptr : *_get_type_namev(); }

	void notification(int p_notification, bool p_reversed = false);

	void set_block_signals(bool p_block) { block_signals = p_block; }
	bool is_blocking_signals() const { return block_signals; }
	void set_message_translation(bool p_enable) { can_translate = p_enable; }
	bool can_translate_messages() const { return can_translate; }
	bool is_queued_for_deletion() const { return queued_for_deletion; }

	void add_change_receptor(Object *p_receptor) { change_receptors.insert(p_receptor); }
	void remove_change_receptor(Object *p_receptor) { change_receptors.erase(p_receptor); }

	/* Called while handling NOTIFICATION_PREDELETE: the pending memdelete keeps the object. */
	void cancel_delete() { deletion_allowed = 0; }

	Object();
	virtual ~Object();
};

class ObjectDB {
	static HashMap<uint32_t, Object *> instances;
	static uint32_t instance_counter;

public:
	static uint32_t add_instance(Object *p_object);
	static void remove_instance(Object *p_object);
	static Object *get_instance(uint32_t p_instance_ID);
	static int get_object_count();
	static void debug_objects(void (*p_func)(Object *));
	static void cleanup();
};

#endif // OBJECT_H
