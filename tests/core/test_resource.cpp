// Resources as objects, files and scripts reach them: their path and the
// cache entry behind it, name, sub-index, owners, duplication, the import
// record, the server data a subclass answers, and the cache under threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dvector.h"
#include "core/method_bind.h"
#include "core/resource.h"
#include "tests/support/report_capture.h"

namespace {

// Counts the calls of the path hook, so a test can tell a path change that took effect from one
// that was refused or that left the path as it was.
class PathWatcher : public Resource {
	OBJ_TYPE(PathWatcher, Resource);

public:
	int path_changes = 0;
	void _resource_path_changed() override { path_changes++; }
};

/* A resource with three stored properties: two that may hold resources and
 * a number. */
class DupHolder : public Resource {
	OBJ_TYPE(DupHolder, Resource);

public:
	Variant sub_a;
	Variant sub_b;
	int count = 0;

protected:
	// A false return says the name is none of these three, which leaves it to the other classes of
	// the chain; "resource/name" is answered by Resource that way, and duplicate() copies it too.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == "sub_a")
			sub_a = p_value;
		else if (p_name == "sub_b")
			sub_b = p_value;
		else if (p_name == "count")
			count = p_value;
		else
			return false;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (p_name == "sub_a")
			r_ret = sub_a;
		else if (p_name == "sub_b")
			r_ret = sub_b;
		else if (p_name == "count")
			r_ret = count;
		else
			return false;
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "sub_a"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, "sub_b"));
		p_list->push_back(PropertyInfo(Variant::INT, "count"));
		// Listed for the editor without the storage flag, and answered by neither _set nor _get. A
		// copy made from stored properties has to pass it by.
		p_list->push_back(PropertyInfo(Variant::INT, "shown_only", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
	}
};

/* A resource class the class database knows but cannot make. */
class Unmakeable : public Resource {
	OBJ_TYPE(Unmakeable, Resource);
};

/* A resource with server data of its own. */
class RidHolder : public Resource {
	OBJ_TYPE(RidHolder, Resource);

public:
	RID rid;
	virtual RID get_rid() const override { return rid; }
};

/* An object told of resource changes; it may act on the resource while told. */
class Owner : public Object {
	OBJ_TYPE(Owner, Object);

public:
	std::vector<Resource *> told;
	Owner *register_while_told = nullptr;
	bool unregister_while_told = false;

	// Bound by name, so both notify_change_to_owners() and a connection to "changed" can reach it.
	// The call is recorded before the owner set is touched, and the new owner is registered before
	// this one leaves, so the set still has a member when the call returns.
	void resource_changed(const RES &p_res) {
		told.push_back(const_cast<Resource *>(p_res.ptr()));
		if (register_while_told)
			const_cast<Resource *>(p_res.ptr())->register_owner(register_while_told);
		if (unregister_while_told)
			const_cast<Resource *>(p_res.ptr())->unregister_owner(this);
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("resource_changed", &Owner::resource_changed); }
};

/* Records what the cache says about its own path while it is being freed. */
class DyingLookup : public Resource {
	OBJ_TYPE(DyingLookup, Resource);

public:
	// Both point at variables of the test, since the object is gone by the time the answers are
	// read. The destructor writes through them, so they must be set before the last handle goes.
	bool *has_seen = nullptr;
	bool *got = nullptr;
	// A derived destructor runs before that of its base, so the path can still be read here, while
	// the count of handles has already reached 0. Both lookups are expected to miss even at this
	// point.
	~DyingLookup() {
		*has_seen = ResourceCache::has(get_path());
		*got = ResourceCache::get(get_path()).is_valid();
	}
};

// The error macro builds this text from the source of the condition, so rewording the condition in
// set_path() changes the message and fails the tests that compare it.
const char *const take_message = "Condition ' ResourceCache::resources.has( p_path ) ' is true.";

} // namespace

TEST(Resource, APathChangeThatChangesNothingDoesNotReachTheHook) {
	Ref<PathWatcher> res;
	res.instance();
	EXPECT_EQ(res->get_path(), "");
	// A new resource already has the empty path, so this is no change and the count stays 0.
	res->set_path("");
	EXPECT_EQ(res->path_changes, 0);

	res->set_path("res://a.tres");
	EXPECT_EQ(res->get_path(), "res://a.tres");
	EXPECT_EQ(res->path_changes, 1);
	// The cache entry for this path is the resource's own. Equality has to be settled before the
	// cache is asked whether the path is taken, or the resource would be refused its own path.
	res->set_path("res://a.tres");
	EXPECT_EQ(res->path_changes, 1);
	// Giving up a path is a change like any other: the hook runs and the count goes from 1 to 2.
	res->set_path("", false);
	EXPECT_EQ(res->get_path(), "");
	EXPECT_EQ(res->path_changes, 2);
}

TEST(Resource, BaseAnswers) {
	Ref<Resource> res;
	res.instance();
	EXPECT_EQ(res->get_rid(), RID());
	EXPECT_EQ(res->get_base_extension(), "res");
	EXPECT_TRUE(res->editor_can_reload_from_file());
	EXPECT_EQ(res->get_type(), "Resource");
	EXPECT_TRUE(res->is_type("Reference"));
	res->set_name("stone");
	EXPECT_EQ(res->get_name(), "stone");
	EXPECT_EQ(res->get_subindex(), 0);
	res->set_subindex(7);
	EXPECT_EQ(res->get_subindex(), 7);

	ObjectTypeDB::register_type<Resource>();
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	// Once, whatever other classes claimed: registering again adds nothing.
	int claimed = 0;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		claimed += E->get() == "res" ? 1 : 0;
	EXPECT_EQ(claimed, 1);
}

TEST(Resource, PathAndNameAreScriptFacingProperties) {
	Ref<PathWatcher> res;
	res.instance();
	res->set("resource/name", "rock");
	EXPECT_EQ(res->get_name(), "rock");
	EXPECT_EQ(res->get("resource/name"), Variant("rock"));
	bool valid = false;
	res->set("resource/path", "res://rock.tres", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(res->get_path(), "res://rock.tres");
	EXPECT_EQ(res->path_changes, 1);
	res->call("take_over_path", "res://other.tres");
	EXPECT_EQ(res->call("get_path"), Variant("res://other.tres"));
	// The base class has an empty RID to give; the type shows that the call still returns a RID
	// value and not NIL.
	EXPECT_EQ(res->call("get_rid").get_type(), Variant::_RID);
	EXPECT_TRUE(ObjectTypeDB::has_signal("PathWatcher", "changed"));

	// The path is shown, never stored; the name is stored when it is not empty.
	List<PropertyInfo> list;
	res->get_property_list(&list);
	std::vector<std::pair<std::string, uint32_t>> entries;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		entries.push_back({ E->get().name.utf8().get_data(), E->get().usage });
	// Classes come from the base down, each with a category row before its properties. PathWatcher
	// adds none, so its category stands alone, and the script property follows all the classes.
	const std::vector<std::pair<std::string, uint32_t>> expected = {
		{ "Reference", PROPERTY_USAGE_CATEGORY },
		{ "Resource", PROPERTY_USAGE_CATEGORY },
		{ "resource/path", PROPERTY_USAGE_EDITOR },
		{ "resource/name", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO },
		{ "PathWatcher", PROPERTY_USAGE_CATEGORY },
		{ "script/script", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO },
	};
	EXPECT_EQ(entries, expected);

	// The script interface in its order, each method reachable by name.
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("Resource", &methods, true);
	std::vector<std::pair<int, std::string>> numbered; // bindings are numbered in binding order
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
		numbered.push_back({ ObjectTypeDB::get_method("Resource", E->get().name)->get_method_id(), E->get().name.utf8().get_data() });
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> names;
	for (const auto &n : numbered)
		names.push_back(n.second);
	EXPECT_EQ(names, std::vector<std::string>({ "set_path", "take_over_path", "get_path", "set_name", "get_name", "get_rid", "set_import_metadata", "get_import_metadata", "duplicate" }));
}

/* Sequences of set_path, take-over and destruction on three resources. Each
 * step names a resource, what it does, and the cache and the paths after it. */
TEST(ResourceCache, PathChangesTakeOversAndDestructionAsAStateTable) {
	enum Op {
		SET,
		TAKE,
		FREE
	};
	// The arrays go by position: paths[1] is B's path and cached[2] the holder of "r". So { 1,
	// SET, "p", true, { "p", "q", "" }, { "A", "B", "" } } reads: B asks for p, is refused, A
	// still has p and B still has q. FREE ignores the path.
	struct Step {
		int res;
		Op op;
		const char *path;
		bool refused; // reported, nothing changed
		const char *paths[3]; // of A, B, C afterwards (null: freed)
		const char *cached[3]; // what holds "p", "q", "r" afterwards: "A", "B", "C" or ""
	};
	struct Sequence {
		const char *name;
		std::vector<Step> steps;
	};
	const Sequence sequences[] = {
		{ "plain paths",
		        { { 0, SET, "p", false, { "p", "", "" }, { "A", "", "" } },
		                { 0, SET, "q", false, { "q", "", "" }, { "", "A", "" } },
		                { 0, SET, "", false, { "", "", "" }, { "", "", "" } } } },
		{ "a refused path leaves path and entry",
		        { { 0, SET, "p", false, { "p", "", "" }, { "A", "", "" } },
		                { 1, SET, "q", false, { "p", "q", "" }, { "A", "B", "" } },
		                { 1, SET, "p", true, { "p", "q", "" }, { "A", "B", "" } },
		                { 1, SET, "r", false, { "p", "r", "" }, { "A", "", "B" } } } },
		{ "take-over empties the displaced resource's path",
		        { { 0, SET, "p", false, { "p", "", "" }, { "A", "", "" } },
		                { 1, SET, "q", false, { "p", "q", "" }, { "A", "B", "" } },
		                { 1, TAKE, "p", false, { "", "p", "" }, { "B", "", "" } },
		                { 0, SET, "p", true, { "", "p", "" }, { "B", "", "" } },
		                { 0, FREE, "", false, { nullptr, "p", "" }, { "B", "", "" } },
		                { 1, FREE, "", false, { nullptr, nullptr, "" }, { "", "", "" } } } },
		{ "a displaced resource cannot remove its successor's entry",
		        { { 0, SET, "p", false, { "p", "", "" }, { "A", "", "" } },
		                { 2, TAKE, "p", false, { "", "", "p" }, { "C", "", "" } },
		                { 0, SET, "q", false, { "q", "", "p" }, { "C", "A", "" } },
		                { 0, FREE, "", false, { nullptr, "", "p" }, { "C", "", "" } },
		                { 2, SET, "r", false, { nullptr, "", "r" }, { "", "", "C" } },
		                { 2, FREE, "", false, { nullptr, "", nullptr }, { "", "", "" } } } },
		{ "freeing a cached resource removes its entry",
		        { { 1, SET, "q", false, { "", "q", "" }, { "", "B", "" } },
		                { 1, FREE, "", false, { "", nullptr, "" }, { "", "", "" } },
		                { 0, SET, "q", false, { "q", nullptr, "" }, { "", "A", "" } } } },
	};
	const char *const keys[3] = { "res://p", "res://q", "res://r" };

	for (const Sequence &seq : sequences) {
		SCOPED_TRACE(seq.name);
		// Each sequence starts with three new resources without paths, so no row depends on an
		// earlier sequence.
		Ref<PathWatcher> res[3];
		for (auto &r : res)
			r.instance();
		// The three resources have no path yet and so no entry; whatever the cache already holds
		// is counted here and left out of the sums below.
		int base = ResourceCache::get_cached_resource_count();
		for (size_t i = 0; i < seq.steps.size(); i++) {
			const Step &s = seq.steps[i];
			SCOPED_TRACE(i);
			String path = *s.path ? String("res://") + s.path : String();
			ReportCapture capture;
			// Read before the step, so that a refused one can be shown to leave the hook uncalled.
			int changes = res[s.res].is_valid() ? res[s.res]->path_changes : 0;
			// The array holds the last handle at this point, so letting it go destroys the
			// resource, and its cache entry has to go with it.
			if (s.op == FREE)
				res[s.res].unref();
			else
				res[s.res]->set_path(path, s.op == TAKE);
			if (s.refused) {
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ take_message }));
				EXPECT_EQ(res[s.res]->path_changes, changes);
			} else {
				EXPECT_TRUE(capture.empty());
			}
			int cached = 0;
			for (int r = 0; r < 3; r++) {
				if (!s.paths[r]) {
					EXPECT_TRUE(res[r].is_null());
					continue;
				}
				String expected = *s.paths[r] ? String("res://") + s.paths[r] : String();
				EXPECT_EQ(res[r]->get_path(), expected) << "ABC"[r];
			}
			for (int k = 0; k < 3; k++) {
				// The handle counts as a reference, so it lives for one pass of this loop. Kept
				// any longer, it would hold the resource alive through a later FREE step.
				RES holder = ResourceCache::get(keys[k]);
				EXPECT_EQ(ResourceCache::has(keys[k]), holder.is_valid());
				if (!*s.cached[k]) {
					EXPECT_TRUE(holder.is_null()) << keys[k];
					continue;
				}
				cached++;
				// The letter gives the index: 'B' - 'A' is 1, so the entry must be held by res[1].
				int r = s.cached[k][0] - 'A';
				EXPECT_EQ(holder.ptr(), res[r].ptr()) << keys[k];
			}
			// The three lookups see just their own keys; the total also catches an entry left
			// behind under some other path.
			EXPECT_EQ(ResourceCache::get_cached_resource_count(), base + cached);
		}
	}
}

TEST(ResourceCache, TakeOverClearsTheDisplacedNameAndTellsOnlyTheNewHolder) {
	Ref<PathWatcher> a, b;
	a.instance();
	b.instance();
	a->set_name("first");
	a->set_path("res://shared.tres");
	// The script call stands for set_path() with take-over on, so the path moves from a to b
	// without a report.
	b->call("take_over_path", "res://shared.tres");
	EXPECT_EQ(a->get_name(), "");
	EXPECT_EQ(a->get_path(), "");
	// This one call comes from a's own set_path(). Losing the path to b empties it without running
	// a's hook.
	EXPECT_EQ(a->path_changes, 1);
	EXPECT_EQ(b->path_changes, 1);
	EXPECT_EQ(ResourceCache::get("res://shared.tres").ptr(), b.ptr());
}

TEST(ResourceCache, ListsCountsAndLooksUpExactPaths) {
	int base = ResourceCache::get_cached_resource_count();
	Ref<Resource> a, b, plain;
	a.instance();
	b.instance();
	plain.instance();
	a->set_path("res://list/a.tres");
	b->set_path("res://list/b.tres");
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), base + 2);
	EXPECT_FALSE(ResourceCache::has("res://list/A.tres"));
	EXPECT_FALSE(ResourceCache::has("res://list/a.tres "));
	EXPECT_FALSE(ResourceCache::get("res://list/nothing").is_valid());

	List<Ref<Resource>> cached;
	cached.push_back(plain); // appended to, never cleared
	ResourceCache::get_cached_resources(&cached);
	// The plain resource put in by hand, a and b make the 3; the rest was cached before the test.
	ASSERT_EQ(cached.size(), base + 3);
	EXPECT_EQ(cached.front()->get().ptr(), plain.ptr());
	int found = 0;
	// The list may hold resources from elsewhere and promises no order, so the walk looks for the
	// two by identity.
	for (const List<Ref<Resource>>::Element *E = cached.front(); E; E = E->next())
		found += E->get() == a || E->get() == b;
	EXPECT_EQ(found, 2);
	// The list holds handles to a and b. Unless they are dropped here, a would outlive
	// kept.unref() below and its path would still be found.
	cached.clear();

	// A handle from the cache counts: the resource outlives the other handles.
	Resource *raw = a.ptr();
	RES kept = ResourceCache::get("res://list/a.tres");
	a.unref();
	EXPECT_EQ(kept.ptr(), raw);
	EXPECT_EQ(kept->get_path(), "res://list/a.tres");
	// The last handle to a: the resource is destroyed and its entry removed, which leaves b's as
	// the one above the base count.
	kept.unref();
	EXPECT_FALSE(ResourceCache::has("res://list/a.tres"));
	ResourceCache::reload_externals();
	ResourceCache::dump(nullptr, true);
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), base + 1);
}

TEST(ResourceCache, PathsOfEveryLengthAndAlphabetAreKeptExactly) {
	String latin = String::utf8("res://caf\xC3\xA9.tres"); // every character fits a byte
	String wide = String::utf8("res://\xE6\xBC\xA2\xE5\xAD\x97.tres");
	String near_wide = latin; // the same text with one character 256 above
	near_wide[9] = near_wide[9] + 256;
	// 6 characters, 40 times 4, and 6 more make a path of 172. With the wide text added it is 185
	// long, and its first wide character comes at index 178, so looking at the start alone would
	// not show that it is wide.
	String longer = "res://";
	for (int i = 0; i < 40; i++)
		longer += "sub/";
	longer += "x.tres";
	String long_wide = longer + wide;
	// The last entry ends in the highest code point of Unicode, which fits neither 8 nor 16 bits.
	const String paths[] = { latin, wide, longer, long_wide, "res://" + String::chr(0x10FFFF) };

	std::vector<Ref<Resource>> held;
	for (const String &p : paths) {
		Ref<Resource> r;
		r.instance();
		r->set_path(p);
		held.push_back(r);
	}
	for (size_t i = 0; i < held.size(); i++) {
		EXPECT_EQ(ResourceCache::get(paths[i]).ptr(), held[i].ptr()) << i;
		EXPECT_EQ(ResourceCache::get(String(paths[i])).ptr(), held[i].ptr()) << i; // another copy of the text
	}
	// Near misses: one character changed, one cut off, one added, one cut from the wide text, and
	// the accented letter left out. A lookup that compares a prefix, or drops what it cannot
	// store, would find one of them.
	const String misses[] = { near_wide, longer.substr(0, longer.length() - 1), longer + "x", wide.substr(0, wide.length() - 1), "res://caf.tres" };
	for (const String &m : misses)
		EXPECT_FALSE(ResourceCache::has(m)) << m.utf8().get_data();

	// Taken over and freed by paths of each kind.
	Ref<Resource> heir;
	heir.instance();
	// held was filled in the order of paths, so held[3] is the resource that loses this path.
	heir->set_path(long_wide, true);
	EXPECT_EQ(held[3]->get_path(), "");
	EXPECT_EQ(ResourceCache::get(long_wide).ptr(), heir.ptr());
	// Frees all five, held[3] with its path already empty; the entry for long_wide belongs to heir
	// and goes with the next line.
	held.clear();
	heir.unref();
	for (const String &p : paths)
		EXPECT_FALSE(ResourceCache::has(p));
}

TEST(ResourceCache, AResourceBeingFreedIsNeverHandedOut) {
	bool has_seen = true, got = true;
	{
		Ref<DyingLookup> res;
		res.instance();
		res->has_seen = &has_seen;
		res->got = &got;
		res->set_path("res://dying.tres");
		ASSERT_TRUE(ResourceCache::has("res://dying.tres"));
	}
	EXPECT_FALSE(has_seen);
	EXPECT_FALSE(got);
	EXPECT_FALSE(ResourceCache::has("res://dying.tres"));

	// Its path is free for a new holder even before the old one is gone.
	Ref<PathWatcher> heir;
	heir.instance();
	// The destructor writes its two answers here; this part of the test does not read them.
	bool unused_seen, unused_got;
	{
		Ref<DyingLookup> res;
		res.instance();
		res->has_seen = &unused_seen;
		res->got = &unused_got;
		res->set_path("res://dying.tres");
	}
	heir->set_path("res://dying.tres");
	EXPECT_EQ(ResourceCache::get("res://dying.tres").ptr(), heir.ptr());
}

TEST(ResourceCache, ClearReportsOnceAndTouchesNoResource) {
	int base = ResourceCache::get_cached_resource_count();
	// clear() empties the whole cache, so entries of other tests would be lost with it and would
	// fall under the same report. The test stops before it touches anything.
	ASSERT_EQ(base, 0) << "another test left resources cached";
	Ref<Resource> a, b;
	a.instance();
	b.instance();
	a->set_path("res://clear/a.tres");
	b->set_path("res://clear/b.tres");
	{
		ReportCapture capture;
		ResourceCache::clear();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Resources Still in use at Exit!" }));
	}
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0);
	// Clearing drops entries and leaves the resources alone: a keeps its path although the cache
	// no longer knows it.
	EXPECT_EQ(a->get_path(), "res://clear/a.tres");
	a->set_name("still usable");
	EXPECT_EQ(a->get_name(), "still usable");

	ReportCapture capture;
	ResourceCache::clear(); // nothing left: nothing to say
	a.unref(); // finds no entry of its own, removes nothing
	// b still carries its old path, whose entry is gone. The change has to get by without that
	// entry and still make the new one.
	b->set_path("res://clear/c.tres");
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(ResourceCache::get("res://clear/c.tres").ptr(), b.ptr());
}

TEST(Resource, OwnersAreToldOfChangesByIdAndFreedOnesAreReported) {
	Ref<Resource> res;
	res.instance();
	Owner *first = memnew(Owner);
	Owner *second = memnew(Owner);
	res->register_owner(first);
	// Owners form a set: registering twice counts once, so the single unregister_owner() below
	// leaves none and the notification reaches nobody.
	res->register_owner(first);
	res->unregister_owner(first);
	{
		ReportCapture capture;
		res->notify_change_to_owners();
		EXPECT_TRUE(capture.empty());
	}
	EXPECT_TRUE(first->told.empty());

	res->register_owner(first);
	res->register_owner(second);
	// The set keeps the id of the freed owner. Its lookup fails, which is reported, and the walk
	// goes on to second instead of stopping.
	memdelete(first);
	{
		ReportCapture capture;
		res->notify_change_to_owners();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !obj ' is true. Continuing..:" }));
	}
	EXPECT_EQ(second->told, std::vector<Resource *>({ res.ptr() }));

	// Owners that change the owner set while told: each owner of the moment
	// is told once, and the walk ends.
	Owner *third = memnew(Owner);
	// The set holds the dead id and second when the walk begins. While told, second adds third and
	// then removes itself, so the dead id and third remain. A walk over the live set could visit
	// third as well or lose its place.
	second->unregister_while_told = true;
	second->register_while_told = third;
	{
		ReportCapture capture;
		res->notify_change_to_owners();
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !obj ' is true. Continuing..:" }));
	}
	EXPECT_EQ(second->told.size(), 2u);
	EXPECT_TRUE(third->told.empty()); // not an owner when the walk began

	// Destroying a resource that still has owners warns, once.
	Ref<Resource> owned;
	owned.instance();
	owned->register_owner(third);
	{
		ReportCapture capture;
		owned.unref();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Resource is still owned");
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
	}
	ReportCapture capture;
	// third is still registered too, from the walk above. The warning is given once for the
	// resource, not once for each owner.
	res.unref(); // the freed first owner's id is still in its set
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Resource is still owned" }));
	memdelete(second);
	memdelete(third);
}

TEST(Resource, ChangedIsASignal) {
	Ref<Resource> res;
	res.instance();
	Owner *listener = memnew(Owner);
	// The signal carries no argument of its own, so the resource is bound as the one the method
	// takes.
	ASSERT_EQ(res->connect("changed", listener, "resource_changed", varray(res)), OK);
	res->emit_changed();
	EXPECT_EQ(listener->told, std::vector<Resource *>({ res.ptr() }));
	// While connected, the resource holds a handle to itself through the bound argument.
	// Disconnecting lets go of it, so the resource can be freed when res goes.
	res->disconnect("changed", listener, "resource_changed");
	memdelete(listener);
}

TEST(Resource, DuplicateCopiesStoredPropertiesAndSubResourcesOnce) {
	// The copy is made by class name through the class database, so the class has to be registered
	// first.
	ObjectTypeDB::register_type<DupHolder>();
	Ref<DupHolder> leaf, top;
	leaf.instance();
	top.instance();
	leaf->count = 5;
	top->count = 3;
	top->sub_a = leaf;
	top->sub_b = leaf; // shared
	top->set_name("top");
	top->set_path("res://dup/top.tres");

	Ref<DupHolder> shallow = top->duplicate(false);
	ASSERT_TRUE(shallow.is_valid());
	EXPECT_NE(shallow.ptr(), top.ptr());
	EXPECT_EQ(shallow->count, 3);
	EXPECT_EQ(shallow->get_name(), "top");
	// The path is not a stored property, so the copy has none. Had it been copied, it would have
	// met top's entry in the cache.
	EXPECT_EQ(shallow->get_path(), "");
	// A shallow copy takes the handle as it is, so both holders share one leaf.
	EXPECT_EQ(Ref<DupHolder>(shallow->sub_a).ptr(), leaf.ptr());

	Ref<DupHolder> deep = top->call("duplicate", true);
	ASSERT_TRUE(deep.is_valid());
	Ref<DupHolder> da = deep->sub_a, db = deep->sub_b;
	ASSERT_TRUE(da.is_valid());
	EXPECT_NE(da.ptr(), leaf.ptr());
	EXPECT_EQ(da.ptr(), db.ptr()); // still one shared copy
	EXPECT_EQ(da->count, 5);
	EXPECT_EQ(ResourceCache::get("res://dup/top.tres").ptr(), top.ptr());

	// A cycle of two ends, and the copies form the same cycle.
	leaf->sub_a = top;
	// top leads to leaf, and leaf back to top. The copy of top has to be on record before its
	// properties are copied, so that the way back finds it instead of starting another.
	Ref<DupHolder> cyc = top->duplicate(true);
	Ref<DupHolder> cyc_leaf = cyc->sub_a;
	ASSERT_TRUE(cyc_leaf.is_valid());
	EXPECT_EQ(Ref<DupHolder>(cyc_leaf->sub_a).ptr(), cyc.ptr());
	// Break the cycles so the counts can reach 0.
	leaf->sub_a = Variant();
	cyc_leaf->sub_a = Variant();

	// Resources inside arrays are shared, not copied.
	Array arr;
	arr.push_back(leaf);
	top->sub_b = arr;
	// Both depths show in one copy: top still has leaf in sub_a, which is copied, while the array
	// in sub_b keeps the original.
	Ref<DupHolder> arrays = top->duplicate(true);
	Array copied = arrays->sub_b;
	EXPECT_EQ(Ref<DupHolder>(copied[0]).ptr(), leaf.ptr());

	// Registered as abstract, the class is known by name but yields no object, so duplicate()
	// reports the null and returns an empty handle.
	ObjectTypeDB::register_abstract_type<Unmakeable>();
	Ref<Unmakeable> unmakeable(memnew(Unmakeable));
	ReportCapture capture;
	EXPECT_TRUE(unmakeable->duplicate().is_null());
	// More than one report may come out on the way; the last is the one duplicate() makes itself.
	ASSERT_FALSE(capture.empty());
	EXPECT_EQ(capture.last().error, "Condition ' !r ' is true. returned: Ref<Resource>()");
}

TEST(Resource, ReloadingReadsOnlyResourceFilesAndKeepsTheObject) {
	Ref<PathWatcher> res;
	res.instance();
	res->set_name("kept");
	const char *const untouched[] = { "", "user://a.tres", "/abs/a.tres", "res://scene.tscn::3" };
	for (const char *path : untouched) {
		res->set_path(path);
		ReportCapture capture;
		res->reload_from_file();
		EXPECT_TRUE(capture.empty()) << path; // no load was tried
		EXPECT_EQ(res->get_name(), "kept");
	}
	// A resource file that no loader reads: the loader reports, nothing changes.
	res->set_path("res://missing.tres");
	ReportCapture capture;
	res->reload_from_file();
	// That something is reported is enough here; the wording belongs to the loader.
	EXPECT_FALSE(capture.empty());
	EXPECT_EQ(res->get_name(), "kept");
	EXPECT_EQ(res->get_path(), "res://missing.tres");
	// The failed load must not disturb the entry, or later lookups of the path would miss the
	// object others still hold.
	EXPECT_EQ(ResourceCache::get("res://missing.tres").ptr(), res.ptr());
}

TEST(Resource, ImportRecordsAreAcceptedAndNotKept) {
	Ref<Resource> res;
	res.instance();
	Ref<ResourceImportMetadata> md;
	md.instance();
	md->set_editor("texture");
	res->set_import_metadata(md);
	EXPECT_TRUE(res->get_import_metadata().is_null());
	EXPECT_TRUE(res->call("get_import_metadata").is_zero()); // a null object
}

TEST(Resource, TheServerDataOfASubclassReachesValuesAndHandles) {
	RID_Owner<int> owner;
	int data = 0;
	Ref<RidHolder> res;
	res.instance();
	// The owner hands out an id for the address of data, which therefore has to outlive the id. It
	// is a local, so freeing the id leaves the int itself alone.
	res->rid = owner.make_rid(&data);
	EXPECT_EQ(res->get_rid(), res->rid);
	// The value holds the resource, not a RID. Converting it asks the resource, so the subclass's
	// get_rid() has to answer.
	Variant v = res;
	EXPECT_EQ(RID(v), res->rid);
	EXPECT_EQ(res.get_ref_ptr().get_rid(), res->rid);
	EXPECT_EQ(RID(res->call("get_rid")), res->rid);
	Ref<Resource> plain;
	plain.instance();
	EXPECT_EQ(plain.get_ref_ptr().get_rid(), RID());
	owner.free(res->rid);
}

TEST(ResourceImportMetadata, SourcesOptionsAndTheirChecks) {
	Ref<ResourceImportMetadata> md;
	md.instance();
	EXPECT_EQ(md->get_type(), "ResourceImportMetadata");
	EXPECT_EQ(md->get_editor(), "");
	EXPECT_EQ(md->get_source_count(), 0);

	md->call("set_editor", "sample");
	EXPECT_EQ(md->get_editor(), "sample");
	md->add_source("res://a.wav");
	md->call("add_source", "res://b.wav", "bb");
	md->add_source("res://c.wav", "cc");
	EXPECT_EQ(md->get_source_md5(0), "");
	EXPECT_EQ(md->call("get_source_md5", 1), Variant("bb"));
	md->set_source_md5(0, "aa");
	// Of a, b and c, the middle one goes and c moves down from index 1 + 1 to 1; indices read
	// before a removal no longer fit after it.
	md->remove_source(1);
	ASSERT_EQ(md->get_source_count(), 2);
	EXPECT_EQ(md->get_source_path(0), "res://a.wav");
	EXPECT_EQ(md->get_source_md5(0), "aa");
	EXPECT_EQ(md->get_source_path(1), "res://c.wav");

	// Two sources are left, so valid indices are 0 and 1, and these are the nearest values outside
	// on each side.
	const int bad[] = { -1, 2 };
	for (int idx : bad) {
		ReportCapture capture;
		EXPECT_EQ(md->get_source_path(idx), "");
		EXPECT_EQ(md->get_source_md5(idx), "");
		md->set_source_md5(idx, "x");
		md->remove_source(idx);
		// One report for each of the four calls; the two getters also return an empty string.
		EXPECT_EQ(capture.texts(), std::vector<std::string>(4, "Index p_idx out of size (sources.size())."));
	}
	EXPECT_EQ(md->get_source_count(), 2);

	md->set_option("b", 1);
	md->set_option("a", "x");
	md->call("set_option", "c", 2.5);
	// A second value for a key replaces the first, so "b" is listed once. The names come out
	// sorted, not in the order b, a, c in which they were set.
	md->set_option("b", 7);
	List<String> names;
	md->get_options(&names);
	std::vector<std::string> listed;
	for (const List<String>::Element *E = names.front(); E; E = E->next())
		listed.push_back(E->get().utf8().get_data());
	EXPECT_EQ(listed, std::vector<std::string>({ "a", "b", "c" }));
	// The script form returns the names as an array, where the C++ form appends to the caller's
	// list.
	DVector<String> script_names = md->call("get_options");
	ASSERT_EQ(script_names.size(), 3);
	EXPECT_EQ(script_names[0], "a");
	EXPECT_EQ(script_names[2], "c");
	EXPECT_EQ(md->get_option("b"), Variant(7));
	EXPECT_TRUE(md->has_option("a"));

	Ref<Resource> object_value;
	object_value.instance();
	RID_Owner<int> owner;
	int data = 0;
	RID rid = owner.make_rid(&data);
	struct Row {
		Variant value;
		const char *message; // null: accepted silently
	};
	// The NIL row has to come first. It removes the "a" set above, so the check after the loop
	// shows that the refused rows stored nothing; placed last, it would wipe out what they had
	// stored.
	const Row rows[] = {
		{ Variant(), nullptr },
		{ Variant(object_value), "Condition ' p_value.get_type() == Variant::OBJECT ' is true." },
		{ Variant(rid), "Condition ' p_value.get_type() == Variant::_RID ' is true." },
	};
	for (const Row &r : rows) {
		ReportCapture capture;
		md->set_option("a", r.value);
		// For NIL this removes a key that does not exist, which must pass without a report.
		md->set_option("never", r.value);
		if (r.message)
			EXPECT_EQ(capture.texts(), std::vector<std::string>(2, r.message));
		else
			EXPECT_TRUE(capture.empty());
		EXPECT_FALSE(md->has_option("never"));
	}
	EXPECT_FALSE(md->has_option("a")); // NIL removed it; the refused values stored nothing
	owner.free(rid);

	ReportCapture capture;
	EXPECT_EQ(md->get_option("a"), Variant());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !options.has(p_key) ' is true. returned: Variant()" }));

	// No properties of its own and no script property.
	List<PropertyInfo> props;
	md->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_CATEGORY) << E->get().name.utf8().get_data();
}

/* Threads that make, re-path and drop resources on a few shared paths while
 * others look them up and list them; run under ASan, nothing may be used
 * after it is freed, and no lookup may hand out a resource being freed. */
TEST(ResourceCache, ThreadsRepathAndDropWhileOthersLookUp) {
	const int paths = 8;
	const int rounds = 2000;
	std::vector<String> names;
	for (int i = 0; i < paths; i++)
		names.push_back("res://threads/" + itos(i) + ".tres");
	int base = ResourceCache::get_cached_resource_count();

	std::atomic<bool> stop{ false };
	std::atomic<int> looked{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			// Fixed seeds, different for each thread, give each the same series of steps on every
			// run; how the threads interleave still varies.
			uint32_t seed = 17 + t;
			Ref<Resource> held[3];
			for (int i = 0; i < rounds; i++) {
				// Unsigned arithmetic wraps at 32 bits. The choices use higher bits because the
				// lowest ones of such a generator repeat quickly. Thread 0 starts with 17 and gets
				// 1579902326: slot 1, path 6, case 2, which finds the slot empty and does nothing.
				seed = seed * 1103515245 + 12345;
				int slot = (seed >> 8) % 3;
				const String &path = names[(seed >> 12) % paths];
				switch ((seed >> 20) % 4) {
					case 0:
						// The new resource replaces the old handle, so the one held before is
						// dropped here, often while a reader looks it up.
						held[slot].instance();
						// Take-over is on because another thread may hold the path. This also
						// empties the path of a resource that its own thread may be changing at
						// the same moment.
						held[slot]->set_path(path, true);
						break;
					case 1:
						if (held[slot].is_valid())
							held[slot]->set_path(path, true);
						break;
					case 2:
						if (held[slot].is_valid())
							held[slot]->set_path("", false);
						break;
					default:
						held[slot].unref();
				}
			}
		});
	}
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			int n = t;
			while (!stop.load()) {
				// The handle can become the last one if the writer drops its own meanwhile; the
				// resource is then destroyed in this thread.
				RES r = ResourceCache::get(names[n++ % paths]);
				if (r.is_valid()) {
					// The handle itself is one reference, so the count is at least 1 for a
					// resource that was properly handed out.
					EXPECT_GT(r->reference_get_count(), 0);
					looked++;
				}
				// n has already moved on, so this asks for the name after the one just fetched.
				ResourceCache::has(names[n % paths]);
				if (n % 64 == 0) {
					List<RES> all;
					ResourceCache::get_cached_resources(&all);
					ResourceCache::get_cached_resource_count();
				}
			}
		});
	}
	// The first four threads are the writers and end by themselves. The readers loop until stop is
	// set, so it must be set between the two joins, or the second would wait forever.
	for (int t = 0; t < 4; t++)
		threads[t].join();
	stop = true;
	for (size_t t = 4; t < threads.size(); t++)
		threads[t].join();
	// The held handles ended with the writers and the looked-up ones with the readers, so each
	// resource made here is gone and its entry with it.
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), base);
	for (const String &n : names)
		EXPECT_FALSE(ResourceCache::has(n));
}
