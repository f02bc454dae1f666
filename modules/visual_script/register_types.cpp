/* The visual script module's registration: the language announced to the
 * script server, the visual-script classes in one table (registered in its
 * order, so that files and scripts can create them by name), and the node
 * registry filled by each node family. Unregistration takes back the
 * language; the class and registry entries go with their owners. */
#include "modules/visual_script/register_types.h"

#include "core/object_type_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"

// Created by the first registration and deleted by unregistration. The null value doubles as the
// mark that no language is announced, and both functions below test it.
static VisualScriptLanguage *visual_script_language = nullptr;

namespace {

/* The visual-script classes, in registration order. Abstract rows cannot be
 * created by name. */
struct ClassRow {
	// Spelled like the class the second field registers, so a row reads as one pair and has to be
	// changed as one pair.
	const char *name;
	// Points at one instantiation of a registration template. Since the class is baked into the
	// instantiation, rows for unrelated classes share one function type and a plain loop can run
	// them.
	void (*register_class)();
};

// VisualScriptNode stands ahead of the node classes that build on it. A new class needs a row here
// to be registered by this module, placed after the class it derives from.
const ClassRow class_table[] = {
	{ "VisualScript", &ObjectTypeDB::register_type<VisualScript> },
	{ "VisualScriptNode", &ObjectTypeDB::register_abstract_type<VisualScriptNode> },
	{ "VisualScriptFunctionState", &ObjectTypeDB::register_abstract_type<VisualScriptFunctionState> },
	{ "VisualScriptFunction", &ObjectTypeDB::register_type<VisualScriptFunction> },
	{ "VisualScriptOperator", &ObjectTypeDB::register_type<VisualScriptOperator> },
	{ "VisualScriptVariableSet", &ObjectTypeDB::register_type<VisualScriptVariableSet> },
	{ "VisualScriptVariableGet", &ObjectTypeDB::register_type<VisualScriptVariableGet> },
	{ "VisualScriptConstant", &ObjectTypeDB::register_type<VisualScriptConstant> },
	{ "VisualScriptIndexGet", &ObjectTypeDB::register_type<VisualScriptIndexGet> },
	{ "VisualScriptIndexSet", &ObjectTypeDB::register_type<VisualScriptIndexSet> },
	{ "VisualScriptGlobalConstant", &ObjectTypeDB::register_type<VisualScriptGlobalConstant> },
	{ "VisualScriptClassConstant", &ObjectTypeDB::register_type<VisualScriptClassConstant> },
	{ "VisualScriptMathConstant", &ObjectTypeDB::register_type<VisualScriptMathConstant> },
	{ "VisualScriptBasicTypeConstant", &ObjectTypeDB::register_type<VisualScriptBasicTypeConstant> },
	{ "VisualScriptEngineSingleton", &ObjectTypeDB::register_type<VisualScriptEngineSingleton> },
	{ "VisualScriptSceneNode", &ObjectTypeDB::register_type<VisualScriptSceneNode> },
	{ "VisualScriptSceneTree", &ObjectTypeDB::register_type<VisualScriptSceneTree> },
	{ "VisualScriptResourcePath", &ObjectTypeDB::register_type<VisualScriptResourcePath> },
	{ "VisualScriptSelf", &ObjectTypeDB::register_type<VisualScriptSelf> },
	{ "VisualScriptCustomNode", &ObjectTypeDB::register_type<VisualScriptCustomNode> },
	{ "VisualScriptSubCall", &ObjectTypeDB::register_type<VisualScriptSubCall> },
	{ "VisualScriptComment", &ObjectTypeDB::register_type<VisualScriptComment> },
	{ "VisualScriptConstructor", &ObjectTypeDB::register_type<VisualScriptConstructor> },
	{ "VisualScriptLocalVar", &ObjectTypeDB::register_type<VisualScriptLocalVar> },
	{ "VisualScriptLocalVarSet", &ObjectTypeDB::register_type<VisualScriptLocalVarSet> },
	{ "VisualScriptInputAction", &ObjectTypeDB::register_type<VisualScriptInputAction> },
	{ "VisualScriptDeconstruct", &ObjectTypeDB::register_type<VisualScriptDeconstruct> },
	{ "VisualScriptPreload", &ObjectTypeDB::register_type<VisualScriptPreload> },
	{ "VisualScriptTypeCast", &ObjectTypeDB::register_type<VisualScriptTypeCast> },
	{ "VisualScriptFunctionCall", &ObjectTypeDB::register_type<VisualScriptFunctionCall> },
	{ "VisualScriptPropertySet", &ObjectTypeDB::register_type<VisualScriptPropertySet> },
	{ "VisualScriptPropertyGet", &ObjectTypeDB::register_type<VisualScriptPropertyGet> },
	{ "VisualScriptEmitSignal", &ObjectTypeDB::register_type<VisualScriptEmitSignal> },
	{ "VisualScriptReturn", &ObjectTypeDB::register_type<VisualScriptReturn> },
	{ "VisualScriptCondition", &ObjectTypeDB::register_type<VisualScriptCondition> },
	{ "VisualScriptWhile", &ObjectTypeDB::register_type<VisualScriptWhile> },
	{ "VisualScriptIterator", &ObjectTypeDB::register_type<VisualScriptIterator> },
	{ "VisualScriptSequence", &ObjectTypeDB::register_type<VisualScriptSequence> },
	{ "VisualScriptInputFilter", &ObjectTypeDB::register_type<VisualScriptInputFilter> },
	{ "VisualScriptSwitch", &ObjectTypeDB::register_type<VisualScriptSwitch> },
	{ "VisualScriptYield", &ObjectTypeDB::register_type<VisualScriptYield> },
	{ "VisualScriptYieldSignal", &ObjectTypeDB::register_type<VisualScriptYieldSignal> },
	{ "VisualScriptBuiltinFunc", &ObjectTypeDB::register_type<VisualScriptBuiltinFunc> },
	{ "VisualScriptExpression", &ObjectTypeDB::register_type<VisualScriptExpression> },
};

} // namespace

// The language comes first because its constructor sets VisualScriptLanguage::singleton and the
// table of node makers is a member of it. Classes follow, then the node families that fill the
// table.
void register_visual_script_types() {
	// This test covers the language alone: a second call would keep the existing language but
	// still run the class table and the node families below.
	if (!visual_script_language) {
		visual_script_language = memnew(VisualScriptLanguage);
		ScriptServer::register_language(visual_script_language);
	}

	// Each entry is called through its pointer in table order, so moving a row moves the moment
	// its class becomes known.
	for (const ClassRow &row : class_table)
		row.register_class();
	// Ties files ending in "vs" to the VisualScript class; unregistration takes the same extension
	// back.
	ObjectTypeDB::add_resource_base_extension("vs", "VisualScript");

	// Each family adds its own nodes. Names must differ across the families, because
	// add_register_func refuses a name that is already present.
	register_visual_script_nodes();
	register_visual_script_func_nodes();
	register_visual_script_builtin_func_node();
	register_visual_script_flow_control_nodes();
	register_visual_script_yield_nodes();
	register_visual_script_expression_node();
}

// Runs while the language still exists: the node family and the file extension are withdrawn first
// and the language goes last.
void unregister_visual_script_types() {
	unregister_visual_script_nodes();
	ObjectTypeDB::remove_resource_base_extension("vs");
	if (visual_script_language) {
		// The server lets go of the pointer before the object is deleted, so it is not left
		// holding a dead language.
		ScriptServer::unregister_language(visual_script_language);
		memdelete(visual_script_language);
		// Back to null, so that a later registration builds a new language instead of announcing
		// the deleted one.
		visual_script_language = nullptr;
	}
}
