/* The function-entry node and its instance. */
#include "modules/visual_script/visual_script_nodes.h"

#include "core/object_type_db.h"

// Implements the node types of a visual script: function entry, operators, constants, variables,
// indexing, construction, scene access, input actions and nodes driven by an attached script. An
// edited node describes its ports and properties and reports changes through ports_changed_notify.
// Its instance() builds a separate run-time object, whose step() reads input pointers, writes
// output pointers and returns a sequence result, with failures reported through r_error and
// r_error_str. Registration fills the language's path registry and the shared constructor_map, so
// it has to run before nodes are created by path.
int VisualScriptFunction::_argument_index(const String &p_index_text) const {
	// N comes from outside text: N - 1 is taken in 64 bits so no N overflows.
	int64_t idx = p_index_text.to_int64() - 1;
	ERR_FAIL_INDEX_V(idx, arguments.size(), -1);
	return int(idx);
}

// Handles the properties whose names depend on the argument list. True means the name was
// recognised, even where a value is refused with a report, as for too large a count or a bad rpc
// mode; an unknown name gives false.
bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "argument_count") {
		int new_count = p_value;
		int old_count = arguments.size();
		// An unchanged count returns before the notification, so setting the same number again
		// causes no port update.
		if (new_count == old_count)
			return true;
		ERR_FAIL_COND_TEXT_V(new_count > MAX_ARGUMENTS, "new_count > MAX_ARGUMENTS", true);
		if (new_count >= 0) {
			arguments.resize(new_count);
			// Runs only when the list grows. Going from 2 to 4 arguments visits i = 2 and 3 and
			// names them "arg3" and "arg4"; when shrinking, old_count is already past new_count
			// and the surviving arguments keep their names and types.
			for (int i = old_count; i < new_count; i++) {
				arguments[i].name = "arg" + itos(i + 1);
				arguments[i].type = Variant::NIL;
			}
		} else {
			arguments.resize(new_count); // refused by the list with its own report
		}
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("argument/")) {
		// The number in the name counts from one. "argument/2/type" splits into "argument", "2"
		// and "type", so slice 1 gives index 1 and slice 2 picks the field.
		int idx = _argument_index(name.get_slice("/", 1));
		if (idx < 0)
			return false;
		String what = name.get_slice("/", 2);
		if (what == "type") {
			int type = p_value;
			// Checked before the cast, so a number outside the value types never reaches the
			// argument list.
			ERR_FAIL_INDEX_V(type, Variant::VARIANT_MAX, false);
			arguments[idx].type = Variant::Type(type);
			ports_changed_notify();
			return true;
		}
		if (what == "name") {
			arguments[idx].name = p_value;
			ports_changed_notify();
			return true;
		}
	}
	if (name == "stack/stackless") {
		set_stack_less(p_value);
		return true;
	}
	if (name == "stack/size") {
		// Stored as given; every user takes get_usable_stack_size.
		stack_size = p_value;
		// A new value earns a new warning: get_usable_stack_size reports an out-of-range size once
		// and then stays quiet until this flag is cleared.
		stack_size_warned = false;
		return true;
	}
	if (name == "rpc/mode") {
		const int mode = p_value;
		ERR_FAIL_INDEX_V(mode, 5, true); // the five modes of the property's hint
		rpc_mode = ScriptInstance::RPCMode(mode);
		return true;
	}
	return false;
}

// Mirror of _set: it answers for the same names, so a value read here can be written back under
// the same name. An argument number outside the list gives false after _argument_index has
// reported it.
bool VisualScriptFunction::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "argument_count") {
		r_ret = arguments.size();
		return true;
	}
	if (name.begins_with("argument/")) {
		int idx = _argument_index(name.get_slice("/", 1));
		if (idx < 0)
			return false;
		String what = name.get_slice("/", 2);
		if (what == "type") {
			r_ret = int(arguments[idx].type);
			return true;
		}
		if (what == "name") {
			r_ret = arguments[idx].name;
			return true;
		}
	}
	if (name == "stack/stackless") {
		r_ret = stack_less;
		return true;
	}
	// Returns the stored number, not the clamped one, so a size outside the range survives a read
	// and write unchanged.
	if (name == "stack/size") {
		r_ret = stack_size;
		return true;
	}
	if (name == "rpc/mode") {
		r_ret = int(rpc_mode);
		return true;
	}
	return false;
}

// The count is listed before the arguments for a reason: _set refuses "argument/N/..." until the
// list holds N entries, so values restored in this order find their slot already made.
void VisualScriptFunction::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "argument_count", PROPERTY_HINT_RANGE, "0,256"));
	// The enum hint numbers its choices by position, so "Any" stands at 0 for NIL and each later
	// name sits at its own type number.
	String types = "Any";
	for (int i = 1; i < Variant::VARIANT_MAX; i++)
		types += "," + Variant::get_type_name(Variant::Type(i));
	for (int i = 0; i < arguments.size(); i++) {
		String prefix = "argument/" + itos(i + 1);
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "/type", PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name"));
	}
	// A stackless function does not list a stack size. _get and _set still answer to the name, so
	// the stored number is kept while the property is hidden.
	if (!stack_less)
		p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
	p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM, "Disabled,Remote,Sync,Master,Slave"));
}

// The arguments leave this node as outputs, so asking for an input value port is an error whatever
// the index.
PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	ERR_FAIL_V(PropertyInfo());
}

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	return PropertyInfo(arguments[p_idx].type, arguments[p_idx].name);
}

// A negative p_index appends; 0 or more inserts before that position, so 0 puts the new argument
// first and moves the others up by one.
void VisualScriptFunction::add_argument(Variant::Type p_type, const String &p_name, int p_index) {
	Argument arg;
	arg.name = p_name;
	arg.type = p_type;
	if (p_index >= 0)
		arguments.insert(p_index, arg);
	else
		arguments.push_back(arg);
	ports_changed_notify();
}

void VisualScriptFunction::set_argument_type(int p_argidx, Variant::Type p_type) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments[p_argidx].type = p_type;
	ports_changed_notify();
}

Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
	return arguments[p_argidx].type;
}

void VisualScriptFunction::set_argument_name(int p_argidx, const String &p_name) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments[p_argidx].name = p_name;
	ports_changed_notify();
}

String VisualScriptFunction::get_argument_name(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), String());
	return arguments[p_argidx].name;
}

void VisualScriptFunction::remove_argument(int p_argidx) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments.remove(p_argidx);
	ports_changed_notify();
}

// Stricter than the "stack/size" property: a size outside 1..100000 is refused and the old one
// stays, whereas _set stores it and leaves the clamping to get_usable_stack_size.
void VisualScriptFunction::set_stack_size(int p_size) {
	ERR_FAIL_COND(p_size < 1 || p_size > 100000);
	stack_size = p_size;
}

// Returns a size that is always within the limits without changing the stored one. A stored 0
// comes back as MIN_STACK_SIZE and a stored 200000 as MAX_STACK_SIZE.
int VisualScriptFunction::get_usable_stack_size() const {
	if (stack_size >= MIN_STACK_SIZE && stack_size <= MAX_STACK_SIZE)
		return stack_size;
	// The flag limits the warning to one per stored value, since this getter may be asked many
	// times.
	if (!stack_size_warned) {
		WARN_PRINTS("Stack size " + itos(stack_size) + " of function entry node '" + get_name() + "' is outside 1..100000; it is clamped.");
		stack_size_warned = true;
	}
	return stack_size < MIN_STACK_SIZE ? MIN_STACK_SIZE : MAX_STACK_SIZE;
}

// The argument count is copied at this moment. Arguments added to the node later do not reach an
// instance that already exists, so its step keeps to the count it was made with.
VisualScriptNodeInstance *VisualScriptFunction::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunction *instance = memnew(VisualScriptNodeInstanceFunction);
	instance->node = this;
	instance->instance = p_instance;
	instance->argument_count = arguments.size();
	return instance;
}

// Passes the call's arguments on to the output ports, one to one. Both pointer arrays must hold at
// least argument_count entries. The result 0 means sequence output 0 with no step flags set.
int VisualScriptNodeInstanceFunction::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	for (int i = 0; i < argument_count; i++)
		*p_outputs[i] = *p_inputs[i];
	return 0;
}

// Type and signature for each constructor path, keyed by the full menu path.
// register_visual_script_nodes fills it, create_constructor_node reads it and
// unregister_visual_script_nodes empties it.
Map<String, VisualScriptConstructorEntry> constructor_map;

namespace {

// The unnamed parameter is there to fit the factory signature; the node type is fixed at compile
// time, so one template serves a whole column of the path table.
template <class T>
Ref<VisualScriptNode> create_node_generic(const String &) {
	return Ref<VisualScriptNode>(memnew(T));
}

// The operator is a template argument because a plain function pointer can carry no data: each
// operator row gets its own function, and the path passed in is not needed to tell them apart.
template <Variant::Operator OP>
Ref<VisualScriptNode> create_op_node(const String &) {
	// Held in a Ref from the start, so the reference count owns the node while set_operator runs
	// on it.
	Ref<VisualScriptOperator> node = memnew(VisualScriptOperator);
	node->set_operator(OP);
	return node;
}

// One row of the registry: a menu path and the function that makes its node. The slashes in the
// path divide it into groups.
struct FixedPath {
	const char *path;
	VisualScriptNodeRegisterFunc factory;
};

// In registration order, which the stored registry does not keep (it is text order).
const FixedPath fixed_paths[] = {
	{ "data/set_variable", create_node_generic<VisualScriptVariableSet> },
	{ "data/get_variable", create_node_generic<VisualScriptVariableGet> },
	{ "data/engine_singleton", create_node_generic<VisualScriptEngineSingleton> },
	{ "data/scene_node", create_node_generic<VisualScriptSceneNode> },
	{ "data/scene_tree", create_node_generic<VisualScriptSceneTree> },
	{ "data/resource_path", create_node_generic<VisualScriptResourcePath> },
	{ "data/self", create_node_generic<VisualScriptSelf> },
	{ "data/comment", create_node_generic<VisualScriptComment> },
	{ "data/get_local_variable", create_node_generic<VisualScriptLocalVar> },
	{ "data/set_local_variable", create_node_generic<VisualScriptLocalVarSet> },
	{ "data/preload", create_node_generic<VisualScriptPreload> },
	{ "data/action", create_node_generic<VisualScriptInputAction> },
	{ "constants/constant", create_node_generic<VisualScriptConstant> },
	{ "constants/math_constant", create_node_generic<VisualScriptMathConstant> },
	{ "constants/class_constant", create_node_generic<VisualScriptClassConstant> },
	{ "constants/global_constant", create_node_generic<VisualScriptGlobalConstant> },
	{ "constants/basic_type_constant", create_node_generic<VisualScriptBasicTypeConstant> },
	{ "custom/custom_node", create_node_generic<VisualScriptCustomNode> },
	{ "custom/sub_call", create_node_generic<VisualScriptSubCall> },
	{ "index/get_index", create_node_generic<VisualScriptIndexGet> },
	{ "index/set_index", create_node_generic<VisualScriptIndexSet> },
	{ "operators/compare/equal", create_op_node<Variant::OP_EQUAL> },
	{ "operators/compare/not_equal", create_op_node<Variant::OP_NOT_EQUAL> },
	{ "operators/compare/less", create_op_node<Variant::OP_LESS> },
	{ "operators/compare/less_equal", create_op_node<Variant::OP_LESS_EQUAL> },
	{ "operators/compare/greater", create_op_node<Variant::OP_GREATER> },
	{ "operators/compare/greater_equal", create_op_node<Variant::OP_GREATER_EQUAL> },
	{ "operators/math/add", create_op_node<Variant::OP_ADD> },
	{ "operators/math/subtract", create_op_node<Variant::OP_SUBTRACT> },
	{ "operators/math/multiply", create_op_node<Variant::OP_MULTIPLY> },
	{ "operators/math/divide", create_op_node<Variant::OP_DIVIDE> },
	{ "operators/math/negate", create_op_node<Variant::OP_NEGATE> },
	{ "operators/math/positive", create_op_node<Variant::OP_POSITIVE> },
	{ "operators/math/remainder", create_op_node<Variant::OP_MODULO> },
	{ "operators/math/string_concat", create_op_node<Variant::OP_STRING_CONCAT> },
	{ "operators/bitwise/shift_left", create_op_node<Variant::OP_SHIFT_LEFT> },
	{ "operators/bitwise/shift_right", create_op_node<Variant::OP_SHIFT_RIGHT> },
	{ "operators/bitwise/bit_and", create_op_node<Variant::OP_BIT_AND> },
	{ "operators/bitwise/bit_or", create_op_node<Variant::OP_BIT_OR> },
	{ "operators/bitwise/bit_xor", create_op_node<Variant::OP_BIT_XOR> },
	{ "operators/bitwise/bit_negate", create_op_node<Variant::OP_BIT_NEGATE> },
	{ "operators/logic/and", create_op_node<Variant::OP_AND> },
	{ "operators/logic/or", create_op_node<Variant::OP_OR> },
	{ "operators/logic/xor", create_op_node<Variant::OP_XOR> },
	{ "operators/logic/not", create_op_node<Variant::OP_NOT> },
	{ "operators/logic/in", create_op_node<Variant::OP_IN> },
	{ "functions/deconstruct", create_node_generic<VisualScriptDeconstruct> },
};

} // namespace

// One factory serves all constructor paths, so the path itself has to say which constructor is
// meant. p_name must equal the registered key to the last character, including the blank at its
// end; an unknown path is reported and gives an empty Ref.
Ref<VisualScriptNode> create_constructor_node(const String &p_name) {
	const Map<String, VisualScriptConstructorEntry>::Element *E = constructor_map.find(p_name);
	ERR_FAIL_COND_TEXT_V(!E, "!constructor_map.has(p_name)", Ref<VisualScriptNode>());
	Ref<VisualScriptConstructor> node = memnew(VisualScriptConstructor);
	node->set_constructor_type(E->get().type);
	// The signature crosses over as a Dictionary, which set_constructor turns back into a
	// MethodInfo and unpacks into the port list.
	node->set_constructor(E->get().constructor);
	return node;
}

// Needs the language singleton to exist already; without it the function reports the failure and
// registers nothing, leaving constructor_map untouched.
void register_visual_script_nodes() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	ERR_FAIL_NULL(language);
	for (const FixedPath &row : fixed_paths)
		language->add_register_func(row.path, row.factory);

	// Starts at BOOL, so NIL gets no constructor entry.
	for (int t = Variant::BOOL; t < Variant::VARIANT_MAX; t++) {
		List<MethodInfo> constructors;
		Variant::get_constructor_list(Variant::Type(t), &constructors);
		for (const List<MethodInfo>::Element *E = constructors.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			// A constructor without arguments gets no path; such a node would have no inputs to
			// connect.
			if (mi.arguments.size() == 0)
				continue;
			String args;
			// A single argument is shown by its type rather than its name, so one-argument
			// overloads that differ only in type get different paths.
			if (mi.arguments.size() == 1) {
				args = Variant::get_type_name(mi.arguments.front()->get().type);
			} else {
				// Several arguments are shown by name, with a comma before all but the first:
				// arguments x and y give "x, y".
				for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next())
					args += (A == mi.arguments.front() ? "" : ", ") + A->get().name;
			}
			// For Vector2 with arguments x and y this gives "functions/constructors/Vector2 ( x, y
			// ) ". The blank after the bracket belongs to the key, so the map and the registry
			// must both use this same string.
			const String path = "functions/constructors/" + Variant::get_type_name(Variant::Type(t)) + " ( " + args + ") ";
			// A path already taken keeps its first factory; the map takes the later constructor.
			language->add_register_func(path, create_constructor_node);
			// The index operator adds an entry when the path is new and returns the existing one
			// otherwise, so the two assignments below either fill or replace it.
			VisualScriptConstructorEntry &entry = constructor_map[path];
			entry.type = Variant::Type(t);
			entry.constructor = mi;
		}
	}
}

// After this, create_constructor_node finds no path and returns an empty Ref, so it belongs at
// shutdown, once no more nodes are to be created.
void unregister_visual_script_nodes() {
	constructor_map.clear();
}

/* ---- Data nodes: operators, constants, local variables, indexing,
 * construction and deconstruction of values, comments. */

#include "core/global_constants.h"
#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "modules/visual_script/visual_script_flow_control.h"

namespace {

/* A first entry for NIL and the type-name list, so that each position is
 * the type's number. */
String type_choice_list(const char *p_nil_name) {
	// The caller names the NIL choice, since it reads as "Any" for a port type and as "Null" for a
	// constant. The loop starts at 1 because position 0 is taken by that name.
	String list = p_nil_name;
	for (int i = 1; i < Variant::VARIANT_MAX; i++)
		list += "," + Variant::get_type_name(Variant::Type(i));
	return list;
}

// Builds the comma-separated form that enum hints use: names A and B give "A,B", and an empty list
// gives an empty string.
String join(const List<StringName> &p_names) {
	String out;
	for (const List<StringName>::Element *E = p_names.front(); E; E = E->next())
		out += (out.empty() ? "" : ",") + String(E->get());
	return out;
}

/* One row per operator, in operator order. An operand or result type of NIL
 * stands for the node's typed value. */
struct OperatorRow {
	// Used in three places: as the node's caption, as the start of its error text, and as the
	// operator's entry in the property's enum hint.
	const char *caption;
	// Wide text, because some of the signs lie outside ASCII.
	const wchar_t *text;
	// Applies to both operands. INT here means that the ports stay INT whatever type the node is
	// set to.
	Variant::Type input;
	Variant::Type output;
};

// Indexed directly by operator number, with no search, so a row's position is its meaning. Adding
// or moving an operator in the enumeration means the same change here; otherwise captions, port
// types and the property's choices would belong to the wrong operator.
const OperatorRow operator_rows[Variant::OP_MAX] = {
	{ "Equal", L"A = B", Variant::NIL, Variant::BOOL },
	{ "NotEqual", L"A \u2260 B", Variant::NIL, Variant::BOOL },
	{ "Less", L"A < B", Variant::NIL, Variant::BOOL },
	{ "LessEqual", L"A \u2264 B", Variant::NIL, Variant::BOOL },
	{ "Greater", L"A > B", Variant::NIL, Variant::BOOL },
	{ "GreaterEq", L"A \u2265 B", Variant::NIL, Variant::BOOL },
	{ "Add", L"A + B", Variant::NIL, Variant::NIL },
	{ "Subtract", L"A - B", Variant::NIL, Variant::NIL },
	{ "Multiply", L"A x B", Variant::NIL, Variant::NIL },
	{ "Divide", L"A \u00f7 B", Variant::NIL, Variant::NIL },
	{ "Negate", L"\u00ac A", Variant::NIL, Variant::NIL },
	{ "Positive", L"+ A", Variant::NIL, Variant::NIL },
	{ "Remainder", L"A mod B", Variant::INT, Variant::INT },
	{ "Concat", L"A .. B", Variant::STRING, Variant::STRING },
	{ "ShiftLeft", L"A << B", Variant::INT, Variant::INT },
	{ "ShiftRight", L"A >> B", Variant::INT, Variant::INT },
	{ "BitAnd", L"A & B", Variant::INT, Variant::INT },
	{ "BitOr", L"A | B", Variant::INT, Variant::INT },
	{ "BitXor", L"A ^ B", Variant::INT, Variant::INT },
	{ "BitNeg", L"~A", Variant::INT, Variant::INT },
	{ "And", L"A and B", Variant::BOOL, Variant::BOOL },
	{ "Or", L"A or B", Variant::BOOL, Variant::BOOL },
	{ "Xor", L"A xor B", Variant::BOOL, Variant::BOOL },
	{ "Not", L"not A", Variant::BOOL, Variant::BOOL },
	// The symbol table stops before OP_IN; this text reads like the others.
	{ "In", L"A in B", Variant::NIL, Variant::BOOL },
};

// The one place that decides how many operands an operator takes; the port count and, through it,
// the run-time instance follow from this answer.
bool is_unary(Variant::Operator p_op) {
	return p_op == Variant::OP_NEGATE || p_op == Variant::OP_POSITIVE || p_op == Variant::OP_BIT_NEGATE || p_op == Variant::OP_NOT;
}

// Singletons left out of the engine singleton's choice list. This affects the list alone:
// set_singleton takes any name, including these.
const char *const hidden_singletons[] = { "VS", "PS", "PS2D", "AS", "TS", "SS", "SS2D" };

} // namespace

/* Operator. */

class VisualScriptNodeInstanceOperator : public VisualScriptNodeInstance {
public:
	// Chooses between the two forms of evaluation. It has to agree with op, because for a unary
	// operator there is no second input pointer to read.
	bool unary = false;
	Variant::Operator op = Variant::OP_ADD;

	// Evaluates straight into the output slot. A failed evaluation is reported through r_error and
	// its text, not through the return value, which is 0 either way.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = false;
		if (unary) {
			// Stands in for the missing right operand, since evaluate takes two. Being static, it
			// is built once and shared by all unary steps.
			static const Variant nil;
			Variant::evaluate(op, *p_inputs[0], nil, *p_outputs[0], valid);
		} else {
			Variant::evaluate(op, *p_inputs[0], *p_inputs[1], *p_outputs[0], valid);
		}
		if (valid)
			return 0;
		// This error kind is used by the nodes here as the general mark of a failed step; the text
		// beside it tells what really went wrong.
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		// After a failure, a String in the output slot is taken as the explanation; otherwise a
		// message is put together from the operator's caption and the operand types.
		if (p_outputs[0]->get_type() == Variant::STRING)
			r_error_str = *p_outputs[0];
		else if (unary)
			r_error_str = String(operator_rows[op].caption) + RTR(": Invalid argument of type: ") + Variant::get_type_name(p_inputs[0]->get_type());
		else
			r_error_str = String(operator_rows[op].caption) + RTR(": Invalid arguments: ") + "A: " + Variant::get_type_name(p_inputs[0]->get_type()) + "  B: " + Variant::get_type_name(p_inputs[1]->get_type());
		return 0;
	}
};

int VisualScriptOperator::get_input_value_port_count() const {
	return is_unary(op) ? 1 : 2;
}

// NIL in the table gives way to the type chosen on the node. With INT chosen, both ports of Add
// are INT, while the ports of And stay BOOL.
PropertyInfo VisualScriptOperator::get_input_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, get_input_value_port_count(), PropertyInfo());
	Variant::Type port_type = operator_rows[op].input;
	return PropertyInfo(port_type == Variant::NIL ? typed : port_type, p_idx == 0 ? "A" : "B");
}

// Comparisons give BOOL from the table, and arithmetic rows marked NIL give the chosen type. The
// index is ignored because there is a single output.
PropertyInfo VisualScriptOperator::get_output_value_port_info(int) const {
	Variant::Type port_type = operator_rows[op].output;
	return PropertyInfo(port_type == Variant::NIL ? typed : port_type, "");
}

String VisualScriptOperator::get_caption() const {
	return operator_rows[op].caption;
}

String VisualScriptOperator::get_text() const {
	return String(operator_rows[op].text);
}

// The range check protects every lookup in operator_rows, which uses op as an index without
// checking again.
void VisualScriptOperator::set_operator(Variant::Operator p_op) {
	ERR_FAIL_INDEX(p_op, Variant::OP_MAX);
	if (op == p_op)
		return;
	op = p_op;
	ports_changed_notify();
}

// Affects the described ports only. The chosen type is not passed to the run-time instance, which
// works on whatever values arrive.
void VisualScriptOperator::set_typed(Variant::Type p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (typed == p_type)
		return;
	typed = p_type;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptOperator::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceOperator *instance = memnew(VisualScriptNodeInstanceOperator);
	// Taken from the port count rather than asked again, so the step reads as many inputs as the
	// node has ports.
	instance->unary = get_input_value_port_count() == 1;
	instance->op = op;
	return instance;
}

void VisualScriptOperator::_bind_methods() {
	ObjectTypeDB::bind_method("set_operator", &VisualScriptOperator::set_operator);
	ObjectTypeDB::bind_method("get_operator", &VisualScriptOperator::get_operator);
	ObjectTypeDB::bind_method("set_typed", &VisualScriptOperator::set_typed);
	ObjectTypeDB::bind_method("get_typed", &VisualScriptOperator::get_typed);

	// The captions are joined in table order, "Equal,NotEqual,Less" and so on, because the
	// property stores the position in this list as the operator number.
	String captions;
	for (int i = 0; i < Variant::OP_MAX; i++)
		captions += String(i > 0 ? "," : "") + operator_rows[i].caption;
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "operator_value/type", PROPERTY_HINT_ENUM, captions), "set_operator", "get_operator");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "typed_value/typed", PROPERTY_HINT_ENUM, type_choice_list("Any")), "set_typed", "get_typed");
}

/* Constant. */

class VisualScriptNodeInstanceConstant : public VisualScriptNodeInstance {
public:
	// The instance's own value, taken when it was made; a later edit of the node is not seen by
	// scripts already running.
	Variant value;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = value;
		return 0;
	}
};

// The port carries the declared constant type, which is kept apart from the value's own type.
PropertyInfo VisualScriptConstant::get_output_value_port_info(int) const {
	return PropertyInfo(type, "get");
}
String VisualScriptConstant::get_caption() const {
	return "Constant";
}
String VisualScriptConstant::get_text() const {
	return String(value);
}
String VisualScriptConstant::get_category() const {
	return "constants";
}

// Choosing another type throws the old value away and puts that type's default in its place.
// Choosing the same type again does nothing, so the value survives.
void VisualScriptConstant::set_constant_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (type == p_type)
		return;
	type = p_type;
	ports_changed_notify();
	Variant::CallError ce;
	// Construction with no arguments gives the type's default, which keeps the value in line with
	// the newly declared type.
	value = Variant::construct(type, nullptr, 0, ce);
}

void VisualScriptConstant::set_constant_value(Variant p_value) {
	if (value == p_value)
		return;
	value = p_value;
	ports_changed_notify();
}

// The value property is registered without a type, so the type is filled in here from the node
// each time the property is described. That lets an editor offer the matching input field.
void VisualScriptConstant::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant/value")
		return;
	p_property.type = type;
	// A null constant has no value to edit or save; usage 0 drops the property from both.
	if (type == Variant::NIL)
		p_property.usage = 0;
}

VisualScriptNodeInstance *VisualScriptConstant::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceConstant *instance = memnew(VisualScriptNodeInstanceConstant);
	instance->value = value;
	return instance;
}

void VisualScriptConstant::_bind_methods() {
	ObjectTypeDB::bind_method("set_constant_type", &VisualScriptConstant::set_constant_type);
	ObjectTypeDB::bind_method("get_constant_type", &VisualScriptConstant::get_constant_type);
	ObjectTypeDB::bind_method("set_constant_value", &VisualScriptConstant::set_constant_value);
	ObjectTypeDB::bind_method("get_constant_value", &VisualScriptConstant::get_constant_value);

	// The type is registered ahead of the value because setting the type resets the value.
	// Restoring them in the opposite order would replace the stored value with a default.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "constant/type", PROPERTY_HINT_ENUM, type_choice_list("Null")), "set_constant_type", "get_constant_type");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::NIL, "constant/value"), "set_constant_value", "get_constant_value");
}

/* Basic type constant. */

class VisualScriptNodeInstanceBasicTypeConstant : public VisualScriptNodeInstance {
public:
	int value = 0;
	// Result of the name lookup done in instance(). The step reports an error for as long as this
	// is false.
	bool valid = false;

	// The lookup was done beforehand, so a step only copies a number. With an unknown name the
	// error is set and the slot still receives the stored number.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		if (!valid) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Invalid constant name, pick a valid basic type constant.";
		}
		*p_outputs[0] = value;
		return 0;
	}
};

PropertyInfo VisualScriptBasicTypeConstant::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::INT, "value");
}
String VisualScriptBasicTypeConstant::get_caption() const {
	return "BasicConst";
}
String VisualScriptBasicTypeConstant::get_text() const {
	return Variant::get_type_name(type) + "." + String(name);
}
String VisualScriptBasicTypeConstant::get_category() const {
	return "constants";
}

// The constant's name stays as it was; whether the new type has a constant of that name comes out
// when an instance is made.
void VisualScriptBasicTypeConstant::set_basic_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	type = p_type;
	ports_changed_notify();
}

// Any name is accepted here. An unknown one shows up when the instance is made and is reported
// when it steps.
void VisualScriptBasicTypeConstant::set_basic_type_constant(const StringName &p_name) {
	name = p_name;
	ports_changed_notify();
}

// Fills in the choices for the "constant" property from the chosen type, since the static
// registration cannot know them.
void VisualScriptBasicTypeConstant::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant")
		return;
	List<StringName> constants;
	Variant::get_numeric_constants_for_type(type, &constants);
	// A type without numeric constants leaves nothing to choose, so the property is hidden and not
	// saved.
	if (constants.empty()) {
		p_property.usage = 0;
		return;
	}
	p_property.hint_string = join(constants);
}

VisualScriptNodeInstance *VisualScriptBasicTypeConstant::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceBasicTypeConstant *instance = memnew(VisualScriptNodeInstanceBasicTypeConstant);
	// Looks the name up once per instance and records in valid whether it was found, which spares
	// each step the search.
	instance->value = Variant::get_numeric_constant_value(type, name, &instance->valid);
	return instance;
}

void VisualScriptBasicTypeConstant::_bind_methods() {
	ObjectTypeDB::bind_method("set_basic_type", &VisualScriptBasicTypeConstant::set_basic_type);
	ObjectTypeDB::bind_method("get_basic_type", &VisualScriptBasicTypeConstant::get_basic_type);
	ObjectTypeDB::bind_method("set_basic_type_constant", &VisualScriptBasicTypeConstant::set_basic_type_constant);
	ObjectTypeDB::bind_method("get_basic_type_constant", &VisualScriptBasicTypeConstant::get_basic_type_constant);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_choice_list("Null")), "set_basic_type", "get_basic_type");
	// The hint is left empty on purpose: _validate_property supplies the names for the current
	// type.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""), "set_basic_type_constant", "get_basic_type_constant");
}

/* Math constant. */

const char *VisualScriptMathConstant::const_name[MATH_CONSTANT_MAX] = { "One", "PI", "PIx2", "PI/2", "E", "Sqrt2" };
// Runs parallel to const_name and the MathConstant numbers, so the three must keep one order:
// position 2 is "PIx2" and 6.28..., position 3 is "PI/2" and 1.57....
double VisualScriptMathConstant::const_value[MATH_CONSTANT_MAX] = { 1.0, 3.1415926535897932384626433833, 6.2831853071795864769252867666, 1.5707963267948966192313216916398, 2.7182818284590452353602874714, Math::sqrt(2.0) };

class VisualScriptNodeInstanceMathConstant : public VisualScriptNodeInstance {
public:
	float value = 0;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = value;
		return 0;
	}
};

PropertyInfo VisualScriptMathConstant::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::REAL, "value");
}
String VisualScriptMathConstant::get_caption() const {
	return "MathConst";
}
String VisualScriptMathConstant::get_text() const {
	return const_name[constant];
}
String VisualScriptMathConstant::get_category() const {
	return "constants";
}

// The range check guards both tables, which are read with this number and no further test.
void VisualScriptMathConstant::set_math_constant(MathConstant p_which) {
	ERR_FAIL_INDEX(p_which, MATH_CONSTANT_MAX);
	constant = p_which;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptMathConstant::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceMathConstant *instance = memnew(VisualScriptNodeInstanceMathConstant);
	// The table holds doubles and the instance a float, so the value is rounded here: PI arrives
	// as about 3.1415927.
	instance->value = float(const_value[constant]);
	return instance;
}

void VisualScriptMathConstant::_bind_methods() {
	ObjectTypeDB::bind_method("set_math_constant", &VisualScriptMathConstant::set_math_constant);
	ObjectTypeDB::bind_method("get_math_constant", &VisualScriptMathConstant::get_math_constant);

	// The property stores a position in this list, so the names must appear in the order of the
	// MathConstant numbers.
	String names;
	for (int i = 0; i < MATH_CONSTANT_MAX; i++)
		names += String(i > 0 ? "," : "") + const_name[i];
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, names), "set_math_constant", "get_math_constant");
}

/* Global constant. */

class VisualScriptNodeInstanceGlobalConstant : public VisualScriptNodeInstance {
public:
	// A position in the list of global constants, not a value; the step looks the value up from it
	// each time.
	int index = 0;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = GlobalConstants::get_global_constant_value(index);
		return 0;
	}
};

PropertyInfo VisualScriptGlobalConstant::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::REAL, "value");
}
String VisualScriptGlobalConstant::get_caption() const {
	return "GlobalConst";
}
String VisualScriptGlobalConstant::get_text() const {
	return GlobalConstants::get_global_constant_name(index);
}
String VisualScriptGlobalConstant::get_category() const {
	return "constants";
}

// Accepts 0 up to one less than the number of global constants. A refused number leaves the old
// choice, so get_text and the step keep a usable index.
void VisualScriptGlobalConstant::set_global_constant(int p_which) {
	ERR_FAIL_INDEX(p_which, GlobalConstants::get_global_constant_count());
	index = p_which;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptGlobalConstant::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceGlobalConstant *instance = memnew(VisualScriptNodeInstanceGlobalConstant);
	instance->index = index;
	return instance;
}

void VisualScriptGlobalConstant::_bind_methods() {
	ObjectTypeDB::bind_method("set_global_constant", &VisualScriptGlobalConstant::set_global_constant);
	ObjectTypeDB::bind_method("get_global_constant", &VisualScriptGlobalConstant::get_global_constant);

	// The choices are numbered as GlobalConstants numbers them. The node stores that number rather
	// than the name, so a change in the order of the constants changes what a stored number refers
	// to.
	String names;
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		names += String(i > 0 ? "," : "") + GlobalConstants::get_global_constant_name(i);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, names), "set_global_constant", "get_global_constant");
}

/* Class constant. */

class VisualScriptNodeInstanceClassConstant : public VisualScriptNodeInstance {
public:
	int value = 0;
	// False when the class has no constant of the chosen name; step then reports the error on each
	// run.
	bool valid = false;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		if (!valid) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Invalid constant name, pick a valid class constant.";
		}
		*p_outputs[0] = value;
		return 0;
	}
};

PropertyInfo VisualScriptClassConstant::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::INT, "value");
}
String VisualScriptClassConstant::get_caption() const {
	return "ClassConst";
}
String VisualScriptClassConstant::get_text() const {
	return String(base_type) + "." + String(name);
}
String VisualScriptClassConstant::get_category() const {
	return "constants";
}

// Stored without a check, because the class may still be set afterwards. The pair of class and
// name is looked up in instance().
void VisualScriptClassConstant::set_class_constant(const StringName &p_which) {
	name = p_which;
	ports_changed_notify();
}

void VisualScriptClassConstant::set_base_type(const StringName &p_which) {
	base_type = p_which;
	ports_changed_notify();
}

// Offers the constants of the current base type, so the list changes along with that property.
void VisualScriptClassConstant::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant")
		return;
	// This list holds String rather than StringName, so it is joined here instead of through
	// join().
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list(base_type, &constants, true);
	String hint;
	for (const List<String>::Element *E = constants.front(); E; E = E->next())
		hint += (hint.empty() ? "" : ",") + E->get();
	p_property.hint_string = hint;
}

VisualScriptNodeInstance *VisualScriptClassConstant::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceClassConstant *instance = memnew(VisualScriptNodeInstanceClassConstant);
	// Resolves class and name together into a plain number; the step then needs neither of them.
	instance->value = ObjectTypeDB::get_integer_constant(base_type, name, &instance->valid);
	return instance;
}

void VisualScriptClassConstant::_bind_methods() {
	ObjectTypeDB::bind_method("set_class_constant", &VisualScriptClassConstant::set_class_constant);
	ObjectTypeDB::bind_method("get_class_constant", &VisualScriptClassConstant::get_class_constant);
	ObjectTypeDB::bind_method("set_base_type", &VisualScriptClassConstant::set_base_type);
	ObjectTypeDB::bind_method("get_base_type", &VisualScriptClassConstant::get_base_type);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "base_type", PROPERTY_HINT_TYPE_NAME, "Object"), "set_base_type", "get_base_type");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""), "set_class_constant", "get_class_constant");
}

/* Engine singleton. The instance keeps the object's id, not its pointer: an
 * object freed since the script instance was made reads as a null object. */

class VisualScriptNodeInstanceEngineSingleton : public VisualScriptNodeInstance {
public:
	// 0 means that no singleton of that name was found when the instance was made.
	uint32_t object_id = 0;

	// Turns the id back into an object on every step, which is what makes a freed object read as
	// null. An id of 0 skips the lookup and also gives a null object; neither case is reported as
	// an error.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = Variant(object_id ? ObjectDB::get_instance(object_id) : static_cast<Object *>(nullptr));
		return 0;
	}
};

// Gives null when the project settings object does not exist yet, so callers test one result for
// both cases.
static Object *find_singleton_object(const String &p_name) {
	Globals *globals = Globals::get_singleton();
	return globals ? globals->get_singleton_object(p_name) : nullptr;
}

PropertyInfo VisualScriptEngineSingleton::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::OBJECT, "instance");
}
String VisualScriptEngineSingleton::get_caption() const {
	return "EngineSingleton";
}
String VisualScriptEngineSingleton::get_text() const {
	return singleton;
}
String VisualScriptEngineSingleton::get_category() const {
	return "data";
}

void VisualScriptEngineSingleton::set_singleton(const String &p_name) {
	singleton = p_name;
	ports_changed_notify();
}

// The type is OBJECT in any case. Class and script are filled in only if the singleton exists at
// the time of the guess, so an editor may know less than a running game.
VisualScriptNode::TypeGuess VisualScriptEngineSingleton::guess_output_type(TypeGuess *, int) const {
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	if (Object *obj = find_singleton_object(singleton)) {
		guess.obj_type = obj->get_type();
		guess.script = obj->get_script();
	}
	return guess;
}

VisualScriptNodeInstance *VisualScriptEngineSingleton::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceEngineSingleton *instance = memnew(VisualScriptNodeInstanceEngineSingleton);
	Object *obj = find_singleton_object(singleton);
	// The singleton is looked up once, here. One registered under this name later is not picked up
	// by an instance that already exists.
	instance->object_id = obj ? obj->get_instance_ID() : 0;
	return instance;
}

void VisualScriptEngineSingleton::_bind_methods() {
	ObjectTypeDB::bind_method("set_singleton", &VisualScriptEngineSingleton::set_singleton);
	ObjectTypeDB::bind_method("get_singleton", &VisualScriptEngineSingleton::get_singleton);

	// The list is built while the class is being bound, so singletons added after that are missing
	// from the choices, though their names can still be set.
	String choices;
	if (Globals *globals = Globals::get_singleton()) {
		List<Globals::Singleton> singletons;
		globals->get_singletons(&singletons);
		for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			String name = E->get().name;
			bool hidden = false;
			// An exact comparison with each hidden name; one match is enough to leave the
			// singleton out of the list.
			for (const char *h : hidden_singletons)
				hidden = hidden || name == h;
			if (!hidden)
				choices += (choices.empty() ? "" : ",") + name;
		}
	}
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, choices), "set_singleton", "get_singleton");
}

/* Local variables: the slot handed as working memory is the variable's. */

class VisualScriptNodeInstanceLocalVar : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName name;

	// Asks for one slot of working memory. The step reads through p_working_mem without a test, so
	// a size of 0 would leave it nothing to read.
	virtual int get_working_memory_size() const override { return 1; }
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *p_working_mem, Variant::CallError &, String &) override {
		*p_outputs[0] = *p_working_mem;
		return 0;
	}
};

// Writes the variable's slot and then passes the same value on, so the value can be used further
// along without a separate read node.
class VisualScriptNodeInstanceLocalVarSet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName name;

	virtual int get_working_memory_size() const override { return 1; }
	// The output is copied from the slot, not from the input, so it shows what a following read of
	// the variable would give.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *p_working_mem, Variant::CallError &, String &) override {
		*p_working_mem = *p_inputs[0];
		*p_outputs[0] = *p_working_mem;
		return 0;
	}
};

// Defines the setters, instance() and the bindings for both local variable nodes, which differ
// only in their classes. The instance class given must have the members instance and name. The
// variable's type is kept for the editor and for saving; it is not handed to the run-time
// instance.
#define VS_LOCAL_VAR_METHODS(m_class, m_instance)                                                                                                                                \
	void m_class::set_var_name(const StringName &p_name) {                                                                                                                       \
		if (name == p_name)                                                                                                                                                      \
			return;                                                                                                                                                              \
		name = p_name;                                                                                                                                                           \
		ports_changed_notify();                                                                                                                                                  \
	}                                                                                                                                                                            \
	void m_class::set_var_type(Variant::Type p_type) {                                                                                                                           \
		ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);                                                                                                                            \
		type = p_type;                                                                                                                                                           \
		ports_changed_notify();                                                                                                                                                  \
	}                                                                                                                                                                            \
	VisualScriptNodeInstance *m_class::instance(VisualScriptInstance *p_instance) {                                                                                              \
		auto *instance = memnew(m_instance);                                                                                                                                     \
		instance->instance = p_instance;                                                                                                                                         \
		instance->name = name;                                                                                                                                                   \
		return instance;                                                                                                                                                         \
	}                                                                                                                                                                            \
	void m_class::_bind_methods() {                                                                                                                                              \
		ObjectTypeDB::bind_method("set_var_name", &m_class::set_var_name);                                                                                                       \
		ObjectTypeDB::bind_method("get_var_name", &m_class::get_var_name);                                                                                                       \
		ObjectTypeDB::bind_method("set_var_type", &m_class::set_var_type);                                                                                                       \
		ObjectTypeDB::bind_method("get_var_type", &m_class::get_var_type);                                                                                                       \
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "variable/name"), "set_var_name", "get_var_name");                                           \
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "variable/type", PROPERTY_HINT_ENUM, type_choice_list("Any")), "set_var_type", "get_var_type"); \
	}

// These two uses hold the definitions of set_var_name, set_var_type, instance and _bind_methods
// for both classes, so a text search for the qualified method names does not find them.
VS_LOCAL_VAR_METHODS(VisualScriptLocalVar, VisualScriptNodeInstanceLocalVar)
VS_LOCAL_VAR_METHODS(VisualScriptLocalVarSet, VisualScriptNodeInstanceLocalVarSet)

#undef VS_LOCAL_VAR_METHODS

/* Index get and set. */

class VisualScriptNodeInstanceIndexGet : public VisualScriptNodeInstance {
public:
	// Input 0 is the value read from and input 1 the key. On a failed read the slot still receives
	// what get returned, along with the error.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = false;
		*p_outputs[0] = p_inputs[0]->get(*p_inputs[1], &valid);
		if (!valid) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Invalid get: " + p_inputs[0]->get_construct_string();
		}
		return 0;
	}
};

// Inputs are the base, the key and the new value, in that order. The changed base is not handed on
// through an output, so the effect is visible only where the base is a shared value.
class VisualScriptNodeInstanceIndexSet : public VisualScriptNodeInstance {
public:
	virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		// Shared values (objects, arrays, dictionaries) change for every
		// holder; any other base changes only in this copy.
		Variant base = *p_inputs[0];
		bool valid = false;
		base.set(*p_inputs[1], *p_inputs[2], &valid);
		if (!valid) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Invalid set: " + p_inputs[1]->get_construct_string();
		}
		return 0;
	}
};

// The node has no settings that the step needs, so nothing is copied into the instance.
VisualScriptNodeInstance *VisualScriptIndexGet::instance(VisualScriptInstance *) {
	return memnew(VisualScriptNodeInstanceIndexGet);
}

VisualScriptNodeInstance *VisualScriptIndexSet::instance(VisualScriptInstance *) {
	return memnew(VisualScriptNodeInstanceIndexSet);
}

/* Constructor. */

class VisualScriptNodeInstanceConstructor : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	Variant::Type type = Variant::NIL;
	// The number of input pointers that may be read; it equals the node's port count when the
	// instance was made.
	int argcount = 0;

	// Hands the input pointers straight to Variant::construct, with no copies in between. Argument
	// types are checked by the call itself during the run.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		Variant::CallError ce;
		*p_outputs[0] = Variant::construct(type, p_inputs, argcount, ce, true);
		if (ce.error != Variant::CallError::CALL_OK) {
			// The whole error record is passed on, so details that construct put into it are kept
			// beside the general message.
			r_error = ce;
			r_error_str = "Invalid arguments for constructor";
		}
		return 0;
	}
};

PropertyInfo VisualScriptConstructor::get_input_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	return PropertyInfo(arguments[p_idx].type, arguments[p_idx].name);
}

// Sets the type alone and leaves the signature as it is; the two are set separately and together
// describe one constructor.
void VisualScriptConstructor::set_constructor_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (type == p_type)
		return;
	type = p_type;
	ports_changed_notify();
}

// Keeps the signature in two forms: the MethodInfo for saving and the flat array for finding a
// port by index. The array is rebuilt from the MethodInfo here, so the two cannot drift apart.
void VisualScriptConstructor::set_constructor(const Dictionary &p_info) {
	constructor = MethodInfo::from_dict(p_info);
	arguments.clear();
	for (const List<PropertyInfo>::Element *E = constructor.arguments.front(); E; E = E->next())
		arguments.push_back(E->get());
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptConstructor::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceConstructor *instance = memnew(VisualScriptNodeInstanceConstructor);
	instance->instance = p_instance;
	instance->type = type;
	// Counted from the same array that describes the ports, so the step passes as many arguments
	// as the node shows inputs.
	instance->argcount = arguments.size();
	return instance;
}

void VisualScriptConstructor::_bind_methods() {
	ObjectTypeDB::bind_method("set_constructor_type", &VisualScriptConstructor::set_constructor_type);
	ObjectTypeDB::bind_method("get_constructor_type", &VisualScriptConstructor::get_constructor_type);
	ObjectTypeDB::bind_method("set_constructor", &VisualScriptConstructor::set_constructor);
	ObjectTypeDB::bind_method("get_constructor", &VisualScriptConstructor::get_constructor);

	// Both properties are saved but kept out of the inspector, since the constructor is chosen
	// through its menu path and not edited by hand.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "type", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_constructor_type", "get_constructor_type");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "constructor", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_constructor", "get_constructor");
}

/* Deconstruct. */

class VisualScriptNodeInstanceDeconstruct : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	// Members are read by interned name: the same read as a keyed get
	// with the name as text, without comparing the text each step.
	Vector<StringName> names;

	// Splits one value into its members, one output each. The first member that cannot be read
	// ends the step: outputs before it are already written and those after it keep what they held.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		// A single copy serves all reads in the loop, so they all see the same value.
		Variant value = *p_inputs[0];
		for (int i = 0; i < names.size(); i++) {
			bool valid = false;
			*p_outputs[i] = value.get_named(names[i], &valid);
			if (!valid) {
				r_error_str = "Can't obtain element '" + String(names[i]) + "' from " + Variant::get_type_name(value.get_type());
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				return 0;
			}
		}
		return 0;
	}
};

// Learns the members of a type by building a sample value and asking it for its properties. The
// order of that list becomes the order of the output ports.
void VisualScriptDeconstruct::_update_elements() {
	elements.clear();
	Variant sample;
	// An input event has different members for each kind of event, so the sample must carry the
	// chosen kind; a default event would not show them.
	if (type == Variant::INPUT_EVENT) {
		InputEvent ie;
		ie.type = input_type;
		sample = ie;
	} else {
		Variant::CallError ce;
		sample = Variant::construct(type, nullptr, 0, ce);
	}
	List<PropertyInfo> members;
	sample.get_property_list(&members);
	for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
		Element e;
		e.name = E->get().name;
		e.type = E->get().type;
		elements.push_back(e);
	}
}

PropertyInfo VisualScriptDeconstruct::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, elements.size(), PropertyInfo());
	return PropertyInfo(elements[p_idx].type, elements[p_idx].name);
}

// Rebuilds the elements before notifying, so whoever reacts to the notification already sees the
// new ports.
void VisualScriptDeconstruct::set_deconstruct_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (type == p_type)
		return;
	type = p_type;
	_update_elements();
	ports_changed_notify();
}

// Matters when the deconstructed type is INPUT_EVENT; for other types the rebuilt list does not
// depend on this setting.
void VisualScriptDeconstruct::set_deconstruct_input_type(int p_input_type) {
	ERR_FAIL_INDEX(p_input_type, InputEvent::TYPE_MAX);
	if (input_type == p_input_type)
		return;
	input_type = InputEvent::Type(p_input_type);
	_update_elements();
	ports_changed_notify();
}

// Takes the flat form made by _get_elem_cache, a name followed by its type number for each
// element. Four entries describe two outputs.
void VisualScriptDeconstruct::_set_elem_cache(const Array &p_elements) {
	// An odd length would leave the last name without a type, so the array is refused as a whole.
	// All type numbers are tested before the first change, so a refused array leaves the present
	// elements as they were.
	ERR_FAIL_COND_SQUEEZED(p_elements.size() % 2 == 1);
	// A type outside the value types would describe a port of no type.
	for (int i = 1; i < p_elements.size(); i += 2)
		ERR_FAIL_INDEX(int(p_elements[i]), Variant::VARIANT_MAX);
	elements.resize(p_elements.size() / 2);
	// Element i takes entries 2i and 2i + 1: for i = 1 the name is at 2 and the type at 3.
	for (int i = 0; i < elements.size(); i++) {
		elements[i].name = p_elements[i * 2];
		elements[i].type = Variant::Type(int(p_elements[i * 2 + 1]));
	}
}

// Writes the elements as alternating names and types, the layout _set_elem_cache expects.
Array VisualScriptDeconstruct::_get_elem_cache() const {
	Array ret;
	for (int i = 0; i < elements.size(); i++) {
		ret.push_back(elements[i].name);
		ret.push_back(elements[i].type);
	}
	return ret;
}

// The kind of event has no meaning for other types, so the property is then neither shown nor
// saved.
void VisualScriptDeconstruct::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name == "input_type" && type != Variant::INPUT_EVENT)
		p_property.usage = 0;
}

VisualScriptNodeInstance *VisualScriptDeconstruct::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceDeconstruct *instance = memnew(VisualScriptNodeInstanceDeconstruct);
	instance->instance = p_instance;
	// Only the names go to the run; the element types serve to describe the ports.
	instance->names.resize(elements.size());
	for (int i = 0; i < elements.size(); i++)
		instance->names[i] = elements[i].name;
	return instance;
}

void VisualScriptDeconstruct::_bind_methods() {
	ObjectTypeDB::bind_method("set_deconstruct_type", &VisualScriptDeconstruct::set_deconstruct_type);
	ObjectTypeDB::bind_method("get_deconstruct_type", &VisualScriptDeconstruct::get_deconstruct_type);
	ObjectTypeDB::bind_method("set_deconstruct_input_type", &VisualScriptDeconstruct::set_deconstruct_input_type);
	ObjectTypeDB::bind_method("get_deconstruct_input_type", &VisualScriptDeconstruct::get_deconstruct_input_type);
	ObjectTypeDB::bind_method("_set_elem_cache", &VisualScriptDeconstruct::_set_elem_cache);
	ObjectTypeDB::bind_method("_get_elem_cache", &VisualScriptDeconstruct::_get_elem_cache);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, type_choice_list("Any")), "set_deconstruct_type", "get_deconstruct_type");
	// Each choice stands at the position of its InputEvent type number, because the property
	// stores that number.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "input_type", PROPERTY_HINT_ENUM, "None,Key,MouseMotion,MouseButton,JoystickMotion,JoystickButton,ScreenTouch,ScreenDrag,Action"), "set_deconstruct_input_type", "get_deconstruct_input_type");
	// Registered after the two type properties, whose setters rebuild the element list. Restored
	// in this order, the saved list has the last word, and the ports stay as they were when the
	// graph was saved.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "elem_cache", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_elem_cache", "_get_elem_cache");
}

/* Comment. */

class VisualScriptNodeInstanceComment : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;

	// A comment has no effect when run; it writes nothing and returns 0.
	virtual int step(const Variant **, Variant **, StartMode, Variant *, Variant::CallError &, String &) override { return 0; }
};

void VisualScriptComment::set_title(const String &p_title) {
	if (title == p_title)
		return;
	title = p_title;
	ports_changed_notify();
}

void VisualScriptComment::set_description(const String &p_description) {
	if (description == p_description)
		return;
	description = p_description;
	ports_changed_notify();
}

// Position and text are untouched; an unchanged size sends no notification, which matters while a
// box is being dragged in an editor.
void VisualScriptComment::set_size(const Vector2 &p_size) {
	if (size == p_size)
		return;
	size = p_size;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptComment::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceComment *instance = memnew(VisualScriptNodeInstanceComment);
	instance->instance = p_instance;
	return instance;
}

void VisualScriptComment::_bind_methods() {
	ObjectTypeDB::bind_method("set_title", &VisualScriptComment::set_title);
	ObjectTypeDB::bind_method("get_title", &VisualScriptComment::get_title);
	ObjectTypeDB::bind_method("set_description", &VisualScriptComment::set_description);
	ObjectTypeDB::bind_method("get_description", &VisualScriptComment::get_description);
	ObjectTypeDB::bind_method("set_size", &VisualScriptComment::set_size);
	ObjectTypeDB::bind_method("get_size", &VisualScriptComment::get_size);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "description", PROPERTY_HINT_MULTILINE_TEXT), "set_description", "get_description");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

/* ---- End of the data nodes. */
/* The member-variable nodes. */

namespace {

/* The variable port: the declared type and hint when the node's script
 * declares the variable, else any value. */
PropertyInfo variable_port(const VisualScriptNode *p_node, const StringName &p_variable, const char *p_name) {
	// Starts as NIL, which accepts any value, and keeps that form if there is no script or the
	// variable is unknown to it.
	PropertyInfo port(Variant::NIL, p_name);
	Ref<VisualScript> script = p_node->get_visual_script();
	if (script.is_valid() && script->has_variable(p_variable)) {
		// Only the type and the hint are taken over. The port keeps the name given by the caller,
		// "value" for a read and "set" for a write.
		PropertyInfo info = script->get_variable_info(p_variable);
		port.type = info.type;
		port.hint = info.hint;
		port.hint_string = info.hint_string;
	}
	return port;
}

// Turns the plain text property into a choice among the script's variables. Other properties pass
// through untouched.
void variable_name_hint(const VisualScriptNode *p_node, PropertyInfo &p_property) {
	if (p_property.name != "variable/name")
		return;
	Ref<VisualScript> script = p_node->get_visual_script();
	// A node that belongs to no script has no variables to offer, so the property stays a free
	// text field.
	if (script.is_null())
		return;
	List<StringName> variables;
	script->get_variable_list(&variables);
	String hint;
	for (const List<StringName>::Element *E = variables.front(); E; E = E->next()) {
		// The comma goes before every name but the first, so variables a and b give "a,b".
		if (E != variables.front())
			hint += ",";
		hint += String(E->get());
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = hint;
}

// Shared by the read and write steps. For a variable called speed, a failed read gives
// "VariableGet not found in script: 'speed'"; only the fixed part goes through RTR.
void fail_variable(Variant::CallError &r_error, String &r_error_str, const char *p_text, const StringName &p_variable) {
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	r_error_str = RTR(p_text) + "'" + String(p_variable) + "'";
}

} // namespace

PropertyInfo VisualScriptVariableGet::get_output_value_port_info(int) const {
	return variable_port(this, variable, "value");
}

// The name is not checked against the script, so a node may name a variable that is declared
// afterwards. Until then its port accepts any value.
void VisualScriptVariableGet::set_variable(const StringName &p_name) {
	if (variable == p_name)
		return;
	variable = p_name;
	ports_changed_notify();
}

void VisualScriptVariableGet::_validate_property(PropertyInfo &p_property) const {
	variable_name_hint(this, p_property);
}

// The name is copied, so the step goes by the variable chosen when the instance was made.
VisualScriptNodeInstance *VisualScriptVariableGet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableGet *instance = memnew(VisualScriptNodeInstanceVariableGet);
	instance->node = this;
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

void VisualScriptVariableGet::_bind_methods() {
	ObjectTypeDB::bind_method("set_variable", &VisualScriptVariableGet::set_variable);
	ObjectTypeDB::bind_method("get_variable", &VisualScriptVariableGet::get_variable);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

// The same description as for a read, but on the input side, so the declared type shows up on the
// port that receives the new value.
PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int) const {
	return variable_port(this, variable, "set");
}

void VisualScriptVariableSet::set_variable(const StringName &p_name) {
	if (variable == p_name)
		return;
	variable = p_name;
	ports_changed_notify();
}

void VisualScriptVariableSet::_validate_property(PropertyInfo &p_property) const {
	variable_name_hint(this, p_property);
}

// Built like the read node's instance; the step needs the script instance and the copied name to
// find the variable.
VisualScriptNodeInstance *VisualScriptVariableSet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableSet *instance = memnew(VisualScriptNodeInstanceVariableSet);
	instance->node = this;
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

void VisualScriptVariableSet::_bind_methods() {
	ObjectTypeDB::bind_method("set_variable", &VisualScriptVariableSet::set_variable);
	ObjectTypeDB::bind_method("get_variable", &VisualScriptVariableSet::get_variable);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

int VisualScriptNodeInstanceVariableGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// Reads the variable directly into the output slot. A result of false means the running
	// instance has no such variable, and the step then fails with its name in the text.
	if (!instance->get(variable, *p_outputs[0]))
		fail_variable(r_error, r_error_str, "VariableGet not found in script: ", variable);
	return 0;
}

int VisualScriptNodeInstanceVariableSet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// A variable the running instance does not know is an error, not a new variable.
	if (!instance->set(variable, *p_inputs[0]))
		fail_variable(r_error, r_error_str, "VariableSet not found in script: ", variable);
	return 0;
}

/* ---- The nodes that reach what surrounds a running script. */

#include "core/globals.h"
#include "core/os/input.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

namespace {

/* The owner of p_instance as a node, or null with the step's failure set. */
Node *owner_node(VisualScriptInstance *p_instance, Variant::CallError &r_error, String &r_error_str) {
	// Both a missing owner and an owner of another class end in the same failure, because the
	// callers need a Node in either case. On null they can simply return, as the error is already
	// set.
	Object *owner = p_instance->get_owner_object();
	Node *node = owner ? owner->cast_to<Node>() : nullptr;
	if (!node) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		r_error_str = "Base object is not a Node!";
	}
	return node;
}

// A guess with a class but no script, for outputs whose class is known without looking at a
// running scene.
VisualScriptNode::TypeGuess object_guess(const StringName &p_class) {
	VisualScriptNode::TypeGuess guess;
	guess.type = Variant::OBJECT;
	guess.obj_type = p_class;
	return guess;
}

} // namespace

class VisualScriptNodeInstanceSelf : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;

	// Asks the script instance for its owner on each step instead of keeping a pointer from the
	// time the instance was made.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = instance->get_owner_object();
		return 0;
	}
};

// Shows the class the script is built on, or nothing while the node is in no script.
String VisualScriptSelf::get_text() const {
	Ref<VisualScript> script = get_visual_script();
	return script.is_valid() ? String(script->get_instance_base_type()) : String();
}

// Starts from the broadest class and narrows it when the script is known. Adding the script lets
// the guess cover the script's own members as well as those of the base class.
VisualScriptNode::TypeGuess VisualScriptSelf::guess_output_type(TypeGuess *, int) const {
	TypeGuess guess = object_guess("Object");
	Ref<VisualScript> script = get_visual_script();
	if (script.is_valid()) {
		guess.obj_type = script->get_instance_base_type();
		guess.script = script;
	}
	return guess;
}

VisualScriptNodeInstance *VisualScriptSelf::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSelf *instance = memnew(VisualScriptNodeInstanceSelf);
	instance->instance = p_instance;
	return instance;
}

class VisualScriptNodeInstanceSceneNode : public VisualScriptNodeInstance {
public:
	VisualScriptSceneNode *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	// Resolved from the owner on every step, so the step follows changes in the scene instead of
	// holding on to a node.
	NodePath path;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		// If the owner is not a Node, owner_node has already filled in the error, and the output
		// slot is left alone.
		Node *owner = owner_node(instance, r_error, r_error_str);
		if (owner)
			*p_outputs[0] = owner->get_node(path); // a path to no node is reported by get_node, not a failure
		return 0;
	}
};

void VisualScriptSceneNode::set_node_path(const NodePath &p_path) {
	path = p_path;
	ports_changed_notify();
}

// The path is not followed while guessing, so the result names the general class even if the
// actual node is of a more special one.
VisualScriptNode::TypeGuess VisualScriptSceneNode::guess_output_type(TypeGuess *, int) const {
	return object_guess("Node");
}

VisualScriptNodeInstance *VisualScriptSceneNode::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneNode *instance = memnew(VisualScriptNodeInstanceSceneNode);
	instance->node = this;
	instance->instance = p_instance;
	instance->path = path;
	return instance;
}

void VisualScriptSceneNode::_bind_methods() {
	ObjectTypeDB::bind_method("set_node_path", &VisualScriptSceneNode::set_node_path);
	ObjectTypeDB::bind_method("get_node_path", &VisualScriptSceneNode::get_node_path);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::NODE_PATH, "node_path", PROPERTY_HINT_NODE_PATH), "set_node_path", "get_node_path");
}

class VisualScriptNodeInstanceSceneTree : public VisualScriptNodeInstance {
public:
	VisualScriptSceneTree *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	// There are two separate failures: an owner that is no Node, reported by owner_node, and a
	// Node that is outside the tree at the moment, reported below.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		Node *owner = owner_node(instance, r_error, r_error_str);
		if (!owner)
			return 0;
		SceneTree *tree = owner->get_tree(); // reports its own condition when outside a tree
		if (!tree) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Attempt to get SceneTree while node is not in the active tree.";
			return 0;
		}
		*p_outputs[0] = tree;
		return 0;
	}
};

VisualScriptNode::TypeGuess VisualScriptSceneTree::guess_output_type(TypeGuess *, int) const {
	return object_guess("SceneTree");
}

VisualScriptNodeInstance *VisualScriptSceneTree::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneTree *instance = memnew(VisualScriptNodeInstanceSceneTree);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

class VisualScriptNodeInstancePreload : public VisualScriptNodeInstance {
public:
	// Holding a Ref keeps the resource loaded for as long as the instance exists.
	Ref<Resource> preload;

	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = preload;
		return 0;
	}
};

PropertyInfo VisualScriptPreload::get_output_value_port_info(int) const {
	PropertyInfo port(Variant::OBJECT, "res");
	// With a resource chosen, its class is added as a hint, so the port says more than "some
	// object".
	if (preload.is_valid()) {
		port.hint = PROPERTY_HINT_RESOURCE_TYPE;
		port.hint_string = preload->get_type();
	}
	return port;
}

// Picks the most telling label there is: the file path, then the name, then the class. A resource
// stored inside another file has no path of its own that counts as a file, so it falls through to
// its name or class.
String VisualScriptPreload::get_text() const {
	if (preload.is_null())
		return "<empty>";
	if (preload->get_path().is_resource_file())
		return preload->get_path();
	if (preload->get_name() != "")
		return preload->get_name();
	return preload->get_type();
}

// Compares references, so a different resource with equal contents counts as a change.
void VisualScriptPreload::set_preload(const Ref<Resource> &p_preload) {
	if (p_preload == preload)
		return;
	preload = p_preload;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptPreload::instance(VisualScriptInstance *) {
	VisualScriptNodeInstancePreload *instance = memnew(VisualScriptNodeInstancePreload);
	// The instance shares the node's resource and does not duplicate it, so changes to the
	// resource are seen by all who hold it.
	instance->preload = preload;
	return instance;
}

void VisualScriptPreload::_bind_methods() {
	ObjectTypeDB::bind_method("set_preload", &VisualScriptPreload::set_preload);
	ObjectTypeDB::bind_method("get_preload", &VisualScriptPreload::get_preload);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_preload", "get_preload");
}

class VisualScriptNodeInstanceResourcePath : public VisualScriptNodeInstance {
public:
	String path;

	// Delivers the path as text; nothing is loaded here.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		*p_outputs[0] = path;
		return 0;
	}
};

void VisualScriptResourcePath::set_resource_path(const String &p_path) {
	path = p_path;
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptResourcePath::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceResourcePath *instance = memnew(VisualScriptNodeInstanceResourcePath);
	instance->path = path;
	return instance;
}

void VisualScriptResourcePath::_bind_methods() {
	ObjectTypeDB::bind_method("set_resource_path", &VisualScriptResourcePath::set_resource_path);
	ObjectTypeDB::bind_method("get_resource_path", &VisualScriptResourcePath::get_resource_path);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "path", PROPERTY_HINT_FILE), "set_resource_path", "get_resource_path");
}

/* The input action node. */

class VisualScriptNodeInstanceInputAction : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName action;
	VisualScriptInputAction::Mode mode = VisualScriptInputAction::MODE_PRESSED;

	// One slot, never used: kept so stored graphs lay out their stacks alike.
	virtual int get_working_memory_size() const override { return 1; }
	// Asks for the state of the action at the moment of the step and delivers it as a boolean.
	virtual int step(const Variant **, Variant **p_outputs, StartMode, Variant *, Variant::CallError &, String &) override {
		Input *input = Input::get_singleton();
		ERR_FAIL_NULL_V(input, 0); // the engine makes one at start-up; a bare host may not
		switch (mode) {
			case VisualScriptInputAction::MODE_PRESSED:
				*p_outputs[0] = input->is_action_pressed(action);
				break;
			// The plain opposite of pressed: it stays true for as long as the action is not held.
			// The two "just" modes are true only around the change itself.
			case VisualScriptInputAction::MODE_RELEASED:
				*p_outputs[0] = !input->is_action_pressed(action);
				break;
			case VisualScriptInputAction::MODE_JUST_PRESSED:
				*p_outputs[0] = input->is_action_just_pressed(action);
				break;
			case VisualScriptInputAction::MODE_JUST_RELEASED:
				*p_outputs[0] = input->is_action_just_released(action);
				break;
		}
		return 0;
	}
};

String VisualScriptInputAction::get_text() const {
	switch (mode) {
		case MODE_PRESSED:
			return name;
		case MODE_RELEASED:
			return "not " + String(name);
		case MODE_JUST_PRESSED:
		case MODE_JUST_RELEASED:
			return String(name) + " ";
	}
	return String();
}

void VisualScriptInputAction::set_action_name(const StringName &p_name) {
	if (name == p_name)
		return;
	name = p_name;
	ports_changed_notify();
}

// An unchanged mode is not reported; otherwise the node's text may change with the mode, so the
// change is announced.
void VisualScriptInputAction::set_action_mode(Mode p_mode) {
	if (mode == p_mode)
		return;
	mode = p_mode;
	ports_changed_notify();
}

// Builds the list of actions from the project settings each time the property is described, so
// newly added actions turn up without binding the class again.
void VisualScriptInputAction::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "action")
		return;
	p_property.hint = PROPERTY_HINT_ENUM;
	List<PropertyInfo> settings;
	// Without project settings the list stays empty and the property is offered with no choices.
	if (Globals::get_singleton())
		Globals::get_singleton()->get_property_list(&settings);
	Vector<String> actions;
	for (const List<PropertyInfo>::Element *E = settings.front(); E; E = E->next()) {
		// Actions are settings under "input/": from "input/jump" slice 1 gives "jump". Settings
		// with other prefixes are skipped.
		if (E->get().name.begins_with("input/"))
			actions.push_back(E->get().name.get_slice("/", 1));
	}
	// Sorted by name, so the choices do not depend on the order of the settings.
	actions.sort();
	String hint;
	for (int i = 0; i < actions.size(); i++)
		hint += (i ? "," : "") + actions[i];
	p_property.hint_string = hint;
}

VisualScriptNodeInstance *VisualScriptInputAction::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceInputAction *instance = memnew(VisualScriptNodeInstanceInputAction);
	instance->instance = p_instance;
	instance->action = name;
	instance->mode = mode;
	return instance;
}

void VisualScriptInputAction::_bind_methods() {
	ObjectTypeDB::bind_method("set_action_name", &VisualScriptInputAction::set_action_name);
	ObjectTypeDB::bind_method("get_action_name", &VisualScriptInputAction::get_action_name);
	ObjectTypeDB::bind_method("set_action_mode", &VisualScriptInputAction::set_action_mode);
	ObjectTypeDB::bind_method("get_action_mode", &VisualScriptInputAction::get_action_mode);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "action"), "set_action_name", "get_action_name");
	// The position of each choice is stored as the mode number, so this text must follow the order
	// of the Mode values.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Pressed,Released,JustPressed,JustReleased"), "set_action_mode", "get_action_mode");
}

/* ---- The custom node. */

namespace {

/* Calls p_method on p_object's script instance when it has one: false (and
 * r_ret untouched) without a script instance or without the method. */
bool call_hook(const Object *p_object, const StringName &p_method, Variant &r_ret, const Variant *p_arg = nullptr) {
	// Every question to a custom node's script passes through here, so a node with no script, or
	// with only some of the methods, falls back to the callers' defaults.
	ScriptInstance *si = p_object->get_script_instance();
	if (!si || !si->has_method(p_method))
		return false;
	Variant::CallError ce;
	// A hook takes one argument or none. The address of the pointer parameter serves as an
	// argument array of length one, and when the pointer is null the count 0 keeps it from being
	// read.
	r_ret = si->call(p_method, &p_arg, p_arg ? 1 : 0, ce);
	return true;
}

// Asks the script for a number of ports or memory slots; a missing method counts as 0.
int hook_count(const Object *p_object, const StringName &p_method) {
	Variant ret;
	if (!call_hook(p_object, p_method, ret))
		return 0;
	int64_t count = ret;
	// Limited while still 64 bits wide, so a huge answer is cut to the maximum instead of wrapping
	// when it becomes an int. An answer of -3 becomes 0.
	return int(CLAMP(count, int64_t(0), int64_t(VisualScriptCustomNode::MAX_SCRIPT_COUNT)));
}

// Type and name come from two separate methods, and either may be missing: the port then keeps NIL
// or an empty name.
PropertyInfo hook_port(const Object *p_object, const StringName &p_type_method, const StringName &p_name_method, int p_idx) {
	PropertyInfo port;
	const Variant idx = p_idx;
	Variant ret;
	if (call_hook(p_object, p_type_method, ret, &idx)) {
		int64_t type = ret;
		// A type outside the value types would index the type tables: NIL.
		port.type = type >= 0 && type < Variant::VARIANT_MAX ? Variant::Type(type) : Variant::NIL;
	}
	// The variable is used again, but its content counts only when this second call succeeded, so
	// the type answer cannot end up as a name.
	if (call_hook(p_object, p_name_method, ret, &idx))
		port.name = String(ret);
	return port;
}

// The fallback is used only when the method is missing; an empty text returned by the script is
// kept as it is.
String hook_text(const Object *p_object, const StringName &p_method, const String &p_fallback) {
	Variant ret;
	return call_hook(p_object, p_method, ret) ? String(ret) : p_fallback;
}

} // namespace

int VisualScriptCustomNode::get_output_sequence_port_count() const {
	return hook_count(this, "_get_output_sequence_port_count");
}

// A script that lacks this method gets no sequence input. The answer is read only if the call took
// place.
bool VisualScriptCustomNode::has_input_sequence_port() const {
	Variant ret;
	return call_hook(this, "_has_input_sequence_port", ret) && bool(ret);
}

// Without the method the port has an empty label.
String VisualScriptCustomNode::get_output_sequence_port_text(int p_port) const {
	const Variant port = p_port;
	Variant ret;
	return call_hook(this, "_get_output_sequence_port_text", ret, &port) ? String(ret) : String();
}

int VisualScriptCustomNode::get_input_value_port_count() const {
	return hook_count(this, "_get_input_value_port_count");
}

int VisualScriptCustomNode::get_output_value_port_count() const {
	return hook_count(this, "_get_output_value_port_count");
}

PropertyInfo VisualScriptCustomNode::get_input_value_port_info(int p_idx) const {
	return hook_port(this, "_get_input_value_port_type", "_get_input_value_port_name", p_idx);
}

PropertyInfo VisualScriptCustomNode::get_output_value_port_info(int p_idx) const {
	return hook_port(this, "_get_output_value_port_type", "_get_output_value_port_name", p_idx);
}

String VisualScriptCustomNode::get_caption() const {
	return hook_text(this, "_get_caption", "CustomNode");
}

String VisualScriptCustomNode::get_text() const {
	return hook_text(this, "_get_text", String());
}

String VisualScriptCustomNode::get_category() const {
	return hook_text(this, "_get_category", "custom");
}

// Read once, when an instance is made; the instance keeps the number for the whole of its life.
int VisualScriptCustomNode::get_script_working_memory_size() const {
	return hook_count(this, "_get_working_memory_size");
}

/* The node is reached through a plain pointer: the script instance owns this
 * instance and holds the visual script, which holds the node and refuses to
 * drop it while any instance lives, so the node outlives every step, also one
 * resumed after a yield (the function state checks the instance first). */
class VisualScriptNodeInstanceCustomNode : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptCustomNode *node = nullptr;
	// What the script answered when the instance was made. The step compares it with the number of
	// wired ports and uses the smaller one.
	int in_count = 0;
	int out_count = 0;
	// Sets both the number of slots requested and the number copied in and out at each step, so
	// the copying cannot run past the slots that were granted.
	int work_mem_size = 0;

	virtual int get_working_memory_size() const override { return work_mem_size; }
	// Packs inputs, outputs and working memory into arrays, calls the script's step method, and
	// copies the results back if its answer was a number. After an error neither outputs nor
	// memory are written back.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		ScriptInstance *si = node->get_script_instance();
		// With its script removed, the node does nothing and the sequence goes on through output
		// 0.
		if (!si)
			return 0;
		// The interpreter wired the ports it asked the node for; a script that
		// answers differently now reaches no further than that wiring.
		const int ins = MIN(in_count, input_port_count);
		const int outs = MIN(out_count, output_port_count);
		// The arrays are made as shared ones. The script fills in outputs and memory in place, and
		// its changes must show up in these variables after the call; separate copies would lose
		// them.
		Array inputs(true);
		inputs.resize(ins);
		for (int i = 0; i < ins; i++)
			inputs[i] = *p_inputs[i];
		Array outputs(true);
		outputs.resize(outs);
		Array memory(true);
		memory.resize(work_mem_size);
		// Loads what the previous step left behind, so the script can carry state from one call to
		// the next through this array.
		for (int i = 0; i < work_mem_size; i++)
			memory[i] = p_working_mem[i];

		const Variant in_arg = inputs, out_arg = outputs, mode_arg = int(p_start_mode), mem_arg = memory;
		// The order is the script method's signature: inputs, outputs, start mode, working memory.
		const Variant *args[4] = { &in_arg, &out_arg, &mode_arg, &mem_arg };
		Variant::CallError ce;
		Variant ret = si->call(VisualScriptLanguage::singleton->step_name, args, 4, ce);
		// A failed call is turned into a nil result, which then takes the branch for an invalid
		// return value below and ends as an error.
		if (ce.error != Variant::CallError::CALL_OK)
			ret = Variant();

		// A returned text is the script's own way to report a failure, and it becomes the error
		// message.
		if (ret.get_type() == Variant::STRING) {
			r_error_str = ret;
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return 0;
		}
		// REAL is accepted beside INT, so a script that returns 1.0 is understood as 1. Anything
		// else, including a method that returns nothing, is an error.
		if (ret.get_type() != Variant::INT && ret.get_type() != Variant::REAL) {
			r_error_str = RTR("Invalid return value from _step(), must be integer (seq out), or string (error).");
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return 0;
		}
		// Passed to the interpreter unchanged, so the script may combine an output number with the
		// STEP_ flags.
		const int result = ret;
		// The script may have resized the arrays: only what both reach is copied.
		const int out_copy = MIN(outs, outputs.size());
		for (int i = 0; i < out_copy; i++)
			*p_outputs[i] = outputs[i];
		// If the script shortened the array to 2 of 5 slots, only those 2 are written back and the
		// other 3 keep their earlier content.
		const int mem_copy = MIN(work_mem_size, memory.size());
		for (int i = 0; i < mem_copy; i++)
			p_working_mem[i] = memory[i];
		return result;
	}
};

// The hooks are asked while the instance is being built, so the node's script should already be
// attached; without it all three counts are 0.
VisualScriptNodeInstance *VisualScriptCustomNode::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceCustomNode *instance = memnew(VisualScriptNodeInstanceCustomNode);
	instance->instance = p_instance;
	instance->node = this;
	instance->in_count = get_input_value_port_count();
	instance->out_count = get_output_value_port_count();
	instance->work_mem_size = get_script_working_memory_size();
	return instance;
}

void VisualScriptCustomNode::_bind_methods() {
	typedef VisualScriptNodeInstance VSNI;
	// These names are bound for the scripts that implement the step: the START_MODE_ values are
	// compared with the third argument, and the STEP_ bits are added to the returned number.
	ObjectTypeDB::bind_integer_constant(get_type_static(), "START_MODE_BEGIN_SEQUENCE", VSNI::START_MODE_BEGIN_SEQUENCE);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "START_MODE_CONTINUE_SEQUENCE", VSNI::START_MODE_CONTINUE_SEQUENCE);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "START_MODE_RESUME_YIELD", VSNI::START_MODE_RESUME_YIELD);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "STEP_PUSH_STACK_BIT", VSNI::STEP_PUSH_STACK_BIT);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "STEP_GO_BACK_BIT", VSNI::STEP_GO_BACK_BIT);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "STEP_NO_ADVANCE_BIT", VSNI::STEP_NO_ADVANCE_BIT);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "STEP_EXIT_FUNCTION_BIT", VSNI::STEP_EXIT_FUNCTION_BIT);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "STEP_YIELD_BIT", VSNI::STEP_YIELD_BIT);
}

/* ---- The sub-call node. */

bool VisualScriptSubCall::_subcall_info(MethodInfo &r_info) const {
	// Works from the script attached to this node. False covers both a missing script and one
	// without the subcall method, and r_info is then left untouched.
	Ref<Script> script = get_script();
	if (script.is_null() || !script->has_method(VisualScriptLanguage::singleton->subcall_name))
		return false;
	r_info = script->get_method_info(VisualScriptLanguage::singleton->subcall_name);
	return true;
}

// The method's own argument list is the port list, so editing the script changes the ports. The
// count is worked out anew at each request.
int VisualScriptSubCall::get_input_value_port_count() const {
	MethodInfo info;
	return _subcall_info(info) ? info.arguments.size() : 0;
}

PropertyInfo VisualScriptSubCall::get_input_value_port_info(int p_idx) const {
	MethodInfo info;
	if (!_subcall_info(info))
		return PropertyInfo();
	ERR_FAIL_INDEX_V(p_idx, info.arguments.size(), PropertyInfo());
	// The list has no access by index, so it is walked from the front: index 2 takes two moves.
	// The range check above ensures that the walk ends on an existing entry.
	const List<PropertyInfo>::Element *E = info.arguments.front();
	for (int i = 0; i < p_idx; i++)
		E = E->next();
	return E->get();
}

// The output port is described by the method's return value; without the method it is an empty
// description.
PropertyInfo VisualScriptSubCall::get_output_value_port_info(int) const {
	MethodInfo info;
	return _subcall_info(info) ? info.return_value : PropertyInfo();
}

// Tries the script's name first, then the file name without its folders, and falls back on the
// script's class.
String VisualScriptSubCall::get_text() const {
	Ref<Script> script = get_script();
	if (script.is_null())
		return String();
	if (script->get_name() != "")
		return script->get_name();
	if (script->get_path().is_resource_file())
		return script->get_path().get_file();
	return script->get_type();
}

class VisualScriptNodeInstanceSubCall : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptSubCall *node = nullptr;
	// Whether the node had a usable script when the instance was made; step refuses to run without
	// it.
	bool valid = false;
	// The number of arguments the method declared at that time. The call passes this many or the
	// number of wired inputs, whichever is smaller, so no pointer beyond the wiring is read.
	int input_args = 0;

	// Calls the method on the node object itself, where the script is attached, and not on the
	// owner of the running script.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		if (!valid) {
			r_error_str = "Node requires a script with a _subcall(<args>) method to work.";
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return 0;
		}
		Variant::CallError ce;
		*p_outputs[0] = node->call(VisualScriptLanguage::singleton->subcall_name, p_inputs, MIN(input_args, input_port_count), ce);
		if (ce.error != Variant::CallError::CALL_OK)
			*p_outputs[0] = Variant();
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptSubCall::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSubCall *instance = memnew(VisualScriptNodeInstanceSubCall);
	instance->instance = p_instance;
	instance->node = this;
	MethodInfo info;
	instance->valid = _subcall_info(info);
	// Without the method the argument count stays at 0, and the step stops at its first test
	// before it is used.
	if (instance->valid)
		instance->input_args = get_input_value_port_count();
	return instance;
}
