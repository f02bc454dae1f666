/* The audio interface's own code: the singleton, the mixer's and event
 * streams' road back to it, the float-to-sample conversion, and the bindings
 * with the two settings they define, registered in the order scripts and
 * tools see them. */
#include "servers/audio_server.h"

#include <math.h>

#include "core/globals.h"
#include "core/math/real_to_int.h"

// Not virtual: a mixer implementation calls it as it stands and needs no pointer to the server.
// With no server the chunk is reported as an error and not counted anywhere.
void AudioMixer::audio_mixer_chunk_call(int p_frames) {
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_NULL(as);
	as->audio_mixer_chunk_callback(p_frames);
}

// The server is looked up at each call, so a stream follows a server that took over from an
// earlier one. Without a server the call reports an error as well as returning null.
AudioMixer *AudioServer::EventStream::get_mixer() const {
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_NULL_V(as, NULL);
	return as->get_mixer();
}

// Set by the constructor and cleared by the destructor; it does not own the server.
AudioServer *AudioServer::singleton = nullptr;

// Builds the whole byte buffer first and hands it over in one sample_set_data call, so a failure
// on the way leaves the sample untouched. The buffer counts values, not frames: a stereo sample of
// 100 frames takes 200 floats, which become 200 bytes in PCM8 or 400 in PCM16.
void AudioServer::sample_set_signed_data(RID p_sample, const DVector<float> &p_buffer) {
	SampleFormat format = sample_get_format(p_sample);
	ERR_FAIL_COND(format==SAMPLE_FORMAT_IMA_ADPCM);
	int len = p_buffer.size();
	ERR_FAIL_COND(len == 0);

	// Full scale is 1.0 either way: the factor is the format's count of
	// negative values, and only 1.0 itself needs the clamp at the top.
	bool wide = format == SAMPLE_FORMAT_PCM16;
	// Keeps len * 2 within an int: the largest count accepted, 1073741823, gives 2147483646 bytes.
	ERR_FAIL_COND(wide && len > INT32_MAX / 2);
	DVector<uint8_t> data;
	ERR_FAIL_COND(data.resize(wide ? len * 2 : len) != OK);
	{
		// The inner block ends the write and read accesses before the buffer is passed to
		// sample_set_data.
		DVector<uint8_t>::Write w = data.write();
		DVector<float>::Read r = p_buffer.read();
		uint8_t *dst = w.ptr();
		const float *src = r.ptr();
		ERR_FAIL_COND(!dst || !src);
		if (wide) {
			for (int i = 0; i < len; i++) {
				float scaled = src[i] * 32768.0f;
				// 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 scales to 32768 and is clamped
				// to 32767. floor rounds toward minus infinity, so a scaled value of -0.3 gives -1
				// while 0.3 gives 0. Clamping before the narrowing keeps loud input from wrapping
				// to the opposite sign.
				int16_t v = (int16_t)real_to_int32_clamp(floor((double)scaled), -32768, 32767);
				// Low byte first, whatever the host's byte order, as SAMPLE_FORMAT_PCM16 requires.
				// The unsigned cast keeps sign bits out of the shift: -2 is 0xFFFE and is stored
				// as FE, FF.
				dst[i * 2 + 0] = (uint8_t)((uint16_t)v & 0xFF);
				dst[i * 2 + 1] = (uint8_t)((uint16_t)v >> 8);
			}
		} else {
			for (int i = 0; i < len; i++) {
				float scaled = src[i] * 128.0f;
				// The same steps in 8 bits: -0.3 scales to -38.4, floors to -39 and is stored as
				// the byte 217, its two's complement form.
				int8_t v = (int8_t)real_to_int32_clamp(floor((double)scaled), -128, 127);
				dst[i] = (uint8_t)v;
			}
		}
	}
	sample_set_data(p_sample, data);
}

// The pointers name virtual methods, so a call from a script reaches the implementation's override
// and a new implementation needs no bindings of its own for these operations. voice_is_active,
// sample_get_data_ptr, the creation of streams and the lock and life-cycle operations are not
// bound here.
void AudioServer::_bind_methods() {
	ObjectTypeDB::bind_method("sample_create", &AudioServer::sample_create);
	ObjectTypeDB::bind_method("sample_set_description", &AudioServer::sample_set_description);
	ObjectTypeDB::bind_method("sample_get_description", &AudioServer::sample_get_description);
	ObjectTypeDB::bind_method("sample_get_format", &AudioServer::sample_get_format);
	ObjectTypeDB::bind_method("sample_is_stereo", &AudioServer::sample_is_stereo);
	ObjectTypeDB::bind_method("sample_get_length", &AudioServer::sample_get_length);
	ObjectTypeDB::bind_method("sample_set_signed_data", &AudioServer::sample_set_signed_data);
	ObjectTypeDB::bind_method("sample_set_data", &AudioServer::sample_set_data);
	ObjectTypeDB::bind_method("sample_get_data", &AudioServer::sample_get_data);
	ObjectTypeDB::bind_method("sample_set_mix_rate", &AudioServer::sample_set_mix_rate);
	ObjectTypeDB::bind_method("sample_get_mix_rate", &AudioServer::sample_get_mix_rate);
	ObjectTypeDB::bind_method("sample_set_loop_format", &AudioServer::sample_set_loop_format);
	ObjectTypeDB::bind_method("sample_get_loop_format", &AudioServer::sample_get_loop_format);
	ObjectTypeDB::bind_method("sample_set_loop_begin", &AudioServer::sample_set_loop_begin);
	ObjectTypeDB::bind_method("sample_get_loop_begin", &AudioServer::sample_get_loop_begin);
	ObjectTypeDB::bind_method("sample_set_loop_end", &AudioServer::sample_set_loop_end);
	ObjectTypeDB::bind_method("sample_get_loop_end", &AudioServer::sample_get_loop_end);

	ObjectTypeDB::bind_method("voice_create", &AudioServer::voice_create);
	ObjectTypeDB::bind_method("voice_play", &AudioServer::voice_play);
	ObjectTypeDB::bind_method("voice_set_volume", &AudioServer::voice_set_volume);
	// The trailing values are the script defaults for the last arguments, here depth and height. A
	// method pointer does not carry C++ default arguments, so they repeat those in the class
	// declaration and must change together with them; the same goes for the gain of
	// voice_set_filter.
	ObjectTypeDB::bind_method("voice_set_pan", &AudioServer::voice_set_pan, 0, 0);
	ObjectTypeDB::bind_method("voice_set_filter", &AudioServer::voice_set_filter, 0);
	ObjectTypeDB::bind_method("voice_set_chorus", &AudioServer::voice_set_chorus);
	ObjectTypeDB::bind_method("voice_set_reverb", &AudioServer::voice_set_reverb);
	ObjectTypeDB::bind_method("voice_set_mix_rate", &AudioServer::voice_set_mix_rate);
	ObjectTypeDB::bind_method("voice_set_positional", &AudioServer::voice_set_positional);
	ObjectTypeDB::bind_method("voice_get_volume", &AudioServer::voice_get_volume);
	ObjectTypeDB::bind_method("voice_get_pan", &AudioServer::voice_get_pan);
	ObjectTypeDB::bind_method("voice_get_pan_height", &AudioServer::voice_get_pan_height);
	ObjectTypeDB::bind_method("voice_get_pan_depth", &AudioServer::voice_get_pan_depth);
	ObjectTypeDB::bind_method("voice_get_filter_type", &AudioServer::voice_get_filter_type);
	ObjectTypeDB::bind_method("voice_get_filter_cutoff", &AudioServer::voice_get_filter_cutoff);
	ObjectTypeDB::bind_method("voice_get_filter_resonance", &AudioServer::voice_get_filter_resonance);
	ObjectTypeDB::bind_method("voice_get_chorus", &AudioServer::voice_get_chorus);
	ObjectTypeDB::bind_method("voice_get_reverb_type", &AudioServer::voice_get_reverb_type);
	ObjectTypeDB::bind_method("voice_get_reverb", &AudioServer::voice_get_reverb);
	ObjectTypeDB::bind_method("voice_get_mix_rate", &AudioServer::voice_get_mix_rate);
	ObjectTypeDB::bind_method("voice_is_positional", &AudioServer::voice_is_positional);

	ObjectTypeDB::bind_method("voice_stop", &AudioServer::voice_stop);

	// "free" is the object's own deletion: the server's takes another name.
	ObjectTypeDB::bind_method("free_rid", &AudioServer::free);

	ObjectTypeDB::bind_method("set_stream_global_volume_scale", &AudioServer::set_stream_global_volume_scale);
	ObjectTypeDB::bind_method("get_stream_global_volume_scale", &AudioServer::get_stream_global_volume_scale);

	ObjectTypeDB::bind_method("set_fx_global_volume_scale", &AudioServer::set_fx_global_volume_scale);
	ObjectTypeDB::bind_method("get_fx_global_volume_scale", &AudioServer::get_fx_global_volume_scale);

	ObjectTypeDB::bind_method("set_event_voice_global_volume_scale", &AudioServer::set_event_voice_global_volume_scale);
	ObjectTypeDB::bind_method("get_event_voice_global_volume_scale", &AudioServer::get_event_voice_global_volume_scale);

	// The values come from the enumerations, which count from 0 in order of declaration. An entry
	// inserted in the middle would shift the numbers that scripts and files already hold.
	BIND_CONSTANT(SAMPLE_FORMAT_PCM8);
	BIND_CONSTANT(SAMPLE_FORMAT_PCM16);
	BIND_CONSTANT(SAMPLE_FORMAT_IMA_ADPCM);

	BIND_CONSTANT(SAMPLE_LOOP_NONE);
	BIND_CONSTANT(SAMPLE_LOOP_FORWARD);
	BIND_CONSTANT(SAMPLE_LOOP_PING_PONG);

	// FILTER_PEAK and the two shelves are valid filters whose names scripts
	// do not get.
	BIND_CONSTANT(FILTER_NONE);
	BIND_CONSTANT(FILTER_LOWPASS);
	BIND_CONSTANT(FILTER_BANDPASS);
	BIND_CONSTANT(FILTER_HIPASS);
	BIND_CONSTANT(FILTER_NOTCH);
	// Its value is 6, not 5, because the unbound FILTER_PEAK still takes its place in the
	// enumeration.
	BIND_CONSTANT(FILTER_BANDLIMIT);

	BIND_CONSTANT(REVERB_SMALL);
	BIND_CONSTANT(REVERB_MEDIUM);
	BIND_CONSTANT(REVERB_LARGE);
	BIND_CONSTANT(REVERB_HALL);

	GLOBAL_DEF("audio/stream_buffering_ms", 500);
	GLOBAL_DEF("audio/video_delay_compensation_ms", 300); // read by the video players
}

// The size rule shared by callers and sample stores. The result may exceed 32 bits: 2147483647
// stereo PCM16 frames give 8589934588 bytes. A caller that needs an int has to check the range
// itself, as SampleManagerMallocSW::get_length_bytes does.
int64_t AudioServer::get_sample_length_bytes(SampleFormat p_format, bool p_stereo, int64_t p_frames) {
	// Lengths are 32-bit counts everywhere; the bound keeps the products exact.
	if (p_frames < 0 || p_frames > INT32_MAX)
		return -1;
	int64_t per_channel;
	switch (p_format) {
		case SAMPLE_FORMAT_PCM8:
			per_channel = p_frames;
			break;
		case SAMPLE_FORMAT_PCM16:
			per_channel = p_frames * 2;
			break;
		case SAMPLE_FORMAT_IMA_ADPCM:
			// Two frames share a byte, so an odd count is rounded up first, and each channel adds
			// 4 bytes. Five frames give 6 / 2 + 4 = 7 bytes, and an empty channel still takes 4.
			per_channel = (p_frames + (p_frames & 1)) / 2 + 4;
			break;
		// Reached when an integer outside the enumeration was cast to the format.
		default:
			return -1;
	}
	// Doubled after the rounding, so each channel carries its own rounded size and its own 4
	// bytes: five stereo ADPCM frames take 14.
	return p_stereo ? per_channel * 2 : per_channel;
}

// Runs before the constructor of the derived server, so get_singleton already returns the object
// while the implementation is still being built.
AudioServer::AudioServer() {
	singleton = this; // a later server takes over
}

// Runs after the derived destructor, so get_singleton still returns this server while the
// implementation tears itself down. If B took over from A, deleting A leaves B in place, but
// deleting B leaves null and does not bring A back.
AudioServer::~AudioServer() {
	// A server that was taken over leaves its successor in place.
	if (singleton == this)
		singleton = nullptr;
}
