/* Object life cycle (construction registers, memnew's post-initialise,
 * memdelete's pre-delete, destruction unregisters) and the ObjectDB registry,
 * which every operation reaches under the global lock. */
#include "core/object.h"

#include "core/os/mutex.h"

const StringName *Object::_get_type_namev() const {
	if (!type_name_cache)
		type_name_cache = get_type_static();
	return &type_name_cache;
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return Variant();
}

void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
}

Variant Object::getvar(const Variant &p_key, bool *r_valid) const {
	(void)p_key;
	if (r_valid)
		*r_valid = false;
	return Variant();
}

void Object::setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	(void)p_key;
	(void)p_value;
	if (r_valid)
		*r_valid = false;
}

void Object::get_translatable_strings(List<String> *p_strings) const {
	(void)p_strings;
}

void Object::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_function;
	(void)p_idx;
	(void)r_options;
}

void Object::notification(int p_notification, bool p_reversed) {
	_notificationv(p_notification, p_reversed);
}

void Object::_postinitialize() {
	type_name_ptr = _get_type_namev();
	_initialize_typev();
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::_predelete() {
	deletion_allowed = 1;
	notification(NOTIFICATION_PREDELETE, true);
	if (deletion_allowed)
		type_name_ptr = nullptr; // class names during the destructor chain come from the classes themselves
	return deletion_allowed != 0;
}

Object::Object() {
	instance_ID = 0;
	instance_ID = ObjectDB::add_instance(this);
}

Object::~Object() {
	ObjectDB::remove_instance(this);
	instance_ID = 0;
}

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	return p_object->_predelete();
}

HashMap<uint32_t, Object *> ObjectDB::instances;
uint32_t ObjectDB::instance_counter = 1;

uint32_t ObjectDB::add_instance(Object *p_object) {
	_global_lock();
	if (p_object->get_instance_ID() != 0) {
		_global_unlock();
		ERR_FAIL_COND_V(p_object->get_instance_ID()!=0, 0);
	}
	uint32_t id = ++instance_counter;
	instances[id] = p_object;
	_global_unlock();
	return id;
}

void ObjectDB::remove_instance(Object *p_object) {
	_global_lock();
	instances.erase(p_object->get_instance_ID());
	_global_unlock();
}

Object *ObjectDB::get_instance(uint32_t p_instance_ID) {
	_global_lock();
	Object **obj = instances.getptr(p_instance_ID);
	Object *result = obj ? *obj : nullptr;
	_global_unlock();
	return result;
}

int ObjectDB::get_object_count() {
	_global_lock();
	int count = instances.size();
	_global_unlock();
	return count;
}

void ObjectDB::debug_objects(void (*p_func)(Object *)) {
	_global_lock();
	for (const uint32_t *id = instances.next(nullptr); id; id = instances.next(id))
		p_func(instances[*id]);
	_global_unlock();
}

void ObjectDB::cleanup() {
	_global_lock();
	if (instances.size())
		WARN_PRINT("ObjectDB Instances still exist!");
	instances.clear();
	_global_unlock();
}
