/* Registers RegExMatch and then RegEx with the class database, so that
 * scripts can create both. */
#include "modules/regex/register_types.h"

#include "modules/regex/regex.h"

void register_regex_types() {
	ObjectTypeDB::register_type<RegExMatch>();
	ObjectTypeDB::register_type<RegEx>();
}

void unregister_regex_types() {
}
