/* The bit mask's cells and its stored form. Sizes and positions arrive as
 * reals from scripts and files: each converts to an integer saturating (a
 * NaN as the largest value), so a hostile value is refused by the range
 * checks instead of wrapping into one. */
#include "scene/resources/bit_mask.h"

#include <climits>
#include <cmath>

#include "core/error_macros.h"
#include "core/object_type_db.h"

namespace {

/* Truncates toward zero; a value beyond the int range (NaN counting as
 * one) stays one past it, which every size and index check refuses, and
 * sums and products of two such values still fit in 64 bits. */
const int64_t BEYOND = (int64_t)INT_MAX + 1;

int64_t saturated(double p_value) {
	if (std::isnan(p_value) || p_value >= (double)BEYOND)
		return BEYOND;
	if (p_value <= (double)-BEYOND)
		return -BEYOND;
	return (int64_t)p_value;
}

/* Nearest integer, halves away from zero. */
int64_t rounded(double p_value) {
	return saturated(p_value > 0 ? p_value + 0.5 : p_value - 0.5);
}

int byte_count(int p_width, int p_height) {
	return (int)((int64_t)p_width * p_height / 8 + 1);
}

} // namespace

bool BitMap::_cells_fit(const Vector2 &p_size, int *r_width, int *r_height) {
	int64_t w = saturated(p_size.width);
	int64_t h = saturated(p_size.height);
	if (w * h > INT_MAX) {
		ERR_PRINTS("BitMap size " + String(p_size) + " is too large: its cells would not fit in 32 bits.");
		return false;
	}
	*r_width = (int)w;
	*r_height = (int)h;
	return true;
}

void BitMap::create(const Vector2 &p_size) {
	ERR_FAIL_COND_SQUEEZED(p_size.width < 1);
	ERR_FAIL_COND_SQUEEZED(p_size.height < 1);
	int w = 0, h = 0;
	if (!_cells_fit(p_size, &w, &h))
		return;
	Vector<uint8_t> cells;
	ERR_FAIL_COND(cells.resize(byte_count(w, h)) != OK);
	memset(cells.ptr(), 0, cells.size());
	bitmask = cells;
	width = w;
	height = h;
}

void BitMap::create_from_image_alpha(const Image &p_image) {
	ERR_FAIL_COND(p_image.empty());
	Image img = p_image;
	img.convert(Image::FORMAT_INTENSITY);
	ERR_FAIL_COND_SQUEEZED(img.get_format() != Image::FORMAT_INTENSITY);

	create(Vector2(img.get_width(), img.get_height()));
	if (width != img.get_width() || height != img.get_height())
		return; // refused by create, which has reported why
	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	uint8_t *w = bitmask.ptr();
	int count = width * height;
	for (int i = 0; i < count; i++) {
		if (r[i])
			w[i >> 3] |= (uint8_t)(1 << (i & 7));
	}
}

void BitMap::_set_cell(int64_t p_index, bool p_value) {
	uint8_t &byte = bitmask.ptr()[p_index >> 3];
	uint8_t bit = (uint8_t)(1 << (p_index & 7));
	byte = p_value ? (uint8_t)(byte | bit) : (uint8_t)(byte & ~bit);
}

void BitMap::set_bit(const Vector2 &p_pos, bool p_value) {
	int64_t x = rounded(p_pos.x);
	int64_t y = rounded(p_pos.y);
	ERR_FAIL_INDEX(x, width);
	ERR_FAIL_INDEX(y, height);
	_set_cell(x + y * width, p_value);
}

bool BitMap::get_bit(const Vector2 &p_pos) const {
	int64_t x = rounded(p_pos.x);
	int64_t y = rounded(p_pos.y);
	ERR_FAIL_INDEX_V(x, width, false);
	ERR_FAIL_INDEX_V(y, height, false);
	int64_t i = x + y * width;
	return (bitmask[(int)(i >> 3)] >> (i & 7)) & 1;
}

void BitMap::set_bit_rect(const Rect2 &p_rect, bool p_value) {
	int64_t x0 = saturated(p_rect.pos.x), y0 = saturated(p_rect.pos.y);
	int64_t x1 = saturated(std::trunc(p_rect.pos.x) + std::trunc(p_rect.size.x));
	int64_t y1 = saturated(std::trunc(p_rect.pos.y) + std::trunc(p_rect.size.y));
	x0 = MAX(x0, 0), y0 = MAX(y0, 0);
	x1 = MIN(x1, (int64_t)width), y1 = MIN(y1, (int64_t)height);
	for (int64_t y = y0; y < y1; y++) {
		for (int64_t x = x0; x < x1; x++)
			_set_cell(x + y * width, p_value);
	}
}

int BitMap::get_true_bit_count() const {
	int count = 0;
	const uint8_t *d = bitmask.ptr();
	for (int i = 0; i < bitmask.size(); i++)
		count += __builtin_popcount(d[i]);
	return count;
}

/* The whole dictionary is checked before anything changes, so a stored map
 * of the wrong shape never becomes an array the cells reach outside of. */
void BitMap::_set_data(const Dictionary &p_d) {
	ERR_FAIL_COND(!p_d.has("size"));
	ERR_FAIL_COND(!p_d.has("data"));
	const Variant &size = p_d["size"];
	const Variant &data = p_d["data"];
	ERR_FAIL_COND(size.get_type() != Variant::VECTOR2);
	ERR_FAIL_COND(data.get_type() != Variant::RAW_ARRAY);
	Vector2 p_size = size; // the same checks and reports as create's
	ERR_FAIL_COND_SQUEEZED(p_size.width < 1);
	ERR_FAIL_COND_SQUEEZED(p_size.height < 1);
	int w = 0, h = 0;
	if (!_cells_fit(p_size, &w, &h))
		return;
	DVector<uint8_t> bytes = data;
	ERR_FAIL_COND(bytes.size() != byte_count(w, h));

	Vector<uint8_t> cells;
	ERR_FAIL_COND(cells.resize(bytes.size()) != OK);
	DVector<uint8_t>::Read r = bytes.read();
	memcpy(cells.ptr(), r.ptr(), bytes.size());
	bitmask = cells;
	width = w;
	height = h;
}

Dictionary BitMap::_get_data() const {
	DVector<uint8_t> bytes;
	bytes.resize(bitmask.size());
	if (bitmask.size()) {
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), bitmask.ptr(), bitmask.size());
	}
	Dictionary d;
	d["size"] = get_size();
	d["data"] = bytes;
	return d;
}

void BitMap::_bind_methods() {
	ObjectTypeDB::bind_method("create", &BitMap::create);
	ObjectTypeDB::bind_method("create_from_image_alpha", &BitMap::create_from_image_alpha);
	ObjectTypeDB::bind_method("set_bit", &BitMap::set_bit);
	ObjectTypeDB::bind_method("get_bit", &BitMap::get_bit);
	ObjectTypeDB::bind_method("set_bit_rect", &BitMap::set_bit_rect);
	ObjectTypeDB::bind_method("get_true_bit_count", &BitMap::get_true_bit_count);
	ObjectTypeDB::bind_method("get_size", &BitMap::get_size);
	ObjectTypeDB::bind_method("_set_data", &BitMap::_set_data);
	ObjectTypeDB::bind_method("_get_data", &BitMap::_get_data);

	ObjectTypeDB::add_property("BitMap", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
}
