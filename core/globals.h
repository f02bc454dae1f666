/* The project settings: one object for the whole program, holding the settings
 * by key ("application/name") and the project folder that "res://" stands for.
 * Values are kept as text for now; a missing key reads as the empty text. It
 * also keeps the objects published to scripts under fixed names. */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "core/list.h"
#include "core/map.h"
#include "core/string_db.h"
#include "core/ustring.h"

class Object;
class Variant;

class Globals {
public:
	/* One object scripts reach by name. */
	struct Singleton {
		StringName name;
		Object *ptr = nullptr;
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr)
		    : name(p_name), ptr(p_ptr) {}
	};

private:
	static Globals *singleton;

	Map<String, String> props;
	List<Singleton> singletons;
	Map<StringName, Object *> singleton_ptrs;

protected:
	String resource_path;

public:
	static Globals *get_singleton() { return singleton; }

	/* The operating-system path of the project folder; empty when none is set. */
	String get_resource_path() const { return resource_path; }

	bool has(const String &p_name) const { return props.has(p_name); }
	String get(const String &p_name) const;
	void set(const String &p_name, const String &p_value) { props[p_name] = p_value; }

	/* Appended to the list; a repeated name maps to the newer object. */
	void add_singleton(const Singleton &p_singleton);
	/* In the order they were added. */
	void get_singletons(List<Singleton> *p_singletons) const;
	bool has_singleton(const String &p_name) const;
	/* Null for a name nothing was published under. */
	Object *get_singleton_object(const String &p_name) const;

	Globals();
	virtual ~Globals();
};

/* The setting's value; an absent setting is first stored with the default.
 * Without a settings object the default is the answer. */
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)

#endif // GLOBALS_H
