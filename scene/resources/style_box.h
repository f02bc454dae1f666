/* Style boxes: the resources that draw a control's panel and say how far its
 * content keeps from the edges. A content margin set with set_default_margin
 * wins; a negative one (the default) falls back to the kind's own margin.
 * Drawing only adds canvas-item commands through the visual server. The kinds:
 * StyleBoxEmpty (nothing drawn), StyleBoxTexture (a nine-patch image),
 * StyleBoxFlat (solid rectangles with a bevelled border) and StyleBoxImageMask
 * (a hit-test mask that draws nothing). A side outside the four margins is
 * reported and touches nothing. */
#ifndef STYLE_BOX_H
#define STYLE_BOX_H

#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class StyleBox : public Resource {
	OBJ_TYPE(StyleBox, Resource);

	float margin[4] = { -1, -1, -1, -1 };

protected:
	static void _bind_methods();

public:
	/* The family's base extension, recorded when any kind registers. */
	static void register_custom_data_to_otdb();

	// The operations every kind answers, in the order kinds override them.
	virtual float get_style_margin(Margin p_margin) const = 0;
	virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const;
	virtual Size2 get_center_size() const;
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const = 0;

	void set_default_margin(Margin p_margin, float p_value);
	float get_default_margin(Margin p_margin) const;
	float get_margin(Margin p_margin) const;
	/* The left and right margins across, the top and bottom ones down. */
	Size2 get_minimum_size() const;
	/* Where the content starts: the left and top margins. */
	Point2 get_offset() const;

	/* Every kind is saved as a StyleBox. */
	virtual String get_save_type() const override { return "StyleBox"; }
	virtual String get_base_extension() const override { return "sbx"; }

	StyleBox() {}
};

typedef Ref<StyleBox> StyleBoxRef;

class StyleBoxEmpty : public StyleBox {
	OBJ_TYPE(StyleBoxEmpty, StyleBox);

public:
	virtual float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 0;
	}
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		(void)p_rect;
	}

	StyleBoxEmpty() {}
};

class StyleBoxTexture : public StyleBox {
	OBJ_TYPE(StyleBoxTexture, StyleBox);

	float expand_margin[4] = { 0, 0, 0, 0 };
	float margin[4] = { 0, 0, 0, 0 }; // the nine-patch borders
	Rect2 region_rect;
	Ref<Texture> texture;
	bool draw_center = true;
	Color modulate = Color(1, 1, 1, 1);

protected:
	static void _bind_methods();

public:
	virtual float get_style_margin(Margin p_margin) const override;
	virtual Size2 get_center_size() const override;
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	/* Anything that is not a texture clears it. */
	void set_texture(const Ref<Resource> &p_texture);
	Ref<Resource> get_texture() const { return texture; }

	void set_margin_size(Margin p_margin, float p_size);
	float get_margin_size(Margin p_margin) const;
	void set_expand_margin_size(Margin p_expand_margin, float p_size);
	float get_expand_margin_size(Margin p_expand_margin) const;

	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }
	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }

	StyleBoxTexture() {}
};

class StyleBoxFlat : public StyleBox {
	OBJ_TYPE(StyleBoxFlat, StyleBox);

	Color bg_color = Color(0.6f, 0.6f, 0.6f, 1);
	Color light_color = Color(0.8f, 0.8f, 0.8f, 1);
	Color dark_color = Color(0.8f, 0.8f, 0.8f, 1);
	int border_size = 0;
	bool draw_center = true;
	bool border_blend = true;

protected:
	static void _bind_methods();

public:
	/* The widest border drawn, the property's own range: a stored size past
	 * it is drawn at it, so no file can queue billions of rings. */
	static const int MAX_BORDER_SIZE = 4096;

	virtual float get_style_margin(Margin p_margin) const override;
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	void set_bg_color(const Color &p_color);
	Color get_bg_color() const { return bg_color; }
	void set_light_color(const Color &p_color);
	Color get_light_color() const { return light_color; }
	void set_dark_color(const Color &p_color);
	Color get_dark_color() const { return dark_color; }
	void set_border_size(int p_size);
	int get_border_size() const { return border_size; }
	void set_border_blend(bool p_blend);
	bool get_border_blend() const { return border_blend; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }

	StyleBoxFlat() {}
};

class StyleBoxImageMask : public StyleBox {
	OBJ_TYPE(StyleBoxImageMask, StyleBox);

	Image image;
	float expand_margin[4] = { 0, 0, 0, 0 };
	bool expand = true;

protected:
	static void _bind_methods();

public:
	virtual float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 0;
	}
	/* Whether the point falls on a pixel brighter than half grey of the mask
	 * laid over the rectangle: stretched around fixed edge bands with expand
	 * on, unscaled at the top-left corner with it off. */
	virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const override;
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		(void)p_rect;
	}

	void set_image(const Image &p_image) { image = p_image; }
	Image get_image() const { return image; }
	void set_expand(bool p_expand) { expand = p_expand; }
	bool get_expand() const { return expand; }
	void set_expand_margin_size(Margin p_expand_margin, float p_size);
	float get_expand_margin_size(Margin p_expand_margin) const;

	StyleBoxImageMask() {}
};

#endif // STYLE_BOX_H
