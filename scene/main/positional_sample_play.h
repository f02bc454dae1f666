/* How the positional sample players (2D and 3D) start a sample of their
 * library on their source: the library's volume and pitch apply, and an
 * optional random pitch spread that is symmetric on a logarithmic scale. S is
 * the positional sound server of the dimension. */
#ifndef POSITIONAL_SAMPLE_PLAY_H
#define POSITIONAL_SAMPLE_PLAY_H

#include "core/math/math_funcs.h"
#include "scene/resources/sample_library.h"

/* The voice the server gave, or p_invalid when nothing could play. */
template <class S>
int positional_sample_play(S *p_server, const RID &p_source, const Ref<SampleLibrary> &p_library, const String &p_name, int p_voice, float p_random_pitch_scale, int p_invalid) {
	if (!p_source.is_valid() || p_library.is_null() || !p_server)
		return p_invalid;
	const StringName name = p_name; // interned once for the lookups
	if (!p_library->has_sample(name))
		return p_invalid;
	Ref<Sample> sample = p_library->get_sample(name);
	const float lib_db = p_library->sample_get_volume_db(name);
	const float lib_pitch = p_library->sample_get_pitch_scale(name);

	const int rate = int(float(sample->get_mix_rate()) * lib_pitch);
	const int voice = p_server->source_play_sample(p_source, sample->get_rid(), rate, p_voice);
	if (lib_db != 0)
		p_server->source_voice_set_volume_scale_db(p_source, voice, lib_db);
	if (p_random_pitch_scale != 0) {
		const float r = float(Math::random(-p_random_pitch_scale, p_random_pitch_scale));
		// A spread of 1 gives 0.5 to 2.
		const float factor = r > 0 ? float(double(r) + 1.0) : float(1.0 / (1.0 - double(r)));
		p_server->source_voice_set_pitch_scale(p_source, voice, factor * lib_pitch);
	}
	return voice;
}

#endif // POSITIONAL_SAMPLE_PLAY_H
