/* The current audio driver, its mix clock and the driver registry. */
#include "servers/audio/audio_driver_sw.h"

#include "core/error_macros.h"
#include "core/os/os.h"
#include "servers/audio/audio_server_sw.h"

// A driver's mixing thread enters at audio_server_process, which moves the clock and then hands
// the buffer to the software server; get_mix_time reads that clock from outside. The current
// driver and the registry entries are plain pointers, owned elsewhere.
AudioDriverSW *AudioDriverSW::singleton = nullptr;

AudioDriverSW::~AudioDriverSW() {
	if (singleton == this)
		singleton = nullptr;
}

void AudioDriverSW::update_mix_time(int p_frames) {
	mixed_frames.fetch_add((uint64_t)(int64_t)p_frames, std::memory_order_relaxed);
	if (OS::get_singleton())
		last_mix_usec.store(OS::get_singleton()->get_ticks_usec(), std::memory_order_relaxed);
}

double AudioDriverSW::get_mix_time() const {
	uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	uint64_t since = now - last_mix_usec.load(std::memory_order_relaxed);
	double total = (double)since * 0.000001;
	total += (double)mixed_frames.load(std::memory_order_relaxed) / (double)get_mix_rate();
	return total;
}

void AudioDriverSW::audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_clock) {
	// The clock moves before the mix, so it already counts the buffer being filled, even when no
	// software server exists and the buffer stays untouched.
	if (p_update_clock)
		update_mix_time(p_frames);
	AudioServer *server = AudioServer::get_singleton();
	AudioServerSW *server_sw = server ? server->cast_to<AudioServerSW>() : nullptr;
	ERR_FAIL_NULL(server_sw);
	server_sw->driver_process(p_frames, p_buffer);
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
		// Closing the gap keeps the remaining drivers in the order added and their indices
		// contiguous.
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
