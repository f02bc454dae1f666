/* CoreStringNames: the names the object core tests on every call, interned
 * once at start-up from literals (their entries point at the literals). The
 * core type registration creates the one instance after the name table is set
 * up and deletes it before the table is cleaned up. */
#ifndef CORE_STRING_NAMES_H
#define CORE_STRING_NAMES_H

#include "core/string_db.h"

class CoreStringNames {
public:
	static CoreStringNames *singleton;

	_FORCE_INLINE_ static CoreStringNames *get_singleton() { return singleton; }

	StringName free;
	StringName changed;
	StringName meta;
	StringName script;
	StringName script_changed;
	StringName pdcdata;
	StringName getvar;
	StringName iter_init;
	StringName iter_next;
	StringName iter_get;
	StringName get_rid;

	CoreStringNames();
};

#endif // CORE_STRING_NAMES_H
