/* The settings object's registration and its plain reads. */
#include "core/globals.h"

#include "core/variant.h"

Globals *Globals::singleton = nullptr;

String Globals::get(const String &p_name) const {
	const Map<String, String>::Element *E = props.find(p_name);
	return E ? E->get() : String();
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
