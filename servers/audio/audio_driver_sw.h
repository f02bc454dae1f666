/* AudioDriverSW: an output the software audio server mixes into, and
 * AudioDriverManagerSW, the registry of the drivers the platform offers (at
 * most MAX_DRIVERS, in the order added). The driver made current with
 * set_singleton is the one in use. */
#ifndef AUDIO_DRIVER_SW_H
#define AUDIO_DRIVER_SW_H

#include "core/error_list.h"

class AudioDriverSW {
	static AudioDriverSW *singleton;

public:
	static AudioDriverSW *get_singleton() { return singleton; }
	void set_singleton() { singleton = this; }

	virtual const char *get_name() const = 0;
	virtual Error init() = 0;
	virtual void finish() = 0;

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
