/* The message block and the pages past it: each message is a header
 * followed, for calls and sets, by its argument values, constructed in
 * place. A push writes behind the last message under the mutex; flush reads
 * from the front, the block first and then each page, and empties the queue
 * only once every message, late ones included, has run. */
#include "core/message_queue.h"

#include <cstring>

#include "core/globals.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/mutex.h"
#include "core/print_string.h"

// Stores deferred work as variable-sized records and later plays it back against objects looked up
// by id. A push has _reserve apply the size bound, take room and write the header, then fills in
// the values before it lets go of the lock, so flush cannot meet a half-written message. flush
// hands each target to _run and then destroys the message with _release. Whatever walks the queue
// steps by _message_size, so the header must describe exactly the room that was taken.
MessageQueue *MessageQueue::singleton = nullptr;

namespace {
// Used for the failure lines alone, which are built only when a refusal is printed; a target
// already gone gives an empty type.
String _target_type(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->get_type() : String();
}
} // namespace

MessageQueue *MessageQueue::get_singleton() {
	return singleton;
}

// count_or_code has two meanings, and a notification's code must not be read as a count: code 30
// has 0 values behind it, a call with 3 arguments has 3.
int MessageQueue::_value_count(const Message *p_message) {
	return (p_message->kind_flags & MESSAGE_KIND_MASK) == MESSAGE_NOTIFICATION ? 0 : p_message->count_or_code;
}

const uint32_t *MessageQueue::_target_ids(const Message *p_message) {
	return (const uint32_t *)((const Variant *)(p_message + 1) + _value_count(p_message));
}

// Must come to the same number as room_needed in _reserve, or the next step lands inside a
// message. The ids are padded to a multiple of 8 to keep the next header aligned: 5 ids take 20
// bytes and occupy 24.
uint32_t MessageQueue::_message_size(const Message *p_message) {
	uint32_t size = sizeof(Message) + sizeof(Variant) * _value_count(p_message);
	if (unlikely(p_message->kind_flags & MESSAGE_TARGETS))
		size += _ids_room(p_message->target_id);
	return size;
}

// The message was constructed in place, so only destructors run here and the bytes stay with the
// block or page. Callers work out the message's size beforehand, as its header is no longer valid
// afterwards.
void MessageQueue::_release(Message *p_message) {
	Variant *args = (Variant *)(p_message + 1);
	const int values = _value_count(p_message);
	for (int i = 0; i < values; i++)
		args[i].~Variant();
	p_message->~Message();
}

// On success the header is complete but the room behind it is still raw: the caller must construct
// p_values values there, and the ids if it asked for p_extra_room, under the same hold of the
// lock.
template <class D>
Error MessageQueue::_reserve(uint32_t p_id, int p_kind_flags, int p_count_or_code, int p_values, const StringName &p_name, bool p_counted, D p_describe, Message *&r_msg, uint32_t p_extra_room) {
	const uint32_t room_needed = sizeof(Message) + sizeof(Variant) * (uint32_t)p_values + p_extra_room;
	if (p_counted) {
		// Reaching the size exactly is already too much: with a block of 1,048,576 bytes and
		// 1,048,512 counted, a message of 64 is refused and one of 56 is taken.
		if ((counted_bytes + room_needed) >= buffer_size) {
			// The old value is tested: the first refusal sees 0 and goes on to the full report,
			// the second sees 1 and returns at once. Both are counted.
			if (dropped++ > 0)
				return ERR_OUT_OF_MEMORY;
			print_line(p_describe());
			statistics();
		}
		ERR_FAIL_COND_TEXT_V((counted_bytes + room_needed) >= buffer_size, "(buffer_end+room_needed) >= buffer_size", ERR_OUT_OF_MEMORY);
	}
	uint8_t *at = _take_room(room_needed);
	if (!at)
		return ERR_OUT_OF_MEMORY;
	if (p_counted)
		counted_bytes += room_needed;

	// Constructing the header first gives target_name a valid state; assigning a StringName over
	// raw bytes would treat them as an existing name.
	Message *msg = memnew_placement(at, Message);
	msg->target_id = p_id;
	msg->target_name = p_name;
	// The casts lose nothing: the flags together stay below 0x8000, and the pushes have checked
	// counts and codes against MAX_COUNT_OR_CODE.
	msg->kind_flags = (int16_t)p_kind_flags;
	msg->count_or_code = (int16_t)p_count_or_code;
	r_msg = msg;
	return OK;
}

// Once a page is in use the rest of the block is left alone, even for a message that would fit.
// With 40 bytes left, a message of 48 opens a page, and a later one of 32 goes behind it there; in
// the block it would run too early.
_FORCE_INLINE_ uint8_t *MessageQueue::_take_room(uint32_t p_room) {
	if (likely(pages.empty() && buffer_end + p_room <= buffer_size)) {
		uint8_t *at = buffer + buffer_end;
		buffer_end += p_room;
		return at;
	}
	return _take_page_room(p_room);
}

uint8_t *MessageQueue::_take_page_room(uint32_t p_room) {
	if (!pages.empty()) {
		Page &last = pages.ptr()[pages.size() - 1];
		if (last.end + p_room <= last.size) {
			uint8_t *at = last.data + last.end;
			last.end += p_room;
			page_bytes += p_room;
			return at;
		}
	}
	Page page;
	// A message is never split, so one larger than 262,144 bytes gets a page of its own size.
	page.size = MAX((uint32_t)SPILL_PAGE_SIZE, p_room);
	page.data = memnew_arr(uint8_t, page.size);
	ERR_FAIL_COND_V(!page.data, nullptr);
	page.end = p_room;
	// A true result means the page was not stored. Nothing else owns its data then, so it is freed
	// here.
	if (pages.push_back(page)) {
		memdelete_arr(page.data);
		ERR_FAIL_V(nullptr);
	}
	// Counts the bytes handed out, not the page's size, so that peak and statistics show real use.
	page_bytes += p_room;
	return page.data;
}

template <class F>
void MessageQueue::_for_each_message(F p_each) {
	for (uint32_t read_pos = 0; read_pos < buffer_end;) {
		Message *message = (Message *)&buffer[read_pos];
		// Step on before the callback: the destructor passes _release, after which the header can
		// no longer be read.
		read_pos += _message_size(message);
		p_each(message);
	}
	for (int i = 0; i < pages.size(); i++) {
		const Page &page = pages[i];
		for (uint32_t read_pos = 0; read_pos < page.end;) {
			Message *message = (Message *)&page.data[read_pos];
			read_pos += _message_size(message);
			p_each(message);
		}
	}
}

void MessageQueue::_free_pages() {
	for (int i = 0; i < pages.size(); i++)
		memdelete_arr(pages[i].data);
	pages.clear();
	page_bytes = 0;
}

Error MessageQueue::push_call(uint32_t p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	MutexLock guard(&lock);

	ERR_FAIL_COND_V(p_argcount<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_argcount>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	int kind = MESSAGE_CALL | (p_show_error ? MESSAGE_SHOW_ERROR : 0);
	Message *msg = nullptr;
	Error err = _reserve(
	        p_id, kind, p_argcount, p_argcount, p_method, true, [&]() { return "failed method: " + _target_type(p_id) + ":" + p_method + " target ID: " + itos(p_id); }, msg);
	if (err != OK)
		return err;

	// Each argument is copied into the message, so the caller's values may go away once the push
	// returns.
	Variant *values = (Variant *)(msg + 1);
	for (int i = 0; i < p_argcount; i++)
		memnew_placement(&values[i], Variant(*p_args[i]));
	return OK;
}

// Passes false for p_show_error, so a call that fails when it is run is not reported.
Error MessageQueue::push_call(uint32_t p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	return push_call(p_id, p_method, args.ptrs, args.count, false);
}

// Only the id is kept, never the pointer, so the object may be freed before the flush. It must be
// alive here, since its id is read from it.
Error MessageQueue::push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	return push_call(p_object->get_instance_ID(), p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

Error MessageQueue::push_set(uint32_t p_id, const StringName &p_prop, const Variant &p_value) {
	MutexLock guard(&lock);

	Message *msg = nullptr;
	Error err = _reserve(
	        p_id, MESSAGE_SET, 1, 1, p_prop, true, [&]() { return "failed set: " + _target_type(p_id) + ":" + p_prop + " target ID: " + itos(p_id); }, msg);
	if (err != OK)
		return err;

	memnew_placement(msg + 1, Variant(p_value));
	return OK;
}

Error MessageQueue::push_set(Object *p_object, const StringName &p_prop, const Variant &p_value) {
	return push_set(p_object->get_instance_ID(), p_prop, p_value);
}

Error MessageQueue::push_notification(uint32_t p_id, int p_notification) {
	MutexLock guard(&lock);

	ERR_FAIL_COND_V(p_notification<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_notification>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	Message *msg = nullptr;
	return _reserve(
	        p_id, MESSAGE_NOTIFICATION, p_notification, 0, StringName(), true, [&]() { return "failed notification: " + itos(p_notification) + " target ID: " + itos(p_id); }, msg);
}

Error MessageQueue::push_notification(Object *p_object, int p_notification) {
	return push_notification(p_object->get_instance_ID(), p_notification);
}

// One hold of the lock covers all the messages, so no other thread's push lands between them.
// 10,000 ids make messages of 4096, 4096 and 1808; a p_count of 0 queues nothing and returns OK.
template <class D>
Error MessageQueue::_push_for_each(const uint32_t *p_ids, int p_count, int p_kind_flags, int p_count_or_code, const Variant *const *p_values, int p_value_count, const StringName &p_name, D p_describe) {
	MutexLock guard(&lock);
	for (int from = 0; from < p_count; from += TARGETS_PER_MESSAGE) {
		const int count = MIN(p_count - from, (int)TARGETS_PER_MESSAGE);
		Message *msg = nullptr;
		const Error err = _reserve(
		        count, p_kind_flags | MESSAGE_TARGETS, p_count_or_code, p_value_count, p_name, true, [&]() { return p_describe(p_ids[from]); }, msg, _ids_room(count));
		if (err != OK) {
			// If the second message of those 10,000 is refused, from is 4096 and 5903 is added to
			// the one already counted: 5904 objects dropped. The first 4096 stay queued.
			dropped += p_count - from - 1; // the refused message counted one
			return err;
		}
		Variant *values = (Variant *)(msg + 1);
		for (int i = 0; i < p_value_count; i++)
			memnew_placement(&values[i], Variant(*p_values[i]));
		memcpy((void *)(values + p_value_count), p_ids + from, count * sizeof(uint32_t));
	}
	return OK;
}

Error MessageQueue::push_calls(const uint32_t *p_ids, int p_count, const StringName &p_method, const Variant **p_args, int p_argcount) {
	ERR_FAIL_COND_V(p_argcount<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_argcount>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	return _push_for_each(p_ids, p_count, MESSAGE_CALL, p_argcount, p_args, p_argcount, p_method, [&](uint32_t p_id) { return "failed method: " + _target_type(p_id) + ":" + p_method + " target ID: " + itos(p_id); });
}

Error MessageQueue::push_sets(const uint32_t *p_ids, int p_count, const StringName &p_prop, const Variant &p_value) {
	const Variant *value = &p_value;
	return _push_for_each(p_ids, p_count, MESSAGE_SET, 1, &value, 1, p_prop, [&](uint32_t p_id) { return "failed set: " + _target_type(p_id) + ":" + p_prop + " target ID: " + itos(p_id); });
}

Error MessageQueue::push_notifications(const uint32_t *p_ids, int p_count, int p_notification, const StringName &p_script_sender) {
	ERR_FAIL_COND_V(p_notification<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_notification>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	// The sender's name is stored as target_name, where _run finds it to report a refusal.
	const int kind = MESSAGE_NOTIFICATION | (p_script_sender != StringName() ? MESSAGE_SCRIPT_NOTIFICATION : 0);
	return _push_for_each(p_ids, p_count, kind, p_notification, nullptr, 0, p_script_sender, [&](uint32_t p_id) { return "failed notification: " + itos(p_notification) + " target ID: " + itos(p_id); });
}

/* A tree built in one frame queues its updates before the flush, and a
 * layout cascade queues a few an object as it runs; more than that is a
 * cycle, ended as a script's flood is. The count of live objects is read
 * again each time the bound read last is passed. */
bool MessageQueue::_update_counted() {
	// Calling this counts an update, so it is asked once a push. In a flush with 200 live objects,
	// the first update passes the bound of 0 and sets it to 16 * 1024 = 16,384. The 16,385th reads
	// the object count again: with 2000 objects by then the bound becomes 32,000 and it goes
	// uncounted, otherwise it is counted.
	if (!flushing || ++updates_in_flush <= update_bound)
		return false;
	update_bound = UPDATES_PER_OBJECT_IN_FLUSH * (uint64_t)MAX(ObjectDB::get_object_count(), (int)UPDATE_BOUND_LEAST_OBJECTS);
	return updates_in_flush > update_bound;
}

Error MessageQueue::push_update_call(Object *p_object, const StringName &p_method) {
	const uint32_t id = p_object->get_instance_ID();
	MutexLock guard(&lock);
	Message *msg = nullptr;
	return _reserve(
	        id, MESSAGE_CALL, 0, 0, p_method, _update_counted(), [&]() { return "failed method: " + _target_type(id) + ":" + p_method + " target ID: " + itos(id); }, msg);
}

// The code is checked before _update_counted is asked, so a rejected one does not use up any of
// the flush's allowance.
Error MessageQueue::push_update_notification(Object *p_object, int p_notification) {
	const uint32_t id = p_object->get_instance_ID();
	MutexLock guard(&lock);
	ERR_FAIL_COND_V(p_notification<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_notification>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	Message *msg = nullptr;
	return _reserve(
	        id, MESSAGE_NOTIFICATION, p_notification, 0, StringName(), _update_counted(), [&]() { return "failed notification: " + itos(p_notification) + " target ID: " + itos(id); }, msg);
}

// Takes no lock itself; _reserve calls it with the lock already held.
void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<StringName, int> call_count;
	Map<int, int> notify_count;
	int null_count = 0;

	// Counts objects, not messages: a call for 3 objects, one of them gone, adds 2 to its method
	// and 1 to the null count.
	auto count = [&](const Message *message, uint32_t p_id) {
		if (ObjectDB::get_instance(p_id)) {
			switch (message->kind_flags & MESSAGE_KIND_MASK) {
				case MESSAGE_CALL: call_count[message->target_name]++; break;
				case MESSAGE_NOTIFICATION: notify_count[message->count_or_code]++; break;
				case MESSAGE_SET: set_count[message->target_name]++; break;
			}
		} else {
			null_count++;
		}
	};
	_for_each_message([&](const Message *message) {
		if (!(message->kind_flags & MESSAGE_TARGETS)) {
			count(message, message->target_id);
			return;
		}
		const uint32_t *ids = _target_ids(message);
		for (uint32_t i = 0; i < message->target_id; i++)
			count(message, ids[i]);
	});

	print_line("TOTAL BYTES: " + itos(buffer_end + page_bytes));
	print_line("NULL count: " + itos(null_count));
	for (Map<StringName, int>::Element *E = set_count.front(); E; E = E->next())
		print_line("SET " + E->key() + ": " + itos(E->get()));
	for (Map<StringName, int>::Element *E = call_count.front(); E; E = E->next())
		print_line("CALL " + E->key() + ": " + itos(E->get()));
	for (Map<int, int>::Element *E = notify_count.front(); E; E = E->next())
		print_line("NOTIFY " + itos(E->key()) + ": " + itos(E->get()));
}

int MessageQueue::get_max_buffer_usage() const {
	return peak_buffer_end;
}

void MessageQueue::_call_function(Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error) {
	// The values lie side by side in the message, while call takes an array of pointers to them.
	// The list lives until the end because the error text reads it again.
	CallArgumentList args;
	if (!args.build(nullptr, 0, p_args, p_argcount))
		return;
	Variant::CallError ce;
	p_target->call(p_func, args.get(), p_argcount, ce);
	if (p_show_error && ce.error != Variant::CallError::CALL_OK)
		ERR_PRINTS("Error calling deferred method: " + Variant::get_call_error_text(p_target, p_func, args.get(), p_argcount, ce));
}

void MessageQueue::_report_dropped(const char *p_function, int p_line, uint64_t p_count) const {
	if (p_count)
		_err_print_error(p_function, __FILE__, p_line, "The message queue was full: " + itos(int64_t(p_count)) + (p_count == 1 ? " call was" : " calls were") + " dropped since its last flush (\"core/message_queue_size_kb\": " + itos(buffer_size / 1024) + ").", ERR_HANDLER_ERROR);
}

// The id is looked up for each target just before its turn, so an object freed by an earlier
// target of the same message is passed over too.
_FORCE_INLINE_ void MessageQueue::_run(Message *p_message, uint32_t p_id) {
	Object *target = ObjectDB::get_instance(p_id);
	// A target freed while busy (its deletion put off) is gone for its messages too.
	if (!target || target->_is_deletion_put_off())
		return;
	Variant *args = (Variant *)(p_message + 1);
	switch (p_message->kind_flags & MESSAGE_KIND_MASK) {
		case MESSAGE_CALL:
			_call_function(target, p_message->target_name, args, p_message->count_or_code, p_message->kind_flags & MESSAGE_SHOW_ERROR);
			break;
		case MESSAGE_NOTIFICATION:
			if (unlikely((p_message->kind_flags & MESSAGE_SCRIPT_NOTIFICATION) && target->_refuses_by_state())) {
				// What the object takes is known only now: a node may have
				// left the tree since its notification was queued.
				const String refusal = target->_script_notification_refusal(p_message->count_or_code);
				if (!refusal.empty()) {
					_err_print_error(String(p_message->target_name).utf8().get_data(), __FILE__, __LINE__, refusal);
					// Ends the work for this target only; flush goes on with the next id.
					break;
				}
			}
			target->notification(p_message->count_or_code);
			break;
		case MESSAGE_SET:
			target->set(p_message->target_name, *args);
			break;
	}
}

void MessageQueue::flush() {
	const uint8_t *data = buffer;
	uint32_t end;
	uint64_t count = 0;
	bool empty;
	{
		MutexLock guard(&lock);
		// Tested and set under the lock, so a nested flush returns before it touches any reading
		// state.
		if (flushing)
			return;
		const uint32_t in_use = buffer_end + page_bytes;
		if (in_use > peak_buffer_end)
			peak_buffer_end = in_use;
		end = buffer_end;
		empty = in_use == 0;
		if (empty) {
			count = dropped; // a queue without room drops every message
			dropped = 0;
		} else {
			flushing = true;
		}
	}
	if (empty) {
		_report_dropped(FUNCTION_STR, __LINE__, count);
		return;
	}

	int page = -1; // the block
	uint32_t read_pos = 0;
	while (true) {
		// Open to pushes while the messages run: their own code may queue
		// more, and neither the block nor a page ever moves, so what lies
		// before the end read under the lock stays as it is. Pushes land
		// behind that end, or in a later page.
		while (read_pos < end) {
			Message *message = (Message *)&data[read_pos];
			// Advance now, while the header is intact; _release destroys it below.
			read_pos += _message_size(message);
			if (likely(!(message->kind_flags & MESSAGE_TARGETS))) {
				_run(message, message->target_id);
			} else {
				const uint32_t *ids = _target_ids(message);
				for (uint32_t i = 0; i < message->target_id; i++)
					_run(message, ids[i]);
			}
			// Once for the whole message, after its last target, because all of them share the
			// same values.
			_release(message);
		}

		{
			// Looking for late messages and resetting the queue happen under one hold of the lock.
			// A push between the two would have its message wiped out by the reset.
			MutexLock guard(&lock);
			// What arrived meanwhile runs in this flush too.
			end = page < 0 ? buffer_end : pages[page].end;
			if (read_pos < end)
				continue;
			// Pushes go to the last page only, so what has been read to its end and has a page
			// behind it cannot grow any more.
			if (page + 1 < pages.size()) {
				page++;
				// The data pointer is copied under the lock because a push may reallocate the list
				// of pages, though not the data itself.
				data = pages[page].data;
				end = pages[page].end;
				read_pos = 0;
				continue;
			}
			// With the block at 0 and no pages left, the next push starts again at the front of
			// the block.
			buffer_end = 0;
			counted_bytes = 0;
			updates_in_flush = 0;
			update_bound = 0;
			_free_pages(); // their messages ran and were released
			flushing = false;
			count = dropped;
			dropped = 0;
		}
		// Reported with the lock released and the queue already reset.
		_report_dropped(FUNCTION_STR, __LINE__, count);
		return;
	}
}

MessageQueue::MessageQueue() {
	// Every field is set before the check: a refused second queue must still
	// be safe to destroy.
	ERR_FAIL_COND(singleton!=NULL);
	singleton = this;

	int size_kb = GLOBAL_DEF("core/message_queue_size_kb", DEFAULT_QUEUE_SIZE_KB);
	buffer_size = uint32_t(size_kb) * 1024;
	if (buffer_size)
		buffer = memnew_arr(uint8_t, buffer_size);
	// A size of 0 also keeps _take_room off the null block, so uncounted updates go straight to
	// pages.
	if (!buffer)
		buffer_size = 0; // no block, no room: every push is refused as full
}

MessageQueue::~MessageQueue() {
	_report_dropped(FUNCTION_STR, __LINE__, dropped); // since the last flush
	// Messages still queued are destroyed, not run. This has to come before the pages and the
	// block are freed, as the messages live inside them.
	_for_each_message([](Message *message) { _release(message); });
	_free_pages();
	// A refused second queue must not clear the pointer to the first.
	if (singleton == this)
		singleton = nullptr;
	if (buffer)
		memdelete_arr(buffer);
}
