/* VisualInstance: a 3D node owning one visual-server instance from its
 * constructor to its destructor. While the node is in a world the instance is
 * in that world's scenario, in the nearest enclosing Room (or, for geometry,
 * the nearest BakedLightSampler if that is nearer) and at the node's global
 * transform, sent at each TRANSFORM_CHANGED. GeometryInstance: the drawable
 * kind, adding the geometry flags, the cast-shadows setting, a material
 * override, the draw range, an extra cull margin and the baked light found
 * above it. Every setter stores its value and forwards it to the server at
 * once, in the world or not. */
#ifndef VISUAL_INSTANCE_H
#define VISUAL_INSTANCE_H

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/rid.h"
#include "scene/3d/spatial.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class VisualInstance : public Spatial {
	OBJ_TYPE(VisualInstance, Spatial);

	RID instance;
	uint32_t layers = 1;
	/* Inside the world: the nearest Room strictly above, and the nearest
	 * Room or BakedLightSampler, up the unbroken chain of Spatial parents.
	 * A VisualInstance entering below takes them from here instead of
	 * climbing the whole chain. */
	VisualInstance *room_above = nullptr;
	VisualInstance *room_or_sampler_above = nullptr;

	RID _get_visual_instance_rid() const { return instance; }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum GetFacesFlags {
		FACE_USAGE_GEOMETRY = 1,
		FACE_USAGE_ROOM_BOUNDS = 2,
	};

	RID get_instance() const { return instance; }

	/* What the node draws, in its own space. */
	virtual AABB get_aabb() const = 0;
	virtual DVector<Face3> get_faces(uint32_t p_usage_flags) const = 0;
	/* get_aabb carried by the global transform. */
	virtual AABB get_transformed_aabb() const;

	/* What the instance shows; an empty RID shows nothing. */
	void set_base(const RID &p_base);

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layers; }

	VisualInstance();
	~VisualInstance();
};

class GeometryInstance : public VisualInstance {
	OBJ_TYPE(GeometryInstance, VisualInstance);

public:
	enum Flags : int {
		FLAG_VISIBLE = VisualServer::INSTANCE_FLAG_VISIBLE,
		FLAG_CAST_SHADOW = VisualServer::INSTANCE_FLAG_CAST_SHADOW,
		FLAG_BILLBOARD = VisualServer::INSTANCE_FLAG_BILLBOARD,
		FLAG_BILLBOARD_FIX_Y = VisualServer::INSTANCE_FLAG_BILLBOARD_FIX_Y,
		FLAG_RECEIVE_SHADOWS = VisualServer::INSTANCE_FLAG_RECEIVE_SHADOWS,
		FLAG_DEPH_SCALE = VisualServer::INSTANCE_FLAG_DEPH_SCALE,
		FLAG_VISIBLE_IN_ALL_ROOMS = VisualServer::INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS,
		FLAG_USE_BAKED_LIGHT = VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT,
		FLAG_MAX = VisualServer::INSTANCE_FLAG_MAX,
	};

	enum ShadowCastingSetting : int {
		SHADOW_CASTING_SETTING_OFF = VisualServer::SHADOW_CASTING_SETTING_OFF,
		SHADOW_CASTING_SETTING_ON = VisualServer::SHADOW_CASTING_SETTING_ON,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED = VisualServer::SHADOW_CASTING_SETTING_DOUBLE_SIDED,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY = VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY,
	};

private:
	bool flags[FLAG_MAX];
	ShadowCastingSetting shadow_casting_setting = SHADOW_CASTING_SETTING_ON;
	Ref<Material> material_override;
	float draw_begin = 0;
	float draw_end = 0;
	/* The BakedLightInstance whose "baked_light_changed" is connected here,
	 * by instance id (0 for none), so a vanished one is never touched. */
	uint32_t baked_light_instance = 0;
	int baked_light_texture_id = 0;
	float extra_cull_margin = 0;

	void _find_baked_light();
	void _forget_baked_light();
	void _update_visibility();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_flag(Flags p_flag, bool p_value);
	bool get_flag(Flags p_flag) const;

	void set_cast_shadows_setting(ShadowCastingSetting p_setting);
	ShadowCastingSetting get_cast_shadows_setting() const { return shadow_casting_setting; }

	void set_draw_range_begin(float p_begin);
	float get_draw_range_begin() const { return draw_begin; }
	void set_draw_range_end(float p_end);
	float get_draw_range_end() const { return draw_end; }

	void set_material_override(const Ref<Material> &p_material);
	Ref<Material> get_material_override() const { return material_override; }

	void set_baked_light_texture_id(int p_id);
	int get_baked_light_texture_id() const { return baked_light_texture_id; }

	void set_extra_cull_margin(float p_margin);
	float get_extra_cull_margin() const { return extra_cull_margin; }

	/* The connected baked light changed (or there is none any more). */
	void _baked_light_changed();

	GeometryInstance();
};

#endif // VISUAL_INSTANCE_H
