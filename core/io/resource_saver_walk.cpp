/* The walk shared by the resource savers: post-order collection of the stored
 * and the external resources, the property filter, the refusal of a resource
 * that holds itself, the nesting limit and the keys a form would store alike.
 * Containers are counted from the value a holder holds, as the readers count
 * them, and resources inside resources apart. */
#include "core/io/resource_saver_walk.h"

#include <cstring>

#include "core/io/written_size.h"

namespace {

struct HeldValuesEntry {
	const char *type;
	const char *property;
	ResourceSaverWalk::HeldValuesFunc func;
};

// Few classes lay a property out this way: a small table, no allocation.
HeldValuesEntry held_values[4];
int held_values_count = 0;

} // namespace

void ResourceSaverWalk::register_held_values(const char *p_type, const char *p_property, HeldValuesFunc p_func) {
	for (int i = 0; i < held_values_count; i++) {
		if (strcmp(held_values[i].type, p_type) == 0 && strcmp(held_values[i].property, p_property) == 0) {
			held_values[i].func = p_func;
			return;
		}
	}
	ERR_FAIL_COND(held_values_count >= (int)(sizeof(held_values) / sizeof(held_values[0])));
	held_values[held_values_count++] = { p_type, p_property, p_func };
}

Error ResourceSaverWalk::_walk(const RES &p_resource, const Rules &p_rules) {
	rules = p_rules;
	// A scene without nodes instances nothing, and as text it would not even
	// load: no form stores one over a good scene. Asked by name, as the
	// scene classes live above core.
	RES main = p_resource; // a call by name takes a resource that is not const
	if (main.is_valid() && main->is_type("PackedScene") && !main->call("can_instance").operator bool())
		_refuse(ERR_INVALID_PARAMETER, "The scene holds no nodes (pack a node into it first); it is not saved.");
	else
		_walk_resource(p_resource, true);
	return search_error;
}

void ResourceSaverWalk::_refuse(Error p_error, const char *p_report) {
	if (search_error != OK)
		return;
	ERR_PRINT(p_report);
	search_error = p_error;
}

void ResourceSaverWalk::_refuse_nesting() {
	_refuse(ERR_INVALID_PARAMETER, "The resource nests deeper than the engine allows; it is not saved.");
}

void ResourceSaverWalk::_refuse_self() {
	_refuse(ERR_INVALID_PARAMETER, "The resource holds itself, directly or through the resources it holds; it is not saved.");
}

void ResourceSaverWalk::_walk_resource(const RES &p_resource, bool p_main) {
	if (p_resource.is_null() || external_resources.has(p_resource))
		return;
	// Met again while its own properties are walked: stored, it would come
	// back as a resource that keeps itself alive, which the loaders refuse.
	// The saved one too, though a path of its own would name it as a file.
	if (being_searched.has(p_resource)) {
		_refuse_self();
		return;
	}
	if (!p_main && !bundle_resources && !resource_format::is_builtin_path(p_resource->get_path())) {
		int idx = external_resources.size();
		external_resources[p_resource] = idx;
		return;
	}
	if (resource_set.has(p_resource))
		return;
	if (resource_depth >= MAX_NESTING_DEPTH) {
		_refuse_nesting();
		return;
	}
	being_searched.insert(p_resource);

	List<PropertyInfo> property_list;
	p_resource->get_property_list(&property_list);
	if (rules.sorted_properties)
		property_list.sort_custom<resource_format::PropertyNameOrder>();
	resource_depth++;
	for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!resource_format::is_saved_property(pi, bundle_resources))
			continue;
		_walk_property(p_resource, pi);
	}
	resource_depth--;

	being_searched.erase(p_resource);
	resource_set.insert(p_resource);
	saved_resources.push_back(p_resource);
}

void ResourceSaverWalk::_walk_property(const RES &p_resource, const PropertyInfo &p_property) {
	// Each value counted from itself: a meta's dictionary, and a scene's
	// bundle and table of values, are the holder's containers, not the value's.
	for (int i = 0; i < held_values_count; i++) {
		if (p_property.name != held_values[i].property || !p_resource->is_type(held_values[i].type))
			continue;
		Vector<HeldValue> values;
		held_values[i].func(p_resource, values);
		for (int j = 0; j < values.size(); j++)
			_walk_held_value(values[j].value, -values[j].wrapping);
		return;
	}
	_walk_held_value(p_resource->get(p_property.name), p_property.name == "__meta__" ? -resource_format::WRAPPING_META : 0);
}

void ResourceSaverWalk::_walk_held_value(const Variant &p_value, int p_depth) {
	// Counted before it is walked: a walk of all it would write could take
	// longer than the disk lasts. fits() says why it does not.
	if (search_error == OK && !WrittenSize::fits(p_value)) {
		search_error = ERR_OUT_OF_MEMORY;
		return;
	}
	_walk_value(p_value, p_depth);
}

void ResourceSaverWalk::_walk_value(const Variant &p_value, int p_depth, bool p_in_key) {
	// Once refused, nothing more is looked at: a container that holds itself
	// twice would otherwise be walked twice at every level.
	if (search_error != OK)
		return;
	Variant::Type type = p_value.get_type();
	bool container = type == Variant::ARRAY || type == Variant::DICTIONARY;
	if (container && p_depth >= MAX_NESTING_DEPTH) {
		_refuse_nesting();
		return;
	}

	switch (type) {
		case Variant::OBJECT: {
			if (!p_in_key || rules.dictionary_keys) {
				_walk_resource(p_value, false);
				break;
			}
			// This form names a resource in a key only by its path: one it
			// would have to store inside the file would come back as null.
			RES res = p_value;
			// Named by its path, one being walked would still hold itself.
			if (res.is_valid() && being_searched.has(res))
				_refuse_self();
			else if (res.is_valid() && (bundle_resources || resource_format::is_builtin_path(res->get_path())))
				_refuse(ERR_INVALID_PARAMETER, "A dictionary key holds a resource without a file of its own, which this form does not store (save it to a file first, or use a binary file); it is not saved.");
		} break;
		case Variant::ARRAY: {
			Array varray = p_value;
			for (int i = 0; i < varray.size(); i++)
				_walk_value(varray.get(i), p_depth + 1, p_in_key);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			// Keys and values as the dictionary lists them, side by side: a key
			// that does not equal itself (a NaN) would not be found again by a
			// look-up, and a resource's getter may change a shared dictionary.
			// Keys are written as values are, so they nest and are refused
			// alike in every format; only some store the resources they hold.
			const Array keys = d.keys();
			const Array values = d.values();
			bool as_is = true;
			for (int i = 0; i < keys.size(); i++) {
				_walk_value(keys[i], p_depth + 1, true);
				_walk_value(values[i], p_depth + 1, p_in_key);
				as_is = as_is && resource_format::is_kept_as_is(keys[i].get_type(), rules.key_form);
			}
			// Two keys the form gives back as one would lose an entry.
			if (!as_is && search_error == OK && resource_format::has_keys_stored_alike(d, rules.key_form))
				search_error = ERR_INVALID_PARAMETER;
		} break;
		default: {
			_met_value(p_value);
		}
	}
}
