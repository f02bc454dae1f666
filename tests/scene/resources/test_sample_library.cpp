// The sample library: entries added, replaced, removed and tuned, the
// reports and defaults of unknown names, the sorted script list against the
// map order, the stored form's handlers, and the round trip through the
// binary, XML and text formats, entry names with "/" among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/sample_library.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_audio.h"

namespace {

// Works a SampleLibrary through its C++ methods, through its script calls, and through properties
// named "samples/" plus an entry name, which is how the file formats reach it. The fixture gives
// each test a software audio server and an empty library, and its sample helper makes small
// Samples to fill it. Refusals are caught by a ReportCapture and compared as text, function and
// file. Lists are flattened into string vectors, so one comparison covers both contents and order.
const char *const SOURCE = "scene/resources/sample_library.cpp";
// Reports from functions that return a value add " returned: " and that value to this text; the
// setters report it as it stands.
const char *const UNKNOWN = "Condition ' !sample_map.has(p_name) ' is true.";

std::vector<std::string> strings(const Array &p_names) {
	std::vector<std::string> out;
	for (int i = 0; i < p_names.size(); i++)
		out.push_back(String(p_names[i]).utf8().get_data());
	return out;
}

/* The stored entry properties, in list order. */
std::vector<std::string> stored_names(const Object *p_object) {
	// The object's list also holds properties that are not entries, so both the storage flag and
	// the prefix are tested.
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> out;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if ((e->get().usage & PROPERTY_USAGE_STORAGE) && String(e->get().name).begins_with("samples/"))
			out.push_back(String(e->get().name).utf8().get_data());
	}
	return out;
}

/* The stored-form handlers as the formats reach them: through Object::set
 * and Object::get, which answer whether a handler took the name. */
bool set_stored(Object *p_object, const char *p_name, const Variant &p_value) {
	// Starts as false, so true can come only from the set call.
	bool valid = false;
	p_object->set(p_name, p_value, &valid);
	return valid;
}

// r_value is written only when the name was taken, so a caller can check that a failed read left
// its variable alone.
bool get_stored(const Object *p_object, const char *p_name, Variant &r_value) {
	bool valid = false;
	Variant v = p_object->get(p_name, &valid);
	if (valid)
		r_value = v;
	return valid;
}

class SampleLibraryTest : public testing::Test {
protected:
	// Declared before lib, so it is destroyed after it and the library's Samples can still free
	// their server samples.
	SoftwareAudio audio;
	TempFolder tmp{ "sample-library" };
	Ref<SampleLibrary> lib;

	void SetUp() override {
		register_scene_types();
		// Made after the types are registered, and anew for each test, so no entries carry over.
		lib = Ref<SampleLibrary>(memnew(SampleLibrary));
	}
	// Each call makes a separate Sample, so entries can be told apart by reference, or by length
	// once they have been reloaded.
	static Ref<Sample> sample(int p_length) {
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM8, false, p_length);
		return s;
	}
};

} // namespace

TEST_F(SampleLibraryTest, AddReplaceAndRemove) {
	Ref<Sample> a = sample(4), b = sample(8);
	// Stays active through the whole test, so the final check covers the replacement, the extreme
	// values and both removals.
	ReportCapture reports;
	lib->add_sample("step", a);
	// Moved off the defaults of 0 and 1, so that the reset on replacement can be seen.
	lib->sample_set_volume_db("step", -6);
	lib->sample_set_pitch_scale("step", 2);
	EXPECT_FLOAT_EQ(lib->sample_get_volume_db("step"), -6);
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("step"), 2);
	lib->add_sample("step", b); // replaced, with the defaults again
	EXPECT_EQ(lib->get_sample("step"), b);
	EXPECT_FLOAT_EQ(lib->sample_get_volume_db("step"), 0);
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("step"), 1);
	EXPECT_EQ(a->reference_get_count(), 1); // the library let go of it
	lib->sample_set_volume_db("step", 1000); // nothing is checked
	lib->sample_set_pitch_scale("step", -3);
	EXPECT_FLOAT_EQ(lib->sample_get_volume_db("step"), 1000);
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("step"), -3);
	lib->remove_sample("step");
	EXPECT_FALSE(lib->has_sample("step"));
	lib->remove_sample("step"); // silent
	EXPECT_TRUE(reports.empty());
}

TEST_F(SampleLibraryTest, UnknownNamesReportAndGiveDefaults) {
	ReportCapture reports;
	// A null Sample is refused with a report and leaves no entry behind.
	lib->add_sample("empty", Ref<Sample>());
	EXPECT_FALSE(lib->has_sample("empty"));
	// Tuning an unknown name reports it and does not create the entry.
	lib->sample_set_pitch_scale("missing", 2);
	lib->sample_set_volume_db("missing", 2);
	EXPECT_FALSE(lib->has_sample("missing"));
	EXPECT_TRUE(lib->get_sample("missing").is_null());
	EXPECT_EQ(lib->sample_get_volume_db("missing"), 0.0f);
	EXPECT_EQ(lib->sample_get_pitch_scale("missing"), 0.0f); // not the 1.0 of a new entry
	// One report for each of the six refused calls, in call order. The has_sample calls in between
	// add none.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' p_sample.is_null() ' is true.",
	                                   UNKNOWN,
	                                   UNKNOWN,
	                                   std::string(UNKNOWN) + " returned: Ref<Sample>()",
	                                   std::string(UNKNOWN) + " returned: 0",
	                                   std::string(UNKNOWN) + " returned: 0",
	                           }));
	const char *functions[] = { "add_sample", "sample_set_pitch_scale", "sample_set_volume_db", "get_sample", "sample_get_volume_db", "sample_get_pitch_scale" };
	// The comparison above does not stop the test when it fails, so the loop is bounded by both
	// the reports caught and the six names.
	for (size_t i = 0; i < reports.count() && i < 6; i++) {
		EXPECT_EQ(reports.reports[i].function, functions[i]);
		EXPECT_EQ(reports.reports[i].file, SOURCE);
	}
}

// The script list is sorted by text, the stored properties too, whatever the
// map's order; get_sample_idx walks the map order.
TEST_F(SampleLibraryTest, ListsAndIndices) {
	// Added out of alphabetical order, so a list in insertion order would not pass as a sorted
	// one.
	for (const char *name : { "b", "a", "c" })
		lib->add_sample(name, sample(2));
	EXPECT_EQ(strings(lib->call("get_sample_list")), (std::vector<std::string>{ "a", "b", "c" }));
	EXPECT_EQ(stored_names(lib.ptr()), (std::vector<std::string>{ "samples/a", "samples/b", "samples/c" }));
	List<StringName> map_order;
	// This C++ overload fills a List in map order, unlike the script version called above. No
	// particular order is expected of it, only that the indices agree with it.
	lib->get_sample_list(&map_order);
	ASSERT_EQ(map_order.size(), 3);
	int i = 0;
	for (const List<StringName>::Element *e = map_order.front(); e; e = e->next(), i++)
		EXPECT_EQ(lib->get_sample_idx(i), e->get());
	// With three entries the valid indices are 0 to 2. One step outside on either side gives an
	// empty name.
	EXPECT_EQ(lib->get_sample_idx(-1), StringName());
	EXPECT_EQ(lib->get_sample_idx(3), StringName());

	List<PropertyInfo> list;
	lib->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (!String(e->get().name).begins_with("samples/"))
			continue;
		EXPECT_EQ(e->get().type, Variant::DICTIONARY);
		EXPECT_EQ(e->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
		EXPECT_EQ(e->get().hint_string, "Sample");
		EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
	}
}

TEST_F(SampleLibraryTest, StoredFormHandlers) {
	Ref<Sample> s = sample(3);
	ReportCapture reports;
	// A bare Sample is accepted as well as a dictionary, and gets the default volume and pitch.
	EXPECT_TRUE(set_stored(lib.ptr(), "samples/obj", s));
	EXPECT_EQ(lib->get_sample("obj"), s);
	EXPECT_FLOAT_EQ(lib->sample_get_volume_db("obj"), 0);
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("obj"), 1);

	EXPECT_TRUE(set_stored(lib.ptr(), "samples/five", 5)); // kept, with an empty sample
	EXPECT_TRUE(lib->has_sample("five"));
	EXPECT_TRUE(lib->get_sample("five").is_null());
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("five"), 1);

	Dictionary d;
	d["sample"] = s;
	d["pitch"] = 0.5;
	d["db"] = -3;
	EXPECT_TRUE(set_stored(lib.ptr(), "samples/dict", d));
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("dict"), 0.5f);
	EXPECT_FLOAT_EQ(lib->sample_get_volume_db("dict"), -3);
	Variant got;
	EXPECT_TRUE(get_stored(lib.ptr(), "samples/dict", got));
	Dictionary back = got;
	EXPECT_EQ(Ref<Sample>(back["sample"]), s);
	EXPECT_FLOAT_EQ(float(back["pitch"]), 0.5f);
	EXPECT_FLOAT_EQ(float(back["db"]), -3);
	EXPECT_TRUE(reports.empty());

	// Lacks "db", and its pitch of 2 differs from the stored 0.5. The write is refused whole, so
	// the entry must still read 0.5 afterwards.
	Dictionary no_db;
	no_db["sample"] = s;
	no_db["pitch"] = 2;
	EXPECT_FALSE(set_stored(lib.ptr(), "samples/dict", no_db));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !d.has(\"db\") ' is true. returned: false" }));
	EXPECT_EQ(reports.last().function, "_set");
	EXPECT_FLOAT_EQ(lib->sample_get_pitch_scale("dict"), 0.5f);

	EXPECT_TRUE(set_stored(lib.ptr(), "samples/five", Variant())); // nil removes
	EXPECT_FALSE(lib->has_sample("five"));
	// Removing a name that was never there still counts as handled.
	EXPECT_TRUE(set_stored(lib.ptr(), "samples/never", Variant()));

	// A marker value: the two failed reads below must leave it at 7. "sample/" is not the prefix,
	// so that name is not handled at all, while "samples/missing" has the prefix but no entry.
	Variant untouched = 7;
	EXPECT_FALSE(set_stored(lib.ptr(), "sample/obj", s));
	EXPECT_FALSE(get_stored(lib.ptr(), "sample/obj", untouched));
	EXPECT_FALSE(get_stored(lib.ptr(), "samples/missing", untouched));
	EXPECT_EQ(int(untouched), 7);

	// The whole rest of the name is the entry's, "/" included.
	EXPECT_TRUE(set_stored(lib.ptr(), "samples/steps/left", s));
	EXPECT_TRUE(lib->has_sample("steps/left"));
	EXPECT_FALSE(lib->has_sample("steps"));
	EXPECT_TRUE(get_stored(lib.ptr(), "samples/steps/left", got));
}

TEST_F(SampleLibraryTest, RoundTripsThroughEveryFormat) {
	TestGlobals globals(tmp.str());
	lib->add_sample("boom", sample(4));
	lib->add_sample("steps/left", sample(2));
	lib->add_sample("steps/right/soft", sample(3));
	// Each tuning is set on a different entry whose name contains "/", so a name cut at the slash
	// would lose its value. Both numbers are exact in binary.
	lib->sample_set_volume_db("steps/left", -6.5f);
	lib->sample_set_pitch_scale("steps/right/soft", 1.25f);
	for (const char *ext : { "res", "xml", "tres" }) {
		SCOPED_TRACE(ext);
		const String path = String("res://lib.") + ext;
		ReportCapture reports;
		ASSERT_EQ(ResourceSaver::save(path, lib), OK);
		// Loads past the resource cache, so the entries compared come from the file and not from a
		// library already in memory.
		Ref<SampleLibrary> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(strings(back->call("get_sample_list")), (std::vector<std::string>{ "boom", "steps/left", "steps/right/soft" }));
		EXPECT_FLOAT_EQ(back->sample_get_volume_db("steps/left"), -6.5f);
		EXPECT_FLOAT_EQ(back->sample_get_pitch_scale("steps/right/soft"), 1.25f);
		// Checked before it is dereferenced below. The lengths 3 and 4 show that each name got its
		// own Sample back.
		ASSERT_TRUE(back->get_sample("steps/right/soft").is_valid());
		EXPECT_EQ(back->get_sample("steps/right/soft")->get_length(), 3);
		EXPECT_EQ(back->get_sample("boom")->get_length(), 4);
	}
}

TEST_F(SampleLibraryTest, ClassRecord) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("SampleLibrary"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SampleLibrary"), "Resource");
	const char *methods[] = { "add_sample", "get_sample", "has_sample", "remove_sample", "get_sample_list",
		"sample_set_volume_db", "sample_get_volume_db", "sample_set_pitch_scale", "sample_get_pitch_scale" };
	List<MethodInfo> bound;
	ObjectTypeDB::get_method_list("SampleLibrary", &bound, true);
	// Together with the name checks below this makes the list exact. get_sample_idx is missing
	// from it, so it can be called from C++ but is not bound for scripts.
	EXPECT_EQ(bound.size(), int(sizeof(methods) / sizeof(methods[0])));
	for (const char *m : methods)
		EXPECT_TRUE(ObjectTypeDB::has_method("SampleLibrary", m, true)) << m;
	List<PropertyInfo> props;
	ObjectTypeDB::get_property_list("SampleLibrary", &props, true);
	// The class itself declares no properties. The "samples/" ones belong to each library and
	// appear in the object's own list, as the list test shows.
	EXPECT_EQ(props.size(), 0);
}
