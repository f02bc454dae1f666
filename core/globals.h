/* Globals: the project settings, one object for the whole program. Settings
 * are values by key ("physics/fixed_fps"), each with a sort position and a
 * flag that says whether it is written back to the settings files; scripts
 * read and write them as the object's properties. The store also keeps the
 * project folder that "res://" stands for, converts paths to and from it, and
 * lists the objects published to scripts under fixed names. The settings are
 * guarded by one reader-writer lock; a lookup by name or by text reads the
 * same table, so neither needs the interned-name table. */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/rw_lock.h"
#include "core/set.h"
#include "core/string_db.h"
#include "core/ustring.h"

class Globals : public Object {
	OBJ_TYPE(Globals, Object);

public:
	typedef Map<String, Variant> CustomMap;

	/* One object scripts reach by name. */
	struct Singleton {
		StringName name;
		Object *ptr = nullptr;
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr)
		    : name(p_name), ptr(p_ptr) {}
	};

	enum {
		// Added to the order of settings first created while defaults are
		// not being registered (read from a file), so they sort after them.
		NO_ORDER_BASE = 1 << 18
	};

	/* A key of the store. A stored key owns its name; a lookup only points
	 * at the caller's name or text, so it takes no count and interns nothing.
	 * A copy (made only when a key is stored) owns its name. All hash as the
	 * text does. */
	struct SettingKey {
		StringName name;
		const StringName *name_view = nullptr;
		const String *text = nullptr;

		_FORCE_INLINE_ const StringName &get_name() const { return name_view ? *name_view : name; }

		SettingKey() {}
		SettingKey(const StringName &p_name)
		    : name_view(&p_name) {}
		SettingKey(const String &p_text)
		    : text(&p_text) {}
		SettingKey(const SettingKey &p_key)
		    : name(p_key.text ? StringName(*p_key.text) : p_key.get_name()) {}
		SettingKey &operator=(const SettingKey &p_key) {
			name = p_key.text ? StringName(*p_key.text) : p_key.get_name();
			name_view = nullptr;
			text = nullptr;
			return *this;
		}
		_FORCE_INLINE_ bool operator==(const SettingKey &p_key) const {
			if (!text)
				return p_key.text ? get_name() == *p_key.text : get_name() == p_key.get_name();
			return p_key.text ? *text == *p_key.text : p_key.get_name() == *text;
		}
	};
	struct SettingKeyHasher {
		static _FORCE_INLINE_ uint32_t hash(const SettingKey &p_key) {
			if (p_key.text)
				return p_key.text->hash();
			const StringName &name = p_key.get_name();
			return name ? name.hash() : String().hash();
		}
	};

protected:
	/* The record of one setting. */
	struct VariantContainer {
		int order = 0;
		bool persist = false;
		Variant variant;
		bool overridden = false; // a platform-specific key has set it

		VariantContainer() {}
		VariantContainer(const Variant &p_variant, int p_order)
		    : order(p_order), variant(p_variant) {}
	};

	/* The sort record of the property list and of saving. */
	struct _VCSort {
		String name;
		Variant::Type type = Variant::NIL;
		int order = 0;
		int flags = 0;
		bool operator<(const _VCSort &p_vcs) const { return order == p_vcs.order ? name < p_vcs.name : order < p_vcs.order; }
	};

	HashMap<SettingKey, VariantContainer, SettingKeyHasher> props;
	Map<StringName, PropertyInfo> custom_prop_info;
	int last_order = 0;
	bool registering_order = true;
	bool disable_platform_override = false;
	bool using_datapack = false;
	List<Singleton> singletons;
	Map<StringName, Object *> singleton_ptrs;
	String resource_path;
	RWLock lock; // guards props, custom_prop_info, last_order and the two order flags

	/* The set hook's steps on a locked store: the key itself, then the plain
	 * key a platform-specific one sets on this platform (when not empty). */
	void _store(const StringName &p_name, const Variant &p_value);
	void _store_with_platform(const StringName &p_name, const Variant &p_value, const StringName &p_plain);

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

	void _add_property_info_bind(const Dictionary &p_info);
	Error _save_custom_bnd(const String &p_file);

	Error _load_settings(const String &p_path);
	/* engine.cfg, else engine.cfb, then override.cfg, each p_prefix + name:
	 * OK when one of the first two was read. A file that may have been
	 * planted (see OS::is_foreign_file_in_shared_dir) is skipped. */
	Error _load_settings_from(const String &p_prefix);
	bool _is_planted(const String &p_path) const;
	/* A pack at a file-system path, unless it may have been planted. */
	bool _load_resource_pack_checked(const String &p_pack);
	Error _load_settings_binary(const String &p_path);
	Error _save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const CustomMap &p_custom = CustomMap());
	Error _save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const CustomMap &p_custom = CustomMap());

private:
	static Globals *singleton;

public:
	static Globals *get_singleton() { return singleton; }

	bool has(const String &p_name) const;

	int get_order(const String &p_name) const;
	void set_order(const String &p_name, int p_order);
	bool is_persisting(const String &p_name) const;
	void set_persisting(const String &p_name, bool p_persist);
	void clear(const String &p_name);
	void set_registering_order(bool p_enable);
	void set_disable_platform_override(bool p_disable);

	/* Replaces the description a setting's value would give it. */
	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);
	Vector<String> get_optimizer_presets() const;

	/* The operating-system path of the project folder; empty when none is set. */
	String get_resource_path() const { return resource_path; }
	String localize_path(const String &p_path) const;
	String globalize_path(const String &p_path) const;
	bool is_using_datapack() const { return using_datapack; }

	/* Finds the project: the main pack, a pack in the executable, the remote
	 * file system, the platform's resource folder, else a pack or a settings
	 * file in p_path or a folder above it. Loads its settings files. */
	Error setup(const String &p_path, const String &p_main_pack);
	/* Adds a pack; from then on "res://" folders are listed from the packs. */
	bool _load_resource_pack(const String &p_pack);

	/* The settings of p_path, a text (".cfg") or binary (".cfb") settings
	 * file: the persisting settings (less those in p_custom and those matching
	 * a mask), then p_custom. */
	Error save_custom(const String &p_path = "", const CustomMap &p_custom = CustomMap(), const Set<String> &p_ignore_masks = Set<String>());
	/* The project's "engine.cfg". */
	Error save();

	/* Appended to the list; a repeated name maps to the newer object. */
	void add_singleton(const Singleton &p_singleton);
	/* In the order they were added. */
	void get_singletons(List<Singleton> *p_singletons) const;
	bool has_singleton(const String &p_name) const;
	/* Null for a name nothing was published under. */
	Object *get_singleton_object(const String &p_name) const;

	/* The settings every project has, whatever platform runs it. */
	void register_global_defaults();

	/* The setting's value; an absent setting is first stored with the
	 * default, in the same locked step. */
	Variant get_or_define(const SettingKey &p_key, const Variant &p_default);

	Globals();
	~Globals();
};

/* The setting's value; an absent setting is first stored with the default.
 * Without a settings object the default is the answer. */
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default);
Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default);
Variant _GLOBAL_DEF(const char *p_var, const Variant &p_default);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)

#endif // GLOBALS_H
