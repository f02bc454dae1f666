/* Room: a visual instance marking a closed volume of the world. Its RoomBounds
 * (assigned, or computed from the room-bounding faces of its subtree as a
 * voxel wrap with a BSP tree) is the base of its instance, so the visual
 * instances below it are put into it; a sound room of the positional sound
 * server follows the node's global transform and, with acoustics on, lives
 * in the world's sound space. Bounds reach the sound room only when set
 * while the room is in the tree. */
#ifndef ROOM_INSTANCE_H
#define ROOM_INSTANCE_H

#include "core/vector.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/room.h"

class Room : public VisualInstance {
	OBJ_TYPE(Room, VisualInstance);

public:
	enum {
		// Propagated through the subtree when the bounds change in the tree.
		NOTIFICATION_ROOM_CHANGED = 60,
	};

private:
	Ref<RoomBounds> room;
	RID sound_room;
	bool simulate_acoustics = false;

	void _parse_node_faces(Vector<Face3> &r_faces, const Node *p_node) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_room(const Ref<RoomBounds> &p_room);
	Ref<RoomBounds> get_room() const { return room; }

	/* Replaces the bounds by the wrap of the subtree's room-bounding faces;
	 * a subtree without any keeps the bounds it has. */
	void compute_room_from_subtree();

	void set_simulate_acoustics(bool p_enable);
	bool is_simulating_acoustics() const { return simulate_acoustics; }

	/* Always empty: the enclosing-room query of the sound nodes never hands
	 * out the node's own sound room. */
	RID get_sound_room() const { return RID(); }
	/* The sound room this node owns, for engine code and tests. */
	RID get_owned_sound_room() const { return sound_room; }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	/* The editor's line mesh of the bounds' geometry hint, or null. */
	virtual Ref<Mesh> _get_gizmo_geometry() const;

	Room();
	~Room();
};

#endif // ROOM_INSTANCE_H
