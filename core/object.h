/* The base of every engine class. For now it carries only what memnew and
 * memdelete need: the post-initialise and pre-delete protocol, with the
 * deletion permission that a PREDELETE handler may withdraw. */
#ifndef OBJECT_H
#define OBJECT_H

#include "core/os/memory.h"

class Object {
	friend void postinitialize_handler(Object *p_object);
	friend bool predelete_handler(Object *p_object);

	int32_t deletion_allowed = 0;

	void _postinitialize();
	bool _predelete();

protected:
	virtual void _notificationv(int p_notification, bool p_reversed) {
		(void)p_notification;
		(void)p_reversed;
	}

public:
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

	void notification(int p_notification, bool p_reversed = false);

	/* Called while handling NOTIFICATION_PREDELETE: the pending memdelete keeps the object. */
	void cancel_delete() { deletion_allowed = 0; }

	Object() {}
	virtual ~Object() {}
};

#endif // OBJECT_H
