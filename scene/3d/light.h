/* Light: the visual instance whose base is one visual-server light of a fixed
 * type, made in the constructor and freed in the destructor. The node keeps a
 * copy of every setting it forwards: ten parameters, three colour slots, the
 * shadow switch, the projector and the operator; the bake mode stays on the
 * node. The instance shines while the node is visible, enabled and not
 * editor-only. DirectionalLight adds a shadow mode and three shadow
 * parameters (kept, not sent, until set); OmniLight and SpotLight only pick
 * the type and publish the parameters that matter to them. */
#ifndef LIGHT_H
#define LIGHT_H

#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

class Light : public VisualInstance {
	OBJ_TYPE(Light, VisualInstance);

public:
	enum Parameter : int {
		PARAM_SPOT_ATTENUATION = VisualServer::LIGHT_PARAM_SPOT_ATTENUATION,
		PARAM_SPOT_ANGLE = VisualServer::LIGHT_PARAM_SPOT_ANGLE,
		PARAM_RADIUS = VisualServer::LIGHT_PARAM_RADIUS,
		PARAM_ENERGY = VisualServer::LIGHT_PARAM_ENERGY,
		PARAM_ATTENUATION = VisualServer::LIGHT_PARAM_ATTENUATION,
		PARAM_SHADOW_DARKENING = VisualServer::LIGHT_PARAM_SHADOW_DARKENING,
		PARAM_SHADOW_Z_OFFSET = VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET,
		PARAM_SHADOW_Z_SLOPE_SCALE = VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE,
		PARAM_SHADOW_ESM_MULTIPLIER = VisualServer::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER,
		PARAM_SHADOW_BLUR_PASSES = VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES,
		PARAM_MAX = VisualServer::LIGHT_PARAM_MAX,
	};

	/* The accessors also take a third slot, 2, which has no name. */
	enum LightColor : int {
		COLOR_DIFFUSE = VisualServer::LIGHT_COLOR_DIFFUSE,
		COLOR_SPECULAR = VisualServer::LIGHT_COLOR_SPECULAR,
	};

	enum BakeMode : int {
		BAKE_MODE_DISABLED,
		BAKE_MODE_INDIRECT,
		BAKE_MODE_INDIRECT_AND_SHADOWS,
		BAKE_MODE_FULL,
	};

	enum Operator : int {
		OPERATOR_ADD = VisualServer::LIGHT_OPERATOR_ADD,
		OPERATOR_SUB = VisualServer::LIGHT_OPERATOR_SUB,
	};

private:
	static const int COLOR_SLOTS = 3;

	Ref<Texture> projector;
	float vars[PARAM_MAX] = {};
	Color colors[COLOR_SLOTS];
	BakeMode bake_mode = BAKE_MODE_DISABLED;
	VisualServer::LightType type = VisualServer::LIGHT_DIRECTIONAL;
	bool shadows = false;
	bool enabled = true;
	bool editor_only = false;
	Operator op = OPERATOR_ADD;
	RID light;

	void _update_visibility();

protected:
	void _notification(int p_what);
	static void _bind_methods();

	Light(VisualServer::LightType p_type);

public:
	RID get_light() const { return light; }
	VisualServer::LightType get_light_type() const { return type; }

	void set_parameter(Parameter p_param, float p_value);
	float get_parameter(Parameter p_param) const;

	void set_color(LightColor p_color, const Color &p_value);
	Color get_color(LightColor p_color) const;

	void set_project_shadows(bool p_enabled);
	bool has_project_shadows() const { return shadows; }

	void set_projector(const Ref<Texture> &p_projector);
	Ref<Texture> get_projector() const { return projector; }

	void set_operator(Operator p_op);
	Operator get_operator() const { return op; }

	void set_bake_mode(BakeMode p_bake_mode) { bake_mode = p_bake_mode; }
	BakeMode get_bake_mode() const { return bake_mode; }

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_editor_only(bool p_editor_only);
	bool is_editor_only() const { return editor_only; }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	virtual bool _can_gizmo_scale() const { return false; }
	/* The editor's preview of the light: its reach and a marker. */
	virtual Ref<Mesh> _get_gizmo_geometry() const;

	/* Takes the radius where a constant, linear and quadratic falloff drops
	 * to p_level, at energy 1. */
	void approximate_opengl_attenuation(float p_constant, float p_linear, float p_quadratic, float p_radius_treshold = 0.5);

	/* Only the kinds build lights: this one reports and makes none. */
	Light();
	~Light();
};

class DirectionalLight : public Light {
	OBJ_TYPE(DirectionalLight, Light);

public:
	enum ShadowMode : int {
		SHADOW_ORTHOGONAL = VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL,
		SHADOW_PERSPECTIVE = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE,
		SHADOW_PARALLEL_2_SPLITS = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS,
		SHADOW_PARALLEL_4_SPLITS = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS,
	};

	enum ShadowParam : int {
		SHADOW_PARAM_MAX_DISTANCE = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE,
		SHADOW_PARAM_PSSM_SPLIT_WEIGHT = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT,
		SHADOW_PARAM_PSSM_ZOFFSET_SCALE = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE,
	};

private:
	static const int SHADOW_PARAMS = 3;

	ShadowMode shadow_mode = SHADOW_ORTHOGONAL;
	float shadow_param[SHADOW_PARAMS] = { 0.0f, 0.5f, 2.0f };

protected:
	static void _bind_methods();

public:
	void set_shadow_mode(ShadowMode p_mode);
	ShadowMode get_shadow_mode() const { return shadow_mode; }

	void set_shadow_param(ShadowParam p_param, float p_value);
	float get_shadow_param(ShadowParam p_param) const;

	DirectionalLight();
};

class OmniLight : public Light {
	OBJ_TYPE(OmniLight, Light);

protected:
	static void _bind_methods();

public:
	OmniLight();
};

class SpotLight : public Light {
	OBJ_TYPE(SpotLight, Light);

protected:
	static void _bind_methods();

public:
	SpotLight();
};

#endif // LIGHT_H
