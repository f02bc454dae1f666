/* Compiled token files: the writer's bytes for small sources, a round trip of
 * whole scripts, the buffer's accessors, and the reader against a table of
 * hostile files built by kxsc_cases.py. Each file is read from a heap block
 * of exactly its size, so a read past its end is caught by the sanitizer. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>

#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef KXTokenizer K;

std::vector<uint8_t> bytes_of(const Vector<uint8_t> &p_vector) {
	return std::vector<uint8_t>(p_vector.ptr(), p_vector.ptr() + p_vector.size());
}

std::vector<uint8_t> masked(std::initializer_list<uint8_t> p_plain) {
	std::vector<uint8_t> out;
	for (uint8_t b : p_plain)
		out.push_back(b ^ KXTokenizerBuffer::IDENTIFIER_MASK);
	return out;
}

void append(std::vector<uint8_t> &r_to, const std::vector<uint8_t> &p_from) {
	r_to.insert(r_to.end(), p_from.begin(), p_from.end());
}

/* Loads bytes from a block of exactly their size. */
Error load_exact(KXTokenizerBuffer &r_buffer, const std::vector<uint8_t> &p_bytes) {
	uint8_t *block = (uint8_t *)malloc(p_bytes.size() ? p_bytes.size() : 1);
	if (!p_bytes.empty())
		memcpy(block, p_bytes.data(), p_bytes.size());
	Error err = r_buffer.set_code_buffer(block, (int)p_bytes.size());
	free(block);
	return err;
}

std::vector<TokenRow> with_column_zero(std::vector<TokenRow> p_rows) {
	for (TokenRow &r : p_rows)
		r.column = 0;
	return p_rows;
}

TEST(KXTokenBuffer, WritesTheSmallestFile) {
	Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string("var a = 1\n");
	std::vector<uint8_t> want = {
		'K', 'X', 'S', 'C', 0x0B, 0, 0, 0, // magic, version 11
		1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, // the counts
		4, 0, 0, 0 // "a", NUL and two padding NULs, masked
	};
	append(want, masked({ 'a', 0, 0, 0 }));
	append(want, { 2, 0, 0, 0, 1, 0, 0, 0 }); // INT 1
	append(want, { 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0 }); // the line map
	append(want, { 0x3B, 0x01, 0x17, 0x02, 0x51, 0x54 }); // the tokens
	ASSERT_EQ(want.size(), 62u);
	EXPECT_EQ(bytes_of(file), want);
}

TEST(KXTokenBuffer, AStreamMustEndWithTheEndToken) {
	// A stream ending on a line break would hold every reader at it: the
	// buffer stops advancing at its last token.
	std::vector<uint8_t> file = bytes_of(KXTokenizerBuffer::parse_code_string("var a = 1\n"));
	ASSERT_EQ(file.back(), (uint8_t)K::TK_EOF);
	file.back() = (uint8_t)K::TK_NEWLINE;
	KXTokenizerBuffer buffer;
	ReportCapture reports;
	EXPECT_EQ(load_exact(buffer, file), ERR_INVALID_DATA);
	EXPECT_FALSE(reports.empty());
	EXPECT_EQ(buffer.get_token(), K::TK_EOF);
}

TEST(KXTokenBuffer, IdentifierRecordsAndTokenForms) {
	struct NameCase {
		const char *name;
		std::vector<uint8_t> record; // L then the masked bytes
	};
	std::vector<NameCase> names = {
		{ "ab", { 4, 0, 0, 0 } }, // 2 bytes: L 4, one padding byte
		{ "abc", { 4, 0, 0, 0 } }, // 3 bytes: L 4, no padding
		{ "abcd", { 8, 0, 0, 0 } }, // 4 bytes: L 8, three padding bytes
	};
	append(names[0].record, masked({ 'a', 'b', 0, 0 }));
	append(names[1].record, masked({ 'a', 'b', 'c', 0 }));
	append(names[2].record, masked({ 'a', 'b', 'c', 'd', 0, 0, 0, 0 }));
	for (const NameCase &c : names) {
		std::vector<uint8_t> file = bytes_of(KXTokenizerBuffer::parse_code_string(String::utf8(c.name)));
		ASSERT_GE(file.size(), 24 + c.record.size()) << c.name;
		EXPECT_EQ(std::vector<uint8_t>(file.begin() + 24, file.begin() + 24 + c.record.size()), c.record) << c.name;
	}

	// A newline of indentation 2 is a four-byte token: kind 81 with bit 7, payload 2.
	std::vector<uint8_t> file = bytes_of(KXTokenizerBuffer::parse_code_string("\n  x"));
	const std::vector<uint8_t> tail = { 0xD1, 0x02, 0x00, 0x00, 0x01, 0x54 };
	ASSERT_GE(file.size(), tail.size());
	EXPECT_EQ(std::vector<uint8_t>(file.end() - tail.size(), file.end()), tail);
}

TEST(KXTokenBuffer, PoolsNamesAndConstants) {
	struct PoolCase {
		const char *source;
		int identifiers;
		int constants;
	};
	const PoolCase cases[] = {
		{ "x x x x x x x x x x", 1, 0 },
		{ "1 1.0", 0, 2 }, // INT and REAL differ
		{ "'s' \"s\" \"\"\"s\"\"\"", 0, 1 }, // equal strings are one
		{ "1 1 2 true true null null", 0, 4 },
		{ "@'a' 'a'", 0, 2 }, // a node path is no string
		{ "a b a c b", 3, 0 },
	};
	for (const PoolCase &c : cases) {
		std::vector<uint8_t> file = bytes_of(KXTokenizerBuffer::parse_code_string(c.source));
		ASSERT_GE(file.size(), 24u) << c.source;
		EXPECT_EQ(file[8], c.identifiers) << c.source;
		EXPECT_EQ(file[12], c.constants) << c.source;
	}
}

TEST(KXTokenBuffer, RefusesWhatTheFormatCannotHold) {
	const char *sources[] = {
		"var a = 'open", // a scanning error
		"a $", // another
	};
	for (const char *source : sources) {
		ReportCapture reports;
		EXPECT_EQ(KXTokenizerBuffer::parse_code_string(source).size(), 0) << source;
		EXPECT_FALSE(reports.empty()) << source;
	}
	{
		ReportCapture reports;
		EXPECT_EQ(KXTokenizerBuffer::parse_code_string(String(L"a \uffff")).size(), 0) << "a completion cursor";
		EXPECT_FALSE(reports.empty());
	}
	// An indentation beyond the 24 bits of a payload.
	String deep("\n");
	String spaces;
	spaces.resize((1 << 24) + 1);
	for (int i = 0; i < (1 << 24); i++)
		spaces[i] = ' ';
	spaces[1 << 24] = 0;
	ReportCapture reports;
	EXPECT_EQ(KXTokenizerBuffer::parse_code_string(deep + spaces + "x").size(), 0);
	EXPECT_FALSE(reports.empty());
}

std::vector<String> corpus_scripts() {
	std::vector<String> scripts;
	std::string dir = kx_test_script("scripts");
	DIR *d = opendir(dir.c_str());
	if (!d)
		return scripts;
	while (dirent *e = readdir(d)) {
		std::string name = e->d_name;
		if (name.size() < 4 || name.substr(name.size() - 3) != ".kx")
			continue;
		std::ifstream in(dir + "/" + name, std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		scripts.push_back(String::utf8(ss.str().c_str()));
	}
	closedir(d);
	return scripts;
}

TEST(KXTokenBuffer, RoundTripOfScripts) {
	std::vector<String> scripts = corpus_scripts();
	ASSERT_GE(scripts.size(), 3u) << "the scripts of the test folder";
	scripts.push_back("");
	scripts.push_back("var a = 1\n");
	scripts.push_back("a\n\n\n  b # end");
	for (const String &source : scripts) {
		std::vector<TokenRow> text_rows = scan_text(source);
		ASSERT_EQ(text_rows.back().kind, K::TK_EOF) << utf8_text(source);

		Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string(source);
		ASSERT_GT(file.size(), 0);
		KXTokenizerBuffer buffer;
		ReportCapture reports;
		ASSERT_EQ(load_exact(buffer, bytes_of(file)), OK);
		EXPECT_EQ(walk_tokens(buffer), with_column_zero(text_rows)) << utf8_text(source);
		EXPECT_TRUE(reports.empty());
	}
}

/* The position of a token does not depend on the order it is asked in: the
 * reader starts from the entry it found last, so lines asked in order,
 * backwards, with offsets and after long jumps must all be the scanner's. */
TEST(KXTokenBuffer, PositionsInAnyOrderOfQueries) {
	std::string source;
	for (int i = 0; i < 400; i++) {
		switch (i % 5) {
			case 0: source += "func f" + std::to_string(i) + "(a, b):\n"; break;
			case 1: source += "\tvar x = a + b * " + std::to_string(i) + " - (a / 2) + [1, 2, 3][0]\n"; break;
			case 2: source += "\n\n# a comment\n"; break;
			case 3: source += "\tif x: return x\n"; break;
			default: source += "\treturn b\n"; break;
		}
	}
	Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string(String::utf8(source.c_str()));
	ASSERT_GT(file.size(), 0);

	const std::vector<TokenRow> positions = with_column_zero(scan_text(String::utf8(source.c_str())));
	const int count = (int)positions.size();
	ASSERT_GT(count, 3000);
	EXPECT_GT(positions.back().line, 500);

	KXTokenizerBuffer buffer;
	ASSERT_EQ(load_exact(buffer, bytes_of(file)), OK);
	ReportCapture reports;
	int at = 0;
	uint32_t seed = 12345;
	for (int query = 0; query < 20000; query++) {
		seed = seed * 1103515245u + 12345u;
		const int kind = (seed >> 16) % 4;
		// Steps of one, short hops both ways and jumps across the file.
		int target = kind == 0 ? at + 1 : kind == 1 ? at - 1 - (int)((seed >> 8) % 12)
		        : kind == 2                         ? at + (int)((seed >> 8) % 40)
		                                            : (int)((seed >> 4) % (uint32_t)count);
		target = CLAMP(target, 0, count - 1);
		buffer.advance(target - at);
		at = target;
		for (int offset = -4; offset <= 4; offset++) {
			if (at + offset < 0 || at + offset >= count)
				continue;
			ASSERT_EQ(buffer.get_token_line(offset), positions[at + offset].line) << at << " " << offset;
			ASSERT_EQ(buffer.get_token_column(offset), positions[at + offset].column) << at << " " << offset;
		}
	}
	EXPECT_TRUE(reports.empty());
}

TEST(KXTokenBuffer, Accessors) {
	KXTokenizerBuffer buffer;
	ASSERT_EQ(load_exact(buffer, bytes_of(KXTokenizerBuffer::parse_code_string("a = sin\n\tint 'x'\n"))), OK);
	// a = sin NEWLINE(1) int 'x' NEWLINE(0) EOF
	EXPECT_EQ(buffer.get_token(), K::TK_IDENTIFIER);
	EXPECT_EQ(buffer.get_token(2), K::TK_BUILT_IN_FUNC);
	EXPECT_EQ(buffer.get_token_built_in_func(2), KXFunctions::FUNC_SIN);
	EXPECT_EQ(buffer.get_token_line_indent(3), 1);
	EXPECT_EQ(buffer.get_token_type(4), Variant::INT);
	EXPECT_EQ(utf8_text(buffer.get_token_constant(5)), "x");
	EXPECT_EQ(buffer.get_token_line(2), 1);
	EXPECT_EQ(buffer.get_token_line(3), 2);
	EXPECT_EQ(buffer.get_token_line(6), 3);
	EXPECT_EQ(buffer.get_token_line(-5), 1); // below every entry: the first one
	EXPECT_EQ(buffer.get_token_column(4), 0);
	EXPECT_EQ(buffer.get_token(7), K::TK_EOF);
	EXPECT_EQ(buffer.get_token(8), K::TK_EOF); // past the stream, no report
	EXPECT_EQ(buffer.get_token(-1), K::TK_EOF);

	buffer.advance(7);
	EXPECT_EQ(buffer.get_token(), K::TK_EOF);
	buffer.advance(-7); // backwards is allowed
	EXPECT_EQ(buffer.get_token(), K::TK_IDENTIFIER);

	struct Misuse {
		const char *name;
		std::function<bool()> call;
		const char *report;
	};
	const std::vector<Misuse> rows = {
		{ "identifier past the end", [&] { return buffer.get_token_identifier(20) == StringName(); }, "Index offset out of size (tokens.size())." },
		{ "constant past the end", [&] { return buffer.get_token_constant(-1).get_type() == Variant::NIL; }, "Index offset out of size (tokens.size())." },
		{ "function past the end", [&] { return buffer.get_token_built_in_func(8) == KXFunctions::FUNC_MAX; }, "Index offset out of size (tokens.size())." },
		{ "type past the end", [&] { return buffer.get_token_type(8) == Variant::NIL; }, "Index offset out of size (tokens.size())." },
		{ "indent past the end", [&] { return buffer.get_token_line_indent(8) == 0; }, "Index offset out of size (tokens.size())." },
		{ "error", [&] { return buffer.get_token_error() == String(); }, "Method/Function Failed, returning: String()" },
		{ "advance past the end", [&] { buffer.advance(8); return buffer.get_token() == K::TK_IDENTIFIER; }, "Index p_amount+token out of size (tokens.size())." },
		{ "advance before the start", [&] { buffer.advance(-1); return buffer.get_token() == K::TK_IDENTIFIER; }, "Index p_amount+token out of size (tokens.size())." },
		{ "advance far", [&] { buffer.advance(INT32_MAX); return buffer.get_token() == K::TK_IDENTIFIER; }, "Index p_amount+token out of size (tokens.size())." },
	};
	for (const Misuse &m : rows) {
		ReportCapture reports;
		EXPECT_TRUE(m.call()) << m.name;
		ASSERT_EQ(reports.count(), 1u) << m.name;
		EXPECT_EQ(reports.last().error, m.report) << m.name;
	}

	// An empty buffer: EOF everywhere, no line.
	KXTokenizerBuffer empty;
	EXPECT_EQ(empty.get_token(), K::TK_EOF);
	EXPECT_EQ(empty.get_token_line(), -1);
	EXPECT_EQ(empty.get_token_column(), -1);
}

struct FileCase {
	std::string name;
	bool ok;
	std::vector<uint8_t> bytes;
};

std::vector<FileCase> hostile_cases(std::string &r_output) {
	std::vector<FileCase> cases;
	if (run_python(kx_test_script("kxsc_cases.py"), "", r_output) != 0)
		return cases;
	std::istringstream lines(r_output);
	std::string line;
	while (std::getline(lines, line)) {
		size_t t1 = line.find('\t');
		size_t t2 = line.find('\t', t1 + 1);
		if (t1 == std::string::npos || t2 == std::string::npos)
			continue;
		FileCase c;
		c.name = line.substr(0, t1);
		c.ok = line.substr(t1 + 1, t2 - t1 - 1) == "ok";
		std::string hex = line.substr(t2 + 1);
		for (size_t i = 0; i + 1 < hex.size(); i += 2)
			c.bytes.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
		cases.push_back(c);
	}
	return cases;
}

TEST(KXTokenBuffer, HostileFiles) {
	std::string output;
	std::vector<FileCase> cases = hostile_cases(output);
	ASSERT_GT(cases.size(), 100u) << output;

	for (const FileCase &c : cases) {
		KXTokenizerBuffer buffer;
		ReportCapture reports;
		Error err = load_exact(buffer, c.bytes);
		if (c.ok) {
			EXPECT_EQ(err, OK) << c.name;
			EXPECT_TRUE(reports.empty()) << c.name << ": " << (reports.empty() ? "" : reports.last().error);
		} else {
			EXPECT_EQ(err, ERR_INVALID_DATA) << c.name;
			EXPECT_FALSE(reports.empty()) << c.name; // every refusal says why
			// Nothing half-read is left behind.
			EXPECT_EQ(buffer.get_token(), K::TK_EOF) << c.name;
			EXPECT_EQ(buffer.get_token_line(), -1) << c.name;
		}
		// Every accessor at every index of what was read stays inside it.
		for (int i = -2; i < 14; i++) {
			ReportCapture quiet;
			walk_tokens(buffer, 1);
			buffer.get_token_identifier(i);
			buffer.get_token_constant(i);
			buffer.get_token_line(i);
		}
	}
}

TEST(KXTokenBuffer, ReadsTheBaseFileOfTheTable) {
	std::string output;
	std::vector<FileCase> cases = hostile_cases(output);
	auto find = [&](const char *p_name) -> const FileCase * {
		for (const FileCase &c : cases)
			if (c.name == p_name)
				return &c;
		return nullptr;
	};
	const FileCase *base = find("base");
	ASSERT_NE(base, nullptr) << output;
	KXTokenizerBuffer buffer;
	ASSERT_EQ(load_exact(buffer, base->bytes), OK);
	std::vector<TokenRow> want = {
		{ K::TK_KW_VAR, "", 1, 0 },
		{ K::TK_IDENTIFIER, "a", 1, 0 },
		{ K::TK_OP_ASSIGN, "", 1, 0 },
		{ K::TK_CONSTANT, "int 1", 1, 0 },
		{ K::TK_NEWLINE, "2", 2, 0 },
		{ K::TK_IDENTIFIER, "bc", 2, 0 },
		{ K::TK_CONSTANT, "String text", 2, 0 },
		{ K::TK_BUILT_IN_TYPE, "28", 2, 0 },
		{ K::TK_BUILT_IN_FUNC, "65", 2, 0 },
		{ K::TK_EOF, "", 2, 0 },
	};
	EXPECT_EQ(walk_tokens(buffer), want);

	// Line entries out of order are sorted; of two for one index, the later holds.
	const FileCase *unsorted = find("unsorted line map");
	const FileCase *repeated = find("repeated line index");
	ASSERT_NE(unsorted, nullptr);
	ASSERT_NE(repeated, nullptr);
	KXTokenizerBuffer u;
	ASSERT_EQ(load_exact(u, unsorted->bytes), OK);
	EXPECT_EQ(u.get_token_line(0), 1);
	EXPECT_EQ(u.get_token_line(5), 2);
	KXTokenizerBuffer r;
	ASSERT_EQ(load_exact(r, repeated->bytes), OK);
	EXPECT_EQ(r.get_token_line(3), 1);
	EXPECT_EQ(r.get_token_line(4), 7);
}

} // namespace
