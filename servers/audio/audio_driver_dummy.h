/* AudioDriverDummy: the audio driver of the headless build, named "Dummy":
 * stereo at 44100 Hz. It plays nothing and runs no thread yet, so its lock
 * guards nothing; init always succeeds. */
#ifndef AUDIO_DRIVER_DUMMY_H
#define AUDIO_DRIVER_DUMMY_H

#include "servers/audio/audio_driver_sw.h"

class AudioDriverDummy : public AudioDriverSW {
public:
	const char *get_name() const override { return "Dummy"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	OutputFormat get_output_format() const override { return FORMAT_STEREO; }
	void lock() override {}
	void unlock() override {}
	void finish() override {}
};

#endif // AUDIO_DRIVER_DUMMY_H
