/* The visual script module's registration. The classes are registered so that
 * files can create them by name; the language object and the node registry
 * come with the interpreter. */
#include "modules/visual_script/register_types.h"

#include "core/object_type_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"

void register_visual_script_types() {
	ObjectTypeDB::register_type<VisualScript>();
	ObjectTypeDB::register_abstract_type<VisualScriptNode>();
	ObjectTypeDB::register_type<VisualScriptFunction>();
	ObjectTypeDB::add_resource_base_extension("vs", "VisualScript");
}

void unregister_visual_script_types() {
	ObjectTypeDB::remove_resource_base_extension("vs");
}
