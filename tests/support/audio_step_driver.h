/* Audio doubles for tests and benchmarks that drive the software audio
 * server's mixing step themselves: a driver with no thread whose requests
 * the caller makes, and a stream that gives the same frame every time. */
#ifndef AUDIO_STEP_DRIVER_H
#define AUDIO_STEP_DRIVER_H

#include <vector>

#include "servers/audio/audio_driver_sw.h"
#include "servers/audio_server.h"

/* A driver with no thread: the test makes each request itself, moving the
 * mix clock or not. */
class StepDriver : public AudioDriverSW {
public:
	const char *get_name() const override { return "Step"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	OutputFormat get_output_format() const override { return FORMAT_STEREO; }
	void lock() override {}
	void unlock() override {}
	void finish() override {}
	void request(int p_frames, int32_t *p_buffer, bool p_update_clock = true) { audio_server_process(p_frames, p_buffer, p_update_clock); }
};

/* A stream that gives the same frame every time, with a mix and update
 * count. */
class ConstantStream : public AudioServer::AudioStream {
public:
	int channels;
	std::vector<int32_t> frame;
	bool answer = true;
	int mixes = 0;
	int updates = 0;
	int rate = 0;
	ConstantStream(int p_channels, std::vector<int32_t> p_frame)
	    : channels(p_channels), frame(p_frame) {}
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int p_rate) override { rate = p_rate; }
	bool mix(int32_t *p_buffer, int p_frames) override {
		mixes++;
		for (int i = 0; i < p_frames; i++)
			for (int c = 0; c < channels; c++)
				p_buffer[i * channels + c] = frame[c];
		return answer;
	}
	void update() override { updates++; }
	bool can_update_mt() const override { return false; }
};

/* A mono 16-bit sample of p_length frames, all p_value, at 44100 Hz. */
inline RID make_constant_sample(AudioServer *p_server, int p_length, int16_t p_value) {
	RID s = p_server->sample_create(AudioServer::SAMPLE_FORMAT_PCM16, false, p_length);
	DVector<uint8_t> d;
	d.resize(p_length * 2);
	DVector<uint8_t>::Write w = d.write();
	for (int i = 0; i < p_length; i++) {
		w[i * 2] = (uint8_t)(p_value & 0xFF);
		w[i * 2 + 1] = (uint8_t)((p_value >> 8) & 0xFF);
	}
	w = DVector<uint8_t>::Write();
	p_server->sample_set_data(s, d);
	p_server->sample_set_mix_rate(s, 44100);
	return s;
}

#endif // AUDIO_STEP_DRIVER_H
