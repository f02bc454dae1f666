/* PhysicsQueuedObjects<T>: the objects of one kind that wait for a space's
 * query flush (bodies for their state callback, areas for their monitor
 * reports), queued by a link of their own. serve calls every object queued
 * when it begins once, in queue order, unless a call before its turn frees it
 * or takes it out; an object a call queues, again or for the first time,
 * waits for the next flush. */
#ifndef PHYSICS_COMMON_QUEUED_OBJECTS_H
#define PHYSICS_COMMON_QUEUED_OBJECTS_H

#include "core/self_list.h"
#include "servers/physics_common.h"

template <class T>
class PhysicsQueuedObjects {
	typename SelfList<T>::List waiting;
	// What the flush under way has taken over and not served yet.
	typename SelfList<T>::List serving;

public:
	_FORCE_INLINE_ void add(SelfList<T> *p_link) { waiting.add(p_link); }
	/* Also a link the flush under way has taken over: it is skipped. */
	_FORCE_INLINE_ void remove(SelfList<T> *p_link) {
		if (p_link->get_list() == &serving)
			serving.remove(p_link);
		else
			waiting.remove(p_link);
	}

	/* A link leaves the flush before its object is called, so nothing is
	 * touched after a call that frees the object it came from; a link whose
	 * object goes before its turn leaves by itself. False once a call has
	 * freed the space that holds the queue, whose life p_space watches:
	 * nothing of the queue is touched then. */
	bool serve(const PhysicsLifeCheck &p_space) {
		SelfList<T> *last = nullptr;
		while (SelfList<T> *link = waiting.first()) {
			waiting.remove(link);
			if (last)
				serving.add_after(last, link);
			else
				serving.add(link);
			last = link;
		}
		while (SelfList<T> *link = serving.first()) {
			serving.remove(link);
			link->owner()->call_queries();
			if (!p_space.is_alive())
				return false;
		}
		return true;
	}
};

#endif // PHYSICS_COMMON_QUEUED_OBJECTS_H
