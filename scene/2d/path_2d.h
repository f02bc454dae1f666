/* Path2D holds a Curve2D in its own local space; PathFollow2D, a direct child
 * of one, places itself on the baked curve at a distance (the offset), wrapped
 * when looping, optionally turned along the direction of travel and shifted
 * along and across it. A follower does not listen to the curve: it moves only
 * when its offsets or rotate change or it enters the tree. Under any other
 * parent it never moves. */
#ifndef PATH_2D_H
#define PATH_2D_H

#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"

class Path2D : public Node2D {
	OBJ_TYPE(Path2D, Node2D);
	friend class PathFollow2D; // reads the curve without a reference count per move

	Ref<Curve2D> curve;

	void _curve_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_curve(const Ref<Curve2D> &p_curve);
	Ref<Curve2D> get_curve() const { return curve; }

	Path2D();
};

class PathFollow2D : public Node2D {
	OBJ_TYPE(PathFollow2D, Node2D);

	Path2D *path = nullptr;
	real_t offset = 0;
	real_t h_offset = 0;
	real_t v_offset = 0;
	real_t lookahead = 4;
	bool cubic = true;
	bool loop = true;
	bool rotate = true;

	void _update_transform();
	/* The curve's baked length when a path with a curve is known, else 0. */
	float _baked_length() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_offset(float p_offset);
	float get_offset() const { return offset; }
	void set_h_offset(float p_h_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_v_offset);
	float get_v_offset() const { return v_offset; }
	void set_unit_offset(float p_unit_offset);
	float get_unit_offset() const;

	void set_lookahead(float p_lookahead) { lookahead = p_lookahead; }
	float get_lookahead() const { return lookahead; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }
	void set_rotate(bool p_rotate);
	bool is_rotating() const { return rotate; }
	void set_cubic_interpolation(bool p_cubic) { cubic = p_cubic; }
	bool get_cubic_interpolation() const { return cubic; }

	String get_configuration_warning() const override { return String(); }

	PathFollow2D() {}
};

#endif // PATH_2D_H
