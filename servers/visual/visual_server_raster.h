/* VisualServerRaster: the visual server of the headless build, over the
 * rasterizer it is given (not owned). It starts and finishes the rasterizer,
 * runs its frame, counts changes for has_changed, and frees every RID: the
 * rasterizer's resources (created there) through the rasterizer, its own
 * objects from its tables. Scenarios keep their instances in an octree that
 * pairs lights with the geometry they touch; instance changes are queued and
 * applied before anything reads the octree. Viewports show canvases, whose
 * item trees the canvas pass hands to the rasterizer by z layer each frame,
 * with the 2D lights culled against each viewport and the occluders against
 * the lights that cast shadows, and through their camera the 3D pass of their
 * scenario. The cursors and screen margins are drawn over every frame. Baked
 * lights are still bare handles: their operations do nothing or answer a
 * default. */
#ifndef VISUAL_SERVER_RASTER_H
#define VISUAL_SERVER_RASTER_H

#include <memory>
#include <utility>
#include <vector>

#include "core/list.h"
#include "core/map.h"
#include "core/math/octree.h"
#include "core/rid.h"
#include "core/self_list.h"
#include "core/set.h"
#include "servers/visual/canvas_child_list.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual_server.h"

/* The raster server's side of a row (servers/visual/visual_server_ops.h): a
 * forwarder to the rasterizer, counting the change first where the row says
 * so; a body answering the result type's default; or the declaration of one
 * written in the sources. */
#define VISUAL_SERVER_RASTER_OP(m_result, m_name, m_params, m_args, m_qualifier, m_raster, m_change, m_double, m_script, m_defaults) \
	VISUAL_SERVER_RASTER_OP_##m_raster(m_result, m_name, m_params, m_args, VISUAL_SERVER_OP_QUALIFIER_##m_qualifier, VISUAL_SERVER_RASTER_COUNT_##m_change)
#define VISUAL_SERVER_RASTER_OP_fwd(m_result, m_name, m_params, m_args, m_qualifier, m_count) \
	m_result m_name m_params m_qualifier override {                                           \
		m_count return rasterizer->m_name m_args;                                             \
	}
#define VISUAL_SERVER_RASTER_OP_none(m_result, m_name, m_params, m_args, m_qualifier, m_count) \
	m_result m_name m_params m_qualifier override {                                            \
		m_count visual_server_op_unused m_args;                                                \
		return m_result();                                                                     \
	}
#define VISUAL_SERVER_RASTER_OP_hand(m_result, m_name, m_params, m_args, m_qualifier, m_count) m_result m_name m_params m_qualifier override;
#define VISUAL_SERVER_RASTER_OP_base(m_result, m_name, m_params, m_args, m_qualifier, m_count)
#define VISUAL_SERVER_RASTER_COUNT_counted changes++;
#define VISUAL_SERVER_RASTER_COUNT_kept

template <class... T>
inline void visual_server_op_unused(const T &...) {}

class VisualServerRaster : public VisualServer {
	OBJ_TYPE(VisualServerRaster, VisualServer);

	/* Frees everything in an owner, left at finish; in verbose mode it
	 * prints how many there were. */
	void _clean_up_owner(RID_OwnerBase *p_owner, const String &p_type);

public:
	/* Geometry that belongs to no room carries this bit in the octree. */
	enum {
		INSTANCE_ROOMLESS_MASK = 1 << 20,
		MAX_INSTANCE_CULL = 1024,
	};

	struct Instance;

	struct Scenario {
		RID self;
		ScenarioDebugMode debug = SCENARIO_DEBUG_DISABLED;
		Octree<Instance, true> octree;
		List<RID> directional_lights; // in the order they joined
		RID environment;
		RID fallback_environment;
	};

	struct LightInfo {
		RID instance; // the rasterizer's light instance
		uint64_t last_version = 0;
		uint64_t last_add_pass = 0;
		List<RID>::Element *D = nullptr; // in the scenario's directional lights
		Set<Instance *> affected; // the geometry it lights
		bool enabled = true;
		float dtc = 0;
	};

	struct ParticlesInfo {
		RID instance; // the rasterizer's particles instance
	};

	struct BakedLightInfo;
	struct BakedLightSamplerInfo;
	struct RoomInfo;
	struct PortalInfo;

	struct Instance {
		RID self;
		OctreeElementID octree_id = 0; // 0: not in the octree
		Scenario *scenario = nullptr;
		bool update = false; // on the update queue
		bool update_aabb = false;
		bool update_materials = false;
		Instance *update_next = nullptr;
		InstanceType base_type = INSTANCE_NONE;
		RID base_rid;
		AABB aabb; // local, grown by the extra margin
		AABB transformed_aabb;
		uint32_t object_id = 0;
		bool visible = true;
		bool visible_in_all_rooms = false;
		uint32_t layer_mask = 1;
		float draw_range_begin = 0;
		float draw_range_end = 0;
		float extra_margin = 0;
		Rasterizer::InstanceData data;
		bool exterior = false;
		uint64_t last_render_pass = 0;
		uint64_t version = 1;
		Set<Instance *> lights; // for geometry: the lights that touch it
		bool light_cache_dirty = true;
		Instance *room = nullptr; // the room instance it belongs to
		List<Instance *>::Element *room_element = nullptr; // in that room's list
		Set<Instance *> auto_rooms; // rooms whose box overlaps this roomless geometry
		Set<Instance *> valid_auto_rooms; // those of them that really hold it
		Instance *baked_light = nullptr; // the baked light instance lighting it
		List<Instance *>::Element *baked_light_element = nullptr; // in that one's lit list
		Instance *baked_light_sampler = nullptr; // the sampler instance it uses
		LightInfo *light_info = nullptr;
		ParticlesInfo *particles_info = nullptr;
		BakedLightInfo *baked_light_info = nullptr;
		BakedLightSamplerInfo *sampler_info = nullptr;
		RoomInfo *room_info = nullptr;
		PortalInfo *portal_info = nullptr;
	};

	struct CanvasItem;

	struct Canvas {
		struct ChildItem {
			Point2 mirroring; // (0, 0): drawn once
			CanvasItem *item = nullptr;
		};
		Set<RID> viewports; // the viewports that show it
		Set<Rasterizer::CanvasLight *> lights;
		Set<Rasterizer::CanvasLightOccluderInstance *> occluders;
		/* The top-level items, in drawing order. */
		CanvasChildList<ChildItem> items;
		Color modulate = Color(1, 1, 1, 1);
		/* The enabled occluders with a polygon, by the left edge of their
		 * canvas-space bounds, so that the shadow pass looks only at those
		 * near the shadowed lights. Built once the occluders have stayed
		 * put for a frame; until then the pass walks them all. */
		struct OccluderBounds {
			float left, right, top, bottom;
			Rasterizer::CanvasLightOccluderInstance *occluder;
		};
		std::vector<OccluderBounds> occluder_index;
		float occluder_index_max_width = 0;
		bool occluder_index_valid = false;
		bool occluders_moved = true; // since the last shadow pass
	};

	/* A shape that occluders share: the rasterizer keeps its segments. */
	struct CanvasLightOccluderPolygon {
		Rect2 rect; // bounds of the current segments
		CanvasOccluderPolygonCullMode cull_mode = CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		RID occluder; // the rasterizer's, from creation to freeing
		Set<Rasterizer::CanvasLightOccluderInstance *> users;
	};

	struct CanvasItem : public Rasterizer::CanvasItem {
		RID parent; // a canvas or a canvas item
		RID viewport; // drawn inside the item
		int z = 0;
		bool z_as_relative_to_parent = true;
		bool sort_children_by_y = false;
		float opacity = 1.0;
		float self_opacity = 1.0;
		bool use_parent_material = false;
		struct ChildLink {
			CanvasItem *item = nullptr;
		};
		CanvasChildList<ChildLink> children; // in drawing order, not owned
		int place = -1; // in the list of the parent: a canvas's items or an item's children
	};

	struct Viewport {
		struct CanvasData {
			Canvas *canvas = nullptr;
			Matrix32 transform;
			int layer = 0;
		};
		/* Canvases draw by layer, then by RID. */
		struct CanvasKey {
			int layer = 0;
			RID canvas;
			bool operator<(const CanvasKey &p_key) const { return layer != p_key.layer ? layer < p_key.layer : canvas.get_id() < p_key.canvas.get_id(); }
		};
		RID self;
		ViewportRect rect;
		RID camera;
		RID scenario;
		RID viewport_data;
		RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
		RID render_target;
		RID render_target_texture;
		Rect2 rt_to_screen_rect;
		bool hide_scenario = false;
		bool hide_canvas = false;
		bool transparent_bg = false;
		bool queue_capture = false;
		bool render_target_vflip = false;
		bool render_target_clear_on_new_frame = true;
		bool render_target_clear = true;
		bool disable_environment = false;
		Image capture;
		bool rendered_in_prev_frame = false;
		Matrix32 global_canvas_transform;
		Map<RID, CanvasData> canvas_map;
		SelfList<Viewport> update_list;
		Viewport()
		    : update_list(this) {}
	};

	/* Orders items by the y of their own origin. */
	struct CanvasItemPtrSort {
		bool operator()(const CanvasItem *p_a, const CanvasItem *p_b) const { return p_a->transform.elements[2].y < p_b->transform.elements[2].y; }
	};

	enum {
		CANVAS_Z_LAYERS = CANVAS_ITEM_Z_MAX - CANVAS_ITEM_Z_MIN + 1,
	};

private:
	mutable RID_Owner<Canvas> canvas_owner;
	mutable RID_Owner<CanvasItem> canvas_item_owner;
	mutable RID_Owner<Rasterizer::CanvasItemMaterial> canvas_item_material_owner;
	mutable RID_Owner<CanvasLightOccluderPolygon> canvas_light_occluder_polygon_owner;
	mutable RID_Owner<Rasterizer::CanvasLightOccluderInstance> canvas_light_occluder_owner;
	mutable RID_Owner<Rasterizer::CanvasLight> canvas_light_owner;
	mutable RID_Owner<Viewport> viewport_owner;
	SelfList<Viewport>::List viewport_update_list;
	Map<RID, int> screen_viewports;
	ViewportRect viewport_rect; // the one last handed to the rasterizer
	Color clear_color = Color(0.3, 0.3, 0.3, 1.0);

	/* The per-z list heads and tails of the canvas pass, and its scratch
	 * for child snapshots and the explicit walk stack, kept across frames
	 * so that a warm frame allocates nothing. */
	struct WalkFrame {
		CanvasItem *item;
		Matrix32 xform;
		float opacity;
		int z;
		CanvasItem *material_parent; // for the children
		Rect2 global_rect; // in screen coordinates
		int children_begin, children_end; // the snapshot in walk_children
		int next; // the next child to look at
		bool on_top_phase; // the item has drawn; its on-top children go now
	};
	/* Heads then tails, CANVAS_Z_LAYERS each, one block per nesting level
	 * (a viewport drawn inside an item runs a pass within the pass). */
	std::vector<std::unique_ptr<Rasterizer::CanvasItem *[]>> z_lists;
	/* The list indices a pass of each level filled: only those are handed
	 * over and cleared again, so the blocks are all null between passes. */
	struct ZRange {
		int first, last;
	};
	std::vector<ZRange> z_used;
	int canvas_pass_depth = 0;
	std::vector<CanvasItem *> walk_children;
	std::vector<WalkFrame> walk_stack;
	std::vector<std::pair<Viewport::CanvasKey, Viewport::CanvasData *>> sorted_canvases;
	/* The items that hold a viewport request made this frame. */
	std::vector<Rasterizer::CanvasItem *> viewport_requests;

	void _canvas_item_detach(CanvasItem *p_item);
	static void _canvas_item_append(CanvasItem *p_item, Rasterizer::CanvasItem::Command *p_command);
	void _free_canvas(RID p_rid);
	void _free_canvas_item(RID p_rid);
	void _free_canvas_item_material(RID p_rid);
	void _free_canvas_light(RID p_rid);
	void _free_canvas_light_occluder(RID p_rid);
	void _free_canvas_occluder_polygon(RID p_rid);
	void _free_viewport(RID p_rid);

	void _draw_viewports();
	void _draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_parent_w, int p_parent_h);
	void _set_viewport_rect(const ViewportRect &p_rect);
	void _render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights);
	void _render_canvas_item_tree(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, Rasterizer::CanvasLight *p_lights);
	void _render_canvas_item(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails, CanvasItem *p_clip_parent, CanvasItem *p_material_parent);
	/* Steps in and draws a leaf at once; an item with children gets a
	 * frame on the walk stack (true). */
	bool _canvas_item_enter(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, CanvasItem *p_clip_parent, CanvasItem *p_material_parent, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails);
	void _canvas_item_draw(CanvasItem *p_item, const WalkFrame &p_frame, const Rect2 &p_clip_rect, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails);
	Rasterizer::CanvasItem **_z_lists_begin();
	void _z_lists_end(const Color &p_modulate, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights);
	/* Marks the items of one z list that mask-mode lights touch. */
	static void _light_mask_canvas_items(int p_z, Rasterizer::CanvasItem *p_items, Rasterizer::CanvasLight *p_masked_lights);
	/* The lights of the viewport's canvases that reach it, linked through
	 * next_in_view; the shadowed and mask-mode ones also through their own
	 * links. Occluders within the shadowed lights' bounds are handed to the
	 * shadow buffer updates. */
	Rasterizer::CanvasLight *_cull_canvas_lights(Viewport *p_viewport, const Rect2 &p_clip, Rasterizer::CanvasLight **r_mask_lights);
	void _update_canvas_light_shadows(Viewport *p_viewport, Rasterizer::CanvasLight *p_lights_with_shadow, const Rect2 &p_shadow_rect);
	/* The canvas's occluder index no longer holds (p_canvas may be empty). */
	void _canvas_occluders_moved(RID p_canvas);
	void _draw_cursors_and_margins();
	void _draw_viewport_camera(Viewport *p_viewport, bool p_ignore_camera);
	void _release_viewport_requests();
	static void _render_canvas_item_viewport(VisualServer *p_server, void *p_viewport, const Rect2 &p_rect);

public:
	const Canvas *get_canvas_record(RID p_canvas) const {
		return canvas_owner.owns(p_canvas) ? canvas_owner.get(p_canvas) : nullptr;
	}
	const CanvasItem *get_canvas_item_record(RID p_item) const { return canvas_item_owner.owns(p_item) ? canvas_item_owner.get(p_item) : nullptr; }
	const Viewport *get_viewport_record(RID p_viewport) const { return viewport_owner.owns(p_viewport) ? viewport_owner.get(p_viewport) : nullptr; }
	const Rasterizer::CanvasItemMaterial *get_canvas_item_material_record(RID p_material) const { return canvas_item_material_owner.owns(p_material) ? canvas_item_material_owner.get(p_material) : nullptr; }
	const Rasterizer::CanvasLight *get_canvas_light_record(RID p_light) const { return canvas_light_owner.owns(p_light) ? canvas_light_owner.get(p_light) : nullptr; }
	const Rasterizer::CanvasLightOccluderInstance *get_canvas_light_occluder_record(RID p_occluder) const { return canvas_light_occluder_owner.owns(p_occluder) ? canvas_light_occluder_owner.get(p_occluder) : nullptr; }
	const CanvasLightOccluderPolygon *get_canvas_occluder_polygon_record(RID p_polygon) const { return canvas_light_occluder_polygon_owner.owns(p_polygon) ? canvas_light_occluder_polygon_owner.get(p_polygon) : nullptr; }

private:
	mutable RID_Owner<Scenario> scenario_owner;
	mutable RID_Owner<Instance> instance_owner;
	/* For a base or a scenario: the instances that use it. */
	Map<RID, Set<RID>> instance_dependency_map;
	/* For a skeleton: the instances attached to it. */
	Map<RID, Set<Instance *>> skeleton_dependency_map;
	Instance *instance_update_list = nullptr;

	void _instance_queue_update(Instance *p_instance, bool p_update_aabb = false, bool p_update_materials = false);
	void _dependency_queue_update(RID p_rid, bool p_update_aabb = false, bool p_update_materials = false);
	void _update_instances();
	void _update_instance(Instance *p_instance);
	void _update_instance_aabb(Instance *p_instance);
	void _instance_create_octree_element(Instance *p_instance, const AABB &p_world, bool p_geometry);
	void _free_attached_instances(RID p_rid, bool p_free_scenario = false);
	void _free_instance(RID p_rid);
	void _free_scenario(RID p_rid);
	/* Fills the cull result with the scenario's instances that one query
	 * finds, capped at MAX_INSTANCE_CULL, in the octree's order. */
	template <class Cull>
	Vector<RID> _cull_instances(RID p_scenario, const Cull &p_cull) const;

public:
	/* The 3D pass (visual_server_scene.cpp): its records and scratch. */
	struct Camera;
	struct CullRange;
	struct Room;
	struct Portal;
	struct BakedLight;
	struct BakedLightSampler;
	enum {
		MAX_SCENE_CULL = 8192,
		MAX_LIGHTS_CULLED = 256,
		MAX_EXTERIOR_PORTALS = 128,
		MAX_LIGHT_SAMPLERS_CULLED = 256,
		MAX_ROOM_CULL = 32,
		/* The deepest sampler octree sampled: the walk keeps one entry per
		 * level on the stack. */
		MAX_SAMPLER_OCTREE_DEPTH = 32,
		MAX_SAMPLER_RESOLUTION = 64,
	};
	const Camera *get_camera_record(RID p_camera) const;
	const BakedLightSampler *get_baked_light_sampler_record(RID p_sampler) const;
	const BakedLight *get_baked_light_record(RID p_baked_light) const;
	uint64_t get_render_pass() const { return render_pass; }

private:
	mutable RID_Owner<Camera> camera_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Portal> portal_owner;
	mutable RID_Owner<BakedLight> baked_light_owner;
	mutable RID_Owner<BakedLightSampler> baked_light_sampler_owner;
	/* Sized once at construction and never cleared: only the counts are
	 * reset by each pass. */
	std::vector<Instance *> instance_cull_result;
	std::vector<Instance *> instance_shadow_cull_result;
	std::vector<Instance *> light_cull_result;
	int light_cull_count = 0;
	std::vector<Instance *> exterior_portal_cull_result;
	int exterior_portal_cull_count = 0;
	bool exterior_visited = false;
	std::vector<Instance *> light_sampler_cull_result;
	int light_samplers_culled = 0;
	std::vector<Instance *> room_cull_result;
	int room_cull_count = 0;
	/* A sampling's colour map and rotated directions, sized for the largest
	 * resolution. */
	std::vector<Color> sampler_colors;
	std::vector<Vector3> sampler_directions;
	uint64_t render_pass = 0;

	void _free_camera(RID p_rid);
	void _free_room(RID p_rid);
	void _free_portal(RID p_rid);
	void _free_baked_light(RID p_rid);
	DVector<uint8_t> _baked_light_texture_bytes(RID p_texture) const;
	void _free_baked_light_sampler(RID p_rid);
	static void _update_baked_light_sampler_dp_cache(BakedLightSampler *p_sampler);
	void _process_sampled_light(const Transform &p_camera, Instance *p_sampler, bool p_linear);
	void _render_no_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario);
	void _render_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario);
	CameraMatrix _camera_projection(const Camera *p_camera, float p_near, float p_far, bool *r_ortho = nullptr) const;
	Vector<Vector3> _camera_generate_endpoints(Instance *p_light, Camera *p_camera, float p_near, float p_far);
	Vector<Plane> _camera_generate_orthogonal_planes(Instance *p_light, Camera *p_camera, float p_near, float p_far);
	void _cull_rooms_at_camera(Camera *p_camera, Scenario *p_scenario, int p_cull_count);
	void _cull_room(Camera *p_camera, Instance *p_room, Instance *p_from_portal);
	void _cull_portal(Camera *p_camera, Instance *p_portal, Instance *p_from_portal);
	bool _test_portal_cull(Camera *p_camera, Instance *p_from_portal, Instance *p_portal) const;
	void _portal_disconnect(Instance *p_portal, bool p_cleanup);
	void _portal_attempt_connect(Instance *p_portal);
	void _instance_validate_autorooms(Instance *p_geometry);
	void _submit_geometry(Instance *p_instance);
	int _cull_shadow_casters(Scenario *p_scenario, const Vector<Plane> &p_planes);
	void _draw_shadow_casters(int p_count);
	void _light_instance_update_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);
	void _light_instance_update_pssm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);
	void _light_instance_update_lispsm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);

public:
	/* A look-at view matrix: rows left, up and -dir; a zero row where a
	 * cross product or the direction is zero. */
	static CameraMatrix _lispm_look(const Vector3 &p_pos, const Vector3 &p_dir, const Vector3 &p_up);

private:
	static void *instance_pair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int);
	static void instance_unpair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int, void *);

	Rasterizer *rasterizer = nullptr;

	/* Modifying operations count up, draw starts again from 0. */
	int changes = 0;
	/* The rasterizer asked for one more frame at the end of the last one. */
	bool rasterizer_needs_frame = false;
	bool shadows_enabled = true;
	bool room_cull_enabled = true;
	bool light_discard_enabled = true;
	/* The settings draw reads every frame, interned once. */
	const StringName shadows_enabled_setting = "render/shadows_enabled";
	const StringName room_cull_enabled_setting = "render/room_cull_enabled";
	const StringName light_discard_enabled_setting = "render/light_discard_enabled";
	/* The software cursors drawn over every frame; the rotation is kept and
	 * not drawn. A region without area shows the whole texture. */
	struct Cursor {
		Point2 pos;
		float rotation = 0;
		RID texture;
		Point2 center; // the hot spot, subtracted from pos
		bool visible = false;
		Rect2 region;
	};
	Cursor cursors[MAX_CURSORS];
	// Left, top, right, bottom.
	int black_margin[4] = { 0, 0, 0, 0 };
	RID black_image[4];
	RID default_cursor_texture;
	RID test_cube;
	/* Points in the unit cube, for sampling boxes. */
	Vector<Vector3> aabb_random_points;
	Vector<Vector3> transformed_aabb_random_points;

public:
	Rasterizer *get_rasterizer() const { return rasterizer; }
	/* The record behind an instance RID, or null; for tests and the passes. */
	const Instance *get_instance_record(RID p_instance) const { return instance_owner.owns(p_instance) ? instance_owner.get(p_instance) : nullptr; }
	const Scenario *get_scenario_record(RID p_scenario) const { return scenario_owner.owns(p_scenario) ? scenario_owner.get(p_scenario) : nullptr; }
	/* Applies the queued instance updates. */
	void update_instances() { _update_instances(); }

	VISUAL_SERVER_TEXTURE_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_SHADER_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_MATERIAL_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_FIXED_MATERIAL_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_MESH_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_MULTIMESH_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_IMMEDIATE_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_PARTICLES_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_LIGHT_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_SKELETON_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_ROOM_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_PORTAL_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_BAKED_LIGHT_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_BAKED_LIGHT_SAMPLER_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_CAMERA_OPS(VISUAL_SERVER_RASTER_OP)
	RID viewport_create() override;
	void viewport_attach_to_screen(RID p_viewport, int p_screen) override;
	void viewport_detach(RID p_viewport) override;
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override;
	void viewport_set_as_render_target(RID p_viewport, bool p_enable) override;
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override;
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const override;
	RID viewport_get_render_target_texture(RID p_viewport) const override;
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) override;
	bool viewport_get_render_target_vflip(RID p_viewport) const override;
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) override;
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const override;
	void viewport_render_target_clear(RID p_viewport) override;
	void viewport_queue_screen_capture(RID p_viewport) override;
	Image viewport_get_screen_capture(RID p_viewport) const override;
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override;
	ViewportRect viewport_get_rect(RID p_viewport) const override;
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override;
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override;
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override;
	void viewport_attach_camera(RID p_viewport, RID p_camera = RID()) override;
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override;
	RID viewport_get_attached_camera(RID p_viewport) const override;
	RID viewport_get_scenario(RID p_viewport) const override;
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override;
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override;
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) override;
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const override;
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override;
	bool viewport_has_transparent_background(RID p_viewport) const override;
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override;
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const override;
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override;
	VISUAL_SERVER_ENVIRONMENT_OPS(VISUAL_SERVER_RASTER_OP)
	VISUAL_SERVER_SCENARIO_OPS(VISUAL_SERVER_RASTER_OP)
	RID instance_create() override;
	void instance_set_base(RID p_instance, RID p_base) override;
	RID instance_get_base(RID p_instance) const override;
	void instance_set_scenario(RID p_instance, RID p_scenario) override;
	RID instance_get_scenario(RID p_instance) const override;
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override;
	uint32_t instance_get_layer_mask(RID p_instance) const override;
	AABB instance_get_base_aabb(RID p_instance) const override;
	void instance_set_transform(RID p_instance, const Transform &p_transform) override;
	Transform instance_get_transform(RID p_instance) const override;
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_ID) override;
	uint32_t instance_get_object_instance_ID(RID p_instance) const override;
	void instance_set_morph_target_weight(RID p_instance, int p_shape, float p_weight) override;
	float instance_get_morph_target_weight(RID p_instance, int p_shape) const override;
	void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) override;
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override;
	RID instance_get_skeleton(RID p_instance) const override;
	void instance_set_exterior(RID p_instance, bool p_enabled) override;
	bool instance_is_exterior(RID p_instance) const override;
	void instance_set_room(RID p_instance, RID p_room) override;
	RID instance_get_room(RID p_instance) const override;
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override;
	float instance_get_extra_visibility_margin(RID p_instance) const override;
	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const override;
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const override;
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const override;
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) override;
	bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flags) const override;
	void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_casting_setting) override;
	ShadowCastingSetting instance_geometry_get_cast_shadows_setting(RID p_instance) const override;
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override;
	RID instance_geometry_get_material_override(RID p_instance) const override;
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override;
	float instance_geometry_get_draw_range_max(RID p_instance) const override;
	float instance_geometry_get_draw_range_min(RID p_instance) const override;
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light) override;
	RID instance_geometry_get_baked_light(RID p_instance) const override;
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_baked_light_sampler) override;
	RID instance_geometry_get_baked_light_sampler(RID p_instance) const override;
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_tex_id) override;
	int instance_geometry_get_baked_light_texture_index(RID p_instance) const override;
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override;
	bool instance_light_is_enabled(RID p_instance) const override;
	RID canvas_create() override;
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) override;
	Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const override;
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override;
	RID canvas_item_create() override;
	void canvas_item_set_parent(RID p_item, RID p_parent) override;
	RID canvas_item_get_parent(RID p_canvas_item) const override;
	void canvas_item_set_visible(RID p_item, bool p_visible) override;
	bool canvas_item_is_visible(RID p_item) const override;
	void canvas_item_set_light_mask(RID p_item, int p_mask) override;
	void canvas_item_set_blend_mode(RID p_canvas_item, MaterialBlendMode p_blend) override;
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override;
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_set_clip(RID p_item, bool p_clip) override;
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enable) override;
	void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) override;
	void canvas_item_set_opacity(RID p_item, float p_opacity) override;
	float canvas_item_get_opacity(RID p_item, float p_opacity) const override;
	void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) override;
	float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const override;
	void canvas_item_set_on_top(RID p_item, bool p_on_top) override;
	bool canvas_item_is_on_top(RID p_item) const override;
	void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false) override;
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override;
	void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override;
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) override;
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) override;
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override;
	void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override;
	void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) override;
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) override;
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) override;
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override;
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override;
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) override;
	void canvas_item_set_z(RID p_item, int p_z) override;
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) override;
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) override;
	void canvas_item_clear(RID p_item) override;
	void canvas_item_raise(RID p_item) override;
	void canvas_item_set_material(RID p_item, RID p_material) override;
	void canvas_item_set_use_parent_material(RID p_item, bool p_enable) override;
	RID canvas_light_create() override;
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override;
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_scale(RID p_light, float p_scale) override;
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override;
	void canvas_light_set_texture(RID p_light, RID p_texture) override;
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override;
	void canvas_light_set_color(RID p_light, const Color &p_color) override;
	void canvas_light_set_height(RID p_light, float p_height) override;
	void canvas_light_set_energy(RID p_light, float p_energy) override;
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override;
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override;
	void canvas_light_set_item_mask(RID p_light, int p_mask) override;
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override;
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override;
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override;
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override;
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override;
	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override;
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override;
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override;
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) override;
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override;
	RID canvas_occluder_polygon_create() override;
	void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const DVector<Vector2> &p_shape, bool p_closed) override;
	void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const DVector<Vector2> &p_shape) override;
	void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) override;
	RID canvas_item_material_create() override;
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override;
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) override;
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const override;
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override;
	void cursor_set_rotation(float p_rotation, int p_cursor) override;
	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) override;
	void cursor_set_visible(bool p_visible, int p_cursor) override;
	void cursor_set_pos(const Point2 &p_pos, int p_cursor) override;
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override;
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override;
	void free(RID p_rid) override;
	void custom_shade_model_set_shader(int p_model, RID p_shader) override;
	RID custom_shade_model_get_shader(int p_model) const override;
	void custom_shade_model_set_name(int p_model, const String &p_name) override;
	String custom_shade_model_get_name(int p_model) const override;
	void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) override;
	void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_info) const override;
	void draw() override;
	void sync() override;
	bool has_changed() const override;
	void init() override;
	void finish() override;
	int get_render_info(RenderInfo p_info) override;
	RID get_test_cube() override;
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override;
	void set_default_clear_color(const Color &p_color) override;
	Color get_default_clear_color() const override;
	bool has_feature(Features p_feature) const override;

	VisualServerRaster(Rasterizer *p_rasterizer);
	~VisualServerRaster();
};

#endif // VISUAL_SERVER_RASTER_H
