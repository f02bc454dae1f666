/* The undo/redo history: actions of recorded method calls, property sets and
 * owned objects ("references"), replayed by instance id in either direction.
 * Actions after current_action form the redo branch; the history owns the
 * objects its reference operations name and frees each once no side of the
 * history can need it. A Reference target is only ever released through the
 * counted handle the operation holds, never deleted outright. */
#ifndef UNDO_REDO_H
#define UNDO_REDO_H

#include "core/object.h"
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
	struct Operation {
		enum Type {
			TYPE_METHOD,
			TYPE_PROPERTY,
			TYPE_REFERENCE
		};

		Type type = TYPE_METHOD;
		// Counted when the target is a Resource, and for a reference operation
		// whenever the target is a Reference: keeps it alive, and is how an
		// owned Reference is released.
		Ref<Reference> ref;
		uint32_t object = 0;
		// Interned when recorded, so a replay looks nothing up by text.
		StringName name;
		Variant args[MAX_ARGS];
	};

	struct Action {
		String name;
		Vector<Operation> do_ops;
		Vector<Operation> undo_ops;
	};

	Vector<Action> actions;
	// The last name interned for an operation: histories repeat a handful of
	// names, and a text compare is cheaper than the interning look-up.
	String last_name_text;
	StringName last_name;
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

	void _free_reference(Operation &p_op);
	void _free_references(Vector<Operation> &p_ops);
	void _pop_history_tail();
	void _pop_oldest();
	/* False when an object was gone: the history has then been cleared. */
	bool _process_operation_list(const Vector<Operation> &p_ops);
	/* Appends an operation on p_object to the open action, built in place;
	 * null when the list could not grow. */
	Operation *_record(bool p_do, Object *p_object, Operation::Type p_type);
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
