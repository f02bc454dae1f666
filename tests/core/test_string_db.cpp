// StringName: interning from every form, sharing and release of entries,
// lookups, ordering, the reports before set-up, the clean-up report and
// interning from many threads at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/core_string_names.h"
#include "core/io/ip.h"
#include "core/object.h"
#include "core/print_string.h"
#include "core/string_db.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Static construction runs before main, so before the table is set up: every
// call made here must report and give the null name.
struct BeforeSetup {
	std::vector<std::string> texts;
	bool all_null = true;

	BeforeSetup() {
		ReportCapture capture;
		{
			StringName from_string((String()));
			StringName from_bytes("abc");
			StringName from_static(StaticCString::create("abc"));
			StringName copy(from_bytes);
			StringName none;
			none.unref();
			all_null = !from_string && !from_bytes && !from_static && !copy && !none;
			all_null = all_null && !StringName::search("abc") && !StringName::search(L"abc") && !StringName::search(String());
		}
		texts = capture.texts();
	}
};
BeforeSetup before_setup;

StringName search_text(const char *p_text) {
	return StringName::search(p_text);
}

} // namespace

TEST(StringName, EveryCallBeforeSetupReports) {
	const std::string unconfigured = "Condition ' !configured ' is true.";
	const std::string unconfigured_search = "Condition ' !configured ' is true. returned: StringName()";
	std::vector<std::string> expected = {
		unconfigured, // String form
		unconfigured, // byte form
		unconfigured, // static form
		unconfigured, // copy
		unconfigured, // unref
		unconfigured_search,
		unconfigured_search,
		"Condition ' p_name==\"\" ' is true. returned: StringName()", // the String search does not look
		unconfigured, // the five destructors, in reverse order
		unconfigured,
		unconfigured,
		unconfigured,
		unconfigured,
	};
	// The searches' temporaries are destroyed before the five names.
	expected.insert(expected.begin() + 8, 3, unconfigured);
	EXPECT_EQ(before_setup.texts, expected);
	EXPECT_TRUE(before_setup.all_null);

	ReportCapture capture;
	StringName::setup(); // already done by start-up
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' configured ' is true." }));
}

TEST(StringName, EmptyTextsGiveTheNullName) {
	StringName null_name;
	const StringName rows[] = {
		StringName(String()),
		StringName(""),
		StringName((const char *)nullptr),
		_scs_create(""),
		StringName(String("")),
	};
	for (const StringName &n : rows) {
		EXPECT_TRUE(n == null_name);
		EXPECT_FALSE(n);
		EXPECT_EQ(n.hash(), 0u);
		EXPECT_TRUE(n == String());
		EXPECT_TRUE(n == "");
		EXPECT_FALSE(n == "a");
		EXPECT_EQ(String(n), String());
	}

	ReportCapture capture;
	StringName from_null_static(StaticCString::create(nullptr));
	StringName from_empty_static(StaticCString::create(""));
	EXPECT_FALSE(from_null_static);
	EXPECT_FALSE(from_empty_static);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' !p_static_string.ptr || !p_static_string.ptr[0] ' is true."));
}

TEST(StringName, EqualTextsFromAnyFormShareOneEntry) {
	struct Row {
		const char *text;
	};
	const Row rows[] = { { "node" }, { "a" }, { "\xe9t\xe9" }, { "script/script" } };
	for (const Row &row : rows) {
		StringName a = StringName(String(row.text));
		StringName b = StringName(row.text);
		StringName c = StringName(StaticCString::create(row.text));
		StringName d = _scs_create(row.text);
		EXPECT_TRUE(a == b && b == c && c == d) << row.text;
		EXPECT_EQ(a.hash(), String(row.text).hash());
		EXPECT_EQ(c.hash(), a.hash());
		EXPECT_TRUE(a);
		EXPECT_TRUE(a == row.text);
		EXPECT_TRUE(c == String(row.text));
		EXPECT_EQ(String(c), String(row.text));
	}
	EXPECT_FALSE(StringName("node") == StringName("nodes"));
	EXPECT_TRUE(StringName("node") != "nod");
	EXPECT_TRUE(StringName("node") != String("Node"));
}

TEST(StringName, EntryKeepsTheFormOfItsCreator) {
	// A literal is kept by pointer: the text of a name made from a static
	// buffer follows the buffer; one copied from bytes does not.
	char buffer[] = "fooz";
	{
		StringName by_pointer(StaticCString::create(buffer));
		StringName joined(String("fooz")); // finds the static entry
		buffer[3] = 'd';
		EXPECT_EQ(String(joined), String("food"));
		buffer[3] = 'z'; // back, before the entry is looked up again
	}
	{
		StringName copied("fooz");
		StringName joined(StaticCString::create(buffer)); // finds the copied entry
		buffer[3] = 'd';
		EXPECT_EQ(String(joined), String("fooz"));
		buffer[3] = 'z';
	}
}

TEST(StringName, LiteralMatchAgreesWithTextComparison) {
	// Entries made from a literal and from a String, and the null name.
	StringName from_literal(StaticCString::create("speed"));
	StringName from_text(String("position"));
	StringName none;
	const struct {
		const StringName &name;
		bool speed, position, empty, spee, speeds;
	} rows[] = {
		{ from_literal, true, false, false, false, false },
		{ from_text, false, true, false, false, false },
		{ none, false, false, true, false, false },
	};
	for (const auto &row : rows) {
		EXPECT_EQ(row.name.is_literal("speed"), row.speed);
		EXPECT_EQ(row.name.is_literal("position"), row.position);
		EXPECT_EQ(row.name.is_literal(""), row.empty);
		EXPECT_EQ(row.name.is_literal("spee"), row.spee);
		EXPECT_EQ(row.name.is_literal("speeds"), row.speeds);
		EXPECT_EQ(row.name.is_literal("speed"), row.name == "speed");
		EXPECT_EQ(row.name.is_literal("spee"), row.name == "spee");
	}
}

TEST(StringName, LastReleaseRemovesTheEntry) {
	{
		StringName first("released_name");
		StringName second(String("released_name"));
		StringName copy = first;
		EXPECT_TRUE(search_text("released_name") == first);
		first.unref();
		EXPECT_FALSE(first);
		second = StringName();
		EXPECT_TRUE(search_text("released_name") == copy);
	}
	EXPECT_FALSE(search_text("released_name"));
	EXPECT_FALSE(StringName::search(L"released_name"));
	EXPECT_FALSE(StringName::search(String("released_name")));

	// Searching never creates.
	EXPECT_FALSE(search_text("never_interned"));
	EXPECT_FALSE(search_text("never_interned"));

	ReportCapture capture;
	EXPECT_FALSE(StringName::search((const char *)nullptr));
	EXPECT_FALSE(StringName::search((const wchar_t *)nullptr));
	EXPECT_FALSE(StringName::search(""));
	EXPECT_FALSE(StringName::search(L""));
	EXPECT_FALSE(StringName::search(String()));
	std::vector<std::string> expected = {
		"Condition ' !p_name ' is true. returned: StringName()",
		"Condition ' !p_name ' is true. returned: StringName()",
		"Condition ' p_name==\"\" ' is true. returned: StringName()",
	};
	EXPECT_EQ(capture.texts(), expected);
}

TEST(StringName, SearchFindsEveryFormOfText) {
	StringName by_bytes("searched\xe9");
	StringName by_static(StaticCString::create("static_searched"));
	EXPECT_TRUE(StringName::search("searched\xe9") == by_bytes);
	EXPECT_TRUE(StringName::search(String("searched\xe9")) == by_bytes);
	const wchar_t wide[] = { 's', 'e', 'a', 'r', 'c', 'h', 'e', 'd', (wchar_t)-23, 0 };
	EXPECT_TRUE(StringName::search(wide) == by_bytes);
	EXPECT_TRUE(StringName::search(L"static_searched") == by_static);
	EXPECT_TRUE(StringName::search(String("static_searched")) == by_static);
	EXPECT_FALSE(StringName::search(L"static_searche"));
}

TEST(StringName, ReleaseAnywhereInABucketKeepsTheOthers) {
	// Texts whose hashes share the low 16 bits land in one bucket while the
	// table has at most 65536 chains (far more names than a test process holds).
	std::map<uint32_t, std::vector<std::string>> by_bucket;
	std::vector<std::string> chain;
	for (int i = 0; chain.empty(); i++) {
		std::string text = "bucket_" + std::to_string(i);
		std::vector<std::string> &group = by_bucket[String(text.c_str()).hash() & 0xffff];
		group.push_back(text);
		if (group.size() == 5)
			chain = group;
	}

	// Release orders: head (newest) first, tail first, middle first.
	const std::vector<std::vector<int>> orders = { { 4, 3, 2, 1, 0 }, { 0, 1, 2, 3, 4 }, { 2, 0, 4, 1, 3 } };
	for (const std::vector<int> &order : orders) {
		std::vector<StringName> names;
		for (const std::string &t : chain)
			names.push_back(StringName(t.c_str()));
		for (size_t k = 0; k < order.size(); k++) {
			names[order[k]].unref();
			for (size_t j = 0; j < chain.size(); j++) {
				bool alive = std::find(order.begin(), order.begin() + k + 1, (int)j) == order.begin() + k + 1;
				StringName found = StringName::search(chain[j].c_str());
				EXPECT_EQ((bool)found, alive) << chain[j];
				if (alive) {
					EXPECT_TRUE(found == names[j]);
				}
			}
		}
	}
}

/* The table doubles as names are added: every name made before, during and
 * after the growth keeps its one entry, and releases unlink from the chain
 * the entry has moved to. */
TEST(StringName, GrowthKeepsEveryNameAndItsEntry) {
	const int count = 50000;
	ReportCapture capture;
	StringName early("grow_early");
	StringName early_static(StaticCString::create("grow_early_static"));
	std::vector<StringName> names;
	names.reserve(count);
	for (int i = 0; i < count; i++)
		names.push_back(StringName(String(("grow_" + std::to_string(i)).c_str())));
	EXPECT_TRUE(StringName("grow_early") == early);
	EXPECT_TRUE(StringName::search(L"grow_early_static") == early_static);
	for (int i = 0; i < count; i++) {
		std::string text = "grow_" + std::to_string(i);
		ASSERT_TRUE(StringName::search(text.c_str()) == names[i]) << text;
		ASSERT_EQ(String(names[i]), String(text.c_str()));
	}
	// Every other one released: gone, the rest untouched.
	for (int i = 0; i < count; i += 2)
		names[i].unref();
	for (int i = 0; i < count; i++) {
		std::string text = "grow_" + std::to_string(i);
		StringName found = StringName::search(text.c_str());
		ASSERT_EQ((bool)found, i % 2 == 1) << text;
		if (i % 2) {
			ASSERT_TRUE(found == names[i]) << text;
		}
	}
	names.clear();
	EXPECT_FALSE(StringName::search("grow_1"));
	EXPECT_TRUE(capture.empty()) << capture.texts().front();
}

TEST(StringName, OrdersByEntryOrAlphabetically) {
	StringName null_name;
	std::vector<StringName> names = { StringName("b"), StringName(StaticCString::create("a")), StringName("ab"),
		StringName("\xe9"), StringName(String("B")), null_name, StringName(StaticCString::create("abc")) };

	// Entry order: a strict total order, unrelated to the texts, with the null name first.
	for (const StringName &a : names) {
		EXPECT_FALSE(a < a);
		if (a != null_name) {
			EXPECT_TRUE(null_name < a);
		}
		for (const StringName &b : names) {
			if (a != b) {
				EXPECT_NE(a < b, b < a);
			}
		}
	}

	// Alphabetical: by signed code, so a byte above 0x7f widens below every letter.
	std::sort(names.begin(), names.end(), StringName::AlphCompare());
	std::vector<String> texts;
	for (const StringName &n : names)
		texts.push_back(String(n));
	std::vector<String> expected = { String(), String("\xe9"), String("B"), String("a"), String("ab"), String("abc"), String("b") };
	EXPECT_EQ(texts, expected);
}

TEST(StringName, CopiesAndMovesShareTheEntry) {
	StringName a("shared");
	StringName b = a;
	StringName c;
	c = b;
	StringName &alias = c;
	c = alias; // to itself: nothing changes
	EXPECT_TRUE(a == b && b == c);
	StringName moved(std::move(b));
	EXPECT_TRUE(moved == a);
	StringName target("moved_over_and_released"); // a text no other test keeps
	target = std::move(moved);
	EXPECT_TRUE(target == a);
	a.unref();
	c.unref();
	EXPECT_TRUE(StringName::search("shared") == target);
	EXPECT_FALSE(StringName::search("moved_over_and_released"));
}

TEST(StringName, CoreNamesAreInternedFromLiterals) {
	CoreStringNames *names = CoreStringNames::get_singleton();
	ASSERT_NE(names, nullptr);
	struct Row {
		const StringName *name;
		const char *text;
	};
	const Row rows[] = {
		{ &names->free, "free" },
		{ &names->changed, "changed" },
		{ &names->meta, "__meta__" },
		{ &names->script, "script/script" },
		{ &names->script_changed, "script_changed" },
		{ &names->pdcdata, "___pdcdata" },
		{ &names->getvar, "__getvar" },
		{ &names->iter_init, "_iter_init" },
		{ &names->iter_next, "_iter_next" },
		{ &names->iter_get, "_iter_get" },
		{ &names->get_rid, "get_rid" },
	};
	for (const Row &row : rows) {
		EXPECT_TRUE(*row.name == StringName(row.text)) << row.text;
		EXPECT_TRUE(*row.name == String(row.text));
	}
}

namespace {

struct PrintRecorder {
	PrintHandlerList handler;
	std::vector<std::string> lines;

	static void record(void *p_self, const String &p_string) {
		static_cast<PrintRecorder *>(p_self)->lines.push_back(p_string.utf8().get_data());
	}
	PrintRecorder() {
		handler.printfunc = record;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintRecorder() { remove_print_handler(&handler); }
};

// Runs in a child process: the clean-up takes the table down for good.
bool cleanup_reports(bool p_verbose) {
	test_os()->set_verbose(p_verbose);
	// Everything else that holds names goes first, as at shutdown.
	memdelete(IP::get_singleton());
	memdelete(_OS::get_singleton());
	unregister_variant_methods();
	ObjectTypeDB::cleanup();
	memdelete(CoreStringNames::singleton);
	CoreStringNames::singleton = nullptr;

	StringName a("orphan_a");
	StringName b(StaticCString::create("orphan_b"));
	StringName c(String("orphan_c"));
	PrintRecorder recorder;
	StringName::cleanup();

	if (StringName::search("orphan_a"))
		return false; // the table is empty afterwards
	if (!p_verbose)
		return recorder.lines.empty();
	if (recorder.lines.size() != 4)
		return false;
	std::vector<std::string> orphans(recorder.lines.begin(), recorder.lines.begin() + 3);
	std::sort(orphans.begin(), orphans.end()); // bucket order
	std::vector<std::string> expected = { "Orphan StringName: orphan_a", "Orphan StringName: orphan_b", "Orphan StringName: orphan_c" };
	return orphans == expected && recorder.lines[3] == "StringName: 3 unclaimed string names at exit.";
	// a, b and c go out of scope after the clean-up without touching their entries
}

} // namespace

TEST(StringNameDeathTest, CleanupReportsOrphansOnlyWhenVerbose) {
	FreshProcessStyle fresh_process_style; // a new run, not a copy of this one
	EXPECT_EXIT(_exit(cleanup_reports(true) ? 0 : 1), testing::ExitedWithCode(0), "");
	EXPECT_EXIT(_exit(cleanup_reports(false) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(StringName, EightThreadsInternCopyAndRelease) {
	const int threads = 8;
	const int steps = 6000;
	const int texts = 48;

	std::vector<String> text(texts);
	for (int i = 0; i < texts; i++)
		text[i] = String(("stress_" + std::to_string(i)).c_str());

	// Names handed between threads; copying in and out happens under this lock,
	// releasing the copies outside it.
	std::mutex exchange_lock;
	std::vector<StringName> exchange(16);
	std::atomic<int> failures(0);

	auto work = [&](int p_seed) {
		std::mt19937 rng(p_seed);
		std::vector<StringName> held(8);
		std::vector<int> held_text(8, -1);
		for (int step = 0; step < steps; step++) {
			int slot = rng() % held.size();
			int t = rng() % texts;
			switch (rng() % 5) {
				case 0: // intern from a String
					held[slot] = StringName(text[t]);
					held_text[slot] = t;
					break;
				case 1: { // intern from bytes
					CharString bytes = text[t].utf8();
					held[slot] = StringName(bytes.get_data());
					held_text[slot] = t;
				} break;
				case 2: // release
					held[slot].unref();
					held_text[slot] = -1;
					break;
				case 3: { // publish, or take what another thread published
					std::lock_guard<std::mutex> guard(exchange_lock);
					int x = rng() % exchange.size();
					if (held_text[slot] >= 0) {
						exchange[x] = held[slot];
					} else if (exchange[x]) {
						held[slot] = exchange[x];
						held_text[slot] = -2; // text unknown here
					}
				} break;
				case 4: // a held name is the one live entry of its text
					if (held_text[slot] >= 0) {
						StringName again(text[held_text[slot]]);
						StringName found = StringName::search(text[held_text[slot]]);
						if (!(again == held[slot]) || !(found == held[slot]))
							failures++;
					} else if (held[slot]) {
						if (!(StringName(String(held[slot])) == held[slot]))
							failures++;
					}
					break;
			}
		}
	};

	std::vector<std::thread> workers;
	for (int i = 0; i < threads; i++)
		workers.emplace_back(work, i + 1);
	for (std::thread &w : workers)
		w.join();
	EXPECT_EQ(failures.load(), 0);

	exchange.clear();
	for (const String &t : text)
		EXPECT_FALSE(StringName::search(t)) << "an entry outlived its last holder";
}
