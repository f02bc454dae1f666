// The saver registry: which saver writes a resource to a path, what the
// resource's path is during and after the save with and without
// FLAG_CHANGE_PATH, the hook after saves into the project, and the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_saver.h"
#include "core/translation.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// The std::string copies the bytes before the buffer returned by utf8() is destroyed at the end of
// the statement.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

// "saver target path-during-save flags" for every save a fake saver is asked for.
std::vector<std::string> saves;
// Paths the save callback received, in call order. Like saves, it is file-wide state shared by all
// tests here, so it must be cleared before anything is compared.
std::vector<std::string> hooked;

// Writes no file: it logs the request and returns a preset result, so a test decides whether the
// registry has to go on to another saver.
class FakeSaver : public ResourceFormatSaver {
public:
	std::string name;
	const char *only_type; // null: every resource
	std::vector<std::string> extensions;
	Error result;

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags) override {
		saves.push_back(name + " " + narrow(p_path) + " " + narrow(p_resource->get_path()) + " " + std::to_string(p_flags));
		return result;
	}
	bool recognize(const RES &p_resource) const override { return !only_type || p_resource->is_type(only_type); }
	void get_recognized_extensions(const RES &, List<String> *p_extensions) const override {
		for (const std::string &e : extensions)
			p_extensions->push_back(e.c_str());
	}

	FakeSaver(const std::string &p_name, const char *p_only_type, std::vector<std::string> p_extensions, Error p_result)
	    : name(p_name), only_type(p_only_type), extensions(p_extensions), result(p_result) {}
};

// The overlaps between these savers are deliberate. X and Y share "rsx" and X fails, so a save to
// a.rsx is logged by X, then Y, and ends in OK. X also lists "TRA", so a plain resource saved to
// a.tra is refused by T and falls through to X.
FakeSaver saver_translation("T", "Translation", { "tra" }, OK);
FakeSaver saver_failing("X", nullptr, { "rsx", "TRA" }, ERR_FILE_CANT_WRITE);
FakeSaver saver_next("Y", nullptr, { "rsx" }, OK);
FakeSaver saver_broken("Z", nullptr, { "rsz" }, ERR_FILE_CANT_OPEN);
FakeSaver saver_plain("W", nullptr, { "plain" }, OK);

class ResourceSaverTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	void SetUp() override {
		// The registrations outlive each test, so they are made once per process. Repeating them
		// in each SetUp would log the same save several times.
		static bool registered = false;
		if (!registered) {
			ResourceSaver::add_resource_format_saver(&saver_failing);
			ResourceSaver::add_resource_format_saver(&saver_next);
			ResourceSaver::add_resource_format_saver(&saver_broken);
			ResourceSaver::add_resource_format_saver(&saver_plain);
			// Registered last, but the true puts it ahead of the savers already there: its "tra"
			// heads the extension list checked below.
			ResourceSaver::add_resource_format_saver(&saver_translation, true);
			registered = true;
		}
		saves.clear();
		hooked.clear();
		globals = new TestGlobals(tmp.str());
		ResourceSaver::set_save_callback([](const String &p_path) { hooked.push_back(narrow(p_path)); });
	}
	// Unhooks the callback so that no save after the test appends to hooked.
	void TearDown() override {
		ResourceSaver::set_save_callback(nullptr);
		delete globals;
	}
};

TEST_F(ResourceSaverTest, SaversAreChosenByResourceAndExtension) {
	// Saved flags are logged in decimal: 4 is this flag alone, and 36 is 4 + 32 with FLAG_COMPRESS
	// added.
	const int CHANGE = ResourceSaver::FLAG_CHANGE_PATH;
	const struct {
		bool translation; // else a plain Resource
		std::string path;
		uint32_t flags;
		Error result;
		// Expected log of attempts, failed ones included. With "sub/../c.rsz" the saver is handed
		// the target as written, while the resource carries the simplified path.
		std::vector<std::string> saves;
		std::vector<std::string> hooked;
	} cases[] = {
		{ true, "res://a.tra", 0, OK, { "T res://a.tra res://old.res 0" }, { "res://a.tra" } },
		{ true, "res://a.TRA", 0, OK, { "T res://a.TRA res://old.res 0" }, { "res://a.TRA" } }, // extensions match without case
		{ false, "res://a.tra", 0, ERR_FILE_CANT_WRITE, { "X res://a.tra res://old.res 0" }, {} }, // T refuses the resource
		{ false, "res://a.rsx", 0, OK, { "X res://a.rsx res://old.res 0", "Y res://a.rsx res://old.res 0" }, { "res://a.rsx" } },
		{ false, "res://a.rsz", 0, ERR_FILE_CANT_OPEN, { "Z res://a.rsz res://old.res 0" }, {} },
		{ false, "res://a.none", 0, ERR_FILE_UNRECOGNIZED, {}, {} },
		{ false, "plain", 0, OK, { "W plain res://old.res 0" }, {} }, // no dot: the whole path is the extension; not in the project
		{ false, "res://plain", 0, ERR_FILE_UNRECOGNIZED, {}, {} },
		{ false, "user://a.rsx", 0, OK, { "X user://a.rsx res://old.res 0", "Y user://a.rsx res://old.res 0" }, {} },
		// FLAG_CHANGE_PATH: during the save the resource carries the local target
		{ false, "res://b.rsx", CHANGE, OK, { "X res://b.rsx res://b.rsx 4", "Y res://b.rsx res://b.rsx 4" }, { "res://b.rsx" } },
		{ false, tmp.at("sub/../c.rsz"), CHANGE, ERR_FILE_CANT_OPEN, { "Z " + tmp.at("sub/../c.rsz") + " " + tmp.at("c.rsz") + " 4" }, {} },
		{ false, "res://d.rsx", CHANGE | ResourceSaver::FLAG_COMPRESS, OK, { "X res://d.rsx res://d.rsx 36", "Y res://d.rsx res://d.rsx 36" }, { "res://d.rsx" } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		saves.clear();
		hooked.clear();
		RES res = c.translation ? RES(memnew(Translation)) : RES(memnew(Resource));
		res->set_path("res://old.res");
		EXPECT_EQ(ResourceSaver::save(c.path.c_str(), res, c.flags), c.result);
		EXPECT_EQ(saves, c.saves);
		EXPECT_EQ(hooked, c.hooked);
		EXPECT_EQ(narrow(res->get_path()), "res://old.res"); // whatever the outcome
	}
}

TEST_F(ResourceSaverTest, TargetHeldByAnotherResourceIsSavedAnyway) {
	// Must stay alive through the save, since it is what keeps the path taken.
	RES holder = memnew(Resource);
	holder->set_path("res://held.rsx");
	RES res = memnew(Resource);
	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://held.rsx", res, ResourceSaver::FLAG_CHANGE_PATH), OK);
	// The path change was refused, so both savers see an empty path, yet both are still asked and
	// Y's OK is the result.
	EXPECT_EQ(saves, std::vector<std::string>({ "X res://held.rsx  4", "Y res://held.rsx  4" }));
	EXPECT_EQ(narrow(holder->get_path()), "res://held.rsx");
	EXPECT_EQ(narrow(res->get_path()), "");
	EXPECT_EQ(capture.count(), 2u); // one refusal for each saver asked
}

TEST_F(ResourceSaverTest, ExtensionsAndNullResources) {
	List<String> extensions;
	ResourceSaver::get_recognized_extensions(RES(memnew(Resource)), &extensions); // recognize is not asked
	std::vector<std::string> got;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	// "res" is the binary saver's and "xml" the XML saver's, which the core registered.
	EXPECT_EQ(got, std::vector<std::string>({ "tra", "res", "xml", "rsx", "TRA", "rsx", "rsz", "plain" }));

	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://a.rsx", RES(), 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER" }));
	// The null check comes before any saver is tried.
	EXPECT_TRUE(saves.empty());
}

TEST_F(ResourceSaverTest, RemovedSaversAreNoLongerAsked) {
	// These savers are locals, so each one has to leave the registry before the test returns, or
	// later saves would reach destroyed objects.
	FakeSaver first("R1", nullptr, { "rsr" }, ERR_FILE_CANT_WRITE);
	FakeSaver second("R2", nullptr, { "rsr" }, OK);
	FakeSaver third("R3", nullptr, { "rsr" }, OK);
	ResourceSaver::add_resource_format_saver(&first);
	ResourceSaver::add_resource_format_saver(&second);
	ResourceSaver::add_resource_format_saver(&third);
	RES res = memnew(Resource);
	EXPECT_EQ(ResourceSaver::save("res://a.rsr", res), OK);
	// R1 fails on purpose, so the second save shows who comes after it: R3 moves up into the gap
	// and the order is kept.
	ResourceSaver::remove_resource_format_saver(&second);
	EXPECT_EQ(ResourceSaver::save("res://b.rsr", res), OK);
	EXPECT_EQ(saves, (std::vector<std::string>{ "R1 res://a.rsr  0", "R2 res://a.rsr  0", "R1 res://b.rsr  0", "R3 res://b.rsr  0" }));
	{
		ReportCapture capture;
		// Removing a saver that is no longer registered only reports an error; R1 and R3 stay in
		// place.
		ResourceSaver::remove_resource_format_saver(&second);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' i == saver_count ' is true." }));
	}
	ResourceSaver::remove_resource_format_saver(&first);
	ResourceSaver::remove_resource_format_saver(&third);
	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://c.rsr", res), ERR_FILE_UNRECOGNIZED);
}

TEST(ResourceSaverTable, SixtyFifthRegistrationIsRefused) {
	// A separate process keeps the full table away from the other tests, and starts without the
	// fixture's five savers, which would throw off the count: 2 + 62 = 64 fills it.
	EXPECT_IN_FRESH_PROCESS({
		std::vector<FakeSaver *> fillers;
		// The core registered the binary and XML savers: 62 more fit.
		for (int i = 0; i < 62; i++) {
			// The extensions run from f0 to f61, so no filler can take the "rse" save, and its
			// failure shows that the extra saver was not added.
			fillers.push_back(new FakeSaver("fill", nullptr, { "f" + std::to_string(i) }, OK));
			// Odd numbers go to the front and even ones to the back, so both ways of inserting are
			// used up to the last free slot.
			ResourceSaver::add_resource_format_saver(fillers.back(), i % 2);
		}
		FakeSaver extra("extra", nullptr, { "rse" }, OK);
		ReportCapture capture;
		ResourceSaver::add_resource_format_saver(&extra);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' saver_count >= MAX_SAVERS ' is true." }));
		EXPECT_EQ(ResourceSaver::save("res://x.rse", RES(memnew(Resource)), 0), ERR_FILE_UNRECOGNIZED);
		for (FakeSaver *s : fillers)
			delete s;
	});
}

} // namespace
