/* SoundPlayer2D: the base of the 2D nodes that emit positional sound. While
 * the node is in the tree it owns one source in its World2D's sound space,
 * kept at the node's global transform, with five source parameters; outside
 * the tree the parameters are only stored, and entering sends them all. */
#ifndef SOUND_PLAYER_2D_H
#define SOUND_PLAYER_2D_H

#include "scene/2d/node_2d.h"

class SoundPlayer2D : public Node2D {
	OBJ_TYPE(SoundPlayer2D, Node2D);

public:
	enum Param : int {
		PARAM_VOLUME_DB,
		PARAM_PITCH_SCALE,
		PARAM_ATTENUATION_MIN_DISTANCE,
		PARAM_ATTENUATION_MAX_DISTANCE,
		PARAM_ATTENUATION_DISTANCE_EXP,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];
	RID source;

protected:
	/* The source in the 2D sound server, valid only while in the tree. */
	RID get_source_rid() const { return source; }

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	SoundPlayer2D();
};

#endif // SOUND_PLAYER_2D_H
