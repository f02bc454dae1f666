/* The S3M loader over the fuzzer's bytes as a file.
 * A loaded song then plays a bounded number of ticks on the recording mixer.
 * Nothing may crash, hang or read outside what the file holds. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_s3m.h"
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/zt_doubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 1 || p_size > 262144)
		return 0;

	const uint8_t mode = p_data[0];
	const std::string path = fuzz_write_file(p_data + 1, p_size - 1, "s3m");
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	ZTLoader_S3M loader(&file);
	ZTSong song;
	if (loader.load_song(path.c_str(), &song, false) == ZTLoader::FILE_OK) {
		RecordingMixer mixer(64);
		ZTPlayer player(&mixer, &song);
		player.play_start_song();
		for (int t = 0; t < 200; t++)
			mixer.tick_once();
	}
	file.close();
	(void)mode;
	return 0;
}
