/* Object, the base of every engine class that scripts, files or the network
 * reach by name; ObjectDB, the registry from instance ids to live objects; the
 * property and method descriptions; and OBJ_TYPE, the registration macro every
 * class carries. Every object is registered from its constructor to its
 * destructor (or to its retirement by a class that reuses it, see _retire);
 * ids are handed out from 2 upwards and name at most one live
 * object. memnew runs the post-initialise step and memdelete the pre-delete
 * step, which a PREDELETE handler may refuse; the deletion of an object an
 * engine frame is using (ObjectBusy) waits until that frame has ended. The
 * virtual slots keep their order in every class. */
#ifndef OBJECT_H
#define OBJECT_H

#include <atomic>
#include <type_traits>

#include "core/hash_map.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/set.h"
#include "core/variant.h"
#include "core/vmap.h"

enum PropertyHint {
	PROPERTY_HINT_NONE, // no hint
	PROPERTY_HINT_RANGE, // "min,max[,step]"
	PROPERTY_HINT_EXP_RANGE,
	PROPERTY_HINT_ENUM, // "name0,name1,...": the value is the index
	PROPERTY_HINT_EXP_EASING,
	PROPERTY_HINT_LENGTH,
	PROPERTY_HINT_FRAME_INDEX, // an int frame index of a sprite
	PROPERTY_HINT_KEY_ACCEL,
	PROPERTY_HINT_FLAGS,
	PROPERTY_HINT_ALL_FLAGS,
	PROPERTY_HINT_FILE, // "*.png,*.webp"
	PROPERTY_HINT_DIR,
	PROPERTY_HINT_GLOBAL_FILE,
	PROPERTY_HINT_GLOBAL_DIR,
	PROPERTY_HINT_RESOURCE_TYPE, // the resource class name
	PROPERTY_HINT_MULTILINE_TEXT,
	PROPERTY_HINT_COLOR_NO_ALPHA,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSY,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS,
	PROPERTY_HINT_OBJECT_ID, // an int value naming an object instance
	PROPERTY_HINT_TYPE_NAME = 20, // a base class name; the String value holds a class name
	PROPERTY_HINT_NODE_PATH,
	PROPERTY_HINT_METHOD_OF_VALUE_TYPE, // a value type name
	PROPERTY_HINT_METHOD_OF_CLASS, // a class name
	PROPERTY_HINT_METHOD_OF_OBJECT, // the decimal instance id of an object
	PROPERTY_HINT_METHOD_OF_SCRIPT_OBJECT, // the decimal instance id of a script
	PROPERTY_HINT_PROPERTY_OF_VALUE_TYPE, // as the method hints above
	PROPERTY_HINT_PROPERTY_OF_CLASS,
	PROPERTY_HINT_PROPERTY_OF_OBJECT,
	PROPERTY_HINT_PROPERTY_OF_SCRIPT_OBJECT,
	PROPERTY_HINT_MAX,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_EDITOR_HELPER = 8,
	PROPERTY_USAGE_CHECKABLE = 16,
	PROPERTY_USAGE_CHECKED = 32,
	PROPERTY_USAGE_INTERNATIONALIZED = 64,
	PROPERTY_USAGE_BUNDLE = 128,
	PROPERTY_USAGE_CATEGORY = 256,
	PROPERTY_USAGE_STORE_IF_NONZERO = 512,
	PROPERTY_USAGE_STORE_IF_NONONE = 1024,
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
	PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
	PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,

	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_DEFAULT_INTL = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED,
	PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

enum MethodFlags {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_NOSCRIPT = 4,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_REVERSE = 16,
	METHOD_FLAG_VIRTUAL = 32,
	METHOD_FLAG_FROM_SCRIPT = 64,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	/* Keys "name", "type", "hint", "hint_string", "usage", inserted in that order. */
	operator Dictionary() const;
	/* Absent keys keep the defaults; a type outside the Variant types reads as NIL. */
	static PropertyInfo from_dict(const Dictionary &p_dict);

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT)
	    : type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
};

/* The Dictionary form of every element, in list order. */
Array convert_property_list(const List<PropertyInfo> *p_list);

struct MethodInfo {
	String name;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments;
	PropertyInfo return_value;
	uint32_t flags = METHOD_FLAG_NORMAL;
	int id = 0;

	/* Keys "name", "args", "default_args", "flags", "id", "return", in that order. */
	operator Dictionary() const;
	/* "id" is not read back: the result's id is 0. */
	static MethodInfo from_dict(const Dictionary &p_dict);

	MethodInfo() {}
	explicit MethodInfo(Variant::Type p_ret);
	explicit MethodInfo(const String &p_name);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5);
	MethodInfo(Variant::Type p_ret, const String &p_name);
	MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1);
	MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2);
	MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3);
	MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4);
	MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5);
};

/* The registration members of class m_type, whose direct parent is m_inherits.
 * A level's handler (_set, _get, _get_property_list, _notification) takes part
 * in a chain only when the class declares it itself: an inherited one compares
 * equal to the parent's and is skipped, so it runs once, at its own level.
 * Handlers are declared protected. Writes go from the most basic class down,
 * reads from the most derived class up. The first initialize_type of a class
 * runs under the registration locks, so racing first instances register it
 * once; later calls read one flag. */
#define OBJ_TYPE(m_type, m_inherits)                                                                                             \
public:                                                                                                                          \
	virtual String get_type() const override {                                                                                   \
		return String(#m_type);                                                                                                  \
	}                                                                                                                            \
	static String get_type_static() {                                                                                            \
		return String(#m_type);                                                                                                  \
	}                                                                                                                            \
	static String get_parent_type_static() {                                                                                     \
		return m_inherits::get_type_static();                                                                                    \
	}                                                                                                                            \
	static const char *get_type_cstr_static() {                                                                                  \
		return #m_type;                                                                                                          \
	}                                                                                                                            \
	static const char *get_parent_type_cstr_static() {                                                                           \
		return m_inherits::get_type_cstr_static();                                                                               \
	}                                                                                                                            \
	static void get_inheritance_list_static(List<String> *p_inheritance_list) {                                                  \
		m_inherits::get_inheritance_list_static(p_inheritance_list);                                                             \
		p_inheritance_list->push_back(String(#m_type));                                                                          \
	}                                                                                                                            \
	virtual bool is_type(const String &p_type) const override {                                                                  \
		return (p_type == #m_type) ? true : m_inherits::is_type(p_type);                                                         \
	}                                                                                                                            \
	static void *get_type_ptr_static() {                                                                                         \
		static int ptr;                                                                                                          \
		return &ptr;                                                                                                             \
	}                                                                                                                            \
	virtual bool is_type_ptr(void *p_ptr) const override {                                                                       \
		return (p_ptr == get_type_ptr_static()) ? true : m_inherits::is_type_ptr(p_ptr);                                         \
	}                                                                                                                            \
	static void get_valid_parents_static(List<String> *p_parents) {                                                              \
		if (m_type::_get_valid_parents_static != m_inherits::_get_valid_parents_static)                                          \
			m_type::_get_valid_parents_static(p_parents);                                                                        \
		m_inherits::get_valid_parents_static(p_parents);                                                                         \
	}                                                                                                                            \
	static void initialize_type() {                                                                                              \
		static std::atomic<bool> initialized{ false };                                                                           \
		if (initialized.load(std::memory_order_acquire))                                                                         \
			return;                                                                                                              \
		ObjectTypeDB::_begin_type_initialization();                                                                              \
		if (!initialized.load(std::memory_order_relaxed)) {                                                                      \
			m_inherits::initialize_type();                                                                                       \
			ObjectTypeDB::_add_type<m_type>();                                                                                   \
			_get_type_name_holder().plain_call = std::is_same<decltype(_call_owner(&m_type::call)), Object *>::value;            \
			ObjectTypeDB::_hold_type_name(_get_type_name_holder(), #m_type);                                                     \
			if (m_type::_get_bind_methods() != m_inherits::_get_bind_methods())                                                  \
				m_type::_bind_methods();                                                                                         \
			initialized.store(true, std::memory_order_release);                                                                  \
		}                                                                                                                        \
		ObjectTypeDB::_end_type_initialization();                                                                                \
	}                                                                                                                            \
                                                                                                                                 \
protected:                                                                                                                       \
	virtual const StringName *_get_type_namev() const override {                                                                 \
		return _cache_type_name(_get_type_name_holder(), #m_type);                                                               \
	}                                                                                                                            \
	static TypeNameHolder &_get_type_name_holder() {                                                                             \
		static TypeNameHolder holder;                                                                                            \
		return holder;                                                                                                           \
	}                                                                                                                            \
	_FORCE_INLINE_ static void (*_get_bind_methods())() {                                                                        \
		return &m_type::_bind_methods;                                                                                           \
	}                                                                                                                            \
	virtual void _initialize_typev() override {                                                                                  \
		initialize_type();                                                                                                       \
	}                                                                                                                            \
	_FORCE_INLINE_ static bool (Object::*_get_set())(const StringName &p_name, const Variant &p_property) {                      \
		return (bool(Object::*)(const StringName &, const Variant &)) & m_type::_set;                                            \
	}                                                                                                                            \
	virtual bool _setv(const StringName &p_name, const Variant &p_property) override {                                           \
		if (m_inherits::_setv(p_name, p_property))                                                                               \
			return true;                                                                                                         \
		if (m_type::_get_set() != m_inherits::_get_set())                                                                        \
			return _set(p_name, p_property);                                                                                     \
		return false;                                                                                                            \
	}                                                                                                                            \
	_FORCE_INLINE_ static bool (Object::*_get_get())(const StringName &p_name, Variant &r_ret) const {                           \
		return (bool(Object::*)(const StringName &, Variant &) const) & m_type::_get;                                            \
	}                                                                                                                            \
	virtual bool _getv(const StringName &p_name, Variant &r_ret) const override {                                                \
		if (m_type::_get_get() != m_inherits::_get_get()) {                                                                      \
			if (_get(p_name, r_ret))                                                                                             \
				return true;                                                                                                     \
		}                                                                                                                        \
		return m_inherits::_getv(p_name, r_ret);                                                                                 \
	}                                                                                                                            \
	_FORCE_INLINE_ static void (Object::*_get_get_property_list())(List<PropertyInfo> * p_list) const {                          \
		return (void(Object::*)(List<PropertyInfo> *) const) & m_type::_get_property_list;                                       \
	}                                                                                                                            \
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {                               \
		if (!p_reversed)                                                                                                         \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                                 \
		p_list->push_back(PropertyInfo(Variant::NIL, get_type_static(), PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY)); \
		ObjectTypeDB::get_property_list(_type_name_of(_get_type_name_holder(), #m_type), p_list, true, this);                    \
		if (m_type::_get_get_property_list() != m_inherits::_get_get_property_list())                                            \
			_get_property_list(p_list);                                                                                          \
		if (p_reversed)                                                                                                          \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                                 \
	}                                                                                                                            \
	_FORCE_INLINE_ static void (Object::*_get_notification())(int) {                                                             \
		return (void(Object::*)(int)) & m_type::_notification;                                                                   \
	}                                                                                                                            \
	virtual void _notificationv(int p_notification, bool p_reversed) override {                                                  \
		if (!p_reversed)                                                                                                         \
			m_inherits::_notificationv(p_notification, p_reversed);                                                              \
		if (m_type::_get_notification() != m_inherits::_get_notification())                                                      \
			_notification(p_notification);                                                                                       \
		if (p_reversed)                                                                                                          \
			m_inherits::_notificationv(p_notification, p_reversed);                                                              \
	}                                                                                                                            \
                                                                                                                                 \
private:

class ScriptInstance;
class ObjectTypeDB;
class MethodBind;

/* The class database's record of one class, opaque to objects. */
struct ObjectTypeRecord {};

/* A class's interned name and class record, filled once by its type
 * initialisation, so that a new object copies them instead of looking them
 * up. The class database empties every holder at its cleanup; an empty holder
 * makes objects intern the text themselves and look their methods up by name. */
struct TypeNameHolder {
	StringName name;
	const ObjectTypeRecord *record = nullptr;
	/* Whether the class keeps Object's call (no class of its chain overrides
	 * it), so a caller may reach a bound method directly. */
	bool plain_call = true;
	std::atomic<bool> ready{ false }; // set last, read first: the fields are complete once it is seen
	TypeNameHolder *next = nullptr;
};

/* The argument pointers of one call: the given arguments followed by values
 * of the caller's (a connection's binds, the values a queued message
 * carries). Short lists stay inside the object; the values are not copied. */
class CallArgumentList {
	enum {
		INLINE_ARGS = 16
	};
	const Variant *inline_ptrs[INLINE_ARGS];
	const Variant **ptrs = inline_ptrs;
	int count = 0;

public:
	/* False, with an empty list, when a long list cannot be allocated. */
	bool build(const Variant **p_args, int p_argcount, const Variant *p_values, int p_value_count);
	_FORCE_INLINE_ const Variant **get() const { return ptrs; }
	_FORCE_INLINE_ int size() const { return count; }

	CallArgumentList() {}
	CallArgumentList(const CallArgumentList &) = delete;
	void operator=(const CallArgumentList &) = delete;
	~CallArgumentList();
};

/* An object's metadata. The Dictionary record is made on the first write (or
 * when the whole record is asked for), so an object that never has metadata
 * allocates none; until then it reads as an empty dictionary. Every write of
 * any object's metadata counts in writes(), so that what is read from many
 * objects' metadata can be kept until the count moves. */
class ObjectMetadata {
	alignas(Dictionary) mutable unsigned char storage[sizeof(Dictionary)];
	mutable bool made = false;
	static std::atomic<uint32_t> write_count;

	_FORCE_INLINE_ Dictionary *_dict() const { return reinterpret_cast<Dictionary *>(storage); }

public:
	static uint32_t writes() { return write_count.load(std::memory_order_relaxed); }
	/* A record handed out to be written by whoever holds it counts too. */
	static void written() { write_count.fetch_add(1, std::memory_order_relaxed); }

	/* The record itself, made when missing. */
	Dictionary &record() const {
		if (!made) {
			memnew_placement(storage, Dictionary);
			made = true;
		}
		return *_dict();
	}

	bool empty() const { return !made || _dict()->empty(); }
	bool has(const Variant &p_key) const { return made && _dict()->has(p_key); }
	void erase(const Variant &p_key) {
		written();
		if (made)
			_dict()->erase(p_key);
	}
	Variant &operator[](const Variant &p_key) {
		written();
		return record()[p_key];
	}
	/* Read-only: a missing key inserts NIL into a record that exists, as the
	 * Dictionary does; without a record nothing is made. */
	const Variant &operator[](const Variant &p_key) const {
		if (!made)
			return _nil_element<Variant>();
		return static_cast<const Dictionary &>(*_dict())[p_key];
	}
	void get_key_list(List<Variant> *p_keys) const {
		if (made)
			_dict()->get_key_list(p_keys);
	}
	void operator=(const Dictionary &p_dictionary) {
		written();
		record() = p_dictionary;
	}

	ObjectMetadata() {}
	ObjectMetadata(const ObjectMetadata &) = delete;
	void operator=(const ObjectMetadata &) = delete;
	~ObjectMetadata() {
		if (made)
			_dict()->~Dictionary();
	}
};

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

		/* By source, signal, target and method; names by entry identity. */
		bool operator<(const Connection &p_conn) const;
		/* Keys "source", "signal", "target", "method", "flags", "binds". */
		operator Variant() const;
		/* Reads each of those keys that is present; the others keep their defaults. */
		Connection(const Variant &p_variant);
		Connection() {}
	};

	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

private:
	friend class ObjectTypeDB; // passes property descriptions through _validate_property
	friend void postinitialize_handler(Object *p_object);
	friend bool predelete_handler(Object *p_object);

	/* A signal's connections. The table lists them in the order an emission
	 * calls them (target id, then method identity), with holes where some
	 * were removed; a connection made out of that order waits in the late list
	 * until the next emission sorts it in, in one pass. Once the lists are
	 * longer than a few entries, a hash of target id and method finds a
	 * connection. An emission calls the table as it was when it began: nothing
	 * in the table moves while an emission of the signal is under way (a
	 * connection made meanwhile is appended, or waits in the late list), and a
	 * connection removed meanwhile stays in its place, marked with the time of
	 * its removal, until the outermost emission that began before the removal
	 * has ended; that emission then frees it, its binds with it. Time is the
	 * signal's own clock, which each connection, removal and emission steps. */
	struct Signal {
		enum : uint32_t {
			NO_POSITION = UINT32_MAX,
			HASH_FROM = 8, // lists longer than this are hashed
		};
		static constexpr uint64_t NEVER = UINT64_MAX;

		/* One connection. */
		struct Slot {
			Connection connection;
			List<Connection>::Element *target_entry = nullptr;
			uint64_t connected_at = 0;
			uint64_t removed_at = NEVER;
			uint32_t target_id = 0;
			uint32_t position = NO_POSITION; // in the table, or in the late list
			/* No binds, not deferred, not one-shot: the emission's short path. */
			bool plain = false;
			bool late = false;
			/* A one-shot connection that was called: out of the signal, and
			 * passed over by the emissions that still hold it. */
			bool spent = false;
			Slot *next = nullptr; // the hash chain while connected; the emission's chain of removed slots after
		};

		/* What an emission reads of a connection, side by side in the table. */
		struct Entry {
			Slot *slot = nullptr; // null in a hole
			Object *target = nullptr;
			/* The bound method an emission calls while the target has no
			 * script instance and its class keeps Object's call: resolved
			 * at the first emission, fixed from then on (a class binds its
			 * methods before its first object exists, and the connection
			 * lives no longer than its target). */
			MethodBind *method = nullptr;
			uint64_t removed_at = NEVER;
			uint32_t target_id = 0;
			bool plain = false;
			bool method_resolved = false;
		};

		template <class T>
		struct Array {
			T *items = nullptr;
			uint32_t count = 0;
			uint32_t capacity = 0;

			/* False, with the list as it was, when the allocator cannot. */
			bool reserve(uint32_t p_count) {
				if (p_count <= capacity)
					return true;
				uint32_t grown = capacity ? capacity : 4;
				while (grown < p_count) {
					if (grown > UINT32_MAX / 2)
						return false;
					grown *= 2;
				}
				T *list = (T *)Memory::realloc_static(items, sizeof(T) * grown);
				if (!list)
					return false;
				items = list;
				capacity = grown;
				return true;
			}
			void release() {
				if (items)
					Memory::free_static(items);
				items = nullptr;
				count = 0;
				capacity = 0;
			}
		};

		/* An emission in progress. */
		struct Emission {
			Signal *signal = nullptr; // null once the signal is gone
			/* Null while the emission reads the signal's table; the table as
			 * it found it once the signal has put a new one in its place. */
			Entry *view = nullptr;
			Entry *owned = nullptr; // a replaced table this emission frees at its end
			uint32_t count = 0;
			uint64_t started_at = 0;
			Slot *removed = nullptr; // removed slots this is the outermost emission to call
			// Set with the first removed slot.
			Slot *removed_tail;
			bool removed_out_of_order;
			bool removed_in_table; // some still have their entries

			Emission *outer = nullptr;
		};

		// What an emission reads first.
		const void *cache_name = nullptr; // the name's identity, while the object's last-found signal
		uint32_t live = 0; // connections
		uint32_t holes = 0; // entries of the table without a slot
		Array<Entry> table;
		Emission *emissions = nullptr; // in progress, innermost first
		uint64_t clock = 0;
		Array<Slot *> late;
		Slot **buckets = nullptr;
		uint32_t bucket_mask = 0;
		uint32_t last_id = 0; // the key of the table's last entry, while it has one
		const void *last_method = nullptr;
		MethodInfo declaration;

		Slot *find(uint32_t p_target_id, const StringName &p_method) const;
		/* ERR_OUT_OF_MEMORY, with nothing added, when the lists cannot grow. */
		Error add(Slot *p_slot);
		/* Takes the slot out of the signal. False when the caller frees it;
		 * true when an emission that may still call it keeps it. */
		bool remove(Slot *p_slot);
		/* Sorts the late connections in and closes the holes, for an
		 * emission about to begin. False, with the allocator's report, when
		 * the new table an emission nested in others needs cannot be made. */
		bool prepare();
		_FORCE_INLINE_ void begin(Emission &r_emission) {
			r_emission.signal = this;
			r_emission.outer = emissions;
			r_emission.count = table.count;
			r_emission.started_at = ++clock;
			emissions = &r_emission;
		}
		static _FORCE_INLINE_ void end(Emission &r_emission) {
			if (r_emission.signal)
				r_emission.signal->emissions = r_emission.outer;
			if (unlikely(r_emission.removed || r_emission.owned))
				_release(r_emission);
		}
		/* The connections in emission order. */
		template <class F>
		void for_each(const F &p_function) const;

		Signal() {}
		Signal(const Signal &) = delete;
		void operator=(const Signal &) = delete;
		/* What a map's stand-in entry is reset with; neither side has an
		 * emission under way. The other side frees what this one had. */
		void operator=(Signal &&p_from) {
			SWAP(declaration, p_from.declaration);
			SWAP(table, p_from.table);
			SWAP(late, p_from.late);
			SWAP(buckets, p_from.buckets);
			SWAP(bucket_mask, p_from.bucket_mask);
			SWAP(live, p_from.live);
			SWAP(holes, p_from.holes);
			SWAP(last_id, p_from.last_id);
			SWAP(last_method, p_from.last_method);
			SWAP(clock, p_from.clock);
			cache_name = nullptr;
		}
		~Signal();

	private:
		/* What an emission that has ended keeps. */
		static void _release(Emission &r_emission);
		void _hash_insert(Slot *p_slot);
		void _hash_erase(Slot *p_slot);
		bool _rehash();
		void _take_out(Slot *p_slot);
		void _release_lists();
		void _merge_in_place();
		bool _merge_aside();
		void _hand_table_to_emissions();
		void _set_positions();
	};

	HashMap<StringName, Signal, StringNameHasher> signal_map;
	/* The signal last found by name (entries of the map never move, so only
	 * the erasure of this one empties it): an emitter that fires one signal
	 * again and again skips the hash look-up. */
	Signal *signal_cache = nullptr;
	List<Connection> connections;
	bool block_signals = false;
	int32_t deletion_allowed = 0;
	Set<Object *> change_receptors;
	uint32_t instance_ID = 0;
	bool can_translate = true;
	bool queued_for_deletion = false;
	bool registered = true; // until the deletion that takes it out of ObjectDB
	bool deletion_put_off = false; // a deletion waits for the thread's busy frames to end
	bool deletion_begun = false; // from memdelete's pre-delete step on
	bool engine_owned = false; // the engine runs on it: free() and the delete queue refuse it
	// Set by a class while the object, as it stands, refuses notifications
	// from a script that it takes in another state (a node outside the tree).
	bool refuses_by_state = false;
	ScriptInstance *script_instance = nullptr;
	RefPtr script;
	ObjectMetadata metadata;
	mutable StringName type_name_cache;
	mutable const TypeNameHolder *type_holder = nullptr; // its name instead of the cache, once the class is registered
	mutable const ObjectTypeRecord *type_record = nullptr; // taken with the name
	const StringName *type_name_ptr = nullptr;

	void _postinitialize();
	bool _predelete();

	/* Whether a call by name would reach the class's bound method directly:
	 * no script instance, and the class keeps Object's call. */
	_FORCE_INLINE_ bool _direct_calls() const { return !script_instance && type_holder && type_holder->plain_call; }
	_FORCE_INLINE_ Signal *_find_signal(const StringName &p_name) {
		if (signal_cache && signal_cache->cache_name == (const void *)p_name)
			return signal_cache;
		Signal *s = signal_map.getptr(p_name);
		if (s) {
			s->cache_name = (const void *)p_name;
			signal_cache = s;
		}
		return s;
	}
	/* The emission once there is something to call, apart so that an
	 * emission that calls nothing stops before its set-up. */
	void _emit(Signal *p_signal, const StringName &p_name, const Variant **p_args, int p_argcount);
	/* Whether an emission nested deep in others, or begun while a loop of
	 * signals is cut, is refused (see _emit). */
	bool _emission_refused(const StringName &p_name);
	/* A connection's call that is not the emission's short path (binds,
	 * deferred, one-shot), and the report of a failed call. A one-shot
	 * connection of p_signal is removed before its call, and called once. */
	void _emit_to_slot(Signal *p_signal, const StringName &p_name, Signal::Entry &p_entry, uint32_t p_target_id, Object *p_target, const Variant **p_args, int p_argcount);
	/* The connection out of the signal and of its target, and the
	 * signal's entry out of the map when it is a class signal left
	 * without connections. */
	void _disconnect_slot(Signal *p_signal, Signal::Slot *p_slot, const StringName &p_name);
	/* A connection's method called now on its target, a failure reported. */
	_FORCE_INLINE_ void _call_slot(const StringName &p_name, Signal::Entry &p_entry, uint32_t p_target_id, Object *p_target, const Variant **p_args, int p_argcount);
	void _report_signal_call_error(const StringName &p_name, uint32_t p_target_id, Object *p_target, const StringName &p_method, const Variant **p_args, int p_argcount, const Variant::CallError &p_error);

	static void _clear_internal_resource_paths(const Variant &p_var);

	// An object is its identity: it is never copied.
	Object(const Object &p_from) = delete;
	void operator=(const Object &p_rval) = delete;

protected:
	/* A class's name: the held one once its registration filled it. */
	_FORCE_INLINE_ static StringName _type_name_of(const TypeNameHolder &p_holder, const char *p_name) {
		if (p_holder.ready.load(std::memory_order_acquire))
			return p_holder.name;
		return StringName(StaticCString::create(p_name));
	}
	/* The class-name member the registration macro fills on first use, with
	 * the class record that comes with the held name: the registered class's
	 * held name itself, or a copy of the text while the class is not yet
	 * registered. */
	_FORCE_INLINE_ const StringName *_cache_type_name(const TypeNameHolder &p_holder, const char *p_name) const {
		if (type_holder)
			return &type_holder->name;
		if (!type_name_cache) {
			if (p_holder.ready.load(std::memory_order_acquire)) {
				// The class's own interned name, which outlives its objects:
				// pointed at, so no count is taken and none given back.
				type_holder = &p_holder;
				type_record = p_holder.record;
				return &p_holder.name;
			}
			type_name_cache = StringName(StaticCString::create(p_name));
		}
		return &type_name_cache;
	}
	/* The class that declares the call an object of a class reaches (in
	 * decltype only): Object, unless a class of the chain overrides it. */
	template <class C>
	static C *_call_owner(Variant (C::*)(const StringName &, const Variant **, int, Variant::CallError &));
	static TypeNameHolder &_get_type_name_holder() {
		static TypeNameHolder holder;
		return holder;
	}

	virtual bool _use_builtin_script() const { return false; }
	/* The deletion's last step before the destructors, once the class chain
	 * and the script have heard PREDELETE: what a class lets go of only after
	 * the script's handler, which may still call it. */
	virtual void _predelete_heard() {}
	/* Whether the class takes a script instance let go of while it may still
	 * run outside any busy frame (the main loop's own script callbacks), to
	 * delete it itself once it is done. */
	virtual bool _keep_released_instance(ScriptInstance *p_instance) {
		(void)p_instance;
		return false;
	}
	virtual void _initialize_typev() { initialize_type(); }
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
	virtual const StringName *_get_type_namev() const { return _cache_type_name(_get_type_name_holder(), "Object"); }
	virtual void _validate_property(PropertyInfo &p_property) const { (void)p_property; }
	void _set_refuses_by_state(bool p_refuses) { refuses_by_state = p_refuses; }

	/* The script-facing forms of the interface. */
	void _set_bind(const String &p_set, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	DVector<String> _get_meta_list_bind() const;
	void _notification_bind(int p_notification, bool p_reversed);
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	/* Each Dictionary of p_args gives one argument: its "name" and "type". */
	void _add_user_signal(const String &p_name, const Array &p_args = Array());
	bool _has_user_signal(const StringName &p_name) const;
	/* The first argument names the signal; always NIL. */
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Array _get_signal_list() const;
	Array _get_signal_connection_list(const String &p_signal) const;

	/* The bases every level's handler is compared with. */
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_property) {
		(void)p_name;
		(void)p_property;
		return false;
	}
	bool _get(const StringName &p_name, Variant &r_property) const {
		(void)p_name;
		(void)r_property;
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const { (void)p_list; }
	void _notification(int p_notification) { (void)p_notification; }

	_FORCE_INLINE_ static void (*_get_bind_methods())() { return &Object::_bind_methods; }
	_FORCE_INLINE_ static bool (Object::*_get_set())(const StringName &p_name, const Variant &p_property) { return &Object::_set; }
	_FORCE_INLINE_ static bool (Object::*_get_get())(const StringName &p_name, Variant &r_ret) const { return &Object::_get; }
	_FORCE_INLINE_ static void (Object::*_get_get_property_list())(List<PropertyInfo> *p_list) const { return &Object::_get_property_list; }
	_FORCE_INLINE_ static void (Object::*_get_notification())(int) { return &Object::_notification; }

	static void _get_valid_parents_static(List<String> *p_parents) { (void)p_parents; }

public:
	static String get_type_static() { return "Object"; }
	static String get_parent_type_static() { return String(); }
	static const char *get_type_cstr_static() { return "Object"; }
	static const char *get_parent_type_cstr_static() { return ""; }
	static void get_inheritance_list_static(List<String> *p_inheritance_list) { p_inheritance_list->push_back("Object"); }
	static void get_valid_parents_static(List<String> *p_parents) { (void)p_parents; }
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	static void initialize_type();
	/* The hook registration runs once a class is creatable; a class without
	 * one of its own runs its nearest ancestor's. */
	static void register_custom_data_to_otdb() {}

	virtual String get_type() const { return "Object"; }
	virtual String get_save_type() const { return get_type(); }
	virtual bool is_type(const String &p_type) const { return p_type == "Object"; }
	virtual bool is_type_ptr(void *p_ptr) const { return p_ptr == get_type_ptr_static(); }

	/* Calls by name: "free" deletes the object (a Reference refuses it),
	 * then the script instance keeps the call unless it reports the method
	 * missing or a null instance, then the nearest method of the class chain.
	 * The convenience forms pass the arguments up to the first NIL one. */
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Variant callv(const StringName &p_method, const Array &p_args);
	/* The script instance, then the class; every error is dropped. */
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	/* The class, then the script instance. */
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	/* Queued, by instance id, to run when the main loop flushes its queue. */
	void call_deferred(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool has_method(const StringName &p_method) const;
	void get_method_list(List<MethodInfo> *p_list) const;

	/* Properties by name. Writes ask the script instance, the class
	 * database, the built-in names, the class levels' _set (most basic first)
	 * and setvar; reads the script instance, the class database (or a
	 * constant), the built-in names, the levels' _get (most derived first)
	 * and getvar. r_valid is only written when given. */
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	/* Whether p_name is one of the two names Object itself answers
	 * ("script/script" and "__meta__"), which attach code and replace the
	 * metadata: callers that set properties for a remote peer refuse them. */
	static bool is_builtin_property(const StringName &p_name);
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
	Variant::Type get_static_property_type(const StringName &p_name, bool *r_valid = nullptr) const;

	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);

	/* Metadata: a NIL value erases the entry. */
	void set_meta(const String &p_name, const Variant &p_value);
	Variant get_meta(const String &p_name) const;
	bool has_meta(const String &p_name) const;
	void get_meta_list(List<String> *p_list) const;

	virtual void get_translatable_strings(List<String> *p_strings) const;
	/* Empties the paths of the built-in sub-resources reachable through the
	 * properties, and their own. */
	void clear_internal_resource_paths();
	void property_list_changed_notify() {}
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const;

	/* The object as class T, or null when it is not one (the class test of the
	 * registration macro, no RTTI). */
	template <class T>
	T *cast_to() { return is_type_ptr(T::get_type_ptr_static()) ? static_cast<T *>(this) : nullptr; }
	template <class T>
	const T *cast_to() const { return is_type_ptr(T::get_type_ptr_static()) ? static_cast<const T *>(this) : nullptr; }

	_FORCE_INLINE_ uint32_t get_instance_ID() const { return instance_ID; }
	/* Without a virtual call once the object is initialised. */
	_FORCE_INLINE_ const StringName &get_type_name() const { return type_name_ptr ? *type_name_ptr : *_get_type_namev(); }

	/* The class chain (root first, or leaf first when reversed), then the script instance. */
	void notification(int p_notification, bool p_reversed = false);
	/* Why a notification a script sends (the bound "notification", or a
	 * deferred group notification as it is delivered) must not reach the
	 * object as it stands, or empty: no object takes the ones the engine
	 * alone sends as it makes or frees an object, and a class whose handlers
	 * of one need what the object lacks (a node outside the tree) says so;
	 * the notification is then reported and not delivered. The engine's own
	 * sends do not ask. An override asks its base first. */
	virtual String _script_notification_refusal(int p_notification) const;
	/* Whether the object, as it stands, may refuse a script's notification
	 * it takes in another state: a notification queued before the change
	 * needs asking only then. */
	_FORCE_INLINE_ bool _refuses_by_state() const { return refuses_by_state; }

	ScriptInstance *get_script_instance() const { return script_instance; }
	/* Whether the class keeps Object's call(): a caller that has found the
	 * script instance's answer to a name itself may then go straight to the
	 * class's bound method, as call() would. */
	_FORCE_INLINE_ bool has_plain_call() const { return type_holder && type_holder->plain_call; }
	/* Takes ownership; the previous instance is deleted. */
	void set_script_instance(ScriptInstance *p_instance);
	/* A script that can make instances gets one for this object; setting the
	 * script held already changes nothing. */
	void set_script(const RefPtr &p_script);
	RefPtr get_script() const { return script; }

	/* Signals. A user signal is declared on this object alone; connecting
	 * needs a signal declared by the class, the script or the user. Targets
	 * are called in ascending instance id, on a snapshot of the connections:
	 * a target freed by an earlier handler is passed over, and the emitter
	 * is busy throughout (its deletion waits). An emission nested
	 * MAX_NESTING_DEPTH deep in others on its thread, or begun with little
	 * stack left, is reported and not made, so that a signal loop through
	 * engine methods ends; the loop's signals are then not emitted again
	 * until the call it began in returns, so that one that fans out ends
	 * with that one report. Binds follow the emitted arguments. The
	 * five-value form ends its arguments at the first NIL. */
	void add_user_signal(const MethodInfo &p_signal);
	void emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
	void emit_signal(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;
	/* The script's signals, the class chain's, then the user signals. */
	void get_signal_list(List<MethodInfo> *p_signals) const;
	void get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const;
	void get_all_signal_connections(List<Connection> *p_connections) const;
	/* The incoming connections. */
	void get_signals_connected_to_this(List<Connection> *p_connections) const;
	/* Removes every incoming connection, at its emitter; the binds go with
	 * them, and may free this object when they held its last count. */
	void _disconnect_incoming();
	bool has_persistent_signal_connections() const;

	void set_block_signals(bool p_block) { block_signals = p_block; }
	bool is_blocking_signals() const { return block_signals; }
	void set_message_translation(bool p_enable) { can_translate = p_enable; }
	bool can_translate_messages() const { return can_translate; }
	StringName XL_MESSAGE(const StringName &p_message) const;
	StringName tr(const StringName &p_message) const;
	bool is_queued_for_deletion() const { return queued_for_deletion; }
	/* True, with a report, when "free" or a deletion queue must leave the
	 * object alone: a counted object (its handles still hold it) and one the
	 * engine runs on (the root viewport, the running main loop, the engine's
	 * singletons). */
	bool _free_refused();
	void _set_queued_for_deletion(bool p_queued) { queued_for_deletion = p_queued; }
	/* Lets go of the script instance: deleted now, or, while the object is
	 * busy on this thread (one of the instance's functions may be running),
	 * when the thread's outermost busy frame ends, or when the class that
	 * kept it is done with it. */
	void _release_script_instance();
	/* Marks an object whose deletion by a script would leave the engine
	 * running on freed memory; the engine's own memdelete still frees it. */
	void _set_engine_owned(bool p_owned) { engine_owned = p_owned; }
	bool _is_engine_owned() const { return engine_owned; }

	/* Deletion of a busy object (see ObjectBusy): whether the calling thread
	 * has the object busy, and the put-off itself, for a class whose own
	 * state (a node whose parent walks its children) makes a deletion wait
	 * from its PREDELETE handler. The object stays whole and is deleted when
	 * the thread's outermost busy frame ends; is_queued_for_deletion() is
	 * true meanwhile. */
	bool _is_busy() const;
	void _put_off_deletion();
	bool _is_deletion_put_off() const { return deletion_put_off; }
	bool _is_deletion_begun() const { return deletion_begun; }
	/* Whether a deletion was put off, forgetting it: the caller makes it. */
	bool _take_put_off_deletion() {
		bool put_off = deletion_put_off;
		deletion_put_off = false;
		return put_off;
	}

	void add_change_receptor(Object *p_receptor) { change_receptors.insert(p_receptor); }
	void remove_change_receptor(Object *p_receptor) { change_receptors.erase(p_receptor); }

	/* Called while handling NOTIFICATION_PREDELETE: the pending memdelete keeps the object. */
	void cancel_delete() { deletion_allowed = 0; }

	/* Reuse, for a class that keeps spent objects instead of freeing them.
	 * Its PREDELETE handler takes only a pristine object (nothing set on it
	 * that a new one lacks: no script, meta, connections either way, user
	 * signals, blocked signals, change receptors or queued deletion), retires
	 * it and cancels the deletion. A retired object is in no registry and has
	 * no id: the id it had names nothing from then on, as after a deletion.
	 * _reissue gives it a fresh id, as a new object gets, before it is handed
	 * out again; a retired object may also be deleted as it is. */
	bool _is_pristine() const;
	void _retire();
	void _reissue();

	Object();
	virtual ~Object();
};

/* The engine's mark on an object while one of its frames uses it: a method
 * of the object called by name runs, the object receives a notification,
 * emits a signal, or (for a node) walks its children or enters or leaves the
 * tree. The marks of a thread form a stack; a deletion of an object marked on
 * the deleting thread is put off, whole, until the thread's outermost mark
 * ends, and then made as it was asked for. So no engine frame ever runs on a
 * freed object, whichever handler freed it; and nothing is kept past the
 * outermost engine call, so a put-off deletion leaks nothing. Objects used by
 * two threads at once are not covered: an object is used by one thread at a
 * time. */
class ObjectBusy {
public:
	/* One thread's marks, a stack of object pointers (a short one inline,
	 * a longer one on the heap, given back when the outermost mark ends), and
	 * its put-off deletions, a list of instance ids (an object deleted
	 * meanwhile by other means is simply not found); the script instances
	 * replaced on a busy object, whose functions may still run (deleted
	 * first, their owners still whole, or with their owner); the count of
	 * emissions in progress. While a loop of signals is cut (Object::_emit),
	 * the marks below the one whose end ends the cut are set aside: objects,
	 * depth and capacity then count from that mark, so that its end is seen
	 * as the outermost one's is, and every mark is read through
	 * all_marks() and kept_marks(). Plain data, read and written by its own
	 * thread only. */
	struct Frames {
		enum {
			INLINE = 64,
			PUT_OFF_INLINE = 16,
			INSTANCES_INLINE = 4,
		};
		Object *inline_objects[INLINE];
		Object **objects; // inline_objects or the heap, past the marks set aside; null before the first mark
		uint32_t depth;
		uint32_t capacity;
		uint32_t inline_put_off[PUT_OFF_INLINE];
		uint32_t *put_off; // inline_put_off or the heap; null while none waits
		uint32_t put_off_count;
		uint32_t put_off_capacity;
		struct ReplacedInstance {
			Object *owner;
			ScriptInstance *instance;
		};
		ReplacedInstance inline_instances[INSTANCES_INLINE];
		ReplacedInstance *instances; // inline_instances or the heap; null while none waits
		uint32_t instance_count;
		uint32_t instance_capacity;
		int emission_depth; // raised by a bias while a loop is cut, so that every emission is checked
		uint32_t set_aside; // marks below objects, while a loop is cut
		bool deleting; // the put-off deletions are being made
		bool loop_cut;

		_FORCE_INLINE_ Object *const *all_marks() const { return objects - set_aside; }
		/* Those stored: a mark past a stack that could not grow is counted only. */
		_FORCE_INLINE_ uint32_t kept_marks() const { return set_aside + (depth < capacity ? depth : capacity); }
		_FORCE_INLINE_ uint32_t all_depth() const { return set_aside + depth; }
	};

	/* The calling thread's: zeroed, so a thread's first use needs no set-up. */
	static _FORCE_INLINE_ Frames &frames() {
		static thread_local Frames thread_frames;
		return thread_frames;
	}
	/* The slow halves: a mark past the stack's end, and the outermost mark's
	 * end (or that of the mark a cut ends with) with deletions to make or a
	 * heap stack to give back. */
	static void _begin_grown(Frames &r_frames, Object *p_object);
	static void _outermost_ended(Frames &r_frames);

	/* A mark that does not follow a scope (a walk begun and ended by two
	 * calls); ends pair with begins in reverse order. */
	static _FORCE_INLINE_ void begin(Frames &r_frames, Object *p_object) {
		if (unlikely(r_frames.depth >= r_frames.capacity)) {
			_begin_grown(r_frames, p_object);
			return;
		}
		r_frames.objects[r_frames.depth++] = p_object;
	}
	static _FORCE_INLINE_ void end(Frames &r_frames) {
		if (unlikely(--r_frames.depth == 0) && (r_frames.put_off_count || r_frames.objects != r_frames.inline_objects))
			_outermost_ended(r_frames);
	}
	static _FORCE_INLINE_ void begin(Object *p_object) { begin(frames(), p_object); }
	static _FORCE_INLINE_ void end() { end(frames()); }

	_FORCE_INLINE_ explicit ObjectBusy(Object *p_object) { begin(p_object); }
	_FORCE_INLINE_ ~ObjectBusy() { end(); }
	ObjectBusy(const ObjectBusy &) = delete;
	void operator=(const ObjectBusy &) = delete;
};

/* The registry of live objects: a slot table indexed by the id's low bits
 * (consecutive ids take consecutive slots; an id whose slot a live one holds
 * goes to a hashed spill table), changed under a light lock of its own that
 * callbacks never run under and read without taking it (a reader takes the
 * slot's object between two reads of its id). An object
 * leaves it when its deletion is granted, before any destructor runs, so a
 * look-up never yields an object whose destruction has begun.
 * The id counter is 32 bits wide. When it wraps, ids of objects still alive and
 * 0 are skipped, so an id names one live object at a time; the wrap is
 * reported, because from then on the id of a freed object may come back. */
class ObjectDB {
	/* The live objects, in ascending id order, with their ids. */
	static void _snapshot(Vector<Object *> &r_objects, Vector<uint32_t> &r_ids);

protected:
	static uint32_t instance_counter;
	static std::atomic<uint64_t> removal_count;

public:
	/* Holds the registry still while it lives: no object enters or leaves
	 * it, so an object found meanwhile cannot begin its destruction. The lock
	 * is recursive; hold it briefly and create or delete no object under it. */
	class Lock {
	public:
		Lock();
		~Lock();
		Lock(const Lock &) = delete;
		void operator=(const Lock &) = delete;
	};

	/* How many objects have left the registry, or had their deletion put
	 * off, so far. Ids are never handed out twice, so an object found live
	 * (and not waiting for its deletion) when the count read c is so still
	 * while the count reads c: a caller may skip asking again. */
	static _FORCE_INLINE_ uint64_t get_removal_count() { return removal_count.load(std::memory_order_relaxed); }
	/* A deletion was put off: callers that skip freed objects look again. */
	static void _count_put_off();

	static uint32_t add_instance(Object *p_object);
	/* Removes the object's entry when the object's id names it; otherwise nothing. */
	static void remove_instance(Object *p_object);
	static Object *get_instance(uint32_t p_instance_ID);
	static int get_object_count();
	/* The slots that removals have walked past so far: what freeing costs,
	 * counted, so that its growth with the number of objects can be checked. */
	static uint64_t get_removal_steps();
	/* Calls p_func for each object live when the call began, in ascending id
	 * order, without the lock: one that an earlier call freed is passed over. */
	static void debug_objects(void (*p_func)(Object *));
	static void cleanup();
};

// Every user of the registration macro needs the class database complete.
#include "core/object_type_db.h"

#endif // OBJECT_H
