/* _Thread, _Mutex and _Semaphore: one platform object each; the thread's
 * body holds this object and its target until the call returns, and the
 * program's end waits for the thread (Thread's awaited threads). */
#include "core/bind/core_bind_threads.h"

#include <cinttypes>
#include <cstdio>

#include "core/object_type_db.h"

/* ---------------------------------------------------------------- _Mutex */

void _Mutex::lock() {
	ERR_FAIL_COND(!mutex);
	mutex->lock();
}

Error _Mutex::try_lock() {
	ERR_FAIL_COND_V(!mutex, ERR_UNAVAILABLE);
	return mutex->try_lock();
}

void _Mutex::unlock() {
	ERR_FAIL_COND(!mutex);
	mutex->unlock();
}

void _Mutex::_bind_methods() {
	ObjectTypeDB::bind_method("lock", &_Mutex::lock);
	ObjectTypeDB::bind_method("try_lock", &_Mutex::try_lock);
	ObjectTypeDB::bind_method("unlock", &_Mutex::unlock);
}

_Mutex::_Mutex() {
	mutex = Mutex::create(true);
}

_Mutex::~_Mutex() {
	if (mutex)
		memdelete(mutex);
}

/* ------------------------------------------------------------- _Semaphore */

Error _Semaphore::wait() {
	ERR_FAIL_COND_V(!semaphore, ERR_UNAVAILABLE);
	return semaphore->wait();
}

Error _Semaphore::post() {
	ERR_FAIL_COND_V(!semaphore, ERR_UNAVAILABLE);
	return semaphore->post();
}

void _Semaphore::_bind_methods() {
	ObjectTypeDB::bind_method("wait", &_Semaphore::wait);
	ObjectTypeDB::bind_method("post", &_Semaphore::post);
}

// A script's wait must not keep a quitting process: the request ends it.
_Semaphore::_Semaphore() {
	semaphore = Semaphore::create(true);
}

_Semaphore::~_Semaphore() {
	if (semaphore)
		memdelete(semaphore);
}

/* ---------------------------------------------------------------- _Thread */

void _Thread::_clear_target() {
	target_ref = Ref<Reference>();
	target_id = 0;
	method_name = StringName();
	user_data = Variant();
}

void _Thread::_start_func(void *ud) {
	Ref<_Thread> *tud = (Ref<_Thread> *)ud;
	// First: the program's end waits for this thread until its very end.
	Thread::awaited_run((*tud)->method_name);
	Ref<_Thread> t = *tud;
	memdelete(tud);

	Thread::set_name(t->method_name);

	// A plain object may have been freed since start: it is looked up here,
	// just before the call, and never touched when gone.
	Object *target = t->target_ref.is_valid() ? (Object *)t->target_ref.ptr() : ObjectDB::get_instance(t->target_id);
	if (!target) {
		t->result = Variant();
		ERR_PRINT("Method/Function Failed.");
		return;
	}
	Variant::CallError ce;
	const Variant *arg[1] = { &t->user_data };
	t->result = target->call(t->method_name, arg, 1, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		ERR_PRINT("Method/Function Failed.");
	}
}

Error _Thread::start(Object *p_instance, const StringName &p_method, const Variant &p_userdata, int p_priority) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_instance, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_method==StringName(), ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_priority, 3, ERR_INVALID_PARAMETER);

	result = Variant();
	method_name = p_method;
	Reference *ref = p_instance->cast_to<Reference>();
	if (ref)
		target_ref = Ref<Reference>(ref);
	target_id = p_instance->get_instance_ID();
	user_data = p_userdata;
	active = true;

	Ref<_Thread> *ud = memnew(Ref<_Thread>(this));

	Thread::Settings s;
	s.priority = (Thread::Priority)p_priority;
	// Counted before it exists: a quit() right after start still waits for it.
	Thread::awaited_begin();
	thread = Thread::create(_start_func, ud, s);
	if (!thread) {
		Thread::awaited_cancel();
		active = false;
		_clear_target();
		memdelete(ud);
		return ERR_CANT_CREATE;
	}
	return OK;
}

String _Thread::get_id() const {
	if (!thread)
		return String();
	char buf[24];
	snprintf(buf, sizeof(buf), "%" PRIu64, (uint64_t)thread->get_ID());
	return String(buf);
}

bool _Thread::is_active() const {
	return active;
}

Variant _Thread::wait_to_finish() {
	ERR_FAIL_COND_V(!thread, Variant());
	ERR_FAIL_COND_V(!active, Variant());
	Thread::wait_to_finish(thread);
	Variant r = result;
	active = false;
	_clear_target();
	memdelete(thread);
	thread = nullptr;
	return r;
}

void _Thread::_bind_methods() {
	ObjectTypeDB::bind_method("start", &_Thread::start, Variant(), PRIORITY_NORMAL);
	ObjectTypeDB::bind_method("get_id", &_Thread::get_id);
	ObjectTypeDB::bind_method("is_active", &_Thread::is_active);
	ObjectTypeDB::bind_method("wait_to_finish", &_Thread::wait_to_finish);

	BIND_CONSTANT(PRIORITY_LOW);
	BIND_CONSTANT(PRIORITY_NORMAL);
	BIND_CONSTANT(PRIORITY_HIGH);
}

_Thread::_Thread() {
}

_Thread::~_Thread() {
	if (!thread)
		return;
	// Started and never waited for. The body holds a reference while it runs,
	// so it has returned by now: join and free the platform thread, unless
	// this runs on that thread itself (the body let the last reference go),
	// which cannot join itself and lets the system reclaim it instead.
	if (Thread::get_caller_ID() == thread->get_ID())
		Thread::detach(thread);
	else
		Thread::wait_to_finish(thread);
	memdelete(thread);
	thread = nullptr;
}
