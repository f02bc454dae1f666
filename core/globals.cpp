/* The settings object's registration, its plain reads and the list of
 * script-visible singletons. */
#include "core/globals.h"

#include "core/variant.h"

Globals *Globals::singleton = nullptr;

String Globals::get(const String &p_name) const {
	const Map<String, String>::Element *E = props.find(p_name);
	return E ? E->get() : String();
}

void Globals::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

void Globals::get_singletons(List<Singleton> *p_singletons) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next())
		p_singletons->push_back(E->get());
}

bool Globals::has_singleton(const String &p_name) const {
	return singleton_ptrs.has(p_name);
}

Object *Globals::get_singleton_object(const String &p_name) const {
	const Map<StringName, Object *>::Element *E = singleton_ptrs.find(p_name);
	return E ? E->get() : nullptr;
}

Globals::Globals() {
	singleton = this;
}

Globals::~Globals() {
	singleton = nullptr;
}

Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default) {
	Globals *globals = Globals::get_singleton();
	if (!globals)
		return p_default;
	if (!globals->has(p_var)) {
		globals->set(p_var, p_default);
		return p_default;
	}
	return globals->get(p_var);
}
