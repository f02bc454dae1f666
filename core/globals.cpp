/* The settings object's registration and its plain reads. */
#include "core/globals.h"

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
