/* The core names, built in field order; the destructor releases them in the
 * reverse order. */
#include "core/core_string_names.h"

CoreStringNames *CoreStringNames::singleton = nullptr;

CoreStringNames::CoreStringNames() {
	free = StaticCString::create("free");
	changed = StaticCString::create("changed");
	meta = StaticCString::create("__meta__");
	script = StaticCString::create("script/script");
	script_changed = StaticCString::create("script_changed");
	pdcdata = StaticCString::create("___pdcdata");
	getvar = StaticCString::create("__getvar");
	iter_init = StaticCString::create("_iter_init");
	iter_next = StaticCString::create("_iter_next");
	iter_get = StaticCString::create("_iter_get");
	get_rid = StaticCString::create("get_rid");
}
