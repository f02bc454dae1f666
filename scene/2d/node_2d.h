/* Node2D: a canvas item with a local position, rotation, scale and z. The
 * matrix is always the node's true local transform; after set_transform the
 * position, rotation and scale are derived from it lazily, on the first read
 * (`xform_stale`). Every change goes to the visual server at once and, inside
 * the tree, through CanvasItem's transform propagation. */
#ifndef NODE_2D_H
#define NODE_2D_H

#include "core/math/math_2d.h"
#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	OBJ_TYPE(Node2D, CanvasItem);

	Point2 pos;
	float angle = 0;
	Size2 _scale = Size2(1, 1);
	int z = 0;
	bool z_relative = true;
	Matrix32 _mat;
	bool xform_stale = false;

	void _update_transform();
	void _update_xform_values();
	void _refresh() {
		if (xform_stale)
			_update_xform_values();
	}
	void _set_rotd(float p_angle);
	float _get_rotd() const;

protected:
	static void _bind_methods();

public:
	Variant edit_get_state() const override;
	void edit_set_state(const Variant &p_state) override;
	void edit_set_rect(const Rect2 &p_edit_rect) override;
	void edit_rotate(float p_rot) override;
	Rect2 get_item_rect() const override;
	Matrix32 get_transform() const override { return _mat; }
	virtual void edit_set_pivot(const Point2 &) {}
	virtual Point2 edit_get_pivot() const { return Point2(); }
	virtual bool edit_has_pivot() const { return false; }

	void set_pos(const Point2 &p_pos);
	void set_rot(float p_radians);
	void set_rotd(float p_degrees);
	void set_scale(const Size2 &p_scale);
	/* set_pos then set_scale with one transform update, for nodes that
	 * move that way every frame. */
	void set_pos_and_scale(const Point2 &p_pos, const Size2 &p_scale);
	Point2 get_pos() const;
	float get_rot() const;
	float get_rotd() const;
	Size2 get_scale() const;

	void rotate(float p_radians);
	void move_x(float p_delta, bool p_scaled = false);
	void move_y(float p_delta, bool p_scaled = false);
	void translate(const Vector2 &p_amount);
	void global_translate(const Vector2 &p_amount);
	void scale(const Size2 &p_amount);

	void set_transform(const Matrix32 &p_transform);
	void set_global_transform(const Matrix32 &p_transform);
	Point2 get_global_pos() const;
	float get_global_rot() const;
	float get_global_rotd() const;
	Size2 get_global_scale() const;
	void set_global_pos(const Point2 &p_pos);
	void set_global_rot(float p_radians);
	void set_global_rotd(float p_degrees);
	void set_global_scale(const Size2 &p_scale);

	float get_angle_to(const Vector2 &p_pos) const;
	void look_at(const Vector2 &p_pos);
	Matrix32 get_relative_transform_to_parent(const Node *p_parent) const;

	void set_z(int p_z);
	int get_z() const { return z; }
	void set_z_as_relative(bool p_enabled);
	bool is_z_relative() const { return z_relative; }

	Node2D() {}
};

#endif // NODE_2D_H
