/* The preloader's entries and their stored form. */
#include "scene/main/resource_preloader.h"

#include "core/object_type_db.h"
#include "core/set.h"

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
		ERR_CONTINUE(!resource.is_valid());
		resources[r[i]] = resource;
	}
}

Array ResourcePreloader::_get_resources() const {
	Set<String> sorted_names;
	for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next())
		sorted_names.insert(E->key());

	StringArray names;
	Array arr;
	names.resize(resources.size());
	arr.resize(resources.size());
	{
		StringArray::Write w = names.write();
		int i = 0;
		for (const Set<String>::Element *E = sorted_names.front(); E; E = E->next()) {
			w[i] = E->get();
			arr[i] = resources[E->get()];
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
	for (int n = 2;; n++) {
		name = base + " " + itos(n);
		if (!resources.has(name))
			break;
	}
	add_resource(name, p_resource);
}

void ResourcePreloader::remove_resource(const StringName &p_name) {
	ERR_FAIL_COND(!resources.has(p_name));
	resources.erase(p_name);
}

void ResourcePreloader::rename_resource(const StringName &p_from_name, const StringName &p_to_name) {
	ERR_FAIL_COND(!resources.has(p_from_name));
	RES res = resources[p_from_name];
	resources.erase(p_from_name);
	add_resource(p_to_name, res);
}

bool ResourcePreloader::has_resource(const StringName &p_name) const {
	return resources.has(p_name);
}

RES ResourcePreloader::get_resource(const StringName &p_name) const {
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
	ObjectTypeDB::bind_method("get_resource_list", &ResourcePreloader::_get_resource_list);

	ObjectTypeDB::add_property("ResourcePreloader", PropertyInfo(Variant::ARRAY, "resources", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_resources", "_get_resources");
}
