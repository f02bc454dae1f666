/* The walk every resource saver makes before it opens its file: the resources
 * the file stores, each after those it holds and the saved one last, the
 * resources it only names by path, numbered as met, one nesting rule and the
 * form's rule for dictionary keys. A resource is marked while its properties
 * are walked: met again meanwhile, it holds itself, and the save is refused. */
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

	/* Walks p_resource and all it holds. A PackedScene without nodes, a value
	 * nested deeper than MAX_NESTING_DEPTH (counted from the value, as
	 * resource_format says), more than MAX_NESTING_DEPTH resources inside one
	 * another, a resource stored in the file (or the saved one, whatever its
	 * path) that holds itself through its properties, meta, containers or
	 * the resources they hold, or a dictionary two of whose keys the form
	 * would give back as one, refuse the save with ERR_INVALID_PARAMETER.
	 * A resource held twice without a cycle is stored once. Returns
	 * search_error. */
	Error _walk(const RES &p_resource, const Rules &p_rules);
	/* Refuses the save; the first refusal is reported and kept. */
	void _refuse(Error p_error, const char *p_report);
	/* p_in_key: the value is, or is inside, a dictionary key. */
	void _walk_value(const Variant &p_value, int p_depth = 0, bool p_in_key = false);
	/* A value a resource holds: a value that would be written out larger
	 * than one value may be (core/io/written_size.h) refuses the save with
	 * ERR_OUT_OF_MEMORY before anything of it is walked. */
	void _walk_held_value(const Variant &p_value, int p_depth);

	/* Each value met that is no resource and no container. */
	virtual void _met_value(const Variant &) {}

private:
	Rules rules;
	Set<RES> being_searched;
	int resource_depth = 0;

	void _walk_resource(const RES &p_resource, bool p_main);
	void _walk_property(const RES &p_resource, const PropertyInfo &p_property);
	void _refuse_nesting();
	void _refuse_self();
};

#endif // RESOURCE_SAVER_WALK_H
