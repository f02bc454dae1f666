// Range: the stored value for each combination of bounds, step, page,
// rounding and exponential form, the unit value both ways, the order of
// "value_changed" and "changed", the shared record across three ranges and
// one leaving, and the refusal of values that are not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/gui/range.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs "tag:signal=value" for each range signal, in order. */
class RangeLog : public Object {
	OBJ_TYPE(RangeLog, Object);

public:
	std::vector<std::string> entries;
	// The signal's own value comes first and the bound tag after it. The format keeps six
	// significant digits, enough for the values logged here.
	void _on(double p_value, const String &p_tag) {
		char buf[64];
		snprintf(buf, sizeof(buf), "=%g", p_value);
		entries.push_back(std::string(p_tag.utf8().get_data()) + buf);
	}
	// Both signals go to one handler, and the bound tag, such as "b:changed", tells the range and
	// the signal apart in the shared log.
	void listen(Range *p_range, const std::string &p_name) {
		for (const char *sig : { "value_changed", "changed" }) {
			Vector<Variant> binds;
			binds.push_back(String((p_name + ":" + sig).c_str()));
			p_range->connect(sig, this, "_on", binds);
		}
	}

protected:
	// The connections name the handler as a string, so it has to be bound under that name to be
	// found.
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &RangeLog::_on); }
};

class RangeTest : public ControlTest {
protected:
	RangeLog *rlog = nullptr;
	void SetUp() override {
		ControlTest::SetUp();
		// The type is registered before a range connects to the log, because its handler is looked
		// up by name.
		ObjectTypeDB::register_type<RangeLog>();
		rlog = memnew(RangeLog);
	}
	void TearDown() override {
		memdelete(rlog);
		ControlTest::TearDown();
	}
	// Without a parent the range stays outside the tree, where it does not signal. The log is
	// connected last, so naming the range and adding it leave no entries. The caller frees the
	// range.
	Range *range(const char *p_name, Node *p_parent = nullptr) {
		Range *r = memnew(Range);
		r->set_name(p_name);
		if (p_parent)
			p_parent->add_child(r);
		rlog->listen(r, p_name);
		return r;
	}
};

} // namespace

TEST_F(RangeTest, StoredAndUnitValuesByBoundsStepPageRoundingAndExp) {
	// A few rows worked out: min 50 beats 60 - 20 = 40, so 55 is stored as 50. 12 rounds to 12 and
	// is then clamped to 10.4, while clamping first would give 10. -3 within -10 to 10 is 7 / 20 =
	// 0.35. On the exponential scale 32 is 2^5 and 1024 is 2^10, which makes 0.5. A page of -10
	// raises the top to 110, so the unit value of 105 goes past 1.
	struct Row {
		const char *what;
		double min, max, step, page;
		bool rounded, exp;
		double set;
		double stored;
		double unit;
	} rows[] = {
		{ "inside", 0, 100, 1, 0, false, false, 42.5, 42.5, 0.425 },
		{ "no snapping to the step", 0, 100, 10, 0, false, false, 33.3, 33.3, 0.333 },
		{ "clamped to max - page", 0, 100, 1, 10, false, false, 95, 90, 0.9 },
		{ "clamped to min", 0, 100, 1, 10, false, false, -5, 0, 0 },
		{ "min above max - page wins", 50, 60, 1, 20, false, false, 55, 50, 0 },
		{ "rounded up from a half", 0, 100, 1, 0, true, false, 2.5, 3, 0.03 },
		{ "rounded away from zero below", -10, 10, 1, 0, true, false, -2.5, -3, 0.35 },
		{ "rounded before clamping", 0, 10.4, 1, 0, true, false, 12, 10.4, 1 },
		{ "exponential", 1, 1024, 1, 0, false, true, 32, 32, 0.5 },
		{ "exponential with min 0 is linear", 0, 100, 1, 0, false, true, 50, 50, 0.5 },
		{ "max = min answers 0", 5, 5, 1, 0, false, false, 7, 5, 0 },
		{ "exponential max = min answers 0", 4, 4, 1, 0, false, true, 4, 4, 0 },
		{ "exponential with max <= 0 answers 0", 1, -4, 1, 0, false, true, 3, 1, 0 },
		{ "exponential with max 0 answers 0", 2, 0, 1, 0, false, true, 3, 2, 0 },
		{ "negative page widens the top", 0, 100, 1, -10, false, false, 105, 105, 1.05 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Range *r = range("r", root());
		// The value is set last, so it is judged by the row's final bounds. Clamping of the
		// default value on the way there does not matter.
		r->set_rounded_values(row.rounded);
		r->set_exp_unit_value(row.exp);
		r->set_min(row.min);
		r->set_max(row.max);
		r->set_step(row.step);
		r->set_page(row.page);
		r->set_val(row.set);
		EXPECT_DOUBLE_EQ(r->get_val(), row.stored);
		// The property route used by scenes and scripts has to answer the same number as the
		// getter.
		EXPECT_EQ(r->get("range/value").operator double(), row.stored);
		EXPECT_NEAR(r->get_unit_value(), row.unit, 1e-12);
		EXPECT_TRUE(std::isfinite(r->get_unit_value()));
		memdelete(r);
	}
}

TEST_F(RangeTest, SetUnitValueSnapsToStepsAndMapsExponentially) {
	// Unlike set_val, this route snaps to the step: 0.333 of 10 is 3.33, or 6.66 steps of 0.5,
	// which rounds to 7 steps and 3.5. -0.25 gives -2.5, then -3, then the clamp to 0. The
	// exponential rows raise 2 to half of log2(max): 2^5 = 32 for 1024, and 31.62 for 1000, which
	// rounding makes 32.
	struct Row {
		const char *what;
		double min, max, step;
		bool rounded, exp;
		double unit;
		double stored;
	} rows[] = {
		{ "whole steps", 0, 10, 0.5, false, false, 0.333, 3.5 },
		{ "a half step rounds away from zero", 0, 10, 1, false, false, 0.25, 3 },
		{ "below zero rounds away from zero, then clamps", 0, 10, 1, false, false, -0.25, 0 },
		{ "a step of 0 does not snap", 0, 10, 0, false, false, 0.25, 2.5 },
		{ "exponential", 1, 1024, 1, false, true, 0.5, 32 },
		{ "exponential, rounded", 1, 1000, 1, true, true, 0.5, 32 },
		{ "exponential with min 0 is linear", 0, 10, 1, false, true, 0.5, 5 },
		{ "exponential with max <= 0 sets min", 1, -4, 1, false, true, 0.5, 1 },
		{ "exponential with max = min", 4, 4, 1, false, true, 0.5, 4 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Range *r = range("r");
		r->set_val(7); // held until min and max are set
		r->set_rounded_values(row.rounded);
		r->set_exp_unit_value(row.exp);
		r->set_min(row.min);
		r->set_max(row.max);
		r->set_step(row.step);
		r->set_unit_value(row.unit);
		EXPECT_DOUBLE_EQ(r->get_val(), row.stored);
		memdelete(r);
	}
}

TEST_F(RangeTest, SignalsInTheTreeOnlyAndInOrder) {
	Range *out = range("out");
	out->set_val(50);
	out->set_max(60);
	EXPECT_TRUE(rlog->entries.empty()) << "outside the tree a range changes silently";
	EXPECT_EQ(out->get_val(), 50);

	Range *r = range("r", root());
	// Reading through a const pointer makes the compiler check that these getters are const.
	const Range *fresh = r;
	EXPECT_EQ(fresh->get_val(), 1);
	EXPECT_EQ(fresh->get_min(), 0);
	EXPECT_EQ(fresh->get_max(), 100);
	EXPECT_EQ(fresh->get_step(), 1);
	EXPECT_EQ(fresh->get_page(), 0);
	EXPECT_FALSE(fresh->is_rounded_values());
	EXPECT_FALSE(fresh->is_unit_value_exp());

	// The repeated 80 adds no entry. A max of 50 pulls the value down, so "value_changed" comes
	// before "changed". The step and the min of 10 leave 50 alone and log "changed" only. A page
	// of 45 leaves a top of 5, below the min, so the value drops to 10.
	r->set_val(80);
	r->set_val(80);
	r->set_max(50);
	r->set_step(0.5);
	r->set_min(10);
	r->set_page(45);
	EXPECT_EQ(rlog->entries, (std::vector<std::string>{ "r:value_changed=80", "r:value_changed=50", "r:changed=50", "r:changed=50", "r:changed=50", "r:value_changed=10", "r:changed=10" }));
	rlog->entries.clear();
	// Turning rounding on emits nothing by itself either, otherwise the log checked below would
	// not be empty.
	r->set_rounded_values(true);
	r->set_val(10.2);
	EXPECT_TRUE(rlog->entries.empty()) << "10.2 rounds to the 10 held";
	r->set_step(0.3);
	EXPECT_EQ(r->get_val(), 10) << "a new step does not re-clamp or snap";

	// Back out of the tree: silent again; in again: signals again.
	root()->remove_child(r);
	rlog->entries.clear();
	r->set_max(11);
	EXPECT_TRUE(rlog->entries.empty());
	root()->add_child(r);
	// The page of 45 has to go first: with it the top would be 11 - 45, and the value would stay
	// at the min of 10. The expected log also shows that entering the tree again signals nothing.
	r->set_page(0);
	r->set_val(11);
	EXPECT_EQ(rlog->entries, (std::vector<std::string>{ "r:changed=10", "r:value_changed=11" }));
	memdelete(r);
	memdelete(out);
}

TEST_F(RangeTest, NonFiniteValuesAreRefusedWithAReport) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	Range *r = range("r", root());
	r->set_val(20);
	r->set_page(5);
	rlog->entries.clear();
	ReportCapture reports;
	// Seven calls for three values give the 21 reports expected below, so a refusal reports
	// exactly once, the property route included.
	for (double bad : { nan, inf, -inf }) {
		r->set_val(bad);
		r->set_min(bad);
		r->set_max(bad);
		r->set_step(bad);
		r->set_page(bad);
		r->set_unit_value(bad);
		r->set("range/value", bad);
	}
	EXPECT_EQ(reports.count(), 21u);
	EXPECT_EQ(r->get_val(), 20);
	EXPECT_EQ(r->get_min(), 0);
	EXPECT_EQ(r->get_max(), 100);
	EXPECT_EQ(r->get_step(), 1);
	EXPECT_EQ(r->get_page(), 5);
	EXPECT_TRUE(rlog->entries.empty());
	// Finite inputs whose exponential mapping overflows land on min.
	r->set_exp_unit_value(true);
	// The min has to be above 0, since a min of 0 maps linearly. log2(1e300) is about 996, and 2
	// raised to a million times that is beyond a double.
	r->set_min(1);
	r->set_max(1e300);
	r->set_unit_value(1e6);
	EXPECT_TRUE(std::isfinite(r->get_val()));
	memdelete(r);
}

TEST_F(RangeTest, SharedRecordAcrossThreeRangesAndOneLeaving) {
	Range *a = range("a", root());
	Range *b = range("b", root());
	Range *c = range("c", root());
	a->set_max(200);
	a->set_page(20);
	a->set_val(30);
	// Rounding is turned on for b alone, before sharing, to tell later what belongs to a range and
	// what to the shared record.
	b->set_rounded_values(true);
	rlog->entries.clear();

	// The range that share() is called on gives the record: b and c take over a's bounds, page and
	// value, and their own are dropped.
	a->share(b);
	a->share(c);
	// Only the joining range signals, "changed" before "value_changed".
	EXPECT_EQ(rlog->entries, (std::vector<std::string>{ "b:changed=30", "b:value_changed=30", "c:changed=30", "c:value_changed=30" }));
	for (Range *r : { b, c }) {
		EXPECT_EQ(r->get_max(), 200);
		EXPECT_EQ(r->get_page(), 20);
		EXPECT_EQ(r->get_val(), 30);
	}
	EXPECT_TRUE(b->is_rounded_values()) << "the flag belongs to each range";
	EXPECT_FALSE(a->is_rounded_values());

	// A change through any member is signalled by all, by address.
	rlog->entries.clear();
	// Rounding is applied by the range the value comes in through. b stores 41, and a and c then
	// show 41 although neither of them rounds.
	b->set_val(40.6); // b rounds
	std::vector<Range *> order = { a, b, c };
	// The members are signalled in order of their addresses, which need not follow the order of
	// creation, so the expectation is sorted the same way.
	std::sort(order.begin(), order.end());
	std::vector<std::string> expected;
	for (Range *r : order)
		expected.push_back(std::string(String(r->get_name()).utf8().get_data()) + ":value_changed=41");
	EXPECT_EQ(rlog->entries, expected);
	// The exponential flag sits in the shared record, unlike rounding, so setting it through c
	// shows in a.
	c->set_exp_unit_value(true);
	EXPECT_TRUE(a->is_unit_value_exp());

	// b leaves with a private copy; the other two stay linked.
	rlog->entries.clear();
	b->unshare();
	EXPECT_TRUE(rlog->entries.empty());
	EXPECT_EQ(b->get_val(), 41);
	EXPECT_EQ(b->get_max(), 200);
	EXPECT_TRUE(b->is_unit_value_exp());
	a->set_val(10);
	EXPECT_EQ(c->get_val(), 10);
	EXPECT_EQ(b->get_val(), 41);
	// One entry each from a and c. A third would mean that b was still being signalled.
	EXPECT_EQ(rlog->entries.size(), 2u);

	// Sharing pulls only the given range over: c joins b, a stays alone.
	b->share(c);
	EXPECT_EQ(c->get_val(), 41);
	EXPECT_EQ(a->get_val(), 10);
	memdelete(b); // c keeps the record alive
	c->set_val(5);
	EXPECT_EQ(c->get_val(), 5);
	EXPECT_EQ(a->get_val(), 10);

	ReportCapture reports;
	// A call by name can pass any object. A node that is no range fails the cast inside the bound
	// method and gets a report of its own, different from the one for a null pointer passed
	// directly.
	a->call("share", Variant(root()));
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_NE(reports.last().error.find("Condition ' !r ' is true."), std::string::npos) << reports.last().error;
	a->share(nullptr);
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_NE(reports.last().error.find("Parameter ' p_range ' is null."), std::string::npos) << reports.last().error;
	memdelete(a);
	memdelete(c);
}

/* A handler that frees the other members while the record signals them. */
class RangeFreer : public Object {
	OBJ_TYPE(RangeFreer, Object);

public:
	// The handler owns these ranges from the moment they are assigned and frees them on its first
	// call.
	std::vector<Range *> victims;
	int calls = 0;
	void _on(double) {
		calls++;
		for (Range *r : victims)
			memdelete(r);
		// Without the clear, a second call would free the same ranges again.
		victims.clear();
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &RangeFreer::_on); }
};

TEST_F(RangeTest, AHandlerFreeingLaterMembersMidSignalSkipsThem) {
	ObjectTypeDB::register_type<RangeFreer>();
	RangeFreer freer;
	std::vector<Range *> all;
	// The first pass shares a range with itself, which has to be harmless. The later passes join
	// the new ranges to the first one created.
	for (int i = 0; i < 4; i++) {
		all.push_back(range("member", root()));
		all[0]->share(all.back());
	}
	// After sorting, all[0] is the member signalled first, which need not be the first one
	// created.
	std::sort(all.begin(), all.end());
	all[0]->connect("value_changed", &freer, "_on");
	for (int i = 1; i < 4; i++)
		all[i]->connect("value_changed", &freer, "_on");
	// All but the first signalled member are to be freed, so the signalling loop meets only dead
	// members after its first step.
	freer.victims.assign(all.begin() + 1, all.end());
	// The value is set through a member that is itself freed during the call. After signalling,
	// set_val must therefore not touch its own object, and the loop must not trust pointers it
	// gathered earlier.
	all[3]->set_val(9); // the first signalled frees the rest
	EXPECT_EQ(all[0]->get_val(), 9);
	// A single call proves that no freed member was signalled.
	EXPECT_EQ(freer.calls, 1);
	memdelete(all[0]);
}
