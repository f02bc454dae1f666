/* Object life cycle (construction registers, memnew's post-initialise,
 * memdelete's pre-delete, destruction unregisters), the Dictionary forms of
 * the property and method descriptions, and the ObjectDB registry, which
 * every operation reaches under the global lock. */
#include "core/object.h"

#include "core/method_bind.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/script_language.h"
#include "core/translation.h"

PropertyInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["type"] = (int)type;
	d["hint"] = (int)hint;
	d["hint_string"] = hint_string;
	d["usage"] = (int)usage;
	return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type")) {
		int type = p_dict["type"];
		// The number may come from a file or a script: never an enumerator it is not.
		if (type >= 0 && type < Variant::VARIANT_MAX)
			pi.type = Variant::Type(type);
		else
			ERR_PRINTS("Invalid property type " + itos(type) + ", read as Nil.");
	}
	if (p_dict.has("name"))
		pi.name = p_dict["name"];
	if (p_dict.has("hint"))
		pi.hint = PropertyHint(int(p_dict["hint"]));
	if (p_dict.has("hint_string"))
		pi.hint_string = p_dict["hint_string"];
	if (p_dict.has("usage"))
		pi.usage = p_dict["usage"];
	return pi;
}

Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array va;
	for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next())
		va.push_back(Dictionary(E->get()));
	return va;
}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["args"] = convert_property_list(&arguments);
	Array da;
	for (int i = 0; i < default_arguments.size(); i++)
		da.push_back(default_arguments[i]);
	d["default_args"] = da;
	d["flags"] = (int)flags;
	d["id"] = id;
	d["return"] = Dictionary(return_value);
	return d;
}

MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
	MethodInfo mi;
	if (p_dict.has("name"))
		mi.name = p_dict["name"];
	if (p_dict.has("args")) {
		Array args = p_dict["args"];
		for (int i = 0; i < args.size(); i++)
			mi.arguments.push_back(PropertyInfo::from_dict(args[i]));
	}
	if (p_dict.has("default_args")) {
		Array defargs = p_dict["default_args"];
		for (int i = 0; i < defargs.size(); i++)
			mi.default_arguments.push_back(defargs[i]);
	}
	if (p_dict.has("return"))
		mi.return_value = PropertyInfo::from_dict(p_dict["return"]);
	if (p_dict.has("flags"))
		mi.flags = p_dict["flags"];
	return mi;
}

MethodInfo::MethodInfo(Variant::Type p_ret) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(const String &p_name)
    : name(p_name) {}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1)
    : name(p_name) {
	arguments.push_back(p_param1);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5)
    : name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
	arguments.push_back(p_param5);
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name)
    : MethodInfo(p_name) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1)
    : MethodInfo(p_name, p_param1) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2)
    : MethodInfo(p_name, p_param1, p_param2) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3)
    : MethodInfo(p_name, p_param1, p_param2, p_param3) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4)
    : MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4) {
	return_value.type = p_ret;
}

MethodInfo::MethodInfo(Variant::Type p_ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5)
    : MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4, p_param5) {
	return_value.type = p_ret;
}

void Object::_bind_methods() {
}

void Object::initialize_type() {
	static bool initialized = false;
	if (__atomic_load_n(&initialized, __ATOMIC_ACQUIRE))
		return;
	ObjectTypeDB::_begin_type_initialization();
	if (!__atomic_load_n(&initialized, __ATOMIC_RELAXED)) {
		ObjectTypeDB::_add_type2(_scs_create("Object"), StringName());
		ObjectTypeDB::_hold_type_name(_get_type_name_holder(), "Object");
		_bind_methods();
		__atomic_store_n(&initialized, true, __ATOMIC_RELEASE);
	}
	ObjectTypeDB::_end_type_initialization();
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
	if (script_instance)
		script_instance->notification(p_notification);
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance)
		return;
	if (script_instance)
		memdelete(script_instance);
	script_instance = p_instance;
	if (p_instance)
		script = p_instance->get_script().get_ref_ptr();
	else
		script = RefPtr();
}

StringName Object::XL_MESSAGE(const StringName &p_message) const {
	if (!can_translate || !TranslationServer::get_singleton())
		return p_message;
	return TranslationServer::get_singleton()->translate(p_message);
}

StringName Object::tr(const StringName &p_message) const {
	return XL_MESSAGE(p_message);
}

void Object::_postinitialize() {
	// The class first: its registration fills the name the object then copies.
	_initialize_typev();
	type_name_ptr = _get_type_namev();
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
	if (script_instance) {
		memdelete(script_instance);
		script_instance = nullptr;
	}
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

/* Set once the counter has gone past its largest value: from then on each new
 * id is checked against the live ones. */
static bool instance_counter_wrapped = false;

uint32_t ObjectDB::add_instance(Object *p_object) {
	_global_lock();
	if (p_object->get_instance_ID() != 0) {
		_global_unlock();
		ERR_FAIL_COND_V(p_object->get_instance_ID()!=0, 0);
	}
	uint32_t id = ++instance_counter;
	if (unlikely(id == 0 || instance_counter_wrapped)) {
		if (!instance_counter_wrapped) {
			instance_counter_wrapped = true;
			WARN_PRINT("ObjectDB instance ids wrapped around: ids of freed objects may be handed out again.");
		}
		while (id == 0 || instances.getptr(id))
			id = ++instance_counter;
	}
	instances.set(id, p_object);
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
	Object *const *obj = instances.getptr(p_instance_ID);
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
		p_func(*instances.getptr(*id));
	_global_unlock();
}

/* A leaked node's name, read through its class's own binding: the report runs
 * after the script languages are gone, so it never asks a script instance. */
static String _leaked_node_name(Object *p_object) {
	MethodBind *get_name = ObjectTypeDB::get_method(p_object->get_type_name(), _scs_create("get_name"));
	if (!get_name)
		return String();
	Variant::CallError err;
	return get_name->call(p_object, nullptr, 0, err);
}

void ObjectDB::cleanup() {
	_global_lock();
	if (instances.size()) {
		WARN_PRINT("ObjectDB Instances still exist!");
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			for (const uint32_t *id = instances.next(nullptr); id; id = instances.next(id)) {
				Object *obj = *instances.getptr(*id);
				String extra;
				if (obj->is_type("Node"))
					extra = " - Node Name: " + _leaked_node_name(obj);
				if (Resource *res = obj->cast_to<Resource>())
					extra = " - Resource Name: " + res->get_name() + " Path: " + res->get_path();
				print_line("Leaked Instance: " + obj->get_type() + ":" + itos(*id) + extra);
			}
		}
	}
	instances.clear();
	_global_unlock();
}
