/* Object life cycle (construction registers, memnew's post-initialise,
 * memdelete's pre-delete, destruction unregisters), the Dictionary forms of
 * the property and method descriptions, and the ObjectDB registry, which is
 * changed under a lock of its own and read without one. */
#include "core/object.h"

#include "core/core_string_names.h"
#include "core/growing_list.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/script_language.h"
#include "core/sort.h"
#include "core/translation.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "core/os/stack_room.h"

/* Busy objects and put-off deletions (ObjectBusy::Frames, per thread). */
namespace {

typedef ObjectBusy::Frames BusyFrames;

enum {
	// Emissions nested this deep check the stack room as well: shallower
	// ones fit in the room any script leaves (the script languages stop
	// with that room to spare).
	EMISSION_STACK_CHECK_DEPTH = 8,
	// Rounds of one ending of the outermost mark: a deletion may put off
	// others (objects its handlers found busy), which the next round takes.
	PUT_OFF_ROUNDS = 64,
	// Added to the emission depth while a loop is cut: every emission then
	// takes the checked path, which asks the cut.
	EMISSION_CUT_BIAS = 1 << 24,
};

void delete_put_off(BusyFrames &r_frames);

/* A loop of signals the depth limit stopped, cut: its signals (each
 * emitter's id and the name, see Object::_emission_refused) are emitted no
 * more, without a report, until the call the loop began in returns. The
 * branches a loop that fans out has left to run then end at once, where each
 * would have gone as deep again. */
struct LoopCut {
	struct Entry {
		uint32_t emitter_id;
		StringName signal;
	};
	Vector<Entry> entries;

	bool has(uint32_t p_emitter_id, const StringName &p_signal) const {
		for (int i = 0; i < entries.size(); i++) {
			if (entries[i].emitter_id == p_emitter_id && entries[i].signal == p_signal)
				return true;
		}
		return false;
	}
	void add(uint32_t p_emitter_id, const StringName &p_signal) {
		if (!has(p_emitter_id, p_signal))
			entries.push_back({ p_emitter_id, p_signal });
	}
};

thread_local LoopCut loop_cut;

/* The marks set aside (see ObjectBusy::Frames) come back. */
void restore_marks(BusyFrames &r_frames) {
	r_frames.objects -= r_frames.set_aside;
	r_frames.depth += r_frames.set_aside;
	r_frames.capacity += r_frames.set_aside;
	r_frames.set_aside = 0;
}

void end_loop_cut(BusyFrames &r_frames) {
	restore_marks(r_frames);
	r_frames.loop_cut = false;
	r_frames.emission_depth -= EMISSION_CUT_BIAS;
	loop_cut.entries.clear();
}

/* The cut, begun or under way, lasts until the mark at p_index ends: the
 * marks below it are set aside, so that its end is an outermost one; with
 * none below, the marks move to the heap, whose stack the outermost end
 * gives back. False, with nothing cut, when they cannot. */
bool cut_until(BusyFrames &r_frames, uint32_t p_index) {
	if (r_frames.loop_cut && r_frames.set_aside <= p_index)
		return true;
	restore_marks(r_frames);
	if (p_index == 0 && r_frames.objects == r_frames.inline_objects) {
		Object **heap = (Object **)Memory::alloc_static(sizeof(Object *) * r_frames.capacity, "ObjectBusy");
		if (!heap)
			return false;
		memcpy(heap, r_frames.objects, sizeof(Object *) * r_frames.capacity);
		r_frames.objects = heap;
	}
	r_frames.objects += p_index;
	r_frames.depth -= p_index;
	r_frames.capacity -= p_index;
	r_frames.set_aside = p_index;
	if (!r_frames.loop_cut) {
		r_frames.loop_cut = true;
		r_frames.emission_depth += EMISSION_CUT_BIAS;
	}
	return true;
}

bool is_busy(const Object *p_object) {
	const BusyFrames &f = ObjectBusy::frames();
	Object *const *marks = f.all_marks();
	const uint32_t kept = f.kept_marks();
	for (uint32_t i = 0; i < kept; i++) {
		if (marks[i] == p_object)
			return true;
	}
	return false;
}

bool put_off_append(BusyFrames &r_frames, uint32_t p_id) {
	return growing_list_append(r_frames.put_off, r_frames.inline_put_off, r_frames.put_off_count, r_frames.put_off_capacity, p_id);
}

/* The outermost mark's end looks at the put-off ids alone (one test on every
 * call's way out), so a replaced instance also puts off the id 0, which names
 * no object, to be seen there. */
bool replaced_instance_append(BusyFrames &r_frames, Object *p_owner, ScriptInstance *p_instance) {
	return put_off_append(r_frames, 0) && growing_list_append(r_frames.instances, r_frames.inline_instances, r_frames.instance_count, r_frames.instance_capacity, { p_owner, p_instance });
}

/* Deletes the replaced script instances of p_owner, or all of them (null),
 * taking each off the list before its destructor runs. */
void delete_replaced_instances(BusyFrames &r_frames, const Object *p_owner) {
	uint32_t i = 0;
	while (i < r_frames.instance_count) {
		if (p_owner && r_frames.instances[i].owner != p_owner) {
			i++;
			continue;
		}
		ScriptInstance *instance = r_frames.instances[i].instance;
		r_frames.instances[i] = r_frames.instances[--r_frames.instance_count];
		memdelete(instance);
	}
	growing_list_release_if_empty(r_frames.instances, r_frames.inline_instances, r_frames.instance_count, r_frames.instance_capacity);
}

/* In the order they were put off, with no mark left on the thread: first
 * the replaced script instances, while their owners are whole, then the
 * objects. A deletion made here may put off others (objects the deleted
 * one's handlers found busy), or its own once more (a class that still
 * waits): those are appended and wait for the next round; what is left
 * after the last round waits for the next ending of the outermost mark. */
void delete_put_off(BusyFrames &r_frames) {
	r_frames.deleting = true;
	for (int round = 0; round < PUT_OFF_ROUNDS && (r_frames.put_off_count || r_frames.instance_count); round++) {
		delete_replaced_instances(r_frames, nullptr);
		const uint32_t count = r_frames.put_off_count;
		for (uint32_t i = 0; i < count; i++) {
			Object *object = ObjectDB::get_instance(r_frames.put_off[i]);
			if (object && object->_take_put_off_deletion())
				memdelete(object);
		}
		// The ids appended meanwhile move to the front for the next round.
		const uint32_t appended = r_frames.put_off_count - count;
		if (appended)
			memmove(r_frames.put_off, r_frames.put_off + count, sizeof(uint32_t) * appended);
		r_frames.put_off_count = appended;
	}
	growing_list_release_if_empty(r_frames.put_off, r_frames.inline_put_off, r_frames.put_off_count, r_frames.put_off_capacity);
	r_frames.deleting = false;
}

} // namespace

/* Should the stack not grow (the allocator reports it), the mark is counted
 * but not kept. */
void ObjectBusy::_begin_grown(Frames &r_frames, Object *p_object) {
	if (!r_frames.objects) {
		r_frames.objects = r_frames.inline_objects;
		r_frames.capacity = Frames::INLINE;
	} else if (r_frames.depth == r_frames.capacity) {
		Object **marks = r_frames.objects - r_frames.set_aside;
		const uint32_t stored = r_frames.set_aside + r_frames.depth;
		uint32_t capacity = stored * 2;
		Object **grown = (Object **)Memory::alloc_static(sizeof(Object *) * capacity, "ObjectBusy");
		if (grown) {
			memcpy(grown, marks, sizeof(Object *) * stored);
			if (marks != r_frames.inline_objects)
				Memory::free_static(marks);
			r_frames.objects = grown + r_frames.set_aside;
			r_frames.capacity = capacity - r_frames.set_aside;
		}
	}
	if (r_frames.depth < r_frames.capacity)
		r_frames.objects[r_frames.depth] = p_object;
	r_frames.depth++;
}

void ObjectBusy::_outermost_ended(Frames &r_frames) {
	if (r_frames.loop_cut) {
		// The mark the cut ends with: the marks set aside stay.
		end_loop_cut(r_frames);
		if (r_frames.depth != 0)
			return;
	}
	if ((r_frames.put_off_count || r_frames.instance_count) && !r_frames.deleting)
		delete_put_off(r_frames);
	if (r_frames.depth == 0 && r_frames.objects != r_frames.inline_objects && r_frames.objects) {
		Memory::free_static(r_frames.objects);
		r_frames.objects = r_frames.inline_objects;
		r_frames.capacity = Frames::INLINE;
	}
}

bool Object::_is_busy() const {
	return is_busy(this);
}

void Object::_release_script_instance() {
	if (!script_instance)
		return;
	// A function of the instance may be running under this thread's busy
	// frames (a script that replaces its own script): it goes once they end,
	// or once the class that keeps it is done with it.
	if (_keep_released_instance(script_instance) || (is_busy(this) && replaced_instance_append(ObjectBusy::frames(), this, script_instance))) {
		script_instance = nullptr;
		return;
	}
	memdelete(script_instance);
	script_instance = nullptr;
}

void Object::_put_off_deletion() {
	cancel_delete(); // when asked from the PREDELETE handler
	if (deletion_put_off)
		return;
	// Without room to remember it, the object is kept: deleting it now would
	// leave a busy frame on freed memory.
	if (!put_off_append(ObjectBusy::frames(), instance_ID))
		return;
	deletion_put_off = true;
	queued_for_deletion = true;
	ObjectDB::_count_put_off();
}

PropertyInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["type"] = (int)type;
	d["hint"] = (int)hint;
	d["hint_string"] = hint_string;
	d["usage"] = (int)usage;
	return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type")) {
		int type = p_dict["type"];
		// The number may come from a file or a script: never an enumerator it is not.
		if (type >= 0 && type < Variant::VARIANT_MAX)
			pi.type = Variant::Type(type);
		else
			ERR_PRINTS("Invalid property type " + itos(type) + ", read as Nil.");
	}
	if (p_dict.has("name"))
		pi.name = p_dict["name"];
	if (p_dict.has("hint")) {
		int hint = p_dict["hint"];
		if (hint >= 0 && hint < PROPERTY_HINT_MAX)
			pi.hint = PropertyHint(hint);
		else
			ERR_PRINTS("Invalid property hint " + itos(hint) + ", read as none.");
	}
	if (p_dict.has("hint_string"))
		pi.hint_string = p_dict["hint_string"];
	if (p_dict.has("usage"))
		pi.usage = p_dict["usage"];
	return pi;
}

Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array va;
	for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next())
		va.push_back(Dictionary(E->get()));
	return va;
}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["args"] = convert_property_list(&arguments);
	Array da;
	for (int i = 0; i < default_arguments.size(); i++)
		da.push_back(default_arguments[i]);
	d["default_args"] = da;
	d["flags"] = (int)flags;
	d["id"] = id;
	d["return"] = Dictionary(return_value);
	return d;
}

MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
	MethodInfo mi;
	if (p_dict.has("name"))
		mi.name = p_dict["name"];
	if (p_dict.has("args")) {
		Array args = p_dict["args"];
		for (int i = 0; i < args.size(); i++)
			mi.arguments.push_back(PropertyInfo::from_dict(args[i]));
	}
	if (p_dict.has("default_args")) {
		Array defargs = p_dict["default_args"];
		for (int i = 0; i < defargs.size(); i++)
			mi.default_arguments.push_back(defargs[i]);
	}
	if (p_dict.has("return"))
		mi.return_value = PropertyInfo::from_dict(p_dict["return"]);
	if (p_dict.has("flags"))
		mi.flags = p_dict["flags"];
	return mi;
}

MethodInfo::MethodInfo(Variant::Type p_ret) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(const String &p_name)
    : name(p_name) {}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1)
    : name(p_name) {
	arguments.push_back(p_param1);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
	arguments.push_back(p_param5);
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name)
    : MethodInfo(p_name) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1)
    : MethodInfo(p_name, p_param1) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2)
    : MethodInfo(p_name, p_param1, p_param2) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3)
    : MethodInfo(p_name, p_param1, p_param2, p_param3) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4)
    : MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5)
    : MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4, p_param5) {
	return_value.type = p_ret;
}

void Object::_bind_methods() {
	ObjectTypeDB::bind_method("get_type", &Object::get_type);
	ObjectTypeDB::bind_method("is_type", &Object::is_type);
	ObjectTypeDB::bind_method("set", &Object::_set_bind);
	ObjectTypeDB::bind_method("get", &Object::_get_bind);
	ObjectTypeDB::bind_method("get_property_list", &Object::_get_property_list_bind);
	ObjectTypeDB::bind_method("get_method_list", &Object::_get_method_list_bind);
	ObjectTypeDB::bind_method("notification", &Object::_notification_bind, false);
	ObjectTypeDB::bind_method("get_instance_ID", &Object::get_instance_ID);
	ObjectTypeDB::bind_method("set_script", &Object::set_script);
	ObjectTypeDB::bind_method("get_script:Script", &Object::get_script);
	ObjectTypeDB::bind_method("set_meta", &Object::set_meta);
	ObjectTypeDB::bind_method("get_meta", &Object::get_meta);
	ObjectTypeDB::bind_method("has_meta", &Object::has_meta);
	ObjectTypeDB::bind_method("get_meta_list", &Object::_get_meta_list_bind);
	ObjectTypeDB::bind_method("add_user_signal", &Object::_add_user_signal, Array());
	ObjectTypeDB::bind_method("has_user_signal", &Object::_has_user_signal);
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal, MethodInfo("emit_signal", PropertyInfo(Variant::STRING, "signal")));
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call:Variant", &Object::_call_bind, MethodInfo("call", PropertyInfo(Variant::STRING, "method")));
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind, MethodInfo("call_deferred", PropertyInfo(Variant::STRING, "method")));
	ObjectTypeDB::bind_method("callv:Variant", &Object::callv);
	ObjectTypeDB::bind_method("has_method", &Object::has_method);
	ObjectTypeDB::bind_method("get_signal_list", &Object::_get_signal_list);
	ObjectTypeDB::bind_method("get_signal_connection_list", &Object::_get_signal_connection_list);
	ObjectTypeDB::bind_method("connect", &Object::connect, Array(), 0);
	ObjectTypeDB::bind_method("disconnect", &Object::disconnect);
	ObjectTypeDB::bind_method("is_connected", &Object::is_connected);
	ObjectTypeDB::bind_method("set_block_signals", &Object::set_block_signals);
	ObjectTypeDB::bind_method("is_blocking_signals", &Object::is_blocking_signals);
	ObjectTypeDB::bind_method("set_message_translation", &Object::set_message_translation);
	ObjectTypeDB::bind_method("can_translate_messages", &Object::can_translate_messages);
	ObjectTypeDB::bind_method("property_list_changed_notify", &Object::property_list_changed_notify);
	ObjectTypeDB::bind_method("XL_MESSAGE", &Object::XL_MESSAGE);
	ObjectTypeDB::bind_method("tr", &Object::tr);
	ObjectTypeDB::bind_method("is_queued_for_deletion", &Object::is_queued_for_deletion);

	ObjectTypeDB::add_virtual_method("Object", MethodInfo("free"), false);

	ObjectTypeDB::add_signal("Object", MethodInfo("script_changed"));

	ObjectTypeDB::bind_integer_constant("Object", "NOTIFICATION_POSTINITIALIZE", NOTIFICATION_POSTINITIALIZE);
	ObjectTypeDB::bind_integer_constant("Object", "NOTIFICATION_PREDELETE", NOTIFICATION_PREDELETE);
	ObjectTypeDB::bind_integer_constant("Object", "CONNECT_DEFERRED", CONNECT_DEFERRED);
	ObjectTypeDB::bind_integer_constant("Object", "CONNECT_PERSIST", CONNECT_PERSIST);
	ObjectTypeDB::bind_integer_constant("Object", "CONNECT_ONESHOT", CONNECT_ONESHOT);
}

void Object::initialize_type() {
	static std::atomic<bool> initialized{ false };
	if (initialized.load(std::memory_order_acquire))
		return;
	ObjectTypeDB::_begin_type_initialization();
	if (!initialized.load(std::memory_order_relaxed)) {
		ObjectTypeDB::_add_type2(_scs_create("Object"), StringName());
		ObjectTypeDB::_hold_type_name(_get_type_name_holder(), "Object");
		_bind_methods();
		initialized.store(true, std::memory_order_release);
	}
	ObjectTypeDB::_end_type_initialization();
}

/* Calls. */

/* The report of a deletion the engine cannot allow: the object is one it
 * runs on. */
static void _deletion_refused() {
	ERR_PRINT_COND_TEXT("data.blocked>0", "");
}

/* "free" (or a queued deletion) asked of a counted object: handles still
 * hold it, so it stays; asked of one the engine runs on, likewise. */
bool Object::_free_refused() {
	if (unlikely(engine_owned)) {
		_deletion_refused();
		return true;
	}
	if (likely(!cast_to<Reference>()))
		return false;
	ERR_PRINTS("Can't 'free' a reference (class '" + get_type() + "'): it is deleted when its last handle goes.");
	return true;
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	CoreStringNames *names = CoreStringNames::get_singleton();
	if (unlikely(names && p_method == names->free)) {
		if (_free_refused()) {
			// A counted object is the caller's mistake; one the engine runs on
			// is refused, and the caller goes on.
			if (!engine_owned)
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		memdelete(this);
		return Variant();
	}

	ObjectBusy busy(this);
	Variant ret;
	if (script_instance) {
		ret = script_instance->call(p_method, p_args, p_argcount, r_error);
		switch (r_error.error) {
			case Variant::CallError::CALL_OK:
			case Variant::CallError::CALL_ERROR_BAD_ARGUMENT:
			case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
				return ret; // the script owns the name
			default:
				break;
		}
	}

	// Found through this object's own class chain: the binding needs no check.
	if (MethodBind *method = ObjectTypeDB::get_method_of(this, p_method))
		return method->call_unchecked(this, p_args, p_argcount, r_error);

	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return ret;
}

Variant Object::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs leading(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	Variant::CallError error;
	return call(p_method, leading.ptrs, leading.count, error);
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
	if (p_args.empty())
		return call(p_method);
	int argc = p_args.size();
	Vector<Variant> args;
	Vector<const Variant *> argptrs;
	if (args.resize(argc) != OK || argptrs.resize(argc) != OK)
		return Variant();
	Variant *w = args.ptr();
	const Variant **ptrs = argptrs.ptr();
	for (int i = 0; i < argc; i++) {
		w[i] = p_args[i];
		ptrs[i] = &w[i];
	}
	Variant::CallError error;
	return call(p_method, ptrs, argc, error);
}

void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	CoreStringNames *names = CoreStringNames::get_singleton();
	if (unlikely(names && p_method == names->free)) {
		if (!_free_refused())
			memdelete(this);
		return;
	}
	ObjectBusy busy(this);
	if (script_instance)
		script_instance->call_multilevel(p_method, p_args, p_argcount);
	if (MethodBind *method = ObjectTypeDB::get_method_of(this, p_method)) {
		Variant::CallError error;
		method->call_unchecked(this, p_args, p_argcount, error);
	}
}

void Object::call_multilevel(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs leading(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	call_multilevel(p_method, leading.ptrs, leading.count);
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	ObjectBusy busy(this);
	if (MethodBind *method = ObjectTypeDB::get_method_of(this, p_method)) {
		Variant::CallError error;
		method->call_unchecked(this, p_args, p_argcount, error);
	}
	if (script_instance)
		script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
}

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	MessageQueue *mq = MessageQueue::get_singleton();
	ERR_FAIL_NULL(mq);
	mq->push_call(this, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

/* The script-facing call forms take the method's name first, as a text. */
static bool _method_name_given(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return false;
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return false;
	}
	return true;
}

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_method_name_given(p_args, p_argcount, r_error))
		return Variant();
	StringName method = *p_args[0];
	Variant ret = call(method, &p_args[1], p_argcount - 1, r_error);
	// The arguments are counted here with the method's name as the first,
	// as the name's own refusal above counts them.
	if (r_error.error == Variant::CallError::CALL_ERROR_BAD_ARGUMENT)
		r_error.argument++;
	return ret;
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_method_name_given(p_args, p_argcount, r_error))
		return Variant();
	r_error.error = Variant::CallError::CALL_OK;
	MessageQueue *mq = MessageQueue::get_singleton();
	ERR_FAIL_NULL_V(mq, Variant());
	// Queued without a report: a failed call_deferred from a script stays silent.
	mq->push_call(get_instance_ID(), StringName(*p_args[0]), &p_args[1], p_argcount - 1, false);
	return Variant();
}

bool Object::has_method(const StringName &p_method) const {
	CoreStringNames *names = CoreStringNames::get_singleton();
	if (names && p_method == names->free)
		return true;
	if (script_instance && script_instance->has_method(p_method))
		return true;
	return ObjectTypeDB::get_method_of(this, p_method) != nullptr;
}

void Object::get_method_list(List<MethodInfo> *p_list) const {
	ObjectTypeDB::get_method_list(get_type_name(), p_list);
	if (script_instance)
		script_instance->get_method_list(p_list);
}

Array Object::_get_method_list_bind() const {
	List<MethodInfo> ml;
	get_method_list(&ml);
	Array ret;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next())
		ret.push_back(Dictionary(E->get()));
	return ret;
}

/* Properties. */

bool Object::is_builtin_property(const StringName &p_name) {
	CoreStringNames *names = CoreStringNames::get_singleton();
	return names && (p_name == names->script || p_name == names->meta);
}

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	ObjectBusy busy(this); // a setter may emit, call out or run a script
	if (script_instance && script_instance->set(p_name, p_value)) {
		if (r_valid)
			*r_valid = true;
		return;
	}
	// The class database writes r_valid itself.
	if (ObjectTypeDB::set_property(this, p_name, p_value, r_valid))
		return;

	CoreStringNames *names = CoreStringNames::get_singleton();
	if (names && p_name == names->script) {
		set_script(p_value);
		if (r_valid)
			*r_valid = true;
		return;
	}
	if (names && p_name == names->meta) {
		metadata = p_value;
		if (r_valid)
			*r_valid = true;
		return;
	}
	if (_setv(p_name, p_value)) {
		if (r_valid)
			*r_valid = true;
		return;
	}
	setvar(p_name, p_value, r_valid);
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	if (script_instance && script_instance->get(p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}
	// A read runs the getter, which is not const.
	if (ObjectTypeDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}

	CoreStringNames *names = CoreStringNames::get_singleton();
	if (names && p_name == names->script) {
		if (r_valid)
			*r_valid = true;
		return script;
	}
	if (names && p_name == names->meta) {
		if (r_valid)
			*r_valid = true;
		ObjectMetadata::written(); // the caller holds the record itself
		return metadata.record();
	}
	if (_getv(p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}
	return getvar(p_name, r_valid);
}

void Object::_set_bind(const String &p_set, const Variant &p_value) {
	set(p_set, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(p_name);
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	if (script_instance && p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}

	_get_property_listv(p_list, p_reversed);

	if (!_use_builtin_script())
		return;

	if (!is_type("Script"))
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script/script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO));
	if (!metadata.empty())
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_STORE_IF_NONZERO));
	if (script_instance && !p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}
}

Array Object::_get_property_list_bind() const {
	List<PropertyInfo> lpi;
	get_property_list(&lpi);
	return convert_property_list(&lpi);
}

Variant::Type Object::get_static_property_type(const StringName &p_name, bool *r_valid) const {
	bool valid;
	Variant::Type t = ObjectTypeDB::get_property_type(get_type_name(), p_name, &valid);
	if (valid) {
		if (r_valid)
			*r_valid = true;
		return t;
	}
	if (script_instance)
		return script_instance->get_property_type(p_name, r_valid);
	if (r_valid)
		*r_valid = false;
	return Variant::NIL;
}

/* Metadata. */

void Object::set_meta(const String &p_name, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		metadata.erase(p_name);
		return;
	}
	metadata[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	ERR_FAIL_COND_V(!metadata.has(p_name), Variant());
	return metadata[p_name];
}

bool Object::has_meta(const String &p_name) const {
	return metadata.has(p_name);
}

void Object::get_meta_list(List<String> *p_list) const {
	List<Variant> keys;
	metadata.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		p_list->push_back(E->get());
}

DVector<String> Object::_get_meta_list_bind() const {
	DVector<String> _metaret;
	List<Variant> keys;
	metadata.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		_metaret.push_back(E->get());
	return _metaret;
}

/* Scripts. */

void Object::set_script(const RefPtr &p_script) {
	if (script == p_script)
		return;

	_release_script_instance();

	script = p_script;
	Ref<Script> s(script);
	if (!s.is_null() && s->can_instance())
		script_instance = s->instance_create(this);

	// Also for a null script or one that makes no instances.
	emit_signal(CoreStringNames::get_singleton()->script_changed);
}

void Object::get_translatable_strings(List<String> *p_strings) const {
	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_INTERNATIONALIZED))
			continue;
		String text = get(E->get().name);
		if (text == "")
			continue;
		p_strings->push_back(text);
	}
}

void Object::clear_internal_resource_paths() {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next())
		_clear_internal_resource_paths(get(E->get().name));
}

void Object::_clear_internal_resource_paths(const Variant &p_var) {
	switch (p_var.get_type()) {
		case Variant::OBJECT: {
			// The value holds the resource, counted or not: no handle is taken,
			// which would adopt an uncounted one and free it on release.
			Object *obj = p_var;
			Resource *r = obj ? obj->cast_to<Resource>() : nullptr;
			if (!r)
				return;
			if (!r->get_path().begins_with("res://") || r->get_path().find("::") == -1)
				return; // not a built-in sub-resource
			r->set_path("");
			r->clear_internal_resource_paths();
		} break;
		case Variant::ARRAY: {
			// A container that holds itself ends the walk with the guard's report.
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return;
			Array a = p_var;
			for (int i = 0; i < a.size(); i++)
				_clear_internal_resource_paths(a[i]);
		} break;
		case Variant::DICTIONARY: {
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return;
			// Keys and values as the dictionary lists them: a key that does not
			// equal itself (a NaN) would not be found again by a look-up.
			Dictionary d = p_var;
			const Array keys = d.keys();
			const Array values = d.values();
			for (int i = 0; i < keys.size(); i++) {
				_clear_internal_resource_paths(keys[i]);
				_clear_internal_resource_paths(values[i]);
			}
		} break;
		default: {
		}
	}
}

Variant Object::getvar(const Variant &p_key, bool *r_valid) const {
	(void)p_key;
	if (r_valid)
		*r_valid = false;
	return Variant();
}

void Object::setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	(void)p_key;
	(void)p_value;
	if (r_valid)
		*r_valid = false;
}

void Object::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_function;
	(void)p_idx;
	(void)r_options;
}

void Object::notification(int p_notification, bool p_reversed) {
	ObjectBusy busy(this);
	_notificationv(p_notification, p_reversed);
	if (script_instance)
		script_instance->notification(p_notification);
}

/* A script's POSTINITIALIZE or PREDELETE would run the handlers of a making
 * or a freeing that is not happening: a node's PREDELETE takes it out of its
 * parent and frees its children, the root's all of the tree. */
String Object::_script_notification_refusal(int p_notification) const {
	if (p_notification == NOTIFICATION_POSTINITIALIZE || p_notification == NOTIFICATION_PREDELETE)
		return "Notification " + itos(p_notification) + " not sent: the engine alone sends it, as an object is made or freed.";
	return String();
}

void Object::_notification_bind(int p_notification, bool p_reversed) {
	const String refusal = _script_notification_refusal(p_notification);
	if (!refusal.empty()) {
		_err_print_error("notification", __FILE__, __LINE__, refusal);
		return;
	}
	notification(p_notification, p_reversed);
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance)
		return;
	_release_script_instance();
	script_instance = p_instance;
	if (p_instance)
		script = p_instance->get_script().get_ref_ptr();
	else
		script = RefPtr();
}

StringName Object::XL_MESSAGE(const StringName &p_message) const {
	if (!can_translate || !TranslationServer::get_singleton())
		return p_message;
	return TranslationServer::get_singleton()->translate(p_message);
}

StringName Object::tr(const StringName &p_message) const {
	return XL_MESSAGE(p_message);
}

void Object::_postinitialize() {
	// The class first: its registration fills the name the object then copies.
	// A name cached while the constructors ran is a base class's: dropped.
	_initialize_typev();
	type_name_cache = StringName();
	type_holder = nullptr;
	type_record = nullptr;
	type_name_ptr = _get_type_namev();
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::_predelete() {
	deletion_allowed = 1;
	_notificationv(NOTIFICATION_PREDELETE, true);
	// A deletion the class kept is no deletion for the script.
	if (deletion_allowed && script_instance)
		script_instance->notification(NOTIFICATION_PREDELETE);
	if (deletion_allowed) {
		_predelete_heard();
		// Names and methods during the destructor chain come from the classes themselves.
		type_name_ptr = nullptr;
		type_record = nullptr;
	}
	return deletion_allowed != 0;
}

/* Signals and connections. */

/* The signal's table (see object.h). */

namespace {
/* Emission order: target id, then method identity. */
_FORCE_INLINE_ bool slot_key_before(uint32_t p_id, const void *p_method, uint32_t p_other_id, const void *p_other_method) {
	return p_id != p_other_id ? p_id < p_other_id : (uintptr_t)p_method < (uintptr_t)p_other_method;
}

template <class S>
struct SlotOrder {
	_FORCE_INLINE_ bool operator()(const S *p_a, const S *p_b) const {
		return slot_key_before(p_a->target_id, p_a->connection.method, p_b->target_id, p_b->connection.method);
	}
};

/* Ids are handed out in order, so the connections of one method to targets
 * made one after another sit in buckets side by side: an emission that
 * drops its one-shot connections, in id order, walks the buckets in order. */
_FORCE_INLINE_ uint32_t slot_hash(uint32_t p_target_id, const StringName &p_method) {
	return p_target_id + p_method.hash() * 0x9E3779B1u;
}

/* A chain of removed slots put in emission order, by bottom-up merges of
 * runs of doubling length. */
template <class S>
S *sort_chain(S *p_head) {
	const SlotOrder<S> before;
	for (uint32_t run = 1;; run *= 2) {
		S *rest = p_head, *head = nullptr, **tail = &head;
		uint32_t merges = 0;
		while (rest) {
			merges++;
			S *a = rest, *b = rest;
			uint32_t a_len = 0;
			while (b && a_len < run) {
				b = b->next;
				a_len++;
			}
			uint32_t b_len = 0;
			rest = b;
			while (rest && b_len < run) {
				rest = rest->next;
				b_len++;
			}
			while (a_len || b_len) {
				S *taken;
				if (!b_len || (a_len && !before(b, a))) {
					taken = a;
					a = a->next;
					a_len--;
				} else {
					taken = b;
					b = b->next;
					b_len--;
				}
				*tail = taken;
				tail = &taken->next;
			}
		}
		*tail = nullptr;
		p_head = head;
		if (merges <= 1)
			return p_head;
	}
}

template <class S, class E>
_FORCE_INLINE_ E entry_of(S *p_slot) {
	E entry;
	entry.slot = p_slot;
	entry.target = p_slot->connection.target;
	entry.target_id = p_slot->target_id;
	entry.plain = p_slot->plain;
	return entry;
}
} // namespace

Object::Signal::Slot *Object::Signal::find(uint32_t p_target_id, const StringName &p_method) const {
	if (buckets) {
		for (Slot *s = buckets[slot_hash(p_target_id, p_method) & bucket_mask]; s; s = s->next) {
			if (s->target_id == p_target_id && s->connection.method == p_method)
				return s;
		}
		return nullptr;
	}
	for (uint32_t i = 0; i < table.count; i++) {
		Slot *s = table.items[i].slot;
		if (s && s->removed_at == NEVER && s->target_id == p_target_id && s->connection.method == p_method)
			return s;
	}
	for (uint32_t i = 0; i < late.count; i++) {
		Slot *s = late.items[i];
		if (s->target_id == p_target_id && s->connection.method == p_method)
			return s;
	}
	return nullptr;
}

void Object::Signal::_hash_insert(Slot *p_slot) {
	Slot *&head = buckets[slot_hash(p_slot->target_id, p_slot->connection.method) & bucket_mask];
	p_slot->next = head;
	head = p_slot;
}

void Object::Signal::_hash_erase(Slot *p_slot) {
	Slot **link = &buckets[slot_hash(p_slot->target_id, p_slot->connection.method) & bucket_mask];
	while (*link != p_slot)
		link = &(*link)->next;
	*link = p_slot->next;
	p_slot->next = nullptr;
}

/* Buckets for every connection, about one each. False when the allocator
 * cannot: the buckets there are (or the scan) find as well, only slower. */
bool Object::Signal::_rehash() {
	uint32_t size = 16;
	while (size < live && size < (1u << 31))
		size *= 2;
	Slot **grown = (Slot **)Memory::alloc_static(sizeof(Slot *) * size);
	if (!grown)
		return false; // reported by the allocator
	if (buckets)
		Memory::free_static(buckets);
	buckets = grown;
	bucket_mask = size - 1;
	for (uint32_t i = 0; i < size; i++)
		buckets[i] = nullptr;
	for (uint32_t i = 0; i < table.count; i++) {
		Slot *s = table.items[i].slot;
		if (s && s->removed_at == NEVER)
			_hash_insert(s);
	}
	for (uint32_t i = 0; i < late.count; i++)
		_hash_insert(late.items[i]);
	return true;
}

Error Object::Signal::add(Slot *p_slot) {
	const void *method = p_slot->connection.method;
	// Room for the late list in the table too, so that sorting it in never allocates.
	const bool in_order = table.count == 0 || !slot_key_before(p_slot->target_id, method, last_id, last_method);
	if (!table.reserve(table.count + late.count + 1) || (!in_order && !late.reserve(late.count + 1)))
		return ERR_OUT_OF_MEMORY;
	p_slot->late = !in_order;
	if (in_order) {
		p_slot->position = table.count;
		table.items[table.count++] = entry_of<Slot, Entry>(p_slot);
		last_id = p_slot->target_id;
		last_method = method;
	} else {
		p_slot->position = late.count;
		late.items[late.count++] = p_slot;
	}
	p_slot->connected_at = ++clock;
	live++;
	const bool rehash = (!buckets && table.count + late.count > HASH_FROM) || (buckets && live > bucket_mask + 1);
	if (!(rehash && _rehash()) && buckets)
		_hash_insert(p_slot);
	return OK;
}

/* Out of the table or the late list; no emission calls it any more. */
void Object::Signal::_take_out(Slot *p_slot) {
	if (p_slot->position == NO_POSITION)
		return;
	if (p_slot->late) {
		Slot *moved = late.items[--late.count];
		late.items[p_slot->position] = moved;
		moved->position = p_slot->position;
	} else {
		table.items[p_slot->position].slot = nullptr;
		holes++;
		if (!emissions) {
			// Only an emission under way reads past the end of the table.
			while (table.count && !table.items[table.count - 1].slot) {
				table.count--;
				holes--;
			}
			if (table.count) {
				last_id = table.items[table.count - 1].target_id;
				last_method = table.items[table.count - 1].slot->connection.method;
			} else if (!late.count) {
				_release_lists();
			}
		}
	}
	p_slot->position = NO_POSITION;
	p_slot->late = false;
}

void Object::Signal::_release_lists() {
	table.release();
	late.release();
	if (buckets)
		Memory::free_static(buckets);
	buckets = nullptr;
	bucket_mask = 0;
	holes = 0;
}

bool Object::Signal::remove(Slot *p_slot) {
	if (buckets)
		_hash_erase(p_slot);
	live--;
	p_slot->removed_at = ++clock;
	if (!p_slot->late && p_slot->position != NO_POSITION)
		table.items[p_slot->position].removed_at = p_slot->removed_at;
	// Every emission that began after the slot was made may still call it;
	// they are the innermost ones, and the outermost of them keeps it.
	Emission *keeper = nullptr;
	for (Emission *e = emissions; e && e->started_at > p_slot->connected_at; e = e->outer)
		keeper = e;
	if (keeper) {
		p_slot->next = nullptr;
		if (keeper->removed) {
			keeper->removed_out_of_order = keeper->removed_out_of_order || SlotOrder<Slot>()(p_slot, keeper->removed_tail);
			keeper->removed_tail->next = p_slot;
		} else {
			keeper->removed = p_slot;
			keeper->removed_out_of_order = false;
			keeper->removed_in_table = false;
		}
		keeper->removed_tail = p_slot;
		keeper->removed_in_table = true;
		return true;
	}
	_take_out(p_slot);
	if (!emissions && holes > live)
		_merge_in_place();
	return false;
}

void Object::Signal::_set_positions() {
	for (uint32_t i = 0; i < table.count; i++) {
		table.items[i].slot->position = i;
		table.items[i].slot->late = false;
	}
	if (table.count) {
		last_id = table.items[table.count - 1].target_id;
		last_method = table.items[table.count - 1].slot->connection.method;
	}
}

/* No emission is under way: the table closes its holes and takes the late
 * list in, in the room add() kept for it. Only the slots whose entries end
 * elsewhere learn their new place: a connection made again among many
 * moves the entries after it one way and back, and touches none of their
 * slots. */
void Object::Signal::_merge_in_place() {
	if (late.count > 1)
		SortArray<Slot *, SlotOrder<Slot>>().sort(late.items, late.count);
	// The entries before the first hole stay; each one moved down keeps
	// where it was in its removal time, which a kept entry does not use.
	uint32_t kept = 0;
	while (kept < table.count && table.items[kept].slot && table.items[kept].removed_at == NEVER)
		kept++;
	const uint32_t unmoved = kept;
	for (uint32_t i = kept; i < table.count; i++) {
		const Entry &e = table.items[i];
		if (!e.slot)
			continue;
		if (e.removed_at != NEVER) {
			e.slot->position = NO_POSITION; // its keeper has nothing to take out
			continue;
		}
		table.items[kept] = e;
		table.items[kept++].removed_at = i;
	}
	// Its slot learns an entry's final place when it is not the first one.
	auto settle = [this, unmoved](uint32_t p_from, uint32_t p_to) {
		Entry &e = table.items[p_to];
		const uint32_t was = p_from < unmoved ? p_from : uint32_t(e.removed_at);
		e.removed_at = NEVER;
		if (was != p_to)
			e.slot->position = p_to;
	};
	// From the back, so that nothing is overwritten before it moves.
	uint32_t from_table = kept, from_late = late.count, to = kept + late.count;
	while (from_late) {
		Slot *l = late.items[from_late - 1];
		if (from_table && slot_key_before(l->target_id, l->connection.method, table.items[from_table - 1].target_id, table.items[from_table - 1].slot->connection.method)) {
			--from_table;
			table.items[--to] = table.items[from_table];
			settle(from_table, to);
		} else {
			table.items[--to] = entry_of<Slot, Entry>(l);
			l->position = to;
			l->late = false;
			from_late--;
		}
	}
	for (uint32_t c = unmoved; c < from_table; c++)
		settle(c, c);
	table.count = kept + late.count;
	late.count = 0;
	holes = 0;
	if (table.count) {
		last_id = table.items[table.count - 1].target_id;
		last_method = table.items[table.count - 1].slot->connection.method;
	}
	if (live == 0) {
		_release_lists();
		return;
	}
	// What a table that has shrunk a great deal no longer needs goes back.
	if (table.capacity > 64 && table.capacity / 4 > table.count) {
		if (Entry *shrunk = (Entry *)Memory::realloc_static(table.items, sizeof(Entry) * (table.capacity / 2))) {
			table.items = shrunk;
			table.capacity /= 2;
		}
		late.release();
		if (buckets && live < bucket_mask / 4)
			_rehash();
	}
}

/* The emissions that read the table keep it as it is: the outermost of them
 * frees it. */
void Object::Signal::_hand_table_to_emissions() {
	Emission *outermost = nullptr;
	for (Emission *e = emissions; e; e = e->outer) {
		if (!e->view) {
			e->view = table.items;
			outermost = e;
		}
	}
	if (outermost)
		outermost->owned = table.items;
	else if (table.items)
		Memory::free_static(table.items);
	table.items = nullptr;
	table.count = 0;
	table.capacity = 0;
	holes = 0;
}

/* An emission begins inside others with late connections to sort in: the
 * sorted table is a new one, and the old one stays with the emissions under
 * way. */
bool Object::Signal::_merge_aside() {
	const uint32_t room = table.count - holes + late.count;
	Entry *merged = (Entry *)Memory::alloc_static(sizeof(Entry) * room);
	if (!merged)
		return false; // reported by the allocator
	SortArray<Slot *, SlotOrder<Slot>>().sort(late.items, late.count);
	const SlotOrder<Slot> before;
	uint32_t count = 0, from_late = 0;
	for (uint32_t i = 0; i < table.count; i++) {
		const Entry &e = table.items[i];
		if (!e.slot)
			continue;
		if (e.removed_at != NEVER) {
			e.slot->position = NO_POSITION;
			continue;
		}
		while (from_late < late.count && before(late.items[from_late], e.slot))
			merged[count++] = entry_of<Slot, Entry>(late.items[from_late++]);
		merged[count++] = e;
	}
	while (from_late < late.count)
		merged[count++] = entry_of<Slot, Entry>(late.items[from_late++]);
	_hand_table_to_emissions();
	table.items = merged;
	table.count = count;
	table.capacity = room;
	late.count = 0;
	_set_positions();
	return true;
}

bool Object::Signal::prepare() {
	if (!emissions) {
		_merge_in_place();
		return true;
	}
	// Holes stay while an emission is under way; late connections cannot.
	return late.count == 0 || _merge_aside();
}

void Object::Signal::_release(Emission &r_emission) {
	Signal *signal = r_emission.signal;
	if (r_emission.removed) {
		// Most often they were removed in emission order, as one-shot ones
		// are. All out of the table first: freeing a slot's binds may run
		// code that changes the signal, or frees it.
		Slot *chain = r_emission.removed_out_of_order ? sort_chain(r_emission.removed) : r_emission.removed;
		if (signal && r_emission.removed_in_table) {
			for (Slot *s = chain; s; s = s->next)
				signal->_take_out(s);
		}
		while (chain) {
			Slot *next = chain->next;
			memdelete(chain);
			chain = next;
		}
	}
	if (r_emission.owned)
		Memory::free_static(r_emission.owned);
}

template <class F>
void Object::Signal::for_each(const F &p_function) const {
	Vector<Slot *> sorted_late;
	if (late.count) {
		if (sorted_late.resize(late.count) != OK)
			return; // reported by the allocator
		for (uint32_t i = 0; i < late.count; i++)
			sorted_late.set(i, late.items[i]);
		SortArray<Slot *, SlotOrder<Slot>>().sort(sorted_late.ptr(), late.count);
	}
	const SlotOrder<Slot> before;
	int from_late = 0;
	for (uint32_t i = 0; i < table.count; i++) {
		const Slot *s = table.items[i].slot;
		if (!s || s->removed_at != NEVER)
			continue;
		while (from_late < sorted_late.size() && before(sorted_late[from_late], s))
			p_function(*sorted_late[from_late++]);
		p_function(*s);
	}
	while (from_late < sorted_late.size())
		p_function(*sorted_late[from_late++]);
}

Object::Signal::~Signal() {
	// A signal goes once it has no connections (the object's destructor
	// removes them all first); an emission under way keeps the table it
	// reads and frees the slots it keeps.
	for (Emission *e = emissions; e; e = e->outer)
		e->signal = nullptr;
	for (uint32_t i = 0; i < table.count; i++) {
		Slot *s = table.items[i].slot;
		if (s && s->removed_at == NEVER)
			memdelete(s);
	}
	for (uint32_t i = 0; i < late.count; i++)
		memdelete(late.items[i]);
	_hand_table_to_emissions();
	_release_lists();
}

bool CallArgumentList::build(const Variant **p_args, int p_argcount, const Variant *p_values, int p_value_count) {
	int total = p_argcount + p_value_count;
	if (total > INLINE_ARGS) {
		const Variant **list = (const Variant **)Memory::alloc_static(sizeof(Variant *) * total);
		if (!list)
			return false; // reported by the pool
		if (ptrs != inline_ptrs)
			Memory::free_static(ptrs);
		ptrs = list;
	}
	for (int i = 0; i < p_argcount; i++)
		ptrs[i] = p_args[i];
	for (int i = 0; i < p_value_count; i++)
		ptrs[p_argcount + i] = &p_values[i];
	count = total;
	return true;
}

CallArgumentList::~CallArgumentList() {
	if (ptrs != inline_ptrs)
		Memory::free_static(ptrs);
}

bool Object::Connection::operator<(const Connection &p_conn) const {
	if (source != p_conn.source)
		return source < p_conn.source;
	if (signal != p_conn.signal)
		return signal < p_conn.signal;
	if (target != p_conn.target)
		return target < p_conn.target;
	return method < p_conn.method;
}

Object::Connection::operator Variant() const {
	Dictionary d;
	d["source"] = source;
	d["signal"] = signal;
	d["target"] = target;
	d["method"] = method;
	d["flags"] = flags;
	Array b;
	for (int i = 0; i < binds.size(); i++)
		b.push_back(binds[i]);
	d["binds"] = b;
	return d;
}

Object::Connection::Connection(const Variant &p_variant) {
	Dictionary d = p_variant;
	if (d.has("source"))
		source = d["source"];
	if (d.has("signal"))
		signal = d["signal"];
	if (d.has("target"))
		target = d["target"];
	if (d.has("method"))
		method = d["method"];
	if (d.has("flags"))
		flags = d["flags"];
	if (d.has("binds")) {
		Array b = d["binds"];
		for (int i = 0; i < b.size(); i++)
			binds.push_back(b[i]);
	}
}

void Object::add_user_signal(const MethodInfo &p_signal) {
	ERR_FAIL_COND(p_signal.name=="");
	ERR_FAIL_COND(ObjectTypeDB::has_signal(get_type_name(),p_signal.name ));
	ERR_FAIL_COND(signal_map.has(p_signal.name));
	signal_map[p_signal.name].declaration = p_signal;
}

void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodInfo mi;
	mi.name = p_name;
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		// Only the name and the type are read; the description's own reader
		// checks the type number, which comes from a script.
		Dictionary read;
		if (d.has("name"))
			read["name"] = d["name"];
		if (d.has("type"))
			read["type"] = d["type"];
		mi.arguments.push_back(PropertyInfo::from_dict(read));
	}
	add_user_signal(mi);
}

bool Object::_has_user_signal(const StringName &p_name) const {
	const Signal *s = signal_map.getptr(p_name);
	return s && s->declaration.name != "";
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds, uint32_t p_flags) {
	ERR_FAIL_NULL_V(p_to_object, ERR_INVALID_PARAMETER);

	Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		bool signal_is_valid = ObjectTypeDB::has_signal(get_type_name(), p_signal);
		if (!signal_is_valid) {
			Ref<Script> scr = script;
			signal_is_valid = scr.is_valid() && scr->has_script_signal(p_signal);
		}
		ERR_FAIL_COND_V(!signal_is_valid, ERR_INVALID_PARAMETER);
		s = &signal_map[p_signal];
	}

	const uint32_t target_id = p_to_object->get_instance_ID();
	ERR_FAIL_COND_TEXT_V(s->find(target_id, p_to_method), "s->slot_map.has(target)", ERR_INVALID_PARAMETER);

	Signal::Slot *slot = memnew(Signal::Slot);
	ERR_FAIL_NULL_V(slot, ERR_OUT_OF_MEMORY);
	Connection &conn = slot->connection;
	conn.source = this;
	conn.signal = p_signal;
	conn.target = p_to_object;
	conn.method = p_to_method;
	conn.flags = p_flags;
	conn.binds = p_binds;
	slot->target_id = target_id;
	slot->plain = p_binds.empty() && !(p_flags & (CONNECT_DEFERRED | CONNECT_ONESHOT));
	slot->target_entry = p_to_object->connections.push_back(conn);
	if (unlikely(!slot->target_entry || s->add(slot) != OK)) {
		if (slot->target_entry)
			p_to_object->connections.erase(slot->target_entry);
		memdelete(slot);
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	return OK;
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	ERR_FAIL_NULL(p_to_object);
	Signal *s = signal_map.getptr(p_signal);
	ERR_FAIL_COND(!s);

	Signal::Slot *slot = s->find(p_to_object->get_instance_ID(), p_to_method);
	if (!slot)
		ERR_FAIL();
	_disconnect_slot(s, slot, p_signal);
}

void Object::_disconnect_slot(Signal *p_signal, Signal::Slot *p_slot, const StringName &p_name) {
	p_slot->connection.target->connections.erase(p_slot->target_entry);
	const bool kept = p_signal->remove(p_slot);

	// A class signal needs no entry once unconnected; user and script signals keep theirs.
	if (p_signal->live == 0 && ObjectTypeDB::has_signal(get_type_name(), p_name)) {
		if (signal_cache == p_signal)
			signal_cache = nullptr;
		signal_map.erase(p_name);
	}
	// Last: its binds may hold what a handler frees.
	if (!kept)
		memdelete(p_slot);
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	ERR_FAIL_NULL_V(p_to_object, false);
	const Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		if (ObjectTypeDB::has_signal(get_type_name(), p_signal))
			return false;
		Ref<Script> scr = script;
		if (scr.is_valid() && scr->has_script_signal(p_signal))
			return false;
		ERR_FAIL_COND_V(!s, false);
	}
	return s->find(p_to_object->get_instance_ID(), p_to_method) != nullptr;
}

/* The bound method a connection's call reaches without asking the target's
 * script or its class chain, or null when the call must go by name. */
static _FORCE_INLINE_ MethodBind *_direct_method(Object *p_target, const Object::Connection &p_connection, MethodBind *&r_method, bool &r_resolved) {
	if (!r_resolved) {
		CoreStringNames *names = CoreStringNames::get_singleton();
		r_method = (names && p_connection.method == names->free) ? nullptr : ObjectTypeDB::get_method_of(p_target, p_connection.method);
		r_resolved = true;
	}
	return r_method;
}

/* The short path's helpers report as the emission itself does. */
void Object::_report_signal_call_error(const StringName &p_name, uint32_t p_target_id, Object *p_target, const StringName &p_method, const Variant **p_args, int p_argcount, const Variant::CallError &p_error) {
	if (ObjectDB::get_instance(p_target_id) != p_target)
		return; // the handler freed its own object
	if (p_error.error != Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND || ObjectTypeDB::type_exists(p_target->get_type_name()))
		_err_print_error("emit_signal", __FILE__, __LINE__, "Error calling method from signal '" + String(p_name) + "': " + Variant::get_call_error_text(p_target, p_method, p_args, p_argcount, p_error));
}

/* What Object::call would reach, without its look-up, while the target has
 * no script and its class keeps Object's call. */
_FORCE_INLINE_ void Object::_call_slot(const StringName &p_name, Signal::Entry &p_entry, uint32_t p_target_id, Object *p_target, const Variant **p_args, int p_argcount) {
	// The entry is read before the call: a handler may move the table.
	const Connection &c = p_entry.slot->connection;
	Variant::CallError ce;
	MethodBind *method = p_target->_direct_calls() ? _direct_method(p_target, c, p_entry.method, p_entry.method_resolved) : nullptr;
	if (likely(method != nullptr)) {
		ObjectBusy busy(p_target); // as Object::call marks it
		method->call_unchecked(p_target, p_args, p_argcount, ce);
	} else {
		p_target->call(c.method, p_args, p_argcount, ce);
	}
	if (unlikely(ce.error != Variant::CallError::CALL_OK))
		_report_signal_call_error(p_name, p_target_id, p_target, c.method, p_args, p_argcount, ce);
}

/* A one-shot connection goes as it is called: a handler may then make it
 * again, to be called from the next emission on, and an emission it starts,
 * or one under way around this one, passes it by. The emissions holding it
 * keep the slot, its binds with it, until they end. */
void Object::_emit_to_slot(Signal *p_signal, const StringName &p_name, Signal::Entry &p_entry, uint32_t p_target_id, Object *p_target, const Variant **p_args, int p_argcount) {
	Signal::Slot *slot = p_entry.slot; // the entry may move in the call
	const Connection &c = slot->connection;
	if (c.flags & CONNECT_ONESHOT) {
		if (slot->spent)
			return;
		slot->spent = true;
		// Still connected, so still p_signal's; a handler may have removed it.
		if (slot->removed_at == Signal::NEVER)
			_disconnect_slot(p_signal, slot, p_name);
	}
	const Variant **args = p_args;
	int argc = p_argcount;
	CallArgumentList bound;
	if (c.binds.size()) {
		if (!bound.build(p_args, p_argcount, c.binds.ptr(), c.binds.size()))
			return;
		args = bound.get();
		argc = bound.size();
	}

	if (c.flags & CONNECT_DEFERRED) {
		MessageQueue *mq = MessageQueue::get_singleton();
		if (unlikely(!mq)) {
			ERR_PRINT_COND_TEXT_IN("emit_signal", "!mq", ERR_TAIL_CONTINUING);
			return;
		}
		mq->push_call(p_target_id, c.method, args, argc, true);
	} else {
		_call_slot(p_name, p_entry, p_target_id, p_target, args, argc);
	}
}

/* An emission too deep inside others: a loop of signals through engine
 * methods (a handler that emits the signal again) ends here. */
static void _report_emission_too_deep(const StringName &p_name) {
	_err_print_error("emit_signal", __FILE__, __LINE__, "Signal '" + String(p_name) + "' not emitted: signals are emitted " + itos(MAX_NESTING_DEPTH) + " deep inside one another, or the stack is nearly full (a handler that emits the signal again?).");
}

void Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
	if (block_signals)
		return;
	Signal *s = _find_signal(p_name);
	// Freed, its deletion put off: it is gone for its connections.
	if (!s || s->live == 0 || unlikely(deletion_put_off))
		return;
	_emit(s, p_name, p_args, p_argcount);
}

/* Past MAX_NESTING_DEPTH emissions inside one another (or with the stack
 * nearly full) the emission is refused with a report, and the loop it ends is
 * cut (LoopCut): the signals under way that are emitted inside themselves and
 * those of the objects marked first within the loop, or all those under way
 * when none is. The loop begins at the first mark of the first object whose
 * signal is emitted inside itself; the cut lasts until the first of the marks
 * right below it that are of objects marked within the loop returns (the call
 * that began it, when the loop calls it again: TabContainer.set_current_tab,
 * whose switch hides one page and then shows another, each emission the
 * loop's). The walk runs once a loop; a refusal within it reports nothing. */
bool Object::_emission_refused(const StringName &p_name) {
	BusyFrames &frames = ObjectBusy::frames();
	int depth = frames.emission_depth;
	if (frames.loop_cut) {
		if (loop_cut.has(get_instance_ID(), p_name))
			return true;
		depth -= EMISSION_CUT_BIAS;
	}
	if (depth < EMISSION_STACK_CHECK_DEPTH || (depth < MAX_NESTING_DEPTH && !StackRoom::is_low()))
		return false;

	// The signals under way on this thread are those of its marked objects
	// (each emitter is marked for its emission).
	struct UnderWay {
		uint32_t emitter_id;
		const StringName *signal;
		uint32_t first_mark; // of the emitter
		bool nested; // emitted inside itself
	};
	Vector<UnderWay> under_way;
	Object *const *marks = frames.all_marks();
	const uint32_t kept = frames.kept_marks();
	uint32_t loop_from = kept; // the first mark of the loop's first object
	for (uint32_t i = 0; i < kept; i++) {
		Object *o = marks[i];
		if (!o || (i > 0 && marks[i - 1] == o))
			continue;
		for (const StringName *S = o->signal_map.next(nullptr); S; S = o->signal_map.next(S)) {
			const Signal &sig = *o->signal_map.getptr(*S);
			if (!sig.emissions)
				continue;
			bool seen = false;
			for (int k = 0; k < under_way.size() && !seen; k++)
				seen = under_way[k].emitter_id == o->get_instance_ID() && *under_way[k].signal == *S;
			if (seen)
				continue;
			const bool nested = sig.emissions->outer != nullptr;
			if (nested && i < loop_from)
				loop_from = i;
			under_way.push_back({ o->get_instance_ID(), S, i, nested });
		}
	}

	uint32_t ends_at = kept;
	if (loop_from < kept) {
		auto in_loop = [marks, loop_from, kept](const Object *p_object) {
			for (uint32_t j = loop_from; j < kept; j++) {
				if (marks[j] == p_object)
					return true;
			}
			return false;
		};
		ends_at = loop_from;
		while (ends_at > 0 && in_loop(marks[ends_at - 1]))
			ends_at--;
	} else {
		for (int k = 0; k < under_way.size(); k++)
			ends_at = MIN(ends_at, under_way[k].first_mark);
	}

	const bool reported = frames.loop_cut; // the loop this one is a branch of was
	if (ends_at < kept && cut_until(frames, ends_at)) {
		for (int k = 0; k < under_way.size(); k++) {
			if (loop_from == kept || under_way[k].nested || under_way[k].first_mark >= loop_from)
				loop_cut.add(under_way[k].emitter_id, *under_way[k].signal);
		}
	}
	if (!reported)
		_report_emission_too_deep(p_name);
	return true;
}

_NO_INLINE_ void Object::_emit(Signal *p_signal, const StringName &p_name, const Variant **p_args, int p_argcount) {
	Signal *s = p_signal; // read through the emission's own view once the signal goes

	BusyFrames &frames = ObjectBusy::frames();
	if (unlikely(frames.emission_depth >= EMISSION_STACK_CHECK_DEPTH) && _emission_refused(p_name))
		return;
	// The emitter is busy throughout, so no handler's free() reaches it; the
	// targets' calls mark their targets busy themselves.
	struct Nested {
		BusyFrames &frames;
		_FORCE_INLINE_ Nested(BusyFrames &p_frames, Object *p_emitter)
		    : frames(p_frames) {
			frames.emission_depth++;
			ObjectBusy::begin(frames, p_emitter);
		}
		_FORCE_INLINE_ ~Nested() {
			frames.emission_depth--;
			ObjectBusy::end(frames);
		}
	} nested(frames, this);

	// The handlers may connect, disconnect or free: the emission calls the
	// table as it found it (see Signal).
	if (unlikely(s->late.count || s->holes > s->live) && !s->prepare())
		return;
	struct Registered {
		Signal::Emission emission;
		explicit Registered(Signal *p_signal) { p_signal->begin(emission); }
		~Registered() { Signal::end(emission); }
	} registered(s);
	Signal::Emission &emission = registered.emission;

	// While the registry's removal count stands still, every target the
	// emission calls is alive: a live connection never outlasts
	// either end, since destruction disconnects both ways first.
	const uint64_t destroyed_before = ObjectDB::get_removal_count();

	const uint32_t count = emission.count;
	const uint64_t started_at = emission.started_at;
	for (uint32_t i = 0; i < count; i++) {
		Signal::Entry &entry = emission.view ? emission.view[i] : s->table.items[i];
		if (!entry.slot || entry.removed_at < started_at)
			continue; // removed before the emission began
		const uint32_t target_id = entry.target_id;
		Object *target = entry.target;
		// Only once something was freed is the id asked for.
		if (unlikely(ObjectDB::get_removal_count() != destroyed_before)) {
			if (deletion_put_off)
				break; // this emitter was freed by a handler: it goes once the emission ends
			target = ObjectDB::get_instance(target_id);
			if (!target)
				continue; // freed by an earlier handler, its connections with it
		}
		if (unlikely(target->deletion_put_off))
			continue; // freed while busy: its connections go with it soon

		if (likely(entry.plain))
			_call_slot(p_name, entry, target_id, target, p_args, p_argcount);
		else
			_emit_to_slot(s, p_name, entry, target_id, target, p_args, p_argcount);
	}
}

void Object::emit_signal(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	emit_signal(p_name, args.ptrs, args.count);
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
	r_error.argument = 0;
	ERR_FAIL_COND_V(p_argcount<1, Variant());
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		ERR_FAIL_COND_V(p_args[0]->get_type()!=Variant::STRING, Variant());
	}
	r_error.error = Variant::CallError::CALL_OK;

	StringName signal = *p_args[0];
	emit_signal(signal, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1);
	return Variant();
}

void Object::get_signal_list(List<MethodInfo> *p_signals) const {
	Ref<Script> scr = script;
	if (scr.is_valid())
		scr->get_script_signal_list(p_signals);
	ObjectTypeDB::get_signal_list(get_type_name(), p_signals);
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		const Signal &s = *signal_map.getptr(*S);
		if (s.declaration.name != "")
			p_signals->push_back(s.declaration);
	}
}

Array Object::_get_signal_list() const {
	List<MethodInfo> signal_list;
	get_signal_list(&signal_list);
	Array ret;
	for (List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next())
		ret.push_back(Dictionary(E->get()));
	return ret;
}

void Object::get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const {
	const Signal *s = signal_map.getptr(p_signal);
	if (!s)
		return;
	s->for_each([p_connections](const Signal::Slot &p_slot) { p_connections->push_back(p_slot.connection); });
}

void Object::get_all_signal_connections(List<Connection> *p_connections) const {
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		const Signal &s = *signal_map.getptr(*S);
		s.for_each([p_connections](const Signal::Slot &p_slot) { p_connections->push_back(p_slot.connection); });
	}
}

void Object::get_signals_connected_to_this(List<Connection> *p_connections) const {
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next())
		p_connections->push_back(E->get());
}

void Object::_disconnect_incoming() {
	while (connections.size()) {
		Connection c = connections.front()->get();
		c.source->disconnect(c.signal, c.target, c.method);
	}
}

bool Object::has_persistent_signal_connections() const {
	for (const StringName *S = signal_map.next(nullptr); S; S = signal_map.next(S)) {
		bool persistent = false;
		signal_map.getptr(*S)->for_each([&persistent](const Signal::Slot &p_slot) { persistent = persistent || (p_slot.connection.flags & CONNECT_PERSIST); });
		if (persistent)
			return true;
	}
	return false;
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
	List<Connection> conns;
	get_all_signal_connections(&conns);
	Array ret;
	for (List<Connection>::Element *E = conns.front(); E; E = E->next()) {
		const Connection &c = E->get();
		if (c.signal != p_signal)
			continue;
		Dictionary rc;
		rc["signal"] = c.signal;
		rc["method"] = c.method;
		rc["source"] = c.source;
		rc["target"] = c.target;
		Array binds;
		for (int i = 0; i < c.binds.size(); i++)
			binds.push_back(c.binds[i]);
		rc["binds"] = binds;
		rc["flags"] = c.flags;
		ret.push_back(rc);
	}
	return ret;
}

Object::Object() {
	instance_ID = 0;
	instance_ID = ObjectDB::add_instance(this);
}

Object::~Object() {
	// Nothing of the object runs any more: instances replaced while it was
	// busy go with it.
	BusyFrames &frames = ObjectBusy::frames();
	if (unlikely(frames.instance_count))
		delete_replaced_instances(frames, this);
	if (script_instance) {
		memdelete(script_instance);
		script_instance = nullptr;
	}

	List<Connection> outgoing;
	get_all_signal_connections(&outgoing);
	for (List<Connection>::Element *E = outgoing.front(); E; E = E->next())
		disconnect(E->get().signal, E->get().target, E->get().method);
	_disconnect_incoming();

	if (registered)
		ObjectDB::remove_instance(this); // never deleted through memdelete
	instance_ID = 0;
}

bool Object::_is_pristine() const {
	return !script_instance && script.is_null() && metadata.empty() && signal_map.empty() && connections.empty() && !block_signals && can_translate && change_receptors.empty() && !queued_for_deletion;
}

void Object::_retire() {
	if (registered)
		ObjectDB::remove_instance(this);
	registered = false;
	instance_ID = 0;
}

void Object::_reissue() {
	ERR_FAIL_COND(registered);
	instance_ID = ObjectDB::add_instance(this);
	registered = true;
}

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	// Asked again by its own PREDELETE handlers: that deletion is under way.
	if (unlikely(p_object->deletion_begun))
		return false;
	// An engine frame of this thread still uses it: it goes once that ends.
	if (unlikely(is_busy(p_object))) {
		p_object->_put_off_deletion();
		return false;
	}
	p_object->deletion_begun = true;
	ObjectBusy::begin(p_object); // its handlers run on it
	const bool granted = p_object->_predelete();
	if (granted) {
		// The object leaves the registry before its first destructor runs,
		// so no look-up can reach it half destroyed.
		ObjectDB::remove_instance(p_object);
		p_object->registered = false;
		p_object->deletion_put_off = false;
	} else {
		p_object->deletion_begun = false;
	}
	ObjectBusy::end(); // may make put-off deletions: this one is out of the registry
	return granted;
}

/* The registry's lock: a recursive spin lock. Its holders only probe or
 * change the slot table, so it is held for a few dozen instructions; a thread
 * that finds it taken spins briefly, then yields. */
namespace {
struct RegistryLock {
	std::atomic<uintptr_t> owner{ 0 };
	uint32_t depth = 0; // touched by the owner alone

	static _FORCE_INLINE_ uintptr_t self() {
		static thread_local char mark;
		return reinterpret_cast<uintptr_t>(&mark);
	}

	_FORCE_INLINE_ void lock() {
		uintptr_t me = self();
		uintptr_t expected = 0;
		if (likely(owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))) {
			depth = 1;
			return;
		}
		if (expected == me) {
			depth++;
			return;
		}
		_lock_contended(me);
	}

	void _lock_contended(uintptr_t p_me) {
		for (int spins = 0;; spins++) {
			uintptr_t expected = 0;
			if (owner.load(std::memory_order_relaxed) == 0 && owner.compare_exchange_weak(expected, p_me, std::memory_order_acquire, std::memory_order_relaxed)) {
				depth = 1;
				return;
			}
			if (spins >= 64)
				std::this_thread::yield();
		}
	}

	_FORCE_INLINE_ void unlock() {
		if (--depth == 0)
			owner.store(0, std::memory_order_release);
	}
};

RegistryLock registry_lock;

struct RegistryGuard {
	_FORCE_INLINE_ RegistryGuard() { registry_lock.lock(); }
	_FORCE_INLINE_ ~RegistryGuard() { registry_lock.unlock(); }
};

/* One slot: a free one has id 0. Fields are atomic because readers look at
 * slots while a writer may be changing them. A writer fills the object before
 * the id and clears the id before the object, each store a release, so a
 * reader that reads the id, the object and the id again (each an acquire) and
 * sees the same id twice has that id's object. */
struct Slot {
	std::atomic<uint32_t> id;
	std::atomic<Object *> object;
};

/* A table of 2^n slots; the tables it replaced stay readable until cleanup,
 * since a reader may still be looking at one. */
struct SlotTable {
	uint32_t mask;
	uint32_t shift; // 32 - log2 of the slot count
	SlotTable *retired; // the table this one replaced
	Slot slots[1];
};

/* The registry is two tables. The direct table holds an id at slot id & mask
 * and nowhere else: ids come from a counter, so the live ones mostly differ
 * in their low bits, a look-up is an index and a compare, objects made one
 * after another sit side by side, and a removal clears its one slot. An id
 * whose slot an older live id holds (the counter went once round the table
 * past a long-lived object) goes to the spill table, open-addressed by a hash
 * of the id. The direct table's slots change one at a time and readers check
 * them as above; the spill table's entries move on removal, so it is read
 * under a sequence count, as is a change of tables. */
std::atomic<SlotTable *> direct_table{ nullptr };
std::atomic<SlotTable *> spill_table{ nullptr };
/* How many live ids the spill table holds: while it is 0, an id absent from
 * its direct slot is absent. Written under the lock. */
std::atomic<uint32_t> spill_count{ 0 };
int slot_count = 0; // under the lock: live ids in both tables
uint64_t removal_steps = 0; // under the lock: spill slots the removals walked
/* Odd while a writer changes the spill table or replaces a table: readers of
 * the spill table that saw it change retry. */
std::atomic<uint32_t> slot_sequence{ 0 };

/* Set once the counter has gone past its largest value: from then on each new
 * id is checked against the live ones. */
bool instance_counter_wrapped = false;

enum {
	MIN_SLOTS = 64, // a power of two
	MAX_SLOTS = 1 << 30,
};

SlotTable *alloc_table(uint32_t p_capacity) {
	SlotTable *t = (SlotTable *)Memory::alloc_static(sizeof(SlotTable) + sizeof(Slot) * (p_capacity - 1), "ObjectDB");
	if (!t)
		return nullptr;
	t->mask = p_capacity - 1;
	t->shift = 32 - (uint32_t)__builtin_ctz(p_capacity);
	t->retired = nullptr;
	for (uint32_t i = 0; i < p_capacity; i++) {
		memnew_placement(&t->slots[i].id, std::atomic<uint32_t>(0));
		memnew_placement(&t->slots[i].object, std::atomic<Object *>(nullptr));
	}
	return t;
}

void free_tables(SlotTable *p_table) {
	while (p_table) {
		SlotTable *next = p_table->retired;
		Memory::free_static(p_table);
		p_table = next;
	}
}

_FORCE_INLINE_ uint32_t capacity_of(const SlotTable *p_table) {
	return p_table ? p_table->mask + 1 : 0;
}

/* Writers (with the lock held) bracket every change of the spill table and
 * every replacement of a table. ThreadSanitizer does not model fences: there
 * the sequence steps are read-modify-writes, which order the slot accesses
 * the same way. */
struct WriteSection {
	WriteSection() {
#ifdef TARVO_THREAD_SANITIZER
		slot_sequence.fetch_add(1, std::memory_order_acq_rel);
#else
		slot_sequence.store(slot_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		std::atomic_thread_fence(std::memory_order_release);
#endif
	}
	~WriteSection() {
		slot_sequence.store(slot_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
	}
};

_FORCE_INLINE_ uint32_t slot_id(const SlotTable *p_table, uint32_t p_index) {
	return p_table->slots[p_index].id.load(std::memory_order_relaxed);
}

_FORCE_INLINE_ void fill_slot(Slot &r_slot, uint32_t p_id, Object *p_object) {
	r_slot.object.store(p_object, std::memory_order_release);
	r_slot.id.store(p_id, std::memory_order_release);
}

_FORCE_INLINE_ void clear_slot(Slot &r_slot) {
	r_slot.id.store(0, std::memory_order_release);
	r_slot.object.store(nullptr, std::memory_order_release);
}

/* The spill table's home slot of an id: the top bits of the id times the odd
 * number nearest 2^32 over the golden ratio, so that the spilled ids, which
 * come in runs, spread evenly over the table and a removal walks a few slots
 * (placed at id & mask, a run would be one unbroken stretch that each removal
 * walked to its end). */
_FORCE_INLINE_ uint32_t home_of(uint32_t p_id, const SlotTable *p_table) {
	return (uint32_t)(p_id * 0x9e3779b9u) >> p_table->shift;
}

/* The slot of p_id in a spill table the caller may read; -1 when absent. At
 * most one pass over the table, so a torn read of a changing table ends too. */
int64_t find_slot(const SlotTable *p_table, uint32_t p_id) {
	uint32_t mask = p_table->mask;
	uint32_t i = home_of(p_id, p_table);
	for (uint32_t probes = 0; probes <= mask; probes++, i = (i + 1) & mask) {
		uint32_t id = slot_id(p_table, i);
		if (id == p_id)
			return i;
		if (id == 0)
			return -1;
	}
	return -1;
}

void insert_slot(SlotTable *p_table, uint32_t p_id, Object *p_object) {
	uint32_t mask = p_table->mask;
	uint32_t i = home_of(p_id, p_table);
	while (slot_id(p_table, i) != 0)
		i = (i + 1) & mask;
	fill_slot(p_table->slots[i], p_id, p_object);
}

/* Linear probing without tombstones: the slots after the freed one move back
 * over it when their own home does not lie between. */
void erase_slot(SlotTable *p_table, uint32_t p_index) {
	uint32_t mask = p_table->mask;
	uint32_t hole = p_index;
	for (uint32_t i = (hole + 1) & mask; slot_id(p_table, i) != 0; i = (i + 1) & mask) {
		removal_steps++;
		uint32_t home = home_of(slot_id(p_table, i), p_table);
		// The entry may fill the hole unless its home lies in (hole, i].
		bool stays = (hole <= i) ? (hole < home && home <= i) : (hole < home || home <= i);
		if (stays)
			continue;
		fill_slot(p_table->slots[hole], slot_id(p_table, i), p_table->slots[i].object.load(std::memory_order_relaxed));
		hole = i;
	}
	clear_slot(p_table->slots[hole]);
}

/* Under the lock: whether p_id names a live object. */
bool is_live(uint32_t p_id) {
	const SlotTable *direct = direct_table.load(std::memory_order_relaxed);
	if (!direct)
		return false;
	if (slot_id(direct, p_id & direct->mask) == p_id)
		return true;
	const SlotTable *spill = spill_table.load(std::memory_order_relaxed);
	return spill && spill_count.load(std::memory_order_relaxed) && find_slot(spill, p_id) >= 0;
}

/* Under the lock: whether the direct table should double, because one more id
 * would fill it past half, or because many ids have spilled and a table twice
 * the size (at most eight slots a live id) would take most of them back. */
bool direct_table_full(const SlotTable *p_direct) {
	uint32_t capacity = capacity_of(p_direct);
	if ((uint32_t)(slot_count + 1) * 2 > capacity)
		return true;
	uint32_t spilled = spill_count.load(std::memory_order_relaxed);
	return spilled >= MIN_SLOTS && (uint64_t)spilled * 4 > (uint64_t)slot_count && capacity < (uint32_t)MAX_SLOTS && capacity < (uint64_t)slot_count * 8;
}

/* Under the lock: the direct table replaced by p_grown, and the spill table
 * by p_spill (its entries that find their direct slot free in the grown
 * table move there); each replaced table is kept for the readers still in
 * it. Ids unique modulo the old size stay unique modulo twice that, so no
 * more ids spill than did before. */
void replace_tables(SlotTable *p_grown, SlotTable *p_spill) {
	SlotTable *direct = direct_table.load(std::memory_order_relaxed);
	SlotTable *spill = spill_table.load(std::memory_order_relaxed);
	uint32_t grown_mask = p_grown->mask;
	for (uint32_t i = 0; i < capacity_of(direct); i++) {
		if (uint32_t id = slot_id(direct, i))
			fill_slot(p_grown->slots[id & grown_mask], id, direct->slots[i].object.load(std::memory_order_relaxed));
	}
	uint32_t spilled = 0;
	if (p_spill) {
		for (uint32_t i = 0; i < capacity_of(spill); i++) {
			uint32_t id = slot_id(spill, i);
			if (!id)
				continue;
			Object *object = spill->slots[i].object.load(std::memory_order_relaxed);
			if (slot_id(p_grown, id & grown_mask) == 0) {
				fill_slot(p_grown->slots[id & grown_mask], id, object);
			} else {
				insert_slot(p_spill, id, object);
				spilled++;
			}
		}
	}
	WriteSection write;
	p_grown->retired = direct;
	direct_table.store(p_grown, std::memory_order_release);
	if (p_spill) {
		p_spill->retired = spill;
		spill_table.store(p_spill, std::memory_order_release);
		spill_count.store(spilled, std::memory_order_release);
	}
}

/* Under the lock: the spill table replaced by the larger p_grown. */
void grow_spill(SlotTable *p_grown) {
	SlotTable *spill = spill_table.load(std::memory_order_relaxed);
	for (uint32_t i = 0; i < capacity_of(spill); i++) {
		if (uint32_t id = slot_id(spill, i))
			insert_slot(p_grown, id, spill->slots[i].object.load(std::memory_order_relaxed));
	}
	WriteSection write;
	p_grown->retired = spill;
	spill_table.store(p_grown, std::memory_order_release);
}
/* A look-up that found another id in the direct slot while ids have spilled:
 * both tables again, under the sequence count (the direct table may have been
 * replaced and the id moved into it). */
Object *get_spilled_instance(uint32_t p_instance_ID) {
	while (true) {
		uint32_t sequence = slot_sequence.load(std::memory_order_acquire);
		if (unlikely(sequence & 1)) {
			std::this_thread::yield(); // a change is under way
			continue;
		}
		Object *found = nullptr;
		const SlotTable *direct = direct_table.load(std::memory_order_acquire);
		const SlotTable *spill = spill_table.load(std::memory_order_acquire);
		if (direct) {
			const Slot &slot = direct->slots[p_instance_ID & direct->mask];
			if (slot.id.load(std::memory_order_acquire) == p_instance_ID) {
				found = slot.object.load(std::memory_order_acquire);
				if (slot.id.load(std::memory_order_acquire) != p_instance_ID)
					continue;
			} else if (spill) {
				int64_t index = find_slot(spill, p_instance_ID);
				if (index >= 0)
					found = spill->slots[index].object.load(std::memory_order_relaxed);
			}
		}
#ifdef TARVO_THREAD_SANITIZER
		if (slot_sequence.fetch_add(0, std::memory_order_acq_rel) == sequence)
			return found;
#else
		std::atomic_thread_fence(std::memory_order_acquire);
		if (likely(slot_sequence.load(std::memory_order_relaxed) == sequence))
			return found;
#endif
	}
}
} // namespace

uint32_t ObjectDB::instance_counter = 1;
std::atomic<uint64_t> ObjectDB::removal_count{ 0 };
std::atomic<uint32_t> ObjectMetadata::write_count{ 0 };

ObjectDB::Lock::Lock() {
	registry_lock.lock();
}

ObjectDB::Lock::~Lock() {
	registry_lock.unlock();
}

uint32_t ObjectDB::add_instance(Object *p_object) {
	ERR_FAIL_COND_V(p_object->get_instance_ID()!=0, 0);

	bool report_wrap = false;
	uint32_t id = 0;
	while (true) {
		uint32_t direct_needed = 0;
		uint32_t spill_needed = 0;
		{
			RegistryGuard guard;
			SlotTable *direct = direct_table.load(std::memory_order_relaxed);
			SlotTable *spill = spill_table.load(std::memory_order_relaxed);
			if (!direct_table_full(direct)) {
				// The id this object gets, taken only once there is room for it.
				id = instance_counter + 1;
				bool wraps = false;
				if (unlikely(id == 0 || instance_counter_wrapped)) {
					wraps = !instance_counter_wrapped;
					while (id == 0 || is_live(id))
						id++;
				}
				Slot &slot = direct->slots[id & direct->mask];
				uint32_t spilled = spill_count.load(std::memory_order_relaxed);
				bool direct_free = slot.id.load(std::memory_order_relaxed) == 0;
				if (direct_free || (spilled + 1) * 2 <= capacity_of(spill)) {
					instance_counter = id;
					if (wraps) {
						instance_counter_wrapped = true;
						report_wrap = true;
					}
					if (direct_free) {
						fill_slot(slot, id, p_object);
					} else {
						WriteSection write;
						insert_slot(spill, id, p_object);
						spill_count.store(spilled + 1, std::memory_order_release);
					}
					slot_count++;
					break;
				}
				spill_needed = capacity_of(spill) ? capacity_of(spill) * 2 : (uint32_t)MIN_SLOTS;
			} else {
				direct_needed = capacity_of(direct) ? capacity_of(direct) * 2 : (uint32_t)MIN_SLOTS;
				// The spilled ids move with the direct table: a spill table as
				// large as the present one holds those that stay.
				if (spill_count.load(std::memory_order_relaxed))
					spill_needed = capacity_of(spill);
			}
		}
		// Tables are allocated outside the lock: the pool may report, which
		// takes the global lock, and the registry never waits for that one.
		ERR_FAIL_COND_V(direct_needed > MAX_SLOTS || spill_needed > MAX_SLOTS, 0);
		SlotTable *grown = direct_needed ? alloc_table(direct_needed) : nullptr;
		SlotTable *spill_grown = spill_needed ? alloc_table(spill_needed) : nullptr;
		ERR_FAIL_COND_V((direct_needed && !grown) || (spill_needed && !spill_grown), 0);
		{
			RegistryGuard guard;
			SlotTable *direct = direct_table.load(std::memory_order_relaxed);
			uint32_t spilled = spill_count.load(std::memory_order_relaxed);
			if (grown) {
				// Still needed, and the spill table made for it still large
				// enough (another thread may have grown either meanwhile).
				bool spill_fits = spilled == 0 || (spill_grown && spilled * 2 <= capacity_of(spill_grown));
				if (capacity_of(direct) < direct_needed && direct_table_full(direct) && spill_fits) {
					replace_tables(grown, spilled ? spill_grown : nullptr);
					grown = nullptr;
					if (spilled)
						spill_grown = nullptr;
				}
			} else if (capacity_of(spill_table.load(std::memory_order_relaxed)) < spill_needed) {
				grow_spill(spill_grown);
				spill_grown = nullptr;
			}
		}
		// Made by another thread first, or not needed after all.
		free_tables(grown);
		free_tables(spill_grown);
	}

	if (report_wrap)
		WARN_PRINT("ObjectDB instance ids wrapped around: ids of freed objects may be handed out again.");
	return id;
}

void ObjectDB::_count_put_off() {
	RegistryGuard guard;
	removal_count.store(removal_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void ObjectDB::remove_instance(Object *p_object) {
	uint32_t id = p_object->get_instance_ID();
	RegistryGuard guard;
	// Under the registry's lock: a plain increment.
	removal_count.store(removal_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	SlotTable *direct = direct_table.load(std::memory_order_relaxed);
	if (!direct || id == 0)
		return;
	Slot &slot = direct->slots[id & direct->mask];
	if (slot.id.load(std::memory_order_relaxed) == id) {
		if (slot.object.load(std::memory_order_relaxed) != p_object)
			return;
		clear_slot(slot);
		slot_count--;
		return;
	}
	uint32_t spilled = spill_count.load(std::memory_order_relaxed);
	SlotTable *spill = spill_table.load(std::memory_order_relaxed);
	if (!spilled || !spill)
		return;
	int64_t index = find_slot(spill, id);
	if (index < 0 || spill->slots[index].object.load(std::memory_order_relaxed) != p_object)
		return;
	WriteSection write;
	erase_slot(spill, (uint32_t)index);
	spill_count.store(spilled - 1, std::memory_order_release);
	slot_count--;
}

Object *ObjectDB::get_instance(uint32_t p_instance_ID) {
	if (unlikely(p_instance_ID == 0))
		return nullptr;
	while (true) {
		const SlotTable *direct = direct_table.load(std::memory_order_acquire);
		if (unlikely(!direct))
			return nullptr;
		const Slot &slot = direct->slots[p_instance_ID & direct->mask];
		if (likely(slot.id.load(std::memory_order_acquire) == p_instance_ID)) {
			Object *found = slot.object.load(std::memory_order_acquire);
			// Still this id's slot, in the table still in use: the object is its.
			if (likely(slot.id.load(std::memory_order_acquire) == p_instance_ID && direct_table.load(std::memory_order_relaxed) == direct))
				return found;
			continue;
		}
		if (likely(spill_count.load(std::memory_order_acquire) == 0)) {
			if (likely(direct_table.load(std::memory_order_relaxed) == direct))
				return nullptr;
			continue;
		}
		return get_spilled_instance(p_instance_ID);
	}
}

int ObjectDB::get_object_count() {
	RegistryGuard guard;
	return slot_count;
}

uint64_t ObjectDB::get_removal_steps() {
	RegistryGuard guard;
	return removal_steps;
}

void ObjectDB::_snapshot(Vector<Object *> &r_objects, Vector<uint32_t> &r_ids) {
	// Ids, then objects, sorted by id: allocation stays outside the lock.
	Vector<uint32_t> ids;
	while (true) {
		int count;
		{
			RegistryGuard guard;
			count = slot_count;
			if (ids.size() == count) {
				uint32_t *w = ids.ptr();
				int n = 0;
				for (const SlotTable *table : { direct_table.load(std::memory_order_relaxed), spill_table.load(std::memory_order_relaxed) }) {
					for (uint32_t i = 0; i < capacity_of(table); i++) {
						if (uint32_t id = slot_id(table, i))
							w[n++] = id;
					}
				}
				break;
			}
		}
		if (ids.resize(count) != OK)
			return;
	}
	ids.sort();
	r_objects.resize(ids.size());
	for (int i = 0; i < ids.size(); i++)
		r_objects.set(i, get_instance(ids[i]));
	r_ids = ids;
}

void ObjectDB::debug_objects(void (*p_func)(Object *)) {
	Vector<Object *> objects;
	Vector<uint32_t> ids;
	_snapshot(objects, ids);
	for (int i = 0; i < objects.size(); i++) {
		// Still the same object: one freed by an earlier call is skipped.
		if (objects[i] && get_instance(ids[i]) == objects[i])
			p_func(objects[i]);
	}
}

/* A leaked node's name, read through its class's own binding: the report runs
 * after the script languages are gone, so it never asks a script instance. */
static String _leaked_node_name(Object *p_object) {
	MethodBind *get_name = ObjectTypeDB::get_method(p_object->get_type_name(), _scs_create("get_name"));
	if (!get_name)
		return String();
	Variant::CallError err;
	return get_name->call(p_object, nullptr, 0, err);
}

void ObjectDB::cleanup() {
	Vector<Object *> objects;
	Vector<uint32_t> ids;
	_snapshot(objects, ids);
	if (objects.size()) {
		WARN_PRINT("ObjectDB Instances still exist!");
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			for (int i = 0; i < objects.size(); i++) {
				Object *obj = objects[i];
				if (!obj)
					continue;
				String extra;
				if (obj->is_type("Node"))
					extra = " - Node Name: " + _leaked_node_name(obj);
				if (Resource *res = obj->cast_to<Resource>())
					extra = " - Resource Name: " + res->get_name() + " Path: " + res->get_path();
				print_line("Leaked Instance: " + obj->get_type() + ":" + itos(ids[i]) + extra);
			}
		}
	}
	// Shutdown: no reader is left, so the tables go, those replaced included.
	SlotTable *old_direct;
	SlotTable *old_spill;
	{
		RegistryGuard guard;
		WriteSection write;
		old_direct = direct_table.load(std::memory_order_relaxed);
		old_spill = spill_table.load(std::memory_order_relaxed);
		direct_table.store(nullptr, std::memory_order_relaxed);
		spill_table.store(nullptr, std::memory_order_relaxed);
		spill_count.store(0, std::memory_order_relaxed);
		slot_count = 0;
	}
	free_tables(old_direct);
	free_tables(old_spill);
}
