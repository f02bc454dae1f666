/* Color conversions: HTML text, packed integers and hue/saturation/value. */
#include "core/color.h"

#include "core/ustring.h"

uint32_t Color::to_32() const {
	return 0;
}

uint32_t Color::to_ARGB32() const {
	return to_32();
}

float Color::gray() const {
	return 0;
}

float Color::get_h() const {
	return 0;
}

float Color::get_s() const {
	return 0;
}

float Color::get_v() const {
	return 0;
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	(void)p_h;
	(void)p_s;
	(void)p_v;
	(void)p_alpha;
}

void Color::invert() {
}

void Color::contrast() {
}

Color Color::inverted() const {
	return *this;
}

Color Color::contrasted() const {
	return *this;
}

Color Color::hex(uint32_t p_hex) {
	(void)p_hex;
	return Color();
}

Color Color::html(const String &p_color) {
	(void)p_color;
	return Color();
}

bool Color::html_is_valid(const String &p_color) {
	(void)p_color;
	return false;
}

String Color::to_html(bool p_alpha) const {
	(void)p_alpha;
	return String();
}

Color::operator String() const {
	return String();
}
