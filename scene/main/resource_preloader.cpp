/* The preloader's entries and their stored form. */
#include "scene/main/resource_preloader.h"

#include <algorithm>
#include <vector>

#include "core/object_type_db.h"

// Replaces the whole map from a two-element array: names first, then resources, paired by index.
// The map is cleared before the checks, so malformed data leaves the preloader empty instead of
// keeping the old entries.
void ResourcePreloader::_set_resources(const Array &p_data) {
	resources.clear();

	ERR_FAIL_COND(p_data.size()!=2);
	StringArray names = p_data[0];
	Array resdata = p_data[1];

	ERR_FAIL_COND(names.size()!=resdata.size());

	StringArray::Read r = names.read();
	for (int i = 0; i < resdata.size(); i++) {
		RefPtr ref = resdata[i];
		RES resource = ref;
		// A null or non-resource element is reported and skipped, so the map holds valid resources
		// only and the rest still load.
		ERR_CONTINUE(!resource.is_valid());
		// A name repeated in the data overwrites the earlier entry; the numbering of add_resource
		// does not apply here.
		resources[r[i]] = resource;
	}
}

/* In String order, which holds names that differ only past a NUL alike:
 * those by their whole text, so that none is lost. */
static bool _stored_before(const String &p_a, const String &p_b) {
	if (p_a < p_b || p_b < p_a)
		return p_a < p_b;
	// Length counts here: "a" sorts before "a", NUL, "b".
	return std::lexicographical_compare(p_a.ptr(), p_a.ptr() + p_a.length(), p_b.ptr(), p_b.ptr() + p_b.length());
}

// Sorting by text makes the stored order independent of StringName identity, so equal contents
// give equally ordered arrays.
Array ResourcePreloader::_get_resources() const {
	std::vector<String> sorted_names;
	for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next())
		sorted_names.push_back(E->key());
	std::sort(sorted_names.begin(), sorted_names.end(), _stored_before);

	StringArray names;
	Array arr;
	names.resize(resources.size());
	arr.resize(resources.size());
	{
		// The inner block ends the write access before names is copied into the result.
		StringArray::Write w = names.write();
		int i = 0;
		for (const String &name : sorted_names) {
			w[i] = name;
			arr[i] = resources[name];
			i++;
		}
	}

	Array res;
	res.push_back(names);
	res.push_back(arr);
	return res;
}

void ResourcePreloader::add_resource(const StringName &p_name, const RES &p_resource) {
	ERR_FAIL_COND(p_resource.is_null());
	if (!resources.has(p_name)) {
		resources[p_name] = p_resource;
		return;
	}
	String base = p_name;
	StringName name;
	// With "a" and "a 2" taken, another "a" becomes "a 3". The suffix goes on the full name given,
	// so a second "a 2" becomes "a 2 2".
	for (int n = 2;; n++) {
		name = base + " " + itos(n);
		if (!resources.has(name))
			break;
	}
	// The name is free now, so this call inserts at once and goes no deeper.
	add_resource(name, p_resource);
}

void ResourcePreloader::remove_resource(const StringName &p_name) {
	ERR_FAIL_COND(!resources.has(p_name));
	resources.erase(p_name);
}

void ResourcePreloader::rename_resource(const StringName &p_from_name, const StringName &p_to_name) {
	ERR_FAIL_COND(!resources.has(p_from_name));
	// This reference keeps the resource alive while it is out of the map.
	RES res = resources[p_from_name];
	// Erasing first frees the old name, so renaming "a" to "a" gives "a" again and not "a 2".
	resources.erase(p_from_name);
	add_resource(p_to_name, res);
}

bool ResourcePreloader::has_resource(const StringName &p_name) const {
	return resources.has(p_name);
}

RES ResourcePreloader::get_resource(const StringName &p_name) const {
	// An unknown name reports an error and gives a null reference.
	ERR_FAIL_COND_V(!resources.has(p_name), RES());
	return resources[p_name];
}

StringArray ResourcePreloader::_get_resource_list() const {
	StringArray res;
	res.resize(resources.size());
	StringArray::Write w = res.write();
	int i = 0;
	for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next())
		w[i++] = E->key();
	return res;
}

// Appends in map order, without clearing what the list already holds.
void ResourcePreloader::get_resource_list(List<StringName> *p_list) const {
	for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next())
		p_list->push_back(E->key());
}

void ResourcePreloader::_bind_methods() {
	ObjectTypeDB::bind_method("_set_resources", &ResourcePreloader::_set_resources);
	ObjectTypeDB::bind_method("_get_resources", &ResourcePreloader::_get_resources);

	ObjectTypeDB::bind_method("add_resource", &ResourcePreloader::add_resource);
	ObjectTypeDB::bind_method("remove_resource", &ResourcePreloader::remove_resource);
	ObjectTypeDB::bind_method("rename_resource", &ResourcePreloader::rename_resource);
	ObjectTypeDB::bind_method("has_resource", &ResourcePreloader::has_resource);
	ObjectTypeDB::bind_method("get_resource", &ResourcePreloader::get_resource);
	// Scripts get the array form under the public name, as they cannot pass a List pointer.
	ObjectTypeDB::bind_method("get_resource_list", &ResourcePreloader::_get_resource_list);

	ObjectTypeDB::add_property("ResourcePreloader", PropertyInfo(Variant::ARRAY, "resources", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_resources", "_get_resources");
}
