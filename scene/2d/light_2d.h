/* Light2D: a light of the 2D canvas. The node owns one canvas light of the
 * visual server for its whole life, attaches it to its canvas while inside the
 * tree and places it at its global transform. Every setter sends its value to
 * the light at once, in or out of the tree, unchecked: the server applies its
 * own limits while the node keeps and reports what it was given. */
#ifndef LIGHT_2D_H
#define LIGHT_2D_H

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Light2D : public Node2D {
	OBJ_TYPE(Light2D, Node2D);

public:
	enum Mode : int {
		MODE_ADD,
		MODE_SUB,
		MODE_MIX,
		MODE_MASK,
	};

private:
	RID canvas_light;
	bool enabled = true;
	bool editor_only = false;
	bool shadow = false;
	Color color = Color(1, 1, 1, 1);
	Color shadow_color = Color(0, 0, 0, 0);
	float height = 0;
	float _scale = 1;
	float energy = 1;
	int z_min = -1024;
	int z_max = 1024;
	int layer_min = 0;
	int layer_max = 0;
	int item_mask = 1;
	int item_shadow_mask = 1;
	int shadow_buffer_size = 2048;
	float shadow_esm_multiplier = 80;
	Mode mode = MODE_ADD;
	Ref<Texture> texture;
	Vector2 texture_offset;

	void _update_light_visibility();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void edit_set_pivot(const Point2 &p_pivot) override { set_texture_offset(p_pivot); }
	Point2 edit_get_pivot() const override { return texture_offset; }
	bool edit_has_pivot() const override { return true; }
	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override { return String(); }

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_editor_only(bool p_editor_only);
	bool is_editor_only() const { return editor_only; }

	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return texture_offset; }
	void set_texture_scale(float p_scale);
	float get_texture_scale() const { return _scale; }

	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_energy(float p_energy);
	float get_energy() const { return energy; }

	void set_z_range_min(int p_min);
	int get_z_range_min() const { return z_min; }
	void set_z_range_max(int p_max);
	int get_z_range_max() const { return z_max; }
	void set_layer_range_min(int p_min);
	int get_layer_range_min() const { return layer_min; }
	void set_layer_range_max(int p_max);
	int get_layer_range_max() const { return layer_max; }
	void set_item_mask(int p_mask);
	int get_item_mask() const { return item_mask; }
	void set_item_shadow_mask(int p_mask);
	int get_item_shadow_mask() const { return item_shadow_mask; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }

	void set_shadow_enabled(bool p_enabled);
	bool is_shadow_enabled() const { return shadow; }
	void set_shadow_buffer_size(int p_size);
	int get_shadow_buffer_size() const { return shadow_buffer_size; }
	void set_shadow_esm_multiplier(float p_multiplier);
	float get_shadow_esm_multiplier() const { return shadow_esm_multiplier; }
	void set_shadow_color(const Color &p_color);
	Color get_shadow_color() const { return shadow_color; }

	Light2D();
	~Light2D();
};

#endif // LIGHT_2D_H
