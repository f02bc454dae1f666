/* The monitors: one switch over the monitor value, each case reading its
 * source at the moment of the request. */
#include "main/performance.h"

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/resource.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// Answers requests for engine statistics by number, and for their display names. A request enters
// through get_monitor, which returns a stored time, asks a core singleton, or goes through one of
// three small helpers that turn a missing server into 0. The names come from a separate table
// indexed by the same enum, so a new monitor needs an enumerator, a constant bound here, a case in
// the switch and a name at the matching position. The only state kept between calls is the pair of
// processing times, which get_monitor reads but never changes.
void Performance::_bind_methods() {
	ObjectTypeDB::bind_method("get_monitor", &Performance::get_monitor);

	BIND_CONSTANT(TIME_FPS);
	BIND_CONSTANT(TIME_PROCESS);
	BIND_CONSTANT(TIME_FIXED_PROCESS);
	BIND_CONSTANT(MEMORY_STATIC);
	BIND_CONSTANT(MEMORY_DYNAMIC);
	BIND_CONSTANT(MEMORY_STATIC_MAX);
	BIND_CONSTANT(MEMORY_DYNAMIC_MAX);
	BIND_CONSTANT(MEMORY_MESSAGE_BUFFER_MAX);
	BIND_CONSTANT(OBJECT_COUNT);
	BIND_CONSTANT(OBJECT_RESOURCE_COUNT);
	BIND_CONSTANT(OBJECT_NODE_COUNT);
	BIND_CONSTANT(RENDER_OBJECTS_IN_FRAME);
	BIND_CONSTANT(RENDER_VERTICES_IN_FRAME);
	BIND_CONSTANT(RENDER_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_DRAW_CALLS_IN_FRAME);
	// The order of these lines carries no meaning: each constant takes its value from the enum,
	// where this one comes after the three other memory figures.
	BIND_CONSTANT(RENDER_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(RENDER_VIDEO_MEM_USED);
	BIND_CONSTANT(RENDER_TEXTURE_MEM_USED);
	BIND_CONSTANT(RENDER_VERTEX_MEM_USED);
	BIND_CONSTANT(PHYSICS_2D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_2D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_2D_ISLAND_COUNT);
	BIND_CONSTANT(PHYSICS_3D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_3D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_3D_ISLAND_COUNT);
	// Bound as well, so a script can use it as the end of a loop: the valid monitors are 0 to 26
	// and this is 27.
	BIND_CONSTANT(MONITOR_MAX);
}

// The null check lets a monitor be read before the server is created or after it is gone. The cast
// to float is exact only up to 16777216; a count of 16777217 reads as 16777216.
static float _render_info(VisualServer::RenderInfo p_info) {
	VisualServer *vs = VisualServer::get_singleton();
	return vs ? (float)vs->get_render_info(p_info) : 0;
}

static float _physics_2d_info(Physics2DServer::ProcessInfo p_info) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0;
}

static float _physics_info(PhysicsServer::ProcessInfo p_info) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0;
}

// The OS singleton is used without a null check, so it must exist before a frame rate or node
// count is requested.
float Performance::get_monitor(Monitor p_monitor) const {
	switch (p_monitor) {
		case TIME_FPS:
			return OS::get_singleton()->get_frames_per_second();
		case TIME_PROCESS:
			// Not measured here: this is the last value given to set_process_time, and 0 until the
			// first such call.
			return last_process_time;
		case TIME_FIXED_PROCESS:
			return last_fixed_process_time;
		case MEMORY_STATIC:
			// A float keeps 24 significant bits, so large byte counts are rounded: 100000001 reads
			// as 100000000. Small changes in a large total may therefore not show.
			return (float)(uint64_t)Memory::get_static_mem_usage();
		case MEMORY_DYNAMIC:
			return (float)(uint64_t)Memory::get_dynamic_mem_usage();
		case MEMORY_STATIC_MAX:
			return (float)(uint64_t)Memory::get_static_mem_max_usage();
		case MEMORY_DYNAMIC_MAX:
			return (float)(uint64_t)Memory::get_dynamic_mem_available();
		case MEMORY_MESSAGE_BUFFER_MAX: {
			MessageQueue *mq = MessageQueue::get_singleton();
			return mq ? (float)mq->get_max_buffer_usage() : 0;
		}
		case OBJECT_COUNT:
			return (float)ObjectDB::get_object_count();
		case OBJECT_RESOURCE_COUNT:
			return (float)ResourceCache::get_cached_resource_count();
		case OBJECT_NODE_COUNT: {
			MainLoop *ml = OS::get_singleton()->get_main_loop();
			// static_cast does no check of its own, so the type is tested first. With no main loop
			// yet, or one that is not a SceneTree, there are no nodes to count and the answer is
			// 0.
			if (!ml || !ml->is_type("SceneTree"))
				return 0;
			return (float)static_cast<SceneTree *>(ml)->get_node_count();
		}
		case RENDER_OBJECTS_IN_FRAME:
			return _render_info(VisualServer::INFO_OBJECTS_IN_FRAME);
		case RENDER_VERTICES_IN_FRAME:
			return _render_info(VisualServer::INFO_VERTICES_IN_FRAME);
		case RENDER_MATERIAL_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME);
		case RENDER_SHADER_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SHADER_CHANGES_IN_FRAME);
		case RENDER_SURFACE_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SURFACE_CHANGES_IN_FRAME);
		case RENDER_DRAW_CALLS_IN_FRAME:
			return _render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		case RENDER_VIDEO_MEM_USED:
			return _render_info(VisualServer::INFO_VIDEO_MEM_USED);
		case RENDER_TEXTURE_MEM_USED:
			return _render_info(VisualServer::INFO_TEXTURE_MEM_USED);
		case RENDER_VERTEX_MEM_USED:
			return _render_info(VisualServer::INFO_VERTEX_MEM_USED);
		case RENDER_USAGE_VIDEO_MEM_TOTAL:
			return _render_info(VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL);
		case PHYSICS_2D_ACTIVE_OBJECTS:
			return _physics_2d_info(Physics2DServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_2D_COLLISION_PAIRS:
			return _physics_2d_info(Physics2DServer::INFO_COLLISION_PAIRS);
		case PHYSICS_2D_ISLAND_COUNT:
			return _physics_2d_info(Physics2DServer::INFO_ISLAND_COUNT);
		case PHYSICS_3D_ACTIVE_OBJECTS:
			return _physics_info(PhysicsServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_3D_COLLISION_PAIRS:
			return _physics_info(PhysicsServer::INFO_COLLISION_PAIRS);
		case PHYSICS_3D_ISLAND_COUNT:
			return _physics_info(PhysicsServer::INFO_ISLAND_COUNT);
		// Takes MONITOR_MAX and any other number outside the list; the enum is based on int, so
		// such values can arrive here.
		default:
			return 0;
	}
}

String Performance::get_monitor_name(Monitor p_monitor) const {
	// The position in this list is the monitor's value, so the order must follow the enum exactly:
	// TIME_FIXED_PROCESS is 2 and gets the third string. A missing entry would shift the later
	// names and leave a null pointer at the end, while an extra one would not compile.
	static const char *names[MONITOR_MAX] = {
		"time/fps",
		"time/process",
		"time/fixed_process",
		"memory/static",
		"memory/dynamic",
		"memory/static_max",
		"memory/dynamic_max",
		"memory/msg_buf_max",
		"object/objects",
		"object/resources",
		"object/nodes",
		"raster/objects_drawn",
		"raster/vertices_drawn",
		"raster/mat_changes",
		"raster/shader_changes",
		"raster/surface_changes",
		"raster/draw_calls",
		"video/video_mem",
		"video/texure_mem",
		"video/vertex_mem",
		"video/video_mem_max",
		"physics_2d/active_objects",
		"physics_2d/collision_pairs",
		"physics_2d/islands",
		"physics_3d/active_objects",
		"physics_3d/collision_pairs",
		"physics_3d/islands",
	};

	// Unlike get_monitor, this reports an error for a bad index before returning an empty string.
	// MONITOR_MAX itself is rejected, since the last valid index is 26.
	ERR_FAIL_INDEX_V(p_monitor, MONITOR_MAX, String());
	return names[p_monitor];
}

Performance::Performance() {
}

Performance::~Performance() {
}
