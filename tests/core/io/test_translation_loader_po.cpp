// PO files as translations: small fixtures that GNU msgfmt checks, each
// loaded through the registry and, where it loads, compared with what
// Python's polib reads from the same file; the files the loader refuses on
// purpose (plural forms, contexts, a text ending in an escaped backslash)
// and the broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/translation_loader_po.h"
#include "core/os/file_access.h"
#include "core/translation.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

// The pointer from get_data() belongs to a temporary, so the bytes are copied into the returned
// std::string before that temporary goes. The copy ends at the first zero byte.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

// Two lowercase digits per byte, the same form as Python's bytes.hex(), so both sides can be
// compared as plain text. A message holding a line feed or a space still takes one line: "\n"
// becomes "0a".
std::string hex(const std::string &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	// The unsigned type matters: "ó" is the bytes C3 B3, and as negative chars they would index
	// before the digits. C3 gives 12 and 3, so "c3".
	for (unsigned char c : p_bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

/* The output of a command (its errors too when asked), then "exit N". */
std::string run(const std::vector<std::string> &p_argv, bool p_errors_too) {
	PeerOptions options;
	options.merge_errors = p_errors_too;
	const PeerResult r = run_peer(p_argv, options);
	// The exit line comes last, after whatever the command printed, so callers find the status
	// with a search for "exit ". It also marks the end of the last section of a peer's output.
	return r.out + "exit " + std::to_string(r.exit_code) + "\n";
}

/* The locale, then one "hex(id) hex(text)" line per message, sorted. */
std::vector<std::string> describe(const Ref<Translation> &p_translation) {
	// For the no_final_line_feed fixture this gives "fr", then "596573 4f7569" for Yes and Oui. An
	// empty text leaves the id with a trailing space, as the Python reader prints it.
	std::vector<std::string> lines;
	List<StringName> ids;
	p_translation->get_message_list(&ids);
	for (const List<StringName>::Element *E = ids.front(); E; E = E->next())
		lines.push_back(hex(narrow(E->get())) + " " + hex(narrow(p_translation->get_message(E->get()))));
	// Sorting comes before the locale is inserted, so the locale stays first whatever the ids are.
	// The order is that of the hex lines, which the Python side sorts too.
	std::sort(lines.begin(), lines.end());
	lines.insert(lines.begin(), narrow(p_translation->get_locale()));
	return lines;
}

// Prints one section per path: a "file" line, the locale, then the sorted messages in the form
// describe() builds. The locale falls back to "en" when X-Language is absent. Obsolete entries
// ("#~") are dropped, while fuzzy ones are kept.
const char *polib_reader = R"PY(
import sys, polib
for path in sys.argv[1:]:
    po = polib.pofile(path)
    print("file " + path)
    print(po.metadata.get("X-Language", "en"))
    for line in sorted(e.msgid.encode().hex() + " " + e.msgstr.encode().hex() for e in po if not e.obsolete):
        print(line)
)PY";

struct PoFixture {
	const char *name;
	const char *text;
	bool valid_po; // GNU msgfmt --check accepts it
	// Separate from valid_po because the two can differ: the plural, context and escaped backslash
	// fixtures are valid PO and still don't load.
	bool loads;
};

// Both fixture tests look entries up by name, but FilesTypesAndDirectReads takes fixtures[2] and
// expects the locale "fr". A new entry goes after that one, or the index has to change with it.
const PoFixture fixtures[] = {
	{ "typical", "# Translation of the test project\n"
	             "msgid \"\"\n"
	             "msgstr \"\"\n"
	             "\"Project-Id-Version: test 1.0\\n\"\n"
	             "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
	             "\"X-Language: es\\n\"\n"
	             "\n"
	             "msgid \"Hello\"\n"
	             "msgstr \"Hola\"\n"
	             "\n"
	             "#, fuzzy\n"
	             "msgid \"Goodbye\"\n"
	             "msgstr \"Adiós\"\n"
	             "\n"
	             "#~ msgid \"Old\"\n"
	             "#~ msgstr \"Viejo\"\n",
	        true, true },
	// Poedit writes the header's msgid on the first line
	{ "poedit", "msgid \"\"\n"
	            "msgstr \"\"\n"
	            "\"Project-Id-Version: test\\n\"\n"
	            "\"Language: de\\n\"\n"
	            "\"MIME-Version: 1.0\\n\"\n"
	            "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
	            "\"Content-Transfer-Encoding: 8bit\\n\"\n"
	            "\"X-Generator: Poedit 3.0\\n\"\n"
	            "\"X-Language: de_DE\\n\"\n"
	            "\n"
	            "#: main.cpp:10\n"
	            "msgid \"\"\n"
	            "\"A long \"\n"
	            "\"text\"\n"
	            "msgstr \"\"\n"
	            "\"Ein langer \"\n"
	            "\"Text\"\n"
	            "\n"
	            "msgid \"Line\\nbreak \\\"quoted\\\"\\ttab\"\n"
	            "msgstr \"Zeile\\nUmbruch \\\"zitiert\\\"\\tTab\"\n",
	        true, true },
	{ "no_final_line_feed", "msgid \"\"\n"
	                        "msgstr \"X-Language: fr\\n\"\n"
	                        "\n"
	                        "msgid \"Yes\"\n"
	                        "msgstr \"Oui\"",
	        true, true },
	{ "crlf_and_blank_header_lines", "msgid \"\"\r\n"
	                                 "msgstr \"\"\r\n"
	                                 "\"Content-Type: text/plain; charset=UTF-8\\n\"\r\n"
	                                 "\"X-Language:   pt_BR  \\n\"\r\n"
	                                 "\r\n"
	                                 "msgid \"Untranslated\"\r\n"
	                                 "msgstr \"\"\r\n"
	                                 "\r\n"
	                                 "   msgid    \"Spaced\"   \r\n"
	                                 "msgstr \"Espaçado\"\r\n",
	        true, true },
	{ "no_x_language", "msgid \"\"\n"
	                   "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
	                   "\n"
	                   "msgid \"Cat\"\n"
	                   "msgstr \"Kot\"\n",
	        true, true },
	// refused on purpose: plural forms, contexts, a text ending in "\\"
	{ "plural", "msgid \"\"\n"
	            "msgstr \"X-Language: es\\nPlural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
	            "\n"
	            "msgid \"file\"\n"
	            "msgid_plural \"files\"\n"
	            "msgstr[0] \"archivo\"\n"
	            "msgstr[1] \"archivos\"\n",
	        true, false },
	{ "context", "msgid \"\"\n"
	             "msgstr \"X-Language: es\\n\"\n"
	             "\n"
	             "msgctxt \"menu\"\n"
	             "msgid \"Open\"\n"
	             "msgstr \"Abrir\"\n",
	        true, false },
	{ "escaped_backslash_at_end", "msgid \"\"\n"
	                              "msgstr \"X-Language: es\\n\"\n"
	                              "\n"
	                              "msgid \"path\\\\\"\n"
	                              "msgstr \"ruta\\\\\"\n",
	        true, false },
	{ "no_header", "msgid \"Cat\"\n"
	               "msgstr \"Kot\"\n",
	        false, false },
	// broken files (msgfmt also wants a header)
	{ "two_ids", "msgid \"\"\n"
	             "msgstr \"X-Language: es\\n\"\n"
	             "msgid \"a\"\n"
	             "msgid \"b\"\n"
	             "msgstr \"c\"\n",
	        false, false },
	{ "text_without_id", "msgstr \"x\"\n", false, false },
	{ "unclosed_quote", "msgid \"\"\n"
	                    "msgstr \"X-Language: es\\n\"\n"
	                    "msgid \"open\n"
	                    "msgstr \"x\"\n",
	        false, false },
	{ "id_cut_short", "msgid \"\"\n"
	                  "msgstr \"X-Language: es\\n\"\n"
	                  "msgid \"last\"\n",
	        false, false },
	{ "bare_word", "msgid \"\"\n"
	               "msgstr \"X-Language: es\\n\"\n"
	               "hello\n",
	        false, false },
};

// Works in two passes: the first writes every fixture, checks it with msgfmt and collects the
// loadable paths, so that Python starts only once; the second loads each file and cuts its section
// out of that single output.
TEST(TranslationLoaderPO, FixturesAgreeWithMsgfmtAndPolib) {
	TempFolder tmp;
	// The script's path is listed before the script exists. It is written after the loop, ahead of
	// the run that needs it.
	std::vector<std::string> loadable = { "/usr/bin/python3", tmp.at("polib_reader.py") };
	for (const PoFixture &f : fixtures) {
		tmp.write(std::string(f.name) + ".po", f.text);
		std::string check = run({ "msgfmt", "--check", "-o", "/dev/null", tmp.at(std::string(f.name) + ".po") }, false);
		// rfind picks the line run() appended, even if the output before it contained the same
		// word.
		EXPECT_EQ(check.substr(check.rfind("exit ")), f.valid_po ? "exit 0\n" : "exit 1\n") << f.name;
		if (f.loads)
			loadable.push_back(tmp.at(std::string(f.name) + ".po"));
	}
	tmp.write("polib_reader.py", polib_reader);
	// Errors are merged here so that a Python traceback shows up in the assertion message below.
	std::string peer = run(loadable, true);
	ASSERT_NE(peer.find("exit 0\n"), std::string::npos) << peer;

	for (const PoFixture &f : fixtures) {
		SCOPED_TRACE(f.name);
		ReportCapture capture;
		// Starts at a value neither branch expects, so the checks below fail if load() leaves it
		// untouched.
		Error err = ERR_BUG;
		RES res = ResourceLoader::load(tmp.str(std::string(f.name) + ".po"), "", true, &err);
		if (!f.loads) {
			EXPECT_TRUE(res.is_null());
			EXPECT_EQ(err, ERR_FILE_CORRUPT);
			EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Method/Function Failed, returning: RES()")); // the loader's, then the registry's
			continue;
		}
		Ref<Translation> translation = res;
		// An assertion rather than an expectation, since describe() dereferences the translation.
		ASSERT_TRUE(translation.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_TRUE(capture.empty());

		std::string marker = "file " + tmp.at(std::string(f.name) + ".po") + "\n";
		size_t start = peer.find(marker);
		ASSERT_NE(start, std::string::npos);
		start += marker.size();
		// The section ends at the next "file " or, for the last fixture, at the exit line. A
		// search that finds nothing gives npos, the largest size_t, so min picks the other one.
		// Hex lines can't contain either word.
		size_t end = std::min(peer.find("file ", start), peer.find("exit ", start));
		std::vector<std::string> expected;
		for (size_t p = start; p < end;) {
			size_t nl = peer.find('\n', p);
			expected.push_back(peer.substr(p, nl - p));
			p = nl + 1;
		}
		EXPECT_EQ(describe(translation), expected);
	}
}

// Spells out the expected messages by hand, so a misreading that the loader and polib shared would
// still be caught. In "typical" the fuzzy entry counts and the obsolete one doesn't.
TEST(TranslationLoaderPO, WhatTheFixturesHold) {
	TempFolder tmp;
	const struct {
		const char *name;
		std::vector<std::string> messages; // id, text, id, text...
		const char *locale;
	} cases[] = {
		{ "typical", { "Goodbye", "Adiós", "Hello", "Hola" }, "es" },
		{ "poedit", { "A long text", "Ein langer Text", "Line\nbreak \"quoted\"\ttab", "Zeile\nUmbruch \"zitiert\"\tTab" }, "de_DE" },
		{ "no_final_line_feed", { "Yes", "Oui" }, "fr" },
		{ "crlf_and_blank_header_lines", { "Spaced", "Espaçado", "Untranslated", "" }, "pt_BR" },
		{ "no_x_language", { "Cat", "Kot" }, "en" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		for (const PoFixture &f : fixtures) {
			// A case name that matches no fixture writes nothing, and the load below then finds no
			// file.
			if (std::string(f.name) == c.name)
				tmp.write(std::string(f.name) + ".po", f.text);
		}
		Ref<Translation> t = ResourceLoader::load(tmp.str(std::string(c.name) + ".po"), "Translation", true);
		ASSERT_TRUE(t.is_valid());
		EXPECT_EQ(narrow(t->get_locale()), c.locale);
		// Messages alternate id and text, so four strings mean two messages. An untranslated id
		// counts too, with an empty text.
		EXPECT_EQ(t->get_message_count(), int(c.messages.size() / 2));
		// The id is decoded from UTF-8 for the lookup, and narrow() turns the answer back into
		// UTF-8 for comparison.
		for (size_t i = 0; i < c.messages.size(); i += 2)
			EXPECT_EQ(narrow(t->get_message(String::utf8(c.messages[i].c_str()))), c.messages[i + 1]);
	}
}

TEST(TranslationLoaderPO, FilesTypesAndDirectReads) {
	TranslationLoaderPO loader;
	EXPECT_TRUE(loader.handles_type("Translation"));
	EXPECT_FALSE(loader.handles_type("Resource"));
	// The extension matches in any case, but has to match whole: "pot" gives an empty type.
	EXPECT_EQ(narrow(loader.get_resource_type("res://a.PO")), "Translation");
	EXPECT_EQ(narrow(loader.get_resource_type("res://a.pot")), "");
	EXPECT_TRUE(loader.recognize("Po"));

	TempFolder tmp;
	ReportCapture capture;
	// Starts at OK, so the error below has to come from the loader.
	Error err = OK;
	EXPECT_TRUE(loader.load(tmp.str("missing.po"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !f ' is true. returned: RES()" }));

	// load_translation takes over the file and closes it, loaded or not.
	tmp.write("empty.po", "");
	FileAccess *f = FileAccess::open(tmp.str("empty.po"), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	// Drops the report of the missing file, so that the next check sees only what the empty file
	// causes.
	capture.clear();
	// The file must not be closed or used here afterwards, since the call has taken it over.
	EXPECT_TRUE(TranslationLoaderPO::load_translation(f, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: RES()" }));

	// A file from outside the project is plain data: it loads the same.
	tmp.make_dir("user");
	tmp.write("user/fr.po", fixtures[2].text);
	DataDirOverride data_dir(tmp.str("user"));
	Ref<Translation> t = ResourceLoader::load("user://fr.po", "", true);
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(narrow(t->get_locale()), "fr");
}

} // namespace
