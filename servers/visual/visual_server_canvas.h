/* The canvas records the visual server and its rasterizer share: a canvas
 * item with its retained draw commands and cached bounding rectangle, the
 * canvas item material, the back-buffer copy, the request to draw a
 * viewport inside an item, and the 2D lights and light occluders. An item
 * owns its commands and its back-buffer copy; its material is borrowed and
 * lists the item among its users. The per-frame fields and links of lights
 * and occluders are rewritten by every viewport pass that reaches them and
 * read only until the next one. */
#ifndef VISUAL_SERVER_CANVAS_H
#define VISUAL_SERVER_CANVAS_H

#include <vector>

#include "core/map.h"
#include "core/set.h"
#include "servers/visual/rasterizer.h"

struct Rasterizer::CanvasItemMaterial {
	RID shader;
	Map<StringName, Variant> shader_params;
	Set<Rasterizer::CanvasItem *> users;
	VisualServer::CanvasItemShadingMode shading_mode = VisualServer::CanvasItemShadingMode(0);
};

struct Rasterizer::CanvasItem {
	struct Command {
		enum Type {
			TYPE_LINE,
			TYPE_RECT,
			TYPE_STYLE,
			TYPE_PRIMITIVE,
			TYPE_POLYGON,
			TYPE_POLYGON_PTR,
			TYPE_CIRCLE,
			TYPE_TRANSFORM,
			TYPE_BLEND_MODE,
			TYPE_CLIP_IGNORE,
		};
		int32_t type;
		explicit Command(Type p_type)
		    : type(p_type) {}
		virtual ~Command() {}
	};
	struct CommandLine : Command {
		static const Type KIND = TYPE_LINE;
		Point2 from, to;
		Color color = Color(0, 0, 0, 1);
		float width = 0;
		bool antialiased = false;
		CommandLine()
		    : Command(TYPE_LINE) {}
	};
	struct CommandRect : Command {
		static const Type KIND = TYPE_RECT;
		enum {
			FLAG_REGION = 1,
			FLAG_TILE = 2,
			FLAG_FLIP_H = 4,
			FLAG_FLIP_V = 8,
			FLAG_TRANSPOSE = 16,
		};
		Rect2 rect;
		RID texture;
		Color modulate = Color(0, 0, 0, 1);
		Rect2 source_rect;
		uint8_t flags = 0;
		CommandRect()
		    : Command(TYPE_RECT) {}
	};
	struct CommandStyle : Command {
		static const Type KIND = TYPE_STYLE;
		Rect2 rect;
		Rect2 source_rect;
		RID texture;
		float margins[4] = { 0, 0, 0, 0 }; // left, top, right, bottom
		bool draw_center = false;
		Color color = Color(0, 0, 0, 1);
		CommandStyle()
		    : Command(TYPE_STYLE) {}
	};
	struct CommandPrimitive : Command {
		static const Type KIND = TYPE_PRIMITIVE;
		Vector<Point2> points;
		Vector<Point2> uvs;
		Vector<Color> colors;
		RID texture;
		float width = 1.0;
		CommandPrimitive()
		    : Command(TYPE_PRIMITIVE) {}
	};
	struct CommandPolygon : Command {
		static const Type KIND = TYPE_POLYGON;
		Vector<int> indices;
		Vector<Point2> points;
		Vector<Point2> uvs;
		Vector<Color> colors;
		RID texture;
		int count = 0; // indices, or vertices without indices, to draw
		CommandPolygon()
		    : Command(TYPE_POLYGON) {}
	};
	/* The arrays are the caller's and must outlive the command. */
	struct CommandPolygonPtr : Command {
		static const Type KIND = TYPE_POLYGON_PTR;
		const int *indices = nullptr;
		const Point2 *points = nullptr;
		const Point2 *uvs = nullptr;
		const Color *colors = nullptr;
		RID texture;
		int count = 0;
		CommandPolygonPtr()
		    : Command(TYPE_POLYGON_PTR) {}
	};
	struct CommandCircle : Command {
		static const Type KIND = TYPE_CIRCLE;
		Point2 position;
		float radius = 0;
		Color color = Color(0, 0, 0, 1);
		CommandCircle()
		    : Command(TYPE_CIRCLE) {}
	};
	struct CommandTransform : Command {
		static const Type KIND = TYPE_TRANSFORM;
		Matrix32 transform;
		CommandTransform()
		    : Command(TYPE_TRANSFORM) {}
	};
	struct CommandBlendMode : Command {
		static const Type KIND = TYPE_BLEND_MODE;
		int32_t blend_mode = 0;
		CommandBlendMode()
		    : Command(TYPE_BLEND_MODE) {}
	};
	struct CommandClipIgnore : Command {
		static const Type KIND = TYPE_CLIP_IGNORE;
		bool ignore = false;
		CommandClipIgnore()
		    : Command(TYPE_CLIP_IGNORE) {}
	};

	struct BackBufferCopy {
		Rect2 local_rect;
		Rect2 rect_on_screen;
		bool whole_screen = false;
	};
	struct ViewportDrawRequest {
		VisualServer *server = nullptr;
		void *viewport = nullptr;
		Rect2 screen_rect;
	};

	Matrix32 transform;
	bool clip = false;
	bool visible = true;
	bool on_top = true;
	int32_t blend_mode = 0;
	int32_t light_mask = 1;
	// Keeps its capacity across clears.
	std::vector<Command *> commands;
	/* The commands of the last clear, by their place, for the redraw to
	 * take again: a node that redraws the same kinds allocates nothing.
	 * Those that hold arrays are deleted at once (null here). */
	std::vector<Command *> spare;
	bool custom_rect = false;
	mutable bool rect_needs_update = true;
	mutable Rect2 bounding_rect;
	CanvasItem *z_next = nullptr;
	CanvasItemMaterial *material = nullptr;
	BackBufferCopy *back_buffer_copy = nullptr;
	// Written by the render pass on every visit.
	float draw_opacity = 1.0;
	Matrix32 draw_transform;
	Rect2 draw_clip_rect;
	CanvasItem *clip_owner = nullptr;
	CanvasItem *material_source = nullptr;
	ViewportDrawRequest *viewport_request = nullptr;
	bool distance_field_mode = false;
	bool masked_by_light = false;
	Rect2 global_rect;

	/* The local bounding rectangle of the commands, cached until a command
	 * or clear marks it; a custom rectangle is never recomputed. */
	const Rect2 &get_rect() const;
	/* Empties the command list and drops what the last drawing left. */
	void clear();
	/* Appends a command of kind T with its defaults, reusing the spare of
	 * the same place when it is of that kind. */
	template <class T>
	T *add_command() {
		size_t place = commands.size();
		T *command;
		if (place < spare.size() && spare[place] && spare[place]->type == T::KIND) {
			command = static_cast<T *>(spare[place]);
			spare[place] = nullptr;
			*command = T();
		} else {
			command = memnew(T);
		}
		commands.push_back(command);
		return command;
	}
	/* Drops the viewport request of the last visit. */
	void release_viewport_request() {
		if (viewport_request) {
			memdelete(viewport_request);
			viewport_request = nullptr;
		}
	}

	CanvasItem() {}
	CanvasItem(const CanvasItem &) = delete;
	CanvasItem &operator=(const CanvasItem &) = delete;
	virtual ~CanvasItem();
};

struct Rasterizer::CanvasLight {
	bool enabled = true;
	Color color = Color(1, 1, 1, 1);
	Matrix32 transform;
	float height = 0.0;
	float energy = 1.0;
	float scale = 1.0;
	int32_t z_range_min = -1024;
	int32_t z_range_max = 1024;
	int32_t layer_range_min = 0;
	int32_t layer_range_max = 0;
	int32_t item_mask = 1;
	int32_t item_shadow_mask = -1;
	VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
	RID texture; // read as none at draw time unless the rasterizer knows it as a texture
	Vector2 texture_offset;
	RID canvas;
	RID shadow_buffer; // held exactly while shadows are on
	int32_t shadow_buffer_size = 2048;
	float shadow_esm_multiplier = 80.0;
	Color shadow_color = Color(0, 0, 0, 0);

	// Written by the viewport pass.
	void *rasterizer_texture = nullptr;
	Rect2 light_rect; // texture size times scale, centred, moved by the offset
	Matrix32 global_transform;
	float shadow_radius = 0.0;
	CameraMatrix shadow_projection;
	Matrix32 shader_transform; // viewport points into the texture's unit square
	Vector2 shader_position;
	CanvasLight *next_shadowed = nullptr;
	CanvasLight *next_in_view = nullptr;
	CanvasLight *next_lit = nullptr;
	CanvasLight *next_masked = nullptr;
};

struct Rasterizer::CanvasLightOccluderInstance {
	bool enabled = true;
	RID canvas;
	RID polygon;
	// Copies of the polygon's, kept equal while linked to it.
	RID polygon_buffer;
	Rect2 polygon_rect;
	Matrix32 transform;
	Matrix32 global_transform; // written by the viewport pass
	int32_t light_mask = 1;
	VisualServer::CanvasOccluderPolygonCullMode cull_mode = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
	CanvasLightOccluderInstance *next = nullptr; // the list handed to the shadow update
};

#endif // VISUAL_SERVER_CANVAS_H
