/* Outside stored bit maps: a dictionary through BitMap::_set_data, then every
 * cell through get_bit and the stored form through _get_data. The input is a
 * value in the binary encoding (any value, a dictionary or not), or when it
 * does not decode, a dictionary built from it: the first byte chooses which
 * keys are there, the next eight are the size as two floats, the rest the
 * bytes. A refused dictionary leaves the map as it was; nothing may read or
 * write outside the map's bytes. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/marshalls.h"
#include "fuzz/support/fuzz_core.h"
#include "scene/resources/bit_mask.h"

static Dictionary dictionary_from(const uint8_t *p_data, size_t p_size) {
	Variant decoded;
	if (decode_variant(decoded, p_data, (int)p_size) == OK && decoded.get_type() == Variant::DICTIONARY)
		return decoded;
	Dictionary d;
	if (p_size < 9)
		return d;
	float size[2];
	memcpy(size, p_data + 1, sizeof(size));
	DVector<uint8_t> bytes;
	bytes.resize((int)(p_size - 9));
	if (p_size > 9) {
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data + 9, p_size - 9);
	}
	if (p_data[0] & 1)
		d["size"] = Vector2(size[0], size[1]);
	if (p_data[0] & 2)
		d["data"] = bytes;
	if (p_data[0] & 4)
		d["data"] = Variant(bytes.size()); // a wrong type
	return d;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (p_size > (1 << 16))
		return 0;

	Ref<BitMap> map;
	map.instance();
	map->create(Vector2(5, 3));
	map->set_bit(Vector2(4, 2), true);
	map->call("_set_data", dictionary_from(p_data, p_size));

	Vector2 size = map->get_size();
	if (size.x * size.y > 1 << 20)
		return 0; // a large map that fits its bytes: reading every cell proves no more
	int set = 0;
	for (int y = 0; y < (int)size.y; y++) {
		for (int x = 0; x < (int)size.x; x++)
			set += map->get_bit(Vector2(x, y));
	}
	if (set > map->get_true_bit_count())
		abort();
	Dictionary stored = map->call("_get_data");
	DVector<uint8_t> bytes = stored["data"];
	if (bytes.size() != (int)((int64_t)size.x * size.y / 8 + 1))
		abort();
	return 0;
}
