/* Arbitrary stored "resources" values into ResourcePreloader, the way a scene
 * file hands them over: the input after its first byte is decoded as a value
 * (decode_variant, which never makes objects) and set as the property. When
 * the value has the stored shape, the first byte picks entries of its second
 * array to become real resources, so that both kept and skipped entries are
 * reached. Whatever arrives, the preloader afterwards holds only resources,
 * under distinct names, and stores and restores them unchanged. */
#include <cstdint>
#include <cstdlib>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "fuzz/support/fuzz_core.h"
#include "scene/main/resource_preloader.h"
#include "scene/register_scene_types.h"
#include "tests/support/software_servers.h"

namespace {

SoftwareServers *servers = nullptr;

void tear_down() {
	unregister_scene_types();
	delete servers;
}

void set_up() {
	servers = new SoftwareServers; // the scene types reach them
	register_scene_types();
	atexit(tear_down);
}

/* The stored form holds exactly what the preloader lists, in name order. */
void check_stored(ResourcePreloader *p_pre, const Array &p_stored) {
	fuzz_check(p_stored.size() == 2);
	StringArray names = p_stored[0];
	Array resources = p_stored[1];
	fuzz_check(names.size() == resources.size());
	List<StringName> listed;
	p_pre->get_resource_list(&listed);
	fuzz_check(names.size() == listed.size());
	for (int i = 0; i < names.size(); i++) {
		// In String order, distinct (names that differ only past a NUL order alike).
		fuzz_check(i == 0 || (!(names[i] < names[i - 1]) && names[i - 1] != names[i]));
		RES res = resources[i];
		fuzz_check(res.is_valid());
		fuzz_check(p_pre->get_resource(names[i]) == res);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), _print_line_enabled = false, set_up(), true);
	(void)ready;
	if (p_size < 1 || p_size > 100000)
		return 0;
	const uint8_t pick = p_data[0];
	Variant value;
	if (decode_variant(value, p_data + 1, (int)p_size - 1) != OK)
		return 0;

	if (value.get_type() == Variant::ARRAY) {
		Array outer = value;
		if (outer.size() == 2 && outer[1].get_type() == Variant::ARRAY) {
			Array entries = outer[1];
			for (int i = 0; i < entries.size(); i++) {
				if (pick & (1 << (i % 8)))
					entries[i] = RES(memnew(Resource));
			}
			outer[1] = entries;
		}
	}

	ResourcePreloader *pre = memnew(ResourcePreloader);
	pre->set("resources", value);
	Array stored = pre->get("resources");
	check_stored(pre, stored);

	ResourcePreloader *again = memnew(ResourcePreloader);
	again->set("resources", stored);
	Array restored = again->get("resources");
	check_stored(again, restored);
	fuzz_check(StringArray(restored[0]).size() == StringArray(stored[0]).size());
	for (int i = 0; i < StringArray(stored[0]).size(); i++)
		fuzz_check(StringArray(restored[0])[i] == StringArray(stored[0])[i] && RES(Array(restored[1])[i]) == RES(Array(stored[1])[i]));
	memdelete(again);
	memdelete(pre);
	return 0;
}
