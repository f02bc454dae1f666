// SelfList: links that live inside their objects, added at the front, removed
// in place, and never left pointing at a list or an object that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/self_list.h"
#include "tests/support/report_capture.h"

namespace {

struct Body {
	int id;
	SelfList<Body> link;
	explicit Body(int p_id)
	    : id(p_id), link(this) {}
};

std::vector<int> ids(const SelfList<Body>::List &p_list) {
	std::vector<int> out;
	const SelfList<Body> *prev = nullptr;
	for (const SelfList<Body> *l = p_list.first(); l; l = l->next()) {
		EXPECT_EQ(l->prev(), prev) << "prev link of " << l->owner()->id;
		prev = l;
		out.push_back(l->owner()->id);
	}
	return out;
}

} // namespace

TEST(SelfList, AddRemoveAndTheirRefusals) {
	ReportCapture capture;
	Body a(1), b(2), c(3);
	SelfList<Body>::List list, other;
	EXPECT_FALSE(a.link.in_list());
	list.add(&a.link);
	list.add(&b.link);
	list.add(&c.link);
	EXPECT_EQ(ids(list), std::vector<int>({ 3, 2, 1 }));
	EXPECT_TRUE(b.link.in_list());

	list.remove(&b.link);
	EXPECT_EQ(ids(list), std::vector<int>({ 3, 1 }));
	EXPECT_FALSE(b.link.in_list());
	EXPECT_EQ(b.link.next(), nullptr);
	EXPECT_EQ(b.link.prev(), nullptr);

	list.remove(&c.link); // the first one
	EXPECT_EQ(ids(list), std::vector<int>({ 1 }));
	EXPECT_TRUE(capture.empty());

	other.add(&a.link); // already in a list
	other.remove(&b.link); // in no list
	list.remove(&b.link);
	EXPECT_EQ(ids(list), std::vector<int>({ 1 }));
	EXPECT_EQ(ids(other), std::vector<int>({}));
	const std::vector<std::string> expected = {
		"Condition ' p_elem->_root ' is true.",
		"Condition ' p_elem->_root!=this ' is true.",
		"Condition ' p_elem->_root!=this ' is true.",
	};
	EXPECT_EQ(capture.texts(), expected);
	for (const Report &r : capture.reports)
		EXPECT_EQ(r.file, "core/self_list.h");
	list.remove(&a.link);
}

TEST(SelfList, DestroyedObjectsLeaveTheirList) {
	SelfList<Body>::List list;
	Body keep(1);
	list.add(&keep.link);
	{
		Body gone(2), also_gone(3);
		list.add(&gone.link);
		list.add(&also_gone.link);
		EXPECT_EQ(ids(list), std::vector<int>({ 3, 2, 1 }));
	}
	EXPECT_EQ(ids(list), std::vector<int>({ 1 }));
	list.remove(&keep.link);
}

TEST(SelfList, ListDestroyedWhileNotEmptyReportsAndUnlinks) {
	Body a(1), b(2);
	ReportCapture capture;
	{
		SelfList<Body>::List list;
		list.add(&a.link);
		list.add(&b.link);
	}
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' _first!=__null ' is true." }));
	// The links no longer point at the dead list, so destroying their owners is safe.
	EXPECT_FALSE(a.link.in_list());
	EXPECT_FALSE(b.link.in_list());
	EXPECT_EQ(a.link.next(), nullptr);
}

// add_after links in the middle and at the end; a place outside the list or a
// link already listed is refused.
TEST(SelfList, AddAfterLinksBehindItsPlace) {
	Body a(1), b(2), c(3), d(4), stray(5);
	SelfList<Body>::List list;
	list.add(&a.link);
	list.add_after(&a.link, &c.link); // at the end
	list.add_after(&a.link, &b.link); // in the middle
	EXPECT_EQ(ids(list), std::vector<int>({ 1, 2, 3 }));
	{
		ReportCapture capture;
		list.add_after(&stray.link, &d.link);
		list.add_after(&a.link, &c.link);
		const std::vector<std::string> expected = {
			"Condition ' p_pos->_root!=this ' is true.",
			"Condition ' p_elem->_root ' is true.",
		};
		EXPECT_EQ(capture.texts(), expected);
	}
	EXPECT_EQ(ids(list), std::vector<int>({ 1, 2, 3 }));
	list.remove(&b.link);
	EXPECT_EQ(ids(list), std::vector<int>({ 1, 3 }));
	list.remove(&a.link);
	list.remove(&c.link);
}
