/* The current audio driver and the driver registry. */
#include "servers/audio/audio_driver_sw.h"

#include "core/error_macros.h"

AudioDriverSW *AudioDriverSW::singleton = nullptr;

AudioDriverSW::~AudioDriverSW() {
	if (singleton == this)
		singleton = nullptr;
}

AudioDriverSW *AudioDriverManagerSW::drivers[MAX_DRIVERS] = {};
int AudioDriverManagerSW::driver_count = 0;

void AudioDriverManagerSW::add_driver(AudioDriverSW *p_driver) {
	ERR_FAIL_COND(driver_count >= MAX_DRIVERS);
	drivers[driver_count++] = p_driver;
}

void AudioDriverManagerSW::remove_driver(AudioDriverSW *p_driver) {
	for (int i = 0; i < driver_count; i++) {
		if (drivers[i] != p_driver)
			continue;
		for (int j = i + 1; j < driver_count; j++)
			drivers[j - 1] = drivers[j];
		drivers[--driver_count] = nullptr;
		return;
	}
}

AudioDriverSW *AudioDriverManagerSW::get_driver(int p_driver) {
	ERR_FAIL_INDEX_V(p_driver, driver_count, nullptr);
	return drivers[p_driver];
}
