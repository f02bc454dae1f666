/* Materials. For now only what the scene tree's debug drawing sets on them:
 * the common flags and line width of every material, and the fixed-function
 * material's own flags and parameters, kept as plain values for the
 * material's renderer to read once it lands. */
#ifndef MATERIAL_H
#define MATERIAL_H

#include "core/resource.h"

class Material : public Resource {
	OBJ_TYPE(Material, Resource);

public:
	enum Flag : int {
		FLAG_VISIBLE = 0,
		FLAG_DOUBLE_SIDED = 1,
		FLAG_INVERT_FACES = 2,
		FLAG_UNSHADED = 3,
		FLAG_ONTOP = 4,
		FLAG_LIGHTMAP_ON_UV2 = 5,
		FLAG_COLOR_ARRAY_SRGB = 6,
		FLAG_MAX = 7,
	};

private:
	bool flags[FLAG_MAX] = { true, false, false, false, false, true, false };
	float line_width = 1.0;

public:
	void set_flag(Flag p_flag, bool p_enabled);
	bool get_flag(Flag p_flag) const;
	void set_line_width(float p_width) { line_width = p_width; }
	float get_line_width() const { return line_width; }
};

class FixedMaterial : public Material {
	OBJ_TYPE(FixedMaterial, Material);

public:
	enum FixedFlag : int {
		FLAG_USE_ALPHA = 0,
		FLAG_USE_COLOR_ARRAY = 1,
		FLAG_USE_POINT_SIZE = 2,
		FLAG_DISCARD_ALPHA = 3,
		FLAG_USE_XY_NORMALMAP = 4,
		FLAG_MAX = 5,
	};

	enum Parameter : int {
		PARAM_DIFFUSE = 0,
		PARAM_DETAIL = 1,
		PARAM_SPECULAR = 2,
		PARAM_EMISSION = 3,
		PARAM_SPECULAR_EXP = 4,
		PARAM_GLOW = 5,
		PARAM_NORMAL = 6,
		PARAM_SHADE_PARAM = 7,
		PARAM_MAX = 8,
	};

private:
	bool fixed_flags[FLAG_MAX] = {};
	Variant params[PARAM_MAX];

public:
	void set_fixed_flag(FixedFlag p_flag, bool p_enabled);
	bool get_fixed_flag(FixedFlag p_flag) const;
	void set_parameter(Parameter p_parameter, const Variant &p_value);
	Variant get_parameter(Parameter p_parameter) const;
};

#endif // MATERIAL_H
