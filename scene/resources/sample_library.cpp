/* The sample library and its stored form. Loading stores entries whose
 * sample failed to load (the name stays known, its sample empty); adding
 * through the script interface refuses an empty sample. */
#include "scene/resources/sample_library.h"

#include "core/object_type_db.h"

namespace {

// Shared by entry_name and _get_property_list, so that the names listed are the names _set and
// _get accept.
const char SAMPLES_PREFIX[] = "samples/";
// sizeof counts the terminating zero, so one is taken off: the array has 9 bytes and the prefix 8
// characters.
const int SAMPLES_PREFIX_LENGTH = sizeof(SAMPLES_PREFIX) - 1;

/* The entry name of a "samples/..." property, or false for any other. */
bool entry_name(const StringName &p_property, String &r_name) {
	String property = p_property;
	if (!property.begins_with(SAMPLES_PREFIX))
		return false;
	// "samples/drums/kick" gives "drums/kick", and "samples/" alone gives an empty name that still
	// counts as an entry. r_name is written only when the answer is true.
	r_name = property.substr(SAMPLES_PREFIX_LENGTH, property.length() - SAMPLES_PREFIX_LENGTH);
	return true;
}

struct PropertyNameCompare {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

} // namespace

bool SampleLibrary::_set(const StringName &p_name, const Variant &p_value) {
	String name;
	if (!entry_name(p_name, name))
		return false;
	// Setting nil removes the entry. The answer is true whether or not there was one, because the
	// property name itself belongs to this class.
	if (p_value.get_type() == Variant::NIL) {
		sample_map.erase(name);
		return true;
	}

	SampleData data;
	// A bare object sets the sample alone; volume and pitch keep the defaults of SampleData, 0 dB
	// and 1.
	if (p_value.get_type() == Variant::OBJECT) {
		data.sample = p_value;
	} else if (p_value.get_type() == Variant::DICTIONARY) {
		Dictionary d = p_value;
		// All three keys are checked before the map is touched, so a dictionary that lacks one
		// leaves an existing entry as it was.
		ERR_FAIL_COND_V(!d.has("sample"), false);
		ERR_FAIL_COND_V(!d.has("pitch"), false);
		ERR_FAIL_COND_V(!d.has("db"), false);
		data.sample = d["sample"];
		data.pitch_scale = d["pitch"];
		data.volume_db = d["db"];
	}
	sample_map[name] = data;
	return true;
}

bool SampleLibrary::_get(const StringName &p_name, Variant &r_ret) const {
	String name;
	if (!entry_name(p_name, name))
		return false;
	const Map<StringName, SampleData>::Element *e = sample_map.find(name);
	if (!e)
		return false;
	// These are the three keys _set demands, so a value read here can be set again unchanged.
	Dictionary d;
	d["sample"] = e->get().sample;
	d["pitch"] = e->get().pitch_scale;
	d["db"] = e->get().volume_db;
	r_ret = d;
	return true;
}

void SampleLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
	List<PropertyInfo> entries;
	for (const Map<StringName, SampleData>::Element *e = sample_map.front(); e; e = e->next())
		entries.push_back(PropertyInfo(Variant::DICTIONARY, String(SAMPLES_PREFIX) + String(e->key()), PROPERTY_HINT_RESOURCE_TYPE, "Sample", PROPERTY_USAGE_NOEDITOR));
	// Sorted in a list of its own: p_list may already hold other properties, whose order must
	// stay.
	entries.sort_custom<PropertyNameCompare>();
	for (const List<PropertyInfo>::Element *e = entries.front(); e; e = e->next())
		p_list->push_back(e->get());
}

void SampleLibrary::add_sample(const StringName &p_name, const Ref<Sample> &p_sample) {
	ERR_FAIL_COND(p_sample.is_null());
	SampleData data;
	data.sample = p_sample;
	sample_map[p_name] = data;
}

bool SampleLibrary::has_sample(const StringName &p_name) const {
	return sample_map.has(p_name);
}

Ref<Sample> SampleLibrary::get_sample(const StringName &p_name) const {
	// The const map cannot insert a missing key, so the name is checked before the look-up. An
	// empty result may also come from an entry whose sample did not load; has_sample tells the two
	// apart.
	ERR_FAIL_COND_V(!sample_map.has(p_name), Ref<Sample>());
	return sample_map[p_name].sample;
}

void SampleLibrary::remove_sample(const StringName &p_name) {
	sample_map.erase(p_name);
}

void SampleLibrary::sample_set_volume_db(const StringName &p_name, float p_db) {
	// Without this check the operator below would insert an entry with no sample for an unknown
	// name.
	ERR_FAIL_COND(!sample_map.has(p_name));
	sample_map[p_name].volume_db = p_db;
}

float SampleLibrary::sample_get_volume_db(const StringName &p_name) const {
	// The 0 for an unknown name is also a valid volume, so a caller that must know asks has_sample
	// first.
	ERR_FAIL_COND_V(!sample_map.has(p_name), 0);
	return sample_map[p_name].volume_db;
}

void SampleLibrary::sample_set_pitch_scale(const StringName &p_name, float p_pitch) {
	ERR_FAIL_COND(!sample_map.has(p_name));
	sample_map[p_name].pitch_scale = p_pitch;
}

float SampleLibrary::sample_get_pitch_scale(const StringName &p_name) const {
	ERR_FAIL_COND_V(!sample_map.has(p_name), 0);
	return sample_map[p_name].pitch_scale;
}

void SampleLibrary::get_sample_list(List<StringName> *p_samples) const {
	for (const Map<StringName, SampleData>::Element *e = sample_map.front(); e; e = e->next())
		p_samples->push_back(e->key());
}

StringName SampleLibrary::get_sample_idx(int p_idx) const {
	int idx = 0;
	for (const Map<StringName, SampleData>::Element *e = sample_map.front(); e; e = e->next()) {
		// Counts from the front on each call, so asking for every index in turn takes quadratic
		// time. A negative p_idx matches nothing and falls through to the empty name.
		if (idx++ == p_idx)
			return e->key();
	}
	return StringName();
}

Array SampleLibrary::_get_sample_list() const {
	List<StringName> names;
	get_sample_list(&names);
	names.sort_custom<StringName::AlphCompare>();
	Array list;
	for (const List<StringName>::Element *e = names.front(); e; e = e->next())
		list.push_back(String(e->get()));
	return list;
}

void SampleLibrary::_bind_methods() {
	ObjectTypeDB::bind_method("add_sample", &SampleLibrary::add_sample);
	ObjectTypeDB::bind_method("get_sample:Sample", &SampleLibrary::get_sample);
	ObjectTypeDB::bind_method("has_sample", &SampleLibrary::has_sample);
	ObjectTypeDB::bind_method("remove_sample", &SampleLibrary::remove_sample);
	// Scripts get the sorted Array form; the public get_sample_list fills a List in map order.
	ObjectTypeDB::bind_method("get_sample_list", &SampleLibrary::_get_sample_list);
	ObjectTypeDB::bind_method("sample_set_volume_db", &SampleLibrary::sample_set_volume_db);
	ObjectTypeDB::bind_method("sample_get_volume_db", &SampleLibrary::sample_get_volume_db);
	ObjectTypeDB::bind_method("sample_set_pitch_scale", &SampleLibrary::sample_set_pitch_scale);
	ObjectTypeDB::bind_method("sample_get_pitch_scale", &SampleLibrary::sample_get_pitch_scale);
}
