/* Property names and values from the input set on the sample players and the
 * room acoustics node the way a scene file sets them (Object::set): a
 * SamplePlayer, a SamplePlayer2D, a SpatialSamplePlayer and SoundRoomParams,
 * then their property lists read back and every listed property read. The
 * input is the run of property records of the other property targets; a
 * value that does not decode stands for a library holding the sample "a", so
 * that "config/samples" and the "play/play" trigger reach real samples. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/sound_room_params.h"

namespace {

Ref<SampleLibrary> *library = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete library;
}

void set_up() {
	fuzz_scene_up();
	library = new Ref<SampleLibrary>(memnew(SampleLibrary));
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM16, false, 16);
	(*library)->add_sample("a", s);
	atexit(tear_down);
}

void read_back(Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		bool valid = false;
		p_object->get(E->get().name, &valid);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	Object *nodes[] = { memnew(SamplePlayer), memnew(SamplePlayer2D), memnew(SpatialSamplePlayer), memnew(SoundRoomParams) };
	for_each_property_record(p_data, p_size, *library, [&](const String &p_name, const Variant &p_value) {
		// Polyphony up to the whole table would make the run slow, not wrong.
		if (p_name == "config/polyphony" && p_value.get_type() == Variant::INT && int(p_value) > 4096)
			return;
		for (Object *n : nodes)
			n->set(p_name, p_value);
	});
	for (Object *n : nodes) {
		read_back(n);
		memdelete(n);
	}
	return 0;
}
