// Translations and the translation server: the locale table and rule, the
// message map, the scan that picks an answer (exact locale first, then
// another variant of the language, then the fallback), set-up from the
// settings, and loading the project's translations, with PO files checked by
// GNU msgfmt and answered as Python's gettext answers the compiled catalogue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/translation.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

// Gives engine text as UTF-8 bytes, so that expectations can be written as byte literals and
// failures print readably. A StringName argument converts to String first.
std::string narrow(const String &p_text) {
	CharString cs = p_text.utf8();
	return std::string(cs.get_data(), cs.length());
}

// The inverse of narrow. It decodes UTF-8, whereas building a String straight from a char pointer
// takes each byte as one character, so "\xc3\xa9" would become two characters instead of one.
String wide(const std::string &p_text) {
	return String::utf8(p_text.c_str(), (int)p_text.size());
}

// The report quotes the failed condition word for word, so renaming the function or the variable
// in that check changes this text. The server and a catalogue are both expected to give it.
const char *const LOCALE_REPORT = "Condition ' !is_valid_locale(trimmed_locale) ' is true.";

/* A catalogue that counts the lookups it answers. */
class CountingTranslation : public Translation {
	OBJ_TYPE(CountingTranslation, Translation);

public:
	// Mutable because get_message is const and still has to count.
	mutable int asked = 0;
	virtual StringName get_message(const StringName &p_src_text) const override {
		asked++;
		return Translation::get_message(p_src_text);
	}
};

// The locale passes through set_locale, so a code the locale rule refuses would leave the
// catalogue at its default "en". Both sides of each message are decoded from UTF-8.
Ref<CountingTranslation> catalogue(const char *p_locale, const std::map<std::string, std::string> &p_messages) {
	Ref<CountingTranslation> t = memnew(CountingTranslation);
	t->set_locale(p_locale);
	for (const auto &m : p_messages)
		t->add_message(wide(m.first), wide(m.second));
	return t;
}

// Owns one heap-made server for the length of a scope, so the locale and the translations set in
// one test or table row do not reach the next.
struct Server {
	TranslationServer *ptr = memnew(TranslationServer);
	~Server() { memdelete(ptr); }
	TranslationServer *operator->() { return ptr; }
};

/* The output and errors of a command, then "exit N". */
std::string run(const std::vector<std::string> &p_argv) {
	// The exit code comes last, with no newline after it. A caller can therefore compare the final
	// six characters with "exit 0", which "exit 10" does not match.
	const PeerResult r = run_peer_merged(p_argv);
	return r.out + "exit " + std::to_string(r.exit_code);
}

} // namespace

TEST(Translation, LocaleTableHasItsRowsAndNames) {
	Server server;
	Vector<String> codes = server->get_all_locales();
	Vector<String> names = server->get_all_locale_names();
	// Codes and names are parallel arrays. The sizes are asserted, not just expected, because the
	// rows below index up to 353, the last of 354.
	ASSERT_EQ(codes.size(), 354);
	ASSERT_EQ(names.size(), 354);
	// The row for pap_CW spells its "a" as \x61 because a hex escape takes in every hex digit
	// after it: "\xa7ao" would be read as the escape \xa7a followed by "o".
	const struct {
		int row;
		const char *code;
		const char *name;
	} rows[] = {
		{ 0, "aa", "Afar" },
		{ 1, "aa_DJ", "Afar (Djibouti)" },
		{ 6, "agr_PE", "Aguaruna (Peru)" },
		{ 8, "am_ET", "Amharic (Ethiopia)" },
		{ 85, "en", "English" },
		{ 91, "en_GB", "English (United Kingdom)" },
		{ 215, "miq_NI", "M\xc3\xadskito (Nicaragua)" },
		{ 230, "nb", "Norwegian Bokm\xc3\xa5l" },
		{ 231, "nb_NO", "Norwegian Bokm\xc3\xa5l (Norway)" },
		{ 253, "pap", "Papiamento" },
		{ 256, "pap_CW", "Papiamento (Cura\xc3\xa7\x61o)" },
		{ 294, "sq_KV", "Albanian (Kosovo)" },
		{ 347, "yue_HK", "Yue Chinese (Hong Kong)" },
		{ 353, "zu_ZA", "Zulu (South Africa)" },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.code);
		EXPECT_EQ(narrow(codes[r.row]), r.code);
		EXPECT_EQ(narrow(names[r.row]), r.name);
		EXPECT_TRUE(TranslationServer::is_valid_locale(r.code));
	}
	// Every name is the language, with the country in parentheses for a code with one.
	for (int i = 0; i < codes.size(); i++) {
		SCOPED_TRACE(narrow(codes[i]));
		// For example "aa_DJ" has an underscore and "Afar (Djibouti)" ends with a parenthesis,
		// while "aa" and "Afar" have neither.
		EXPECT_EQ(codes[i].find("_") != -1, names[i].ends_with(")"));
		// A leading space would mean that the language part before the country is missing.
		EXPECT_FALSE(names[i].begins_with(" ") || names[i] == "");
	}
}

TEST(Translation, LocaleRuleForCataloguesAndServer) {
	// A dash counts as an underscore, and a code that is not accepted whole is cut to its
	// language: "es_XX" gives "es", and "en_US.UTF-8" gives "en" because the suffix is not
	// stripped here. The language must itself be valid, so "am" is refused although "am_ET" is in
	// the table. Matching is case-sensitive, as "EN" shows.
	const struct {
		const char *from;
		const char *to; // null: refused, previous locale kept
	} cases[] = {
		{ "en-GB", "en_GB" },
		{ "es_XX", "es" },
		{ "en_US.UTF-8", "en" },
		{ "pt_BR", "pt_BR" },
		{ "csb_PL", "csb_PL" },
		{ "fil_PH", "fil_PH" },
		{ "sq_KV", "sq_KV" },
		{ "nb", "nb" },
		{ "am", nullptr },
		{ "agr", nullptr },
		{ "fil", nullptr },
		{ "", nullptr },
		{ "EN", nullptr },
		{ "POSIX", nullptr },
		{ "english", nullptr },
		{ "ast", nullptr },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.from);
		Server server;
		Ref<Translation> t = memnew(Translation);
		// Both start from "de" rather than the default "en", so a refused code that reset the
		// locale would be told apart from one that left it alone.
		server->set_locale("de");
		t->set_locale("de");
		ReportCapture capture;
		server->set_locale(c.from);
		t->set_locale(c.from);
		const char *expected = c.to ? c.to : "de";
		EXPECT_EQ(narrow(server->get_locale()), expected);
		EXPECT_EQ(narrow(t->get_locale()), expected);
		// An accepted code must be silent even when it was cut down. A refused one reports twice,
		// once from the server and once from the catalogue.
		if (c.to)
			EXPECT_TRUE(capture.empty());
		else
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ LOCALE_REPORT, LOCALE_REPORT }));
	}
}

TEST(Translation, MessagesAndTheirPairsForm) {
	Ref<Translation> t = memnew(Translation);
	EXPECT_EQ(narrow(t->get_locale()), "en");
	EXPECT_EQ(t->get_message_count(), 0);
	EXPECT_EQ(t->get_message("absent"), StringName());

	// The stored form is a flat list of source and message in turn. Here it holds a to b, then a
	// to c: the later pair replaces the earlier, leaving one message.
	DVector<String> four;
	for (const char *s : { "a", "b", "a", "c" })
		four.push_back(s);
	t->_set_messages(four);
	EXPECT_EQ(t->get_message_count(), 1);
	EXPECT_EQ(narrow(t->get_message("a")), "c");
	DVector<String> pairs = t->_get_messages();
	ASSERT_EQ(pairs.size(), 2);
	EXPECT_EQ(narrow(pairs[0]), "a");
	EXPECT_EQ(narrow(pairs[1]), "c");

	// An odd count is refused before anything is added. Had x and y been stored first, the count
	// below would be 2 instead of 1.
	DVector<String> three;
	for (const char *s : { "x", "y", "z" })
		three.push_back(s);
	{
		ReportCapture capture;
		t->_set_messages(three);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' msg_count%2 ' is true." }));
	}
	EXPECT_EQ(t->get_message_count(), 1);

	t->erase_message("a");
	EXPECT_EQ(t->get_message_count(), 0);
	EXPECT_EQ(t->get_message("a"), StringName());

	// The stored property is "messages" (storage and network, not the editor).
	List<PropertyInfo> props;
	t->get_property_list(&props);
	bool seen = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "messages") {
			seen = true;
			EXPECT_EQ(E->get().type, Variant::STRING_ARRAY);
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK);
		}
	}
	// The checks in the loop run only if the property is found, so without this a missing property
	// would pass unnoticed.
	EXPECT_TRUE(seen);
}

TEST(Translation, ServerScanPicksOneAnswer) {
	typedef std::map<std::string, std::string> Messages;
	// The counts pin down the order of the scan as well as its answer. With pt added before pt_BR
	// and the locale pt_BR, the counts 0 and 1 show that an exact catalogue is asked before any
	// variant. When the exact one has no answer, both counts are 1.
	const struct {
		const char *name;
		const char *locale;
		const char *fallback;
		std::vector<std::pair<const char *, Messages>> translations; // in the order added
		const char *answer;
		// Covers the locale's scan and the fallback's together. With locale fr and fallback en,
		// the empty fr catalogue is asked in the first scan and en_US in the second, giving 1 and
		// 1.
		std::vector<int> asked; // lookups per translation
	} cases[] = {
		{ "no translation: the message itself", "en", "en", {}, "hello", {} },
		{ "only the language's catalogues are asked", "de_AT", "", { { "de", { { "hello", "hallo" } } }, { "fr", { { "hello", "salut" } } } }, "hallo", { 1, 0 } },
		{ "the fallback answers when the locale does not", "fr", "en", { { "fr", {} }, { "en_US", { { "hello", "howdy" } } } }, "howdy", { 1, 1 } },
		{ "a one-letter fallback is no fallback", "fr", "e", { { "en", { { "hello", "hi" } } } }, "hello", { 0 } },
		{ "an exact answer wins over an earlier variant's", "pt_BR", "", { { "pt", { { "hello", "ola pt" } } }, { "pt_BR", { { "hello", "oi" } } } }, "oi", { 0, 1 } },
		{ "an exact answer ends the scan", "pt_BR", "", { { "pt_BR", { { "hello", "oi" } } }, { "pt", { { "hello", "ola pt" } } } }, "oi", { 1, 0 } },
		{ "among variants the first added answers", "pt_BR", "", { { "pt_PT", { { "hello", "ola" } } }, { "pt", { { "hello", "ola pt" } } } }, "ola", { 1, 0 } },
		{ "among exact catalogues the first added answers", "es", "", { { "es", { { "hello", "hola" } } }, { "es", { { "hello", "buenas" } } } }, "hola", { 1, 0 } },
		{ "an empty answer is none", "es", "", { { "es", { { "hello", "" } } }, { "es_AR", { { "hello", "che" } } } }, "che", { 1, 1 } },
		{ "three letters are not two: csb is not cs", "cs", "", { { "csb_PL", { { "hello", "witôj" } } } }, "hello", { 0 } },
		{ "ast is not as", "as_IN", "", { { "ast_ES", { { "hello", "hola" } } } }, "hello", { 0 } },
		{ "the fallback scan follows the same rule", "fr", "pt_BR", { { "pt", { { "hello", "ola pt" } } }, { "pt_BR", { { "hello", "oi" } } } }, "oi", { 0, 1 } },
		{ "a variant answers when the exact catalogue does not", "pt_BR", "", { { "pt", { { "hello", "ola pt" } } }, { "pt_BR", {} } }, "ola pt", { 1, 1 } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Server server;
		Globals globals;
		// Forcing the locale keeps the machine's own locale out of the result. Both settings must
		// be in place before setup, which reads them.
		globals.set("locale/test", c.locale);
		globals.set("locale/fallback", c.fallback);
		server->setup();
		// Stops the row if the locale was changed or refused, since the counts would then describe
		// a different scan.
		ASSERT_EQ(narrow(server->get_locale()), c.locale);
		// Keeps a reference to each catalogue in the order added, so its counter can be read after
		// the lookup and matched by index.
		std::vector<Ref<CountingTranslation>> held;
		for (const auto &t : c.translations) {
			held.push_back(catalogue(t.first, t.second));
			server->add_translation(held.back());
		}
		EXPECT_EQ(narrow(server->translate("hello")), c.answer);
		for (size_t i = 0; i < held.size(); i++)
			EXPECT_EQ(held[i]->asked, c.asked[i]) << "translation " << i;
	}
}

TEST(Translation, ServerHoldsEachTranslationOnce) {
	Server server;
	Ref<CountingTranslation> t = catalogue("en", { { "a", "b" } });
	server->add_translation(t);
	server->add_translation(t);
	// A null reference must do no harm: the lookup that follows still finds its answer.
	server->add_translation(Ref<Translation>());
	EXPECT_EQ(narrow(server->translate("a")), "b");
	EXPECT_EQ(t->asked, 1); // held once, so asked once
	server->remove_translation(t);
	EXPECT_EQ(narrow(server->translate("a")), "a");
	server->add_translation(t);
	server->clear();
	EXPECT_EQ(narrow(server->translate("a")), "a");

	EXPECT_EQ(narrow(server->tool_translate("a")), "a");
	// The catalogue is "de" while the server stays at "en", so the tool lookup does not depend on
	// the server's locale.
	server->set_tool_translation(catalogue("de", { { "a", "tool" } }));
	EXPECT_EQ(narrow(server->tool_translate("a")), "tool");
	EXPECT_EQ(narrow(server->tool_translate("other")), "other");
	EXPECT_EQ(narrow(server->translate("a")), "a"); // the tool catalogue is not the project's
}

// The core's registration records the base extension Translation saves
// under, so the loaders that take "xl" are found for it; the packed form
// saves under the same one.
TEST(Translation, RegistrationRecordsTheBaseExtension) {
	auto holds = [](const List<String> &p_list, const char *p_extension) {
		for (const List<String>::Element *E = p_list.front(); E; E = E->next())
			if (E->get() == p_extension)
				return true;
		return false;
	};
	// The extension has to appear both in the list for all resources and in the list for this one
	// type.
	List<String> all;
	ObjectTypeDB::get_resource_base_extensions(&all);
	EXPECT_TRUE(holds(all, "xl"));
	List<String> own;
	ObjectTypeDB::get_extensions_for_type("Translation", &own);
	EXPECT_TRUE(holds(own, "xl"));
	for (const char *type : { "Translation", "PHashTranslation" }) {
		Ref<Translation> t = Ref<Translation>(ObjectTypeDB::instance(type)->cast_to<Translation>());
		ASSERT_TRUE(t.is_valid()) << type;
		EXPECT_EQ(narrow(t->get_base_extension()), "xl") << type;
	}
}

TEST(Translation, SetupReadsTheSettings) {
	{
		Server server;
		Globals globals;
		// The spaces around the code are trimmed before it is checked. The fallback is left unset,
		// so setup must supply "en" and also record it in the settings.
		globals.set("locale/test", "  es_AR ");
		server->setup();
		EXPECT_EQ(narrow(server->get_locale()), "es_AR");
		EXPECT_EQ(narrow(server->get_fallback()), "en");
		EXPECT_TRUE(globals.has("locale/fallback"));
	}
	{
		// Without a forced locale the system's is taken through the same rule.
		Server server;
		// Works out the expected locale by applying set_locale to whatever this machine reports,
		// so the test holds on any system.
		Server reference;
		Globals globals;
		globals.set("locale/fallback", "anything");
		ReportCapture capture; // a system locale such as POSIX is refused: both keep "en"
		server->setup();
		reference->set_locale(OS::get_singleton()->get_locale());
		EXPECT_EQ(narrow(server->get_locale()), narrow(reference->get_locale()));
		EXPECT_EQ(narrow(server->get_fallback()), "anything"); // not validated
		// The system's locale is used but not written back as a forced one.
		EXPECT_EQ(narrow(String(globals.get("locale/test"))), "");
	}
	// The system's "no language" locales are the untranslated default, taken
	// without a report; a real one is taken as it is.
	const char *old_lang = getenv("LANG");
	// Copied because a later setenv may invalidate the pointer that getenv returned. After the
	// loop the pointer is only tested for null.
	const std::string saved = old_lang ? old_lang : "";
	const struct {
		const char *lang;
		const char *locale;
	} systems[] = { { "C.UTF-8", "en" }, { "C", "en" }, { "POSIX", "en" }, { "pt_BR.UTF-8", "pt_BR" } };
	for (const auto &row : systems) {
		setenv("LANG", row.lang, 1);
		Server server;
		Globals globals;
		ReportCapture capture;
		// Starts away from the default, so a result of "en" shows that setup chose it.
		server->set_locale("de");
		server->setup();
		EXPECT_EQ(narrow(server->get_locale()), row.locale) << row.lang;
		EXPECT_EQ(capture.count(), 0u) << row.lang;
	}
	// A variable that was unset is removed again, since an empty LANG is not the same as none.
	if (old_lang)
		setenv("LANG", saved.c_str(), 1);
	else
		unsetenv("LANG");
}

namespace {

// The first entry, with an empty msgid, is the header, and its X-Language gives the catalogue's
// locale. Five messages follow: two plain, one with an escaped tab and quotes, one beyond ASCII,
// and one split over lines that joins to "Two lines". The letters f and e after \xa4 are written
// as escapes because they are hex digits too.
const char *const PO_ALL = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\"X-Language: de\\n\"\n\n"
                           "msgid \"Hello\"\nmsgstr \"Hallo\"\n\n"
                           "msgid \"Quit\"\nmsgstr \"Beenden\"\n\n"
                           "msgid \"Tab\\there\"\nmsgstr \"Tab\\tda \\\"zitiert\\\"\"\n\n"
                           "msgid \"Caf\xc3\xa9\"\nmsgstr \"K\xc3\xa4\x66\x66\x65\x65 \xe2\x98\x95\"\n\n"
                           "msgid \"\"\n\"Two \"\n\"lines\"\nmsgstr \"\"\n\"Zwei \"\n\"Zeilen\"\n";
const char *const PO_PT = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\"X-Language: pt\\n\"\n\n"
                          "msgid \"Hello\"\nmsgstr \"Ol\xc3\xa1\"\n";
// Translates the same msgid as the pt catalogue, so the answer shows which of the two was used.
const char *const PO_PT_BR = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\"X-Language: pt_BR\\n\"\n\n"
                             "msgid \"Hello\"\nmsgstr \"Oi\"\n";

DVector<String> paths(std::initializer_list<const char *> p_paths) {
	DVector<String> out;
	for (const char *p : p_paths)
		out.push_back(p);
	return out;
}

} // namespace

TEST(Translation, LoadTranslationsByLocaleKeys) {
	TempFolder tmp;
	tmp.write("de.po", PO_ALL);
	tmp.write("pt.po", PO_PT);
	tmp.write("pt_BR.po", PO_PT_BR);
	tmp.write("not_a_translation.txt", "plain");
	TestGlobals globals(tmp.str());
	globals.set("locale/translations", paths({ "res://de.po", "res://missing.po", "res://not_a_translation.txt" }));
	globals.set("locale/translations_pt", paths({ "res://pt.po" }));
	globals.set("locale/translations_pt_BR", paths({ "res://pt_BR.po" }));

	const struct {
		const char *locale;
		const char *hello; // what translate answers
	} cases[] = { { "pt_BR", "Oi" }, { "pt", "Ol\xc3\xa1" }, { "de", "Hallo" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.locale);
		Server server;
		// The locale is set before loading because it decides which of the suffixed keys apply.
		server->set_locale(c.locale);
		{
			ReportCapture capture; // the missing file and the text file are the loader's to report
			server->load_translations();
			server->load_translations(); // the cache gives the same objects: nothing new
			// A key that is not set gives false. One that is set gives true, even though two of
			// its three paths yield no translation.
			EXPECT_FALSE(server->_load_translations("locale/translations_xx"));
			EXPECT_TRUE(server->_load_translations("locale/translations"));
		}
		EXPECT_EQ(narrow(server->translate("Hello")), c.hello);
	}
}

TEST(Translation, PoCataloguesAnswerAsPythonGettextDoes) {
	TempFolder tmp;
	tmp.write("de.po", PO_ALL);
	std::string checked = run({ "msgfmt", "--check", "-o", tmp.at("de.mo"), tmp.at("de.po") });
	// The size is checked first because subtracting 6 from a shorter length would wrap around.
	ASSERT_TRUE(checked.size() >= 6 && checked.compare(checked.size() - 6, 6, "exit 0") == 0) << checked;
	EXPECT_EQ(checked.find("error"), std::string::npos) << checked;

	// Python's gettext reads the compiled catalogue: one "id<TAB>text" line per
	// message, both as hexadecimal UTF-8.
	const std::string script = "import gettext,sys\n"
	                           "t=gettext.GNUTranslations(open(sys.argv[1],'rb'))\n"
	                           "for k,v in sorted(t._catalog.items()):\n"
	                           "    k=k if isinstance(k,str) else k[0]\n"
	                           "    if k: print(k.encode().hex()+'\\t'+t.gettext(k).encode().hex())\n";
	// The catalogue keys plural entries by a tuple, so the script takes the id from its first
	// part, and it skips the header's empty id. Hexadecimal keeps a tab or newline inside a
	// message from breaking the line format.
	tmp.write("read_mo.py", script);
	std::string out = run({ "python3", tmp.at("read_mo.py"), tmp.at("de.mo") });
	ASSERT_NE(out.find("exit 0"), std::string::npos) << out;

	TestGlobals globals(tmp.str());
	globals.set("locale/translations", paths({ "res://de.po" }));
	Server server;
	// The catalogue is plain "de", so these answers also rely on a regional locale reaching a
	// variant of its language.
	server->set_locale("de_DE");
	server->load_translations();

	// Takes two digits at a time, so "4f69" becomes "Oi".
	auto unhex = [](const std::string &p_hex) {
		std::string bytes;
		for (size_t i = 0; i + 1 < p_hex.size(); i += 2)
			bytes += (char)std::stoi(p_hex.substr(i, 2), nullptr, 16);
		return bytes;
	};
	int compared = 0;
	size_t at = 0;
	while (true) {
		// The closing "exit 0" has no newline after it, so the loop ends there without reading it
		// as a message.
		size_t end = out.find('\n', at);
		if (end == std::string::npos)
			break;
		std::string line = out.substr(at, end - at);
		at = end + 1;
		size_t tab = line.find('\t');
		// Errors are merged into the output, so a line without a tab is not a message and is
		// passed over.
		if (tab == std::string::npos)
			continue;
		std::string id = unhex(line.substr(0, tab));
		std::string text = unhex(line.substr(tab + 1));
		EXPECT_EQ(narrow(server->translate(wide(id))), text) << id;
		compared++;
	}
	// The messages of the PO text without its header. Without this count, a run that printed
	// nothing would pass.
	EXPECT_EQ(compared, 5);
}
