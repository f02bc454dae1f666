/* The undo/redo history. Operations run front to back in the order they were
 * recorded, for undo as for do; an object gone from the object database ends
 * the run and clears the whole history, since no later step can be trusted. */
#include "core/undo_redo.h"

#include "core/method_bind.h"
#include "core/resource.h"

void UndoRedo::_detach_walk(Walk *p_walk, const Action *p_action) {
	if (!p_walk->in_action) {
		if (p_walk->held.empty())
			p_walk->held = p_action->block;
		return;
	}
	// Entries kept in an action: the walk reads a copy of them from now on.
	p_walk->in_action = false;
	Vector<Operation> copy;
	if (p_walk->count && copy.resize(p_walk->count) == OK) {
		Operation *to = copy.ptr();
		for (int i = 0; i < p_walk->count; i++)
			to[i] = p_walk->ops[i];
		p_walk->held = std::move(copy);
		p_walk->ops = p_walk->held.ptr();
	} else {
		// Nothing to walk, or no room for the copy (reported): the walk ends.
		p_walk->ops = nullptr;
		p_walk->count = 0;
	}
}

void UndoRedo::_hold_walked(const Action &p_action) {
	if (!walks)
		return;
	const Operation *entries = p_action.entries();
	if (!entries)
		return;
	for (Walk *w = walks; w; w = w->outer) {
		if (w->ops == entries)
			_detach_walk(w, &p_action);
	}
}

void UndoRedo::_detach_walks_in_actions() {
	for (Walk *w = walks; w; w = w->outer) {
		if (w->in_action)
			_detach_walk(w, nullptr);
	}
}

void UndoRedo::_free_reference(Operation &p_op) {
	if (p_op.type != Operation::TYPE_REFERENCE)
		return;
	if (p_op.ref.is_valid()) {
		// Released, not deleted: other holders keep it alive.
		p_op.ref = Ref<Reference>();
		return;
	}
	Object *obj = ObjectDB::get_instance(p_op.object);
	if (obj)
		memdelete(obj);
}

void UndoRedo::_free_references(Action &p_action, bool p_undo) {
	_hold_walked(p_action);
	Operation *w = p_action.entries();
	if (!w)
		return; // empty, or no room for a private copy (reported)
	for (int i = 0; i < p_action.used; i += 1 + w[i].extra) {
		if (w[i].undo == p_undo)
			_free_reference(w[i]);
	}
}

void UndoRedo::_release_list(Action &p_action, bool p_undo) {
	_hold_walked(p_action);
	for (int i = 0; i < p_action.used;) {
		Operation *w = p_action.entries(); // a release may run code that grows the list
		if (!w)
			return; // no room for a private copy: the block's own release frees them
		const int len = 1 + w[i].extra;
		if (w[i].undo == p_undo) {
			for (int k = len - 1; k >= 0; k--)
				p_action.entries()[i + k].value = Variant();
			p_action.entries()[i].name = StringName();
			p_action.entries()[i].ref = Ref<Reference>();
		}
		i += len;
	}
}

void UndoRedo::_release_action(Action &p_action, bool p_undo_first) {
	// The first list's release hands the walks their share of the block.
	p_action.name = String();
	_release_list(p_action, !p_undo_first);
	_release_list(p_action, p_undo_first);
	p_action.block = Vector<Operation>();
	p_action.used = 0;
}

void UndoRedo::_pop_history_tail() {
	if (current_action + 1 >= actions.size())
		return;
	for (int i = current_action + 1; i < actions.size(); i++)
		_free_references(actions[i], false);
	// In the order the actions' destruction would release them: undo lists first.
	for (int i = current_action + 1; i < actions.size(); i++)
		_release_action(actions[i], true);
	_hold_walks_in_actions();
	actions.resize(current_action + 1);
}

void UndoRedo::_pop_oldest() {
	_pop_history_tail();
	if (actions.size() == 0)
		return;
	_free_references(actions[0], true);
	// Shifted over (do list first), or destroyed when it is the last (undo first).
	_release_action(actions[0], actions.size() == 1);
	_hold_walks_in_actions();
	actions.remove(0);
	current_action--;
}

void UndoRedo::create_action(const String &p_name, int p_mode) {
	if (action_level == 0) {
		_pop_history_tail();
		if (p_mode != MERGE_DISABLE && actions.size() && actions[actions.size() - 1].name == p_name) {
			current_action = actions.size() - 2;
			if (p_mode == MERGE_ENDS) {
				Action &a = actions[current_action + 1];
				_free_references(a, false);
				_release_list(a, false);
				// The undo operations close up at the front, in their order.
				Operation *w = a.entries();
				int kept = 0;
				for (int i = 0; w && i < a.used;) {
					const int len = 1 + w[i].extra;
					if (w[i].undo) {
						for (int k = 0; k < len; k++, kept++) {
							if (kept == i + k)
								continue;
							w[kept].take(w[i + k]);
						}
					}
					i += len;
				}
				a.used = kept;
			}
			merge_mode = (MergeMode)p_mode;
		} else {
			// Made in place: a new action is its name and empty room.
			_hold_walks_in_actions();
			if (Action *a = actions.append())
				a->name = p_name;
			merge_mode = MERGE_DISABLE;
		}
	}
	action_level++;
}

UndoRedo::Operation *UndoRedo::_record(bool p_undo, Object *p_object, Operation::Type p_type, int p_extra) {
	Action &a = actions[current_action + 1];
	_hold_walked(a);
	const int need = a.used + 1 + p_extra;
	if (need > a.room()) {
		// A do and an undo operation fit in the action; beyond, a block.
		int room = a.room() * 2;
		while (room < need)
			room *= 2;
		if (a.block.empty()) {
			Vector<Operation> grown;
			if (grown.resize(room) != OK)
				return nullptr; // reported by the resize
			Operation *to = grown.ptr();
			for (int i = 0; i < a.used; i++)
				to[i].take(a.inline_ops[i]);
			a.block = std::move(grown);
		} else if (a.block.resize(room) != OK) {
			return nullptr; // reported by the resize
		}
	}
	Operation *w = a.entries();
	if (!w)
		return nullptr; // a shared block could not be copied (reported)
	Operation &op = w[a.used];
	a.used = need;
	op.type = p_type;
	op.undo = p_undo;
	op.extra = (uint8_t)p_extra;
	op.object = p_object->get_instance_ID();
	Reference *ref = p_object->cast_to<Reference>();
	if (ref && (p_object->cast_to<Resource>() || p_type == Operation::TYPE_REFERENCE))
		op.ref = Ref<Reference>(ref);
	for (int k = 1; k <= p_extra; k++) {
		w[a.used - 1 - p_extra + k].type = Operation::TYPE_ARGUMENT;
		w[a.used - 1 - p_extra + k].undo = p_undo;
		w[a.used - 1 - p_extra + k].extra = 0;
	}
	return &op;
}

const StringName &UndoRedo::_intern_name(const String &p_name) {
	if (p_name != last_name_text) {
		last_name = p_name;
		last_name_text = p_name;
	}
	return last_name;
}

void UndoRedo::_record_method(bool p_undo, Object *p_object, const String &p_method, const Variant **p_args) {
	// Nil arguments at the end are the replay's defaults: not stored.
	int extra = MAX_ARGS - 1;
	while (extra > 0 && p_args[extra]->get_type() == Variant::NIL)
		extra--;
	Operation *op = _record(p_undo, p_object, Operation::TYPE_METHOD, extra);
	if (!op)
		return;
	op->name = _intern_name(p_method);
	for (int k = 0; k <= extra; k++)
		op[k].value = *p_args[k];
}

void UndoRedo::add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	ERR_FAIL_NULL(p_object);
	const Variant *args[MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	_record_method(false, p_object, p_method, args);
}

void UndoRedo::add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	// A merge of the ends keeps the first step's undo operations only.
	if (merge_mode == MERGE_ENDS)
		return;
	ERR_FAIL_NULL(p_object);
	const Variant *args[MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	_record_method(true, p_object, p_method, args);
}

void UndoRedo::add_do_property(Object *p_object, const String &p_property, const Variant &p_value) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	ERR_FAIL_NULL(p_object);
	Operation *op = _record(false, p_object, Operation::TYPE_PROPERTY);
	if (!op)
		return;
	op->name = _intern_name(p_property);
	op->value = p_value;
}

void UndoRedo::add_undo_property(Object *p_object, const String &p_property, const Variant &p_value) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	if (merge_mode == MERGE_ENDS)
		return;
	ERR_FAIL_NULL(p_object);
	Operation *op = _record(true, p_object, Operation::TYPE_PROPERTY);
	if (!op)
		return;
	op->name = _intern_name(p_property);
	op->value = p_value;
}

void UndoRedo::add_do_reference(Object *p_object) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	ERR_FAIL_NULL(p_object);
	_record(false, p_object, Operation::TYPE_REFERENCE);
}

void UndoRedo::add_undo_reference(Object *p_object) {
	ERR_FAIL_COND(action_level<=0);
	ERR_FAIL_COND((current_action+1)>=actions.size());
	if (merge_mode == MERGE_ENDS)
		return;
	ERR_FAIL_NULL(p_object);
	_record(true, p_object, Operation::TYPE_REFERENCE);
}

void UndoRedo::_set_property(Object *p_object, const StringName &p_name, const Variant &p_value) {
	const ObjectTypeRecord *record = ObjectTypeDB::get_record_of(p_object);
	// A script answers first, and an object whose class is not known yet
	// takes the whole way.
	// The name may be an entry of the history, which the code a set runs may
	// release: that code is handed a copy.
	if (p_object->get_script_instance() || !record) {
		const StringName name = p_name;
		p_object->set(name, p_value);
		return;
	}
	if (record != set_record || p_name != set_name) {
		set_setget = ObjectTypeDB::get_property_setget_of(p_object, p_name);
		set_record = record;
		set_name = p_name;
	}
	// The database's records live as long as it does.
	if (const ObjectTypeDB::PropertySetGet *setget = set_setget)
		ObjectTypeDB::set_property_with(p_object, *setget, p_value);
	else {
		const StringName name = p_name;
		p_object->set(name, p_value); // the object's own handling
	}
}

bool UndoRedo::_process_operation_list(const Action &p_action, bool p_undo) {
	/* Whatever the calls do to the history (clear it, open actions that move
	 * the action vector), these operations stay: the walk is detached from
	 * the history's entries before anything writes, drops or moves them. */
	Walk walk;
	walk.ops = p_action.entries();
	walk.count = walk.ops ? p_action.used : 0;
	walk.in_action = p_action.block.empty();
	walk.outer = walks;
	walks = &walk;
	const Variant none;
	for (int i = 0; i < walk.count;) {
		const Operation &op = walk.ops[i];
		const int step = 1 + op.extra;
		if (op.undo != p_undo) {
			i += step;
			continue;
		}
		Object *obj = ObjectDB::get_instance(op.object);
		if (!obj) {
			// The list goes with the history: nothing of it is touched after this.
			// The share is dropped first, so the history frees it in its order.
			walks = walk.outer;
			walk.held.clear();
			clear_history();
			ERR_PRINT_COND_TEXT("!obj", "");
			return false;
		}
		/* Entries kept in an action may be released or moved while a call
		 * runs: the call is handed copies of them. A block stays as it is
		 * while the walk shares it, so its entries are handed directly. */
		switch (op.type) {
			case Operation::TYPE_METHOD: {
				const Variant *a[MAX_ARGS];
				for (int k = 0; k < MAX_ARGS; k++)
					a[k] = k <= op.extra ? &walk.ops[i + k].value : &none;
				const StringName *name = &op.name;
				Variant copies[MAX_ARGS];
				StringName name_copy;
				if (walk.in_action) {
					name_copy = op.name;
					name = &name_copy;
					for (int k = 0; k <= op.extra; k++) {
						copies[k] = *a[k];
						a[k] = &copies[k];
					}
				}
				obj->call(*name, *a[0], *a[1], *a[2], *a[3], *a[4]);
				if (method_notify_callback)
					method_notify_callback(method_notify_ud, obj, *name, *a[0], *a[1], *a[2], *a[3], *a[4]);
			} break;
			case Operation::TYPE_PROPERTY: {
				if (!walk.in_action) {
					_set_property(obj, op.name, op.value);
					if (property_notify_callback)
						property_notify_callback(property_notify_ud, obj, op.name, op.value);
					break;
				}
				const Variant value = op.value;
				if (!property_notify_callback) {
					_set_property(obj, op.name, value);
					break;
				}
				const StringName name = op.name;
				_set_property(obj, name, value);
				if (property_notify_callback)
					property_notify_callback(property_notify_ud, obj, name, value);
			} break;
			case Operation::TYPE_REFERENCE:
			case Operation::TYPE_ARGUMENT: {
			} break;
		}
		i += step;
	}
	walks = walk.outer;
	return true;
}

void UndoRedo::commit_action() {
	ERR_FAIL_COND(action_level<=0);
	action_level--;
	if (action_level > 0)
		return;

	redo();

	if (max_steps > 0) {
		while (actions.size() > max_steps)
			_pop_oldest();
	}

	if (commit_notify_callback && actions.size())
		commit_notify_callback(commit_notify_ud, actions[actions.size() - 1].name);
}

void UndoRedo::redo() {
	ERR_FAIL_COND(action_level>0);
	if ((current_action + 1) >= actions.size())
		return;
	current_action++;
	_process_operation_list(actions[current_action], false);
	version++;
}

void UndoRedo::undo() {
	ERR_FAIL_COND(action_level>0);
	if (current_action < 0)
		return;
	/* A call in the list may have cleared the history: it is then empty with
	 * nothing done, and stays so (one step back from there would point before
	 * the history and make the next redo index outside it). */
	if (_process_operation_list(actions[current_action], true) && current_action >= 0)
		current_action--;
	version--;
}

void UndoRedo::clear_history() {
	ERR_FAIL_COND(action_level>0);
	_pop_history_tail();
	/* Oldest first, as repeated removals of the oldest action would go, but
	 * without shifting the rest down each time (n^2 copies of actions): each
	 * action's undo references are freed, then what it holds is released.
	 * The history is taken over first, so whatever those releases run meets
	 * an empty one. */
	Vector<Action> old = std::move(actions);
	current_action = -1;
	Action *w = old.ptr();
	for (int i = 0; i < old.size(); i++) {
		_free_references(w[i], true);
		_release_action(w[i], false);
	}
}

String UndoRedo::get_current_action_name() const {
	ERR_FAIL_COND_V(action_level>0, "");
	if (current_action < 0)
		return "";
	return actions[current_action].name;
}

uint64_t UndoRedo::get_version() const {
	return version;
}

void UndoRedo::set_max_steps(int p_max_steps) {
	max_steps = p_max_steps;
}

int UndoRedo::get_max_steps() const {
	return max_steps;
}

void UndoRedo::set_commit_notify_callback(CommitNotifyCallback p_callback, void *p_ud) {
	commit_notify_callback = p_callback;
	commit_notify_ud = p_ud;
}

void UndoRedo::set_method_notify_callback(MethodNotifyCallback p_method_callback, void *p_ud) {
	method_notify_callback = p_method_callback;
	method_notify_ud = p_ud;
}

void UndoRedo::set_property_notify_callback(PropertyNotifyCallback p_property_callback, void *p_ud) {
	property_notify_callback = p_property_callback;
	property_notify_ud = p_ud;
}

bool UndoRedo::_vararg_check(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 2) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return false;
	}
	if (p_args[0]->get_type() != Variant::OBJECT) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::OBJECT;
		return false;
	}
	if (p_args[1]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 1;
		r_error.expected = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

// The values after the object and the name, at most five; further ones are dropped.
static void _vararg_values(const Variant **p_args, int p_argcount, Variant r_values[UndoRedo::MAX_ARGS]) {
	for (int i = 0; i < UndoRedo::MAX_ARGS; i++)
		r_values[i] = i + 2 < p_argcount ? *p_args[i + 2] : Variant();
}

Variant UndoRedo::_add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_vararg_check(p_args, p_argcount, r_error))
		return Variant();
	Object *object = *p_args[0];
	String method = *p_args[1];
	Variant v[MAX_ARGS];
	_vararg_values(p_args, p_argcount, v);
	add_do_method(object, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

Variant UndoRedo::_add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_vararg_check(p_args, p_argcount, r_error))
		return Variant();
	Object *object = *p_args[0];
	String method = *p_args[1];
	Variant v[MAX_ARGS];
	_vararg_values(p_args, p_argcount, v);
	add_undo_method(object, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

void UndoRedo::_bind_methods() {
	ObjectTypeDB::bind_method("create_action", &UndoRedo::create_action, 0);
	ObjectTypeDB::bind_method("commit_action", &UndoRedo::commit_action);

	{
		MethodInfo mi;
		mi.name = "add_do_method";
		mi.arguments.push_back(PropertyInfo(Variant::OBJECT, "object"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "add_do_method", &UndoRedo::_add_do_method, mi);
	}
	{
		MethodInfo mi;
		mi.name = "add_undo_method";
		mi.arguments.push_back(PropertyInfo(Variant::OBJECT, "object"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "add_undo_method", &UndoRedo::_add_undo_method, mi);
	}

	ObjectTypeDB::bind_method("add_do_property", &UndoRedo::add_do_property);
	ObjectTypeDB::bind_method("add_undo_property", &UndoRedo::add_undo_property);
	ObjectTypeDB::bind_method("add_do_reference", &UndoRedo::add_do_reference);
	ObjectTypeDB::bind_method("add_undo_reference", &UndoRedo::add_undo_reference);
	ObjectTypeDB::bind_method("clear_history", &UndoRedo::clear_history);
	ObjectTypeDB::bind_method("get_current_action_name", &UndoRedo::get_current_action_name);
	ObjectTypeDB::bind_method("get_version", &UndoRedo::get_version);

	BIND_CONSTANT(MERGE_DISABLE);
	BIND_CONSTANT(MERGE_ENDS);
	BIND_CONSTANT(MERGE_ALL);
}

UndoRedo::UndoRedo() {
}

UndoRedo::~UndoRedo() {
	// Open while destroyed: the refusal is reported and the owned objects are
	// left alone; the actions go with the object all the same.
	clear_history();
}
