/* The KX language object: its global names. */
#include "modules/kxscript/kx_script.h"

#include "core/error_macros.h"

KXScriptLanguage *KXScriptLanguage::singleton = nullptr;

void KXScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	Map<StringName, int>::Element *E = globals.find(p_name);
	if (E) {
		global_array.set(E->get(), p_value);
		return;
	}
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
}

KXScriptLanguage::KXScriptLanguage() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

KXScriptLanguage::~KXScriptLanguage() {
	if (singleton == this)
		singleton = nullptr;
}
