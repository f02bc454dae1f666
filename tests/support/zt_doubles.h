/* Doubles of the tracker's two services for tests: a sample store over plain
 * vectors and a mixer that records what the player asks of it and lets a test
 * say which voices still sound. */
#ifndef TESTS_SUPPORT_ZT_DOUBLES_H
#define TESTS_SUPPORT_ZT_DOUBLES_H

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "modules/zarle/zt_sample_manager.h"

class MemorySampleManager : public ZTSampleManager {
public:
	struct Data {
		bool sixteen = false;
		bool stereo = false;
		std::vector<int16_t> frames[2];
		int c5 = 8363;
		int loop_begin = 0;
		int loop_end = 0;
		ZTSample_Loop_Type loop_type = LOOP_NONE;
		int locks = 0;
		bool pointer_taken = false;
		std::vector<uint8_t> bytes;
	};
	std::map<ZTSample_ID, std::unique_ptr<Data>> samples;
	int destroyed = 0;

	Data *get(ZTSample_ID p_id) {
		auto it = samples.find(p_id);
		return it == samples.end() ? nullptr : it->second.get();
	}

	ZTSample_ID create(bool p_16bits, bool p_stereo, int p_len) override {
		std::unique_ptr<Data> d(new Data);
		ZTSample_ID id = d.get();
		samples[id] = std::move(d);
		recreate(id, p_16bits, p_stereo, p_len);
		return id;
	}
	void recreate(ZTSample_ID p_id, bool p_16bits, bool p_stereo, int p_len) override {
		Data *d = get(p_id);
		d->sixteen = p_16bits;
		d->stereo = p_stereo;
		d->frames[0].assign(p_len, 0);
		d->frames[1].assign(p_stereo ? p_len : 0, 0);
	}
	void destroy(ZTSample_ID p_id) override {
		destroyed++;
		samples.erase(p_id);
	}
	bool check(ZTSample_ID p_id) override { return get(p_id) != nullptr; }
	void set_c5_freq(ZTSample_ID p_id, int p_freq) override { get(p_id)->c5 = p_freq; }
	void set_loop_begin(ZTSample_ID p_id, int p_begin) override { get(p_id)->loop_begin = p_begin; }
	void set_loop_end(ZTSample_ID p_id, int p_end) override { get(p_id)->loop_end = p_end; }
	void set_loop_type(ZTSample_ID p_id, ZTSample_Loop_Type p_type) override { get(p_id)->loop_type = p_type; }
	void set_chunk(ZTSample_ID, int, void *, int) override {}
	int get_loop_begin(ZTSample_ID p_id) override { return get(p_id)->loop_begin; }
	int get_loop_end(ZTSample_ID p_id) override { return get(p_id)->loop_end; }
	ZTSample_Loop_Type get_loop_type(ZTSample_ID p_id) override { return get(p_id)->loop_type; }
	int get_c5_freq(ZTSample_ID p_id) override { return get(p_id)->c5; }
	int get_size(ZTSample_ID p_id) override { return (int)get(p_id)->frames[0].size(); }
	bool is_16bits(ZTSample_ID p_id) override { return get(p_id)->sixteen; }
	bool is_stereo(ZTSample_ID p_id) override { return get(p_id)->stereo; }
	// The pointer path keeps the real store's layout (8- or 16-bit values,
	// left and right interleaved) in a copy that the last unlock decodes back
	// into the frames, when the pointer was taken.
	void lock_data(ZTSample_ID p_id) override {
		Data *d = get(p_id);
		if (d->locks++ > 0)
			return;
		const size_t channels = d->stereo ? 2 : 1, width = d->sixteen ? 2 : 1;
		d->bytes.assign(d->frames[0].size() * channels * width, 0);
		for (size_t i = 0; i < d->frames[0].size(); i++) {
			for (size_t c = 0; c < channels; c++) {
				const int16_t v = d->frames[c][i];
				if (d->sixteen)
					memcpy(&d->bytes[(i * channels + c) * 2], &v, 2);
				else
					d->bytes[i * channels + c] = uint8_t(int8_t(v));
			}
		}
		d->pointer_taken = false;
	}
	void *get_data(ZTSample_ID p_id) override {
		Data *d = get(p_id);
		if (d->locks == 0)
			return nullptr;
		d->pointer_taken = true;
		return d->bytes.data();
	}
	int16_t get_data(ZTSample_ID p_id, int p_index, int p_channel) override { return get(p_id)->frames[p_channel][p_index]; }
	void set_data(ZTSample_ID p_id, int p_index, int16_t p_value, int p_channel) override { get(p_id)->frames[p_channel][p_index] = p_value; }
	void unlock_data(ZTSample_ID p_id) override {
		Data *d = get(p_id);
		if (d->locks == 0 || --d->locks > 0 || !d->pointer_taken)
			return;
		const size_t channels = d->stereo ? 2 : 1;
		for (size_t i = 0; i < d->frames[0].size(); i++) {
			for (size_t c = 0; c < channels; c++) {
				int16_t v;
				if (d->sixteen)
					memcpy(&v, &d->bytes[(i * channels + c) * 2], 2);
				else
					v = int8_t(d->bytes[i * channels + c]);
				d->frames[c][i] = v;
			}
		}
		d->bytes.clear();
	}
	void get_chunk(ZTSample_ID, int, void *, int) override {}
};

class RecordingMixer : public ZTMixer {
public:
	struct Start {
		int tick;
		int voice;
		ZTSample_ID sample;
	};
	// The last settings the player sent to a voice.
	struct VoiceState {
		int32_t frequency = -1;
		int volume = -1;
		int pan = -1;
		bool filter_enabled = false;
		int cutoff = -1;
		int resonance = -1;
		int reverb = -1;
		int chorus = -1;
		int32_t start_index = -1;
	};
	int total_voices;
	int tick = 0;
	std::vector<bool> active;
	std::vector<VoiceState> state;
	int reverb_mode = -1;
	unsigned int chorus[4] = { 0, 0, 0, 0 };
	std::vector<Start> starts;
	std::vector<int> stops;
	std::vector<int> intervals;
	void (*callback)(void *) = nullptr;
	void *userdata = nullptr;
	bool voices_end_at_once = false; // started voices never sound on

	explicit RecordingMixer(int p_voices = 64)
	    : total_voices(p_voices), active(p_voices, false), state(p_voices) {}

	void tick_once() {
		callback(userdata);
		tick++;
	}

	void set_callback_interval(int p_usec) override { intervals.push_back(p_usec); }
	void set_callback(void (*p_callback)(void *), void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	void setup_voice(int p_voice, ZTSample_ID p_sample, int32_t p_start_index) override {
		starts.push_back({ tick, p_voice, p_sample });
		state[p_voice].start_index = p_start_index;
		active[p_voice] = !voices_end_at_once;
	}
	void stop_voice(int p_voice) override {
		stops.push_back(p_voice);
		active[p_voice] = false;
	}
	void set_voice_frequency(int p_voice, int32_t p_freq) override { state[p_voice].frequency = p_freq; }
	void set_voice_panning(int p_voice, int p_pan) override { state[p_voice].pan = p_pan; }
	void set_voice_volume(int p_voice, int p_vol) override { state[p_voice].volume = p_vol; }
	void set_voice_filter(int p_voice, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) override {
		state[p_voice].filter_enabled = p_enabled;
		state[p_voice].cutoff = p_cutoff;
		state[p_voice].resonance = p_resonance;
	}
	void set_voice_reverb_send(int p_voice, int p_reverb) override { state[p_voice].reverb = p_reverb; }
	void set_voice_chorus_send(int p_voice, int p_chorus) override { state[p_voice].chorus = p_chorus; }
	void set_reverb_mode(ReverbMode p_mode) override { reverb_mode = p_mode; }
	void set_chorus_params(unsigned int p_delay_ms, unsigned int p_separation_ms, unsigned int p_depth_ms10, unsigned int p_speed_hz10) override {
		chorus[0] = p_delay_ms;
		chorus[1] = p_separation_ms;
		chorus[2] = p_depth_ms10;
		chorus[3] = p_speed_hz10;
	}
	uint32_t get_voice_sample_pos_index(int) override { return 0; }
	int get_voice_panning(int) override { return 0; }
	int get_voice_volume(int) override { return 0; }
	ZTSample_ID get_voice_sample_id(int) override { return nullptr; }
	bool is_voice_active(int p_voice) override { return active[p_voice]; }
	int get_active_voice_count() override {
		int n = 0;
		for (bool a : active)
			n += a;
		return n;
	}
	int get_total_voice_count() override { return total_voices; }
	uint32_t get_mix_frequency() override { return 44100; }
	bool process(uint32_t) override { return true; }
	int32_t *get_mixdown_buffer_ptr() override { return nullptr; }
	void set_mix_frequency(int32_t) override {}
};

#endif // TESTS_SUPPORT_ZT_DOUBLES_H
