/* Materials: flags and parameters checked against their ranges. */
#include "scene/resources/material.h"

void Material::set_flag(Flag p_flag, bool p_enabled) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enabled;
}

bool Material::get_flag(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void FixedMaterial::set_fixed_flag(FixedFlag p_flag, bool p_enabled) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	fixed_flags[p_flag] = p_enabled;
}

bool FixedMaterial::get_fixed_flag(FixedFlag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return fixed_flags[p_flag];
}

void FixedMaterial::set_parameter(Parameter p_parameter, const Variant &p_value) {
	ERR_FAIL_INDEX(p_parameter, PARAM_MAX);
	params[p_parameter] = p_value;
}

Variant FixedMaterial::get_parameter(Parameter p_parameter) const {
	ERR_FAIL_INDEX_V(p_parameter, PARAM_MAX, Variant());
	return params[p_parameter];
}
