/* Tracker songs through the resource loader: the input is written with each
 * of the four extensions and loaded through ResourceLoader, with the song's
 * samples going into the software audio server's samples. A loaded song must
 * report the fixed length and channel count. Nothing may crash or hang. */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/zarle/event_stream_zarle.h"
#include "tests/support/software_audio.h"

namespace {

SoftwareAudio *audio = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (!audio) {
		audio = new SoftwareAudio;
		initialize_zarle();
	}
	if (p_size > 262144)
		return 0;
	for (const char *ext : { "it", "xm", "s3m", "mod" }) {
		const std::string path = fuzz_write_file(p_data, p_size, ext);
		Error err = OK;
		RES res = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
		Ref<EventStream> stream = res;
		fuzz_check(res.is_null() || (err == OK && stream.is_valid()));
		if (stream.is_valid())
			fuzz_check(stream->get_length() == 1.0f && stream->get_channel_count() == 64);
	}
	return 0;
}
