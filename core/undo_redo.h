/* The undo/redo history: actions of recorded method calls, property sets and
 * owned objects ("references"), replayed by instance id in either direction.
 * Actions after current_action form the redo branch; the history owns the
 * objects its reference operations name and frees each once no side of the
 * history can need it. A Reference target is only ever released through the
 * counted handle the operation holds, never deleted outright. */
#ifndef UNDO_REDO_H
#define UNDO_REDO_H

#include "core/object.h"
#include "core/object_type_db.h"
#include "core/reference.h"

class UndoRedo : public Object {
	OBJ_TYPE(UndoRedo, Object);

public:
	enum MergeMode {
		MERGE_DISABLE,
		MERGE_ENDS,
		MERGE_ALL
	};

	typedef void (*CommitNotifyCallback)(void *p_ud, const String &p_name);
	typedef void (*MethodNotifyCallback)(void *p_ud, Object *p_base, const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);
	typedef void (*PropertyNotifyCallback)(void *p_ud, Object *p_base, const StringName &p_property, const Variant &p_value);

	enum { MAX_ARGS = 5 };

private:
	/* One entry of an action's operation block. A method's arguments after
	 * the first follow it as TYPE_ARGUMENT entries (trailing nil ones are not
	 * stored), so the two operations of a property action share one small
	 * block with the action's other entries. */
	struct Operation {
		enum Type : uint8_t {
			TYPE_METHOD,
			TYPE_PROPERTY,
			TYPE_REFERENCE,
			TYPE_ARGUMENT
		};

		Type type = TYPE_METHOD;
		bool undo = false; // an undo operation, else a do one
		uint8_t extra = 0; // argument entries that follow this one
		uint32_t object = 0;
		// Counted when the target is a Resource, and for a reference operation
		// whenever the target is a Reference: keeps it alive, and is how an
		// owned Reference is released.
		Ref<Reference> ref;
		// Interned when recorded, so a replay looks nothing up by text.
		StringName name;
		Variant value; // the first argument, or the property's value

		/* Moves p_from here and leaves it empty room. */
		void take(Operation &p_from) {
			type = p_from.type;
			undo = p_from.undo;
			extra = p_from.extra;
			object = p_from.object;
			ref = p_from.ref;
			name = p_from.name;
			value = std::move(p_from.value);
			p_from.ref = Ref<Reference>();
			p_from.name = StringName();
		}
	};

	enum { INLINE_OPS = 2 };

	/* Do and undo operations interleaved in the order recorded, each list
	 * run in its own order; the entries from `used` on are empty room. The
	 * first INLINE_OPS entries live in the action itself, so a property
	 * action needs no block of its own; a longer list moves to `block` for
	 * good. */
	struct Action {
		String name;
		Operation inline_ops[INLINE_OPS];
		Vector<Operation> block;
		int used = 0;

		// Null only when a shared block could not be copied (reported).
		Operation *entries() { return block.empty() ? inline_ops : block.ptr(); }
		const Operation *entries() const { return block.empty() ? inline_ops : block.ptr(); }
		int room() const { return block.empty() ? (int)INLINE_OPS : block.size(); }
	};

	/* The history's actions. A new action is made in the room the list's
	 * block already holds, without the generic resize's checks; only when
	 * the block is full (or the list empty) does the list grow by resize. */
	struct ActionList : public Vector<Action> {
		/* The new last action, empty; null when the list could not grow
		 * (reported by the resize). */
		Action *append() {
			const int at = size();
			if (Action *p = _grow_in_place(1))
				return memnew_placement(&p[at], Action);
			if (resize(at + 1) != OK)
				return nullptr;
			return &operator[](at);
		}
	};

	/* A replay in progress, innermost first. It walks its action's entries
	 * without a share of them; whatever is about to write, grow or drop an
	 * action's entries, or move the actions (which may hold entries), first
	 * detaches every replay walking them: a block is shared with the walk,
	 * entries kept in an action are copied for it. The history then
	 * separates from what the walk reads exactly as if it had held a share
	 * all along. A call is handed copies of the values it is given, never
	 * the entries, which may be released or moved while it runs. */
	struct Walk {
		const Operation *ops = nullptr;
		int count = 0; // the entries walked
		bool in_action = false; // ops points into an action, not a block
		Vector<Operation> held;
		Walk *outer = nullptr;
	};

	ActionList actions;
	Walk *walks = nullptr;
	// The last name interned for an operation: histories repeat a handful of
	// names, and a text compare is cheaper than the interning look-up.
	String last_name_text;
	StringName last_name;
	// The class record's setter last found for a property: a replay setting
	// one property on objects of one class finds it once.
	const ObjectTypeRecord *set_record = nullptr;
	StringName set_name;
	const ObjectTypeDB::PropertySetGet *set_setget = nullptr;
	int current_action = -1;
	int action_level = 0;
	int max_steps = -1;
	MergeMode merge_mode = MERGE_DISABLE;
	uint64_t version = 1;

	CommitNotifyCallback commit_notify_callback = nullptr;
	void *commit_notify_ud = nullptr;
	MethodNotifyCallback method_notify_callback = nullptr;
	void *method_notify_ud = nullptr;
	PropertyNotifyCallback property_notify_callback = nullptr;
	void *property_notify_ud = nullptr;

	void _detach_walk(Walk *p_walk, const Action *p_action);
	void _hold_walked(const Action &p_action);
	void _detach_walks_in_actions();
	/* Before the actions move: walks of entries kept in an action copy them. */
	_FORCE_INLINE_ void _hold_walks_in_actions() {
		if (walks)
			_detach_walks_in_actions();
	}
	void _free_reference(Operation &p_op);
	void _free_references(Action &p_action, bool p_undo);
	/* Releases what one list's operations hold, front to back, each entry's
	 * values as its destruction would (last argument first, then the name
	 * and the counted target). */
	void _release_list(Action &p_action, bool p_undo);
	void _release_action(Action &p_action, bool p_undo_first);
	void _pop_history_tail();
	void _pop_oldest();
	/* False when an object was gone: the history has then been cleared. */
	bool _process_operation_list(const Action &p_action, bool p_undo);
	/* What Object::set does, with the class chain's setter record found
	 * once per class and property. */
	void _set_property(Object *p_object, const StringName &p_name, const Variant &p_value);
	/* Appends an operation on p_object and p_extra argument entries to the
	 * open action, built in place; null when the block could not grow. */
	Operation *_record(bool p_undo, Object *p_object, Operation::Type p_type, int p_extra = 0);
	void _record_method(bool p_undo, Object *p_object, const String &p_method, const Variant **p_args);
	const StringName &_intern_name(const String &p_name);

	Variant _add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	static bool _vararg_check(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void _bind_methods();

public:
	void create_action(const String &p_name = "", int p_mode = MERGE_DISABLE);

	void add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void add_do_property(Object *p_object, const String &p_property, const Variant &p_value);
	void add_undo_property(Object *p_object, const String &p_property, const Variant &p_value);
	void add_do_reference(Object *p_object);
	void add_undo_reference(Object *p_object);

	void commit_action();

	void redo();
	void undo();
	void clear_history();

	String get_current_action_name() const;
	uint64_t get_version() const;

	void set_max_steps(int p_max_steps);
	int get_max_steps() const;

	void set_commit_notify_callback(CommitNotifyCallback p_callback, void *p_ud);
	void set_method_notify_callback(MethodNotifyCallback p_method_callback, void *p_ud);
	void set_property_notify_callback(PropertyNotifyCallback p_property_callback, void *p_ud);

	UndoRedo();
	~UndoRedo();
};

#endif // UNDO_REDO_H
