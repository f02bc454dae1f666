// Counting through Ref, RefPtr and Variants; WeakRef; and values that hold
// objects which have since been freed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/reference.h"
#include "core/resource.h"
#include "tests/core/script_stubs.h"
#include "tests/support/report_capture.h"

namespace {
// Counts its live instances; can refuse its deletion.
class Counted : public Reference {
	OBJ_TYPE(Counted, Reference);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE && refuse)
			cancel_delete();
	}

public:
	static inline int alive = 0;
	bool refuse = false;
	Counted() { alive++; }
	~Counted() { alive--; }
};

class CountedChild : public Counted {
	OBJ_TYPE(CountedChild, Counted);
};

class Stranger : public Reference {
	OBJ_TYPE(Stranger, Reference);
};

// A resource with server-side data of its own.
class ServerBacked : public Resource {
	OBJ_TYPE(ServerBacked, Resource);

public:
	RID rid;
	RID get_rid() const override { return rid; }
};

// Every test starts and ends without a live Counted.
class Counting : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(Counted::alive, 0); }
	void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};
} // namespace

TEST_F(Counting, TheFirstHandleAdoptsTheConstructionCount) {
	Counted *raw = memnew(Counted);
	EXPECT_EQ(raw->reference_get_count(), 1);
	EXPECT_FALSE(raw->is_referenced());
	{
		Ref<Counted> a(raw);
		EXPECT_EQ(raw->reference_get_count(), 1); // adopted, not added
		EXPECT_TRUE(raw->is_referenced());
		{
			Ref<Counted> b = a;
			EXPECT_EQ(raw->reference_get_count(), 2);
			Ref<Counted> c(raw); // a raw pointer adopted again counts once more
			EXPECT_EQ(raw->reference_get_count(), 3);
		}
		EXPECT_EQ(raw->reference_get_count(), 1);
		EXPECT_EQ(Counted::alive, 1);
	}
	EXPECT_EQ(Counted::alive, 0); // the last handle deleted it
}

TEST_F(Counting, TwoHandlesFromOneRawPointerHoldTwoCounts) {
	Counted *raw = memnew(Counted);
	Ref<Counted> a(raw);
	Ref<Counted> b(raw);
	EXPECT_EQ(raw->reference_get_count(), 2);
}

TEST_F(Counting, AssignmentSharesOrReleases) {
	Ref<Counted> a;
	a.instance();
	Counted *first = a.ptr();
	Ref<Counted> &same = a;
	a = same; // itself: the count stays
	EXPECT_EQ(first->reference_get_count(), 1);

	Ref<Counted> b;
	b.instance();
	b = a; // b's object had only b: it goes
	EXPECT_EQ(Counted::alive, 1);
	EXPECT_EQ(first->reference_get_count(), 2);

	a.instance(); // a new object for a; the first is still held by b
	EXPECT_EQ(a->reference_get_count(), 1);
	EXPECT_EQ(first->reference_get_count(), 1);
	EXPECT_EQ(Counted::alive, 2);
	b.unref();
	EXPECT_TRUE(b.is_null());
	EXPECT_EQ(Counted::alive, 1);
}

TEST_F(Counting, HandlesOfOtherClassesShareOnlyWhatIsTheirClass) {
	Ref<CountedChild> child;
	child.instance();
	Ref<Counted> base = child; // a child is a Counted
	EXPECT_TRUE(base.is_valid());
	EXPECT_EQ(child->reference_get_count(), 2);
	Ref<CountedChild> back = base;
	EXPECT_EQ(back.ptr(), child.ptr());

	Ref<Stranger> stranger = base; // not a Stranger: empty
	EXPECT_TRUE(stranger.is_null());
	EXPECT_EQ(child->reference_get_count(), 3);

	// Assigning a value that holds another class releases what the handle held.
	Ref<Stranger> s;
	s.instance();
	Ref<Counted> held;
	held.instance();
	held = Variant(s);
	EXPECT_TRUE(held.is_null());
	EXPECT_EQ(Counted::alive, 1); // only the child is left
}

TEST_F(Counting, ValuesKeepCountedObjectsAliveOnlyWhenMadeFromAHandle) {
	Ref<Counted> a;
	a.instance();
	Counted *raw = a.ptr();
	{
		Variant counted = a;
		EXPECT_EQ(raw->reference_get_count(), 2);
		Ref<Counted> from_value(counted);
		EXPECT_EQ(from_value.ptr(), raw);
		EXPECT_EQ(raw->reference_get_count(), 3);
	}
	EXPECT_EQ(raw->reference_get_count(), 1);

	Variant plain(static_cast<Object *>(raw)); // a plain pointer: no count
	EXPECT_EQ(raw->reference_get_count(), 1);
	Ref<Counted> from_plain(plain);
	EXPECT_TRUE(from_plain.is_null()); // it carries no counted reference, though it is a Counted
	Ref<Counted> from_nil = Variant();
	EXPECT_TRUE(from_nil.is_null());
	Variant empty = Ref<Counted>();
	EXPECT_EQ(empty.get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)empty, nullptr);
}

TEST_F(Counting, ACountThatReachedZeroIsNeverRaised) {
	Ref<Counted> a;
	a.instance();
	Counted *raw = a.ptr();
	raw->refuse = true;
	a.unref(); // deletion refused: allocated, count 0, the handle empty all the same
	EXPECT_TRUE(a.is_null());
	ASSERT_EQ(Counted::alive, 1);
	EXPECT_EQ(raw->reference_get_count(), 0);

	raw->reference();
	EXPECT_EQ(raw->reference_get_count(), 0);
	EXPECT_FALSE(raw->init_ref());
	Ref<Counted> again(raw);
	EXPECT_TRUE(again.is_null());
	EXPECT_EQ(raw->reference_get_count(), 0);

	raw->refuse = false;
	memdelete(raw);
}

TEST_F(Counting, TheScriptInstanceHearsCountsAndCanKeepTheObject) {
	std::vector<std::string> log;
	Ref<Counted> a;
	a.instance();
	Counted *raw = a.ptr();
	StubInstance *instance = memnew(StubInstance);
	instance->log = &log;
	instance->keep_alive = true;
	raw->set_script_instance(instance);

	Ref<Counted> b = a;
	EXPECT_EQ(log, std::vector<std::string>({ "incremented" }));
	b.unref(); // not the last count: the instance is not asked
	EXPECT_EQ(log, std::vector<std::string>({ "incremented" }));
	a.unref();
	EXPECT_EQ(log, std::vector<std::string>({ "incremented", "decremented" }));
	EXPECT_EQ(Counted::alive, 1); // kept alive by its script
	EXPECT_EQ(raw->reference_get_count(), 0);

	raw->reference(); // still heard, even though the count stays 0
	EXPECT_EQ(log.back(), "incremented");
	memdelete(raw);
	EXPECT_EQ(log.back(), "instance deleted");
}

TEST_F(Counting, HandlesOrderByObjectAddress) {
	Ref<Counted> a, b;
	a.instance();
	b.instance();
	bool a_first = (uintptr_t)a.ptr() < (uintptr_t)b.ptr();
	EXPECT_EQ(a < b, a_first);
	EXPECT_EQ(b < a, !a_first);
	EXPECT_FALSE(a == b);
	EXPECT_TRUE(a != b);
	Ref<Counted> c = a;
	EXPECT_TRUE(a == c);
}

TEST_F(Counting, RefPtrHoldsOneCount) {
	Ref<Counted> a;
	a.instance();
	Counted *raw = a.ptr();
	RefPtr p = a.get_ref_ptr();
	EXPECT_EQ(raw->reference_get_count(), 2);
	RefPtr q = p;
	EXPECT_EQ(raw->reference_get_count(), 3);
	EXPECT_TRUE(p == q);
	EXPECT_TRUE(RefPtr() == RefPtr());
	EXPECT_FALSE(p == RefPtr());
	EXPECT_EQ(p.get_rid(), RID()); // not a resource

	Ref<Counted> from_ptr(p);
	EXPECT_EQ(from_ptr.ptr(), raw);
	from_ptr.unref();
	a.unref();
	q.unref();
	EXPECT_EQ(Counted::alive, 1);
	p.unref(); // the last one deletes
	EXPECT_TRUE(p.is_null());
}

TEST(RefPtr, ReachesTheResourcesServerData) {
	RID_OwnerBase::init_rid();
	RID_Owner<int> owner;
	int data = 0;
	Ref<ServerBacked> res;
	res.instance();
	res->rid = owner.make_rid(&data);
	EXPECT_EQ(res.get_ref_ptr().get_rid(), res->rid);
	EXPECT_EQ(RefPtr().get_rid(), RID());
	owner.free(res->rid);
}

TEST(Reference, CountingIsNotOfferedToScripts) {
	Ref<Reference> r;
	r.instance(); // registers the class
	for (const char *name : { "init_ref", "reference", "unreference" })
		EXPECT_EQ(ObjectTypeDB::get_method("Reference", name), nullptr) << name;
}

TEST(WeakRef, AnswersTheTargetWhileItLivesAndNilAfter) {
	Ref<WeakRef> weak;
	weak.instance();
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL); // nothing remembered

	Ref<Counted> target;
	target.instance();
	Counted *raw = target.ptr();
	weak->set_ref(target);
	EXPECT_EQ(raw->reference_get_count(), 1); // a weak reference holds no count
	{
		Variant got = weak->get_ref();
		EXPECT_EQ((Object *)got, raw);
		EXPECT_EQ(raw->reference_get_count(), 2); // the answer holds one
		target.unref(); // the answer keeps it alive
		EXPECT_EQ(Counted::alive, 1);
	}
	EXPECT_EQ(Counted::alive, 0);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);

	Ref<Counted> newer;
	newer.instance(); // maybe at the same address: still not found
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);

	weak->set_ref(Ref<Counted>());
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
	weak->set_obj(nullptr);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
}

TEST(WeakRef, APlainTargetComesBackUncounted) {
	Ref<WeakRef> weak;
	weak.instance();
	Object *plain = memnew(Object);
	weak->set_obj(plain);
	Variant got = weak->get_ref();
	EXPECT_EQ((Object *)got, plain);
	memdelete(plain); // the value did not keep it
	EXPECT_EQ((Object *)got, nullptr);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
}

TEST(WeakRef, ATargetWhoseCountReachedZeroIsNotRevived) {
	Ref<Counted> target;
	target.instance();
	Counted *raw = target.ptr();
	Ref<WeakRef> weak;
	weak.instance();
	weak->set_obj(raw);
	raw->refuse = true;
	target.unref(); // count 0, still registered

	Variant got = weak->get_ref();
	EXPECT_EQ(got.get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)got, nullptr); // an object value with no object
	EXPECT_EQ(raw->reference_get_count(), 0);
	raw->refuse = false;
	memdelete(raw);
}

TEST(WeakRef, LooksUpSafelyWhileAnotherThreadDropsTheLastCount) {
	// Every answer either holds a live, counted object or is empty.
	const int rounds = 300;
	std::atomic<int> bad{ 0 };
	for (int round = 0; round < rounds; round++) {
		Ref<Counted> target;
		target.instance();
		Ref<WeakRef> weak;
		weak.instance();
		weak->set_ref(target);
		std::atomic<bool> go{ false };
		std::thread dropper([&] {
			while (!go)
				std::this_thread::yield();
			target.unref();
		});
		go = true;
		for (int i = 0; i < 20; i++) {
			Variant got = weak->get_ref();
			Ref<Counted> held = got;
			if (held.is_valid() && held->reference_get_count() < 1)
				bad++;
		}
		dropper.join();
	}
	EXPECT_EQ(bad.load(), 0);
	EXPECT_EQ(Counted::alive, 0);
}

TEST(FreedObject, AValueHoldingAFreedObjectReadsAsNull) {
	Object *obj = memnew(Object);
	Variant v(obj);
	EXPECT_EQ((Object *)v, obj);
	memdelete(obj);

	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)v, nullptr);
	Variant::CallError err;
	v.call("get_type", nullptr, 0, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);
	Variant copy = v;
	EXPECT_EQ((Object *)copy, nullptr);

	// A new object in the freed memory is not what the value named.
	for (int i = 0; i < 64; i++) {
		Object *other = memnew(Object);
		bool same_place = (void *)other == (void *)obj;
		if (same_place) {
			EXPECT_EQ((Object *)v, nullptr);
		}
		memdelete(other);
		if (same_place)
			break;
	}
}

TEST(FreedObject, AFreedObjectPrintsAsNull) {
	Object *obj = memnew(Object);
	Variant v(obj);
	EXPECT_EQ(String(v), "[Object:" + itos(obj->get_instance_ID()) + "]");
	memdelete(obj);
	EXPECT_EQ(String(v), "[Object:null]");
}

TEST(FreedObject, ACountedValueKeepsItsObject) {
	Variant v;
	{
		Ref<Counted> r;
		r.instance();
		v = r;
	}
	Object *obj = v;
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->get_type(), "Counted");
	v = Variant(); // the last count
	EXPECT_EQ(Counted::alive, 0);
}

TEST(WeakRef, ScriptsReachOnlyGetRef) {
	Ref<WeakRef> weak;
	weak.instance();
	Ref<Reference> target;
	target.instance();
	weak->set_ref(target);
	EXPECT_EQ(weak->call("get_ref").operator Object *(), target.ptr());
	EXPECT_EQ(target->reference_get_count(), 1); // the call's value is gone again
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("WeakRef", &methods, true);
	ASSERT_EQ(methods.size(), 1);
	EXPECT_EQ(methods.front()->get().name, "get_ref");
	EXPECT_FALSE(weak->has_method("set_obj"));
	EXPECT_FALSE(weak->has_method("set_ref"));
}

namespace {
// Asks, from its own destructor, whether it can still be reached by its id.
class SelfWatcher : public Object {
	OBJ_TYPE(SelfWatcher, Object);

public:
	Ref<WeakRef> weak;
	bool *found_in_destructor = nullptr;
	bool *weak_answered_in_destructor = nullptr;

	~SelfWatcher() {
		*found_in_destructor = ObjectDB::get_instance(get_instance_ID()) != nullptr;
		*weak_answered_in_destructor = weak->get_ref().get_type() != Variant::NIL;
	}
};
} // namespace

TEST(WeakRef, AnObjectWhoseDestructionBeganIsNeverHandedOut) {
	bool found = true;
	bool answered = true;
	SelfWatcher *watcher = memnew(SelfWatcher);
	watcher->weak.instance();
	watcher->weak->set_obj(watcher);
	watcher->found_in_destructor = &found;
	watcher->weak_answered_in_destructor = &answered;
	Ref<WeakRef> weak = watcher->weak;
	memdelete(watcher);
	EXPECT_FALSE(found); // out of ObjectDB before the first destructor ran
	EXPECT_FALSE(answered);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
}
