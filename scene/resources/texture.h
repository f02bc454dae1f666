/* Texture: the abstract picture resource that drawing clients hold, with its
 * size, alpha, sampling flags and the visual-server texture of its pixels,
 * drawn only by adding commands to canvas items. The kinds: ImageTexture owns
 * one server texture; AtlasTexture shows a region of another texture;
 * LargeTexture is assembled from pieces. CubeMap shares the flags and the
 * storage modes but is not a Texture. A negative destination size draws the
 * same area mirrored on that axis. */
#ifndef TEXTURE_H
#define TEXTURE_H

#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "servers/visual_server.h"

class Texture : public Resource {
	OBJ_TYPE(Texture, Resource);

protected:
	static void _bind_methods();

public:
	enum Flags : int {
		FLAG_MIPMAPS = VisualServer::TEXTURE_FLAG_MIPMAPS,
		FLAG_REPEAT = VisualServer::TEXTURE_FLAG_REPEAT,
		FLAG_FILTER = VisualServer::TEXTURE_FLAG_FILTER,
		FLAG_ANISOTROPIC_FILTER = VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER,
		FLAG_CONVERT_TO_LINEAR = VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR,
		FLAG_MIRRORED_REPEAT = VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT,
		FLAG_VIDEO_SURFACE = VisualServer::TEXTURE_FLAG_VIDEO_SURFACE,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	// The operations every kind answers, in the order kinds override them.
	virtual RID get_rid() const override = 0;
	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const;
	virtual bool has_alpha() const = 0;
	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	/* The destination and source a region draw really uses on get_rid()'s
	 * texture; false, with the outputs untouched, when nothing would draw. */
	virtual bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const;

	/* Every kind is saved as a Texture. */
	virtual String get_save_type() const override { return "Texture"; }

	Texture() {}
};

class ImageTexture : public Texture {
	OBJ_TYPE(ImageTexture, Texture);

public:
	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS
	};

private:
	RID texture; // the same server texture for the object's whole life
	Image::Format format = Image::FORMAT_GRAYSCALE;
	uint32_t flags = FLAGS_DEFAULT;
	int w = 0;
	int h = 0;
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _reload_hook(const RID &p_hook);
	virtual void _resource_path_changed() override;
	static void _bind_methods();
	void _set_data(const Dictionary &p_data);

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "tex"; }

	void create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags = FLAGS_DEFAULT);
	void create_from_image(const Image &p_image, uint32_t p_flags = FLAGS_DEFAULT);
	Image::Format get_format() const { return format; }
	void load(const String &p_path);
	void set_data(const Image &p_image);
	Image get_data() const;

	virtual int get_width() const override { return w; }
	virtual int get_height() const override { return h; }
	virtual RID get_rid() const override { return texture; }
	virtual bool has_alpha() const override;
	virtual void set_flags(uint32_t p_flags) override;
	virtual uint32_t get_flags() const override { return flags; }

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;

	void set_storage(Storage p_storage) { storage = p_storage; }
	Storage get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }

	void fix_alpha_edges();
	void premultiply_alpha();
	void normal_to_xy();
	void shrink_x2_and_keep_size();
	/* A non-zero side replaces the drawn one; the server is told either way. */
	void set_size_override(const Size2 &p_size);

	virtual void set_path(const String &p_path, bool p_take_over = false) override;
	/* A project file read again with the current flags; other paths do nothing. */
	virtual void reload_from_file() override;

	ImageTexture();
	~ImageTexture();
};

class AtlasTexture : public Texture {
	OBJ_TYPE(AtlasTexture, Texture);

	Ref<Texture> atlas;
	Rect2 region; // in the atlas's pixels; a zero side stands for the atlas's
	Rect2 margin; // blank space before (position) and in all (size)

	/* The region with a zero side replaced by the atlas's. */
	Rect2 _effective_region() const;
	bool _region_for(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const;

protected:
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "atex"; }

	/* The region's side plus the margin's when the region has that side, else
	 * the atlas's side, or 1 without an atlas. */
	virtual int get_width() const override;
	virtual int get_height() const override;
	/* The atlas's answers; empty, false and 0 without one. */
	virtual RID get_rid() const override;
	virtual bool has_alpha() const override;
	/* Changes the shared atlas, so every region cut from it. */
	virtual void set_flags(uint32_t p_flags) override;
	virtual uint32_t get_flags() const override;

	void set_atlas(const Ref<Texture> &p_atlas);
	Ref<Texture> get_atlas() const { return atlas; }
	void set_region(const Rect2 &p_region);
	Rect2 get_region() const { return region; }
	void set_margin(const Rect2 &p_margin);
	Rect2 get_margin() const { return margin; }

	/* Every draw is a region draw on the atlas; the tile flag is ignored. */
	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const override;

	AtlasTexture() {}
};

class LargeTexture : public Texture {
	OBJ_TYPE(LargeTexture, Texture);

	struct Piece {
		Point2 offset;
		Ref<Texture> texture; // never null: both setters refuse null
	};

	Vector<Piece> pieces;
	Size2i size;

protected:
	static void _bind_methods();
	void _set_data(const Array &p_array);
	Array _get_data() const;

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "ltex"; }

	virtual int get_width() const override { return size.width; }
	virtual int get_height() const override { return size.height; }
	virtual RID get_rid() const override { return RID(); }
	virtual bool has_alpha() const override;
	/* Passed to every piece; the large texture keeps no flags of its own. */
	virtual void set_flags(uint32_t p_flags) override;
	virtual uint32_t get_flags() const override;

	int add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture);
	void set_piece_offset(int p_idx, const Point2 &p_offset);
	void set_piece_texture(int p_idx, const Ref<Texture> &p_texture);
	void set_size(const Size2 &p_size);
	void clear();

	int get_piece_count() const { return pieces.size(); }
	Vector2 get_piece_offset(int p_idx) const;
	Ref<Texture> get_piece_texture(int p_idx) const;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;

	LargeTexture() {}
};

class CubeMap : public Resource {
	OBJ_TYPE(CubeMap, Resource);

public:
	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS
	};

	enum Side : int {
		SIDE_LEFT,
		SIDE_RIGHT,
		SIDE_BOTTOM,
		SIDE_TOP,
		SIDE_FRONT,
		SIDE_BACK
	};

	enum Flags : int {
		FLAG_MIPMAPS = VisualServer::TEXTURE_FLAG_MIPMAPS,
		FLAG_REPEAT = VisualServer::TEXTURE_FLAG_REPEAT,
		FLAG_FILTER = VisualServer::TEXTURE_FLAG_FILTER,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

private:
	bool valid[6] = {};
	RID cubemap;
	Image::Format format = Image::FORMAT_GRAYSCALE;
	uint32_t flags = FLAGS_DEFAULT; // never with the server's cube-map bit
	int w = 0;
	int h = 0;
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f;

	bool _is_valid() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "cbm"; }

	void set_flags(uint32_t p_flags);
	uint32_t get_flags() const { return flags; }

	void set_side(Side p_side, const Image &p_image);
	/* An empty image for a side not set; a side outside 0..5 also reports. */
	Image get_side(Side p_side) const;

	Image::Format get_format() const { return format; }
	int get_width() const { return w; }
	int get_height() const { return h; }
	virtual RID get_rid() const override { return cubemap; }

	void set_storage(Storage p_storage) { storage = p_storage; }
	Storage get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }

	virtual void set_path(const String &p_path, bool p_take_over = false) override;

	CubeMap();
	~CubeMap();
};

#endif // TEXTURE_H
