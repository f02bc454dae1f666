/* The threading objects scripts create: _Thread, _Mutex and _Semaphore,
 * each wrapping one platform object. */
#ifndef CORE_BIND_THREADS_H
#define CORE_BIND_THREADS_H

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/reference.h"

/* A recursive lock for scripts. */
class _Mutex : public Reference {
	OBJ_TYPE(_Mutex, Reference);
	Mutex *mutex;

	static void _bind_methods();

public:
	void lock();
	Error try_lock();
	void unlock();

	_Mutex();
	~_Mutex();
};

/* A counting semaphore for scripts, starting at 0, whose wait a quit request
 * ends (ERR_UNAVAILABLE), so that a waiting thread never keeps a quitting
 * engine. */
class _Semaphore : public Reference {
	OBJ_TYPE(_Semaphore, Reference);
	Semaphore *semaphore;

	static void _bind_methods();

public:
	Error wait();
	Error post();

	_Semaphore();
	~_Semaphore();
};

/* Runs target.method(user_data) on a platform thread. The running body holds
 * a counted reference to this object; a Reference target is held counted too,
 * any other target by instance id and looked up on the thread just before the
 * call, so a target freed meanwhile is never touched. */
class _Thread : public Reference {
	OBJ_TYPE(_Thread, Reference);

protected:
	Variant result;
	Variant user_data;
	volatile bool active = false;
	Ref<Reference> target_ref;
	uint32_t target_id = 0;
	StringName method_name;
	Thread *thread = nullptr;

	static void _bind_methods();
	static void _start_func(void *ud);

	void _clear_target();

public:
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(), int p_priority = PRIORITY_NORMAL);
	String get_id() const;
	bool is_active() const;
	Variant wait_to_finish();

	_Thread();
	~_Thread();
};

#endif // CORE_BIND_THREADS_H
