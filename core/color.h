/* Color: four single-precision channels, r, g, b, a, nominally 0 to 1 and never
 * clamped when stored. Conversions to HTML text clamp, conversions to packed
 * integers wrap. hex() reads 0xRRGGBBAA while to_32() writes 0xAARRGGBB. */
#ifndef COLOR_H
#define COLOR_H

#include "core/math/math_funcs.h"
#include "core/typedefs.h"

class String;

struct Color {
	union {
		struct {
			float r;
			float g;
			float b;
			float a;
		};
		float components[4];
	};

	_FORCE_INLINE_ float &operator[](int p_idx) { return components[p_idx]; }
	_FORCE_INLINE_ const float &operator[](int p_idx) const { return components[p_idx]; }

	bool operator==(const Color &p_color) const { return r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a; }
	bool operator!=(const Color &p_color) const { return !(*this == p_color); }

	uint32_t to_32() const;
	uint32_t to_ARGB32() const;

	float gray() const;
	float get_h() const;
	float get_s() const;
	float get_v() const;
	void set_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0);

	void invert();
	void contrast();
	Color inverted() const;
	Color contrasted() const;

	static Color hex(uint32_t p_hex);
	static Color html(const String &p_color);
	static bool html_is_valid(const String &p_color);
	String to_html(bool p_alpha = true) const;

	operator String() const;

	_FORCE_INLINE_ Color(float p_r, float p_g, float p_b, float p_a = 1.0) {
		r = p_r;
		g = p_g;
		b = p_b;
		a = p_a;
	}
	_FORCE_INLINE_ Color() {
		r = 0;
		g = 0;
		b = 0;
		a = 1.0;
	}
};

#endif // COLOR_H
