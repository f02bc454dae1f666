/* AudioDriverSW: an output the software audio server mixes into, and the
 * clock of the audio system: a driver's mixing thread asks the server for
 * frames through audio_server_process at the pace of its buffer, under the
 * driver lock, and advances the mix clock as it does. AudioDriverManagerSW is
 * the registry of the drivers the platform offers (at most MAX_DRIVERS, in
 * the order added). The driver made current with set_singleton is the one in
 * use. */
#ifndef AUDIO_DRIVER_SW_H
#define AUDIO_DRIVER_SW_H

#include <atomic>

#include "core/error_list.h"
#include "core/typedefs.h"

class AudioDriverSW {
	static AudioDriverSW *singleton;

	/* Written by the mixing thread, read by get_mix_time from any thread
	 * without the lock; a reader may see one updated and not the other. */
	std::atomic<uint64_t> last_mix_usec{ 0 };
	std::atomic<uint64_t> mixed_frames{ 0 };

protected:
	/* The driver's mixing thread calls it with the driver lock held: it
	 * advances the clock first when asked, then has the audio server fill
	 * p_frames frames of p_buffer. */
	void audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_clock = true);

public:
	enum OutputFormat : int {
		FORMAT_MONO,
		FORMAT_STEREO,
		FORMAT_QUAD,
		FORMAT_SURROUND
	};

	static AudioDriverSW *get_singleton() { return singleton; }
	void set_singleton() { singleton = this; }

	virtual const char *get_name() const = 0;
	virtual Error init() = 0;
	virtual void start() = 0;
	virtual int get_mix_rate() const = 0;
	virtual OutputFormat get_output_format() const = 0;
	/* The driver lock: recursive, held by the mixing thread for the whole of
	 * every mix. */
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual void finish() = 0;
	/* Seconds of output latency, added to the server's output delay. */
	virtual float get_latency() { return 0.0f; }

	/* Counts p_frames more frames mixed, as of now. */
	void update_mix_time(int p_frames);
	/* Seconds of audio mixed so far, plus the wall-clock time since the last
	 * mix began. */
	double get_mix_time() const;

	AudioDriverSW() {}
	/* A driver that goes while current leaves no current driver. */
	virtual ~AudioDriverSW();
};

class AudioDriverManagerSW {
public:
	enum {
		MAX_DRIVERS = 10
	};

private:
	static AudioDriverSW *drivers[MAX_DRIVERS];
	static int driver_count;

public:
	/* A driver past the last place is refused with an error report. */
	static void add_driver(AudioDriverSW *p_driver);
	/* Takes a driver out of the registry, for a platform that goes. */
	static void remove_driver(AudioDriverSW *p_driver);
	static int get_driver_count() { return driver_count; }
	/* Null, with an error report, for an index outside the registry. */
	static AudioDriverSW *get_driver(int p_driver);
};

#endif // AUDIO_DRIVER_SW_H
