/* One plain list per direction, in the module order; clean-up calls the exit
 * points in the same order, not reversed. */
#include "main/register_module_types.h"

#include "modules/freetype/register_types.h"
#include "modules/openssl/register_types.h"
#include "modules/regex/register_types.h"

void register_module_types() {
	register_freetype_types();
	register_openssl_types();
	register_regex_types();
}

void unregister_module_types() {
	unregister_freetype_types();
	unregister_openssl_types();
	unregister_regex_types();
}
