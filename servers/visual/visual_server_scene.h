/* The 3D records of the visual server and what its 3D pass hands from one
 * step to the next: the camera of a viewport and the cull range of one pass,
 * the nearest and farthest visible geometry along the camera's view, which
 * the directional shadow fits read; rooms and portals. A camera stores its
 * transform orthonormalised; a cull range lives for one pass only. */
#ifndef VISUAL_SERVER_SCENE_H
#define VISUAL_SERVER_SCENE_H

#include "core/math/bsp_tree.h"
#include "core/math/camera_matrix.h"
#include "servers/visual/visual_server_raster.h"

struct VisualServerRaster::Camera {
	enum Type {
		PERSPECTIVE,
		ORTHOGONAL
	};
	Type type = PERSPECTIVE;
	float fov = 60.0;
	float znear = 0.1;
	float zfar = 100.0;
	float size = 1.0;
	uint32_t visible_layers = 0xFFFFFFFF;
	bool vaspect = false;
	RID env;
	Transform transform;
};

struct VisualServerRaster::CullRange {
	Plane nearp; // through the camera, facing along its view
	float min = 0, max = 0; // of the visible geometry from nearp
	float z_near = 0, z_far = 0; // of the projection
};

/* A solid volume the room walk enters; empty bounds at creation. */
struct VisualServerRaster::Room {
	BSP_Tree bounds;
};

/* A flat opening in its local XY plane between two rooms, or a room and
 * the space around it; `bounds` encloses `shape`. */
struct VisualServerRaster::Portal {
	bool enabled = true;
	float disable_distance = 50;
	Color disabled_color = Color(0, 0, 0, 1);
	float connect_range = 0.8;
	Vector<Vector2> shape;
	Rect2 bounds;
};

/* A light probe: its parameters (radius, strength, attenuation, detail
 * ratio), the side of each half of its sampled map and one direction per
 * texel of both halves, kept in step with the resolution. */
struct VisualServerRaster::BakedLightSampler {
	float params[BAKED_LIGHT_SAMPLER_MAX] = { 1.0, 1.0, 1.0, 0.1 };
	int resolution = 16;
	Vector<Vector3> dp_cache;
};

#endif
