/* The decibel conversions the stream players share: below -79 dB the
 * volume is silence, and silence reads back as -80 dB. */
#ifndef STREAM_VOLUME_H
#define STREAM_VOLUME_H

#include <math.h>

inline float stream_volume_from_db(float p_db) {
	return p_db < -79 ? 0.0f : (float)exp((double)p_db * 0.11512925464970228);
}

inline float stream_volume_to_db(float p_volume) {
	return p_volume == 0 ? -80.0f : (float)(log((double)p_volume) * 8.685889638065037);
}

#endif // STREAM_VOLUME_H
