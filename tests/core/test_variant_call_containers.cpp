// The built-in methods of Array, Dictionary, NodePath and RID called by name:
// one table row per case with the value afterwards and the reports, every
// row at least once, then the copy-on-write rule of the two containers and
// a custom sort through an object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object.h"
#include "core/rid.h"
#include "tests/core/script_stubs.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {
Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant ret = "untouched";
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

// Dictionaries compare by identity: rows compare their keys and values.
std::string shown(const Variant &p_value) {
	std::string type = text(Variant::get_type_name(p_value.get_type()));
	if (p_value.get_type() == Variant::DICTIONARY) {
		Dictionary d = p_value;
		return type + " " + text(Variant(d.keys())) + " -> " + text(Variant(d.values()));
	}
	return type + " " + text(p_value);
}

struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result; // NIL for the rows that return nothing
	Variant after = Variant(); // NIL: the value is unchanged
	std::vector<std::string> reports = {};
};

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		Variant self = row.self;
		std::string before = shown(self);
		SCOPED_TRACE(std::string(row.method) + " on " + before);
		Variant::CallError err;
		ReportCapture capture;
		Variant got = call_on(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(shown(got), shown(row.result));
		EXPECT_EQ(shown(self), row.after.get_type() == Variant::NIL ? before : shown(row.after));
		EXPECT_EQ(capture.texts(), row.reports);
	}
}

Dictionary dict_of(std::initializer_list<std::pair<Variant, Variant>> p_pairs, bool p_shared = false) {
	Dictionary d(p_shared);
	for (const auto &pair : p_pairs)
		d[pair.first] = pair.second;
	return d;
}

// The first array of one short text whose hash has its top bit set.
Array array_with_high_hash() {
	for (int i = 0;; i++) {
		Array a = array_of({ itos(i) });
		if (a.hash() & 0x80000000u)
			return a;
	}
}

struct HighRidOwner : public RID_OwnerBase {
	RID make(uint32_t p_id) const {
		RID rid;
		_set_data(rid, p_id);
		return rid;
	}
	bool owns(const RID &) const override { return false; }
	void get_owned_list(List<RID> *) const override {}
};
} // namespace

TEST(ContainerMethods, ArrayRows) {
	const Variant nil;
	Array high = array_with_high_hash();
	check_rows({
	        { Array(), "size", {}, 0 },
	        { array_of({ 1, 2 }), "size", {}, 2 },
	        { Array(), "empty", {}, true },
	        { array_of({ 1 }), "empty", {}, false },
	        { array_of({ 1, 2 }), "clear", {}, nil, Array() },
	        // The hash's 32 bits as an int: the top bit makes it negative.
	        { high, "hash", {}, (int)high.hash() },
	        { array_of({ 1, 2 }), "push_back", { 3 }, nil, array_of({ 1, 2, 3 }) },
	        { array_of({ 1, 2 }), "push_front", { 0 }, nil, array_of({ 0, 1, 2 }) },
	        { array_of({ 1, 2 }), "append", { 3 }, nil, array_of({ 1, 2, 3 }) },
	        { array_of({ 1 }), "resize", { 3 }, nil, array_of({ 1, nil, nil }) },
	        { array_of({ 1, 2 }), "resize", { "1" }, nil, array_of({ 1 }) }, // the count converted
	        { array_of({ 1, 2 }), "insert", { 1, "x" }, nil, array_of({ 1, "x", 2 }) },
	        { array_of({ 1, 2 }), "insert", { 2, "x" }, nil, array_of({ 1, 2, "x" }) },
	        { array_of({ 1, 2 }), "remove", { 0 }, nil, array_of({ 2 }) },
	        // Only the first of several equal elements goes.
	        { array_of({ 7, 8, 7 }), "erase", { 7 }, nil, array_of({ 8, 7 }) },
	        { array_of({ 7, 8, 7 }), "erase", { 9 }, nil },
	        { array_of({ 7, 8, 7 }), "find", { 7 }, 0 }, // from 0
	        { array_of({ 7, 8, 7 }), "find", { 7, 1 }, 2 },
	        { array_of({ 7, 8, 7 }), "find", { 7, -1 }, -1 }, // a negative start finds nothing
	        { array_of({ 7, 8, 7 }), "find", { 9 }, -1 },
	        { array_of({ 7, 8, 7 }), "rfind", { 7 }, 2 }, // from the end
	        { array_of({ 7, 8, 7 }), "rfind", { 7, 1 }, 0 },
	        { array_of({ 7, 8, 7 }), "rfind", { 7, -2 }, 0 }, // size plus from
	        { array_of({ 7, 8, 7 }), "rfind", { 8, -5 }, 1 }, // still negative: the last index
	        { array_of({ 7, 8, 7 }), "rfind", { 7, 10 }, 2 }, // past the end: the last index
	        { array_of({ 7, 8, 7 }), "find_last", { 7 }, 2 },
	        { array_of({ 7, 8, 7 }), "find_last", { 9 }, -1 },
	        { array_of({ 7, 8, 7 }), "count", { 7 }, 2 },
	        { array_of({ 7, 8, 7 }), "count", { 9 }, 0 },
	        { array_of({ 7, 8 }), "has", { 8 }, true },
	        { array_of({ 7, 8 }), "has", { "8" }, false }, // Variant equality: no conversion
	        { array_of({ 1, 2 }), "pop_back", {}, 2, array_of({ 1 }) },
	        { Array(), "pop_back", {}, nil, Array() },
	        { array_of({ 1, 2 }), "pop_front", {}, 1, array_of({ 2 }) },
	        { Array(), "pop_front", {}, nil, Array() },
	        { array_of({ 3, 1, 2 }), "sort", {}, nil, array_of({ 1, 2, 3 }) },
	        // No object: reported, the array left as it was.
	        { array_of({ 3, 1, 2 }), "sort_custom", { nil, "cmp" }, nil, Variant(), { "Parameter ' p_obj ' is null." } },
	        { array_of({ 3, 1, 2 }), "sort_custom", { 5, "cmp" }, nil, Variant(), { "Parameter ' p_obj ' is null." } },
	        { array_of({ 1, 2, 3 }), "invert", {}, nil, array_of({ 3, 2, 1 }) },
	        { Array(), "is_shared", {}, false },
	        { Array(true), "is_shared", {}, true },
	});
	EXPECT_LT((int)high.hash(), 0);
}

TEST(ContainerMethods, DictionaryRows) {
	const Variant nil;
	Dictionary one = dict_of({ { "a", 1 } });
	Dictionary two = dict_of({ { "a", 1 }, { 2, "b" } });
	check_rows({
	        { Dictionary(), "size", {}, 0 },
	        { two, "size", {}, 2 },
	        { Dictionary(), "empty", {}, true },
	        { two, "empty", {}, false },
	        { two, "clear", {}, nil, Dictionary() },
	        { two, "has", { "a" }, true },
	        { two, "has", { 1 }, false },
	        { two, "has_all", { Array() }, true },
	        { two, "has_all", { array_of({ "a", 2 }) }, true },
	        { two, "has_all", { array_of({ "a", 3 }) }, false },
	        { two, "has_all", { pool_of<int>({ 2 }) }, true }, // converted to an Array
	        { two, "has_all", { 5 }, true }, // no conversion: the empty Array
	        { two, "erase", { "a" }, nil, dict_of({ { 2, "b" } }) },
	        { two, "erase", { "z" }, nil },
	        { two, "hash", {}, (int)two.hash() },
	        { one, "keys", {}, array_of({ "a" }) },
	        { one, "values", {}, array_of({ 1 }) },
	        { Dictionary(), "keys", {}, Array() },
	        { two, "parse_json", { "" }, 0 }, // nothing to read: OK, unchanged
	});

	// The result is a new array: changing it leaves the dictionary.
	Variant self = two;
	Variant::CallError err;
	Array keys = call_on(self, "keys", {}, err);
	keys.push_back("extra");
	EXPECT_EQ(two.size(), 2);
	EXPECT_EQ(two.keys().size(), 2);
}

TEST(ContainerMethods, NodePathAndRidRows) {
	NodePath full(String("/root/a:s:t:prop"));
	HighRidOwner owner;
	check_rows({
	        { full, "is_absolute", {}, true },
	        { NodePath(String("a/b")), "is_absolute", {}, false },
	        { NodePath(), "is_absolute", {}, false },
	        { full, "get_name_count", {}, 2 },
	        { NodePath(), "get_name_count", {}, 0 },
	        { full, "get_name", { 1 }, "a" }, // a name comes back as a String
	        { full, "get_name", { "0" }, "root" },
	        { full, "get_name", { 2 }, "", Variant(), { "Index p_idx out of size (data->path.size())." } },
	        { full, "get_subname_count", {}, 2 },
	        { NodePath(), "get_subname_count", {}, 0 },
	        { full, "get_subname", { 1 }, "t" },
	        { full, "get_subname", { -1 }, "", Variant(), { "Index p_idx out of size (data->subpath.size())." } },
	        { NodePath(), "get_name", { 0 }, "", Variant(), { "Condition ' !data ' is true. returned: StringName()" } },
	        { full, "get_property", {}, "prop" },
	        { NodePath(), "get_property", {}, "" },
	        { full, "is_empty", {}, false },
	        { NodePath(), "is_empty", {}, true },
	        { RID(), "get_id", {}, 0 },
	        { owner.make(7), "get_id", {}, 7 },
	        { owner.make(0x80000001u), "get_id", {}, (int)0x80000001u }, // the same 32 bits
	});
}

// Two values holding one container: a change through one reaches the other
// only when the container was created shared.
TEST(ContainerMethods, ChangesReachEarlierCopiesOnlyWhenShared) {
	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "unshared");
		Variant::CallError err;

		Variant array = array_of({ 3, 1, 2 }, shared);
		Variant earlier = array;
		call_on(array, "sort", {}, err);
		call_on(array, "push_back", { 4 }, err);
		EXPECT_EQ(text(array), "[1, 2, 3, 4]");
		EXPECT_EQ(text(earlier), shared ? "[1, 2, 3, 4]" : "[3, 1, 2]");

		Variant dict = dict_of({ { "a", 1 }, { "b", 2 } }, shared);
		Variant dict_earlier = dict;
		call_on(dict, "erase", { "a" }, err);
		EXPECT_EQ(Dictionary(dict).size(), 1);
		EXPECT_EQ(Dictionary(dict_earlier).size(), shared ? 1 : 2);
		call_on(dict_earlier, "clear", {}, err);
		EXPECT_EQ(Dictionary(dict).size(), shared ? 0 : 1);
	}
}

namespace {
// Answers "before" with whether the first value is the larger: a descending sort.
class Descending : public StubInstance {
public:
	using StubInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (String(p_method) != "before" || p_argcount != 2) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return int(*p_args[0]) > int(*p_args[1]);
	}
};
} // namespace

TEST(ContainerMethods, SortCustomAsksTheObject) {
	Object *host = memnew(Object);
	host->set_script_instance(memnew(Descending));
	Variant array = array_of({ 2, 5, 1, 4 });
	Variant::CallError err;
	ReportCapture capture;
	call_on(array, "sort_custom", { host, "before" }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(text(array), "[5, 4, 2, 1]");
	EXPECT_TRUE(capture.empty());
	memdelete(host);
}
