/* The walk every resource saver makes before it opens its file: the resources
 * the file stores, each after those it holds and the saved one last, the
 * resources it only names by path, numbered as met, and one nesting rule.
 * A resource is marked before its properties are walked, so cycles end. */
#ifndef RESOURCE_SAVER_WALK_H
#define RESOURCE_SAVER_WALK_H

#include "core/list.h"
#include "core/map.h"
#include "core/resource.h"
#include "core/set.h"

class ResourceSaverWalk {
public:
	/* What a format's walk differs in; the rest is one rule for all. */
	struct Rules {
		bool sorted_properties = false; // properties in name order, as the text forms write them
		bool dictionary_keys = false; // resources in keys are stored too (every key is walked for nesting and values)
	};

	virtual ~ResourceSaverWalk() {}

protected:
	bool bundle_resources = false;
	Set<RES> resource_set; // every resource in saved_resources
	List<RES> saved_resources; // the stored resources, in the order they are written
	Map<RES, int> external_resources; // named by path, numbered as met
	Error search_error = OK; // the first refusal: nothing is written

	/* Walks p_resource and all it holds. A PackedScene without nodes, more
	 * than MAX_NESTING_DEPTH containers inside one another within a
	 * resource, or resources inside one another, refuse the save with
	 * ERR_INVALID_PARAMETER. Returns search_error. */
	Error _walk(const RES &p_resource, const Rules &p_rules);
	/* Refuses the save; the first refusal is reported and kept. */
	void _refuse(Error p_error, const char *p_report);
	/* p_in_key: the value is, or is inside, a dictionary key. */
	void _walk_value(const Variant &p_value, int p_depth = 0, bool p_in_key = false);

	/* Each value met that is no resource and no container. */
	virtual void _met_value(const Variant &) {}
	/* A property a format walks its own way; returns whether it did. */
	virtual bool _walked_property(const RES &, const PropertyInfo &) { return false; }

private:
	Rules rules;
	Set<RES> being_searched;
	int resource_depth = 0;

	void _walk_resource(const RES &p_resource, bool p_main);
	void _refuse_nesting();
};

#endif // RESOURCE_SAVER_WALK_H
