/* The environment's values, its server mirror and its bindings. One table
 * drives the properties: which accessor and index each saved key goes
 * through, with the type and hint the editor and the formats are told. */
#include "scene/resources/environment.h"

#include "core/object_type_db.h"

// The three other setters follow the same steps: check the index, keep a local copy, then pass the
// value on to the server. A mode outside 0 to BG_MAX - 1 returns at the check, so the local copy
// and the server both keep their previous value and stay in agreement.
void Environment::set_background(BG p_bg) {
	ERR_FAIL_INDEX(p_bg, BG_MAX);
	bg_mode = p_bg;
	// The cast carries the number over unchanged, so Environment::BG and the server's
	// EnvironmentBG must list their modes in the same order. A mode added to one and not the other
	// would select the wrong background with no error.
	VisualServer::get_singleton()->environment_set_background(environment, VisualServer::EnvironmentBG(p_bg));
}

// Reads come from the local copy and never ask the server, so a value changed on the server
// directly through its handle would not show up here.
Environment::BG Environment::get_background() const {
	return bg_mode;
}

// The index is checked but the value is not: neither its type nor its range is compared with the
// property table. A script can therefore store a number that the editor's slider would not offer,
// and it reaches the server as given.
void Environment::set_background_param(BGParam p_param, const Variant &p_value) {
	ERR_FAIL_INDEX(p_param, BG_PARAM_MAX);
	bg_param[p_param] = p_value;
	VisualServer::get_singleton()->environment_set_background_param(environment, VisualServer::EnvironmentBGParam(p_param), p_value);
}

// A bad index yields nil, and so does a valid parameter that has not been set yet, such as
// BG_PARAM_CANVAS_MAX_LAYER on a new environment. A caller cannot tell the two apart from the
// result alone.
Variant Environment::get_background_param(BGParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, BG_PARAM_MAX, Variant());
	return bg_param[p_param];
}

// Switching an effect leaves its parameters alone, so turning fog off and on again brings back the
// same colours and distances.
void Environment::set_enable_fx(Fx p_effect, bool p_enabled) {
	ERR_FAIL_INDEX(p_effect, FX_MAX);
	fx_enabled[p_effect] = p_enabled;
	VisualServer::get_singleton()->environment_set_enable_fx(environment, VisualServer::EnvironmentFx(p_effect), p_enabled);
}

bool Environment::is_fx_enabled(Fx p_effect) const {
	// An index out of range reads as a disabled effect, after the error is reported.
	ERR_FAIL_INDEX_V(p_effect, FX_MAX, false);
	return fx_enabled[p_effect];
}

// Works whether or not the effect concerned is enabled. Setting FX_PARAM_FOG_BEGIN while FX_FOG is
// off is still stored and forwarded.
void Environment::fx_set_param(FxParam p_param, const Variant &p_value) {
	ERR_FAIL_INDEX(p_param, FX_PARAM_MAX);
	fx_param[p_param] = p_value;
	VisualServer::get_singleton()->environment_fx_set_param(environment, VisualServer::EnvironmentFxParam(p_param), p_value);
}

// As with the background parameters, nil means either a bad index or a parameter not set so far,
// such as the glow blend mode after construction.
Variant Environment::fx_get_param(FxParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, FX_PARAM_MAX, Variant());
	return fx_param[p_param];
}

/* ------------------------------------------------------------ bindings */

namespace {

// The enumerators double as row numbers of the accessors table below, so the two must keep the
// same order. ACCESS_BG is 2, and row 2 holds set_background and get_background.
enum Access {
	ACCESS_FX_ENABLE,
	ACCESS_FX_PARAM,
	ACCESS_BG,
	ACCESS_BG_PARAM,
};

// One row describes one property. Adding a parameter takes a row here, a bound constant if scripts
// are to name it, and a default in the constructor unless nil is acceptable.
struct EnvironmentProperty {
	// The key written to saved files, so its spelling is part of the format: renaming a row would
	// leave values stored under the old key without a property to receive them.
	const char *name;
	Variant::Type type;
	PropertyHint hint;
	// Read according to the hint: minimum, maximum and step for a range, a class name for a
	// resource, labels for an enum. Enum labels count from 0, so "Additive,Screen,SoftLight"
	// offers Screen as 1, and their order must follow the enum values.
	const char *hint_string;
	Access access;
	// Handed to the accessor ahead of the value. It is an Fx, an FxParam or a BGParam depending on
	// the access field, so the same number means different things in different rows.
	int index; // -1: the accessors take none
};

// Shared by the glow blur scale and strength rows: from 0.01 to 4 in steps of 0.01. These strings
// guide the editor; the setters do not clamp to them.
const char *const RANGE_UNIT = "0.01,4,0.01";
const char *const RANGE_HDR = "0.01,16,0.01";
const char *const RANGE_BCS = "0.01,8,0.01";

// The order of the property list, hence of saved files.
const EnvironmentProperty properties[] = {
	{ "ambient_light/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_AMBIENT_LIGHT },
	{ "ambient_light/color", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "", ACCESS_FX_PARAM, Environment::FX_PARAM_AMBIENT_LIGHT_COLOR },
	{ "ambient_light/energy", Variant::REAL, PROPERTY_HINT_RANGE, "0,64,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_AMBIENT_LIGHT_ENERGY },
	{ "fxaa/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_FXAA },
	{ "background/mode", Variant::INT, PROPERTY_HINT_ENUM, "Keep,Default Color,Color,Texture,Cubemap,Canvas", ACCESS_BG, -1 },
	{ "background/color", Variant::COLOR, PROPERTY_HINT_NONE, "", ACCESS_BG_PARAM, Environment::BG_PARAM_COLOR },
	{ "background/texture", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture", ACCESS_BG_PARAM, Environment::BG_PARAM_TEXTURE },
	{ "background/cubemap", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "CubeMap", ACCESS_BG_PARAM, Environment::BG_PARAM_CUBEMAP },
	{ "background/energy", Variant::REAL, PROPERTY_HINT_RANGE, "0,128,0.01", ACCESS_BG_PARAM, Environment::BG_PARAM_ENERGY },
	{ "background/scale", Variant::REAL, PROPERTY_HINT_RANGE, "0.001,16,0.001", ACCESS_BG_PARAM, Environment::BG_PARAM_SCALE },
	{ "background/glow", Variant::REAL, PROPERTY_HINT_RANGE, "0.00,8,0.01", ACCESS_BG_PARAM, Environment::BG_PARAM_GLOW },
	{ "background/canvas_max_layer", Variant::INT, PROPERTY_HINT_NONE, "", ACCESS_BG_PARAM, Environment::BG_PARAM_CANVAS_MAX_LAYER },
	{ "glow/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_GLOW },
	{ "glow/blur_passes", Variant::INT, PROPERTY_HINT_RANGE, "1,4,1", ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_PASSES },
	{ "glow/blur_scale", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_UNIT, ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_SCALE },
	{ "glow/blur_strength", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_UNIT, ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_STRENGTH },
	{ "glow/blur_blend_mode", Variant::INT, PROPERTY_HINT_ENUM, "Additive,Screen,SoftLight", ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_BLEND_MODE },
	{ "glow/bloom", Variant::REAL, PROPERTY_HINT_RANGE, "0,8,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLOOM },
	{ "glow/bloom_treshold", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_GLOW_BLOOM_TRESHOLD },
	{ "dof_blur/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_DOF_BLUR },
	{ "dof_blur/blur_passes", Variant::INT, PROPERTY_HINT_RANGE, "1,4,1", ACCESS_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_PASSES },
	{ "dof_blur/begin", Variant::REAL, PROPERTY_HINT_RANGE, "0,4096,0.1", ACCESS_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_BEGIN },
	{ "dof_blur/range", Variant::REAL, PROPERTY_HINT_RANGE, "0,4096,0.1", ACCESS_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_RANGE },
	{ "hdr/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_HDR },
	{ "hdr/tonemapper", Variant::REAL, PROPERTY_HINT_ENUM, "Linear,Log,Reinhardt,ReinhardtAutoWhite", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_TONEMAPPER },
	{ "hdr/exposure", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_HDR, ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_EXPOSURE },
	{ "hdr/white", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_HDR, ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_WHITE },
	{ "hdr/glow_treshold", Variant::REAL, PROPERTY_HINT_RANGE, "0.00,8,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_GLOW_TRESHOLD },
	{ "hdr/glow_scale", Variant::REAL, PROPERTY_HINT_RANGE, "0.00,16,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_GLOW_SCALE },
	{ "hdr/min_luminance", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,64,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_MIN_LUMINANCE },
	{ "hdr/max_luminance", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,64,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_MAX_LUMINANCE },
	{ "hdr/exposure_adj_speed", Variant::REAL, PROPERTY_HINT_RANGE, "0.001,64,0.001", ACCESS_FX_PARAM, Environment::FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED },
	{ "fog/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_FOG },
	{ "fog/begin", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,4096,0.01", ACCESS_FX_PARAM, Environment::FX_PARAM_FOG_BEGIN },
	{ "fog/begin_color", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "", ACCESS_FX_PARAM, Environment::FX_PARAM_FOG_BEGIN_COLOR },
	{ "fog/end_color", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "", ACCESS_FX_PARAM, Environment::FX_PARAM_FOG_END_COLOR },
	{ "fog/attenuation", Variant::REAL, PROPERTY_HINT_EXP_EASING, "", ACCESS_FX_PARAM, Environment::FX_PARAM_FOG_ATTENUATION },
	{ "fog/bg", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_PARAM, Environment::FX_PARAM_FOG_BG },
	{ "bcs/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_BCS },
	{ "bcs/brightness", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_BCS, ACCESS_FX_PARAM, Environment::FX_PARAM_BCS_BRIGHTNESS },
	{ "bcs/contrast", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_BCS, ACCESS_FX_PARAM, Environment::FX_PARAM_BCS_CONTRAST },
	{ "bcs/saturation", Variant::REAL, PROPERTY_HINT_RANGE, RANGE_BCS, ACCESS_FX_PARAM, Environment::FX_PARAM_BCS_SATURATION },
	{ "srgb/enabled", Variant::BOOL, PROPERTY_HINT_NONE, "", ACCESS_FX_ENABLE, Environment::FX_SRGB },
};

// Setter first, getter second. They are method names given as text, so each must match a name
// bound in _bind_methods exactly; the compiler cannot catch a mismatch.
const char *const accessors[][2] = {
	{ "set_enable_fx", "is_fx_enabled" },
	{ "fx_set_param", "fx_get_param" },
	{ "set_background", "get_background" },
	{ "set_background_param", "get_background_param" },
};

} // namespace

// Methods are bound before the properties because the properties refer to their accessors by these
// names.
void Environment::_bind_methods() {
	ObjectTypeDB::bind_method("set_background", &Environment::set_background);
	ObjectTypeDB::bind_method("get_background", &Environment::get_background);
	ObjectTypeDB::bind_method("set_background_param", &Environment::set_background_param);
	ObjectTypeDB::bind_method("get_background_param", &Environment::get_background_param);
	ObjectTypeDB::bind_method("set_enable_fx", &Environment::set_enable_fx);
	ObjectTypeDB::bind_method("is_fx_enabled", &Environment::is_fx_enabled);
	ObjectTypeDB::bind_method("fx_set_param", &Environment::fx_set_param);
	ObjectTypeDB::bind_method("fx_get_param", &Environment::fx_get_param);

	// Turns each row into a property. For "fog/bg", ACCESS_FX_PARAM is 1, so accessors[1] gives
	// fx_set_param and fx_get_param, and assigning true ends as fx_set_param(FX_PARAM_FOG_BG,
	// true). "background/mode" has index -1, so set_background gets the value alone.
	for (const EnvironmentProperty &p : properties)
		ObjectTypeDB::add_property("Environment", PropertyInfo(p.type, p.name, p.hint, p.hint_string), accessors[p.access][0], accessors[p.access][1], p.index);

	BIND_CONSTANT(BG_KEEP);
	BIND_CONSTANT(BG_DEFAULT_COLOR);
	BIND_CONSTANT(BG_COLOR);
	BIND_CONSTANT(BG_TEXTURE);
	BIND_CONSTANT(BG_CUBEMAP);
	BIND_CONSTANT(BG_CANVAS);
	// A count rather than a mode: passing it to set_background fails the index check. The other
	// MAX constants behave the same way with their own setters.
	BIND_CONSTANT(BG_MAX);

	// BG_PARAM_SCALE has no constant of its own: "background/scale" reaches it.
	BIND_CONSTANT(BG_PARAM_CANVAS_MAX_LAYER);
	BIND_CONSTANT(BG_PARAM_COLOR);
	BIND_CONSTANT(BG_PARAM_TEXTURE);
	BIND_CONSTANT(BG_PARAM_CUBEMAP);
	BIND_CONSTANT(BG_PARAM_ENERGY);
	BIND_CONSTANT(BG_PARAM_GLOW);
	BIND_CONSTANT(BG_PARAM_MAX);

	BIND_CONSTANT(FX_AMBIENT_LIGHT);
	BIND_CONSTANT(FX_FXAA);
	BIND_CONSTANT(FX_GLOW);
	BIND_CONSTANT(FX_DOF_BLUR);
	BIND_CONSTANT(FX_HDR);
	BIND_CONSTANT(FX_FOG);
	BIND_CONSTANT(FX_BCS);
	BIND_CONSTANT(FX_SRGB);
	BIND_CONSTANT(FX_MAX);

	// These are values for FX_PARAM_GLOW_BLUR_BLEND_MODE, not indices: they go in the second
	// argument of fx_set_param.
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_ADDITIVE);
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_SCREEN);
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_SOFTLIGHT);

	// Likewise values, for FX_PARAM_HDR_TONEMAPPER. They are bound in the order of that row's
	// labels.
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_LINEAR);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_LOG);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_REINHARDT);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE);

	BIND_CONSTANT(FX_PARAM_AMBIENT_LIGHT_COLOR);
	BIND_CONSTANT(FX_PARAM_AMBIENT_LIGHT_ENERGY);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_PASSES);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_SCALE);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_STRENGTH);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_BLEND_MODE);
	BIND_CONSTANT(FX_PARAM_GLOW_BLOOM);
	BIND_CONSTANT(FX_PARAM_GLOW_BLOOM_TRESHOLD);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_PASSES);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_BEGIN);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_RANGE);
	BIND_CONSTANT(FX_PARAM_HDR_TONEMAPPER);
	BIND_CONSTANT(FX_PARAM_HDR_EXPOSURE);
	BIND_CONSTANT(FX_PARAM_HDR_WHITE);
	BIND_CONSTANT(FX_PARAM_HDR_GLOW_TRESHOLD);
	BIND_CONSTANT(FX_PARAM_HDR_GLOW_SCALE);
	BIND_CONSTANT(FX_PARAM_HDR_MIN_LUMINANCE);
	BIND_CONSTANT(FX_PARAM_HDR_MAX_LUMINANCE);
	BIND_CONSTANT(FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED);
	BIND_CONSTANT(FX_PARAM_FOG_BEGIN);
	BIND_CONSTANT(FX_PARAM_FOG_ATTENUATION);
	BIND_CONSTANT(FX_PARAM_FOG_BEGIN_COLOR);
	BIND_CONSTANT(FX_PARAM_FOG_END_COLOR);
	BIND_CONSTANT(FX_PARAM_FOG_BG);
	BIND_CONSTANT(FX_PARAM_BCS_BRIGHTNESS);
	BIND_CONSTANT(FX_PARAM_BCS_CONTRAST);
	BIND_CONSTANT(FX_PARAM_BCS_SATURATION);
	BIND_CONSTANT(FX_PARAM_MAX);
}

/* ------------------------------------------------------------ life cycle */

Environment::Environment() {
	// Must come first: the setters called below pass this handle to the server. The environment
	// owns the server object from here until the destructor.
	environment = VisualServer::get_singleton()->environment_create();

	// Every default goes through the setters, so the server hears them in
	// this order; the canvas layer and the glow blend mode stay unset (nil)
	// and the server keeps its own values for them.
	set_background(BG_DEFAULT_COLOR);
	set_background_param(BG_PARAM_COLOR, Color(0, 0, 0));
	// An empty reference is set explicitly, so the server is told there is no texture and the
	// property reads back as a null object instead of staying unset. The cubemap gets the same
	// treatment.
	set_background_param(BG_PARAM_TEXTURE, RefPtr());
	set_background_param(BG_PARAM_CUBEMAP, RefPtr());
	set_background_param(BG_PARAM_ENERGY, 1.0);
	set_background_param(BG_PARAM_SCALE, 1.0);
	set_background_param(BG_PARAM_GLOW, 0.0);

	// Starts with all effects off. Running to FX_MAX means an effect added to the enum is covered
	// without touching this loop.
	for (int i = 0; i < FX_MAX; i++)
		set_enable_fx(Fx(i), false);

	// Some real-typed parameters start as integers: they read back so until
	// first set.
	fx_set_param(FX_PARAM_AMBIENT_LIGHT_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_AMBIENT_LIGHT_ENERGY, 1.0);
	fx_set_param(FX_PARAM_GLOW_BLUR_PASSES, 1);
	// Scale, strength and the tonemapper below are the defaults whose rows say REAL but whose
	// first value is an integer. The two blur pass counts are INT in the table, so their 1 already
	// matches.
	fx_set_param(FX_PARAM_GLOW_BLUR_SCALE, 1);
	fx_set_param(FX_PARAM_GLOW_BLUR_STRENGTH, 1);
	fx_set_param(FX_PARAM_GLOW_BLOOM, 0.0);
	fx_set_param(FX_PARAM_GLOW_BLOOM_TRESHOLD, 0.5);
	fx_set_param(FX_PARAM_DOF_BLUR_PASSES, 1);
	fx_set_param(FX_PARAM_DOF_BLUR_BEGIN, 100.0);
	fx_set_param(FX_PARAM_DOF_BLUR_RANGE, 10.0);
	fx_set_param(FX_PARAM_HDR_TONEMAPPER, 0);
	fx_set_param(FX_PARAM_HDR_EXPOSURE, 0.4);
	fx_set_param(FX_PARAM_HDR_WHITE, 1.0);
	fx_set_param(FX_PARAM_HDR_GLOW_TRESHOLD, 0.95);
	fx_set_param(FX_PARAM_HDR_GLOW_SCALE, 0.2);
	// The minimum starts below the maximum, 0.4 against 8.0, but nothing in the setters keeps them
	// in that order afterwards.
	fx_set_param(FX_PARAM_HDR_MIN_LUMINANCE, 0.4);
	fx_set_param(FX_PARAM_HDR_MAX_LUMINANCE, 8.0);
	fx_set_param(FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED, 0.5);
	fx_set_param(FX_PARAM_FOG_BEGIN, 100.0);
	fx_set_param(FX_PARAM_FOG_ATTENUATION, 1.0);
	fx_set_param(FX_PARAM_FOG_BEGIN_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_FOG_END_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_FOG_BG, true);
	fx_set_param(FX_PARAM_BCS_BRIGHTNESS, 1.0);
	fx_set_param(FX_PARAM_BCS_CONTRAST, 1.0);
	fx_set_param(FX_PARAM_BCS_SATURATION, 1.0);
}

Environment::~Environment() {
	// Releases the server object made in the constructor; the handle is dead after this call.
	// Member values are destroyed after this body runs, so the server's environment goes before
	// the textures stored here are let go.
	VisualServer::get_singleton()->free(environment);
}
