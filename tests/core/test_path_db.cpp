// NodePath: parsing and printing, equality and hashing, simplification, the
// period prefix and relative paths, with their reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash_map.h"
#include "core/path_db.h"
#include "tests/support/report_capture.h"

namespace {

// Feeds texts and name vectors to NodePath and compares its parts, printed form, hashes and
// reports with fixed expectations, mostly row by row from tables. The small converters turn engine
// strings into std::string, so that gtest can compare them and show them on failure. A
// ReportCapture gathers the error reports made while it stands, and the tests compare them as
// whole texts in order, so one report too many fails as surely as a missing one. Other tests
// follow data shared between copies through edits.
std::vector<std::string> texts(const Vector<StringName> &p_names) {
	std::vector<std::string> out;
	for (int i = 0; i < p_names.size(); i++)
		out.push_back(String(p_names[i]).utf8().get_data());
	return out;
}

// Uses NodePath's own conversion to String, so each test that compares printed text also checks
// that conversion.
std::string printed(const NodePath &p_path) {
	return String(p_path).utf8().get_data();
}

Vector<StringName> names_of(const std::vector<const char *> &p_texts) {
	Vector<StringName> out;
	for (const char *t : p_texts)
		out.push_back(StringName(t));
	return out;
}

} // namespace

TEST(NodePath, ParsesNamesSubnamesAndProperty) {
	struct Row {
		const char *text;
		bool empty;
		bool absolute;
		std::vector<std::string> names;
		std::vector<std::string> subnames;
		const char *property;
		const char *printed;
	};
	// Empty pieces between slashes add no name. After the names, the last colon piece is the
	// property and those before it are subnames: "a:b:c" gives name a, subname b, property c. A
	// trailing colon leaves the property empty, so in "a:b:" the b is a subname.
	const Row rows[] = {
		{ "", true, false, {}, {}, "", "" },
		{ "/", false, true, {}, {}, "", "/" },
		{ "/root/Level/Player", false, true, { "root", "Level", "Player" }, {}, "", "/root/Level/Player" },
		{ "../Sprite", false, false, { "..", "Sprite" }, {}, "", "../Sprite" },
		{ "Body:shape:extents", false, false, { "Body" }, { "shape" }, "extents", "Body:shape:extents" },
		{ "Light:energy", false, false, { "Light" }, {}, "energy", "Light:energy" },
		{ "a//b/", false, false, { "a", "b" }, {}, "", "a/b" },
		{ "//a", false, true, { "a" }, {}, "", "/a" },
		{ "/a/", false, true, { "a" }, {}, "", "/a" },
		{ ":", true, false, {}, {}, "", "" },
		{ ":x", false, false, {}, {}, "x", ":x" },
		{ "/:x", false, true, {}, {}, "x", "/:x" },
		{ ":a:", true, false, {}, {}, "", "" }, // a subname alone makes no path
		{ "a:b:c", false, false, { "a" }, { "b" }, "c", "a:b:c" },
		{ "a:b", false, false, { "a" }, {}, "b", "a:b" },
		{ "a:b:", false, false, { "a" }, { "b" }, "", "a:b" },
		{ "a/b:c/d:e", false, false, { "a", "b" }, { "c/d" }, "e", "a/b:c/d:e" },
	};
	for (const Row &row : rows) {
		// A new capture for each row keeps one row's report from being blamed on the next.
		ReportCapture capture;
		NodePath np{ String(row.text) };
		EXPECT_TRUE(capture.empty()) << row.text;
		EXPECT_EQ(np.is_empty(), row.empty) << row.text;
		EXPECT_EQ(np.is_absolute(), row.absolute) << row.text;
		EXPECT_EQ(texts(np.get_names()), row.names) << row.text;
		EXPECT_EQ(texts(np.get_subnames()), row.subnames) << row.text;
		EXPECT_EQ(np.get_name_count(), (int)row.names.size());
		EXPECT_EQ(np.get_subname_count(), (int)row.subnames.size());
		EXPECT_TRUE(np.get_property() == row.property) << row.text;
		EXPECT_EQ(printed(np), row.printed) << row.text;
		for (size_t i = 0; i < row.names.size(); i++)
			EXPECT_TRUE(np.get_name(i) == row.names[i].c_str());
	}
}

TEST(NodePath, EmptySubnameFailsTheWholePath) {
	// Each text has an empty piece that another colon follows. An empty piece at the very end is
	// accepted, as "a:b:" in the table above shows.
	const char *rows[] = { "a::b", "::", "a:b::c", "/x/y::" };
	for (const char *text : rows) {
		ReportCapture capture;
		// The braces matter: with parentheses this line would declare a function np that takes a
		// String called text.
		NodePath np{ String(text) };
		EXPECT_TRUE(np.is_empty()) << text;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." })) << text;
		EXPECT_EQ(capture.last().function, "NodePath");
		EXPECT_EQ(capture.last().file, "core/path_db.cpp");
	}
}

TEST(NodePath, TextWithNulKeepsTheNamesThatFit) {
	String text("ab_cd/ef");
	text.set(2, 0); // "ab\0cd/ef": counted as two names, scanned as three
	ReportCapture capture;
	NodePath np(text);
	// "ab" and "cd" fill the two counted slots; "ef" finds none and causes the single report,
	// while the names already stored stay.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index slice out of size (data->path.size())." }));
	EXPECT_EQ(texts(np.get_names()), std::vector<std::string>({ "ab", "cd" }));
}

TEST(NodePath, BuiltFromNameVectors) {
	// Without names the constructor drops both the absolute flag and the property. Parsing
	// differs: ":x" has no names either, yet keeps its property and is not empty.
	NodePath none(Vector<StringName>(), true, "prop");
	EXPECT_TRUE(none.is_empty());
	EXPECT_FALSE(none.is_absolute());
	NodePath none_sub(Vector<StringName>(), names_of({ "s" }), true, "prop");
	EXPECT_TRUE(none_sub.is_empty());

	NodePath np(names_of({ "a", "b" }), names_of({ "s", "t" }), true, "p");
	EXPECT_EQ(printed(np), "/a/b:s:t:p");
	EXPECT_TRUE(np == NodePath(String("/a/b:s:t:p")));
	NodePath no_prop(names_of({ "a" }), false, "");
	EXPECT_FALSE(no_prop.get_property());
	EXPECT_EQ(printed(no_prop), "a");

	// A subname without a property prints as a property, and parses back as one.
	NodePath sub_only(names_of({ "a" }), names_of({ "b" }), false, "");
	EXPECT_EQ(printed(sub_only), "a:b");
	// Equality goes by the parts and not by the printed text: b is a subname here but the property
	// in the parsed path.
	EXPECT_FALSE(sub_only == NodePath(String("a:b")));
}

TEST(NodePath, EqualityAndHash) {
	struct Row {
		const char *a;
		const char *b;
		bool equal;
		bool same_hash;
	};
	const Row rows[] = {
		{ "a/b:c", "a/b:c", true, true },
		{ "", "", true, true },
		{ "/a", "a", false, false },
		{ "a/b", "b/a", false, true }, // XOR does not see the order
		{ "a/a", "b/b", false, true }, // and cancels pairs
		{ "a:x", "a:y", false, false },
		{ "a:s:x", "a:x", false, false },
		{ "a", "", false, false },
		{ "a/b", "a/b/c", false, false },
	};
	for (const Row &row : rows) {
		NodePath a{ String(row.a) };
		NodePath b{ String(row.b) };
		EXPECT_EQ(a == b, row.equal) << row.a << " vs " << row.b;
		EXPECT_EQ(a != b, !row.equal);
		// The rows that expect different hashes rely on these very names hashing apart; other
		// names might collide.
		EXPECT_EQ(a.hash() == b.hash(), row.same_hash) << row.a << " vs " << row.b;
	}

	NodePath np(String("/x:s:p"));
	// The leading 1 stands for an absolute path. Names, subnames and property are then mixed in
	// alike, and a path without data hashes to 0.
	EXPECT_EQ(np.hash(), 1u ^ StringName("x").hash() ^ StringName("s").hash() ^ StringName("p").hash());
	EXPECT_EQ(NodePath().hash(), 0u);
}

TEST(NodePath, CopiesShareAndEditsStayPrivate) {
	NodePath original(String("a/./b"));
	NodePath copy = original;
	NodePath assigned;
	assigned = original;
	// simplified() returns a new path, whereas simplify() further down edits the path it is called
	// on.
	NodePath simple = original.simplified();
	EXPECT_EQ(printed(simple), "a/b");
	EXPECT_EQ(printed(original), "a/./b");
	EXPECT_EQ(printed(copy), "a/./b");

	// Three paths share one set of data here, so the edit must detach the copy first, or the
	// original would print the added period too.
	copy.prepend_period();
	EXPECT_EQ(printed(copy), "./a/./b");
	EXPECT_EQ(printed(original), "a/./b");
	assigned.simplify();
	EXPECT_EQ(printed(assigned), "a/b");
	EXPECT_EQ(printed(original), "a/./b");

	// A second holder of the name vector. The edits above gave copy and assigned data of their
	// own, so the next call may edit original's data in place, but it must still copy the vector
	// or this one would lose its period.
	Vector<StringName> names = original.get_names();
	original.simplify(); // unshared now, but its name vector still is
	EXPECT_EQ(texts(names), std::vector<std::string>({ "a", ".", "b" }));
	EXPECT_EQ(printed(original), "a/b");
}

TEST(NodePath, Simplify) {
	struct Row {
		const char *text;
		const char *simplified;
	};
	// A ".." removes the name before it, unless there is none or that name is itself a kept "..".
	// In "x/../.." the first one removes x and the second has nothing left to remove, so ".."
	// remains. A relative path that loses all its names becomes ".", and subnames and property are
	// left alone.
	const Row rows[] = {
		{ "a/./b", "a/b" },
		{ "./a", "a" },
		{ "a/../b", "b" },
		{ "a/..", "." },
		{ "../../a", "../../a" },
		{ "/..", "/.." },
		{ "a/b/../../c", "c" },
		{ ".", "." },
		{ "..", ".." },
		{ "./.", "." },
		{ "/a/./b/..", "/a" },
		{ "a/b/..:s:p", "a:s:p" },
		{ "x/../..", ".." },
		{ "", "" },
	};
	for (const Row &row : rows) {
		NodePath np{ String(row.text) };
		np.simplify();
		EXPECT_EQ(printed(np), row.simplified) << row.text;
	}
}

TEST(NodePath, PrependPeriod) {
	struct Row {
		const char *text;
		const char *result;
	};
	// The period goes in as a first name, so a path without names, even one with a property, stays
	// as it is, and a path that already starts with a period gets no second one.
	const Row rows[] = {
		{ "a/b", "./a/b" },
		{ "./a", "./a" },
		{ "", "" },
		{ "/a", "/./a" }, // absolute paths are not spared
		{ ":p", ":p" },
	};
	for (const Row &row : rows) {
		NodePath np{ String(row.text) };
		np.prepend_period();
		EXPECT_EQ(printed(np), row.result) << row.text;
	}
}

TEST(NodePath, RelativePathBetweenAbsolutePaths) {
	struct Row {
		const char *from;
		const char *to;
		const char *result;
	};
	// Shared leading names are dropped, each name left in the source becomes "..", and the rest of
	// the target follows. From /root/a/b to /root/c:x only root is shared, so a and b give "../.."
	// and c:x is appended. Subnames and property come from the target, and equal names give ".".
	const Row rows[] = {
		{ "/root/a/b", "/root/c:x", "../../c:x" },
		{ "/root/a", "/root/a", "." },
		{ "/root", "/root/a/b", "a/b" },
		{ "/root/a/b", "/root", "../.." },
		{ "/root/a", "/root/a:s:p", ".:s:p" },
		{ "/", "/a", "a" },
	};
	for (const Row &row : rows) {
		NodePath rel = NodePath(String(row.from)).rel_path_to(NodePath(String(row.to)));
		EXPECT_EQ(printed(rel), row.result) << row.from << " -> " << row.to;
		EXPECT_FALSE(rel.is_absolute());
	}

	ReportCapture capture;
	// Both ends must be absolute. Each call breaks the rule on one side, which gives one report
	// per side and an empty path.
	EXPECT_TRUE(NodePath(String("a")).rel_path_to(NodePath(String("/b"))).is_empty());
	EXPECT_TRUE(NodePath(String("/a")).rel_path_to(NodePath(String("b"))).is_empty());
	std::vector<std::string> expected = {
		"Condition ' !is_absolute() ' is true. returned: NodePath()",
		"Condition ' !p_np.is_absolute() ' is true. returned: NodePath()",
	};
	EXPECT_EQ(capture.texts(), expected);
}

TEST(NodePath, NameAccessReports) {
	NodePath np(String("a/b:s:p"));
	NodePath empty;
	ReportCapture capture;
	// An empty path fails on its missing data before the index is looked at, hence the different
	// report text from the calls on np.
	EXPECT_FALSE(empty.get_name(0));
	EXPECT_FALSE(empty.get_subname(0));
	EXPECT_FALSE(np.get_name(2));
	EXPECT_FALSE(np.get_name(-1));
	EXPECT_FALSE(np.get_subname(1));
	EXPECT_TRUE(np.get_subname(0) == "s");
	// Property, count and name list may be asked of an empty path without a report, so the five
	// expected texts all come from the indexed calls.
	EXPECT_FALSE(empty.get_property());
	EXPECT_EQ(empty.get_name_count(), 0);
	EXPECT_TRUE(empty.get_names().empty());
	std::vector<std::string> expected = {
		"Condition ' !data ' is true. returned: StringName()",
		"Condition ' !data ' is true. returned: StringName()",
		"Index p_idx out of size (data->path.size()).",
		"Index p_idx out of size (data->path.size()).",
		"Index p_idx out of size (data->subpath.size()).",
	};
	EXPECT_EQ(capture.texts(), expected);
}

TEST(NodePath, KeysOfAHashMapByTheirText) {
	HashMap<NodePath, int> map;
	map[NodePath(String("/a/b"))] = 1;
	map[NodePath(String("b/a"))] = 2;
	map[NodePath(String("a:p"))] = 3;
	// The doubled and trailing slashes vanish in parsing, so this finds the key stored as /a/b.
	EXPECT_EQ(map.get(NodePath(String("/a//b/"))), 1);
	EXPECT_EQ(map.get(NodePath(String("b/a"))), 2);
	// The stored b/a has the same NodePath::hash() as a/b, so that hash alone could not tell them
	// apart.
	EXPECT_FALSE(map.has(NodePath(String("a/b"))));
	// This hasher's result equals the hash of the printed text, not the XOR of the names, so the
	// order of names counts. "a//b:p" prints as "a/b:p" and hashes like it.
	EXPECT_EQ(HashMapHahserDefault::hash(NodePath(String("a//b:p"))), String("a/b:p").hash());
}
