/* Performance: the engine's 27 numbered monitors (frame rate, processing
 * times, memory, object counts, rendering and physics counters), each read on
 * demand as a float from the subsystem that owns the figure. One instance is
 * made by start-up and published to scripts as "Performance"; the main loop
 * feeds it the two processing times once a second. */
#ifndef PERFORMANCE_H
#define PERFORMANCE_H

#include "core/object.h"

class Performance : public Object {
	OBJ_TYPE(Performance, Object);

	float last_process_time = 0;
	float last_fixed_process_time = 0;

protected:
	static void _bind_methods();

public:
	enum Monitor : int {
		TIME_FPS,
		TIME_PROCESS,
		TIME_FIXED_PROCESS,
		MEMORY_STATIC,
		MEMORY_DYNAMIC,
		MEMORY_STATIC_MAX,
		MEMORY_DYNAMIC_MAX,
		MEMORY_MESSAGE_BUFFER_MAX,
		OBJECT_COUNT,
		OBJECT_RESOURCE_COUNT,
		OBJECT_NODE_COUNT,
		RENDER_OBJECTS_IN_FRAME,
		RENDER_VERTICES_IN_FRAME,
		RENDER_MATERIAL_CHANGES_IN_FRAME,
		RENDER_SHADER_CHANGES_IN_FRAME,
		RENDER_SURFACE_CHANGES_IN_FRAME,
		RENDER_DRAW_CALLS_IN_FRAME,
		RENDER_VIDEO_MEM_USED,
		RENDER_TEXTURE_MEM_USED,
		RENDER_VERTEX_MEM_USED,
		RENDER_USAGE_VIDEO_MEM_TOTAL,
		PHYSICS_2D_ACTIVE_OBJECTS,
		PHYSICS_2D_COLLISION_PAIRS,
		PHYSICS_2D_ISLAND_COUNT,
		PHYSICS_3D_ACTIVE_OBJECTS,
		PHYSICS_3D_COLLISION_PAIRS,
		PHYSICS_3D_ISLAND_COUNT,
		MONITOR_MAX
	};

	/* 0, with no report, for a value outside the table; a server monitor
	 * reads 0 while its server does not exist. */
	float get_monitor(Monitor p_monitor) const;
	String get_monitor_name(Monitor p_monitor) const;

	void set_process_time(float p_pt) { last_process_time = p_pt; }
	void set_fixed_process_time(float p_pt) { last_fixed_process_time = p_pt; }

	Performance();
	~Performance();
};

#endif // PERFORMANCE_H
