/* A resource whose stored properties are whatever a test puts in, each with
 * the usage and hint it is given, listed in the order they were put with the
 * type of the value they hold (or the type a test gives).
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
		Variant::Type type = Variant::NIL; // listed as the value's own type while NIL
	};
	std::vector<Prop> props;

	/* A new property, or a new value for one put before (its usage stays). */
	void put(const StringName &p_name, const Variant &p_value, uint32_t p_usage = PROPERTY_USAGE_DEFAULT, PropertyHint p_hint = PROPERTY_HINT_NONE) {
		for (Prop &p : props) {
			if (p.name == p_name) {
				p.value = p_value;
				return;
			}
		}
		props.push_back({ p_name, p_value, p_usage, p_hint });
	}
	/* A property listed with a type of its own, whatever it holds. */
	void put(const StringName &p_name, const Variant &p_value, uint32_t p_usage, Variant::Type p_type) {
		put(p_name, p_value, p_usage);
		for (Prop &p : props) {
			if (p.name == p_name)
				p.type = p_type;
		}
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
	/* The resource's own properties and a script are not taken in. */
	bool _set(const StringName &p_name, const Variant &p_value) {
		String name = p_name;
		if (name.begins_with("resource/") || name == "script/script")
			return false;
		put(p_name, p_value);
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
			p_list->push_back(PropertyInfo(p.type == Variant::NIL ? p.value.get_type() : p.type, p.name, p.hint, "", p.usage));
	}
	static void _bind_methods() {}
};

#endif // PROPS_RESOURCE_H
