// ResourcePreloader: collision names on adding and renaming, removal and
// lookup of missing names, the stored "resources" form in String order (names
// that differ only past a NUL kept apart) and
// its restore with every refused shape, and the class's script face.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/main/resource_preloader.h"
#include "scene/register_scene_types.h"
#include "tests/support/report_capture.h"

namespace {

// The std::string is built from a C string, so it ends at the first NUL: "a\0x" comes out as "a".
// Tests about names with an embedded NUL therefore compare String values directly.
std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

// Each call makes a separate object. Comparing two RES handles compares which object they hold, so
// a match shows that an entry kept its own resource.
RES make_res() {
	return RES(memnew(Resource));
}

/* The entries' names in map order. */
std::vector<std::string> names_of(ResourcePreloader *p_pre) {
	List<StringName> list;
	p_pre->get_resource_list(&list);
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = list.front(); E; E = E->next())
		out.push_back(str(E->get()));
	// Sorting gives the callers a fixed order to write down as a literal, whatever order the map
	// yields. For example "N 2" comes before "N 2 2", which comes before "N 3".
	std::sort(out.begin(), out.end());
	return out;
}

class ResourcePreloaderTest : public testing::Test {
protected:
	ResourcePreloader *pre = nullptr;
	void SetUp() override {
		// This runs before every test, so registration has to tolerate being repeated within one
		// process. It comes before the node is made, because the tests reach the class through its
		// registered names.
		register_scene_types();
		pre = memnew(ResourcePreloader);
	}
	void TearDown() override { memdelete(pre); }
};

} // namespace

TEST_F(ResourcePreloaderTest, CollisionsTakeTheFirstFreeNumberedName) {
	RES r1 = make_res(), r2 = make_res(), r3 = make_res(), r4 = make_res(), r5 = make_res();
	pre->add_resource("N", r1);
	pre->add_resource("N", r2);
	pre->add_resource("N", r3);
	// The first "N" is free and taken as is. The second add finds it taken and tries "N 2"; the
	// third finds both taken and ends at "N 3".
	EXPECT_EQ(names_of(pre), (std::vector<std::string>{ "N", "N 2", "N 3" }));
	EXPECT_EQ(pre->get_resource("N"), r1); // nothing replaced
	EXPECT_EQ(pre->get_resource("N 2"), r2);
	EXPECT_EQ(pre->get_resource("N 3"), r3);

	pre->remove_resource("N 2");
	EXPECT_FALSE(pre->has_resource("N 2"));
	// The search for a free number starts from the low end on each add, so the gap left by the
	// removal is filled and the entry does not become "N 4".
	pre->add_resource("N", r4);
	EXPECT_EQ(pre->get_resource("N 2"), r4);

	// A numbered name that is taken gets a number of its own.
	pre->add_resource("N 2", r5);
	// The number already in the name is not read as a counter. The suffix goes after the whole
	// requested name, so "N 2" becomes "N 2 2" although "N 3" is the highest number under "N".
	EXPECT_EQ(pre->get_resource("N 2 2"), r5);
	EXPECT_EQ(names_of(pre), (std::vector<std::string>{ "N", "N 2", "N 2 2", "N 3" }));
}

TEST_F(ResourcePreloaderTest, RenameMovesOntoTheCollisionName) {
	RES x = make_res(), y = make_res();
	pre->add_resource("X", x);
	pre->add_resource("Y", y);
	// Renaming follows the same collision rule as adding. The entry already called "Y" stays where
	// it is, and the moved one gives way and becomes "Y 2".
	pre->rename_resource("X", "Y");
	EXPECT_FALSE(pre->has_resource("X"));
	EXPECT_EQ(pre->get_resource("Y"), y);
	EXPECT_EQ(pre->get_resource("Y 2"), x);

	// Onto its own name: unchanged.
	pre->rename_resource("Y", "Y");
	EXPECT_EQ(pre->get_resource("Y"), y);
	EXPECT_EQ(names_of(pre), (std::vector<std::string>{ "Y", "Y 2" }));

	pre->rename_resource("Y 2", "Z");
	EXPECT_EQ(pre->get_resource("Z"), x);
	EXPECT_EQ(names_of(pre), (std::vector<std::string>{ "Y", "Z" }));
}

TEST_F(ResourcePreloaderTest, RefusedOperationsReportAndChangeNothing) {
	RES r = make_res();
	pre->add_resource("a", r);
	// The operation is held as a callable so that it runs inside the loop, after the capture for
	// its row has been set up.
	struct Row {
		const char *name;
		std::function<void()> run;
		const char *report;
	};
	RES got;
	// The report texts quote the refused condition word for word, so rewording a condition or
	// renaming its parameter in the class means changing them here. "get missing" has to stay
	// last, because the check after the loop reads what it left in got.
	const Row rows[] = {
		{ "null resource", [&] { pre->add_resource("b", RES()); }, "Condition ' p_resource.is_null() ' is true." },
		{ "remove missing", [&] { pre->remove_resource("b"); }, "Condition ' !resources.has(p_name) ' is true." },
		{ "rename missing", [&] { pre->rename_resource("b", "c"); }, "Condition ' !resources.has(p_from_name) ' is true." },
		{ "get missing", [&] { got = pre->get_resource("b"); }, "Condition ' !resources.has(p_name) ' is true. returned: RES()" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Starting from a valid handle makes the final null check meaningful: a lookup that fails
		// has to hand back an empty RES, which replaces r.
		got = r;
		ReportCapture capture;
		row.run();
		// This must hold before last() is read, since without a report there would be nothing to
		// return. It also ends the test if an operation reports twice.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, row.report);
		EXPECT_EQ(names_of(pre), (std::vector<std::string>{ "a" }));
		EXPECT_EQ(pre->get_resource("a"), r);
	}
	EXPECT_TRUE(got.is_null());
}

TEST_F(ResourcePreloaderTest, StoredFormListsNamesInStringOrder) {
	RES beta = make_res(), alpha = make_res(), gamma = make_res();
	// Interned in this order, so identity order need not be alphabetical.
	pre->add_resource("beta", beta);
	pre->add_resource("alpha", alpha);
	pre->add_resource("gamma", gamma);
	// The stored form is a pair of parallel lists, names first and resources second. Index i in
	// one belongs to index i in the other, so sorting the names has to carry the resources along.
	Array stored = pre->get("resources");
	ASSERT_EQ(stored.size(), 2);
	StringArray names = stored[0];
	Array res = stored[1];
	ASSERT_EQ(names.size(), 3);
	ASSERT_EQ(res.size(), 3);
	EXPECT_EQ(str(names[0]), "alpha");
	EXPECT_EQ(str(names[1]), "beta");
	EXPECT_EQ(str(names[2]), "gamma");
	EXPECT_EQ(RES(res[0]), alpha);
	EXPECT_EQ(RES(res[1]), beta);
	EXPECT_EQ(RES(res[2]), gamma);

	// The script's list: the same names, in map order.
	StringArray list = pre->call("get_resource_list");
	std::vector<std::string> listed;
	for (int i = 0; i < list.size(); i++)
		listed.push_back(str(list[i]));
	List<StringName> map_order;
	pre->get_resource_list(&map_order);
	// The loop below walks map_order and indexes listed alongside it, so unequal lengths must stop
	// the test here.
	ASSERT_EQ(listed.size(), (size_t)map_order.size());
	int i = 0;
	for (const List<StringName>::Element *E = map_order.front(); E; E = E->next())
		EXPECT_EQ(listed[i++], str(E->get()));

	// Restored on a new node: the same entries.
	ResourcePreloader *back = memnew(ResourcePreloader);
	back->set("resources", stored);
	EXPECT_EQ(names_of(back), (std::vector<std::string>{ "alpha", "beta", "gamma" }));
	EXPECT_EQ(back->get_resource("gamma"), gamma);
	memdelete(back);

	// Empty: two empty lists.
	ResourcePreloader *empty = memnew(ResourcePreloader);
	Array none = empty->get("resources");
	ASSERT_EQ(none.size(), 2);
	// The types are checked apart from the sizes, because converting a Variant of some other type
	// could also yield an empty list.
	EXPECT_EQ(none[0].get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(StringArray(none[0]).size(), 0);
	EXPECT_EQ(none[1].get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(none[1]).size(), 0);
	memdelete(empty);
}

/* Names that differ only past a NUL, which String order holds alike, are
 * each stored with their own resource. */
TEST_F(ResourcePreloaderTest, StoredFormKeepsNamesThatDifferPastANul) {
	String names[3];
	// The lengths are kept in a separate table because the texts contain a NUL, and a C string
	// length would give 1 for all three.
	const char *texts[3] = { "a\0y", "a\0x", "a" };
	const int lengths[3] = { 3, 3, 1 };
	RES res[3];
	for (int i = 0; i < 3; i++) {
		// The size counts the terminator, so a text of 3 characters needs 4 slots. The loop runs
		// up to and including lengths[i] and writes the closing 0 in the last one.
		names[i].resize(lengths[i] + 1);
		for (int k = 0; k <= lengths[i]; k++)
			names[i].set(k, k < lengths[i] ? texts[i][k] : 0);
		ASSERT_EQ(names[i].length(), lengths[i]);
		res[i] = make_res();
		pre->add_resource(names[i], res[i]);
	}
	Array stored = pre->get("resources");
	StringArray stored_names = stored[0];
	Array stored_res = stored[1];
	ASSERT_EQ(stored_names.size(), 3);
	ASSERT_EQ(stored_res.size(), 3);
	// "a" first; the two others by their whole text.
	EXPECT_TRUE(stored_names[0] == names[2]);
	// names[1] ends in 'x' and names[0] in 'y', so they come out in the reverse of the order they
	// were added in.
	EXPECT_TRUE(stored_names[1] == names[1]);
	EXPECT_TRUE(stored_names[2] == names[0]);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(RES(stored_res[i]), pre->get_resource(stored_names[i]));
	ResourcePreloader *back = memnew(ResourcePreloader);
	back->set("resources", stored);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(back->get_resource(names[i]), res[i]);
	memdelete(back);
}

TEST_F(ResourcePreloaderTest, RestoreEmptiesFirstAndRefusesBadShapes) {
	RES r1 = make_res(), r2 = make_res();
	// Nothing here forces the two lists to the same length, which is what lets a row build a
	// mismatched pair.
	auto pair_of = [](const std::vector<const char *> &p_names, const Array &p_res) {
		StringArray names;
		for (const char *n : p_names)
			names.push_back(n);
		Array a;
		a.push_back(names);
		a.push_back(p_res);
		return a;
	};
	auto arr = [](const std::vector<Variant> &p_items) {
		Array a;
		for (const Variant &v : p_items)
			a.push_back(v);
		return a;
	};
	Array one;
	one.push_back(StringArray());
	Array three = pair_of({}, Array());
	three.push_back(1);

	struct Row {
		const char *name;
		Array data;
		std::vector<std::string> names;
		std::vector<std::string> reports;
	};
	// Refused shapes expect no names at all, because the old entries are dropped even when the
	// data is then rejected. A bad element costs just its own entry: { r1, 5, r2 } under a, b, c
	// leaves a and c. Repeated names overwrite here, so "N" twice gives a single "N" and no "N 2".
	const Row rows[] = {
		{ "one element", one, {}, { "Condition ' p_data.size()!=2 ' is true." } },
		{ "three elements", three, {}, { "Condition ' p_data.size()!=2 ' is true." } },
		{ "lengths differ", pair_of({ "a", "b" }, arr({ r1 })), {}, { "Condition ' names.size()!=resdata.size() ' is true." } },
		{ "a non-resource is skipped", pair_of({ "a", "b", "c" }, arr({ r1, 5, r2 })), { "a", "c" }, { "Condition ' !resource.is_valid() ' is true. Continuing..:" } },
		{ "a null is skipped", pair_of({ "a", "b" }, arr({ Variant(), r2 })), { "b" }, { "Condition ' !resource.is_valid() ' is true. Continuing..:" } },
		{ "repeated names keep the last", pair_of({ "N", "N" }, arr({ r1, r2 })), { "N" }, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Added anew for each row, so a restore that failed to empty the node first would show
		// "old" among the names.
		pre->add_resource("old", r1);
		ReportCapture capture;
		pre->set("resources", row.data);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(names_of(pre), row.names);
	}
	// Reads what the last row left behind, so the repeated-names row has to remain at the end of
	// the table.
	EXPECT_EQ(pre->get_resource("N"), r2);
}

TEST_F(ResourcePreloaderTest, ScriptFaceAndProperty) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("ResourcePreloader"));
	EXPECT_EQ(str(ObjectTypeDB::type_inherits_from("ResourcePreloader")), "Node");
	for (const char *m : { "add_resource", "remove_resource", "rename_resource", "has_resource", "get_resource", "get_resource_list", "_set_resources", "_get_resources" }) {
		SCOPED_TRACE(m);
		EXPECT_TRUE(ObjectTypeDB::has_method("ResourcePreloader", m));
	}
	List<PropertyInfo> props;
	// The final argument limits the list to the class's own properties; without it those inherited
	// from Node would be counted too.
	ObjectTypeDB::get_property_list("ResourcePreloader", &props, true);
	ASSERT_EQ(props.size(), 1);
	EXPECT_EQ(str(props.front()->get().name), "resources");
	EXPECT_EQ(props.front()->get().type, Variant::ARRAY);
	EXPECT_EQ(props.front()->get().usage, (uint32_t)PROPERTY_USAGE_NOEDITOR);

	RES r = make_res();
	pre->call("add_resource", "k", r);
	EXPECT_TRUE(bool(pre->call("has_resource", "k")));
	EXPECT_EQ(RES(pre->call("get_resource", "k")), r);
	pre->call("rename_resource", "k", "m");
	pre->call("remove_resource", "m");
	EXPECT_FALSE(bool(pre->call("has_resource", "m")));
}
