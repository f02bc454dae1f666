// Path remaps: the choice of target by locale (exact, language, fallback, one
// step of redirection), the table operations and their reports, and loading
// the three remap settings, with an odd list stopping the loading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/print_string.h"
#include "core/translation.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Fills a PathRemap by hand or from Globals settings and asks it for targets while a
// TranslationServer holds the locale. Neither the server nor the Globals is handed to the
// remapper, so each must exist before the call that depends on it: settings before load_remaps,
// the locale before get_remap. Each Remaps brings a new table and server, so no entries pass from
// one test or case to the next.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

DVector<String> strings(std::initializer_list<const char *> p_items) {
	DVector<String> out;
	for (const char *s : p_items)
		out.push_back(s);
	return out;
}

// Owns both objects. Members are initialised in the order they are declared, so the remapper is
// made first, and the destructor frees the two in reverse.
struct Remaps {
	PathRemap *remaps = memnew(PathRemap);
	TranslationServer *server = memnew(TranslationServer);
	~Remaps() {
		memdelete(server);
		memdelete(remaps);
	}
};

} // namespace

TEST(PathRemap, TargetByLocale) {
	Remaps r;
	PathRemap *pr = r.remaps;
	// Without a locale argument the target becomes the fallback for that path.
	pr->add_remap("res://a", "res://a_all");
	pr->add_remap("res://a", "res://a_es", "es");
	pr->add_remap("res://a", "res://a_pt", "pt");
	pr->add_remap("res://a", "res://a_pt_BR", "pt_BR");
	pr->add_remap("res://b", "res://b_es", "es"); // no fallback
	pr->add_remap("res://c", "res://c_de", "de");
	pr->add_remap("res://c_de", "res://c_final"); // the target's own fallback
	pr->add_remap("res://c_de", "res://never", "de"); // its locale targets are not consulted
	pr->add_remap("res://e", "", "es"); // an empty locale target is still chosen
	pr->add_remap("res://e", "res://e_all");

	const struct {
		const char *locale;
		const char *path;
		const char *target;
	} cases[] = {
		{ "es_AR", "res://a", "res://a_es" },
		{ "es", "res://a", "res://a_es" },
		{ "fr", "res://a", "res://a_all" },
		{ "pt_BR", "res://a", "res://a_pt_BR" },
		{ "pt_PT", "res://a", "res://a_pt" },
		{ "fr", "res://b", "res://b" },
		{ "es_MX", "res://b", "res://b_es" },
		{ "de_AT", "res://c", "res://c_final" },
		{ "es", "res://e", "" },
		{ "fr", "res://e", "res://e_all" },
		{ "es", "res://unknown", "res://unknown" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.locale) + " " + c.path);
		r.server->set_locale(c.locale);
		EXPECT_EQ(narrow(pr->get_remap(c.path)), c.target);
	}
}

TEST(PathRemap, TableOperationsAndVerboseLines) {
	Remaps r;
	PathRemap *pr = r.remaps;
	EXPECT_FALSE(pr->has_remap("res://x"));
	EXPECT_EQ(narrow(pr->get_remap("res://x")), "res://x");
	pr->add_remap("res://x", "res://one");
	pr->add_remap("res://x", "res://two");
	pr->add_remap("res://x", "res://x_es", "es");
	EXPECT_EQ(narrow(pr->get_remap("res://x")), "res://two"); // the second fallback, locale target aside
	EXPECT_TRUE(pr->has_remap("res://x"));

	std::vector<std::string> lines;
	PrintHandlerList handler;
	// A lambda without captures converts to the plain function pointer the handler needs, so the
	// vector travels through userdata.
	handler.printfunc = [](void *p_user, const String &p_line) { static_cast<std::vector<std::string> *>(p_user)->push_back(narrow(p_line)); };
	handler.userdata = &lines;
	add_print_handler(&handler);
	// Lookups print only in verbose mode: of the three below, the last runs with it off and adds
	// no line.
	test_os()->set_verbose(true);
	pr->get_remap("res://x");
	pr->get_remap("res://none");
	test_os()->set_verbose(false);
	pr->get_remap("res://none");
	// The handler and the vector it writes to are locals, so it must leave the list before they go
	// out of scope.
	remove_print_handler(&handler);
	EXPECT_EQ(lines, std::vector<std::string>({ "remap found: res://x -> res://two", "remap failed: res://none" }));

	pr->erase_remap("res://x");
	EXPECT_FALSE(pr->has_remap("res://x"));
	{
		ReportCapture capture;
		pr->erase_remap("res://x");
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !remap.has(p_from) ' is true." }));
	}
	pr->add_remap("res://y", "res://z");
	pr->clear_remaps();
	EXPECT_FALSE(pr->has_remap("res://y"));
	EXPECT_EQ(PathRemap::get_singleton(), pr);
}

TEST(PathRemap, LoadsTheRemapSettings) {
	// The setting's name depends on the running system, so it is built here and not written out.
	const String platform = "remap/" + OS::get_singleton()->get_name();
	Dictionary translations;
	// Each text is a target, a colon and a locale. A text without a locale part is passed over
	// without a report, and two texts for one locale test which of them counts.
	translations["res://t.png"] = strings({ "res://t_es.png:es", "res://t_old.png:de", "no colon", "res://t_de.png:de" });
	translations["res://u.png"] = strings({ "res://dir:with:colons.png:pt_BR" });

	const struct {
		const char *name;
		DVector<String> all;
		DVector<String> plat;
		bool odd_report; // "Condition ' rlen%2 ' is true."
		std::vector<std::pair<const char *, const char *>> expected; // under locale "es" unless the path says
	} cases[] = {
		{ "all three settings", strings({ "res://a", "res://a_all", "res://p", "res://p_all" }), strings({ "res://p", "res://p_platform" }), false,
		        { { "res://a", "res://a_all" }, { "res://p", "res://p_platform" }, { "res://t.png", "res://t_es.png" } } },
		{ "an odd list stops everything after it", strings({ "res://a", "res://a_all", "res://b" }), strings({ "res://p", "res://p_platform" }), true,
		        { { "res://a", "res://a" }, { "res://p", "res://p" }, { "res://t.png", "res://t.png" } } },
		{ "an odd platform list keeps what came before", strings({ "res://a", "res://a_all" }), strings({ "res://p" }), true,
		        { { "res://a", "res://a_all" }, { "res://t.png", "res://t.png" } } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Globals globals;
		globals.set("remap/all", c.all);
		globals.set(platform, c.plat);
		globals.set("locale/translation_remaps", translations);
		Remaps r;
		r.server->set_locale("es");
		{
			ReportCapture capture;
			r.remaps->load_remaps();
			EXPECT_EQ(capture.texts(), c.odd_report ? std::vector<std::string>({ "Condition ' rlen%2 ' is true." }) : std::vector<std::string>());
		}
		for (const auto &e : c.expected)
			EXPECT_EQ(narrow(r.remaps->get_remap(e.first)), e.second) << e.first;
		// After an odd list the translations were never loaded, so these checks would not hold.
		if (!c.odd_report) {
			// No reload follows the change of locale: the target is chosen at each lookup.
			r.server->set_locale("de");
			EXPECT_EQ(narrow(r.remaps->get_remap("res://t.png")), "res://t_de.png"); // the later text wins
			r.server->set_locale("pt_BR");
			EXPECT_EQ(narrow(r.remaps->get_remap("res://u.png")), "res://dir:with:colons.png");
			EXPECT_FALSE(r.remaps->has_remap("no colon"));
		}
	}
	{
		// Without any remap setting nothing is remapped.
		Globals globals;
		Remaps r;
		ReportCapture capture;
		r.remaps->load_remaps();
		EXPECT_TRUE(capture.empty());
		EXPECT_FALSE(r.remaps->has_remap("res://a"));
		EXPECT_EQ(narrow(r.remaps->get_remap("res://a")), "res://a");
	}
}
