/* Test streams for the stream players, shared by tests and benchmarks:
 * RampAudioStream's playbacks decode a known ramp (any channel count, a
 * refused one included), loop with a restart point and can be told to give
 * no playback or to claim more frames than asked; TallyEventStream's
 * playbacks keep every value the player hands them and count the mixer's
 * updates. The playbacks take no lock of their own: the players must keep
 * the threads apart, and the sanitizers check that they do. */
#ifndef TEST_AUDIO_STREAMS_H
#define TEST_AUDIO_STREAMS_H

#include <atomic>

#include "scene/resources/audio_stream.h"
#include "scene/resources/event_stream.h"

/* The value of channel p_channel in frame p_frame of every ramp. */
inline int16_t ramp_value(int p_frame, int p_channel) {
	return (int16_t)(((p_frame * 8) & 0x3FFF) - 0x2000 + p_channel * 1000);
}

struct RampSettings {
	int channels = 2;
	int rate = 22050;
	int length = 2205; // frames: a tenth of a second
	int minimum_buffer = 0;
	bool no_playback = false;
	int extra_frames = 0; // added to what mix reports, to overrun the ring
};

class RampPlayback : public AudioStreamPlayback {
	OBJ_TYPE(RampPlayback, AudioStreamPlayback);

	RampSettings settings;
	bool playing = false;
	bool loop = false;
	int restart_frame = 0;
	int loops = 0;
	int cursor = 0;

public:
	std::atomic<int> mixes{ 0 };

	explicit RampPlayback(const RampSettings &p_settings)
	    : settings(p_settings) {}

	void play(float p_from_pos = 0) override {
		cursor = MIN((int)(p_from_pos * settings.rate), settings.length);
		playing = true;
	}
	void stop() override { playing = false; }
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop = p_enable; }
	bool has_loop() const override { return loop; }
	void set_loop_restart_time(float p_time) override { restart_frame = (int)(p_time * settings.rate); }
	int get_loop_count() const override { return loops; }
	float get_pos() const override { return (float)cursor / settings.rate; }
	void seek_pos(float p_time) override { cursor = MIN((int)(p_time * settings.rate), settings.length); }
	int mix(int16_t *p_buffer, int p_frames) override {
		mixes++;
		int done = 0;
		while (done < p_frames && playing) {
			if (cursor >= settings.length) {
				if (!loop) {
					playing = false;
					break;
				}
				cursor = MIN(restart_frame, settings.length - 1);
				loops++;
			}
			for (int c = 0; c < settings.channels; c++)
				p_buffer[done * settings.channels + c] = ramp_value(cursor, c);
			cursor++;
			done++;
		}
		if (cursor >= settings.length && !loop)
			playing = false;
		return done + settings.extra_frames;
	}
	float get_length() const override { return (float)settings.length / settings.rate; }
	String get_stream_name() const override { return "ramp"; }
	int get_channels() const override { return settings.channels; }
	int get_mix_rate() const override { return settings.rate; }
	int get_minimum_buffer_size() const override { return settings.minimum_buffer; }
};

class RampAudioStream : public AudioStream {
	OBJ_TYPE(RampAudioStream, AudioStream);

public:
	RampSettings settings;
	Ref<RampPlayback> last; // the playback made last

	Ref<AudioStreamPlayback> instance_playback() override {
		if (settings.no_playback)
			return Ref<AudioStreamPlayback>();
		last = Ref<RampPlayback>(memnew(RampPlayback(settings)));
		return last;
	}
};

/* Keeps what the player hands it; _update on the mixing thread reads the
 * same values, so a setter reaching it outside the driver lock races. */
class TallyEventPlayback : public EventStreamPlayback {
	OBJ_TYPE(TallyEventPlayback, EventStreamPlayback);

public:
	enum {
		CHANNELS = 300
	};
	bool paused = false;
	bool loop = false;
	float volume = 1, pitch = 1, tempo = 1, pos = 0;
	float channel_volume[CHANNELS];
	int channel_calls = 0;
	std::atomic<int> updates{ 0 };
	float heard = 0; // written by _update

protected:
	Error _play() override { return OK; }
	void _update(AudioMixer *, uint64_t) override {
		heard = volume * pitch * tempo + (paused ? 1 : 0) + (loop ? 2 : 0) + pos + channel_volume[0];
		updates++;
	}
	void _stop() override {}

public:
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused() const override { return paused; }
	void set_loop(bool p_loop) override { loop = p_loop; }
	bool is_loop_enabled() const override { return loop; }
	int get_loop_count() const override { return 3; }
	float get_pos() const override { return pos; }
	void seek_pos(float p_time) override { pos = p_time; }
	void set_volume(float p_volume) override { volume = p_volume; }
	float get_volume() const override { return volume; }
	void set_pitch_scale(float p_pitch_scale) override { pitch = p_pitch_scale; }
	float get_pitch_scale() const override { return pitch; }
	void set_tempo_scale(float p_tempo_scale) override { tempo = p_tempo_scale; }
	float get_tempo_scale() const override { return tempo; }
	void set_channel_volume(int p_channel, float p_volume) override {
		channel_calls++;
		if (p_channel >= 0 && p_channel < CHANNELS)
			channel_volume[p_channel] = p_volume;
	}
	float get_channel_volume(int p_channel) const override { return p_channel >= 0 && p_channel < CHANNELS ? channel_volume[p_channel] : 0; }
	float get_last_note_time(int p_channel) const override { return (float)p_channel * 0.5f; }

	TallyEventPlayback() {
		for (int i = 0; i < CHANNELS; i++)
			channel_volume[i] = -1;
	}
	~TallyEventPlayback() { _release_stream(); }
};

class TallyEventStream : public EventStream {
	OBJ_TYPE(TallyEventStream, EventStream);

public:
	int channels = 4;
	bool no_playback = false;
	Ref<TallyEventPlayback> last;

	Ref<EventStreamPlayback> instance_playback() override {
		if (no_playback)
			return Ref<EventStreamPlayback>();
		last = Ref<TallyEventPlayback>(memnew(TallyEventPlayback));
		return last;
	}
	String get_stream_name() const override { return "tally"; }
	float get_length() const override { return 12.5f; }
	int get_channel_count() const override { return channels; }
};

#endif // TEST_AUDIO_STREAMS_H
