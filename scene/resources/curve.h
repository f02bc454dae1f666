/* Curve2D and Curve3D: piecewise cubic Bezier curves (segment i runs from
 * point i to point i + 1) with a lazily baked polyline of points one bake
 * interval apart, for sampling by distance. Every change only marks the
 * cache; the first reader that needs it bakes once. The 3D curve adds a tilt
 * per point, baked beside the positions. tesselate() subdivides adaptively by
 * an angle tolerance and touches no cache. */
#ifndef CURVE_H
#define CURVE_H

#include "core/dvector.h"
#include "core/map.h"
#include "core/math/vector3.h"
#include "core/resource.h"
#include "core/vector.h"

class Curve2D : public Resource {
	OBJ_TYPE(Curve2D, Resource);

	struct Point {
		Vector2 in;
		Vector2 out;
		Vector2 pos;
	};

	Vector<Point> points;

	/* The cache. baked_interval is the interval the bake used (the set one
	 * unless it would give an unbounded polyline); the lookups divide by it.
	 * baked_read keeps the baked block readable while the cache is clean, so
	 * a lookup costs no lock of the pool. */
	mutable bool cache_dirty = false;
	mutable DVector<Vector2> baked_points;
	mutable DVector<Vector2>::Read baked_read;
	mutable float baked_length = 0;
	mutable float baked_interval = 5.0;

	float bake_interval = 5.0;

	void _bake() const;
	void _changed();

protected:
	static void _bind_methods();

public:
	int get_point_count() const { return points.size(); }
	void add_point(const Vector2 &p_pos, const Vector2 &p_in = Vector2(), const Vector2 &p_out = Vector2(), int p_atpos = -1);
	void set_point_pos(int p_index, const Vector2 &p_pos);
	Vector2 get_point_pos(int p_index) const;
	void set_point_in(int p_index, const Vector2 &p_in);
	Vector2 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector2 &p_out);
	Vector2 get_point_out(int p_index) const;
	void remove_point(int p_index);

	Vector2 interpolate(int p_index, float p_offset) const;
	Vector2 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_tolerance);
	float get_bake_interval() const { return bake_interval; }

	float get_baked_length() const;
	Vector2 interpolate_baked(float p_offset, bool p_cubic = false) const;
	DVector<Vector2> get_baked_points() const;

	void _bake_segment2d(Map<float, Vector2> &r_bake, float p_begin, float p_end, const Vector2 &p_a, const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth, int p_max_depth, float p_tol) const;
	DVector<Vector2> tesselate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve2D() {}
	~Curve2D();
};

class Curve3D : public Resource {
	OBJ_TYPE(Curve3D, Resource);

	struct Point {
		Vector3 in;
		Vector3 out;
		Vector3 pos;
		float tilt = 0;
	};

	Vector<Point> points;

	/* As in Curve2D; baked_tilts holds one tilt per baked point. */
	mutable bool cache_dirty = false;
	mutable DVector<Vector3> baked_points;
	mutable DVector<float> baked_tilts;
	mutable DVector<Vector3>::Read baked_read;
	mutable DVector<float>::Read baked_tilt_read;
	mutable float baked_length = 0;
	mutable float baked_interval = 0.2;

	float bake_interval = 0.2;

	void _bake() const;
	void _changed();

protected:
	static void _bind_methods();

public:
	int get_point_count() const { return points.size(); }
	void add_point(const Vector3 &p_pos, const Vector3 &p_in = Vector3(), const Vector3 &p_out = Vector3(), int p_atpos = -1);
	void set_point_pos(int p_index, const Vector3 &p_pos);
	Vector3 get_point_pos(int p_index) const;
	void set_point_tilt(int p_index, float p_tilt);
	float get_point_tilt(int p_index) const;
	void set_point_in(int p_index, const Vector3 &p_in);
	Vector3 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector3 &p_out);
	Vector3 get_point_out(int p_index) const;
	void remove_point(int p_index);

	Vector3 interpolate(int p_index, float p_offset) const;
	Vector3 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_tolerance);
	float get_bake_interval() const { return bake_interval; }

	float get_baked_length() const;
	Vector3 interpolate_baked(float p_offset, bool p_cubic = false) const;
	float interpolate_baked_tilt(float p_offset) const;
	DVector<Vector3> get_baked_points() const;
	DVector<float> get_baked_tilts() const;

	void _bake_segment3d(Map<float, Vector3> &r_bake, float p_begin, float p_end, const Vector3 &p_a, const Vector3 &p_out, const Vector3 &p_b, const Vector3 &p_in, int p_depth, int p_max_depth, float p_tol) const;
	DVector<Vector3> tesselate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve3D() {}
	~Curve3D();
};

#endif // CURVE_H
