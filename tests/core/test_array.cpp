// Array: shared and value-like copies, the list operations with their
// reports, searching, hashing, identity, out-of-range access, and sorting by
// value and by a comparator object that may misbehave, change the array or
// free itself.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/variant.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const Variant &p_v) {
	return String(p_v).utf8().get_data();
}

Array array_of(std::initializer_list<Variant> p_values, bool p_shared = false) {
	Array a(p_shared);
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

// Answers "compare" with whatever its function says; may be told to free itself.
class Comparer : public Object {
public:
	std::function<Variant(const Variant &, const Variant &, Comparer *)> answer;
	int calls = 0;
	bool free_after_call = false;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (String(p_method) != "compare" || p_argcount != 2) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		calls++;
		r_error.error = Variant::CallError::CALL_OK;
		Variant result = answer(*p_args[0], *p_args[1], this);
		if (free_after_call)
			memdelete(this);
		return result;
	}
};

} // namespace

TEST(Array, CopiesShareOnlyWhenShared) {
	Array a;
	Array b = a;
	b.push_back(1);
	EXPECT_EQ(a.size(), 0);
	EXPECT_EQ(b.size(), 1);
	EXPECT_FALSE(a == b);
	EXPECT_TRUE(a == a);

	Array s(true);
	Array t = s;
	t.push_back(1);
	EXPECT_EQ(s.size(), 1);
	EXPECT_TRUE(s == t);
	EXPECT_TRUE(s.is_shared());
	EXPECT_FALSE(a.is_shared());

	// Assignment takes on the other's kind: a shared record, or a fresh copy.
	Array plain = array_of({ 1, 2 });
	Array alias = plain;
	alias.set(0, "changed");
	EXPECT_EQ(text(plain), "[1, 2]");
	EXPECT_EQ(text(alias), "[changed, 2]");
	alias = s;
	EXPECT_TRUE(alias == s);
	alias.push_back(2);
	EXPECT_EQ(s.size(), 2);
	s = plain;
	EXPECT_FALSE(s.is_shared());
	EXPECT_EQ(t.size(), 2); // the old shared record lives on in t

	// Copies through Variant values follow the same rules.
	Variant va = plain;
	Array from_value = va;
	from_value.push_back(3);
	EXPECT_EQ(plain.size(), 2);
	Variant vs = t;
	Array shared_from_value = vs;
	shared_from_value.push_back(3);
	EXPECT_EQ(t.size(), 3);
}

TEST(Array, ListOperations) {
	const std::string bad_index = "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux";
	struct Row {
		const char *what;
		std::function<void(Array &)> ops;
		const char *expected;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "push_back", [](Array &a) { a.push_back(4); }, "[1, 2, 3, 4]", {} },
		{ "push_front", [](Array &a) { a.push_front(0); }, "[0, 1, 2, 3]", {} },
		{ "insert", [](Array &a) { a.insert(1, "x"); }, "[1, x, 2, 3]", {} },
		{ "insert at the end", [](Array &a) { a.insert(3, "x"); }, "[1, 2, 3, x]", {} },
		{ "insert past the end", [](Array &a) { a.insert(4, "x"); }, "[1, 2, 3]", { "Index p_pos out of size (size()+1)." } },
		{ "insert before the start", [](Array &a) { a.insert(-1, "x"); }, "[1, 2, 3]", { "Index p_pos out of size (size()+1)." } },
		{ "remove", [](Array &a) { a.remove(1); }, "[1, 3]", {} },
		{ "remove past the end", [](Array &a) { a.remove(3); }, "[1, 2, 3]", { "Index p_index out of size (size())." } },
		{ "set", [](Array &a) { a.set(2, 9); }, "[1, 2, 9]", {} },
		{ "set out of range", [](Array &a) { a.set(3, 9); }, "[1, 2, 3]", { bad_index } },
		{ "writable index out of range", [](Array &a) { a[-1] = 9; }, "[1, 2, 3]", { bad_index } },
		{ "erase the first match", [](Array &a) { a.push_back(2); a.erase(2); }, "[1, 3, 2]", {} },
		{ "erase a missing value", [](Array &a) { a.erase(7); }, "[1, 2, 3]", {} },
		{ "erase keeps types apart", [](Array &a) { a.erase(2.0); }, "[1, 2, 3]", {} },
		{ "clear", [](Array &a) { a.clear(); }, "[]", {} },
		{ "resize up", [](Array &a) { a.resize(5); }, "[1, 2, 3, , ]", {} },
		{ "resize down", [](Array &a) { a.resize(1); }, "[1]", {} },
		{ "invert", [](Array &a) { a.invert(); }, "[3, 2, 1]", {} },
		{ "pop_back", [](Array &a) { EXPECT_EQ((int)a.pop_back(), 3); }, "[1, 2]", {} },
		{ "pop_front", [](Array &a) { EXPECT_EQ((int)a.pop_front(), 1); }, "[2, 3]", {} },
		{ "append itself", [](Array &a) { a.push_back(a[0]); a.insert(0, a[3]); }, "[1, 1, 2, 3, 1]", {} },
		{ "append its own copy", [](Array &a) { a.push_back(a); }, "[1, 2, 3, [1, 2, 3]]", {} },
	};
	for (const Row &row : rows) {
		Array a = array_of({ 1, 2, 3 });
		Array untouched = a;
		ReportCapture capture;
		row.ops(a);
		EXPECT_EQ(text(a), row.expected) << row.what;
		EXPECT_EQ(capture.texts(), row.reports) << row.what;
		EXPECT_EQ(text(untouched), "[1, 2, 3]") << row.what; // copies never see the change
	}

	ReportCapture capture;
	Array empty;
	EXPECT_EQ(empty.pop_back().get_type(), Variant::NIL);
	EXPECT_EQ(empty.pop_front().get_type(), Variant::NIL);
	EXPECT_TRUE(capture.empty());

	Array three;
	three.resize(3);
	EXPECT_EQ(three.count(Variant()), 3);
	EXPECT_EQ(three[1].get_type(), Variant::NIL);
}

TEST(Array, OutOfRangeAccessHandsOutNoSharedValue) {
	Array a = array_of({ 1 });
	ReportCapture capture;
	const Array &ca = a;
	EXPECT_EQ(ca[5].get_type(), Variant::NIL);
	EXPECT_EQ(ca.get(-1).get_type(), Variant::NIL);

	// A write that misses lands in scratch, which is reset before anyone else gets it.
	a[7] = "stray";
	EXPECT_EQ(a[8].get_type(), Variant::NIL);
	EXPECT_EQ(ca[9].get_type(), Variant::NIL);
	EXPECT_EQ(text(a), "[1]");
	EXPECT_EQ(capture.count(), 5u);
}

TEST(Array, Searching) {
	Array a = array_of({ "x", 1, 2, 1, "x" });
	struct Row {
		const char *what;
		int got, expected;
	};
	const Row rows[] = {
		{ "find", a.find(1), 1 },
		{ "find from", a.find(1, 2), 3 },
		{ "find from a negative index", a.find("x", -1), -1 },
		{ "find past the end", a.find(1, 9), -1 },
		{ "find a REAL", a.find(1.0), -1 },
		{ "rfind -1", a.rfind("x", -1), 4 },
		{ "rfind from", a.rfind(1, 2), 1 },
		{ "rfind -3", a.rfind(1, -3), 1 },
		{ "rfind far past the end", a.rfind(2, 100), 2 },
		{ "rfind far before the start", a.rfind("x", -100), 4 },
		{ "rfind missing", a.rfind(7), -1 },
		{ "find_last", a.find_last(1), 3 },
		{ "count", a.count(1), 2 },
		{ "count none", a.count(1.0), 0 },
		{ "rfind on empty", Array().rfind(1), -1 },
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.got, row.expected) << row.what;
	EXPECT_TRUE(a.has(2));
	EXPECT_FALSE(array_of({ 1 }).has(1.0));
}

TEST(Array, Hash) {
	EXPECT_EQ(Array().hash(), 177573u);
	EXPECT_EQ(array_of({ 1, "a" }).hash(), array_of({ 1, "a" }).hash());
	EXPECT_NE(array_of({ 1, "a" }).hash(), array_of({ "a", 1 }).hash());
	EXPECT_EQ(array_of({ 7 }).hash(), 177573u * 33 + 7);
}

TEST(Array, SortByValue) {
	struct Row {
		Array input;
		const char *expected;
	};
	const Row rows[] = {
		{ array_of({ 3, 1, 2 }), "[1, 2, 3]" },
		{ array_of({ "b", "a" }), "[a, b]" },
		{ array_of({ 2.5, 0, true }), "[0, True, 2.5]" },
		{ array_of({ Vector2(1, 2), Vector2(0, 5), Vector2(1, 1) }), "[(0, 5), (1, 1), (1, 2)]" },
	};
	for (const Row &row : rows) {
		Array a = row.input;
		a.sort();
		EXPECT_EQ(text(a), row.expected);
	}

	// Equal arrays are "less" than each other and mixed types do not order at
	// all: the sort still ends, in bounds, holding the same elements.
	std::mt19937 rng(7);
	Array mixed;
	for (int i = 0; i < 200; i++) {
		switch (rng() % 4) {
			case 0: mixed.push_back(array_of({ 1 })); break;
			case 1: mixed.push_back((int)(rng() % 10)); break;
			case 2: mixed.push_back("t"); break;
			default: mixed.push_back(Dictionary()); break;
		}
	}
	Array sorted = mixed;
	sorted.sort();
	EXPECT_EQ(sorted.size(), 200);
	for (int i = 0; i < 200; i++)
		EXPECT_EQ(sorted.count(mixed[i]), mixed.count(mixed[i]));
}

TEST(Array, SortCustom) {
	Comparer *cmp = memnew(Comparer);
	cmp->answer = [](const Variant &a, const Variant &b, Comparer *) { return Variant((int)a > (int)b); };
	Array a = array_of({ 1, 3, 2 });
	Array copy = a;
	a.sort_custom(cmp, "compare");
	EXPECT_EQ(text(a), "[3, 2, 1]");
	EXPECT_EQ(text(copy), "[1, 3, 2]");

	// A result that is not a BOOL counts by its truth value; NIL is false.
	cmp->answer = [](const Variant &a, const Variant &b, Comparer *) { return (int)a < (int)b ? Variant("yes") : Variant(); };
	a.sort_custom(cmp, "compare");
	EXPECT_EQ(text(a), "[1, 2, 3]");
	cmp->answer = [](const Variant &, const Variant &, Comparer *) { return Variant(); };
	a = array_of({ 2, 3, 1 });
	a.sort_custom(cmp, "compare");
	EXPECT_EQ(text(a), "[2, 3, 1]");

	// A failing call counts as false.
	cmp->calls = 0;
	a.sort_custom(cmp, "missing");
	EXPECT_EQ(text(a), "[2, 3, 1]");

	// Random answers: the sort ends, in bounds, with the same elements.
	std::mt19937 rng(3);
	cmp->answer = [&rng](const Variant &, const Variant &, Comparer *) { return Variant((rng() & 1) != 0); };
	Array big;
	for (int i = 0; i < 300; i++)
		big.push_back(i);
	{
		ReportCapture quiet;
		big.sort_custom(cmp, "compare");
	}
	EXPECT_EQ(big.size(), 300);
	for (int i = 0; i < 300; i++)
		EXPECT_TRUE(big.has(i)) << i;

	// The comparator changes the array it sorts: those changes are lost.
	Array shared = array_of({ 3, 1, 2 }, true);
	cmp->answer = [&shared](const Variant &a, const Variant &b, Comparer *) {
		shared.push_back(99);
		return Variant((int)a < (int)b);
	};
	shared.sort_custom(cmp, "compare");
	EXPECT_EQ(text(shared), "[1, 2, 3]");

	// The comparator frees its own object halfway: no comparison touches it
	// afterwards, the rest count as false.
	cmp->calls = 0;
	cmp->answer = [](const Variant &a, const Variant &b, Comparer *self) {
		if (self->calls == 5)
			self->free_after_call = true;
		return Variant((int)a < (int)b);
	};
	Array last;
	for (int i = 40; i > 0; i--)
		last.push_back(i);
	last.sort_custom(cmp, "compare");
	EXPECT_EQ(last.size(), 40);

	ReportCapture capture;
	Array unchanged = array_of({ 2, 1 });
	unchanged.sort_custom(nullptr, "compare");
	EXPECT_EQ(text(unchanged), "[2, 1]");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Parameter ' p_obj ' is null." }));
}

TEST(Array, SortCustomWithNoStrictOrderEndsInNLogNCallsAndReports) {
	const char *const broken = "The comparator is not a strict order (a \"less than\"): its answers contradict each other, as those of <= do for equal elements. Every element is kept, in an order only as good as its answers.";
	std::mt19937 rng(11);
	struct Row {
		const char *name;
		std::function<Variant(const Variant &, const Variant &, Comparer *)> answer;
		bool reported;
		bool ascending; // whether it ends ascending; else in any order
	};
	const Row rows[] = {
		{ "<", [](const Variant &a, const Variant &b, Comparer *) { return Variant((int)a < (int)b); }, false, true },
		{ "<=", [](const Variant &a, const Variant &b, Comparer *) { return Variant((int)a <= (int)b); }, true, true },
		{ "always true", [](const Variant &, const Variant &, Comparer *) { return Variant(true); }, true, false },
		// Every element equivalent to every other: a strict order, under
		// which any order is sorted.
		{ "always false", [](const Variant &, const Variant &, Comparer *) { return Variant(false); }, false, false },
		{ "random", [&rng](const Variant &, const Variant &, Comparer *) { return Variant((rng() & 1) != 0); }, true, false },
	};
	// 100,000 values, 7 of them distinct; 6 n log2(n) calls at most.
	const int n = 100000;
	const int bound = 6 * n * 17;
	Array input;
	std::vector<int> counts(7, 0);
	for (int i = 0; i < n; i++) {
		int value = (int)(rng() % 7);
		input.push_back(value);
		counts[value]++;
	}
	Comparer *cmp = memnew(Comparer);
	for (const Row &row : rows) {
		Array a = input; // a copy: input is not shared
		cmp->calls = 0;
		cmp->answer = row.answer;
		ReportCapture reports;
		a.sort_custom(cmp, "compare");
		EXPECT_LE(cmp->calls, bound) << row.name;
		EXPECT_EQ(reports.texts(), row.reported ? std::vector<std::string>({ broken }) : std::vector<std::string>()) << row.name;
		ASSERT_EQ(a.size(), n) << row.name;
		std::vector<int> kept(7, 0);
		bool ascending = true;
		for (int i = 0; i < n; i++) {
			kept[(int)a[i]]++;
			ascending = ascending && (i == 0 || (int)a[i - 1] <= (int)a[i]);
		}
		EXPECT_EQ(kept, counts) << row.name << ": every element kept once";
		if (row.ascending) {
			EXPECT_TRUE(ascending) << row.name;
		}
	}
	memdelete(cmp);
}
