/* SpatialSound2DServerSW: the 2D positional sound server. Spaces hold rooms,
 * sources and listeners; every source is heard through its space's default
 * room (other rooms are stored, never searched). Each frame update weighs
 * the listeners of every listed voice's space into attenuation, a 2D pan and
 * a pitch factor; the voices, streams and internal stream are those of
 * PositionalSoundSW, shared with the 3D server. A space always owns its
 * default room. */
#ifndef SPATIAL_SOUND_2D_SERVER_SW_H
#define SPATIAL_SOUND_2D_SERVER_SW_H

#include "core/dvector.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/spatial_sound/positional_server_sw.h"
#include "servers/spatial_sound/positional_sound_sw.h"
#include "servers/spatial_sound_2d_server.h"

/* The records of the 2D server. */
struct SpatialSound2DRecordsSW {
	struct Space {
		RID default_room;
		Set<RID> rooms;
		Set<RID> sources;
		Set<RID> listeners;
	};

	struct Room {
		RID space;
		/* The space whose default room this is, wherever the room was moved. */
		RID default_of;
		Matrix32 transform;
		DVector<Vector2> bounds;
		SpatialSound2DServer::RoomReverb reverb = SpatialSound2DServer::ROOM_REVERB_HALL;
		float params[SpatialSound2DServer::ROOM_PARAM_MAX];
		bool force_params_to_all_sources = false;
		int level = -1;
		Room();
	};

	struct Source : PositionalSource {
		RID space;
		Matrix32 transform;
		float params[SpatialSound2DServer::SOURCE_PARAM_MAX];
		Source();
	};

	struct Listener {
		RID space;
		Matrix32 transform;
		float params[SpatialSound2DServer::LISTENER_PARAM_MAX];
		Listener();
	};
};

class SpatialSound2DServerSW : public PositionalServerSW<SpatialSound2DServer, Matrix32, SpatialSound2DRecordsSW> {
	OBJ_TYPE(SpatialSound2DServerSW, SpatialSound2DServer);

private:
	/* The space the update last looked at, with its default room and
	 * listeners, so consecutive voices of one space look them up once. */
	struct FrameSpace {
		RID rid;
		const Room *default_room = nullptr;
		Vector<const Listener *> listeners;
	} frame_space;
	void _set_frame_space(RID p_space);

	PositionalHearing _hear(const Source *p_source);

public:
	void room_set_space(RID p_room, RID p_space) override;
	void room_set_bounds(RID p_room, const DVector<Vector2> &p_bounds) override;
	DVector<Vector2> room_get_bounds(RID p_room) const override;
	void room_set_transform(RID p_room, const Matrix32 &p_transform) override;
	Matrix32 room_get_transform(RID p_room) const override;
	Matrix32 source_get_transform(RID p_source) const override;
	Matrix32 listener_get_transform(RID p_listener) const override;
	void update(float p_delta) override;

	SpatialSound2DServerSW();
	~SpatialSound2DServerSW();
};

#endif // SPATIAL_SOUND_2D_SERVER_SW_H
