// Reuse of spent objects: an object retired from its PREDELETE handler leaves
// ObjectDB and keeps no id, a revived one is what a new object is (a fresh
// id, the construction count), and the predicate that tells whether anything
// was set on an object that a new one lacks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/reference.h"
#include "tests/core/script_stubs.h"

namespace {

// Keeps itself for reuse instead of being freed while `keep` is set.
class Reusable : public Reference {
	OBJ_TYPE(Reusable, Reference);

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PREDELETE || !keep || get_instance_ID() == 0 || !_is_pristine())
			return;
		_retire();
		cancel_delete();
		spent.push_back(this);
	}

public:
	static inline std::vector<Reusable *> spent;
	static inline int alive = 0;
	static inline bool keep = true;
	Reusable() { alive++; }
	~Reusable() { alive--; }
};

struct ReuseScope {
	ReuseScope() { Reusable::keep = true; }
	~ReuseScope() {
		Reusable::keep = false;
		for (Reusable *r : Reusable::spent)
			memdelete(r);
		Reusable::spent.clear();
	}
};

TEST(ObjectReuse, ARetiredObjectIsGoneByIdAndARevivedOneIsNew) {
	ReuseScope scope;
	const int objects = ObjectDB::get_object_count();
	Ref<Reusable> first = memnew(Reusable);
	const uint32_t old_id = first->get_instance_ID();
	Ref<WeakRef> weak = WeakRef::to(Variant(first));
	ASSERT_TRUE(weak.is_valid());
	Reusable *raw = first.ptr();
	first = Ref<Reusable>();

	// Kept, not freed, yet nothing finds it by its old id.
	ASSERT_EQ(Reusable::spent.size(), 1u);
	EXPECT_EQ(Reusable::spent[0], raw);
	EXPECT_EQ(Reusable::alive, 1);
	EXPECT_EQ(raw->get_instance_ID(), 0u);
	EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
	EXPECT_EQ(ObjectDB::get_object_count(), objects + 1); // the weak reference

	// Revived: a fresh id, counts as a new object's, the old id still empty.
	Reusable::spent.clear();
	raw->_revive();
	EXPECT_FALSE(raw->is_referenced());
	const uint32_t new_id = raw->get_instance_ID();
	EXPECT_NE(new_id, 0u);
	EXPECT_NE(new_id, old_id);
	EXPECT_EQ(ObjectDB::get_instance(new_id), raw);
	EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
	Ref<Reusable> second = raw;
	EXPECT_TRUE(raw->is_referenced());
	EXPECT_EQ(raw->reference_get_count(), 1);
	Ref<Reusable> copy = second;
	EXPECT_EQ(raw->reference_get_count(), 2);
	copy = Ref<Reusable>();
	Ref<WeakRef> new_weak = WeakRef::to(Variant(second));
	Object *found = new_weak->get_ref();
	EXPECT_EQ(found, raw);

	// Retired again, then freed as it is: the registry is left once.
	second = Ref<Reusable>();
	ASSERT_EQ(Reusable::spent.size(), 1u);
	EXPECT_EQ(new_weak->get_ref().get_type(), Variant::NIL);
	Reusable::keep = false;
	memdelete(Reusable::spent[0]);
	Reusable::spent.clear();
	EXPECT_EQ(Reusable::alive, 0);
	weak = Ref<WeakRef>();
	new_weak = Ref<WeakRef>();
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
}

TEST(ObjectReuse, OnlyAnObjectWithNothingSetOnItIsPristine) {
	struct Row {
		const char *name;
		std::function<void(Object *, Object *)> change; // the object, a peer
		bool pristine;
	} rows[] = {
		{ "new", [](Object *, Object *) {}, true },
		{ "meta set", [](Object *o, Object *) { o->set_meta("k", 1); }, false },
		{ "meta set and removed", [](Object *o, Object *) { o->set_meta("k", 1); o->set_meta("k", Variant()); }, true },
		{ "user signal", [](Object *o, Object *) { o->add_user_signal(MethodInfo("s")); }, false },
		{ "connected to", [](Object *o, Object *p) { p->add_user_signal(MethodInfo("s")); p->connect("s", o, "free"); }, false },
		{ "connected from", [](Object *o, Object *p) { o->connect("script_changed", p, "free"); }, false },
		{ "signals blocked", [](Object *o, Object *) { o->set_block_signals(true); }, false },
		{ "no translation", [](Object *o, Object *) { o->set_message_translation(false); }, false },
		{ "change receptor", [](Object *o, Object *p) { o->add_change_receptor(p); }, false },
		{ "queued for deletion", [](Object *o, Object *) { o->_set_queued_for_deletion(true); }, false },
		{ "script instance", [](Object *o, Object *) { o->set_script_instance(memnew(StubInstance)); }, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Object *object = memnew(Object);
		Object *peer = memnew(Object);
		row.change(object, peer);
		EXPECT_EQ(object->_is_pristine(), row.pristine);
		object->set_script_instance(nullptr);
		object->remove_change_receptor(peer);
		memdelete(object);
		memdelete(peer);
	}
}

} // namespace
