/* Arbitrary stored "data" dictionaries into a fresh Sample, as a resource
 * file hands them over. The first byte says which of the five keys are
 * there; the next ones pick the packing and format texts, the stereo flag
 * and the length (four bytes, little-endian); the rest are the bytes. A
 * Sample that takes the dictionary holds exactly those bytes and gives the
 * same dictionary back; one that refuses it is left without audio. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/sample.h"
#include "tests/support/software_audio.h"

namespace {

const char *pick(const char *const *p_table, int p_count, uint8_t p_pick) {
	return p_table[p_pick % p_count];
}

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
	if (p_size < 8 || p_size > (1 << 20))
		return 0;

	const char *const packings[] = { "raw", "Raw", "", "zip" };
	const char *const formats[] = { "pcm8", "pcm16", "ima_adpcm", "PCM8", "pcm24", "" };
	const uint8_t keys = p_data[0];
	int32_t length;
	memcpy(&length, p_data + 4, 4);
	DVector<uint8_t> bytes;
	bytes.resize(int(p_size - 8));
	if (p_size > 8) {
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data + 8, p_size - 8);
	}

	Dictionary d;
	if (keys & 1)
		d["packing"] = pick(packings, 4, p_data[1]);
	if (keys & 2)
		d["format"] = pick(formats, 6, p_data[2]);
	if (keys & 4)
		d["stereo"] = bool(p_data[3] & 1);
	if (keys & 8)
		d["length"] = length;
	if (keys & 16) {
		if (keys & 32)
			d["data"] = int(p_size); // not bytes at all
		else
			d["data"] = bytes;
	}

	Ref<Sample> sample = memnew(Sample);
	sample->set("data", d);
	if (!sample->get_rid().is_valid()) {
		fuzz_check(sample->get_data().size() == 0);
		fuzz_check(sample->get_length() == 0 || sample->get_length() == length);
		return 0;
	}
	fuzz_check(sample->get_length() == length && length >= 1);
	fuzz_check(sample->get_data().size() == bytes.size());
	fuzz_check(AudioServer::get_sample_length_bytes(AudioServer::SampleFormat(sample->get_format()), sample->is_stereo(), length) == bytes.size());

	Ref<Sample> again = memnew(Sample);
	again->set("data", sample->get("data"));
	fuzz_check(again->get_format() == sample->get_format() && again->is_stereo() == sample->is_stereo() && again->get_length() == length);
	fuzz_check(again->get_data().size() == bytes.size());
	return 0;
}
