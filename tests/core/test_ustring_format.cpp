// String formatting and text utilities: byte sizes with their units and
// decimals, word wrapping at blanks, titles and snake case from identifiers,
// padding, character-pair similarity and user-interface translation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "core/translation.h"
#include "core/ustring.h"

namespace {

std::string str(const String &p_s) {
	return p_s.utf8().get_data();
}

} // namespace

TEST(StringFormat, HumanizeSize) {
	struct Row {
		uint64_t size;
		const char *text;
	};
	const Row rows[] = {
		{ 0, "0 Bytes" },
		{ 1, "1 Bytes" },
		{ 1024, "1024 Bytes" },
		{ 1025, "1 KB" }, // two decimals asked for, both zero
		{ 1536, "1.5 KB" },
		{ 1100, "1.07 KB" },
		{ 102400, "100 KB" },
		{ 153600, "150 KB" },
		{ 1048575, "1024 KB" },
		{ 1048576, "1024 KB" }, // 1024 times the divisor is not exceeded
		{ 1048577, "1 MB" },
		{ 2097152, "2 MB" },
		{ 1ull << 30, "1024 MB" },
		{ (1ull << 30) + 1, "1 GB" },
		{ 3ull << 30, "3 GB" },
		{ 5ull << 40, "5 TB" },
		{ (5ull << 50) + 1, "5 PB" },
		{ (1ull << 60) + 1, "1 HB" },
		{ UINT64_MAX, "16 HB" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String::humanize_size((size_t)r.size)), r.text) << r.size;
}

TEST(StringFormat, WordWrap) {
	struct Row {
		const char *text;
		int width;
		const char *wrapped;
	};
	const Row rows[] = {
		{ "hello world again", 6, "hello\nworld\nagain" },
		{ "hello world again", 5, "hello \nworld \nagain" },
		{ "abcdefghij", 3, "abcd\nefgh\nij" }, // no blank: width + 1 characters
		{ "ab\ncd ef", 10, "ab\ncd ef" },
		{ "a\n\nb", 10, "a\n\nb" },
		{ "one two three four", 9, "one two\nthree\nfour" },
		{ "tab\tsep words", 5, "tab\nsep\nwords" },
		{ "", 5, "" },
		{ "short", 80, "short" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.text).word_wrap(r.width)), r.wrapped) << r.text << " / " << r.width;
}

TEST(StringFormat, Capitalize) {
	struct Row {
		String text;
		String title;
	};
	const Row rows[] = {
		{ "snake_case_name", "Snake Case Name" },
		{ "ALL_CAPS", "All Caps" },
		{ "_private", " Private" },
		{ "a__b", "A B" },
		{ "trailing_", "Trailing" },
		{ "two  spaces", "Two Spaces" },
		{ "x", "X" },
		{ "", "" },
		{ "_", "" },
		{ String::utf8("\xC3\xA9t\xC3\xA9_long"), String::utf8("\xC3\x89t\xC3\xA9 Long") },
	};
	for (const Row &r : rows)
		EXPECT_TRUE(r.text.capitalize() == r.title) << str(r.text) << " gave " << str(r.text.capitalize());
}

TEST(StringFormat, CamelCaseToUnderscore) {
	struct Row {
		const char *text;
		const char *kept;
		const char *lowered;
	};
	const Row rows[] = {
		{ "CamelCaseString", "Camel_Case_String", "camel_case_string" },
		{ "HTTPRequest", "HTTP_Request", "http_request" },
		{ "Vector2D", "Vector2_D", "vector2_d" },
		{ "camelCase", "camel_Case", "camel_case" },
		{ "ABc", "ABc", "abc" },
		{ "ABcd", "A_Bcd", "a_bcd" },
		{ "ABC", "ABC", "abc" },
		{ "A", "A", "a" },
		{ "", "", "" },
		{ "already_snake", "already_snake", "already_snake" },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(str(String(r.text).camelcase_to_underscore(false)), r.kept) << r.text;
		EXPECT_EQ(str(String(r.text).camelcase_to_underscore(true)), r.lowered) << r.text;
	}
}

TEST(StringFormat, Padding) {
	EXPECT_EQ(str(String("7").lpad(3)), "  7");
	EXPECT_EQ(str(String("7").rpad(3)), "7  ");
	EXPECT_EQ(str(String("7").lpad(3, "0")), "007");
	EXPECT_EQ(str(String("long").lpad(2)), "long");
	EXPECT_EQ(str(String("ab").rpad(4, "xy")), "abxyxy"); // once per missing character
	EXPECT_EQ(str(String("").lpad(2, "-")), "--");
	EXPECT_EQ(str(String("a").lpad(5, "")), "a");
}

TEST(StringFormat, Bigrams) {
	Vector<String> pairs = String("night").bigrams();
	std::vector<std::string> got;
	for (int i = 0; i < pairs.size(); i++)
		got.push_back(str(pairs[i]));
	EXPECT_EQ(got, (std::vector<std::string>{ "ni", "ig", "gh", "ht" }));
	EXPECT_EQ(String("a").bigrams().size(), 0);
	EXPECT_EQ(String("").bigrams().size(), 0);
	EXPECT_EQ(String("ab").bigrams().size(), 1);
}

TEST(StringFormat, Similarity) {
	struct Row {
		const char *a;
		const char *b;
		float score;
	};
	const Row rows[] = {
		{ "night", "nacht", 0.25f },
		{ "same", "same", 1.0f },
		{ "", "", 1.0f },
		{ "a", "abc", 0.0f },
		{ "abc", "a", 0.0f },
		{ "a", "b", 0.0f },
		{ "aaaa", "aa", 1.5f }, // pairs of the other text are not used up
		{ "abcd", "xyz", 0.0f },
		{ "ab", "ba", 0.0f },
	};
	for (const Row &r : rows)
		EXPECT_FLOAT_EQ(String(r.a).similarity(r.b), r.score) << r.a << " ~ " << r.b;
}

TEST(StringFormat, TranslationOfInterfaceTexts) {
	ASSERT_EQ(TranslationServer::get_singleton(), nullptr);
	EXPECT_EQ(str(RTR("Open File")), "Open File");
	EXPECT_EQ(str(RTR("")), "");

	TranslationServer *ts = memnew(TranslationServer);
	EXPECT_EQ(TranslationServer::get_singleton(), ts);
	// Nothing loaded: the key comes back through both lookups.
	EXPECT_EQ(str(RTR("Open File")), "Open File");
	EXPECT_EQ(str(ts->translate(StringName("Quit"))), "Quit");
	EXPECT_EQ(str(ts->tool_translate(StringName("Quit"))), "Quit");
	memdelete(ts);
	EXPECT_EQ(TranslationServer::get_singleton(), nullptr);
}
