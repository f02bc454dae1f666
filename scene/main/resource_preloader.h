/* ResourcePreloader: a node holding resources under unique names, so a scene
 * carries them and scripts fetch them by name. Every entry holds a valid
 * resource; the map is in StringName (identity) order, while the one stored
 * property "resources" lists the names in String order beside their
 * resources. */
#ifndef RESOURCE_PRELOADER_H
#define RESOURCE_PRELOADER_H

#include "core/map.h"
#include "core/resource.h"
#include "scene/main/node.h"

class ResourcePreloader : public Node {
	OBJ_TYPE(ResourcePreloader, Node);

	Map<StringName, RES> resources;

	void _set_resources(const Array &p_data);
	Array _get_resources() const;
	StringArray _get_resource_list() const;

protected:
	static void _bind_methods();

public:
	/* A taken name makes the resource go under "NAME 2", "NAME 3", ...: the
	 * first of them that is free. */
	void add_resource(const StringName &p_name, const RES &p_resource);
	void remove_resource(const StringName &p_name);
	void rename_resource(const StringName &p_from_name, const StringName &p_to_name);
	bool has_resource(const StringName &p_name) const;
	RES get_resource(const StringName &p_name) const;

	void get_resource_list(List<StringName> *p_list) const;

	ResourcePreloader() {}
};

#endif // RESOURCE_PRELOADER_H
