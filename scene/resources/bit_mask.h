/* BitMap: a width x height mask of true/false cells, one bit each. Cell
 * (x, y) is bit i = x + y * width, at bit i % 8 of byte i / 8 (least
 * significant first); the array holds width * height / 8 + 1 bytes. Every
 * map keeps width * height within an int, and the array at exactly that
 * length, so the cell operations never reach outside it. */
#ifndef BIT_MASK_H
#define BIT_MASK_H

#include "core/image.h"
#include "core/resource.h"
#include "core/vector.h"

class BitMap : public Resource {
	OBJ_TYPE(BitMap, Resource);

	Vector<uint8_t> bitmask;
	int width = 0;
	int height = 0;

	/* Whether width * height (each truncated toward zero) stays within an
	 * int; reports the size otherwise. */
	static bool _cells_fit(const Vector2 &p_size, int *r_width, int *r_height);
	void _set_cell(int64_t p_index, bool p_value);

protected:
	void _set_data(const Dictionary &p_d);
	Dictionary _get_data() const;

	static void _bind_methods();

public:
	void create(const Vector2 &p_size);
	void create_from_image_alpha(const Image &p_image);

	/* Each coordinate rounded to the nearest integer, halves away from zero. */
	void set_bit(const Vector2 &p_pos, bool p_value);
	bool get_bit(const Vector2 &p_pos) const;
	/* The rectangle truncated toward zero and clipped to the map. */
	void set_bit_rect(const Rect2 &p_rect, bool p_value);

	/* Every 1 bit of the array, the spare ones of the last byte included. */
	int get_true_bit_count() const;
	Vector2 get_size() const { return Vector2(width, height); }

	virtual String get_save_type() const override { return "BitMap"; }
	virtual String get_base_extension() const override { return "pbm"; }
};

#endif // BIT_MASK_H
