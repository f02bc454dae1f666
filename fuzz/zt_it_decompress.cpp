/* The IT sample decompressor over a block stream: byte 0 picks 8- or 16-bit
 * packing (bit 0) and 2.14 or 2.15 integration (bit 1), byte 1 the frame
 * count in units of 64, the rest is the blocks (a u16 byte count each, then
 * the bytes). Widths, width changes and blocks that end early must never
 * read past the block or the file. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_it.h"
#include "tests/support/zt_doubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 2 || p_size > 65536)
		return 0;

	const bool sixteen = p_data[0] & 1;
	const int frames = (p_data[1] + 1) * 64;
	const std::string path = fuzz_write_file(p_data + 2, p_size - 2, "bin");
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	if (file.open(path.c_str(), ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		__builtin_trap();
	ZTLoader_IT loader(&file);
	loader.set_file(&file);
	loader.set_compression_version(p_data[0] & 2 ? 0x215 : 0x214);
	ZTSample_ID id = store.create(sixteen, false, frames);
	if (sixteen)
		loader.load_sample_16bits_IT_compressed(id, frames);
	else
		loader.load_sample_8bits_IT_compressed(id, frames);
	if (store.get_size(id) != frames)
		__builtin_trap();
	store.destroy(id);
	file.close();
	return 0;
}
