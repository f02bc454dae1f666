/* Color conversions: HTML text, packed integers and hue/saturation/value.
 * Channel bytes come from channel * 255 truncated toward zero: text clamps
 * them to 0..255, packed integers keep their low 8 bits. Every such step goes
 * through the defined real-to-int helpers, NaN and huge channels included. */
#include "core/color.h"

#include "core/error_macros.h"
#include "core/math/real_to_int.h"
#include "core/ustring.h"

/* The channel's byte for packed integers: wraps outside 0 to 1. */
static _FORCE_INLINE_ uint32_t _channel_wrap(float p_channel) {
	return (uint32_t)real_to_int32_wrap(p_channel * 255.0f) & 0xff;
}

uint32_t Color::to_32() const {
	return (_channel_wrap(a) << 24) | (_channel_wrap(r) << 16) | (_channel_wrap(g) << 8) | _channel_wrap(b);
}

uint32_t Color::to_ARGB32() const {
	return to_32();
}

float Color::gray() const {
	return (float)((r + g + b) * (1.0 / 3.0));
}

float Color::get_h() const {
	float min = MIN(r, g);
	min = MIN(min, b);
	float max = MAX(r, g);
	max = MAX(max, b);

	float delta = max - min;
	if (delta == 0)
		return 0;

	float h;
	if (r == max)
		h = (g - b) / delta; // between yellow and magenta
	else if (g == max)
		h = 2 + (b - r) / delta; // between cyan and yellow
	else
		h = 4 + (r - g) / delta; // between magenta and cyan

	h = (float)(h * (1.0 / 6.0));
	if (h < 0)
		h += 1.0f;
	return h;
}

float Color::get_s() const {
	float min = MIN(r, g);
	min = MIN(min, b);
	float max = MAX(r, g);
	max = MAX(max, b);
	if (max == 0)
		return 0;
	return (max - min) / max;
}

float Color::get_v() const {
	float max = MAX(r, g);
	max = MAX(max, b);
	return max;
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	a = p_alpha;

	if (p_s == 0) {
		r = g = b = p_v; // achromatic
		return;
	}

	float h6 = (float)Math::fmod(p_h * 6.0f, 6.0);
	// A NaN or infinite hue has no sector; the defined conversion makes it 0.
	int i = (int)real_to_int32_wrap(Math::floor(h6));
	float f = h6 - i;
	float p = p_v * (1 - p_s);
	float q = p_v * (1 - p_s * f);
	float t = p_v * (1 - p_s * (1 - f));

	switch (i) {
		case 0:
			r = p_v;
			g = t;
			b = p;
			break;
		case 1:
			r = q;
			g = p_v;
			b = p;
			break;
		case 2:
			r = p;
			g = p_v;
			b = t;
			break;
		case 3:
			r = p;
			g = q;
			b = p_v;
			break;
		case 4:
			r = t;
			g = p;
			b = p_v;
			break;
		default:
			r = p_v;
			g = p;
			b = q;
			break;
	}
}

void Color::invert() {
	r = 1.0f - r;
	g = 1.0f - g;
	b = 1.0f - b;
}

void Color::contrast() {
	r = (float)Math::fmod(r + 0.5, 1.0);
	g = (float)Math::fmod(g + 0.5, 1.0);
	b = (float)Math::fmod(b + 0.5, 1.0);
}

Color Color::inverted() const {
	Color c = *this;
	c.invert();
	return c;
}

Color Color::contrasted() const {
	Color c = *this;
	c.contrast();
	return c;
}

static _FORCE_INLINE_ float _byte_to_channel(uint32_t p_byte) {
	return (float)(p_byte * (1.0 / 255.0));
}

Color Color::hex(uint32_t p_hex) {
	float a = _byte_to_channel(p_hex & 0xff);
	p_hex >>= 8;
	float b = _byte_to_channel(p_hex & 0xff);
	p_hex >>= 8;
	float g = _byte_to_channel(p_hex & 0xff);
	p_hex >>= 8;
	float r = _byte_to_channel(p_hex & 0xff);
	return Color(r, g, b, a);
}

/* The two hexadecimal digits at p_ofs as 0 to 255, or -1. */
static int _parse_col(const String &p_str, int p_ofs) {
	int ig = 0;
	for (int i = 0; i < 2; i++) {
		int v = hex_digit_value(p_str[i + p_ofs]);
		if (v < 0)
			return -1;
		ig = i == 0 ? v * 16 : ig + v;
	}
	return ig;
}

/* Where the digits start (after a leading '#') and whether they have an
 * alpha pair; false for a digit count other than 6 or 8. The digits are read
 * in place: parsing a colour makes no copy of its text. */
static bool _html_layout(const String &p_color, int &r_from, bool &r_alpha) {
	r_from = p_color[0] == '#' ? 1 : 0;
	int digits = p_color.length() - r_from;
	if (digits == 8)
		r_alpha = true;
	else if (digits == 6)
		r_alpha = false;
	else
		return false;
	return true;
}

Color Color::html(const String &p_color) {
	if (p_color.length() == 0)
		return Color();

	int start;
	bool alpha;
	if (!_html_layout(p_color, start, alpha))
		ERR_FAIL_V(Color());

	int from = start + (alpha ? 2 : 0);
	int a = 255;
	if (alpha) {
		a = _parse_col(p_color, start);
		if (a < 0)
			ERR_FAIL_V(Color());
	}
	int r = _parse_col(p_color, from + 0);
	if (r < 0)
		ERR_FAIL_V(Color());
	int g = _parse_col(p_color, from + 2);
	if (g < 0)
		ERR_FAIL_V(Color());
	int b = _parse_col(p_color, from + 4);
	if (b < 0)
		ERR_FAIL_V(Color());

	return Color(_byte_to_channel(r), _byte_to_channel(g), _byte_to_channel(b), _byte_to_channel(a));
}

bool Color::html_is_valid(const String &p_color) {
	if (p_color.length() == 0)
		return false;

	int start;
	bool alpha;
	if (!_html_layout(p_color, start, alpha))
		return false;

	for (int i = start; i < p_color.length(); i += 2) {
		if (_parse_col(p_color, i) < 0)
			return false;
	}
	return true;
}

static String _to_hex(float p_channel) {
	uint8_t v = (uint8_t)real_to_int32_clamp(p_channel * 255.0f, 0, 255);
	return String::hex_encode_buffer(&v, 1);
}

String Color::to_html(bool p_alpha) const {
	String txt;
	if (p_alpha)
		txt += _to_hex(a);
	txt += _to_hex(r);
	txt += _to_hex(g);
	txt += _to_hex(b);
	return txt;
}

Color::operator String() const {
	return rtos(r) + ", " + rtos(g) + ", " + rtos(b) + ", " + rtos(a);
}
