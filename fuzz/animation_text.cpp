/* Arbitrary bytes loaded as a .tres Animation through the text loader, as a
 * project file. Whatever loads, every track is then sampled at a few times
 * (inside, before, after the length, and not finite), and the keys of a few
 * spans are collected: nothing may crash, hang or read outside a key vector,
 * and every collected index names a key of its track. */
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"
#include "scene/register_scene_types.h"
#include "scene/resources/animation.h"
#include "scene/resources/scene_format_text.h"

namespace {

void sample_all(Ref<Animation> p_anim) {
	const float len = p_anim->get_length();
	const float times[] = { 0, len * 0.5f, len, -1, len + 1, NAN, INFINITY };
	const bool loops[] = { false, true };
	for (bool loop : loops) {
		p_anim->set_loop(loop);
		for (int t = 0; t < p_anim->get_track_count(); t++) {
			int keys = p_anim->track_get_key_count(t);
			for (float time : times) {
				switch (p_anim->track_get_type(t)) {
					case Animation::TYPE_TRANSFORM: {
						Vector3 loc, scale;
						Quat rot;
						p_anim->transform_track_interpolate(t, time, &loc, &rot, &scale);
					} break;
					case Animation::TYPE_VALUE: {
						p_anim->value_track_interpolate(t, time);
						List<int> found;
						p_anim->value_track_get_key_indices(t, time, 0.5f, &found);
						p_anim->value_track_get_key_indices(t, time, -len, &found);
						for (const List<int>::Element *E = found.front(); E; E = E->next()) {
							if (E->get() < 0 || E->get() >= keys)
								abort();
						}
					} break;
					case Animation::TYPE_METHOD: {
						List<int> found;
						p_anim->method_track_get_key_indices(t, time, 0.5f, &found);
						p_anim->method_track_get_key_indices(t, time, -len, &found);
						for (const List<int>::Element *E = found.front(); E; E = E->next()) {
							if (E->get() < 0 || E->get() >= keys)
								abort();
						}
					} break;
				}
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_core_up();
		register_scene_types();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;

	Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
	ril->set_source_path("res://fuzz.tres");
	ril->open(memnew(MemoryFile(p_data, p_size)));
	Error err = OK;
	for (int i = 0; i < 1000000 && err == OK; i++)
		err = ril->poll();
	if (err == OK)
		abort(); // more steps than any file of this size holds
	Ref<Animation> anim = ril->get_resource();
	if (anim.is_valid())
		sample_all(anim);
	return 0;
}
