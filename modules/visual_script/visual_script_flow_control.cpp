/* The flow-control, type-cast and input-filter node kinds, their instances
 * and their registry paths. Counts read from stored nodes are bounded by the
 * widths of the connection keys that would address their ports. */
#include "modules/visual_script/visual_script_flow_control.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"

// Branching, looping and filtering all work by having a node's instance return the number of the
// output sequence port to follow, with the push bit added when the node must be entered again
// after that branch ends. The node object holds the editable settings and describes the ports, and
// instance() copies the settings that step() reads into a fresh runtime object. State that must
// outlive one step, such as a loop position, sits in working memory, which the first entry fills
// before a resumed entry reads it. The type list built here puts each name at the position of its
// Variant::Type number, with "Any" at 0, and the enum properties rely on that order.
String visual_script_type_hint_list() {
	String types = "Any";
	for (int i = 1; i < Variant::VARIANT_MAX; i++)
		types += "," + Variant::get_type_name(Variant::Type(i));
	return types;
}

namespace {

const int PORT_USAGE = PROPERTY_USAGE_DEFAULT;

// Only records the failure: the caller still has to return by itself right after. Every failure
// raised by the nodes below carries this same error code, so the text is what tells them apart.
void fail_method(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	r_error_str = p_text;
}

} // namespace

/* Return. */

class VisualScriptNodeInstanceReturn : public VisualScriptNodeInstance {
public:
	VisualScriptReturn *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	bool with_value = false;

	virtual int get_working_memory_size() const override { return 1; }
	// The result goes to working memory slot 0 rather than to an output, and the exit bit ends the
	// function. Input 0 is read only when a value is enabled, because without one there may be no
	// input port to read.
	virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *p_working_mem, Variant::CallError &, String &) override {
		p_working_mem[0] = with_value ? *p_inputs[0] : Variant();
		return STEP_EXIT_FUNCTION_BIT;
	}
};

PropertyInfo VisualScriptReturn::get_input_value_port_info(int) const {
	return PropertyInfo(type, "result", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptReturn::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceReturn *instance = memnew(VisualScriptNodeInstanceReturn);
	instance->node = this;
	instance->instance = p_instance;
	// Copied at instancing, so step() does not consult the node for it.
	instance->with_value = with_value;
	return instance;
}

void VisualScriptReturn::set_return_type(Variant::Type p_type) {
	// A number outside the Variant types is refused and the old type stays.
	ERR_FAIL_INDEX(int(p_type), int(Variant::VARIANT_MAX));
	// Setting the same type again returns early, so listeners are told only about real port
	// changes.
	if (type == p_type)
		return;
	type = p_type;
	// The type is part of the input port's description, so whoever shows or connects the port has
	// to hear of the change.
	ports_changed_notify();
}

void VisualScriptReturn::set_enable_return_value(bool p_enable) {
	if (with_value == p_enable)
		return;
	with_value = p_enable;
	ports_changed_notify();
}

void VisualScriptReturn::_bind_methods() {
	ObjectTypeDB::bind_method("set_return_type", &VisualScriptReturn::set_return_type);
	ObjectTypeDB::bind_method("get_return_type", &VisualScriptReturn::get_return_type);
	ObjectTypeDB::bind_method("set_enable_return_value", &VisualScriptReturn::set_enable_return_value);
	ObjectTypeDB::bind_method("is_return_value_enabled", &VisualScriptReturn::is_return_value_enabled);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "return_value/enabled"), "set_enable_return_value", "is_return_value_enabled");
	// The property stores the position in the hint list, which equals the Variant::Type number
	// that set_return_type() range-checks.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "return_value/type", PROPERTY_HINT_ENUM, visual_script_type_hint_list()), "set_return_type", "get_return_type");
}

/* Condition. */

class VisualScriptNodeInstanceCondition : public VisualScriptNodeInstance {
public:
	VisualScriptCondition *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	// Runs in two visits. The first takes port 0 or 1 with the push bit, so the node is entered
	// again once that branch has ended; the second arrives in continue mode and leaves through
	// port 2 without pushing, which finishes the node. The condition is not read again on the
	// second visit.
	virtual int step(const Variant **p_inputs, Variant **, StartMode p_start_mode, Variant *, Variant::CallError &, String &) override {
		if (p_start_mode == START_MODE_CONTINUE_SEQUENCE)
			return 2;
		return (p_inputs[0]->operator bool() ? 0 : 1) | STEP_PUSH_STACK_BIT;
	}
};

// These port numbers must agree with the ones step() returns: 0 for true, 1 for false and 2 for
// what follows either branch.
String VisualScriptCondition::get_output_sequence_port_text(int p_port) const {
	if (p_port == 0)
		return "true";
	if (p_port == 1)
		return "false";
	return "done";
}

PropertyInfo VisualScriptCondition::get_input_value_port_info(int) const {
	return PropertyInfo(Variant::BOOL, "cond", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptCondition::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceCondition *instance = memnew(VisualScriptNodeInstanceCondition);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

/* While. */

class VisualScriptNodeInstanceWhile : public VisualScriptNodeInstance {
public:
	VisualScriptWhile *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	// The start mode is ignored on purpose of looping: both the first entry and each return from
	// the body test the condition input. While it holds, port 0 is taken with the push bit so the
	// node comes back; once it fails, port 1 is taken without it and the loop ends. A condition
	// that is false at the start skips the body entirely.
	virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *, Variant::CallError &, String &) override {
		return p_inputs[0]->operator bool() ? (0 | STEP_PUSH_STACK_BIT) : 1;
	}
};

PropertyInfo VisualScriptWhile::get_input_value_port_info(int) const {
	return PropertyInfo(Variant::BOOL, "cond", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptWhile::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceWhile *instance = memnew(VisualScriptNodeInstanceWhile);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

/* Iterator. */

class VisualScriptNodeInstanceIterator : public VisualScriptNodeInstance {
public:
	VisualScriptIterator *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	// Slot 0 keeps the value being iterated and slot 1 the iterator's position; both must survive
	// while the loop body runs.
	virtual int get_working_memory_size() const override { return 2; }

	/* Writes the current element; "each" with the push bit, or the error. */
	static int fetch(Variant **p_outputs, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
		// iter_get() reports through this flag whether the position could still be read, so the
		// output counts only when it is true.
		bool valid = false;
		*p_outputs[0] = p_working_mem[0].iter_get(p_working_mem[1], valid);
		if (!valid) {
			fail_method(r_error, r_error_str, RTR("Iterator became invalid"));
			return 0;
		}
		// Port 0 is the loop body; the push bit brings control back to step() in continue mode for
		// the next element.
		return 0 | STEP_PUSH_STACK_BIT;
	}

	// The first entry stores the input and sets up the position, and later entries advance it.
	// Either way fetch() then delivers the element. For a three-element array, port 0 is taken
	// three times and the fourth entry takes port 1.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = false;
		if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
			// The loop works on this stored value from here on, so a later entry does not depend
			// on what the input port then holds.
			p_working_mem[0] = *p_inputs[0];
			bool has_first = p_working_mem[0].iter_init(p_working_mem[1], valid);
			// Validity is tested before has_first, because for a type that cannot be iterated the
			// missing first element means an error and not an empty loop.
			if (!valid) {
				fail_method(r_error, r_error_str, RTR("Input type not iterable: ") + Variant::get_type_name(p_inputs[0]->get_type()));
				return 0;
			}
			// An iterable but empty input goes straight to the exit port and the body never runs.
			if (!has_first)
				return 1;
			return fetch(p_outputs, p_working_mem, r_error, r_error_str);
		}
		// The position in slot 1 is advanced in place. This relies on the begin entry having
		// filled both slots.
		bool has_next = p_working_mem[0].iter_next(p_working_mem[1], valid);
		// As on the first entry, an invalid iterator must be told apart from one that has merely
		// reached its end.
		if (!valid) {
			fail_method(r_error, r_error_str, RTR("Iterator became invalid: ") + Variant::get_type_name(p_inputs[0]->get_type()));
			return 0;
		}
		if (!has_next)
			return 1;
		return fetch(p_outputs, p_working_mem, r_error, r_error_str);
	}
};

PropertyInfo VisualScriptIterator::get_input_value_port_info(int) const {
	return PropertyInfo(Variant::NIL, "input", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

PropertyInfo VisualScriptIterator::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::NIL, "elem", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptIterator::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceIterator *instance = memnew(VisualScriptNodeInstanceIterator);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

/* Sequence. */

class VisualScriptNodeInstanceSequence : public VisualScriptNodeInstance {
public:
	VisualScriptSequence *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	// The number of output sequence ports, copied from the node. It has to be at least 1 for the
	// end test in step() to be met, and set_steps() refuses anything lower.
	int steps = 1;

	virtual int get_working_memory_size() const override { return 1; }
	// Takes the ports in order, one for each entry, and keeps the next one in working memory. With
	// 3 steps it returns 0 with the push bit, then 1 with the push bit, then a plain 2.
	virtual int step(const Variant **, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &, String &) override {
		if (p_start_mode == START_MODE_BEGIN_SEQUENCE)
			p_working_mem[0] = 0;
		int step = p_working_mem[0];
		*p_outputs[0] = step;
		// The last port is returned without the push bit, so the node is not entered again. With a
		// single step this already happens on the first entry.
		if (step + 1 == steps)
			return step;
		// The counter is moved on before leaving, since the next entry reads it to choose its
		// port.
		p_working_mem[0] = step + 1;
		return step | STEP_PUSH_STACK_BIT;
	}
};

PropertyInfo VisualScriptSequence::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::INT, "current", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptSequence::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSequence *instance = memnew(VisualScriptNodeInstanceSequence);
	instance->node = this;
	instance->instance = p_instance;
	instance->steps = steps;
	return instance;
}

// Accepts 1 to MAX_STEPS; any other number leaves the node unchanged. Each step is one output
// sequence port, so a new count changes the ports.
void VisualScriptSequence::set_steps(int p_steps) {
	ERR_FAIL_COND_SQUEEZED(p_steps < 1);
	ERR_FAIL_COND(p_steps > MAX_STEPS);
	if (steps == p_steps)
		return;
	steps = p_steps;
	ports_changed_notify();
}

void VisualScriptSequence::_bind_methods() {
	ObjectTypeDB::bind_method("set_steps", &VisualScriptSequence::set_steps);
	ObjectTypeDB::bind_method("get_steps", &VisualScriptSequence::get_steps);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "steps", PROPERTY_HINT_RANGE, "1,64,1"), "set_steps", "get_steps");
}

/* Switch. */

class VisualScriptNodeInstanceSwitch : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	// Serves three purposes in step(): the number of case inputs, the index of the value input
	// that follows them, and the number of the output port taken after the cases.
	int case_count = 0;

	// Compares the cases in order and the first equal one wins. With cases 5, 7, 7 and the value
	// 7, inputs 0 to 2 are the cases and input 3 is the value, so port 1 is taken with the push
	// bit; the entry after that branch returns port 3.
	virtual int step(const Variant **p_inputs, Variant **, StartMode p_start_mode, Variant *, Variant::CallError &, String &) override {
		if (p_start_mode == START_MODE_CONTINUE_SEQUENCE)
			return case_count;
		const Variant &value = *p_inputs[case_count];
		for (int i = 0; i < case_count; i++) {
			if (*p_inputs[i] == value)
				return i | STEP_PUSH_STACK_BIT;
		}
		// Without a match the final port is taken at once, with no push since there is no branch
		// to come back from. With zero cases this is port 0.
		return case_count;
	}
};

// Indices below the case count are the case inputs with their own types; the one after them is the
// untyped value to compare, matching the layout step() reads.
PropertyInfo VisualScriptSwitch::get_input_value_port_info(int p_idx) const {
	if (p_idx < case_values.size())
		return PropertyInfo(case_values[p_idx].type, " =", PROPERTY_HINT_NONE, "", PORT_USAGE);
	return PropertyInfo(Variant::NIL, "input", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptSwitch::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSwitch *instance = memnew(VisualScriptNodeInstanceSwitch);
	instance->instance = p_instance;
	instance->case_count = case_values.size();
	return instance;
}

// Handles "case_count" and "case/N". The count must be set before the cases, because a case index
// is checked against the current size.
bool VisualScriptSwitch::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "case_count") {
		// Read as 64 bits so that the range check sees the whole number. 4294967297 is refused
		// here, whereas cut to 32 bits it would pass as 1.
		int64_t count = p_value;
		ERR_FAIL_COND_V(count < 0 || count > MAX_CASES, false);
		case_values.resize(int(count));
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("case/")) {
		int64_t idx = name.get_slice("/", 1).to_int64();
		ERR_FAIL_INDEX_V(idx, case_values.size(), false);
		// The number comes from outside, so it is checked against the Variant range before it is
		// cast to the enum.
		int type = p_value;
		ERR_FAIL_INDEX_V(type, Variant::VARIANT_MAX, false);
		case_values[int(idx)].type = Variant::Type(type);
		ports_changed_notify();
		return true;
	}
	return false;
}

bool VisualScriptSwitch::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "case_count") {
		r_ret = case_values.size();
		return true;
	}
	if (name.begins_with("case/")) {
		int64_t idx = name.get_slice("/", 1).to_int64();
		ERR_FAIL_INDEX_V(idx, case_values.size(), false);
		r_ret = int(case_values[int(idx)].type);
		return true;
	}
	return false;
}

void VisualScriptSwitch::_get_property_list(List<PropertyInfo> *p_list) const {
	// The count is listed ahead of the cases, so setting the properties in list order sizes the
	// vector before any case is addressed.
	p_list->push_back(PropertyInfo(Variant::INT, "case_count", PROPERTY_HINT_RANGE, "0,128"));
	// Built once and shared by all the cases, since the text does not depend on the case.
	String types = visual_script_type_hint_list();
	for (int i = 0; i < case_values.size(); i++)
		p_list->push_back(PropertyInfo(Variant::INT, "case/" + itos(i), PROPERTY_HINT_ENUM, types));
}

/* Type cast. */

class VisualScriptNodeInstanceTypeCast : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName base_type;
	String script;

	// Port 0 means the object matches and port 1 that it does not. A script path takes precedence:
	// base_type is looked at only when the path is empty. The object is passed on only on a match.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		Object *object = *p_inputs[0];
		*p_outputs[0] = Variant();
		// Tested before any use of the object below. The output has been cleared by now, so a
		// failed cast does not leave an earlier object there.
		if (!object) {
			fail_method(r_error, r_error_str, "Instance is null");
			return 0;
		}
		if (script != String()) {
			Ref<Script> object_script = object->get_script();
			// The script is only looked up in the cache and not loaded by this step. An object
			// without a script, or a path that is not cached, is simply a mismatch and not an
			// error.
			if (!object_script.is_valid() || !ResourceCache::has(script))
				return 1;
			Ref<Resource> cached = ResourceCache::get(script);
			Ref<Script> base = cached;
			if (!base.is_valid()) {
				// The cache may drop the entry between the two look-ups.
				if (cached.is_null())
					return 1;
				fail_method(r_error, r_error_str, "Script path is not a script: " + script);
				return 1;
			}
			// Walks from the object's own script up through its base scripts, so an object whose
			// script extends the wanted one also matches. The comparison is between the references
			// themselves and not between paths.
			for (Ref<Script> s = object_script; s.is_valid(); s = s->get_base_script()) {
				if (s == base) {
					*p_outputs[0] = *p_inputs[0];
					return 0;
				}
			}
			return 1;
		}
		// The native check also accepts subclasses: an object of a type derived from base_type
		// passes.
		if (ObjectTypeDB::is_type(object->get_type_name(), base_type)) {
			*p_outputs[0] = *p_inputs[0];
			return 0;
		}
		return 1;
	}
};

PropertyInfo VisualScriptTypeCast::get_input_value_port_info(int) const {
	return PropertyInfo(Variant::OBJECT, "instance", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

PropertyInfo VisualScriptTypeCast::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

// Shows the script's file name when a path is set and the native type otherwise, the same
// precedence that step() follows.
String VisualScriptTypeCast::get_text() const {
	return "Is " + (script != String() ? script.get_file() : String(base_type)) + "?";
}

VisualScriptNodeInstance *VisualScriptTypeCast::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceTypeCast *instance = memnew(VisualScriptNodeInstanceTypeCast);
	instance->instance = p_instance;
	instance->base_type = base_type;
	instance->script = script;
	return instance;
}

void VisualScriptTypeCast::set_base_type(const StringName &p_type) {
	if (base_type == p_type)
		return;
	base_type = p_type;
	ports_changed_notify();
}

void VisualScriptTypeCast::set_base_script(const String &p_path) {
	if (script == p_path)
		return;
	script = p_path;
	ports_changed_notify();
}

void VisualScriptTypeCast::_bind_methods() {
	ObjectTypeDB::bind_method("set_base_type", &VisualScriptTypeCast::set_base_type);
	ObjectTypeDB::bind_method("get_base_type", &VisualScriptTypeCast::get_base_type);
	ObjectTypeDB::bind_method("set_base_script", &VisualScriptTypeCast::set_base_script);
	ObjectTypeDB::bind_method("get_base_script", &VisualScriptTypeCast::get_base_script);

	// Collects the file extensions of the script languages registered at this moment into one
	// filter, such as "*.gd,*.vs", with a comma only between entries. Languages registered after
	// this binding do not appear in it.
	String script_ext_hint;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		List<String> extensions;
		ScriptServer::get_language(i)->get_recognized_extensions(&extensions);
		for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
			if (script_ext_hint != String())
				script_ext_hint += ",";
			script_ext_hint += "*." + E->get();
		}
	}

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "function/base_type", PROPERTY_HINT_TYPE_NAME, "Object"), "set_base_type", "get_base_type");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "property/base_script", PROPERTY_HINT_FILE, script_ext_hint), "set_base_script", "get_base_script");
}

/* Input filter. */

namespace {

// Indexed by button number, with "Any" at 0. Mask bits start one entry later: bit 0 is "Left",
// which is entry 1. The two hint strings below must keep the same order as this table.
const char *const MOUSE_BUTTON_NAMES[] = { "Any", "Left", "Right", "Middle", "WheelUp", "WheelDown", "WheelLeft", "WheelRight" };
const char *const MOUSE_BUTTON_HINT = "Any,Left,Right,Middle,WheelUp,WheelDown,WheelLeft,WheelRight";
const char *const MOUSE_MASK_HINT = "Left,Right,Middle,WheelUp,WheelDown,WheelLeft,WheelRight";
// Derived from the table, so the bound check in describe_filter() follows when a name is added.
const int MOUSE_BUTTON_NAME_COUNT = int(sizeof(MOUSE_BUTTON_NAMES) / sizeof(MOUSE_BUTTON_NAMES[0]));

/* The action names of the "input/" settings, in the order Globals lists them;
 * an action id is a position in this list counted from 1. */
Vector<String> action_names() {
	Vector<String> names;
	List<PropertyInfo> settings;
	// Without a Globals singleton the list stays empty, and then no action id resolves to a name.
	if (Globals *globals = Globals::get_singleton())
		globals->get_property_list(&settings);
	for (const List<PropertyInfo>::Element *E = settings.front(); E; E = E->next()) {
		const String &name = E->get().name;
		if (name.begins_with("input/"))
			names.push_back(name.substr(name.find("/") + 1, name.length()));
	}
	return names;
}

/* The action's name, or "" when no "input/" setting has that position. */
String action_name(int p_action) {
	// Ids count from 1, so 0 and below mean that no action is chosen. With the actions "jump" and
	// "fire", id 2 gives "fire" and id 3 gives the empty text.
	if (p_action < 1)
		return String();
	Vector<String> names = action_names();
	return p_action <= names.size() ? names[p_action - 1] : String();
}

String pressed_text(bool p_pressed) {
	return p_pressed ? ", Pressed" : ", Released";
}

// Each modifier that is set goes in front of the text so far, so the last one tested ends up
// first: Alt and Ctrl on "A" give "Ctrl+Alt+A".
String with_modifiers(const InputModifierState &p_mod, String p_text) {
	if (p_mod.alt)
		p_text = "Alt+" + p_text;
	if (p_mod.shift)
		p_text = "Shift+" + p_text;
	if (p_mod.control)
		p_text = "Ctrl+" + p_text;
	if (p_mod.meta)
		p_text = "Meta+" + p_text;
	return p_text;
}

// All four must agree, so a filter without modifiers does not match an event that has Ctrl held.
bool same_modifiers(const InputModifierState &p_a, const InputModifierState &p_b) {
	return p_a.alt == p_b.alt && p_a.shift == p_b.shift && p_a.control == p_b.control && p_a.meta == p_b.meta;
}

// Builds the label of a filter's output port. It reads the members that belong to the event's
// type, and a type it does not know gives an empty text.
String describe_filter(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::NONE:
			return "None";
		case InputEvent::KEY: {
			const InputEventKey &k = p_event.key;
			String text;
			// The key code is shown in preference to the character; with neither set there is
			// nothing to describe and the modifiers and flags are left out.
			if (k.scancode)
				text = "KeyCode: " + keycode_get_string(k.scancode);
			else if (k.unicode)
				text = "Uniode: " + String::chr(CharType(k.unicode));
			else
				return "No Key";
			text += pressed_text(k.pressed);
			if (k.echo)
				text += ", Echo";
			return with_modifiers(k.mod, text);
		}
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_event.mouse_motion;
			String text = "Mouse Motion";
			// Seven mask bits map to table entries 1 to 7. Names are added at the front, so a mask
			// of 3 reads "Right+Left+Mouse Motion".
			for (int i = 0; i < 7; i++) {
				if (m.button_mask & (1 << i))
					text = String(MOUSE_BUTTON_NAMES[i + 1]) + "+" + text;
			}
			return with_modifiers(m.mod, text);
		}
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &mb = p_event.mouse_button;
			String text;
			// The index may be any number set through the property, so it is checked before it is
			// used on the table.
			if (mb.button_index >= 0 && mb.button_index < MOUSE_BUTTON_NAME_COUNT)
				text = MOUSE_BUTTON_NAMES[mb.button_index];
			text += " Mouse Button" + pressed_text(mb.pressed);
			if (mb.doubleclick)
				text += ", DblClick";
			return with_modifiers(mb.mod, text);
		}
		case InputEvent::JOYSTICK_MOTION: {
			const InputEventJoystickMotion &jm = p_event.joy_motion;
			// In a filter, axis packs two values: the axis index in the upper bits and the
			// direction in the lowest. An axis of 5 is index 2 with mode 1, shown as greater than
			// the threshold; 4 is index 2 with mode 0, shown as less than the negated threshold.
			String text = "JoyMotion Axis " + itos(jm.axis >> 1);
			if (jm.axis & 1)
				return text + " > " + rtos(jm.axis_value);
			return text + " < " + rtos(-jm.axis_value);
		}
		case InputEvent::JOYSTICK_BUTTON:
			return "JoyButton " + itos(p_event.joy_button.button_index) + pressed_text(p_event.joy_button.pressed);
		case InputEvent::SCREEN_TOUCH:
			return "Touch Finger " + itos(p_event.screen_touch.index) + pressed_text(p_event.screen_touch.pressed);
		case InputEvent::SCREEN_DRAG:
			return "Drag Finger " + itos(p_event.screen_drag.index);
		case InputEvent::ACTION: {
			String name = action_name(p_event.action.action);
			return (name == String() ? String("No Action") : "Action " + name) + pressed_text(p_event.action.pressed);
		}
		default:
			return String();
	}
}

// Compares the members of the filter's type only. It reads the same members of the event without
// testing its type, so the caller must first make sure that both types are equal, as step() does.
bool filter_matches(const InputEvent &p_filter, const InputEvent &p_event) {
	switch (p_filter.type) {
		case InputEvent::NONE:
			return true;
		case InputEvent::KEY: {
			const InputEventKey &f = p_filter.key;
			const InputEventKey &e = p_event.key;
			// When neither side carries a key code or a character they match at once, without a
			// look at the pressed, echo or modifier state.
			if (!f.scancode && !f.unicode && !e.scancode && !e.unicode)
				return true;
			// Either code is enough, but a zero in the filter does not count as a match. A filter
			// with only a character thus accepts the event by its character whatever its key code
			// is.
			bool key = (f.scancode && f.scancode == e.scancode) || (f.unicode && f.unicode == e.unicode);
			return key && f.pressed == e.pressed && f.echo == e.echo && same_modifiers(f.mod, e.mod);
		}
		case InputEvent::MOUSE_MOTION:
			return p_filter.mouse_motion.button_mask == p_event.mouse_motion.button_mask && same_modifiers(p_filter.mouse_motion.mod, p_event.mouse_motion.mod);
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &f = p_filter.mouse_button;
			const InputEventMouseButton &e = p_event.mouse_button;
			return f.button_index == e.button_index && f.pressed == e.pressed && f.doubleclick == e.doubleclick && same_modifiers(f.mod, e.mod);
		}
		case InputEvent::JOYSTICK_MOTION: {
			const InputEventJoystickMotion &f = p_filter.joy_motion;
			// Only the filter's axis is packed; the event holds the plain index. The filter is
			// therefore shifted before the comparison.
			if ((f.axis >> 1) != p_event.joy_motion.axis)
				return false;
			// The threshold is stored as a magnitude and the mode bit picks the side. With 0.5,
			// mode 1 needs a value above 0.5 and mode 0 one below -0.5; exactly 0.5 or -0.5
			// matches neither.
			if (f.axis & 1)
				return p_event.joy_motion.axis_value > f.axis_value;
			return p_event.joy_motion.axis_value < -f.axis_value;
		}
		case InputEvent::JOYSTICK_BUTTON:
			return p_filter.joy_button.button_index == p_event.joy_button.button_index && p_filter.joy_button.pressed == p_event.joy_button.pressed;
		case InputEvent::SCREEN_TOUCH:
			return p_filter.screen_touch.index == p_event.screen_touch.index && p_filter.screen_touch.pressed == p_event.screen_touch.pressed;
		case InputEvent::SCREEN_DRAG:
			return p_filter.screen_drag.index == p_event.screen_drag.index;
		case InputEvent::ACTION:
			return p_filter.action.action == p_event.action.action && p_filter.action.pressed == p_event.action.pressed;
		default:
			return false;
	}
}

/* The modifier members shared by the key and the two mouse types. */
InputModifierState *modifiers_of(InputEvent &p_event) {
	// Types without modifiers yield null, which modifier_field() accepts and passes on as "no such
	// member".
	switch (p_event.type) {
		case InputEvent::KEY: return &p_event.key.mod;
		case InputEvent::MOUSE_MOTION: return &p_event.mouse_motion.mod;
		case InputEvent::MOUSE_BUTTON: return &p_event.mouse_button.mod;
		default: return nullptr;
	}
}

// Maps a property name to the member itself, so reading and writing share one table of names. The
// pointer leads into the caller's event and is good only as long as that event is.
bool *modifier_field(InputModifierState *p_mod, const String &p_what) {
	if (!p_mod)
		return nullptr;
	if (p_what == "mod_alt")
		return &p_mod->alt;
	if (p_what == "mod_shift")
		return &p_mod->shift;
	if (p_what == "mod_ctrl")
		return &p_mod->control;
	if (p_what == "mod_meta")
		return &p_mod->meta;
	return nullptr;
}

/* The bool or int member p_what of the filter's type, or nulls. */
void plain_field(InputEvent &p_event, const String &p_what, bool **r_bool, int **r_int) {
	*r_bool = nullptr;
	*r_int = nullptr;
	// The same name can mean different members: "button_index" is the mouse button or the joystick
	// button depending on the type. At most one of the two results is set.
	switch (p_event.type) {
		case InputEvent::KEY:
			if (p_what == "pressed")
				*r_bool = &p_event.key.pressed;
			else if (p_what == "echo")
				*r_bool = &p_event.key.echo;
			break;
		case InputEvent::MOUSE_MOTION:
			if (p_what == "button_mask")
				*r_int = &p_event.mouse_motion.button_mask;
			break;
		case InputEvent::MOUSE_BUTTON:
			if (p_what == "button_index")
				*r_int = &p_event.mouse_button.button_index;
			else if (p_what == "pressed")
				*r_bool = &p_event.mouse_button.pressed;
			else if (p_what == "doubleclicked")
				*r_bool = &p_event.mouse_button.doubleclick;
			break;
		case InputEvent::JOYSTICK_BUTTON:
			if (p_what == "button_index")
				*r_int = &p_event.joy_button.button_index;
			else if (p_what == "pressed")
				*r_bool = &p_event.joy_button.pressed;
			break;
		case InputEvent::SCREEN_TOUCH:
			if (p_what == "finger_index")
				*r_int = &p_event.screen_touch.index;
			else if (p_what == "pressed")
				*r_bool = &p_event.screen_touch.pressed;
			break;
		case InputEvent::SCREEN_DRAG:
			if (p_what == "finger_index")
				*r_int = &p_event.screen_drag.index;
			break;
		case InputEvent::ACTION:
			if (p_what == "pressed")
				*r_bool = &p_event.action.pressed;
			break;
		default:
			break;
	}
	// Modifiers are tried last, only when the type has no member of that name of its own.
	if (!*r_bool && !*r_int)
		*r_bool = modifier_field(modifiers_of(p_event), p_what);
}

/* The filter index of a "filter_N/member" name; -1 after the index report. */
int filter_index(const String &p_name, int p_count) {
	// Skips the seven characters of "filter_": from "filter_12/type" the first slice is
	// "filter_12" and the number is 12. It stays 64 bits wide until it has been checked against
	// the count.
	int64_t idx = p_name.get_slice("/", 0).substr(7, p_name.length()).to_int64();
	ERR_FAIL_INDEX_TEXT_V(idx, p_count, "idx", "filters.size()", -1);
	return int(idx);
}

} // namespace

class VisualScriptNodeInstanceInputFilter : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	// The instance's own list, taken at instancing; positions in it are the output sequence ports.
	Vector<InputEvent> filters;

	// Tries the filters in order and leaves through the port of the first match, so when two
	// filters accept the same event the lower one gets it.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		if (p_inputs[0]->get_type() != Variant::INPUT_EVENT) {
			fail_method(r_error, r_error_str, "Input value not of type event");
			return 0;
		}
		InputEvent event = *p_inputs[0];
		for (int i = 0; i < filters.size(); i++) {
			const InputEvent &filter = filters[i];
			// This guard is what lets filter_matches() read the members of the filter's type in
			// the event. It also means that a filter of type NONE accepts only events of type
			// NONE.
			if (filter.type != event.type)
				continue;
			*p_outputs[0] = event;
			if (filter_matches(filter, event))
				return i;
		}
		// With no match no output sequence port is chosen, and the bit asks for the sequence not
		// to advance.
		return STEP_NO_ADVANCE_BIT;
	}
};

String VisualScriptInputFilter::get_output_sequence_port_text(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, filters.size(), String());
	return describe_filter(filters[p_port]) + " - " + itos(p_port);
}

PropertyInfo VisualScriptInputFilter::get_input_value_port_info(int) const {
	return PropertyInfo(Variant::INPUT_EVENT, "event", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

PropertyInfo VisualScriptInputFilter::get_output_value_port_info(int) const {
	return PropertyInfo(Variant::INPUT_EVENT, "", PROPERTY_HINT_NONE, "", PORT_USAGE);
}

VisualScriptNodeInstance *VisualScriptInputFilter::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceInputFilter *instance = memnew(VisualScriptNodeInstanceInputFilter);
	instance->instance = p_instance;
	instance->filters = filters;
	return instance;
}

// Handles "filter_count" and "filter_N/member". The count must come first, as indices are checked
// against it, and within a filter the type must come before the other members. A name that does
// not fit the filter's current type returns false.
bool VisualScriptInputFilter::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "filter_count") {
		// Kept at 64 bits until the check, so an oversized number cannot wrap into the allowed
		// range.
		int64_t count = p_value;
		ERR_FAIL_COND_V(count < 0 || count > MAX_FILTERS, false);
		filters.resize(int(count));
		ports_changed_notify();
		return true;
	}
	if (!name.begins_with("filter_"))
		return false;
	int idx = filter_index(name, filters.size());
	if (idx < 0)
		return false;
	String what = name.get_slice("/", 1);
	// A reference and not a copy: the assignments below change the stored filter directly.
	InputEvent &event = filters[idx];

	if (what == "type") {
		// Starts again from a default event, so nothing set under the former type carries over.
		// For this reason setting the type, even to the same value, discards the filter's other
		// members, the device included.
		event = InputEvent();
		event.type = int(p_value);
		// Types with a pressed state begin as pressed, and a joystick axis begins with a threshold
		// of half its travel.
		switch (event.type) {
			case InputEvent::JOYSTICK_MOTION: event.joy_motion.axis_value = 0.5f; break;
			case InputEvent::KEY: event.key.pressed = true; break;
			case InputEvent::MOUSE_BUTTON: event.mouse_button.pressed = true; break;
			case InputEvent::JOYSTICK_BUTTON: event.joy_button.pressed = true; break;
			case InputEvent::SCREEN_TOUCH: event.screen_touch.pressed = true; break;
			case InputEvent::ACTION: event.action.pressed = true; break;
			default: break;
		}
		ports_changed_notify();
		return true;
	}
	if (what == "device") {
		event.device = p_value;
		ports_changed_notify();
		return true;
	}

	bool handled = true;
	if (event.type == InputEvent::KEY && what == "scancode") {
		String text = p_value;
		event.key.scancode = text == String() ? 0 : uint32_t(find_keycode(text));
	} else if (event.type == InputEvent::KEY && what == "unicode") {
		String text = p_value;
		// Only the first character of the text is kept; an empty text clears the code.
		event.key.unicode = text == String() ? 0 : uint32_t(text[0]);
	} else if (event.type == InputEvent::JOYSTICK_MOTION && (what == "axis_index" || what == "mode")) {
		int64_t value = p_value;
		if (what == "axis_index") {
			// The packed field holds the index times 2; an index that does not fit is refused.
			ERR_FAIL_COND_V(value < 0 || value > (INT32_MAX >> 1), false);
			// Replaces the index and keeps the mode bit. Index 3 on a filter in mode 1 gives 6 |
			// 1, which is 7. The largest index allowed above still leaves room for that bit in a
			// 32-bit int.
			event.joy_motion.axis = int(value << 1) | (event.joy_motion.axis & 1);
		} else {
			// Replaces only the lowest bit and keeps the index: mode 0 on a packed 7 gives 6,
			// still index 3.
			event.joy_motion.axis = (event.joy_motion.axis & ~1) | int(value & 1);
		}
	} else if (event.type == InputEvent::JOYSTICK_MOTION && what == "treshold") {
		event.joy_motion.axis_value = float(p_value);
	} else if (event.type == InputEvent::ACTION && what == "action_name") {
		String wanted = p_value;
		Vector<String> names = action_names();
		// Cleared before the search, so a name that is not in the list leaves 0, the id that
		// stands for no action, and not the previous choice.
		event.action.action = 0;
		for (int i = 0; i < names.size(); i++) {
			if (names[i] == wanted) {
				// Stored counted from 1 to match action_name(), which subtracts 1 again.
				event.action.action = i + 1;
				break;
			}
		}
		ports_changed_notify();
		return event.action.action != 0;
	} else {
		// The remaining members are plain bools and ints that need no conversion, so they go
		// through the table shared with _get().
		bool *flag = nullptr;
		int *number = nullptr;
		plain_field(event, what, &flag, &number);
		if (flag)
			*flag = p_value;
		else if (number)
			*number = p_value;
		else
			handled = false;
	}
	if (handled)
		ports_changed_notify();
	return handled;
}

bool VisualScriptInputFilter::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "filter_count") {
		r_ret = filters.size();
		return true;
	}
	if (!name.begins_with("filter_"))
		return false;
	int idx = filter_index(name, filters.size());
	if (idx < 0)
		return false;
	String what = name.get_slice("/", 1);
	// A copy, because plain_field() takes a changeable event and this method is const. The
	// pointers it returns lead into this copy, and their values are read before it goes out of
	// scope.
	InputEvent event = filters[idx];

	if (what == "type") {
		r_ret = event.type;
		return true;
	}
	if (what == "device") {
		r_ret = event.device;
		return true;
	}
	if (event.type == InputEvent::KEY && what == "scancode") {
		r_ret = event.key.scancode ? keycode_get_string(event.key.scancode) : String();
		return true;
	}
	if (event.type == InputEvent::KEY && what == "unicode") {
		r_ret = event.key.unicode ? String::chr(CharType(event.key.unicode)) : String();
		return true;
	}
	if (event.type == InputEvent::JOYSTICK_MOTION) {
		if (what == "axis_index") {
			// Undoes the packing done by _set(): a stored 7 reads back as axis index 3 and, below,
			// as mode 1.
			r_ret = event.joy_motion.axis >> 1;
			return true;
		}
		if (what == "mode") {
			r_ret = event.joy_motion.axis & 1;
			return true;
		}
		if (what == "treshold") {
			r_ret = event.joy_motion.axis_value;
			return true;
		}
	}
	if (event.type == InputEvent::ACTION && what == "action_name") {
		// The id is looked up in the present settings at each call, and "None" stands in when it
		// has no name there.
		String name_text = action_name(event.action.action);
		r_ret = name_text == String() ? String("None") : name_text;
		return true;
	}
	bool *flag = nullptr;
	int *number = nullptr;
	plain_field(event, what, &flag, &number);
	if (flag)
		r_ret = *flag;
	else if (number)
		r_ret = *number;
	return flag || number;
}

void VisualScriptInputFilter::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "filter_count", PROPERTY_HINT_RANGE, "0,64"));

	// The key and action lists are the same for every filter, so each is built when the first
	// filter needs it and reused by the rest; without such a filter it is not built at all.
	String key_names;
	String action_hint;
	bool have_keys = false;
	bool have_actions = false;
	for (int i = 0; i < filters.size(); i++) {
		const InputEvent &event = filters[i];
		String base = "filter_" + itos(i) + "/";
		// The stored type is the position in this hint, so the order of the names has to follow
		// the InputEvent type numbers. It is listed first within the filter because setting it
		// resets the members after it.
		p_list->push_back(PropertyInfo(Variant::INT, base + "type", PROPERTY_HINT_ENUM, "None,Key,MouseMotion,MouseButton,JoystickMotion,JoystickButton,ScreenTouch,ScreenDrag,Action"));
		p_list->push_back(PropertyInfo(Variant::INT, base + "device"));
		switch (event.type) {
			case InputEvent::KEY:
				if (!have_keys) {
					key_names = "None";
					for (int k = 0; k < keycode_get_count(); k++)
						key_names += String(",") + keycode_get_name_by_index(k);
					have_keys = true;
				}
				p_list->push_back(PropertyInfo(Variant::STRING, base + "scancode", PROPERTY_HINT_ENUM, key_names));
				p_list->push_back(PropertyInfo(Variant::STRING, base + "unicode"));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "pressed"));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "echo"));
				break;
			case InputEvent::MOUSE_MOTION:
				// Each name in this hint is one bit, beginning with "Left" at bit 0, which is why
				// it has no "Any" entry.
				p_list->push_back(PropertyInfo(Variant::INT, base + "button_mask", PROPERTY_HINT_FLAGS, MOUSE_MASK_HINT));
				break;
			case InputEvent::MOUSE_BUTTON:
				p_list->push_back(PropertyInfo(Variant::INT, base + "button_index", PROPERTY_HINT_ENUM, MOUSE_BUTTON_HINT));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "pressed"));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "doubleclicked"));
				break;
			case InputEvent::JOYSTICK_MOTION:
				p_list->push_back(PropertyInfo(Variant::INT, base + "axis_index"));
				p_list->push_back(PropertyInfo(Variant::INT, base + "mode", PROPERTY_HINT_ENUM, "Min,Max"));
				p_list->push_back(PropertyInfo(Variant::REAL, base + "treshold", PROPERTY_HINT_RANGE, "0,1,0.01"));
				break;
			case InputEvent::JOYSTICK_BUTTON:
				p_list->push_back(PropertyInfo(Variant::INT, base + "button_index"));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "pressed"));
				break;
			case InputEvent::SCREEN_TOUCH:
				p_list->push_back(PropertyInfo(Variant::INT, base + "finger_index"));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "pressed"));
				break;
			case InputEvent::SCREEN_DRAG:
				p_list->push_back(PropertyInfo(Variant::INT, base + "finger_index"));
				break;
			case InputEvent::ACTION:
				if (!have_actions) {
					action_hint = "None";
					Vector<String> names = action_names();
					for (int k = 0; k < names.size(); k++)
						action_hint += "," + names[k];
					have_actions = true;
				}
				p_list->push_back(PropertyInfo(Variant::STRING, base + "action_name", PROPERTY_HINT_ENUM, action_hint));
				p_list->push_back(PropertyInfo(Variant::BOOL, base + "pressed"));
				break;
			default:
				break;
		}
		// The same three types for which modifiers_of() returns a pointer; the two lists have to
		// change together.
		if (event.type == InputEvent::KEY || event.type == InputEvent::MOUSE_MOTION || event.type == InputEvent::MOUSE_BUTTON) {
			p_list->push_back(PropertyInfo(Variant::BOOL, base + "mod_alt"));
			p_list->push_back(PropertyInfo(Variant::BOOL, base + "mod_shift"));
			p_list->push_back(PropertyInfo(Variant::BOOL, base + "mod_ctrl"));
			p_list->push_back(PropertyInfo(Variant::BOOL, base + "mod_meta"));
		}
	}
}

/* Registration. */

template <bool WITH_VALUE>
static Ref<VisualScriptNode> create_return_node(const String &) {
	// One node class serves two registry paths. The flag is a template argument because a
	// registered function receives only the path text, so each path needs a function of its own.
	Ref<VisualScriptReturn> node = memnew(VisualScriptReturn);
	node->set_enable_return_value(WITH_VALUE);
	return node;
}

// One creating function is generated for each node class; the path argument is ignored because the
// type alone decides what is made.
template <class T>
static Ref<VisualScriptNode> create_node_generic(const String &) {
	return Ref<VisualScriptNode>(memnew(T));
}

void register_visual_script_flow_control_nodes() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// The language singleton must exist before this is called; otherwise an error is reported and
	// none of the paths is registered.
	ERR_FAIL_NULL(language);
	language->add_register_func("flow_control/return", create_return_node<false>);
	language->add_register_func("flow_control/return_with_value", create_return_node<true>);
	language->add_register_func("flow_control/condition", create_node_generic<VisualScriptCondition>);
	language->add_register_func("flow_control/while", create_node_generic<VisualScriptWhile>);
	language->add_register_func("flow_control/iterator", create_node_generic<VisualScriptIterator>);
	language->add_register_func("flow_control/sequence", create_node_generic<VisualScriptSequence>);
	language->add_register_func("flow_control/switch", create_node_generic<VisualScriptSwitch>);
	language->add_register_func("flow_control/input_filter", create_node_generic<VisualScriptInputFilter>);
	language->add_register_func("flow_control/type_cast", create_node_generic<VisualScriptTypeCast>);
}
