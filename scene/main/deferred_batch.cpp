/* A batch is an object of its own, kept alive by its message's argument
 * alone: run or dropped with the queue, it goes with the message. The open
 * batch is the last one queued that has not finished its run. */
#include "scene/main/deferred_batch.h"

#include <mutex>
#include <vector>

#include "core/message_queue.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "scene/main/scene_main_loop.h"

namespace {

class DeferredBatch;

std::recursive_mutex batch_lock; // a batch dropped with a refused message goes under it
DeferredBatch *open_batch = nullptr; // guarded by batch_lock

/* Calls that ask for one another for ever (two layouts that resize each
 * other, say) would keep a batch running: past this many calls for each
 * object there is, the batch closes and, for the rest of the frame, each
 * call queues a message of its own, as a flood fills the queue and is
 * reported. */
const int RUNS_PER_OBJECT = 16;
const int64_t NO_FRAME = -1;
int64_t flood_frame = NO_FRAME; // guarded by batch_lock

int64_t frame_now() {
	SceneTree *tree = SceneTree::get_singleton();
	return tree ? tree->get_frame() : 0;
}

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
		const size_t limit = size_t(RUNS_PER_OBJECT) * size_t(ObjectDB::get_object_count() + 1024);
		for (size_t i = 0;; i++) {
			Entry e;
			{
				MutexLock<std::recursive_mutex> guard(&batch_lock);
				if (i == limit && open_batch == this) {
					open_batch = nullptr;
					flood_frame = frame_now();
				}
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

Error deferred_batch_push(Object *p_object, DeferredBatchCall p_call, const StringName &p_method) {
	MutexLock<std::recursive_mutex> guard(&batch_lock);
	if (flood_frame != NO_FRAME) {
		if (flood_frame == frame_now())
			return MessageQueue::get_singleton()->push_call(p_object, p_method);
		flood_frame = NO_FRAME;
	}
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
