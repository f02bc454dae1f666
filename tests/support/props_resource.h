/* A resource whose stored properties are whatever a test puts in, each with
 * the usage, hint and type it is given, listed in the order they were put.
 * Each test derives a class of its own name (the name is part of the files
 * the format tests compare) and registers it. */
#ifndef PROPS_RESOURCE_H
#define PROPS_RESOURCE_H

#include <vector>

#include "core/resource.h"

class PropsResource : public Resource {
	OBJ_TYPE(PropsResource, Resource);

public:
	struct Prop {
		StringName name;
		Variant value;
		uint32_t usage = PROPERTY_USAGE_DEFAULT;
		PropertyHint hint = PROPERTY_HINT_NONE;
		Variant::Type type = Variant::NIL;
	};
	std::vector<Prop> props;

	/* A new property, or a new value for one put before (its usage stays). */
	void put(const StringName &p_name, const Variant &p_value, uint32_t p_usage = PROPERTY_USAGE_DEFAULT, PropertyHint p_hint = PROPERTY_HINT_NONE) {
		_put(p_name, p_value, p_usage, p_hint, p_value.get_type());
	}
	/* A property listed with a type other than its value's. */
	void put(const StringName &p_name, const Variant &p_value, uint32_t p_usage, Variant::Type p_type) {
		_put(p_name, p_value, p_usage, PROPERTY_HINT_NONE, p_type == Variant::NIL ? p_value.get_type() : p_type);
	}
	Variant value(const StringName &p_name) const {
		for (const Prop &p : props) {
			if (p.name == p_name)
				return p.value;
		}
		return Variant();
	}
	bool has(const StringName &p_name) const {
		for (const Prop &p : props) {
			if (p.name == p_name)
				return true;
		}
		return false;
	}

protected:
	void _put(const StringName &p_name, const Variant &p_value, uint32_t p_usage, PropertyHint p_hint, Variant::Type p_type) {
		for (Prop &p : props) {
			if (p.name == p_name) {
				p.value = p_value;
				return;
			}
		}
		props.push_back({ p_name, p_value, p_usage, p_hint, p_type });
	}
	/* The resource's own properties and a script are not taken in. */
	bool _set(const StringName &p_name, const Variant &p_value) {
		String name = p_name;
		if (name.begins_with("resource/") || name == "script/script")
			return false;
		_put(p_name, p_value, PROPERTY_USAGE_DEFAULT, PROPERTY_HINT_NONE, p_value.get_type());
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		for (const Prop &p : props) {
			if (p.name == p_name) {
				r_ret = p.value;
				return true;
			}
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (const Prop &p : props)
			p_list->push_back(PropertyInfo(p.type, p.name, p.hint, "", p.usage));
	}
	static void _bind_methods() {}
};

#endif // PROPS_RESOURCE_H
