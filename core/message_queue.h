/* MessageQueue: the engine's one queue of deferred work (calls, property sets
 * and notifications addressed by instance id), filled from any thread and run
 * on the main thread by flush. Messages lie one after another in one block
 * allocated at construction, which never moves: the messages it counts
 * (every kind but the engine's own updates) are bounded by its size, and
 * refused past it. The updates are never refused for room: past the block
 * they go on in pages of their own, in queue order, freed by the flush that
 * empties the queue. The queue's mutex is held by every push and released
 * while each message runs, so messages queued during a flush run in it. */
#ifndef MESSAGE_QUEUE_H
#define MESSAGE_QUEUE_H

#include "core/os/thread_safe.h"
#include "core/variant.h"
#include "core/vector.h"

class Object;

class MessageQueue {
	enum {
		DEFAULT_QUEUE_SIZE_KB = 1024
	};

	enum {
		MESSAGE_CALL,
		MESSAGE_NOTIFICATION,
		MESSAGE_SET
	};

	enum {
		MESSAGE_KIND_MASK = 0x0FFF,
		/* A script's notification: an object whose state may refuse it is
		 * asked again as it is delivered; target_name names the call that
		 * sent it. */
		MESSAGE_SCRIPT_NOTIFICATION = 0x1000,
		/* For several objects: the header's target_id is their count, and
		 * their ids follow the message's values. */
		MESSAGE_TARGETS = 0x2000,
		MESSAGE_SHOW_ERROR = 0x4000,
		/* Argument counts and notification codes are stored in 16 signed bits. */
		MAX_COUNT_OR_CODE = 32767,
		/* The least room of a page past the block: 16,384 updates. */
		SPILL_PAGE_SIZE = 256 * 1024,
		/* Updates queued while a flush runs, per live object, past which
		 * they are counted as the other messages are: a cycle of updates
		 * that queue one another never ends on its own. */
		UPDATES_PER_OBJECT_IN_FLUSH = 16,
		UPDATE_BOUND_LEAST_OBJECTS = 1024,
		/* The most objects one message of the work for many is for. */
		TARGETS_PER_MESSAGE = 4096
	};

	struct Message {
		uint32_t target_id;
		int16_t kind_flags;
		int16_t count_or_code; // arguments of a call, 1 for a set, the code of a notification
		StringName target_name; // empty for a notification
	};

	/* A page past the block; its data never moves. */
	struct Page {
		uint8_t *data;
		uint32_t size;
		uint32_t end;
	};

	ThreadSafe lock;
	uint8_t *buffer = nullptr;
	uint32_t buffer_end = 0; // in the block
	uint32_t peak_buffer_end = 0;
	uint32_t buffer_size = 0;
	// The bytes of the counted messages queued since the queue was last
	// emptied, wherever they lie: what the block's size bounds.
	uint32_t counted_bytes = 0;
	// Once a message lies in a page, every later one does, behind it.
	Vector<Page> pages;
	uint32_t page_bytes = 0;
	bool flushing = false;
	// The updates queued by the running flush, and the bound last read for
	// them from the count of live objects.
	uint64_t updates_in_flush = 0;
	uint64_t update_bound = 0;
	// Messages refused since the queue was last emptied: the first one is
	// reported in full, the count once by the flush that empties it.
	uint64_t dropped = 0;

	static MessageQueue *singleton;

	/* The bytes a message takes: its header, the values that follow it and
	 * the ids of the objects a message for several is for. */
	static uint32_t _message_size(const Message *p_message);
	/* The values that follow the header: a call's arguments, a set's value. */
	static int _value_count(const Message *p_message);
	/* The ids of the objects a message for several is for, after its values. */
	static const uint32_t *_target_ids(const Message *p_message);
	static uint32_t _ids_room(uint32_t p_count) { return (p_count * (uint32_t)sizeof(uint32_t) + 7) & ~7u; }
	/* Destroys the values and the name of the message at p_message. */
	static void _release(Message *p_message);
	/* Room behind the last message for one with p_values values, its header
	 * written; called with the lock held. A counted message that would take
	 * the counted bytes to the block's size is refused: the first refusal
	 * since the queue was emptied prints p_describe's failure line and the
	 * statistics, and reports; later ones are only counted (a flood would
	 * walk the whole queue each time). */
	template <class D>
	Error _reserve(uint32_t p_id, int p_kind_flags, int p_count_or_code, int p_values, const StringName &p_name, bool p_counted, D p_describe, Message *&r_msg, uint32_t p_extra_room = 0);
	/* The work of one kind for each object of p_ids, in messages of up to
	 * TARGETS_PER_MESSAGE objects; once one is refused for room, so is the
	 * rest, each object counted as a message dropped. */
	template <class D>
	Error _push_for_each(const uint32_t *p_ids, int p_count, int p_kind_flags, int p_count_or_code, const Variant *const *p_values, int p_value_count, const StringName &p_name, D p_describe);
	/* Runs p_message's work on the object p_id, unless it is gone. */
	void _run(Message *p_message, uint32_t p_id);
	/* p_room bytes behind the last message: in the block while it holds them
	 * and no page is in use, else in a page. Null only when no page could
	 * be allocated. */
	uint8_t *_take_room(uint32_t p_room);
	uint8_t *_take_page_room(uint32_t p_room);
	/* Each queued message in queue order; with the lock held or the queue
	 * idle. */
	template <class F>
	void _for_each_message(F p_each);
	/* Frees the pages, whose messages were released. */
	void _free_pages();
	/* Whether an update queued now is counted; with the lock held. */
	bool _update_counted();
	void _call_function(Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error);
	/* Reports p_count messages dropped since the queue was last emptied, as
	 * p_function's report at p_line. */
	void _report_dropped(const char *p_function, int p_line, uint64_t p_count) const;

public:
	static MessageQueue *get_singleton();

	Error push_call(uint32_t p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error = false);
	/* The arguments end at the first NIL one. */
	Error push_call(uint32_t p_id, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Error push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Error push_set(uint32_t p_id, const StringName &p_prop, const Variant &p_value);
	Error push_set(Object *p_object, const StringName &p_prop, const Variant &p_value);
	Error push_notification(uint32_t p_id, int p_notification);
	Error push_notification(Object *p_object, int p_notification);
	/* The same work for many objects, as a push_call, push_set or
	 * push_notification for each of p_ids in turn queues it, in a fraction
	 * of the room: a message holds the work once and the ids of up to
	 * TARGETS_PER_MESSAGE objects. */
	Error push_calls(const uint32_t *p_ids, int p_count, const StringName &p_method, const Variant **p_args, int p_argcount);
	Error push_sets(const uint32_t *p_ids, int p_count, const StringName &p_prop, const Variant &p_value);
	/* With p_script_sender, a script's notification, sent by that call and
	 * asked of each object then: an object whose state may refuse it now
	 * (Object::_refuses_by_state) is asked again as it is delivered, as a
	 * script's notification() asks it (Object::_script_notification_refusal),
	 * and one that refuses it is passed over, the refusal reported as
	 * p_script_sender's. */
	Error push_notifications(const uint32_t *p_ids, int p_count, int p_notification, const StringName &p_script_sender = StringName());
	/* The engine's own updates: a call without arguments or a notification
	 * that its caller queues once for an object until it has run (a pending
	 * mark it keeps), so that the updates of a tree built in one frame cost
	 * one message a node each. They are not counted against the queue's
	 * size, so they neither fill it for the calls of scripts nor are
	 * refused for room; they run in queue order with the rest. Past
	 * UPDATES_PER_OBJECT_IN_FLUSH a live object queued by the running flush
	 * they are counted, and refused and reported as the others are. */
	Error push_update_call(Object *p_object, const StringName &p_method);
	Error push_update_notification(Object *p_object, int p_notification);
	/* push_update_call under the pending mark r_queued, which p_method
	 * clears as it runs: nothing while it is set; else the update is queued
	 * and the mark says whether it was, so that a refused one is asked for
	 * anew next time. The name is made into a StringName only to queue. */
	template <class Name>
	void push_update_call_once(Object *p_object, const Name &p_method, bool &r_queued) {
		if (!r_queued)
			r_queued = push_update_call(p_object, p_method) == OK;
	}

	/* Runs every queued message, those queued meanwhile included, and empties
	 * the queue; then reports how many messages it had no room for, if any.
	 * Main thread only; a flush started by a running message does nothing,
	 * the running flush reaching what it queues. */
	void flush();
	void statistics();
	void print() {}

	/* The most bytes in use (in the block and the pages) at the start of any
	 * flush so far. */
	int get_max_buffer_usage() const;

	MessageQueue();
	~MessageQueue();
};

#endif // MESSAGE_QUEUE_H
