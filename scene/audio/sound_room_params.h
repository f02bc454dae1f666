/* SoundRoomParams: the acoustics of the sound room the node stands in, eleven
 * room parameters, a reverb mode and the force-to-all-sources flag of the 3D
 * positional sound server. The room is chosen on entering the tree: the
 * nearest Room above answers its sound room (an empty one, so the node stays
 * unbound there), else the viewport's world answers its sound space and so
 * its default room; while one is bound every change is forwarded at once. */
#ifndef SOUND_ROOM_PARAMS_H
#define SOUND_ROOM_PARAMS_H

#include "scene/main/node.h"

class Room;

class SoundRoomParams : public Node {
	OBJ_TYPE(SoundRoomParams, Node);

public:
	enum Params : int {
		PARAM_SPEED_OF_SOUND_SCALE,
		PARAM_DOPPLER_FACTOR,
		PARAM_PITCH_SCALE,
		PARAM_VOLUME_SCALE_DB,
		PARAM_REVERB_SEND,
		PARAM_CHORUS_SEND,
		PARAM_ATTENUATION_SCALE,
		PARAM_ATTENUATION_HF_CUTOFF,
		PARAM_ATTENUATION_HF_FLOOR_DB,
		PARAM_ATTENUATION_HF_RATIO_EXP,
		PARAM_ATTENUATION_REVERB_SCALE,
		PARAM_MAX
	};

	enum Reverb : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL
	};

private:
	RID room;
	const Room *room_above = nullptr; // the Room the walk on entering ended with, if any
	float params[PARAM_MAX];
	Reverb reverb = REVERB_HALL;
	bool force_params_to_all_sources = false;

	RID _find_room();
	void _update_sound_room();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Params p_param, float p_value);
	float get_param(Params p_param) const;

	void set_reverb_mode(Reverb p_mode);
	Reverb get_reverb_mode() const { return reverb; }

	void set_force_params_to_all_sources(bool p_force);
	bool is_forcing_params_to_all_sources() const { return force_params_to_all_sources; }

	/* The room the settings go to: empty outside the tree or without one. */
	RID get_bound_room() const { return room; }

	SoundRoomParams();
};

#endif // SOUND_ROOM_PARAMS_H
