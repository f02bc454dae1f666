/* The KX module's registration: the script classes, the language, and the
 * loader and saver of KX files appended to the resource registries. Removal
 * takes the loader and saver out of the registries before deleting them, so
 * nothing can reach them afterwards. */
#include "modules/kxscript/register_types.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"

static KXScriptLanguage *script_language_kx = nullptr;
static ResourceFormatLoaderKXScript *resource_loader_kx = nullptr;
static ResourceFormatSaverKXScript *resource_saver_kx = nullptr;

void register_kxscript_types() {
	ObjectTypeDB::register_type<KXScript>();
	ObjectTypeDB::register_type<KXFunctionState>();

	script_language_kx = memnew(KXScriptLanguage);
	ScriptServer::register_language(script_language_kx);

	resource_loader_kx = memnew(ResourceFormatLoaderKXScript);
	ResourceLoader::add_resource_format_loader(resource_loader_kx);
	resource_saver_kx = memnew(ResourceFormatSaverKXScript);
	ResourceSaver::add_resource_format_saver(resource_saver_kx);
}

void unregister_kxscript_types() {
	if (script_language_kx) {
		ScriptServer::unregister_language(script_language_kx);
		memdelete(script_language_kx);
		script_language_kx = nullptr;
	}
	if (resource_loader_kx) {
		ResourceLoader::remove_resource_format_loader(resource_loader_kx);
		memdelete(resource_loader_kx);
		resource_loader_kx = nullptr;
	}
	if (resource_saver_kx) {
		ResourceSaver::remove_resource_format_saver(resource_saver_kx);
		memdelete(resource_saver_kx);
		resource_saver_kx = nullptr;
	}
}
