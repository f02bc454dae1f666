// PackedDataContainer buffers from untrusted bytes (a resource's "__data__"):
// size, getvar with a few keys and a full iteration, through the views they
// return, must stay inside the buffer and never crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/packed_data_container.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

/* A hostile buffer may point a view at itself, so the walk has a budget of
 * steps per input rather than a bound per level. */
static int budget = 0;

static void walk(const Variant &p_container, int p_depth) {
	if (p_depth > 8 || --budget < 0)
		return;
	Object *obj = p_container;
	if (!obj)
		return;
	bool valid = false;
	const Variant keys[] = { 0, 1, 2.5, String("a"), String("key") };
	for (const Variant &key : keys) {
		Variant v = obj->getvar(key, &valid);
		if (v.get_type() == Variant::OBJECT)
			walk(v, p_depth + 1);
	}
	Variant iter;
	if (!p_container.iter_init(iter, valid))
		return;
	int steps = 0;
	do {
		Variant item = p_container.iter_get(iter, valid);
		if (item.get_type() == Variant::OBJECT)
			walk(item, p_depth + 1);
	} while (p_container.iter_next(iter, valid) && ++steps < 256 && --budget >= 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (size > (1 << 16))
		return 0;

	DVector<uint8_t> bytes;
	bytes.resize(size);
	if (size) {
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), data, size);
	}
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	pdc->set("__data__", bytes);
	pdc->size();
	budget = 4096;
	walk(Variant(pdc), 0);
	return 0;
}
