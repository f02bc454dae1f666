/* The driver the tracker loader targets share: byte 0 of the input is a mode
 * byte for the target, the rest is written as a file with the format's
 * extension and loaded as a song by LOADER; a loaded song then plays a bounded
 * number of ticks on the recording mixer. After the file is closed p_more runs
 * the target's further loads (the loader, the path, the song, the mode byte).
 * Nothing may crash, hang or read outside what the file holds. */
#ifndef ZT_LOADER_FUZZ_H
#define ZT_LOADER_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/zt_doubles.h"

template <class LOADER, class MORE>
int fuzz_zt_loader(const uint8_t *p_data, size_t p_size, const char *p_extension, MORE p_more) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 1 || p_size > 262144)
		return 0;

	const uint8_t mode = p_data[0];
	const std::string path = fuzz_write_file(p_data + 1, p_size - 1, p_extension);
	MemorySampleManager store;
	ZTFileAccessWrapperImpl file;
	LOADER loader(&file);
	ZTSong song;
	if (loader.load_song(path.c_str(), &song, false) == ZTLoader::FILE_OK) {
		RecordingMixer mixer(64);
		ZTPlayer player(&mixer, &song);
		player.play_start_song();
		for (int t = 0; t < 200; t++)
			mixer.tick_once();
	}
	file.close();
	p_more(loader, path.c_str(), &song, mode);
	return 0;
}

/* For a target whose mode byte asks for nothing more. */
template <class LOADER>
int fuzz_zt_loader(const uint8_t *p_data, size_t p_size, const char *p_extension) {
	return fuzz_zt_loader<LOADER>(p_data, p_size, p_extension, [](LOADER &, const char *, ZTSong *, uint8_t) {});
}

#endif // ZT_LOADER_FUZZ_H
