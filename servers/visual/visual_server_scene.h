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

/* A room placed in a scenario: its inverse transform, the instances
 * assigned to it by kind, the portals of its child rooms, the roomless
 * geometry overlapping it, and the pass that last entered it. */
struct VisualServerRaster::RoomInfo {
	Transform affine_inverse;
	Room *room = nullptr;
	List<Instance *> owned_geometry_instances;
	List<Instance *> owned_portal_instances;
	List<Instance *> owned_room_instances;
	List<Instance *> owned_light_instances;
	Set<Instance *> disconnected_child_portals;
	Set<Instance *> owned_autoroom_geometry;
	uint64_t last_visited_pass = 0;
};

/* A portal placed in a scenario: the portals near enough to connect, the one
 * it is connected to, its plane and points in world space, and the pass that
 * last went through it. */
struct VisualServerRaster::PortalInfo {
	Portal *portal = nullptr;
	Set<Instance *> candidate_set;
	Instance *connected = nullptr;
	uint64_t last_visited_pass = 0;
	Plane plane_cache;
	Vector<Vector3> transformed_point_cache;
};

/* What a bake produced: the block the rasterizer reads through lit
 * geometry, the sampler octree the server itself samples (shared with the
 * caller), the octree's box in local space, and the sizes the two textures
 * were allocated with. */
struct VisualServerRaster::BakedLight {
	Rasterizer::BakedLightData data;
	DVector<int> sampler_octree;
	bool sampler_octree_valid = false; // checked once when stored: only a sound tree is walked
	AABB octree_box;
	int octree_texture_size[2] = { 0, 0 };
	int light_texture_size[2] = { 0, 0 };
};

/* A baked light placed in a scenario: the map from world space into the
 * octree's unit cube, and the geometry it lights. */
struct VisualServerRaster::BakedLightInfo {
	BakedLight *baked_light = nullptr;
	Transform affine_inverse;
	List<Instance *> owned_instances;
};

/* A sampler placed in a scenario: the baked lights around it, the geometry
 * that uses it, and the sampled map it last published. */
struct VisualServerRaster::BakedLightSamplerInfo {
	Set<Instance *> baked_lights;
	Set<Instance *> users;
	BakedLightSampler *sampler = nullptr;
	int resolution = 0;
	RID sampled_light;
	uint64_t last_pass = 0;
};

#endif
