// The script-facing resource loader and saver through their bound methods,
// with the landed PO loader and a recording saver: the cache, has after
// localize_path, null resources, unrecognised extensions, flags passed on
// unchanged, list results and the missing-resource flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/translation.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Shared by the recorder and the tests. SetUp empties it, so entries from one test do not leak
// into the next.
std::vector<std::string> saved; // "path flags" per save
// The saver table never shrinks: the recording saver answers only while a
// test of this file runs, so other tests see the table as they left it.
bool recording_active = false;

class RecordingSaver : public ResourceFormatSaver {
public:
	// Nothing reaches the disk: a save only leaves its record here, so a save counted as OK has no
	// file to load back.
	Error save(const String &p_path, const RES &, uint32_t p_flags) override {
		saved.push_back(utf8(p_path) + " " + std::to_string(p_flags));
		return OK;
	}
	// Looks at the resource's type, not at the path. The flag is tested first, so an inactive
	// recorder does not touch the resource at all.
	bool recognize(const RES &p_resource) const override { return recording_active && p_resource->is_type("Translation"); }
	void get_recognized_extensions(const RES &, List<String> *p_extensions) const override {
		if (!recording_active)
			return;
		p_extensions->push_back("kst");
		p_extensions->push_back("kst2");
	}
};
// Registered by address and never removed, so it has static storage rather than living in the
// fixture, which is gone after each test.
RecordingSaver recording_saver;

std::vector<std::string> strings(const StringArray &p_array) {
	std::vector<std::string> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(utf8(p_array[i]));
	return out;
}

class CoreBindResources : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	void SetUp() override {
		// SetUp runs before each test, but the saver may enter the table just once per process.
		static bool registered = false;
		if (!registered) {
			ResourceSaver::add_resource_format_saver(&recording_saver);
			registered = true;
		}
		recording_active = true;
		saved.clear();
		globals = new TestGlobals(tmp.str());
		// The entry with the empty msgid is the PO header, which carries the language; "hello" is
		// the one real message.
		tmp.write("greet.po", "msgid \"\"\nmsgstr \"Language: fi\\n\"\n\nmsgid \"hello\"\nmsgstr \"terve\"\n");
	}
	void TearDown() override {
		recording_active = false;
		// Goes while tmp still exists, since the fixture's members are destroyed after TearDown.
		delete globals;
	}

	Object *loader() { return _ResourceLoader::get_singleton(); }
	Object *saver() { return _ResourceSaver::get_singleton(); }
};

} // namespace

TEST_F(CoreBindResources, LoadHasAndTheCache) {
	EXPECT_FALSE(bool(call_bound(loader(), "has", { "res://greet.po" }))); // on disk, never loaded
	{
		// This handle keeps the cache entry alive: the cache itself holds no reference, as the
		// check after this block shows.
		RES first = call_bound(loader(), "load", { "res://greet.po" });
		ASSERT_TRUE(first.is_valid());
		EXPECT_TRUE(first->is_type("Translation"));
		EXPECT_EQ(RES(call_bound(loader(), "load", { "greet.po", "Translation" })), first);
		// The third argument skips the cache, so a second object is made although the first is
		// still held.
		RES fresh = call_bound(loader(), "load", { "res://greet.po", "", true });
		ASSERT_TRUE(fresh.is_valid());
		EXPECT_NE(fresh, first);

		// has localizes: a relative or unsimplified path names the same entry.
		EXPECT_TRUE(bool(call_bound(loader(), "has", { "res://greet.po" })));
		EXPECT_TRUE(bool(call_bound(loader(), "has", { "greet.po" })));
		EXPECT_TRUE(bool(call_bound(loader(), "has", { "res://sub/../greet.po" })));

		Ref<ResourceInteractiveLoader> il = call_bound(loader(), "load_interactive", { "res://greet.po" });
		EXPECT_TRUE(il.is_valid());
	}
	EXPECT_FALSE(bool(call_bound(loader(), "has", { "res://greet.po" }))); // last reference gone

	{
		ReportCapture capture;
		EXPECT_TRUE(RES(call_bound(loader(), "load", { "res://missing.zzz" })).is_null());
		EXPECT_TRUE(Ref<ResourceInteractiveLoader>(call_bound(loader(), "load_interactive", { "res://missing.zzz" })).is_null());
		EXPECT_FALSE(capture.empty());
	}
	EXPECT_TRUE(Ref<ResourceImportMetadata>(call_bound(loader(), "load_import_metadata", { "res://greet.po" })).is_null());

	// Looks for "po" among the results instead of comparing the whole list, so other loaders of
	// translations do not matter.
	std::vector<std::string> po = strings(call_bound(loader(), "get_recognized_extensions_for_type", { "Translation" }));
	EXPECT_NE(std::find(po.begin(), po.end(), "po"), po.end());
	EXPECT_EQ(strings(call_bound(loader(), "get_dependencies", { "res://greet.po" })), std::vector<std::string>());

	// The flag is static and outlives the fixture; going false, then true leaves it on for later
	// tests.
	call_bound(loader(), "set_abort_on_missing_resources", { false });
	EXPECT_FALSE(ResourceLoader::get_abort_on_missing_resources());
	call_bound(loader(), "set_abort_on_missing_resources", { true });
	EXPECT_TRUE(ResourceLoader::get_abort_on_missing_resources());
}

TEST_F(CoreBindResources, SaveForwardsFlagsAndRefusesNull) {
	Ref<Translation> t = memnew(Translation);
	// The bare 0x400 shows that bits beyond the two named flags also arrive unmasked.
	const int flags = _ResourceSaver::FLAG_RELATIVE_PATHS | _ResourceSaver::FLAG_COMPRESS | 0x400;
	EXPECT_EQ(int(call_bound(saver(), "save", { "res://t.kst", t, flags })), OK);
	EXPECT_EQ(int(call_bound(saver(), "save", { "res://u.kst", t })), OK);
	EXPECT_EQ(saved, std::vector<std::string>({ "res://t.kst " + std::to_string(flags), "res://u.kst 0" }));

	Ref<Resource> plain = memnew(Resource);
	// Two separate refusals: here the type matches but the extension does not; next the extension
	// matches but a plain Resource is not a Translation.
	EXPECT_EQ(int(call_bound(saver(), "save", { "res://t.nosuch", t })), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(int(call_bound(saver(), "save", { "res://p.kst", plain })), ERR_FILE_UNRECOGNIZED);

	std::vector<std::string> exts = strings(call_bound(saver(), "get_recognized_extensions", { t }));
	ASSERT_GE(exts.size(), 2u);
	EXPECT_NE(std::find(exts.begin(), exts.end(), "kst2"), exts.end());
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("_ResourceSaver", "FLAG_COMPRESS"), 32);

	// Drops the two successful saves above, so that the final check proves the null save never got
	// to the recorder.
	saved.clear();
	ReportCapture capture;
	EXPECT_EQ(int(call_bound(saver(), "save", { "res://n.kst", Variant() })), ERR_INVALID_PARAMETER);
	EXPECT_EQ(StringArray(call_bound(saver(), "get_recognized_extensions", { Variant() })).size(), 0);
	// The reports quote the failing condition, so renaming p_resource in the bound methods changes
	// these texts.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' p_resource.is_null() ' is true. returned: DVector<String>()" }));
	EXPECT_TRUE(saved.empty());
}
