/* The walk every resource saver makes before it opens its file: the resources
 * the file stores, each after those it holds and the saved one last, the
 * resources it only names by path, numbered as met, one nesting rule and the
 * form's rule for dictionary keys. A resource is marked while its properties
 * are walked: met again meanwhile, it holds itself, and the save is refused.
 * Resources inside resources are walked on a path of the walk's own, not the
 * thread's stack, so a chain of any length is walked. Then the files a load
 * of the saved one would load are followed, as far as they lead: every file
 * its resources name (in values and keys, and through the preloads and bases
 * of the scripts it stores), through what each holds in memory and what its
 * file holds on disk. A way back to the saved file, a cycle among the files
 * as they would stand on disk after the save, or a chain of files deeper
 * than a load takes refuses the save: those files would not load. */
#ifndef RESOURCE_SAVER_WALK_H
#define RESOURCE_SAVER_WALK_H

#include "core/io/resource_format_rules.h"
#include "core/list.h"
#include "core/map.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/vector.h"

class ResourceSaverWalk {
public:
	/* What a format's walk differs in; the rest is one rule for all. */
	struct Rules {
		bool sorted_properties = false; // properties in name order, as the text forms write them
		bool dictionary_keys = false; // resources in keys are stored too; else a key may name a resource by its path only (every key is walked for nesting and values)
		resource_format::KeyForm key_form = resource_format::FORM_BINARY; // what the form gives back of a key
	};

	/* A value a resource holds under a property whose own value is only the
	 * form's container for such values (a scene's bundle), with the
	 * containers around it that are the holder's (1 for a node's meta). */
	struct HeldValue {
		Variant value;
		int wrapping = 0;
	};
	typedef void (*HeldValuesFunc)(const RES &p_resource, Vector<HeldValue> &r_values);

	/* Has the walk take the values of resources of p_type (or a type built on
	 * it) under p_property from p_func: the class that lays the property out
	 * registers it, as the scene classes live above the core. The names are
	 * kept, not copied. */
	static void register_held_values(const char *p_type, const char *p_property, HeldValuesFunc p_func);

	virtual ~ResourceSaverWalk() {}

protected:
	bool bundle_resources = false;
	Set<RES> resource_set; // every resource in saved_resources
	List<RES> saved_resources; // the stored resources, in the order they are written
	Map<RES, int> external_resources; // named by path, numbered as met
	Error search_error = OK; // the first refusal: nothing is written

	/* Walks p_resource, saved to p_path, and all it holds. A PackedScene
	 * without nodes, a value nested deeper than MAX_NESTING_DEPTH (counted
	 * from the value, as resource_format says), a resource stored in the
	 * file (or the saved one, whatever its path) that holds itself through
	 * its properties, meta, containers or the resources they hold, a
	 * dictionary two of whose keys the form would give back as one, or files
	 * that would not load together (see _follow_files) refuse the save with
	 * ERR_INVALID_PARAMETER. A resource held twice without a cycle is stored
	 * once; resources inside one another are not counted against the limit.
	 * Returns search_error. */
	Error _walk(const RES &p_resource, const String &p_path, const Rules &p_rules);
	/* Refuses the save; the first refusal is reported and kept. */
	void _refuse(Error p_error, const String &p_report);
	/* p_in_key: the value is, or is inside, a dictionary key. */
	void _walk_value(const Variant &p_value, int p_depth = 0, bool p_in_key = false);
	/* A value a resource holds: a value that would be written out larger
	 * than one value may be (core/io/written_size.h) refuses the save with
	 * ERR_OUT_OF_MEMORY before anything of it is walked. */
	void _walk_held_value(const Variant &p_value, int p_depth);

	/* Each value met that is no resource and no container. */
	virtual void _met_value(const Variant &) {}

private:
	/* A resource met in the values of the one being walked, in the order met;
	 * by_path: met in a key of a form that names a key's resource by its
	 * path only. */
	struct Met {
		RES resource;
		bool by_path = false;
	};
	/* A resource whose values are walked, with the resources they hold: the
	 * entries begin up to end of met, those from next on still to be walked. */
	struct Walking {
		RES resource;
		int begin = 0;
		int next = 0;
		int end = 0;
	};

	Rules rules;
	String saved_path; // as the project names it
	Set<RES> being_searched;
	// Files of their own that a key names by path in a form that stores no
	// key's resource: not numbered, but loaded with the file all the same.
	Vector<RES> key_files;
	Set<RES> key_file_set;
	// Stacks in rooms that only grow: the entries from the count on are empty.
	Vector<Met> met;
	int met_count = 0;
	Vector<Walking> walking;
	int walking_count = 0;

	void _walk_resources(const RES &p_main);
	void _meet(const Met &p_met);
	void _enter(const RES &p_resource, bool p_main);
	/* Calls p_func(value, wrapping) on each value p_resource holds under
	 * p_property, with the containers around it that are the form's. */
	template <class F>
	static void _each_value(const RES &p_resource, const PropertyInfo &p_property, F p_func);
	/* The files a load of the saved one would load, followed breadth first
	 * from the files it names: each through its resources in memory (what
	 * its own save would store) and through its file on disk (what a load
	 * reads, ResourceLoader::get_loaded_files). Refuses, naming the chain
	 * and which file's disk closes it, when one leads back to the saved one
	 * or to its path, when the files as they would stand on disk after the
	 * save (this one's references, the others' files) refer to one another
	 * in a cycle, and when a chain of files, this one first, would load more
	 * than MAX_NESTING_DEPTH files inside one another. */
	void _follow_files(const RES &p_main);
	void _refuse_nesting();
	void _refuse_self();
};

#endif // RESOURCE_SAVER_WALK_H
