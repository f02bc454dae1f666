/* SpatialSoundServerSW: the 3D positional sound server. Spaces hold rooms
 * (kept in an octree by their world boxes), sources and listeners; each
 * frame update turns the geometry of every listed voice into audio-server
 * voice settings, and the streaming sources are mixed into one internal
 * stream of the audio server (both through PositionalSoundSW, shared with
 * the 2D server). A space always owns its default room. */
#ifndef SPATIAL_SOUND_SERVER_SW_H
#define SPATIAL_SOUND_SERVER_SW_H

#include "core/math/octree.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/spatial_sound/positional_server_sw.h"
#include "servers/spatial_sound/positional_sound_sw.h"
#include "servers/spatial_sound_server.h"

/* The records of the 3D server. */
struct SpatialSoundRecordsSW {
	struct Room;

	struct Space {
		RID default_room;
		Set<RID> rooms;
		Set<RID> sources;
		Set<RID> listeners;
		Octree<Room> octree;
	};

	struct Room {
		RID space;
		/* The space whose default room this is, wherever the room was moved. */
		RID default_of;
		Transform transform;
		Transform inverse_transform;
		BSP_Tree bounds;
		bool has_bounds = false; // bounds with at least one node
		SpatialSoundServer::RoomReverb reverb = SpatialSoundServer::ROOM_REVERB_HALL;
		float params[SpatialSoundServer::ROOM_PARAM_MAX];
		bool force_params_to_all_sources = false;
		OctreeElementID octree_id = 0;
		int level = -1;
		Room();
	};

	struct Source : PositionalSource {
		RID space;
		Transform transform;
		float params[SpatialSoundServer::SOURCE_PARAM_MAX];
		Source();
	};

	struct Listener {
		RID space;
		Transform transform;
		float params[SpatialSoundServer::LISTENER_PARAM_MAX];
		Listener();
	};
};

class SpatialSoundServerSW : public PositionalServerSW<SpatialSoundServer, Transform, SpatialSoundRecordsSW> {
	OBJ_TYPE(SpatialSoundServerSW, SpatialSoundServer);

public:
	enum {
		MAX_CULL_ROOMS = 128
	};

private:
	Room *cull_rooms[MAX_CULL_ROOMS];

	/* The space the update last looked at, with its default room and
	 * listeners, so consecutive voices of one space look them up once. */
	struct FrameSpace {
		RID rid;
		Space *space = nullptr;
		Room *default_room = nullptr;
		Vector<const Listener *> listeners;
	} frame_space;
	void _set_frame_space(RID p_space);

	void _update_room_box(Space *p_space, Room *p_room);
	Room *_find_room(const Vector3 &p_point);
	PositionalHearing _hear(const Source *p_source);
	void _unlist_room(Space *p_space, Room *p_room) override;

public:
	/* The cone gain for a direction at p_cosine to the cone's axis: 1 inside
	 * the cone, falling along a quarter sine to the full attenuation behind. */
	static float _get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db);

	void room_set_space(RID p_room, RID p_space) override;
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override;
	BSP_Tree room_get_bounds(RID p_room) const override;
	void room_set_transform(RID p_room, const Transform &p_transform) override;
	Transform room_get_transform(RID p_room) const override;
	Transform source_get_transform(RID p_source) const override;
	Transform listener_get_transform(RID p_listener) const override;
	void update(float p_delta) override;

	SpatialSoundServerSW();
	~SpatialSoundServerSW();
};

#endif // SPATIAL_SOUND_SERVER_SW_H
