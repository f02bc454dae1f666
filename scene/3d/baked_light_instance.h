/* BakedLightInstance: puts a BakedLight resource into the scenario as the base
 * of its instance; geometry below it (through any kind of node) binds to it
 * and hears "baked_light_changed" when the resource is set again.
 * BakedLightSampler: owns a visual-server baked-light sampler, the base of
 * its instance, with four parameters and a resolution of 4 to 32; geometry
 * whose nearest Spatial holder it is attaches to it. */
#ifndef BAKED_LIGHT_INSTANCE_H
#define BAKED_LIGHT_INSTANCE_H

#include "scene/3d/visual_instance.h"
#include "scene/resources/baked_light.h"

class BakedLightInstance : public VisualInstance {
	OBJ_TYPE(BakedLightInstance, VisualInstance);

	Ref<BakedLight> baked_light;

protected:
	static void _bind_methods();

public:
	void set_baked_light(const Ref<BakedLight> &p_baked_light);
	Ref<BakedLight> get_baked_light() const { return baked_light; }

	/* This node's instance while it holds baked light, else empty. */
	RID get_baked_light_instance() const;

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;
	String get_configuration_warning() const override { return String(); }

	BakedLightInstance() {}
};

class BakedLightSampler : public VisualInstance {
	OBJ_TYPE(BakedLightSampler, VisualInstance);

public:
	enum Param : int {
		PARAM_RADIUS = VisualServer::BAKED_LIGHT_SAMPLER_RADIUS,
		PARAM_STRENGTH = VisualServer::BAKED_LIGHT_SAMPLER_STRENGTH,
		PARAM_ATTENUATION = VisualServer::BAKED_LIGHT_SAMPLER_ATTENUATION,
		PARAM_DETAIL_RATIO = VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO,
		PARAM_MAX = VisualServer::BAKED_LIGHT_SAMPLER_MAX,
	};

private:
	// The server's own defaults for a new sampler: never sent.
	float params[PARAM_MAX] = { 1.0f, 1.0f, 1.0f, 0.1f };
	int resolution = 16;
	RID base;

protected:
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	void set_resolution(int p_resolution);
	int get_resolution() const { return resolution; }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	BakedLightSampler();
	~BakedLightSampler();
};

#endif // BAKED_LIGHT_INSTANCE_H
