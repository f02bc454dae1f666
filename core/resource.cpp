/* Resources, their cache and their import records. Every change of the cache
 * happens under the cache's lock, taken by the resource whose path changes
 * or which is destroyed; a resource removes only an entry that names itself,
 * so a resource that lost its path to a take-over cannot remove its
 * successor's entry. A resource whose count reached 0 is being freed: the
 * lookups pass it by and a new holder may take its path. */
#include "core/resource.h"

#include "core/core_string_names.h"
#include "core/io/resource_loader.h"

/* ------------------------------------------------------- import metadata */

void ResourceImportMetadata::add_source(const String &p_path, const String &p_md5) {
	Source s;
	s.path = p_path;
	s.md5 = p_md5;
	// Appended without a search for the same path, so a source added twice takes two indexes.
	sources.push_back(s);
}

String ResourceImportMetadata::get_source_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].path;
}

String ResourceImportMetadata::get_source_md5(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].md5;
}

void ResourceImportMetadata::set_source_md5(int p_idx, const String &p_md5) {
	ERR_FAIL_INDEX(p_idx, sources.size());
	sources[p_idx].md5 = p_md5;
}

void ResourceImportMetadata::remove_source(int p_idx) {
	ERR_FAIL_INDEX(p_idx, sources.size());
	// Later sources move down by one: after remove_source(0), the source that was at 1 is at 0. A
	// caller removing several should go from the highest index down.
	sources.remove(p_idx);
}

void ResourceImportMetadata::set_option(const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		options.erase(p_key);
		return;
	}
	// Both refusals come before the assignment, so a refused value leaves the option's earlier
	// value in place.
	ERR_FAIL_COND(p_value.get_type() == Variant::OBJECT);
	ERR_FAIL_COND(p_value.get_type() == Variant::_RID);
	options[p_key] = p_value;
}

Variant ResourceImportMetadata::get_option(const String &p_key) const {
	// An unknown name is reported as an error and read as NIL; has_option asks without the error.
	// The test also keeps the find below from yielding a null element.
	ERR_FAIL_COND_V(!options.has(p_key), Variant());
	return options.find(p_key)->get();
}

void ResourceImportMetadata::get_options(List<String> *r_options) const {
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		r_options->push_back(E->key());
}

DVector<String> ResourceImportMetadata::_get_options() const {
	DVector<String> names;
	// Sized once up front, so the loop fills exactly options.size() slots; if the memory cannot be
	// had, the caller gets an empty array.
	if (names.resize(options.size()) != OK)
		return DVector<String>();
	DVector<String>::Write w = names.write();
	int i = 0;
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		w[i++] = E->key();
	return names;
}

void ResourceImportMetadata::_bind_methods() {
	ObjectTypeDB::bind_method("set_editor", &ResourceImportMetadata::set_editor);
	ObjectTypeDB::bind_method("get_editor", &ResourceImportMetadata::get_editor);
	ObjectTypeDB::bind_method("add_source", &ResourceImportMetadata::add_source, Variant(""));
	ObjectTypeDB::bind_method("get_source_path", &ResourceImportMetadata::get_source_path);
	ObjectTypeDB::bind_method("get_source_md5", &ResourceImportMetadata::get_source_md5);
	ObjectTypeDB::bind_method("set_source_md5", &ResourceImportMetadata::set_source_md5);
	ObjectTypeDB::bind_method("remove_source", &ResourceImportMetadata::remove_source);
	ObjectTypeDB::bind_method("get_source_count", &ResourceImportMetadata::get_source_count);
	ObjectTypeDB::bind_method("set_option", &ResourceImportMetadata::set_option);
	ObjectTypeDB::bind_method("get_option", &ResourceImportMetadata::get_option);
	// Scripts get the array-returning variant under the public name, because a List pointer cannot
	// be passed from a script.
	ObjectTypeDB::bind_method("get_options", &ResourceImportMetadata::_get_options);
}

/* -------------------------------------------------------------- resource */

void Resource::_bind_methods() {
	ObjectTypeDB::bind_method("set_path", &Resource::_set_path);
	ObjectTypeDB::bind_method("take_over_path", &Resource::_take_over_path);
	ObjectTypeDB::bind_method("get_path", &Resource::get_path);
	ObjectTypeDB::bind_method("set_name", &Resource::set_name);
	ObjectTypeDB::bind_method("get_name", &Resource::get_name);
	ObjectTypeDB::bind_method("get_rid", &Resource::get_rid);
	ObjectTypeDB::bind_method("set_import_metadata", &Resource::set_import_metadata);
	ObjectTypeDB::bind_method("get_import_metadata", &Resource::get_import_metadata);
	ObjectTypeDB::bind_method("duplicate", &Resource::duplicate, Variant(false));
	ObjectTypeDB::add_signal("Resource", MethodInfo("changed"));
	// The path is shown in the editor but carries no storage flag, so _duplicate, which copies
	// only stored properties, leaves the copy without a path.
	ObjectTypeDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ObjectTypeDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_name", "get_name");
}

void Resource::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("res", "Resource");
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	{
		RWLockWrite guard(ResourceCache::lock);
		if (path == p_path)
			return;

		// The collision is decided before anything changes: a refused call
		// leaves this resource's path and entry as they were.
		Resource **held = p_path == "" ? nullptr : ResourceCache::resources.getptr(p_path);
		// A holder whose count is 0 does not block the path. Its entry is overwritten below, and
		// its destructor then finds an entry that is not its own and leaves it.
		if (held && *held != this && (*held)->reference_get_count() > 0) {
			if (!p_take_over) {
				// The entry was just found, so the condition holds and the macro reports it and
				// returns. It asks the map itself, since ResourceCache::has would take the lock
				// already held here.
				ERR_FAIL_COND(ResourceCache::resources.has( p_path ));
			}
			(*held)->name = String();
			(*held)->path = String();
		}

		if (path != "") {
			Resource **mine = ResourceCache::resources.getptr(path);
			if (mine && *mine == this)
				ResourceCache::resources.erase(path);
		}
		path = p_path;
		if (path != "")
			ResourceCache::resources[path] = this;
	}
	// Called after the guard's block has ended, so an override may use the cache without waiting
	// on its own lock. Setting the same path again, or a refused path, does not get here.
	_resource_path_changed();
}

void Resource::emit_changed() {
	// Needs the CoreStringNames singleton, so it works only between register_core_types and
	// unregister_core_types.
	emit_signal(CoreStringNames::get_singleton()->changed);
}

void Resource::register_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	// The id is kept and not the pointer, so an owner freed without unregistering leaves an id
	// that no longer resolves instead of a dangling pointer. Registering twice keeps one entry,
	// and a single unregister removes it.
	owners.insert(p_owner->get_instance_ID());
}

void Resource::unregister_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	owners.erase(p_owner->get_instance_ID());
}

void Resource::notify_change_to_owners() {
	// An owner may register or unregister owners while it is told.
	Vector<uint32_t> ids;
	for (const Set<uint32_t>::Element *E = owners.front(); E; E = E->next())
		ids.push_back(E->get());

	// Since the loop runs over the copy, an owner unregistered by an earlier call is still told,
	// and one registered meanwhile waits for the next change.
	for (int i = 0; i < ids.size(); i++) {
		Object *obj = ObjectDB::get_instance(ids[i]);
		// A dead owner is reported and skipped; its id stays in the set.
		ERR_CONTINUE(!obj);
		// The temporary handle needs the resource to be held by another handle already. Otherwise
		// it would be the first and also the last, and would delete the resource when it ends.
		obj->call("resource_changed", RES(this));
	}
}

Ref<Resource> Resource::_duplicate(bool p_subresources, Map<const Resource *, Ref<Resource>> &r_copies, int p_depth) const {
	List<PropertyInfo> plist;
	get_property_list(&plist);

	// Made by class name, so the copy has the class of the actual object and not just Resource. An
	// object that turns out not to be a resource is deleted before the failure is reported.
	Object *made = ObjectTypeDB::instance(get_type());
	Resource *r = made ? made->cast_to<Resource>() : nullptr;
	if (made && !r)
		memdelete(made);
	ERR_FAIL_COND_V(!r, Ref<Resource>());

	Ref<Resource> res(r);
	// Recorded before any property is copied. With A holding B and B holding A, copying B finds
	// A's unfinished copy here and uses it, where it would otherwise recurse without end.
	r_copies[this] = res;

	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		Variant p = get(E->get().name);
		if (p_subresources && p.get_type() == Variant::OBJECT) {
			// Empty when the object is not a resource; the copy then shares that object with the
			// original.
			Ref<Resource> sr = p;
			if (sr.is_valid()) {
				const Map<const Resource *, Ref<Resource>>::Element *C = r_copies.find(sr.ptr());
				if (C)
					p = C->get();
				else if (p_depth < MAX_NESTING_DEPTH)
					p = sr->_duplicate(true, r_copies, p_depth + 1);
				else
					ERR_PRINT("Sub-resources nested too deeply to duplicate: the deepest are shared.");
			}
		}
		r->set(E->get().name, p);
	}
	return res;
}

Ref<Resource> Resource::duplicate(bool p_subresources) const {
	// One map serves the whole recursion and ends with it, so two calls of duplicate give
	// unrelated copies.
	Map<const Resource *, Ref<Resource>> copies;
	return _duplicate(p_subresources, copies, 0);
}

void Resource::reload_from_file() {
	String file = get_path();
	if (!file.is_resource_file())
		return;

	// The last argument asks for a load that bypasses the cache. The cache entry for this path
	// names this very object, and copying it onto itself would change nothing.
	Ref<Resource> s = ResourceLoader::load(file, get_type(), true);
	// A failed load leaves every property as it was.
	if (s.is_null())
		return;

	List<PropertyInfo> pi;
	s->get_property_list(&pi);
	for (const List<PropertyInfo>::Element *E = pi.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		if (E->get().name == "resource/path")
			continue; // the path stays this object's own
		set(E->get().name, s->get(E->get().name));
	}
}

Resource::~Resource() {
	{
		// The lookups read the count through the entry's pointer while they hold the lock. Waiting
		// for it here keeps the object's memory in place until they are done, and no later lookup
		// finds the entry.
		RWLockWrite guard(ResourceCache::lock);
		if (path != "") {
			Resource **mine = ResourceCache::resources.getptr(path);
			if (mine && *mine == this)
				ResourceCache::resources.erase(path);
		}
	}
	if (owners.size())
		WARN_PRINT("Resource is still owned");
}

/* ---------------------------------------------------------------- cache */

RWLock ResourceCache::lock;
HashMap<ResourceCache::PathKey, Resource *, ResourceCache::PathKeyHasher> ResourceCache::resources;

ResourceCache::PathKey::PathKey(const PathKey &p_key) {
	*this = p_key;
}

// Turns a key that points at a caller's text into one that owns its characters. With a four-byte
// CharType, a path of 12 characters takes 12 bytes, or 48 if one of them is above 255, and both
// fit inline; 13 such wide characters need 52 bytes and go to chars.
ResourceCache::PathKey &ResourceCache::PathKey::operator=(const PathKey &p_key) {
	if (this == &p_key)
		return *this;
	// The old block is dropped first because _chars() picks chars whenever it is not empty, and
	// would otherwise read the earlier path after a short one is stored inline.
	text = nullptr;
	chars = Vector<uint8_t>();
	if (!p_key.text) {
		hash = p_key.hash;
		length = p_key.length;
		wide = p_key.wide;
		if (p_key.chars.size())
			chars = p_key.chars;
		else
			memcpy(inline_chars, p_key.inline_chars, p_key._byte_count());
		return *this;
	}
	const String &t = *p_key.text;
	const CharType *c = t.c_str();
	hash = t.hash();
	length = t.length();
	wide = false;
	// Negative values are tested too, as CharType may be signed; the cast to a byte below would
	// lose them.
	for (int i = 0; i < length && !wide; i++)
		wide = c[i] < 0 || c[i] > 255;
	int bytes = _byte_count();
	uint8_t *b = inline_chars;
	if (bytes > INLINE_CHARS) {
		if (chars.resize(bytes) != OK) {
			length = -1; // matches nothing
			return *this;
		}
		b = chars.ptr();
	}
	if (wide) {
		memcpy(b, c, bytes);
	} else {
		for (int i = 0; i < length; i++)
			b[i] = (uint8_t)c[i];
	}
	return *this;
}

bool ResourceCache::PathKey::matches(const String &p_text) const {
	// Equal lengths are settled first, so the comparisons below stay within both texts.
	if (p_text.length() != length)
		return false;
	if (length == 0)
		return true;
	const CharType *c = p_text.c_str();
	const uint8_t *b = _chars();
	if (wide)
		return memcmp(c, b, length * sizeof(CharType)) == 0;
	// Branch-free, so that the widening compare runs in vector registers.
	uint32_t diff = 0;
	// Equal characters give 0, and any difference leaves a bit set in diff: 97 against 98 gives 3.
	// The stored byte is widened, not the text narrowed, so 0x161 against 0x61 gives 0x100 and
	// does not match.
	for (int i = 0; i < length; i++)
		diff |= (uint32_t)c[i] ^ (uint32_t)b[i];
	return diff == 0;
}

void ResourceCache::clear() {
	int left;
	{
		RWLockWrite guard(lock);
		// Counted before the table is emptied, and reported after the lock is released. A resource
		// destroyed later finds no entry and removes nothing.
		left = resources.size();
		resources.clear();
	}
	if (left)
		ERR_PRINT("Resources Still in use at Exit!");
}

void ResourceCache::reload_externals() {
	// Nothing is reloaded here; the step is kept as a point where the
	// cache is briefly held.
	RWLockRead guard(lock);
}

bool ResourceCache::has(const String &p_path) {
	RWLockRead guard(lock);
	// The key made from p_path only points at it, so a lookup copies no characters. The answer can
	// be out of date once the lock is released; a caller who needs the resource should call get
	// and keep the handle.
	Resource *const *r = resources.getptr(p_path);
	return r && (*r)->reference_get_count() > 0;
}

Ref<Resource> ResourceCache::get(const String &p_path) {
	// The handle is made in place while the entry is held: one count taken,
	// none dropped under the lock. It stays null for a resource being freed.
	lock.read_lock();
	Resource *const *r = resources.getptr(p_path);
	Ref<Resource> res(r ? *r : nullptr);
	lock.read_unlock();
	return res;
}

void ResourceCache::dump(const char *p_file, bool p_short) {
	(void)p_file;
	(void)p_short;
}

void ResourceCache::get_cached_resources(List<Ref<Resource>> *p_resources) {
	// The handles are taken while the entries are held and handed over
	// after the lock is let go, so no handle is dropped under it.
	Vector<Ref<Resource>> found;
	{
		RWLockRead guard(lock);
		// Sized under the same lock as the walk below, so there is one slot for each entry. On
		// failure p_resources is left untouched.
		if (found.resize(resources.size()) != OK)
			return;
		int i = 0;
		for (const PathKey *K = resources.next(nullptr); K; K = resources.next(K))
			found.ptr()[i++] = Ref<Resource>(*resources.getptr(*K));
	}
	// Entries of resources being freed gave empty handles and are passed over. When found ends, it
	// may drop a last count; the destructor then takes the write lock, which would deadlock if the
	// read lock were still held.
	for (int i = 0; i < found.size(); i++) {
		if (found[i].is_valid())
			p_resources->push_back(found[i]);
	}
}

int ResourceCache::get_cached_resource_count() {
	RWLockRead guard(lock);
	// Counts entries, including those of resources being freed, so it can exceed what
	// get_cached_resources returns.
	return resources.size();
}
