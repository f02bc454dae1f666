/* Path holds a Curve3D in its own space; PathFollow, a direct child of one,
 * places itself on the baked curve at a distance (the offset), wrapped when
 * looping, turned along the travel by its rotation mode and shifted along its
 * own X and Y axes. A follower does not listen to the curve: it moves only when
 * its offsets or rotation mode change or it enters the tree. */
#ifndef PATH_H
#define PATH_H

#include "scene/3d/spatial.h"
#include "scene/resources/curve.h"

class Path : public Spatial {
	OBJ_TYPE(Path, Spatial);
	friend class PathFollow; // reads the curve without a reference count per move

	Ref<Curve3D> curve;

	void _curve_changed();

protected:
	static void _bind_methods();

public:
	void set_curve(const Ref<Curve3D> &p_curve);
	Ref<Curve3D> get_curve() const { return curve; }

	Path();
};

class PathFollow : public Spatial {
	OBJ_TYPE(PathFollow, Spatial);

public:
	enum RotationMode : int {
		ROTATION_NONE,
		ROTATION_Y,
		ROTATION_XY,
		ROTATION_XYZ,
	};

private:
	Path *path = nullptr;
	real_t offset = 0;
	real_t h_offset = 0;
	real_t v_offset = 0;
	real_t lookahead = 0.1;
	bool cubic = true;
	bool loop = true;
	RotationMode rotation_mode = ROTATION_XYZ;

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

	void set_rotation_mode(RotationMode p_rotation_mode);
	RotationMode get_rotation_mode() const { return rotation_mode; }
	void set_lookahead(float p_lookahead) { lookahead = p_lookahead; }
	float get_lookahead() const { return lookahead; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }
	void set_cubic_interpolation(bool p_cubic) { cubic = p_cubic; }
	bool get_cubic_interpolation() const { return cubic; }

	PathFollow() {}
};

#endif // PATH_H
