/* The project settings: one object for the whole program, holding the settings
 * by key ("application/name") and the project folder that "res://" stands for.
 * Values are kept as text for now; a missing key reads as the empty text. */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "core/map.h"
#include "core/ustring.h"

class Variant;

class Globals {
	static Globals *singleton;

	Map<String, String> props;

protected:
	String resource_path;

public:
	static Globals *get_singleton() { return singleton; }

	/* The operating-system path of the project folder; empty when none is set. */
	String get_resource_path() const { return resource_path; }

	bool has(const String &p_name) const { return props.has(p_name); }
	String get(const String &p_name) const;
	void set(const String &p_name, const String &p_value) { props[p_name] = p_value; }

	Globals();
	virtual ~Globals();
};

/* The setting's value; an absent setting is first stored with the default.
 * Without a settings object the default is the answer. */
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)

#endif // GLOBALS_H
