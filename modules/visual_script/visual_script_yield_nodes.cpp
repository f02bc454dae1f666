/* The wait node, the yield-on-signal node, their instances and paths. */
#include "modules/visual_script/visual_script_yield_nodes.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

namespace {

/* The second half of every wait: the flow goes on through port 0. */
bool is_resume(VisualScriptNodeInstance::StartMode p_mode) {
	// The step methods test this first, because one method serves both the start of a wait and its
	// end.
	return p_mode == VisualScriptNodeInstance::START_MODE_RESUME_YIELD;
}

/* A fresh state kept in the node's one slot, handed to the interpreter. */
Ref<VisualScriptFunctionState> new_state(Variant *p_working_mem) {
	Ref<VisualScriptFunctionState> state = memnew(VisualScriptFunctionState);
	// The slot holds its own reference, so the state lives on after the caller's local Ref goes
	// away at the end of step.
	p_working_mem[0] = state;
	return state;
}

// Only records the failure; the caller must still return by itself. Failing steps return 0, the
// same value as a normal resume, so r_error alone tells the two apart.
void fail_method(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
	r_error_str = p_text;
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
}

} // namespace

/* The wait node. */

class VisualScriptNodeInstanceYield : public VisualScriptNodeInstance {
public:
	// Both fields are copies set by VisualScriptYield::instance(), so later edits of the node do
	// not reach an instance that already exists.
	VisualScriptYield::YieldMode mode = VisualScriptYield::YIELD_FRAME;
	float wait_time = 1.0f;

	// new_state() writes slot 0 unconditionally, so this must stay at least 1.
	virtual int get_working_memory_size() const override { return 1; }

	virtual int step(const Variant **, Variant **, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// Must come before anything else: without it a resumed step would build a second state and
		// wait again, and the flow would never leave the node.
		if (is_resume(p_start_mode))
			return 0;
		MainLoop *main_loop = OS::get_singleton()->get_main_loop();
		SceneTree *tree = main_loop ? main_loop->cast_to<SceneTree>() : nullptr;
		// Tested ahead of the switch, so even YIELD_RETURN_STATE, which connects no signal, fails
		// without a SceneTree. The slot is still untouched at this point.
		if (!tree) {
			fail_method(r_error, r_error_str, "Main Loop is not SceneTree");
			return 0;
		}
		Ref<VisualScriptFunctionState> state = new_state(p_working_mem);
		switch (mode) {
			case VisualScriptYield::YIELD_RETURN_STATE:
				// Leaves the function instead of suspending it. The state stays in slot 0 with no
				// signal connected to it by this node.
				return STEP_EXIT_FUNCTION_BIT;
			case VisualScriptYield::YIELD_FRAME:
				state->connect_to_signal(tree, "idle_frame", Array());
				break;
			case VisualScriptYield::YIELD_FIXED_FRAME:
				state->connect_to_signal(tree, "fixed_frame", Array());
				break;
			case VisualScriptYield::YIELD_WAIT: {
				// Each start of the step makes a new timer, so a node inside a loop waits the full
				// time on every pass.
				Ref<SceneTreeTimer> timer = tree->create_timer(wait_time);
				state->connect_to_signal(timer.ptr(), "timeout", Array());
			} break;
		}
		// Modes past the table suspend with nothing connected.
		return STEP_YIELD_BIT;
	}
};

String VisualScriptYield::get_caption() const {
	return yield_mode == YIELD_RETURN_STATE ? "Yield" : "Wait";
}

String VisualScriptYield::get_text() const {
	switch (yield_mode) {
		case YIELD_FRAME: return "Next Frame";
		case YIELD_FIXED_FRAME: return "Next Fixed Frame";
		case YIELD_WAIT: return rtos(wait_time) + " sec(s)";
		// Reached by YIELD_RETURN_STATE, whose caption "Yield" stands alone.
		default: return String();
	}
}

// Copies the settings into a new instance and keeps no pointer to it; the caller takes it over.
VisualScriptNodeInstance *VisualScriptYield::instance(VisualScriptInstance *) {
	VisualScriptNodeInstanceYield *instance = memnew(VisualScriptNodeInstanceYield);
	instance->mode = yield_mode;
	instance->wait_time = wait_time;
	return instance;
}

void VisualScriptYield::set_yield_mode(YieldMode p_mode) {
	if (yield_mode == p_mode)
		return;
	yield_mode = p_mode;
	// The port counts are fixed here, but the caption and text depend on the mode, so a change is
	// still announced.
	ports_changed_notify();
}

void VisualScriptYield::set_wait_time(float p_time) {
	// A NaN counts as equal: it never replaces the stored time.
	if (wait_time == p_time || p_time != p_time)
		return;
	wait_time = p_time;
	ports_changed_notify();
}

void VisualScriptYield::_validate_property(PropertyInfo &p_property) const {
	// Usage 0 clears the storage flag as well as the editor flag: outside YIELD_WAIT the time is
	// neither shown nor saved.
	if (p_property.name == "wait_time" && yield_mode != YIELD_WAIT)
		p_property.usage = 0;
}

void VisualScriptYield::_bind_methods() {
	// The properties below name their setters and getters by string, so those strings must match
	// the names bound here.
	ObjectTypeDB::bind_method("set_yield_mode", &VisualScriptYield::set_yield_mode);
	ObjectTypeDB::bind_method("get_yield_mode", &VisualScriptYield::get_yield_mode);
	ObjectTypeDB::bind_method("set_wait_time", &VisualScriptYield::set_wait_time);
	ObjectTypeDB::bind_method("get_wait_time", &VisualScriptYield::get_wait_time);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Frame,FixedFrame,Time", PROPERTY_USAGE_NOEDITOR), "set_yield_mode", "get_yield_mode");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "wait_time"), "set_wait_time", "get_wait_time");

	BIND_CONSTANT(YIELD_FRAME);
	BIND_CONSTANT(YIELD_FIXED_FRAME);
	BIND_CONSTANT(YIELD_WAIT);
}

/* The yield-on-signal node. */

class VisualScriptNodeInstanceYieldSignal : public VisualScriptNodeInstance {
public:
	VisualScriptYieldSignal::CallMode call_mode = VisualScriptYieldSignal::CALL_MODE_SELF;
	NodePath base_path;
	StringName signal;
	// The declared output count, taken once in instance(). It bounds the writes to p_outputs on
	// resume.
	int output_args = 0;
	VisualScriptYieldSignal *node = nullptr;
	// Not owned. Each start asks it for the owner object, so it must outlive this node instance.
	VisualScriptInstance *instance = nullptr;

	virtual int get_working_memory_size() const override { return 1; }

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		if (is_resume(p_start_mode)) {
			// The state left the signal's arguments in the slot: each
			// declared output takes its own, the rest stay NIL.
			if (p_working_mem[0].get_type() == Variant::ARRAY) {
				const Array values = p_working_mem[0];
				// The smaller count wins: with 3 emitted values and 2 declared outputs, 2 are
				// copied; with 1 value and 2 outputs, only the first output is written.
				const int count = MIN(values.size(), output_args);
				for (int i = 0; i < count; i++)
					*p_outputs[i] = values[i];
			}
			return 0;
		}

		// Stays null when self mode finds no owner; the check after the switch catches that.
		Object *object = nullptr;
		switch (call_mode) {
			case VisualScriptYieldSignal::CALL_MODE_SELF:
				object = instance->get_owner_object();
				break;
			case VisualScriptYieldSignal::CALL_MODE_NODE_PATH: {
				Object *owner = instance->get_owner_object();
				// A missing owner and an owner that is not a Node both end in the same error
				// below.
				Node *base = owner ? owner->cast_to<Node>() : nullptr;
				if (!base) {
					fail_method(r_error, r_error_str, "Base object is not a Node!");
					return 0;
				}
				// Looked up at each start, relative to the owner, so the path has to resolve when
				// the flow arrives, not when the instance is made.
				object = base->get_node(base_path);
				if (!object) {
					fail_method(r_error, r_error_str, "Node not found at path: " + String(base_path));
					return 0;
				}
			} break;
			case VisualScriptYieldSignal::CALL_MODE_INSTANCE:
				// Input 0 exists only in this mode, as get_input_value_port_count() declares; the
				// other modes must not read p_inputs.
				object = *p_inputs[0];
				if (!object) {
					fail_method(r_error, r_error_str, "Supplied instance input is null.");
					return 0;
				}
				break;
		}
		if (!object) {
			// No owner in self mode: nothing could ever resume the function.
			fail_method(r_error, r_error_str, "Signal not found: " + String(signal));
			return 0;
		}

		Ref<VisualScriptFunctionState> state = new_state(p_working_mem);
		state->connect_to_signal(object, signal, Array());
		// The connection is checked on the object itself, since a function suspended without one
		// would never be resumed. The callback name must match the one connect_to_signal() uses.
		if (!object->is_connected(signal, state.ptr(), "_signal_callback")) {
			// Drops the slot's reference, so a failed start leaves no state behind in working
			// memory.
			p_working_mem[0] = Variant();
			fail_method(r_error, r_error_str, "Signal not found: " + String(signal));
			return 0;
		}
		return STEP_YIELD_BIT;
	}
};

// In self mode the script's own base type overrides the stored base_type, which serves only as a
// fallback while the node has no valid script.
StringName VisualScriptYieldSignal::_get_base_type() const {
	if (call_mode == CALL_MODE_SELF) {
		Ref<VisualScript> script = get_visual_script();
		if (script.is_valid())
			return script->get_instance_base_type();
	}
	return base_type;
}

bool VisualScriptYieldSignal::_get_signal_info(MethodInfo &r_info) const {
	// Asks the class database, not a live object. A signal missing there gives the node no output
	// ports, while step() still tries to connect by name.
	return ObjectTypeDB::get_signal(_get_base_type(), signal, &r_info);
}

int VisualScriptYieldSignal::get_input_value_port_count() const {
	return call_mode == CALL_MODE_INSTANCE ? 1 : 0;
}

int VisualScriptYieldSignal::get_output_value_port_count() const {
	MethodInfo info;
	return _get_signal_info(info) ? info.arguments.size() : 0;
}

PropertyInfo VisualScriptYieldSignal::get_input_value_port_info(int) const {
	if (call_mode == CALL_MODE_INSTANCE)
		return PropertyInfo(Variant::OBJECT, "instance");
	return PropertyInfo();
}

PropertyInfo VisualScriptYieldSignal::get_output_value_port_info(int p_idx) const {
	MethodInfo sr;
	if (!_get_signal_info(sr))
		return PropertyInfo();
	// Valid indices run from 0 to size - 1: for a signal with 2 arguments, index 2 is reported and
	// yields an empty description.
	ERR_FAIL_INDEX_V(p_idx, sr.arguments.size(), PropertyInfo());
	return sr.arguments[p_idx];
}

String VisualScriptYieldSignal::get_caption() const {
	// The instance caption is kept exactly as scripts have always shown it.
	static const char *captions[] = { "WaitSignal", "WaitNodeSignal", "WaitInstanceSigna;" };
	// The unsigned cast lets one comparison cover both ends: -1 becomes a huge number and gets the
	// empty caption instead of reading before the table.
	return (unsigned int)call_mode < 3 ? captions[call_mode] : "";
}

String VisualScriptYieldSignal::get_text() const {
	if (call_mode == CALL_MODE_SELF)
		return "  " + String(signal) + "()";
	// For base type "Button" and signal "pressed" this gives "  Button.pressed()"; self mode
	// leaves the class out.
	return "  " + String(_get_base_type()) + "." + String(signal) + "()";
}

VisualScriptNodeInstance *VisualScriptYieldSignal::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceYieldSignal *instance = memnew(VisualScriptNodeInstanceYieldSignal);
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->signal = signal;
	// Counted now, from the signal's description at this moment; a later change of signal or base
	// type does not alter this instance.
	instance->output_args = get_output_value_port_count();
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptYieldSignal::set_base_type(const StringName &p_type) {
	if (base_type == p_type)
		return;
	base_type = p_type;
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_signal(const StringName &p_signal) {
	if (signal == p_signal)
		return;
	signal = p_signal;
	// The signal's arguments are the output ports, so another signal can change their number and
	// types.
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_base_path(const NodePath &p_path) {
	if (base_path == p_path)
		return;
	base_path = p_path;
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_call_mode(CallMode p_mode) {
	// The enum is a plain int underneath, so a caller can pass any number: 2 is accepted, 3 and -1
	// return before anything is stored.
	ERR_FAIL_INDEX(p_mode, 3);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	// The mode decides whether the instance input exists and which class the signal is looked up
	// in, so inputs and outputs may both change.
	ports_changed_notify();
}

void VisualScriptYieldSignal::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name == "signal/base_type") {
		// Hidden but still saved, because node path mode keeps reading base_type through
		// _get_base_type().
		if (call_mode != CALL_MODE_INSTANCE)
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
	} else if (p_property.name == "signal/node_path") {
		// The path is read in node path mode only, so elsewhere it is neither shown nor saved.
		if (call_mode != CALL_MODE_NODE_PATH)
			p_property.usage = 0;
	} else if (p_property.name == "signal/signal") {
		List<MethodInfo> signals;
		ObjectTypeDB::get_signal_list(_get_base_type(), &signals);
		Vector<String> names;
		for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
			if (E->get().name.begins_with("_"))
				continue;
			// Keeps the part before the first colon: "changed:int" would be listed as "changed".
			names.push_back(E->get().name.get_slice(":", 0));
		}
		names.sort();
		String hint;
		for (int i = 0; i < names.size(); i++) {
			// The comma goes before each name but the first, so the enum hint gets no empty entry;
			// with no signals it stays empty.
			if (i > 0)
				hint += ",";
			hint += names[i];
		}
		p_property.hint = PROPERTY_HINT_ENUM;
		p_property.hint_string = hint;
	}
}

void VisualScriptYieldSignal::_bind_methods() {
	ObjectTypeDB::bind_method("set_base_type", &VisualScriptYieldSignal::set_base_type);
	ObjectTypeDB::bind_method("get_base_type", &VisualScriptYieldSignal::get_base_type);
	ObjectTypeDB::bind_method("set_signal", &VisualScriptYieldSignal::set_signal);
	ObjectTypeDB::bind_method("get_signal", &VisualScriptYieldSignal::get_signal);
	ObjectTypeDB::bind_method("set_call_mode", &VisualScriptYieldSignal::set_call_mode);
	ObjectTypeDB::bind_method("get_call_mode", &VisualScriptYieldSignal::get_call_mode);
	ObjectTypeDB::bind_method("set_base_path", &VisualScriptYieldSignal::set_base_path);
	ObjectTypeDB::bind_method("get_base_path", &VisualScriptYieldSignal::get_base_path);

	const StringName type = get_type_static();
	// The hint's labels follow CallMode's values 0, 1 and 2, so the two orders must change
	// together. _validate_property() matches these property names literally.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "signal/call_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"), "set_call_mode", "get_call_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "signal/base_type", PROPERTY_HINT_TYPE_NAME, "Object"), "set_base_type", "get_base_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::NODE_PATH, "signal/node_path", PROPERTY_HINT_NODE_PATH), "set_base_path", "get_base_path");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "signal/signal"), "set_signal", "get_signal");

	BIND_CONSTANT(CALL_MODE_SELF);
	BIND_CONSTANT(CALL_MODE_NODE_PATH);
	BIND_CONSTANT(CALL_MODE_INSTANCE);
}

/* The registry. */

namespace {

// The mode is a template argument because a register function receives only a String; each
// instantiation is thus a plain function with its mode built in.
template <VisualScriptYield::YieldMode MODE>
Ref<VisualScriptNode> create_yield_node(const String &) {
	Ref<VisualScriptYield> node = memnew(VisualScriptYield);
	node->set_yield_mode(MODE);
	return node;
}

Ref<VisualScriptNode> create_yield_signal_node(const String &) {
	return Ref<VisualScriptYieldSignal>(memnew(VisualScriptYieldSignal));
}

} // namespace

// The language singleton must exist before this runs; otherwise the error is reported and no node
// is registered.
void register_visual_script_yield_nodes() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	ERR_FAIL_NULL(language);
	language->add_register_func("functions/wait/wait_frame", create_yield_node<VisualScriptYield::YIELD_FRAME>);
	language->add_register_func("functions/wait/wait_fixed_frame", create_yield_node<VisualScriptYield::YIELD_FIXED_FRAME>);
	language->add_register_func("functions/wait/wait_time", create_yield_node<VisualScriptYield::YIELD_WAIT>);
	language->add_register_func("functions/yield", create_yield_node<VisualScriptYield::YIELD_RETURN_STATE>);
	language->add_register_func("functions/yield_signal", create_yield_signal_node);
}
