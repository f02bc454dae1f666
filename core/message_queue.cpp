/* The message block: each message is a header followed, for calls and sets,
 * by its argument values, constructed in place. A push writes behind
 * buffer_end under the mutex; flush reads from the front and resets
 * buffer_end only once every message, late ones included, has run. */
#include "core/message_queue.h"

#include "core/globals.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/mutex.h"
#include "core/print_string.h"

MessageQueue *MessageQueue::singleton = nullptr;

namespace {
String _target_type(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->get_type() : String();
}
} // namespace

MessageQueue *MessageQueue::get_singleton() {
	return singleton;
}

uint32_t MessageQueue::_message_size(const Message *p_message) {
	uint32_t size = sizeof(Message);
	if ((p_message->kind_flags & MESSAGE_KIND_MASK) != MESSAGE_NOTIFICATION)
		size += sizeof(Variant) * p_message->count_or_code;
	return size;
}

void MessageQueue::_release(Message *p_message) {
	if ((p_message->kind_flags & MESSAGE_KIND_MASK) != MESSAGE_NOTIFICATION) {
		Variant *args = (Variant *)(p_message + 1);
		for (int i = 0; i < p_message->count_or_code; i++)
			args[i].~Variant();
	}
	p_message->~Message();
}

template <class D>
Error MessageQueue::_reserve(uint32_t p_id, int p_kind_flags, int p_count_or_code, int p_values, const StringName &p_name, D p_describe, Message *&r_msg) {
	uint32_t room_needed = sizeof(Message) + sizeof(Variant) * (uint32_t)p_values;
	if ((buffer_end + room_needed) >= buffer_size) {
		if (dropped++ > 0)
			return ERR_OUT_OF_MEMORY;
		print_line(p_describe());
		statistics();
	}
	ERR_FAIL_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);

	Message *msg = memnew_placement(&buffer[buffer_end], Message);
	msg->target_id = p_id;
	msg->target_name = p_name;
	msg->kind_flags = (int16_t)p_kind_flags;
	msg->count_or_code = (int16_t)p_count_or_code;
	buffer_end += room_needed;
	r_msg = msg;
	return OK;
}

Error MessageQueue::push_call(uint32_t p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	MutexLock guard(&lock);

	ERR_FAIL_COND_V(p_argcount<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_argcount>MAX_COUNT_OR_CODE, ERR_INVALID_PARAMETER);
	int kind = MESSAGE_CALL | (p_show_error ? MESSAGE_SHOW_ERROR : 0);
	Message *msg = nullptr;
	Error err = _reserve(
	        p_id, kind, p_argcount, p_argcount, p_method, [&]() { return "failed method: " + _target_type(p_id) + ":" + p_method + " target ID: " + itos(p_id); }, msg);
	if (err != OK)
		return err;

	Variant *values = (Variant *)(msg + 1);
	for (int i = 0; i < p_argcount; i++)
		memnew_placement(&values[i], Variant(*p_args[i]));
	return OK;
}

Error MessageQueue::push_call(uint32_t p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	return push_call(p_id, p_method, args.ptrs, args.count, false);
}

Error MessageQueue::push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	return push_call(p_object->get_instance_ID(), p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

Error MessageQueue::push_set(uint32_t p_id, const StringName &p_prop, const Variant &p_value) {
	MutexLock guard(&lock);

	Message *msg = nullptr;
	Error err = _reserve(
	        p_id, MESSAGE_SET, 1, 1, p_prop, [&]() { return "failed set: " + _target_type(p_id) + ":" + p_prop + " target ID: " + itos(p_id); }, msg);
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
	        p_id, MESSAGE_NOTIFICATION, p_notification, 0, StringName(), [&]() { return "failed notification: " + itos(p_notification) + " target ID: " + itos(p_id); }, msg);
}

Error MessageQueue::push_notification(Object *p_object, int p_notification) {
	return push_notification(p_object->get_instance_ID(), p_notification);
}

void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<StringName, int> call_count;
	Map<int, int> notify_count;
	int null_count = 0;

	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		if (ObjectDB::get_instance(message->target_id)) {
			switch (message->kind_flags & MESSAGE_KIND_MASK) {
				case MESSAGE_CALL: call_count[message->target_name]++; break;
				case MESSAGE_NOTIFICATION: notify_count[message->count_or_code]++; break;
				case MESSAGE_SET: set_count[message->target_name]++; break;
			}
		} else {
			null_count++;
		}
		read_pos += _message_size(message);
	}

	print_line("TOTAL BYTES: " + itos(buffer_end));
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
		_err_print_error(p_function, __FILE__, p_line, "The message queue was full: " + itos(int64_t(p_count)) + (p_count == 1 ? " message was" : " messages were") + " dropped since its last flush (\"core/message_queue_size_kb\": " + itos(buffer_size / 1024) + ").", ERR_HANDLER_ERROR);
}

void MessageQueue::flush() {
	uint32_t end;
	uint64_t count = 0;
	{
		MutexLock guard(&lock);
		if (flushing)
			return;
		if (buffer_end > peak_buffer_end)
			peak_buffer_end = buffer_end;
		end = buffer_end;
		if (end == 0) {
			count = dropped; // a queue without room drops every message
			dropped = 0;
		} else {
			flushing = true;
		}
	}
	if (end == 0) {
		_report_dropped(FUNCTION_STR, __LINE__, count);
		return;
	}

	uint32_t read_pos = 0;
	while (true) {
		// Open to pushes while the messages run: their own code may queue
		// more, and the block never moves, so what lies before the end read
		// under the lock stays as it is. Pushes land behind that end.
		while (read_pos < end) {
			Message *message = (Message *)&buffer[read_pos];
			read_pos += _message_size(message);
			Object *target = ObjectDB::get_instance(message->target_id);
			// A target freed while busy (its deletion put off) is gone for its messages too.
			if (target && !target->_is_deletion_put_off()) {
				Variant *args = (Variant *)(message + 1);
				switch (message->kind_flags & MESSAGE_KIND_MASK) {
					case MESSAGE_CALL:
						_call_function(target, message->target_name, args, message->count_or_code, message->kind_flags & MESSAGE_SHOW_ERROR);
						break;
					case MESSAGE_NOTIFICATION:
						target->notification(message->count_or_code);
						break;
					case MESSAGE_SET:
						target->set(message->target_name, *args);
						break;
				}
			}
			_release(message);
		}

		{
			MutexLock guard(&lock);
			end = buffer_end; // what arrived meanwhile runs in this flush too
			if (read_pos < end)
				continue;
			buffer_end = 0;
			flushing = false;
			count = dropped;
			dropped = 0;
		}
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
	if (!buffer)
		buffer_size = 0; // no block, no room: every push is refused as full
}

MessageQueue::~MessageQueue() {
	_report_dropped(FUNCTION_STR, __LINE__, dropped); // since the last flush
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		read_pos += _message_size(message);
		_release(message);
	}
	if (singleton == this)
		singleton = nullptr;
	if (buffer)
		memdelete_arr(buffer);
}
