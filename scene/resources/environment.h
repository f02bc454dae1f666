/* Environment: the background and post effects a 3D scenario is drawn with.
 * A mirror of one visual-server environment: the resource keeps its own copy
 * of every value, stored as the Variant it was given (no conversion, no range
 * check), so getters and saved files never ask the server; every setter
 * checks its index, stores, then forwards the value unchanged. The four
 * enumerations number their values as the server's do. */
#ifndef ENVIRONMENT_H
#define ENVIRONMENT_H

#include "core/resource.h"
#include "servers/visual_server.h"

// State is split by index: BG selects the mode, BGParam indexes bg_param, Fx indexes fx_enabled
// and FxParam indexes fx_param. Switching an effect and tuning it are separate calls on separate
// arrays, so neither has to come before the other.
class Environment : public Resource {
	OBJ_TYPE(Environment, Resource);

public:
	// BG_MAX is the count and not a mode. It follows the server, but the modes are listed by hand,
	// so one added to the server needs its own line here.
	enum BG : int {
		BG_KEEP = VisualServer::ENV_BG_KEEP,
		BG_DEFAULT_COLOR = VisualServer::ENV_BG_DEFAULT_COLOR,
		BG_COLOR = VisualServer::ENV_BG_COLOR,
		BG_TEXTURE = VisualServer::ENV_BG_TEXTURE,
		BG_CUBEMAP = VisualServer::ENV_BG_CUBEMAP,
		BG_CANVAS = VisualServer::ENV_BG_CANVAS,
		BG_MAX = VisualServer::ENV_BG_MAX,
	};

	// Used as the subscript of bg_param, whose length is BG_PARAM_MAX, so each parameter must stay
	// below that value.
	enum BGParam : int {
		BG_PARAM_CANVAS_MAX_LAYER = VisualServer::ENV_BG_PARAM_CANVAS_MAX_LAYER,
		BG_PARAM_COLOR = VisualServer::ENV_BG_PARAM_COLOR,
		BG_PARAM_TEXTURE = VisualServer::ENV_BG_PARAM_TEXTURE,
		BG_PARAM_CUBEMAP = VisualServer::ENV_BG_PARAM_CUBEMAP,
		BG_PARAM_ENERGY = VisualServer::ENV_BG_PARAM_ENERGY,
		BG_PARAM_SCALE = VisualServer::ENV_BG_PARAM_SCALE,
		BG_PARAM_GLOW = VisualServer::ENV_BG_PARAM_GLOW,
		BG_PARAM_MAX = VisualServer::ENV_BG_PARAM_MAX,
	};

	// Fx values subscript fx_enabled directly; FX_MAX is its length and so never a valid effect.
	enum Fx : int {
		FX_AMBIENT_LIGHT = VisualServer::ENV_FX_AMBIENT_LIGHT,
		FX_FXAA = VisualServer::ENV_FX_FXAA,
		FX_GLOW = VisualServer::ENV_FX_GLOW,
		FX_DOF_BLUR = VisualServer::ENV_FX_DOF_BLUR,
		FX_HDR = VisualServer::ENV_FX_HDR,
		FX_FOG = VisualServer::ENV_FX_FOG,
		FX_BCS = VisualServer::ENV_FX_BCS,
		FX_SRGB = VisualServer::ENV_FX_SRGB,
		FX_MAX = VisualServer::ENV_FX_MAX,
	};

	// Numbered by position (0, 1, 2), not taken from VisualServer constants as the enumerations
	// above are. Inserting or reordering an entry changes the later numbers, and a Variant that
	// holds a mode holds only its number.
	enum FxBlurBlendMode : int {
		FX_BLUR_BLEND_MODE_ADDITIVE,
		FX_BLUR_BLEND_MODE_SCREEN,
		FX_BLUR_BLEND_MODE_SOFTLIGHT,
	};

	// Also numbered by position, 0 to 3, so a new entry can only go at the end without renumbering
	// the existing ones.
	enum FxHDRToneMapper : int {
		FX_HDR_TONE_MAPPER_LINEAR,
		FX_HDR_TONE_MAPPER_LOG,
		FX_HDR_TONE_MAPPER_REINHARDT,
		FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE,
	};

	// The parameters of all effects share one flat range, which is why fx_set_param and
	// fx_get_param take no Fx argument.
	enum FxParam : int {
		FX_PARAM_AMBIENT_LIGHT_COLOR = VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR,
		FX_PARAM_AMBIENT_LIGHT_ENERGY = VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY,
		FX_PARAM_GLOW_BLUR_PASSES = VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES,
		FX_PARAM_GLOW_BLUR_SCALE = VisualServer::ENV_FX_PARAM_GLOW_BLUR_SCALE,
		FX_PARAM_GLOW_BLUR_STRENGTH = VisualServer::ENV_FX_PARAM_GLOW_BLUR_STRENGTH,
		FX_PARAM_GLOW_BLUR_BLEND_MODE = VisualServer::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE,
		FX_PARAM_GLOW_BLOOM = VisualServer::ENV_FX_PARAM_GLOW_BLOOM,
		FX_PARAM_GLOW_BLOOM_TRESHOLD = VisualServer::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD,
		FX_PARAM_DOF_BLUR_PASSES = VisualServer::ENV_FX_PARAM_DOF_BLUR_PASSES,
		FX_PARAM_DOF_BLUR_BEGIN = VisualServer::ENV_FX_PARAM_DOF_BLUR_BEGIN,
		FX_PARAM_DOF_BLUR_RANGE = VisualServer::ENV_FX_PARAM_DOF_BLUR_RANGE,
		FX_PARAM_HDR_TONEMAPPER = VisualServer::ENV_FX_PARAM_HDR_TONEMAPPER,
		FX_PARAM_HDR_EXPOSURE = VisualServer::ENV_FX_PARAM_HDR_EXPOSURE,
		FX_PARAM_HDR_WHITE = VisualServer::ENV_FX_PARAM_HDR_WHITE,
		FX_PARAM_HDR_GLOW_TRESHOLD = VisualServer::ENV_FX_PARAM_HDR_GLOW_TRESHOLD,
		FX_PARAM_HDR_GLOW_SCALE = VisualServer::ENV_FX_PARAM_HDR_GLOW_SCALE,
		FX_PARAM_HDR_MIN_LUMINANCE = VisualServer::ENV_FX_PARAM_HDR_MIN_LUMINANCE,
		FX_PARAM_HDR_MAX_LUMINANCE = VisualServer::ENV_FX_PARAM_HDR_MAX_LUMINANCE,
		FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED = VisualServer::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED,
		FX_PARAM_FOG_BEGIN = VisualServer::ENV_FX_PARAM_FOG_BEGIN,
		FX_PARAM_FOG_BEGIN_COLOR = VisualServer::ENV_FX_PARAM_FOG_BEGIN_COLOR,
		FX_PARAM_FOG_END_COLOR = VisualServer::ENV_FX_PARAM_FOG_END_COLOR,
		FX_PARAM_FOG_ATTENUATION = VisualServer::ENV_FX_PARAM_FOG_ATTENUATION,
		FX_PARAM_FOG_BG = VisualServer::ENV_FX_PARAM_FOG_BG,
		FX_PARAM_BCS_BRIGHTNESS = VisualServer::ENV_FX_PARAM_BCS_BRIGHTNESS,
		FX_PARAM_BCS_CONTRAST = VisualServer::ENV_FX_PARAM_BCS_CONTRAST,
		FX_PARAM_BCS_SATURATION = VisualServer::ENV_FX_PARAM_BCS_SATURATION,
		FX_PARAM_MAX = VisualServer::ENV_FX_PARAM_MAX,
	};

private:
	BG bg_mode = BG_KEEP;
	// Without an initializer, each element is first built as a nil Variant, not as a zero or a
	// color.
	Variant bg_param[BG_PARAM_MAX];
	// The empty braces set every flag to false; without them the array would hold indeterminate
	// values.
	bool fx_enabled[FX_MAX] = {};
	Variant fx_param[FX_PARAM_MAX];
	// The handle by which the server knows this environment. get_rid returns a copy of it, and
	// holding that copy adds no reference to this resource.
	RID environment;

protected:
	static void _bind_methods();

public:
	void set_background(BG p_bg);
	BG get_background() const;

	void set_background_param(BGParam p_param, const Variant &p_value);
	Variant get_background_param(BGParam p_param) const;

	void set_enable_fx(Fx p_effect, bool p_enabled);
	bool is_fx_enabled(Fx p_effect) const;

	void fx_set_param(FxParam p_param, const Variant &p_value);
	Variant fx_get_param(FxParam p_param) const;

	// Overrides the base resource's accessor, so code that holds only a Resource can still get the
	// server handle.
	RID get_rid() const override { return environment; }

	Environment();
	~Environment();
};

#endif // ENVIRONMENT_H
