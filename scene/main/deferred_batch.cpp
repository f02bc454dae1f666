/* A batch is an object of its own, kept alive by its message's argument
 * alone: run or dropped with the queue, it goes with the message. The open
 * batch is the last one queued that has not finished its run. */
#include "scene/main/deferred_batch.h"

#include <mutex>
#include <vector>

#include "core/message_queue.h"
#include "core/os/mutex.h"
#include "core/reference.h"

namespace {

class DeferredBatch;

std::recursive_mutex batch_lock; // a batch dropped with a refused message goes under it
DeferredBatch *open_batch = nullptr; // guarded by batch_lock

const char *const RUN_METHOD = "_run_deferred_batch";

class DeferredBatch : public Reference {
	struct Entry {
		uint32_t id;
		DeferredBatchCall call;
	};

public:
	std::vector<Entry> entries; // guarded by batch_lock

	void add(Object *p_object, DeferredBatchCall p_call) { entries.push_back({ p_object->get_instance_ID(), p_call }); }

	/* The calls asked while the batch runs join it, at its end: a layout
	 * that asks for the one below it, down a chain, takes no more room. */
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (p_method != StringName(RUN_METHOD))
			return Reference::call(p_method, p_args, p_argcount, r_error);
		r_error.error = Variant::CallError::CALL_OK;
		for (size_t i = 0;; i++) {
			Entry e;
			{
				MutexLock<std::recursive_mutex> guard(&batch_lock);
				if (i == entries.size()) {
					if (open_batch == this)
						open_batch = nullptr;
					std::vector<Entry>().swap(entries);
					break;
				}
				e = entries[i];
			}
			Object *object = ObjectDB::get_instance(e.id);
			if (object && !object->_is_deletion_put_off())
				e.call(object);
		}
		return Variant();
	}

	~DeferredBatch() {
		MutexLock<std::recursive_mutex> guard(&batch_lock);
		if (open_batch == this)
			open_batch = nullptr;
	}
};

} // namespace

Error deferred_batch_push(Object *p_object, DeferredBatchCall p_call) {
	MutexLock<std::recursive_mutex> guard(&batch_lock);
	if (open_batch) {
		open_batch->add(p_object, p_call);
		return OK;
	}
	Ref<DeferredBatch> batch = memnew(DeferredBatch);
	const Error err = MessageQueue::get_singleton()->push_call(batch->get_instance_ID(), RUN_METHOD, batch);
	if (err != OK)
		return err;
	open_batch = batch.ptr();
	open_batch->add(p_object, p_call);
	return OK;
}
