/* Resource: the base of every data object that can be loaded from or saved to
 * a file. It adds to a counted object a path (empty for a resource made in
 * memory), a user-visible name and the resource virtual slots, which keep
 * their order after Object's in every resource class. */
#ifndef RESOURCE_H
#define RESOURCE_H

#include "core/reference.h"
#include "core/rid.h"

class Resource : public Reference {
	OBJ_TYPE(Resource, Reference);

	String name;
	String path;

protected:
	virtual bool _use_builtin_script() const override { return true; }
	static void _bind_methods();

	/* The script-facing path setters: without and with taking over the cache entry. */
	void _set_path(const String &p_path) { set_path(p_path, false); }
	void _take_over_path(const String &p_path) { set_path(p_path, true); }

public:
	static void register_custom_data_to_otdb();

	virtual String get_base_extension() const { return "res"; }
	/* Called at the end of every path change. */
	virtual void _resource_path_changed() {}
	virtual bool editor_can_reload_from_file() { return true; }
	virtual void reload_from_file();
	virtual void set_path(const String &p_path, bool p_take_over = false);
	/* The server-side data the resource owns; none for the base. */
	virtual RID get_rid() const { return RID(); }

	String get_path() const { return path; }
	void set_name(const String &p_name) { name = p_name; }
	String get_name() const { return name; }

	Resource() {}
};

typedef Ref<Resource> RES;

#endif // RESOURCE_H
