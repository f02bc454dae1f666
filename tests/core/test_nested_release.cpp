// Chains of counted values, each link holding the next (engine References by
// handle, by value and through their meta, shared and non-shared Arrays,
// Dictionaries, and all of them in turn), dropped on the main thread and on
// an engine thread (256 KiB of stack): freed whole before the drop returns,
// however long. The order of the frees a shallow value sets off is the
// recursion's, as before; a long chain's links go in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/nested_release.h"
#include "core/os/thread.h"
#include "core/reference.h"
#include "core/variant.h"

namespace {

enum {
	LONG_CHAIN = 200000,
};

// A link of an engine class; its PREDELETE notes its tag.
class ChainLink : public Reference {
	OBJ_TYPE(ChainLink, Reference);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE && order)
			order->push_back(tag);
	}

public:
	static inline int alive = 0;
	static inline std::vector<int> *order = nullptr;
	Ref<ChainLink> next;
	Variant held;
	int tag = 0;

	ChainLink() { alive++; }
	~ChainLink() { alive--; }
};

Ref<ChainLink> new_link(int p_tag = 0) {
	Ref<ChainLink> link = memnew(ChainLink);
	link->tag = p_tag;
	return link;
}

/* One level of a chain around p_inner. */
typedef Variant (*Wrap)(const Variant &p_inner, int p_level);

/* A link holds the next by a handle (a Reference only), by value, or
 * through its meta. */
Variant references(const Variant &p_inner, int p_level) {
	Ref<ChainLink> link = new_link();
	Object *inner = p_inner;
	if (p_level % 3 == 0 && inner && inner->cast_to<ChainLink>())
		link->next = p_inner;
	else if (p_level % 3 == 1)
		link->held = p_inner;
	else
		link->set_meta("next", p_inner);
	return link;
}

Variant arrays(const Variant &p_inner, int p_level) {
	Array a(p_level % 2 == 0); // shared and not in turn
	a.push_back(p_inner);
	return a;
}

Variant dictionaries(const Variant &p_inner, int p_level) {
	Dictionary d(p_level % 2 == 0);
	d["next"] = p_inner;
	d["other"] = 1;
	return d;
}

Variant mixed(const Variant &p_inner, int p_level) {
	switch (p_level % 3) {
		case 0: return references(p_inner, p_level / 3);
		case 1: return arrays(p_inner, p_level / 3);
		default: return dictionaries(p_inner, p_level / 3);
	}
}

/* p_levels links around one ChainLink, the last, whose id r_last takes: it
 * is freed only when the whole chain is. */
Variant chain(Wrap p_wrap, int p_levels, uint32_t *r_last = nullptr) {
	Ref<ChainLink> last = new_link();
	if (r_last)
		*r_last = last->get_instance_ID();
	Variant v = last;
	last = Ref<ChainLink>();
	for (int i = 0; i < p_levels; i++)
		v = p_wrap(v, i);
	return v;
}

void drop_on_thread(void *p_value) {
	*static_cast<Variant *>(p_value) = Variant();
}

/* What a link holds. */
Variant inner_of(const Variant &p_link) {
	if (p_link.get_type() == Variant::ARRAY)
		return p_link.get_array_payload()[0];
	if (p_link.get_type() == Variant::DICTIONARY)
		return p_link.get_dictionary_payload()["next"];
	ChainLink *link = static_cast<ChainLink *>(p_link.operator Object *());
	if (link->next.is_valid())
		return link->next;
	if (link->held.get_type() != Variant::NIL)
		return link->held;
	return link->get_meta("next");
}

class NestedReleaseTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(ChainLink::alive, 0); }
	void TearDown() override {
		EXPECT_EQ(ChainLink::alive, 0);
		EXPECT_EQ(NestedRelease::frees().depth, 0u);
		EXPECT_EQ(NestedRelease::frees().count, 0u);
	}
};

} // namespace

TEST_F(NestedReleaseTest, ALongChainIsFreedWholeWhenDroppedOnAnyThread) {
	const struct {
		const char *name;
		Wrap wrap;
	} rows[] = {
		{ "References, by handle, by value and through their meta", references },
		{ "Arrays, shared and not", arrays },
		{ "Dictionaries, shared and not", dictionaries },
		{ "References, Arrays and Dictionaries in turn", mixed },
	};
	for (const auto &row : rows) {
		for (bool on_thread : { false, true }) {
			SCOPED_TRACE(std::string(row.name) + (on_thread ? ", on a thread" : ", on the main thread"));
			uint32_t last = 0;
			Variant head = chain(row.wrap, LONG_CHAIN, &last);
			ASSERT_NE(ObjectDB::get_instance(last), nullptr); // the chain is whole
			if (on_thread) {
				Thread *thread = Thread::create(drop_on_thread, &head);
				ASSERT_NE(thread, nullptr);
				Thread::wait_to_finish(thread);
				memdelete(thread);
			} else {
				head = Variant();
			}
			EXPECT_EQ(head.get_type(), Variant::NIL);
			EXPECT_EQ(ChainLink::alive, 0); // the last link too, before the drop returned
			EXPECT_EQ(NestedRelease::frees().count, 0u);
		}
	}
}

/* A value taken out of the link that holds it (a = a[0], a = a.next) keeps
 * the rest of the chain: only that link goes. */
TEST_F(NestedReleaseTest, StepsDownAChainFreeOneLinkAtATime) {
	uint32_t last = 0;
	Variant v = chain(mixed, 300, &last);
	int alive = ChainLink::alive;
	for (int i = 0; i < 300; i++) {
		const bool on_link = v.get_type() == Variant::OBJECT;
		v = inner_of(v);
		alive -= on_link ? 1 : 0;
		ASSERT_EQ(ChainLink::alive, alive) << i;
	}
	EXPECT_EQ(v.operator Object *()->get_instance_ID(), last);
	v = Variant();
}

/* The frees a drop sets off, at most a few inside one another, happen as
 * the recursion made them: each object's PREDELETE before those of what it
 * holds, what it holds in its order, and all before the drop returns. */
TEST_F(NestedReleaseTest, AShallowValueIsFreedInTheOrderItAlwaysWas) {
	std::vector<int> order;
	ChainLink::order = &order;
	{
		Ref<ChainLink> root = new_link(0);
		Ref<ChainLink> a = new_link(1);
		Ref<ChainLink> b = new_link(4);
		Dictionary d;
		d["c"] = new_link(2);
		a->held = d; // members go in reverse: held first, then next
		a->next = new_link(3);
		b->next = new_link(5);
		Array list;
		list.push_back(a);
		list.push_back(b);
		root->held = list;
		a = Ref<ChainLink>();
		b = Ref<ChainLink>();
		d = Dictionary();
		list = Array();
		EXPECT_TRUE(order.empty());
	}
	EXPECT_EQ(order, std::vector<int>({ 0, 1, 2, 3, 4, 5 }));
	EXPECT_EQ(ChainLink::alive, 0);
	ChainLink::order = nullptr;
}

TEST_F(NestedReleaseTest, ALongChainsLinksAreFreedInTheirOrder) {
	std::vector<int> order;
	ChainLink::order = &order;
	const int links = NestedRelease::MAX_DEPTH * 8;
	Ref<ChainLink> head;
	for (int i = links - 1; i >= 0; i--) {
		Ref<ChainLink> link = new_link(i);
		link->next = head;
		head = link;
	}
	head = Ref<ChainLink>();
	std::vector<int> expected;
	for (int i = 0; i < links; i++)
		expected.push_back(i);
	EXPECT_EQ(order, expected);
	ChainLink::order = nullptr;
}
