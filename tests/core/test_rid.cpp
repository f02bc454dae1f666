// RID issue from the shared counter, owner tables and their reports, and the
// counter's wrap, after which ids still held by any owner are passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

#include "core/rid.h"
#include "tests/support/report_capture.h"

namespace {
// Reaches the shared counter, to replay the states start-up moves it through.
struct Counter : public RID_OwnerBase {
	static constexpr uint64_t WRAPPED = COUNTER_WRAPPED;
	static void set(uint64_t p_value) { current_id = p_value; }
	static uint64_t value() { return current_id; }
	static uint32_t next() { return new_ID(); }
};

/* Puts the counter back as the test found it. */
struct CounterRestore {
	uint64_t saved = Counter::value();
	~CounterRestore() { Counter::set(saved); }
};

const char *const WRAP_WARNING = "RID ids wrapped around: ids of freed objects may be handed out again.";
} // namespace

TEST(RID, IdsComeInCallOrderFromOneCounterForAllOwners) {
	RID_OwnerBase::init_rid();
	int a = 1, b = 2, c = 3;
	RID_Owner<int> first;
	RID_Owner<int> second;
	RID ra = first.make_rid(&a);
	RID rb = second.make_rid(&b);
	RID rc = first.make_rid(&c);
	EXPECT_EQ(ra.get_id(), 1u);
	EXPECT_EQ(rb.get_id(), 2u);
	EXPECT_EQ(rc.get_id(), 3u);
	EXPECT_TRUE(ra.is_valid());

	EXPECT_TRUE(first.owns(ra));
	EXPECT_FALSE(first.owns(rb));
	EXPECT_TRUE(second.owns(rb));
	EXPECT_FALSE(second.owns(rc));
	EXPECT_EQ(first.get(ra), &a);
	EXPECT_EQ(second.get(rb), &b);
	EXPECT_EQ(first.get(rc), &c);

	EXPECT_TRUE(ra < rb && rb < rc && rc > ra && ra <= ra && rc >= rb);
	EXPECT_NE(ra, rb);
}

TEST(RID, RidsCompareAndResolveByIdAlone) {
	RID_OwnerBase::init_rid();
	int a = 1, b = 2;
	RID_Owner<int> first;
	RID_Owner<int> second;
	RID ra = first.make_rid(&a);
	RID_OwnerBase::init_rid(); // replays the counter: the next id is 1 again
	RID rb = second.make_rid(&b);
	EXPECT_EQ(ra, rb); // different owners, one id
	EXPECT_FALSE(ra < rb || rb < ra);
	EXPECT_TRUE(first.owns(rb)); // the owner field is not consulted
}

TEST(RID, DefaultRidIsInvalidAndResolvesToNothing) {
	RID_OwnerBase::init_rid();
	int a = 1;
	RID_Owner<int> owner;
	owner.make_rid(&a);
	RID none;
	EXPECT_FALSE(none.is_valid());
	EXPECT_EQ(none.get_id(), 0u);
	EXPECT_FALSE(owner.owns(none));

	ReportCapture capture;
	EXPECT_EQ(owner.get(none), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !elem ' is true. returned: __null");
	EXPECT_EQ(capture.last().function, "get");
	EXPECT_EQ(capture.last().file, "core/rid.h");
}

TEST(RID, FreeForgetsTheIdAndRefusesAStranger) {
	RID_OwnerBase::init_rid();
	int a = 1, b = 2;
	RID_Owner<int> owner;
	RID_Owner<int> other;
	RID ra = owner.make_rid(&a);
	RID rb = other.make_rid(&b);

	ReportCapture capture;
	owner.free(ra);
	EXPECT_TRUE(capture.empty());
	EXPECT_FALSE(owner.owns(ra));
	EXPECT_EQ(a, 1); // the object itself is untouched
	owner.free(ra);
	owner.free(rb); // made by another owner
	EXPECT_TRUE(other.owns(rb));
	EXPECT_EQ(owner.get(ra), nullptr);
	std::vector<std::string> expected = {
		"Condition ' !owns(p_rid) ' is true.",
		"Condition ' !owns(p_rid) ' is true.",
		"Condition ' !elem ' is true. returned: __null",
	};
	EXPECT_EQ(capture.texts(), expected);
	EXPECT_EQ(capture.reports[0].function, "free");
	EXPECT_EQ(capture.reports[0].file, "core/rid.h");
}

TEST(RID, ZeroIdIsNeverStored) {
	CounterRestore restore;
	int a = 1;
	RID_Owner<int> owner;
	ReportCapture capture;

	Counter::set(0); // as before start-up set it
	EXPECT_EQ(Counter::next(), 0u);
	EXPECT_EQ(Counter::next(), 0u);
	EXPECT_EQ(Counter::value(), 0u);
	RID r = owner.make_rid(&a);
	EXPECT_FALSE(r.is_valid());
	EXPECT_FALSE(owner.owns(RID()));

	std::vector<std::string> expected(1, "Condition ' id==0 ' is true. returned: RID()");
	EXPECT_EQ(capture.texts(), expected);
	EXPECT_EQ(capture.reports[0].function, "make_rid");
	EXPECT_FALSE(owner.owns(RID()));
}

/* Before the wrap: ids 1 to 5 in three owners (2 freed, 4's owner gone),
 * then the last two ids. Each row draws one id after the wrap from an owner
 * and names the id it must get: the lowest one that no live owner holds. */
TEST(RID, AfterTheWrapIdsPassOverEveryIdStillHeld) {
	CounterRestore restore;
	RID_OwnerBase::init_rid();
	int a = 1;
	RID_Owner<int> early, late;
	RID one = early.make_rid(&a), two = early.make_rid(&a), three = late.make_rid(&a);
	early.free(two);
	{
		RID_Owner<int> gone;
		EXPECT_EQ(gone.make_rid(&a).get_id(), 4u);
	}
	RID five = late.make_rid(&a);

	ReportCapture capture;
	Counter::set(UINT32_MAX - 1);
	RID before_last = early.make_rid(&a), last = late.make_rid(&a);
	EXPECT_EQ(before_last.get_id(), UINT32_MAX - 1);
	EXPECT_EQ(last.get_id(), UINT32_MAX);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WRAP_WARNING);
	EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);

	struct Draw {
		RID_Owner<int> *owner;
		uint32_t id;
	};
	const Draw after_wrap[] = {
		{ &late, 2 }, // freed
		{ &early, 4 }, // its owner is gone
		{ &early, 6 },
		{ &late, 7 },
	};
	std::vector<RID> drawn;
	for (const Draw &d : after_wrap) {
		RID rid = d.owner->make_rid(&a);
		EXPECT_EQ(rid.get_id(), d.id);
		EXPECT_TRUE(d.owner->owns(rid));
		drawn.push_back(rid);
	}

	// A second wrap passes over the last ids, 0 and the low ones, and does
	// not warn again.
	Counter::set(Counter::WRAPPED | (UINT32_MAX - 2));
	EXPECT_EQ(late.make_rid(&a).get_id(), UINT32_MAX - 2);
	EXPECT_EQ(early.make_rid(&a).get_id(), 8u);
	EXPECT_EQ(capture.count(), 1u);

	// Every id held before the wrap still resolves in its own owner only.
	for (RID held : { one, three, five, before_last, last }) {
		EXPECT_NE(early.owns(held), late.owns(held));
	}
	EXPECT_TRUE(early.owns(one) && late.owns(three) && late.owns(five) && early.owns(before_last) && late.owns(last));
	EXPECT_FALSE(early.owns(RID()) || late.owns(RID()));
}

/* After the wrap each id is checked against tables other threads are
 * changing at the same time. */
TEST(RID, AfterTheWrapThreadsDrawDistinctIdsThatNoOwnerHolds) {
	CounterRestore restore;
	RID_OwnerBase::init_rid();
	int dummy = 0;
	RID_Owner<int> held;
	std::vector<uint32_t> held_ids;
	for (int i = 0; i < 64; i++)
		held_ids.push_back(held.make_rid(&dummy).get_id());
	for (int i = 0; i < 64; i += 2)
		held.free(held.make_rid(&dummy)); // freed again: ids to reuse
	Counter::set(Counter::WRAPPED | 1);

	const int threads = 4, per_thread = 1000;
	std::vector<std::vector<uint32_t>> drawn(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t]() {
			RID_Owner<int> owner;
			for (int i = 0; i < per_thread; i++) {
				RID rid = owner.make_rid(&dummy);
				drawn[t].push_back(rid.get_id());
				if (i % 3 == 0)
					owner.free(rid); // tables shrink while others look in
			}
		});
	}
	for (std::thread &w : workers)
		w.join();

	std::vector<uint32_t> all;
	for (const std::vector<uint32_t> &d : drawn)
		all.insert(all.end(), d.begin(), d.end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), (size_t)threads * per_thread);
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()); // none twice
	EXPECT_NE(all.front(), 0u);
	std::vector<uint32_t> clash;
	std::set_intersection(all.begin(), all.end(), held_ids.begin(), held_ids.end(), std::back_inserter(clash));
	EXPECT_TRUE(clash.empty());
	// The freed ids come first: the lowest free ones are 65, 66...
	EXPECT_EQ(all.front(), 65u);
}

TEST(RID, ThreadsDrawDistinctIds) {
	RID_OwnerBase::init_rid();
	const int threads = 8, per_thread = 20000;
	std::vector<std::vector<uint32_t>> drawn(threads);
	std::vector<std::thread> workers;
	int dummy = 0;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t]() {
			RID_Owner<int> owner; // one owner per thread: tables are not shared
			for (int i = 0; i < per_thread; i++)
				drawn[t].push_back(owner.make_rid(&dummy).get_id());
		});
	}
	for (std::thread &w : workers)
		w.join();

	std::vector<uint32_t> all;
	for (const std::vector<uint32_t> &d : drawn) {
		EXPECT_TRUE(std::is_sorted(d.begin(), d.end())); // each thread sees the counter rise
		all.insert(all.end(), d.begin(), d.end());
	}
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), (size_t)threads * per_thread);
	for (size_t i = 0; i < all.size(); i++)
		ASSERT_EQ(all[i], i + 1); // exactly 1..N, none twice
}

TEST(RID, OwnedListNamesEveryHeldIdWithItsOwner) {
	RID_OwnerBase::init_rid();
	int objects[3] = { 1, 2, 3 };
	RID_Owner<int> owner;
	List<RID> owned;
	owner.get_owned_list(&owned);
	EXPECT_EQ(owned.size(), 0);

	RID r0 = owner.make_rid(&objects[0]);
	RID r1 = owner.make_rid(&objects[1]);
	RID r2 = owner.make_rid(&objects[2]);
	owner.free(r1);
	owner.get_owned_list(&owned);
	ASSERT_EQ(owned.size(), 2);
	// Small ids sit in buckets of their own, so the table's order is by id.
	EXPECT_EQ(owned.front()->get(), r0);
	EXPECT_EQ(owned.back()->get(), r2);

	ReportCapture capture;
	RID_Owner<int> other;
	for (List<RID>::Element *e = owned.front(); e; e = e->next()) {
		EXPECT_TRUE(owner.owns(e->get()));
		EXPECT_EQ(owner.get(e->get()), e->get() == r0 ? &objects[0] : &objects[2]);
		other.free(e->get()); // not the issuer: refused
	}
	EXPECT_EQ(capture.count(), 2u);
}
