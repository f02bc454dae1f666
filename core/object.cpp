/* Object life cycle: memnew's post-initialise and memdelete's pre-delete. */
#include "core/object.h"

void Object::notification(int p_notification, bool p_reversed) {
	_notificationv(p_notification, p_reversed);
}

void Object::_postinitialize() {
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::_predelete() {
	deletion_allowed = 1;
	notification(NOTIFICATION_PREDELETE, true);
	return deletion_allowed != 0;
}

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	return p_object->_predelete();
}
