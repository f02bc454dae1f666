/* World: the resource holding one 3D world's server objects: a physics space,
 * a visual scenario and a positional-sound space, made with the world and
 * freed with it. Only what the scene tree's root needs so far; the
 * environment and the visibility indexer come with the 3D worlds. */
#ifndef WORLD_H
#define WORLD_H

#include "core/resource.h"

class World : public Resource {
	OBJ_TYPE(World, Resource);

	RID space;
	RID scenario;
	RID sound_space;

public:
	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }
	RID get_sound_space() const { return sound_space; }

	World();
	~World();
};

#endif // WORLD_H
