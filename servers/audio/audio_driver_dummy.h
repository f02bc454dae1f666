/* AudioDriverDummy: the audio driver of the headless build, named "Dummy":
 * stereo at 44100 Hz. Its mixing thread asks the server for one buffer per
 * period and throws it away, so voices and streams advance in real time as
 * with a sound card. The thread runs from init to finish; it mixes only once
 * started, under the driver lock (recursive). */
#ifndef AUDIO_DRIVER_DUMMY_H
#define AUDIO_DRIVER_DUMMY_H

#include <atomic>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio/audio_driver_sw.h"

class AudioDriverDummy : public AudioDriverSW {
	Thread *thread = nullptr;
	Mutex *mutex = nullptr;
	int32_t *output_buffer = nullptr;
	uint32_t buffer_frames = 0;
	uint32_t mix_rate = 44100;
	OutputFormat output_format = FORMAT_STEREO;
	int channels = 2;
	/* Written by other threads, polled by the mixing thread every period. */
	std::atomic<bool> active{ false };
	std::atomic<bool> stop_requested{ false };

	static void thread_func(void *p_self);

public:
	/* The longest "audio/output_latency" taken, in milliseconds. */
	enum {
		MAX_OUTPUT_LATENCY_MS = 1000
	};

	const char *get_name() const override { return "Dummy"; }
	Error init() override;
	void start() override;
	int get_mix_rate() const override { return (int)mix_rate; }
	OutputFormat get_output_format() const override { return output_format; }
	void lock() override;
	void unlock() override;
	void finish() override;

	uint32_t get_buffer_frames() const { return buffer_frames; }

	AudioDriverDummy() {}
	/* A driver that goes with its thread running joins it first. */
	~AudioDriverDummy();
};

#endif // AUDIO_DRIVER_DUMMY_H
