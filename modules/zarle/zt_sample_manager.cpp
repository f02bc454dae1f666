/* The store singleton, its one shared operation (copying a sample's frames and
 * loop into another handle) and the sample's ownership of its handle. */
#include "modules/zarle/zt_sample_manager.h"

#include <cstring>

#include "core/error_macros.h"

// Moves sample settings and frames between samples through whichever store was constructed last.
// ZTSample::copy_from empties the target, copies the settings and passes both handles to copy_to,
// which makes the new data. Without a store the settings are still copied, but the frames are not.
ZTSampleManager *ZTSampleManager::singleton = nullptr;

void ZTSampleManager::copy_to(ZTSample_ID p_from, ZTSample_ID &r_to) {
	ERR_FAIL_COND_TEXT(!check(p_from), "!check( p_from )");

	const bool sixteen = is_16bits(p_from);
	const bool stereo = is_stereo(p_from);
	const int size = get_size(p_from);
	// A null target gets a new handle through the reference; an existing one is resized in place,
	// so its owner's handle stays the same.
	if (r_to == nullptr)
		r_to = create(sixteen, stereo, size);
	else
		recreate(r_to, sixteen, stereo, size);

	for (int channel = 0; channel < (stereo ? 2 : 1); channel++) {
		for (int i = 0; i < size; i++)
			set_data(r_to, i, get_data(p_from, i, channel), channel);
	}
	set_loop_type(r_to, get_loop_type(p_from));
	set_loop_begin(r_to, get_loop_begin(p_from));
	set_loop_end(r_to, get_loop_end(p_from));
	set_c5_freq(r_to, get_c5_freq(p_from));
}

ZTSampleManager::ZTSampleManager() {
	singleton = this;
}

ZTSampleManager::~ZTSampleManager() {
	// A newer store may have registered itself since, and destroying the older one must not
	// unregister it.
	if (singleton == this)
		singleton = nullptr;
}

void ZTSample::set_name(const char *p_name) {
	if (p_name == nullptr) {
		name[0] = 0;
		return;
	}
	// Cut to fit, the rest of the field zeroed.
	const size_t len = strnlen(p_name, NAME_SIZE - 1);
	memcpy(name, p_name, len);
	memset(name + len, 0, NAME_SIZE - len);
}

void ZTSample::reset() {
	name[0] = 0;
	default_volume = 64;
	global_volume = 64;
	pan_enabled = false;
	pan = 32;
	vibrato_type = VIBRATO_SINE;
	vibrato_speed = 0;
	vibrato_depth = 0;
	vibrato_rate = 0;
	// Without a store the handle cannot be released; it is kept untouched.
	if (sample_data != nullptr && ZTSampleManager::get_singleton() != nullptr) {
		ZTSampleManager::get_singleton()->destroy(sample_data);
		sample_data = nullptr;
	}
}

void ZTSample::copy_from(const ZTSample &p_other) {
	if (&p_other == this)
		return;
	// Releases the old data and nulls the handle, so that copy_to creates a separate copy instead
	// of sharing the source's.
	reset();
	set_name(p_other.name);
	default_volume = p_other.default_volume;
	global_volume = p_other.global_volume;
	pan_enabled = p_other.pan_enabled;
	pan = p_other.pan;
	vibrato_type = p_other.vibrato_type;
	vibrato_speed = p_other.vibrato_speed;
	vibrato_depth = p_other.vibrato_depth;
	vibrato_rate = p_other.vibrato_rate;
	if (ZTSampleManager::get_singleton() != nullptr && p_other.sample_data != nullptr)
		ZTSampleManager::get_singleton()->copy_to(p_other.sample_data, sample_data);
}

// The handle must be null before reset, which would otherwise try to destroy an uninitialised
// value.
ZTSample::ZTSample()
    : sample_data(nullptr) {
	reset();
}

ZTSample::ZTSample(const ZTSample &p_other)
    : sample_data(nullptr) {
	reset();
	copy_from(p_other);
}

ZTSample::~ZTSample() {
	reset();
}
