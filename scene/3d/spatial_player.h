/* SpatialPlayer: the base of the 3D audio players. While the node is in a
 * world it owns one source in the world's sound space, kept at the node's
 * global transform, with seven source parameters; outside a world the
 * parameters are only stored, and entering one sends them all. */
#ifndef SPATIAL_PLAYER_H
#define SPATIAL_PLAYER_H

#include "scene/3d/spatial.h"
#include "scene/resources/mesh.h"

class SpatialPlayer : public Spatial {
	OBJ_TYPE(SpatialPlayer, Spatial);

public:
	enum Param : int {
		PARAM_VOLUME_DB,
		PARAM_PITCH_SCALE,
		PARAM_ATTENUATION_MIN_DISTANCE,
		PARAM_ATTENUATION_MAX_DISTANCE,
		PARAM_ATTENUATION_DISTANCE_EXP,
		PARAM_EMISSION_CONE_DEGREES,
		PARAM_EMISSION_CONE_ATTENUATION_DB,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];
	RID source;

protected:
	/* The source in the 3D sound server, valid only while in a world. */
	RID get_source_rid() const { return source; }

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	/* Editor gizmo hooks: this build draws no gizmo, so no mesh is built. */
	virtual bool _can_gizmo_scale() const { return false; }
	virtual Ref<Mesh> _get_gizmo_geometry() const { return Ref<Mesh>(); }

	SpatialPlayer();
};

#endif // SPATIAL_PLAYER_H
