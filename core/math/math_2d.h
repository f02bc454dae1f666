/* The 2D value types: Vector2 (points, sizes, directions), Point2i, Rect2 and
 * the affine Matrix32. Plain records copied by value, single precision, exact
 * comparisons. 2D angles are measured from +Y toward +X: a vector of length r at
 * angle a is (r sin a, r cos a). Matrix32 keeps its x axis, y axis and origin
 * as elements 0, 1, 2; the axes are the columns of the 2x2 basis. Margin and
 * Orientation name the sides and directions of rectangles; their values are
 * also global constants ("MARGIN_LEFT", "HORIZONTAL" ...). */
#ifndef MATH_2D_H
#define MATH_2D_H

#include "core/math/math_funcs.h"

class String;

/* The side of a rectangle; per-side values are arrays indexed by it. */
enum Margin : int {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM
};

enum Orientation : int {
	HORIZONTAL,
	VERTICAL
};

struct Vector2 {
	union {
		real_t x;
		real_t width;
	};
	union {
		real_t y;
		real_t height;
	};

	_FORCE_INLINE_ real_t &operator[](int p_idx) { return p_idx ? y : x; }
	_FORCE_INLINE_ const real_t &operator[](int p_idx) const { return p_idx ? y : x; }

	void normalize();
	Vector2 normalized() const;

	real_t length() const;
	real_t length_squared() const;

	real_t distance_to(const Vector2 &p_vector2) const;
	real_t distance_squared_to(const Vector2 &p_vector2) const;
	real_t angle_to(const Vector2 &p_vector2) const;
	real_t angle_to_point(const Vector2 &p_vector2) const;

	real_t dot(const Vector2 &p_other) const;
	real_t cross(const Vector2 &p_other) const;
	Vector2 cross(real_t p_other) const;
	Vector2 project(const Vector2 &p_vec) const;

	Vector2 clamped(real_t p_len) const;

	_FORCE_INLINE_ static Vector2 linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_t);
	_FORCE_INLINE_ Vector2 linear_interpolate(const Vector2 &p_b, real_t p_t) const;
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const;
	Vector2 cubic_interpolate_soft(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const;

	Vector2 slide(const Vector2 &p_vec) const;
	Vector2 reflect(const Vector2 &p_vec) const;

	Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	void operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
	}
	Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	void operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
	}
	Vector2 operator*(const Vector2 &p_v1) const { return Vector2(x * p_v1.x, y * p_v1.y); }
	Vector2 operator*(real_t p_rvalue) const { return Vector2(x * p_rvalue, y * p_rvalue); }
	void operator*=(real_t p_rvalue) {
		x *= p_rvalue;
		y *= p_rvalue;
	}
	void operator*=(const Vector2 &p_rvalue) { *this = *this * p_rvalue; }
	Vector2 operator/(const Vector2 &p_v1) const { return Vector2(x / p_v1.x, y / p_v1.y); }
	Vector2 operator/(real_t p_rvalue) const { return Vector2(x / p_rvalue, y / p_rvalue); }
	void operator/=(real_t p_rvalue) {
		x /= p_rvalue;
		y /= p_rvalue;
	}
	Vector2 operator-() const { return Vector2(-x, -y); }

	bool operator==(const Vector2 &p_vec2) const { return x == p_vec2.x && y == p_vec2.y; }
	bool operator!=(const Vector2 &p_vec2) const { return x != p_vec2.x || y != p_vec2.y; }
	/* By x, then by y: the order of sorted point lists and hull building. */
	bool operator<(const Vector2 &p_vec2) const { return (x == p_vec2.x) ? (y < p_vec2.y) : (x < p_vec2.x); }
	bool operator<=(const Vector2 &p_vec2) const { return (x == p_vec2.x) ? (y <= p_vec2.y) : (x <= p_vec2.x); }

	real_t angle() const;

	_FORCE_INLINE_ Vector2 abs() const { return Vector2(Math::abs(x), Math::abs(y)); }

	Vector2 rotated(real_t p_by) const;
	Vector2 tangent() const { return Vector2(y, -x); }

	Vector2 floor() const;
	Vector2 snapped(const Vector2 &p_by) const;
	real_t get_aspect() const { return width / height; }

	operator String() const;

	_FORCE_INLINE_ Vector2(real_t p_x, real_t p_y) {
		x = p_x;
		y = p_y;
	}
	_FORCE_INLINE_ Vector2() {
		x = 0;
		y = 0;
	}
};

_FORCE_INLINE_ Vector2 operator*(real_t p_scalar, const Vector2 &p_vec) {
	return p_vec * p_scalar;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_b, real_t p_t) const {
	Vector2 res = *this;
	res.x += (p_t * (p_b.x - x));
	res.y += (p_t * (p_b.y - y));
	return res;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_t) {
	return p_a.linear_interpolate(p_b, p_t);
}

typedef Vector2 Size2;
typedef Vector2 Point2;

/* An integer point. Arithmetic wraps on overflow, as machine integers do;
 * division truncates toward zero, and a component that cannot be divided (by 0,
 * or the lowest value by -1) is reported and becomes 0. */
struct Point2i {
	union {
		int32_t x;
		int32_t width;
	};
	union {
		int32_t y;
		int32_t height;
	};

	_FORCE_INLINE_ int32_t &operator[](int p_idx) { return p_idx ? y : x; }
	_FORCE_INLINE_ const int32_t &operator[](int p_idx) const { return p_idx ? y : x; }

	static _FORCE_INLINE_ int32_t _wrap_add(int32_t p_a, int32_t p_b) { return (int32_t)((uint32_t)p_a + (uint32_t)p_b); }
	static _FORCE_INLINE_ int32_t _wrap_sub(int32_t p_a, int32_t p_b) { return (int32_t)((uint32_t)p_a - (uint32_t)p_b); }
	static _FORCE_INLINE_ int32_t _wrap_mul(int32_t p_a, int32_t p_b) { return (int32_t)((uint32_t)p_a * (uint32_t)p_b); }
	static int32_t _divide(int32_t p_dividend, int32_t p_divisor);

	Point2i operator+(const Point2i &p_v) const { return Point2i(_wrap_add(x, p_v.x), _wrap_add(y, p_v.y)); }
	void operator+=(const Point2i &p_v) { *this = *this + p_v; }
	Point2i operator-(const Point2i &p_v) const { return Point2i(_wrap_sub(x, p_v.x), _wrap_sub(y, p_v.y)); }
	void operator-=(const Point2i &p_v) { *this = *this - p_v; }
	Point2i operator*(const Point2i &p_v1) const { return Point2i(_wrap_mul(x, p_v1.x), _wrap_mul(y, p_v1.y)); }
	Point2i operator*(int32_t p_rvalue) const { return Point2i(_wrap_mul(x, p_rvalue), _wrap_mul(y, p_rvalue)); }
	void operator*=(int32_t p_rvalue) { *this = *this * p_rvalue; }
	Point2i operator/(const Point2i &p_v1) const { return Point2i(_divide(x, p_v1.x), _divide(y, p_v1.y)); }
	Point2i operator/(int32_t p_rvalue) const { return Point2i(_divide(x, p_rvalue), _divide(y, p_rvalue)); }
	void operator/=(int32_t p_rvalue) { *this = *this / p_rvalue; }
	Point2i operator-() const { return Point2i(_wrap_sub(0, x), _wrap_sub(0, y)); }

	bool operator<(const Point2i &p_vec2) const { return (x == p_vec2.x) ? (y < p_vec2.y) : (x < p_vec2.x); }
	bool operator>(const Point2i &p_vec2) const { return (x == p_vec2.x) ? (y > p_vec2.y) : (x > p_vec2.x); }
	bool operator==(const Point2i &p_vec2) const { return x == p_vec2.x && y == p_vec2.y; }
	bool operator!=(const Point2i &p_vec2) const { return x != p_vec2.x || y != p_vec2.y; }

	real_t get_aspect() const { return width / (real_t)height; }

	operator String() const;
	operator Vector2() const { return Vector2(x, y); }

	/* Truncates each component toward zero. */
	inline Point2i(const Vector2 &p_vec2) {
		x = (int32_t)p_vec2.x;
		y = (int32_t)p_vec2.y;
	}
	inline Point2i(int32_t p_x, int32_t p_y) {
		x = p_x;
		y = p_y;
	}
	inline Point2i() {
		x = 0;
		y = 0;
	}
};

typedef Point2i Size2i;

struct Matrix32;

/* An axis-aligned rectangle: pos is the corner of smallest coordinates, the far
 * corner is pos + size. Sizes are expected non-negative; nothing enforces it. */
struct Rect2 {
	Point2 pos;
	Size2 size;

	const Vector2 &get_pos() const { return pos; }
	void set_pos(const Vector2 &p_pos) { pos = p_pos; }
	const Vector2 &get_size() const { return size; }
	void set_size(const Vector2 &p_size) { size = p_size; }

	real_t get_area() const { return size.width * size.height; }

	/* Touching edges do not count as overlapping. */
	inline bool intersects(const Rect2 &p_rect) const {
		if (pos.x >= (p_rect.pos.x + p_rect.size.width))
			return false;
		if ((pos.x + size.width) <= p_rect.pos.x)
			return false;
		if (pos.y >= (p_rect.pos.y + p_rect.size.height))
			return false;
		if ((pos.y + size.height) <= p_rect.pos.y)
			return false;
		return true;
	}

	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr, Point2 *r_normal = nullptr) const;

	inline bool encloses(const Rect2 &p_rect) const {
		return (p_rect.pos.x >= pos.x) && (p_rect.pos.y >= pos.y) &&
		        ((p_rect.pos.x + p_rect.size.x) <= (pos.x + size.x)) &&
		        ((p_rect.pos.y + p_rect.size.y) <= (pos.y + size.y));
	}

	inline bool has_no_area() const { return (size.x <= 0 || size.y <= 0); }

	/* The overlap, or the all-zero rectangle when the two do not intersect. */
	inline Rect2 clip(const Rect2 &p_rect) const {
		Rect2 new_rect = p_rect;
		if (!intersects(new_rect))
			return Rect2();
		new_rect.pos.x = MAX(p_rect.pos.x, pos.x);
		new_rect.pos.y = MAX(p_rect.pos.y, pos.y);
		Point2 p_rect_end = p_rect.pos + p_rect.size;
		Point2 end = pos + size;
		new_rect.size.x = MIN(p_rect_end.x, end.x) - new_rect.pos.x;
		new_rect.size.y = MIN(p_rect_end.y, end.y) - new_rect.pos.y;
		return new_rect;
	}

	inline Rect2 merge(const Rect2 &p_rect) const {
		Rect2 new_rect;
		new_rect.pos.x = MIN(p_rect.pos.x, pos.x);
		new_rect.pos.y = MIN(p_rect.pos.y, pos.y);
		new_rect.size.x = MAX(p_rect.pos.x + p_rect.size.x, pos.x + size.x);
		new_rect.size.y = MAX(p_rect.pos.y + p_rect.size.y, pos.y + size.y);
		new_rect.size = new_rect.size - new_rect.pos;
		return new_rect;
	}

	/* x >= left, y >= top, x < right, y < bottom: the far edges are outside. */
	inline bool has_point(const Point2 &p_point) const {
		if (p_point.x < pos.x)
			return false;
		if (p_point.y < pos.y)
			return false;
		if (p_point.x >= (pos.x + size.x))
			return false;
		if (p_point.y >= (pos.y + size.y))
			return false;
		return true;
	}

	bool operator==(const Rect2 &p_rect) const { return pos == p_rect.pos && size == p_rect.size; }
	bool operator!=(const Rect2 &p_rect) const { return pos != p_rect.pos || size != p_rect.size; }

	inline Rect2 grow(real_t p_by) const {
		Rect2 g = *this;
		g.pos.x -= p_by;
		g.pos.y -= p_by;
		g.size.width += p_by * 2;
		g.size.height += p_by * 2;
		return g;
	}

	inline Rect2 expand(const Vector2 &p_vector) const {
		Rect2 r = *this;
		r.expand_to(p_vector);
		return r;
	}

	inline void expand_to(const Vector2 &p_vector) {
		Vector2 begin = pos;
		Vector2 end = pos + size;
		if (p_vector.x < begin.x)
			begin.x = p_vector.x;
		if (p_vector.y < begin.y)
			begin.y = p_vector.y;
		if (p_vector.x > end.x)
			end.x = p_vector.x;
		if (p_vector.y > end.y)
			end.y = p_vector.y;
		pos = begin;
		size = end - begin;
	}

	operator String() const;

	Rect2() {}
	Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height)
	    : pos(Point2(p_x, p_y)), size(Size2(p_width, p_height)) {}
	Rect2(const Point2 &p_pos, const Size2 &p_size)
	    : pos(p_pos), size(p_size) {}
};

/* A 2D affine transform. Element 0 is the x axis, 1 the y axis, 2 the origin;
 * xform(v) = x axis * v.x + y axis * v.y + origin. a * b applies b first. */
struct Matrix32 {
	Vector2 elements[3];

	_FORCE_INLINE_ real_t tdotx(const Vector2 &v) const { return elements[0][0] * v.x + elements[1][0] * v.y; }
	_FORCE_INLINE_ real_t tdoty(const Vector2 &v) const { return elements[0][1] * v.x + elements[1][1] * v.y; }

	const Vector2 &operator[](int p_idx) const { return elements[p_idx]; }
	Vector2 &operator[](int p_idx) { return elements[p_idx]; }

	/* Inverse of a transform whose basis is orthonormal. */
	void invert();
	Matrix32 inverse() const;

	/* Inverse of any invertible transform; a zero determinant is reported and
	 * leaves the transform unchanged. */
	void affine_invert();
	Matrix32 affine_inverse() const;

	void set_rotation(real_t p_phi);
	real_t get_rotation() const;
	void rotate(real_t p_phi);

	void scale(const Size2 &p_scale);
	void scale_basis(const Size2 &p_scale);
	void translate(real_t p_tx, real_t p_ty);
	void translate(const Vector2 &p_translation);

	real_t basis_determinant() const;

	Size2 get_scale() const;

	_FORCE_INLINE_ const Vector2 &get_origin() const { return elements[2]; }
	_FORCE_INLINE_ void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }

	Matrix32 scaled(const Size2 &p_scale) const;
	Matrix32 basis_scaled(const Size2 &p_scale) const;
	Matrix32 translated(const Vector2 &p_offset) const;
	Matrix32 rotated(real_t p_phi) const;

	Matrix32 untranslated() const;

	void orthonormalize();
	Matrix32 orthonormalized() const;

	bool operator==(const Matrix32 &p_transform) const;
	bool operator!=(const Matrix32 &p_transform) const;

	void operator*=(const Matrix32 &p_transform);
	Matrix32 operator*(const Matrix32 &p_transform) const;

	Matrix32 interpolate_with(const Matrix32 &p_transform, real_t p_c) const;

	_FORCE_INLINE_ Vector2 basis_xform(const Vector2 &p_vec) const;
	_FORCE_INLINE_ Vector2 basis_xform_inv(const Vector2 &p_vec) const;
	_FORCE_INLINE_ Vector2 xform(const Vector2 &p_vec) const;
	_FORCE_INLINE_ Vector2 xform_inv(const Vector2 &p_vec) const;
	_FORCE_INLINE_ Rect2 xform(const Rect2 &p_rect) const;
	_FORCE_INLINE_ Rect2 xform_inv(const Rect2 &p_rect) const;

	operator String() const;

	Matrix32(real_t xx, real_t xy, real_t yx, real_t yy, real_t ox, real_t oy) {
		elements[0][0] = xx;
		elements[0][1] = xy;
		elements[1][0] = yx;
		elements[1][1] = yy;
		elements[2][0] = ox;
		elements[2][1] = oy;
	}

	/* The rotation by p_rot (x axis (cos, -sin), y axis (sin, cos)) at p_pos. */
	Matrix32(real_t p_rot, const Vector2 &p_pos);
	Matrix32() {
		elements[0][0] = 1.0;
		elements[1][1] = 1.0;
	}
};

Vector2 Matrix32::basis_xform(const Vector2 &v) const {
	return Vector2(tdotx(v), tdoty(v));
}

Vector2 Matrix32::basis_xform_inv(const Vector2 &v) const {
	return Vector2(elements[0].dot(v), elements[1].dot(v));
}

Vector2 Matrix32::xform(const Vector2 &v) const {
	return Vector2(tdotx(v), tdoty(v)) + elements[2];
}

Vector2 Matrix32::xform_inv(const Vector2 &p_vec) const {
	Vector2 v = p_vec - elements[2];
	return Vector2(elements[0].dot(v), elements[1].dot(v));
}

Rect2 Matrix32::xform(const Rect2 &p_rect) const {
	Vector2 x = elements[0] * p_rect.size.x;
	Vector2 y = elements[1] * p_rect.size.y;
	Vector2 pos = xform(p_rect.pos);

	Rect2 new_rect;
	new_rect.pos = pos;
	new_rect.expand_to(pos + x);
	new_rect.expand_to(pos + y);
	new_rect.expand_to(pos + x + y);
	return new_rect;
}

Rect2 Matrix32::xform_inv(const Rect2 &p_rect) const {
	Vector2 ends[4] = {
		xform_inv(p_rect.pos),
		xform_inv(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y))
	};

	Rect2 new_rect;
	new_rect.pos = ends[0];
	new_rect.expand_to(ends[1]);
	new_rect.expand_to(ends[2]);
	new_rect.expand_to(ends[3]);
	return new_rect;
}

#endif // MATH_2D_H
