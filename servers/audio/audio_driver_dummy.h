/* AudioDriverDummy: the audio driver of the headless build, named "Dummy".
 * It plays nothing and runs no thread; init always succeeds. */
#ifndef AUDIO_DRIVER_DUMMY_H
#define AUDIO_DRIVER_DUMMY_H

#include "servers/audio/audio_driver_sw.h"

class AudioDriverDummy : public AudioDriverSW {
public:
	const char *get_name() const override { return "Dummy"; }
	Error init() override { return OK; }
	void finish() override {}
};

#endif // AUDIO_DRIVER_DUMMY_H
