/* Arbitrary bytes as a ".wav" file through the registry, over the software
 * audio server. Nothing may crash, hang or allocate beyond the file; a
 * Sample that loads holds exactly the bytes its format, channels and length
 * imply, or no audio at all. */
#include <cstdint>
#include <cstdlib>

#include "core/io/resource_loader.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/sample.h"
#include "tests/support/software_audio.h"

namespace {

/* The server of every run, down before the scene types and the core. */
SoftwareAudio *audio = nullptr;

void audio_down() {
	delete audio;
	audio = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		audio = new SoftwareAudio;
		atexit(audio_down); // after fuzz_scene_up's handler: runs before it
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 20))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "wav");
	Error err = FAILED;
	Ref<Sample> sample = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
	if (sample.is_null()) {
		if (err == OK)
			__builtin_trap();
		return 0;
	}
	if (err != OK)
		__builtin_trap();
	const int size = sample->get_data().size();
	if (!sample->get_rid().is_valid()) {
		if (size != 0)
			__builtin_trap();
		return 0;
	}
	const int64_t implied = AudioServer::get_sample_length_bytes(AudioServer::SampleFormat(sample->get_format()), sample->is_stereo(), sample->get_length());
	if (sample->get_length() < 1 || size != implied || int64_t(size) > int64_t(p_size))
		__builtin_trap();
	return 0;
}
