/* The class database: registration under parents, creation by name with
 * aliases and disabled classes, class-tree queries, API levels, resource
 * extensions, the members classes bind (methods, constants, signals,
 * properties) and teardown. Each operation by class name holds the database
 * mutex for its whole run (it is recursive: queries call each other), except
 * that instance releases it before constructing; property access on an
 * object walks the object's own class records. Before init and after cleanup
 * there is no mutex and the operations run unlocked. */
#include "core/object_type_db.h"

#include <cstring>

#include "core/method_bind.h"

// Owns the class records. Pointers into it are kept beyond the mutex, such as inherits_ptr, a
// holder's record and the results of get_method, so a record has to stay at its address while
// others are added.
HashMap<StringName, ObjectTypeDB::TypeInfo, StringNameHasher> ObjectTypeDB::types;
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::resource_base_extensions;
// Maps a requested class name to the one used in its place. It is followed for one step: an alias
// of the alias is not looked up.
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::compat_types;
ObjectTypeDB::APIType ObjectTypeDB::current_api = ObjectTypeDB::API_CORE;
Mutex *ObjectTypeDB::lock = nullptr;
// Head of a list threaded through the holders themselves; the database links and unlinks them but
// does not allocate them.
TypeNameHolder *ObjectTypeDB::type_name_holders = nullptr;

namespace {
/* The database mutex alone: for the paths that neither report nor make names
 * while holding it. */
struct TypeDBLock {
	TypeDBLock() {
		// The pointer is tested again on release, so the mutex must not be created or deleted
		// while a guard is alive: lock and unlock would no longer pair up.
		if (ObjectTypeDB::lock)
			ObjectTypeDB::lock->lock();
	}
	~TypeDBLock() {
		if (ObjectTypeDB::lock)
			ObjectTypeDB::lock->unlock();
	}
};

/* The global lock, then the database mutex: for the paths that report while
 * holding it. Reports and new names take the global lock, and type
 * initialisation takes the two in this order, so the database mutex is never
 * held while the global lock is first taken. */
struct TypeDBReportingLock {
	TypeDBReportingLock() { ObjectTypeDB::_begin_type_initialization(); }
	~TypeDBReportingLock() { ObjectTypeDB::_end_type_initialization(); }
};
} // namespace

// Both macros declare the same variable name, so a scope can use one of them, once. The guard
// lives to the end of the enclosing braces, which is why several methods open an inner block and
// report after it.
#define OBJTYPE_LOCK TypeDBLock _type_db_lock
#define OBJTYPE_REPORTING_LOCK TypeDBReportingLock _type_db_lock

void ObjectTypeDB::init() {
	// The mutex has to be recursive: add_property, for one, calls get_method while already holding
	// it.
	lock = Mutex::create(true);
}

void ObjectTypeDB::cleanup() {
	// Nothing may use the database from here on: its mutex goes first.
	if (lock) {
		memdelete(lock);
		// The null pointer is what makes the guards skip locking from now on.
		lock = nullptr;
	}

	for (const StringName *k = types.next(nullptr); k; k = types.next(k)) {
		TypeInfo &ti = *types.getptr(*k);
		// The method maps own their bindings through raw pointers, so clearing the map alone would
		// leak them. The binds kept in property_setget are borrowed from these maps and are not
		// freed a second time.
		for (const StringName *m = ti.method_map.next(nullptr); m; m = ti.method_map.next(m))
			memdelete(*ti.method_map.getptr(*m));
	}
	// Every TypeInfo pointer dangles after this, including those in the holders, which are reset
	// below.
	types.clear();
	resource_base_extensions.clear();
	compat_types.clear();

	// The names go before the name table does.
	for (TypeNameHolder *h = type_name_holders; h;) {
		// Read before the link is cleared, or the walk would end at the first holder.
		TypeNameHolder *next = h->next;
		// Withdrawn before the name and record are emptied, the reverse of the order in
		// _hold_type_name.
		h->ready = false;
		h->name = StringName();
		h->record = nullptr;
		h->next = nullptr;
		h = next;
	}
	type_name_holders = nullptr;
}

// Fills a holder and links it at the head of the list so that cleanup can reset it. No lock is
// taken here, so the caller has to hold those of _begin_type_initialization. The record is null if
// the class is not registered yet.
void ObjectTypeDB::_hold_type_name(TypeNameHolder &p_holder, const char *p_name) {
	p_holder.name = _scs_create(p_name);
	p_holder.record = types.getptr(p_holder.name);
	p_holder.next = type_name_holders;
	type_name_holders = &p_holder;
	// Must stay last: the release store publishes the name and record, so a thread that sees ready
	// as true with an acquire load also sees both of them filled in.
	p_holder.ready.store(true, std::memory_order_release);
}

// Must be paired with _end_type_initialization, which releases the two in reverse order. Taking
// the mutex first could deadlock with a thread that holds the global lock and waits for the mutex.
void ObjectTypeDB::_begin_type_initialization() {
	_global_lock();
	if (lock)
		lock->lock();
}

void ObjectTypeDB::_end_type_initialization() {
	if (lock)
		lock->unlock();
	_global_unlock();
}

// Creates the record of a class, without a creation function: _set_creation_func adds that later,
// and until then the class cannot be instanced. A second registration is reported and leaves the
// existing record as it was.
void ObjectTypeDB::_add_type2(const StringName &p_type, const StringName &p_inherits) {
	OBJTYPE_REPORTING_LOCK;

	const StringName &name = p_type;
	ERR_FAIL_COND(types.has(name));

	TypeInfo &ti = types[name];
	ti.name = name;
	ti.inherits = p_inherits;
	// The level in force at this moment is stamped on the class for good, so set_current_api has
	// to be called before the classes it is meant for are registered.
	ti.api = current_api;

	if (ti.inherits) {
		ERR_FAIL_COND(!types.has(ti.inherits)); // the parent must come first
		// The direct link lets member queries climb the tree without a lookup by name at each
		// step.
		ti.inherits_ptr = types.getptr(ti.inherits);
	} else {
		ti.inherits_ptr = nullptr;
	}
}

// Returns the record so that the caller can keep it, or null for an unregistered class, in which
// case nothing is stored and nothing is reported.
ObjectTypeDB::TypeInfo *ObjectTypeDB::_set_creation_func(const StringName &p_type, Object *(*p_func)()) {
	OBJTYPE_LOCK;
	TypeInfo *t = types.getptr(p_type);
	if (t)
		t->creation_func = p_func;
	return t;
}

// Picks the record to construct from; the caller must hold the mutex. A class that is enabled and
// has a creation function is used as it is, even if it has an alias. Otherwise an alias decides
// alone, so one that names an unregistered class gives null. Without an alias the class's own
// record comes back, possibly disabled or without a creation function, for the caller to check.
ObjectTypeDB::TypeInfo *ObjectTypeDB::_resolve_for_instance(const StringName &p_type) {
	TypeInfo *ti = types.getptr(p_type);
	if (!ti || ti->disabled || !ti->creation_func) {
		if (const StringName *fallback = compat_types.getptr(p_type))
			ti = types.getptr(*fallback);
	}
	return ti;
}

namespace {
/* What instance reads of a record under the mutex, checked after it is released. */
struct InstanceCandidate {
	StringName name;
	bool disabled = false;
	Object *(*creation_func)() = nullptr;
};
} // namespace

Object *ObjectTypeDB::instance(const StringName &p_type) {
	InstanceCandidate candidate;
	// Stays null when no record was found, which the first check below tells apart from a record
	// that cannot be used.
	const InstanceCandidate *ti = nullptr;
	{
		OBJTYPE_LOCK;
		if (TypeInfo *record = _resolve_for_instance(p_type)) {
			candidate.disabled = record->disabled;
			candidate.creation_func = record->creation_func;
			ti = &candidate;
		}
	}
	// These checks wait until the mutex is released because a failing one reports, and reporting
	// takes the global lock.
	ERR_FAIL_COND_V(!ti, NULL);
	ERR_FAIL_COND_V(ti->disabled, NULL);
	ERR_FAIL_COND_V(!ti->creation_func, NULL);
	// Unlocked: constructing and post-initialising may use the database.
	return ti->creation_func();
}

// As above, but the class must also derive from p_base, or be it; otherwise null is returned
// before anything is constructed.
Object *ObjectTypeDB::instance(const StringName &p_type, const StringName &p_base) {
	InstanceCandidate candidate;
	const InstanceCandidate *ti = nullptr;
	{
		OBJTYPE_LOCK;
		if (TypeInfo *record = _resolve_for_instance(p_type)) {
			candidate.name = record->name;
			candidate.disabled = record->disabled;
			candidate.creation_func = record->creation_func;
			ti = &candidate;
		}
	}
	ERR_FAIL_COND_V(!ti, NULL);
	// Tests the resolved class, not the requested one: if A is unregistered and aliased to B, it
	// is B that has to derive from p_base.
	ERR_FAIL_COND_V(!is_type(ti->name,p_base), NULL);
	ERR_FAIL_COND_V(ti->disabled, NULL);
	ERR_FAIL_COND_V(!ti->creation_func, NULL);
	return ti->creation_func();
}

// Answers for the class itself and ignores aliases: a disabled class with a usable alias gives
// false here, although instance would create the alias.
bool ObjectTypeDB::can_instance(const StringName &p_type) {
	TypeInfo *ti;
	bool can = false;
	{
		OBJTYPE_LOCK;
		ti = types.getptr(p_type);
		if (ti)
			can = !ti->disabled && ti->creation_func != nullptr;
	}
	// Outside the block the pointer serves for this null test alone; the flags were read under the
	// mutex.
	ERR_FAIL_COND_V(!ti, false);
	return can;
}

bool ObjectTypeDB::type_exists(const StringName &p_type) {
	OBJTYPE_LOCK;
	return types.has(p_type);
}

// Gives the name of the class that instance would turn to, or an empty name if there is none. The
// class may still be disabled or lack a creation function, as neither is checked here.
StringName ObjectTypeDB::resolve_type(const StringName &p_type) {
	OBJTYPE_LOCK;
	const TypeInfo *ti = _resolve_for_instance(p_type);
	return ti ? ti->name : StringName();
}

// An empty result means either a root class or an unknown one; the unknown one is also reported.
StringName ObjectTypeDB::type_inherits_from(const StringName &p_type) {
	TypeInfo *ti;
	{
		OBJTYPE_LOCK;
		ti = types.getptr(p_type);
	}
	ERR_FAIL_COND_V(!ti, "");
	return ti->inherits; // set once, at registration
}

// Walks from p_type up to the root, whose empty parent name ends the loop. A class counts as its
// own type, and since names are compared before the lookup, this holds even for an unregistered
// name.
bool ObjectTypeDB::is_type(const StringName &p_type, const StringName &p_inherits) {
	StringName missing;
	{
		OBJTYPE_LOCK;
		// Follows the parent names, not the links: a parent whose registration
		// failed is still passed through.
		const StringName *name = &p_type;
		while (*name) {
			if (*name == p_inherits)
				return true;
			TypeInfo *ti = types.getptr(*name);
			if (!ti) {
				// Copied out so that the report can be made after the mutex is released.
				missing = *name;
				break;
			}
			name = &ti->inherits;
		}
	}
	if (missing)
		type_inherits_from(missing); // reports the class the walk stopped at
	return false;
}

// Lists the direct and indirect subclasses, without p_type itself. The names are copied first
// because is_type may report, which must not happen while this method holds the mutex.
void ObjectTypeDB::get_inheriters_from(const StringName &p_type, List<StringName> *p_types) {
	List<StringName> names;
	{
		OBJTYPE_LOCK;
		types.get_key_list(&names);
	}
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		if (E->get() != p_type && is_type(E->get(), p_type))
			p_types->push_back(E->get());
	}
}

void ObjectTypeDB::get_type_list(List<StringName> *p_types) {
	OBJTYPE_LOCK;
	for (const StringName *k = types.next(nullptr); k; k = types.next(k))
		p_types->push_back(*k);
	// Sorts the caller's whole list, so entries that were in it before the call are reordered too.
	p_types->sort();
}

StringName ObjectTypeDB::get_category(const StringName &p_node) {
	OBJTYPE_REPORTING_LOCK;
	ERR_FAIL_COND_V(!types.has(p_node), StringName());
	return StringName();
}

void ObjectTypeDB::set_current_api(APIType p_api) {
	OBJTYPE_LOCK;
	current_api = p_api;
}

ObjectTypeDB::APIType ObjectTypeDB::get_current_api() {
	OBJTYPE_LOCK;
	return current_api;
}

ObjectTypeDB::APIType ObjectTypeDB::get_api_type(const StringName &p_type) {
	TypeInfo *ti;
	{
		OBJTYPE_LOCK;
		ti = types.getptr(p_type);
	}
	ERR_FAIL_COND_V(!ti, API_NONE);
	return ti->api; // set once, at registration
}

uint64_t ObjectTypeDB::get_api_hash(APIType p_api) {
	(void)p_api;
	return 0; // no level's API is hashed
}

// Neither name is checked, so the fallback may be registered later. A second call for the same
// name replaces the first.
void ObjectTypeDB::add_compatibility_type(const StringName &p_type, const StringName &p_fallback) {
	OBJTYPE_LOCK;
	compat_types.set(p_type, p_fallback);
}

// Affects this one class, not those derived from it. A disabled class stays registered:
// type_exists, is_type and the lookup of its members still work, but get_method_list leaves out
// its methods.
void ObjectTypeDB::set_type_enabled(StringName p_type, bool p_enable) {
	OBJTYPE_REPORTING_LOCK;
	ERR_FAIL_COND(!types.has(p_type));
	types.getptr(p_type)->disabled = !p_enable;
}

bool ObjectTypeDB::is_type_enabled(StringName p_type) {
	TypeInfo *ti;
	bool enabled = false;
	{
		OBJTYPE_LOCK;
		ti = types.getptr(p_type);
		// Unlike instance, a disabled class that can be created is not mapped to its alias.
		if (!ti || !ti->creation_func) {
			// Without an alias ti keeps the class's own record, so an enabled class that has no
			// creation function still counts as enabled.
			if (const StringName *fallback = compat_types.getptr(p_type))
				ti = types.getptr(*fallback);
		}
		if (ti)
			enabled = !ti->disabled;
	}
	ERR_FAIL_COND_V(!ti, false);
	return enabled;
}

void ObjectTypeDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_type) {
	OBJTYPE_LOCK;
	if (resource_base_extensions.has(p_extension))
		return; // the first class to claim an extension keeps it
	resource_base_extensions.set(p_extension, p_type);
}

// Frees the extension for another class to claim; until then a new claim is ignored.
void ObjectTypeDB::remove_resource_base_extension(const StringName &p_extension) {
	OBJTYPE_LOCK;
	resource_base_extensions.erase(p_extension);
}

void ObjectTypeDB::get_resource_base_extensions(List<String> *p_extensions) {
	OBJTYPE_LOCK;
	for (const StringName *k = resource_base_extensions.next(nullptr); k; k = resource_base_extensions.next(k))
		p_extensions->push_back(*k);
}

bool ObjectTypeDB::is_resource_base_extension(const StringName &p_extension) {
	OBJTYPE_LOCK;
	return resource_base_extensions.has(p_extension);
}

// Collects the extensions whose owner is p_type or derives from it. The pairs are copied out
// first, since is_type may report and must run without the mutex held here.
void ObjectTypeDB::get_extensions_for_type(const StringName &p_type, List<String> *p_extensions) {
	List<StringName> extensions;
	List<StringName> owners;
	{
		OBJTYPE_LOCK;
		for (const StringName *k = resource_base_extensions.next(nullptr); k; k = resource_base_extensions.next(k)) {
			extensions.push_back(*k);
			owners.push_back(*resource_base_extensions.getptr(*k));
		}
	}
	// Both lists were filled in the same loop and have equal lengths, so O is valid whenever E is.
	const List<StringName>::Element *O = owners.front();
	for (const List<StringName>::Element *E = extensions.front(); E; E = E->next(), O = O->next()) {
		if (is_type(O->get(), p_type))
			p_extensions->push_back(E->get());
	}
}

/* Methods. */

MethodBind *ObjectTypeDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_text, const Variant **p_defs, int p_defcount) {
	// The name first, unlocked: a plain name is the static text itself.
	StringName mdname;
	// A colon ends the method name and the rest of the text is dropped: "get_node:Node" is bound
	// as "get_node".
	if (p_text && strchr(p_text, ':')) {
		const char *colon = strchr(p_text, ':');
		mdname = String::utf8(p_text, colon - p_text);
	} else if (p_text) {
		mdname = _scs_create(p_text);
	}

	OBJTYPE_REPORTING_LOCK;
	ERR_FAIL_COND_V(!p_bind, NULL);
	p_bind->set_name(mdname);

	String instance_type = p_bind->get_instance_type();
	// Converting the class name to a StringName may make a new name, which takes the global lock;
	// the reporting lock already holds it in the right order.
	TypeInfo *type = types.getptr(instance_type);
	if (!type) {
		ERR_PRINTS("Couldn't bind method '" + String(mdname) + "' for instance: " + instance_type);
		// The binding belongs to the database from the call on, so a failed registration frees it
		// and the caller must not touch it after a null result.
		memdelete(p_bind);
		ERR_FAIL_COND_V(!type, NULL);
	}

	if (type->method_map.has(mdname)) {
		memdelete(p_bind);
		// overloading not supported
		ERR_FAIL_V(NULL);
	}
	// The binding is in the map before its defaults and flags are set, but the mutex is held until
	// the return, so get_method on another thread cannot hand it out half set up.
	type->method_map[mdname] = p_bind;

	// Stored reversed: entry 0 is the default of the last argument.
	Vector<Variant> defvals;
	if (p_defcount > 0 && defvals.resize(p_defcount) == OK) {
		Variant *w = defvals.ptr();
		// With defaults {a, b} for the last two arguments, w[0] gets p_defs[1], which is b, and
		// w[1] gets a. Stored this way, a missing argument finds its default by its distance from
		// the end.
		for (int i = 0; i < p_defcount; i++)
			w[i] = *p_defs[p_defcount - i - 1];
	}
	p_bind->set_default_arguments(defvals);
	p_bind->set_hint_flags(p_flags);
	return p_bind;
}

// Registers an already built binding under the same rules as bind_methodfi: the name is cut at a
// colon, and a failure frees the binding and returns null. All names are made before the mutex is
// taken, so the plain lock is enough.
MethodBind *ObjectTypeDB::_register_vararg(MethodBind *p_bind, const StringName &p_name, const Vector<Variant> &p_default_args) {
	StringName mdname = p_name;
	String text = p_name;
	int colon = text.find(":");
	if (colon != -1)
		mdname = text.substr(0, colon);
	p_bind->set_name(mdname);
	p_bind->set_default_arguments(p_default_args);

	StringName instance_type = p_bind->get_instance_type();
	TypeInfo *type;
	{
		OBJTYPE_LOCK;
		type = types.getptr(instance_type);
		// Check and insertion share one hold of the mutex, so two threads cannot both add the same
		// name.
		if (type && !type->method_map.has(mdname)) {
			type->method_map[mdname] = p_bind;
			return p_bind;
		}
	}
	// Reached for an unknown class or a name already bound. Freeing and reporting come after the
	// block, with the mutex released.
	memdelete(p_bind);
	ERR_FAIL_COND_V(!type, NULL);
	ERR_FAIL_V(NULL);
}

// The search starts at the class itself, so a binding in a derived class hides one of the same
// name in a parent. The pointer still belongs to the database and dies in cleanup.
MethodBind *ObjectTypeDB::get_method(StringName p_type, StringName p_method) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (MethodBind *const *method = ti->method_map.getptr(p_method))
			return *method;
	}
	return nullptr;
}

bool ObjectTypeDB::has_method(StringName p_type, StringName p_method, bool p_no_inheritance) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (ti->method_map.has(p_method))
			return true;
		// Tested after the class's own map, so the flag limits the search to p_type instead of
		// skipping it.
		if (p_no_inheritance)
			break;
	}
	return false;
}

void ObjectTypeDB::get_method_list(StringName p_type, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		// A disabled class hides its own methods only; the walk goes on to its parents.
		if (!ti->disabled) {
			for (const StringName *k = ti->method_map.next(nullptr); k; k = ti->method_map.next(k)) {
				MethodInfo minfo;
				// The name is the only field filled in. A method bound again in a derived class is
				// listed once for each class that binds it.
				minfo.name = (*ti->method_map.getptr(*k))->get_name();
				p_methods->push_back(minfo);
			}
		}
		if (p_no_inheritance)
			break;
	}
}

void ObjectTypeDB::set_method_flags(StringName p_type, StringName p_method, int p_flags) {
	OBJTYPE_REPORTING_LOCK;
	TypeInfo *check = types.getptr(p_type);
	ERR_FAIL_COND(!check);
	// Looks at the class's own map, so an inherited method is refused. Without this check the
	// indexing below would insert a null binding.
	ERR_FAIL_COND(!check->method_map.has(p_method));
	check->method_map[p_method]->set_hint_flags(p_flags);
}

void ObjectTypeDB::add_virtual_method(const StringName &p_type, const MethodInfo &p_method, bool p_virtual) {
	(void)p_method;
	(void)p_virtual;
	OBJTYPE_REPORTING_LOCK;
	ERR_FAIL_COND(!types.has(p_type));
}

void ObjectTypeDB::get_virtual_methods(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	(void)p_methods;
	(void)p_no_inheritance;
	OBJTYPE_REPORTING_LOCK;
	ERR_FAIL_COND(!types.has(p_type));
}

/* Integer constants. */

void ObjectTypeDB::bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant) {
	OBJTYPE_REPORTING_LOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	if (type->constant_map.has(p_name))
		ERR_FAIL();
	type->constant_map[p_name] = p_constant;
}

// Zero is also a valid constant, so a caller that must tell it from a missing one has to pass
// r_success. An unknown class counts as missing, without a report.
int ObjectTypeDB::get_integer_constant(const StringName &p_type, const StringName &p_name, bool *r_success) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (const int *constant = ti->constant_map.getptr(p_name)) {
			if (r_success)
				*r_success = true;
			return *constant;
		}
	}
	if (r_success)
		*r_success = false;
	return 0;
}

void ObjectTypeDB::get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		for (const StringName *k = ti->constant_map.next(nullptr); k; k = ti->constant_map.next(k))
			p_constants->push_back(*k);
		if (p_no_inheritance)
			break;
	}
}

/* Signals. */

void ObjectTypeDB::add_signal(StringName p_type, const MethodInfo &p_signal) {
	OBJTYPE_REPORTING_LOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	// A signal added again under the same name replaces the earlier description, where methods and
	// constants refuse a duplicate.
	type->signal_map[p_signal.name] = p_signal;
}

bool ObjectTypeDB::has_signal(StringName p_type, StringName p_signal) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (ti->signal_map.has(p_signal))
			return true;
	}
	return false;
}

// The description is copied to r_signal under the mutex; with a null r_signal this only tests for
// the signal. On false r_signal is untouched.
bool ObjectTypeDB::get_signal(StringName p_type, StringName p_signal, MethodInfo *r_signal) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (const MethodInfo *signal = ti->signal_map.getptr(p_signal)) {
			if (r_signal)
				*r_signal = *signal;
			return true;
		}
	}
	return false;
}

// Unlike has_signal, this reports an unknown class, hence the reporting lock.
void ObjectTypeDB::get_signal_list(StringName p_type, List<MethodInfo> *p_signals, bool p_no_inheritance) {
	OBJTYPE_REPORTING_LOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	for (TypeInfo *ti = type; ti; ti = ti->inherits_ptr) {
		for (const StringName *k = ti->signal_map.next(nullptr); k; k = ti->signal_map.next(k))
			p_signals->push_back(*ti->signal_map.getptr(*k));
		if (p_no_inheritance)
			break;
	}
}

/* Properties. */

void ObjectTypeDB::add_property(StringName p_type, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index) {
	OBJTYPE_REPORTING_LOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);

	// A name no binding has leaves the pointer null: the property is then
	// served by a call by name.
	MethodBind *mb_set = p_setter ? get_method(p_type, p_setter) : nullptr;
	// Both lookups also search the parents and are made once, here: a method bound after the
	// property is not picked up, and the property keeps using calls by name.
	MethodBind *mb_get = p_getter ? get_method(p_type, p_getter) : nullptr;

	type->property_list.push_back(p_pinfo);

	PropertySetGet psg;
	// A negative index means the accessors take none. From zero up it is passed as their first
	// argument, so one setter and getter pair can serve several properties.
	psg.index = p_index;
	psg.setter = p_setter;
	psg.getter = p_getter;
	psg.setter_bind = mb_set;
	psg.getter_bind = mb_get;
	psg.type = p_pinfo.type;
	type->property_setget[p_pinfo.name] = psg;
}

void ObjectTypeDB::get_property_list(StringName p_type, List<PropertyInfo> *p_list, bool p_no_inheritance, const Object *p_validator) {
	List<PropertyInfo>::Element *first_new;
	{
		OBJTYPE_LOCK;
		// Marks where the caller's entries end, so that the validator later sees only those added
		// here. With two entries before and three added, it starts at the third; a list that was
		// empty starts at its front.
		List<PropertyInfo>::Element *last_old = p_list->back();
		for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
			for (const List<PropertyInfo>::Element *E = ti->property_list.front(); E; E = E->next())
				p_list->push_back(E->get());
			if (p_no_inheritance)
				break;
		}
		// Null when nothing was added, and the loop below then does not run.
		first_new = last_old ? last_old->next() : p_list->front();
	}
	// The validators are the objects' own code: they run on the copies, unlocked.
	if (p_validator) {
		for (List<PropertyInfo>::Element *E = first_new; E; E = E->next())
			p_validator->_validate_property(E->get());
	}
}

// Uses the record cached in the object and, without one, looks the class up by name. The result is
// null if that class is not registered.
const ObjectTypeDB::TypeInfo *ObjectTypeDB::_record_of(const Object *p_object) {
	if (likely(p_object->type_record != nullptr))
		return static_cast<const TypeInfo *>(p_object->type_record);
	StringName type = p_object->get_type_name(); // may make the name: before the mutex
	OBJTYPE_LOCK;
	return types.getptr(type);
}

// Finds the nearest declaration, so a derived class's property hides its parent's. The mutex is
// not held during the walk, so it relies on the records not changing meanwhile. The result points
// into the record and must not be freed.
const ObjectTypeDB::PropertySetGet *ObjectTypeDB::get_property_setget_of(const Object *p_object, const StringName &p_property) {
	for (const TypeInfo *ti = _record_of(p_object); ti; ti = ti->inherits_ptr) {
		if (const PropertySetGet *psg = ti->property_setget.getptr(p_property))
			return psg;
	}
	return nullptr;
}

// Calls the setter of a property already looked up, which lets a caller reuse the result of
// get_property_setget_of. The entry must come from the object's own class chain, because the bound
// call does not check the object.
void ObjectTypeDB::set_property_with(Object *p_object, const PropertySetGet &p_setget, const Variant &p_value, bool *r_valid) {
	if (!p_setget.setter) {
		if (r_valid)
			*r_valid = false;
		return; // read-only
	}

	Variant index = p_setget.index;
	const Variant *arg[2] = { &index, &p_value };
	// One array serves both forms: with index 3 the setter gets (3, value), argc 2; with index -1
	// the arguments start at the second slot and it gets (value), argc 1.
	const Variant **args = p_setget.index >= 0 ? arg : arg + 1;
	int argc = p_setget.index >= 0 ? 2 : 1;

	Variant::CallError ce;
	if (p_setget.setter_bind)
		p_setget.setter_bind->call_unchecked(p_object, args, argc, ce); // bound by the object's own chain
	else
		p_object->call(p_setget.setter, args, argc, ce);

	if (r_valid)
		*r_valid = ce.error == Variant::CallError::CALL_OK;
}

// The return value tells whether the property exists, and r_valid whether it was set. A read-only
// property gives true with r_valid false; an unknown one gives false and leaves r_valid untouched.
bool ObjectTypeDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
	const PropertySetGet *psg = get_property_setget_of(p_object, p_property);
	if (!psg)
		return false;
	set_property_with(p_object, *psg, p_value, r_valid);
	return true;
}

bool ObjectTypeDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	// Each class is searched for a property and then for a constant before its parent is tried, so
	// a constant in a derived class hides a parent's property of the same name.
	for (const TypeInfo *ti = _record_of(p_object); ti; ti = ti->inherits_ptr) {
		if (const PropertySetGet *psg = ti->property_setget.getptr(p_property)) {
			if (!psg->getter)
				return true; // write-only: the value is left as it was

			Variant::CallError ce;
			// An indexed getter is called by name with the index as its sole argument; the direct
			// binding is used for getters without an index.
			if (psg->index >= 0) {
				Variant index = psg->index;
				const Variant *arg[1] = { &index };
				r_value = p_object->call(psg->getter, arg, 1, ce);
			} else if (psg->getter_bind) {
				r_value = psg->getter_bind->call_unchecked(p_object, nullptr, 0, ce);
			} else {
				r_value = p_object->call(psg->getter, nullptr, 0, ce);
			}
			return true;
		}

		if (const int *constant = ti->constant_map.getptr(p_property)) {
			r_value = *constant;
			return true;
		}
	}
	return false;
}

// NIL can also be a declared type, so r_is_valid is what tells an untyped property from a missing
// one.
Variant::Type ObjectTypeDB::get_property_type(const StringName &p_type, const StringName &p_property, bool *r_is_valid) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (const PropertySetGet *psg = ti->property_setget.getptr(p_property)) {
			if (r_is_valid)
				*r_is_valid = true;
			return psg->type;
		}
	}
	if (r_is_valid)
		*r_is_valid = false;
	return Variant::NIL;
}

bool ObjectTypeDB::get_setter_and_type_for_property(const StringName &p_type, const StringName &p_property, StringName &r_class, StringName &r_setter) {
	OBJTYPE_LOCK;
	for (TypeInfo *ti = types.getptr(p_type); ti; ti = ti->inherits_ptr) {
		if (const PropertySetGet *psg = ti->property_setget.getptr(p_property)) {
			// This is the class that declares the property, which may be a parent of p_type. The
			// setter is empty for a read-only property, and the result is still true.
			r_class = ti->name;
			r_setter = psg->setter;
			return true;
		}
	}
	return false;
}
