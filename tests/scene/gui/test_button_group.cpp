// ButtonGroup: exclusive members joined on tree entry (the nearest group
// only), "button_selected", the pressed and focused queries in set and tree
// order, the press handler's errors, members leaving the tree, and members
// freed from "pressed" and "button_selected" handlers (run under ASan).
#include "scene/gui/button_group.h"

#include <functional>
#include <string>
#include <vector>

#include "scene/gui/button.h"
#include "scene/gui/check_box.h"
#include "tests/scene/gui/button_fixture.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Log;

class ButtonGroupTest : public ButtonTest {
protected:
	ButtonGroup *group = nullptr;

	void SetUp() override {
		ButtonTest::SetUp();
		group = memnew(ButtonGroup);
		group->set_name("G");
		root()->add_child(group);
		group->connect("button_selected", receiver, "_on_object", varray("selected"));
	}
	/* A check box named p_name under p_parent, laid out by the group. */
	CheckBox *box(Node *p_parent, const char *p_name) {
		CheckBox *b = memnew(CheckBox);
		b->set_name(p_name);
		p_parent->add_child(b);
		return b;
	}
	void layout() {
		flush();
		group->set_size(Size2(200, 300));
		group->notification(Container::NOTIFICATION_SORT_CHILDREN);
	}
	/* Clicks the middle of p_button through the viewport. */
	void click(Control *p_button) {
		const Point2 at = p_button->get_global_rect().pos + p_button->get_size() / 2;
		send(probe_button(int(at.x), int(at.y), 1, true));
		send(probe_button(int(at.x), int(at.y), 1, false));
	}
	static std::vector<std::string> names(const Array &p_list) {
		std::vector<std::string> out;
		for (int i = 0; i < p_list.size(); i++) {
			Object *obj = p_list[i];
			Node *n = obj ? obj->cast_to<Node>() : nullptr;
			out.push_back(n ? String(n->get_name()).utf8().get_data() : "?");
		}
		return out;
	}
};

TEST_F(ButtonGroupTest, ExactlyTheLastClickedMemberIsPressed) {
	CheckBox *a = box(group, "A");
	CheckBox *b = box(group, "B");
	CheckBox *c = box(group, "C");
	layout();
	for (CheckBox *m : { a, b, c }) {
		EXPECT_TRUE(m->is_toggle_mode());
		EXPECT_TRUE(m->get_click_on_press());
		EXPECT_EQ(m->get_button_group(), group);
		EXPECT_TRUE(m->is_radio());
	}
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	EXPECT_EQ(group->get_pressed_button_index(), -1);
	watch(b);

	struct Row {
		CheckBox *clicked;
		int index;
		Log expected;
	} rows[] = {
		{ b, 1, { "button_down", "script:pressed", "script:_pressed", "pressed", "selected:B", "script:toggled:1", "toggled:1", "button_up" } },
		// The pressed member flips off, the group presses it again at once.
		{ b, 1, { "button_down", "script:pressed", "script:_pressed", "pressed", "selected:B", "script:toggled:1", "toggled:1", "button_up" } },
		{ c, 2, { "selected:C" } },
		{ a, 0, { "selected:A" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(String(row.clicked->get_name()).utf8().get_data());
		click(row.clicked);
		EXPECT_EQ(take(), row.expected);
		for (CheckBox *m : { a, b, c })
			EXPECT_EQ(m->is_pressed(), m == row.clicked);
		EXPECT_EQ(group->get_pressed_button(), row.clicked);
		EXPECT_EQ(group->get_pressed_button_index(), row.index);
	}
	a->grab_focus();
	EXPECT_EQ(group->get_focused_button(), a);
	a->release_focus();
	EXPECT_EQ(group->get_focused_button(), nullptr);
}

TEST_F(ButtonGroupTest, ListsFollowTreeOrderAndLeaversAreForgotten) {
	CheckBox *c = box(group, "C");
	CheckBox *a = box(group, "A");
	Node *plain_node = memnew(Node); // a plain node between the group and a member
	group->add_child(plain_node);
	Control *holder = memnew(Control);
	holder->set_name("H");
	group->add_child(holder);
	CheckBox *deep = box(holder, "D");
	EXPECT_EQ(deep->get_button_group(), group);
	group->move_child(a, 0);
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "A", "C", "D" }));
	List<BaseButton *> native;
	group->get_button_list(&native);
	EXPECT_EQ(native.size(), 3);

	group->set_pressed_button(c);
	EXPECT_EQ(group->get_pressed_button_index(), 1);
	EXPECT_EQ(take(), Log({ "selected:C" }));

	// A member taken out of the tree leaves; it stays a toggle button.
	group->remove_child(c);
	EXPECT_EQ(c->get_button_group(), nullptr);
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "A", "D" }));
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	EXPECT_TRUE(c->is_toggle_mode());
	EXPECT_TRUE(c->get_click_on_press());
	root()->add_child(c);
	c->set_pos(Point2(300, 250));
	flush();
	click(c);
	EXPECT_EQ(take(), Log());
	EXPECT_FALSE(c->is_radio());

	// The press handler: wrong arguments report and change nothing; a
	// button outside the group unpresses every member and selects none.
	group->set_pressed_button(a);
	take();
	{
		ReportCapture reports;
		group->call("set_pressed_button", Variant(holder));
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_NE(reports.last().error.find("Condition ' !b ' is true."), std::string::npos) << reports.last().error;
		group->_pressed(nullptr);
		ASSERT_EQ(reports.count(), 2u);
		EXPECT_NE(reports.last().error.find("Parameter ' p_button ' is null."), std::string::npos) << reports.last().error;
		EXPECT_TRUE(a->is_pressed());
	}
	group->call("set_pressed_button", Variant(c));
	EXPECT_FALSE(a->is_pressed());
	EXPECT_EQ(take(), Log());

	// Outside the tree the index is an error.
	root()->remove_child(group);
	{
		ReportCapture reports;
		EXPECT_EQ(group->get_pressed_button_index(), 0);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_NE(reports.last().error.find("Condition ' !is_inside_tree() ' is true. returned: 0"), std::string::npos) << reports.last().error;
	}
	root()->add_child(group);
}

TEST_F(ButtonGroupTest, NestedGroupsTheNearestOneOnly) {
	ButtonGroup *inner = memnew(ButtonGroup);
	inner->set_name("Inner");
	group->add_child(inner);
	CheckBox *in = box(inner, "In");
	CheckBox *out = box(group, "Out");
	inner->connect("button_selected", receiver, "_on_object", varray("inner"));
	EXPECT_EQ(in->get_button_group(), inner);
	EXPECT_EQ(out->get_button_group(), group);
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "Out" }));
	EXPECT_EQ(names(inner->call("get_button_list")), std::vector<std::string>({ "In" }));
	group->set_pressed_button(out);
	inner->set_pressed_button(in);
	EXPECT_EQ(take(), Log({ "selected:Out", "inner:In" }));
	EXPECT_TRUE(out->is_pressed()); // the outer group does not see the inner member
	EXPECT_TRUE(in->is_pressed());

	// The inner group leaves with its member; freeing the member afterwards
	// leaves nothing behind in either group.
	group->remove_child(inner);
	EXPECT_EQ(in->get_button_group(), nullptr);
	EXPECT_EQ(names(inner->call("get_button_list")), std::vector<std::string>());
	memdelete(in);
	group->add_child(inner);
	CheckBox *again = box(inner, "Again");
	EXPECT_EQ(names(inner->call("get_button_list")), std::vector<std::string>({ "Again" }));
	EXPECT_EQ(again->get_button_group(), inner);
	// A group freed with its members inside releases them first.
	memdelete(inner);
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "Out" }));
}

TEST_F(ButtonGroupTest, MembersFreedFromHandlersLeaveTheWalk) {
	CheckBox *a = box(group, "A");
	CheckBox *b = box(group, "B");
	CheckBox *c = box(group, "C");
	layout();
	// The receiver is older than the group: its "pressed" handler runs
	// before the group's and frees another member.
	b->connect("pressed", receiver, "_on", varray("pressed"));
	receiver->free_on_pressed = c;
	click(b);
	EXPECT_EQ(take(), Log({ "pressed", "selected:B" }));
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "A", "B" }));
	EXPECT_TRUE(b->is_pressed());

	// The clicked member frees itself: nothing runs after it.
	a->connect("pressed", receiver, "_on", varray("pressed"));
	receiver->free_on_pressed = a;
	click(a);
	EXPECT_EQ(take(), Log({ "pressed" }));
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "B" }));

	// A "button_selected" handler frees another member mid-walk.
	CheckBox *d = box(group, "D");
	CheckBox *e = box(group, "E");
	layout();
	receiver->free_on_selected = d;
	group->set_pressed_button(b);
	EXPECT_EQ(take(), Log({ "selected:B" }));
	EXPECT_EQ(names(group->call("get_button_list")), std::vector<std::string>({ "B", "E" }));
	EXPECT_TRUE(b->is_pressed());
	EXPECT_FALSE(e->is_pressed());
}

/* The group a button takes through plain controls, and whether a check box
 * is a radio one, for buttons entering one after another below the same
 * controls while those move, become top-level or stop being it: each takes
 * what a climb from it finds then. */
TEST_F(ButtonGroupTest, ButtonsBelowPlainControlsTakeTheGroupAboveThemThen) {
	Control *mid = memnew(Control);
	group->add_child(mid);
	Control *low = memnew(Control);
	mid->add_child(low);
	Control *apart = memnew(Control);
	root()->add_child(apart);
	ButtonGroup *inner = memnew(ButtonGroup);
	struct Row {
		const char *what;
		std::function<void()> change;
		ButtonGroup *expected;
		bool radio; // a group above, through any node
	} rows[] = {
		{ "first", [] {}, group, true },
		{ "second", [] {}, group, true },
		{ "moved apart", [&] { group->remove_child(mid); apart->add_child(mid); }, nullptr, false },
		{ "moved back", [&] { apart->remove_child(mid); group->add_child(mid); }, group, true },
		{ "top-level", [&] { low->set_as_toplevel(true); }, nullptr, true },
		{ "not top-level", [&] { low->set_as_toplevel(false); }, group, true },
		{ "under an inner group", [&] { group->remove_child(mid); group->add_child(inner); inner->add_child(mid); }, inner, true },
	};
	int count = 0;
	CheckBox *first = nullptr;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		row.change();
		CheckBox *b = box(low, ("B" + itos(count++)).utf8().get_data());
		first = first ? first : b;
		EXPECT_EQ(b->get_button_group(), row.expected);
		// The first box moved with the controls, and one below a check box,
		// which knows it as it entered.
		EXPECT_EQ(first->is_radio(), row.radio);
		CheckBox *below = box(b, "Below");
		EXPECT_EQ(b->is_radio(), row.radio);
		EXPECT_EQ(below->is_radio(), row.radio);
		// Out of the tree, asked of the nodes above as they are.
		b->remove_child(below);
		EXPECT_FALSE(below->is_radio());
		memdelete(below);
	}
	memdelete(apart);
}

} // namespace
