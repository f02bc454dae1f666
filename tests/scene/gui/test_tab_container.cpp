// TabContainer over the recording visual server and the viewport's input
// dispatch: which children are tabs, paging and "tab_changed", the strip's
// layout, drawing and clicks (alignment, overflow arrows, the popup button,
// a freed popup), removal before, at and after the current tab, the strip
// height, page margins and the minimum size.
#include "scene/gui/tab_container.h"

#include <algorithm>
#include <functional>
#include <random>

#include "scene/gui/popup.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/tab_fixture.h"
#include "tests/support/model_ops.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Cmds;

/* Runs its action once, at the first signal it hears. */
class TabPageHandler : public Object {
	OBJ_TYPE(TabPageHandler, Object);

public:
	std::function<void()> action;
	void _fire() {
		std::function<void()> once;
		once.swap(action);
		if (once)
			once();
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_fire", &TabPageHandler::_fire); }
};

class TabContainerTest : public TabFixtureTest {
protected:
	Ref<ImageTexture> icon;

	/* Tab boxes 10 x 5 (left 4, top 2), panel margins 2/3/2/3, the exact
	 * font: a five-letter title makes a tab 40 wide, the strip is 15 high. */
	TabContainer *make(const Rect2 &p_rect) {
		color_names.push_back({ Color(1, 1, 1, 1), "white" });
		color_names.push_back({ Color(1, 1, 1, 0.5f), "half" });
		TabContainer *tc = memnew(TabContainer);
		tc->add_style_override("tab_fg", box("fg", 4, 2, 6, 3));
		tc->add_style_override("tab_bg", box("bg", 4, 2, 6, 3));
		tc->add_style_override("panel", box("panel", 2, 3, 2, 3));
		tc->add_font_override("font", exact_font());
		tc->add_color_override("font_color_fg", Color(0, 0, 1, 1));
		tc->add_color_override("font_color_bg", Color(0, 0, 0.5f, 1));
		color_names.push_back({ Color(0, 0, 1, 1), "title_fg" });
		color_names.push_back({ Color(0, 0, 0.5f, 1), "title_bg" });
		tc->add_constant_override("hseparation", 6);
		tc->add_constant_override("side_margin", 20);
		tc->add_icon_override("increment", named_texture("inc", 10, 10));
		tc->add_icon_override("decrement", named_texture("dec", 10, 10));
		tc->add_icon_override("menu", named_texture("menu", 12, 10));
		tc->add_icon_override("menu_hl", named_texture("menu_hl", 12, 10));
		icon = named_texture("icon", 16, 10);
		listen_index(tc, "tab_changed");
		listen_plain(tc, "pre_popup_pressed");
		tc->set_pos(p_rect.pos);
		tc->set_size(p_rect.size);
		root()->add_child(tc);
		return tc;
	}
	Control *page(TabContainer *p_tc, const char *p_name) { return plain(p_tc, Rect2(), p_name); }
	static std::vector<bool> shown(TabContainer *p_tc) {
		std::vector<bool> out;
		for (int i = 0; i < p_tc->get_tab_count(); i++)
			out.push_back(!p_tc->get_tab_control(i)->is_hidden());
		return out;
	}
};

TEST_F(TabContainerTest, OnlyControlsThatAreNotTopLevelAreTabs) {
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	Timer *timer = memnew(Timer);
	tc->add_child(timer);
	Control *top = memnew(Control);
	top->set_as_toplevel(true);
	tc->add_child(top);
	EXPECT_EQ(tc->get_tab_count(), 0);
	EXPECT_EQ(tc->get_current_tab_control(), nullptr);
	EXPECT_EQ(drawn(tc), Cmds({ "panel@0,15,300,185" }));
	{
		ReportCapture reports;
		tc->set_current_tab(0);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_current out of size (get_tab_count()).");
	}
	EXPECT_TRUE(ilog->take().empty());

	// The first tab is announced once and shown; later ones arrive hidden.
	Control *alpha = page(tc, "Alpha");
	page(tc, "Beta");
	page(tc, "Gamma");
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:0" }));
	EXPECT_EQ(tc->get_tab_count(), 3);
	EXPECT_EQ(tc->get_current_tab_control(), alpha);
	EXPECT_EQ(shown(tc), std::vector<bool>({ true, false, false }));
	EXPECT_EQ(tc->get_tab_title(1), "Beta");
	tc->set_tab_title(1, "Second");
	EXPECT_EQ(tc->get_tab_title(1), "Second");
	EXPECT_EQ(String(tc->get_tab_control(1)->get_meta("_tab_name")), "Second");

	// Selecting, also the same index again, shows one page and says so each time.
	tc->set_current_tab(2);
	tc->set_current_tab(2);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:2", "tab_changed:2" }));
	EXPECT_EQ(shown(tc), std::vector<bool>({ false, false, true }));

	// Removing a child that is no tab touches nothing.
	memdelete(timer);
	flush();
	EXPECT_EQ(tc->get_current_tab(), 2);
	EXPECT_TRUE(ilog->take().empty());

	// Titles from metadata of any kind; a non-texture icon is no icon.
	tc->get_tab_control(0)->set_meta("_tab_name", 42);
	EXPECT_EQ(tc->get_tab_title(0), "42");
	tc->get_tab_control(0)->set_meta("_tab_icon", "not a texture");
	EXPECT_TRUE(tc->get_tab_icon(0).is_null());
	tc->set_tab_icon(0, icon);
	EXPECT_EQ(tc->get_tab_icon(0), icon);

	ReportCapture reports;
	tc->set_tab_align(TabContainer::TabAlign(3));
	EXPECT_EQ(tc->get_tab_align(), TabContainer::ALIGN_CENTER);
	EXPECT_EQ(tc->get_tab_title(7), "");
	EXPECT_TRUE(tc->get_tab_icon(7).is_null());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_align out of size (3).", "Condition ' !child ' is true. returned: \"\"", "Condition ' !child ' is true. returned: Ref<Texture>()" }));
	memdelete(tc);
}

// Tab 0 "Alphabet" is 48 + 10 wide, tab 1 "Beta" with a 16-wide icon
// 24 + 16 + 6 + 10: 114 in all, centred in 300 from (300 - 114) / 2 = 93.
TEST_F(TabContainerTest, TheDrawnStripDecidesWhereClicksLand) {
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	page(tc, "Alphabet");
	page(tc, "Beta");
	tc->set_tab_icon(1, icon);
	ilog->take();
	// The current tab is drawn last, over its neighbours.
	EXPECT_EQ(drawn(tc), Cmds({ "bg@151,0,56,15", "tex:icon@155,2,16,10:white", "\"Beta\"@177,2:title_bg", "fg@93,0,58,15", "\"Alphabet\"@97,2:title_fg", "panel@0,15,300,185" }));
	EXPECT_EQ(tc->get_tabs_offset(), 93);
	EXPECT_EQ(tc->get_last_tab(), 1);

	const struct {
		int x, y;
		int tab; // -1: nothing selected
	} rows[] = {
		{ 92, 5, -1 },
		{ 93, 5, 0 },
		{ 150, 5, 0 },
		{ 151, 5, 1 },
		{ 206, 15, 1 },
		{ 207, 5, -1 },
		{ 100, 16, -1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.x);
		click(row.x, row.y);
		EXPECT_EQ(ilog->take(), row.tab < 0 ? Cmds() : Cmds({ "tab_changed:" + std::to_string(row.tab) }));
		drawn(tc);
	}

	const struct {
		TabContainer::TabAlign align;
		int offset;
	} aligns[] = { { TabContainer::ALIGN_LEFT, 20 }, { TabContainer::ALIGN_RIGHT, 300 - 114 - 20 } };
	for (const auto &row : aligns) {
		tc->set_tab_align(row.align);
		drawn(tc);
		EXPECT_EQ(tc->get_tabs_offset(), row.offset);
	}
	// A right-button press or a hidden strip selects nothing.
	send(probe_button(170, 5, BUTTON_RIGHT, true, 2));
	tc->set_tabs_visible(false);
	EXPECT_EQ(drawn(tc), Cmds({ "panel@0,0,300,200" }));
	click(170, 5);
	EXPECT_TRUE(ilog->take().empty());
	memdelete(tc);
}

// Four 40-wide tabs in 100: the first draw lays out three and shows the
// arrows (increment over 90..99, decrement over 80..89).
TEST_F(TabContainerTest, OverflowingTitlesScrollByTheArrows) {
	TabContainer *tc = make(Rect2(0, 0, 100, 200));
	for (const char *name : { "Alpha", "Bravo", "Delta", "Gamma" })
		page(tc, name);
	tc->set_tab_align(TabContainer::ALIGN_RIGHT);
	ilog->take();
	EXPECT_FALSE(tc->are_arrows_visible());
	// Placed right: from 100 - 120 - 20 = -40.
	EXPECT_EQ(drawn(tc), Cmds({ "bg@0,0,40,15", "\"Bravo\"@4,2:title_bg", "bg@40,0,40,15", "\"Delta\"@44,2:title_bg", "fg@-40,0,40,15", "\"Alpha\"@-36,2:title_fg", "tex:dec@80,2,10,10:half", "tex:inc@90,2,10,10:white", "panel@0,15,100,185" }));
	EXPECT_TRUE(tc->are_arrows_visible());
	EXPECT_EQ(tc->get_last_tab(), 2);

	// Past the last laid-out tab: the increment arrow scrolls and selects nothing.
	click(95, 5);
	EXPECT_TRUE(ilog->take().empty());
	EXPECT_EQ(tc->get_first_tab(), 1);
	EXPECT_EQ(drawn(tc), Cmds({ "bg@-40,0,40,15", "\"Bravo\"@-36,2:title_bg", "bg@0,0,40,15", "\"Delta\"@4,2:title_bg", "bg@40,0,40,15", "\"Gamma\"@44,2:title_bg", "tex:dec@80,2,10,10:white", "tex:inc@90,2,10,10:half", "panel@0,15,100,185" }));
	EXPECT_EQ(tc->get_last_tab(), 3);
	// No tab lies after the last one now: the same click does nothing (it is
	// past the strip's end, 120 from -40).
	click(95, 5);
	EXPECT_TRUE(ilog->take().empty());
	EXPECT_EQ(tc->get_first_tab(), 1);

	// From the left the strip starts with tab 1.
	tc->set_tab_align(TabContainer::ALIGN_LEFT);
	drawn(tc);
	click(25, 5);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));
	EXPECT_EQ(tc->get_first_tab(), 1);
	// A tab under the decrement arrow is selected and the strip scrolls back.
	drawn(tc);
	click(85, 5);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:2" }));
	EXPECT_EQ(tc->get_first_tab(), 0);
	drawn(tc);
	click(85, 5);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));
	EXPECT_EQ(tc->get_first_tab(), 0);
	// The arrows stay once shown, though everything fits again.
	tc->set_size(Size2(400, 200));
	drawn(tc);
	EXPECT_TRUE(tc->are_arrows_visible());
	memdelete(tc);
}

TEST_F(TabContainerTest, ThePopupButtonOpensTheUsersPopupUntilItIsFreed) {
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	tc->set_tab_align(TabContainer::ALIGN_LEFT);
	page(tc, "Alpha");
	ilog->take();
	Popup *pop = memnew(Popup);
	root()->add_child(pop);
	pop->set_size(Size2(50, 40));
	tc->set_popup(pop);
	EXPECT_EQ(tc->get_popup(), pop);
	EXPECT_EQ(drawn(tc), Cmds({ "fg@20,0,40,15", "\"Alpha\"@24,2:title_fg", "tex:menu@288,0,12,10:white", "panel@0,15,300,185" }));
	click(295, 5);
	EXPECT_EQ(ilog->take(), Cmds({ "pre_popup_pressed" }));
	EXPECT_TRUE(pop->is_visible());
	EXPECT_EQ(pop->get_global_pos(), Point2(250, 10));
	pop->hide();

	// Freed by its user: no button, and a click there reaches no freed memory.
	memdelete(pop);
	EXPECT_EQ(tc->get_popup(), nullptr);
	EXPECT_EQ(drawn(tc), Cmds({ "fg@20,0,40,15", "\"Alpha\"@24,2:title_fg", "panel@0,15,300,185" }));
	click(295, 5);
	EXPECT_TRUE(ilog->take().empty());

	// Null is refused and keeps the popup; a node that is no popup clears it.
	Popup *other = memnew(Popup);
	root()->add_child(other);
	tc->set_popup(other);
	{
		ReportCapture reports;
		tc->set_popup(nullptr);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Parameter ' p_popup ' is null.");
	}
	EXPECT_EQ(tc->get_popup(), other);
	Timer *timer = memnew(Timer);
	root()->add_child(timer);
	tc->set_popup(timer);
	EXPECT_EQ(tc->get_popup(), nullptr);
	memdelete(timer);
	memdelete(other);
	memdelete(tc);
}

// Alpha, Beta, Gamma; the current one set, one removed, the queue run.
TEST_F(TabContainerTest, RemovingATabKeepsTheShownPageCurrent) {
	const struct {
		const char *what;
		int current, removed;
		int after;
		Cmds log;
		const char *shown;
	} rows[] = {
		{ "the current last tab: the new last one", 2, 2, 1, { "tab_changed:1" }, "Beta" },
		{ "before the current last tab", 2, 0, 1, { "tab_changed:1" }, "Gamma" },
		{ "before the current tab: the index follows it", 1, 0, 0, {}, "Beta" },
		{ "after the current tab", 1, 2, 1, {}, "Beta" },
		{ "the current tab, not last: the next one is shown", 1, 1, 1, { "tab_changed:1" }, "Gamma" },
		{ "the current first tab", 0, 0, 0, { "tab_changed:0" }, "Beta" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		TabContainer *tc = make(Rect2(0, 0, 300, 200));
		for (const char *name : { "Alpha", "Beta", "Gamma" })
			page(tc, name);
		tc->set_current_tab(row.current);
		flush();
		ilog->take();
		memdelete(tc->get_tab_control(row.removed));
		flush();
		EXPECT_EQ(ilog->take(), row.log);
		EXPECT_EQ(tc->get_current_tab(), row.after);
		ASSERT_NE(tc->get_current_tab_control(), nullptr);
		EXPECT_EQ(String(tc->get_current_tab_control()->get_name()), row.shown);
		std::string visible;
		for (int i = 0; i < tc->get_tab_count(); i++)
			if (!tc->get_tab_control(i)->is_hidden())
				visible += String(tc->get_tab_control(i)->get_name()).utf8().get_data();
		EXPECT_EQ(visible, row.shown);
		memdelete(tc);
	}
	// The only tab: no tab is left and the index stays 0.
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	memdelete(page(tc, "Alpha"));
	flush();
	EXPECT_EQ(tc->get_current_tab(), 0);
	EXPECT_EQ(tc->get_tab_count(), 0);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:0" }));
	memdelete(tc);
}

TEST_F(TabContainerTest, PagesSitUnderTheStripAndOnlyTheShownOneSizesIt) {
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	Control *alpha = page(tc, "Alpha");
	Control *beta = page(tc, "Beta");
	alpha->set_custom_minimum_size(Size2(50, 40));
	beta->set_custom_minimum_size(Size2(200, 100));
	flush();
	// Strip 15 plus the panel's top 3; the panel's sides inset the rest.
	EXPECT_EQ(alpha->get_rect(), Rect2(2, 18, 296, 179));
	EXPECT_EQ(tc->get_minimum_size(), Size2(50 + 4, 40 + 15 + 6));
	tc->set_tabs_visible(false);
	EXPECT_EQ(alpha->get_rect(), Rect2(2, 3, 296, 194));
	EXPECT_EQ(beta->get_margin(MARGIN_TOP), 3);
	// The strip is counted in the minimum size even when hidden.
	EXPECT_EQ(tc->get_minimum_size(), Size2(50 + 4, 40 + 15 + 6));
	tc->set_tabs_visible(true);
	EXPECT_EQ(alpha->get_rect(), Rect2(2, 18, 296, 179));

	// A tall icon on the hidden page raises the strip for every page, but
	// not the minimum size.
	tc->set_tab_icon(1, named_texture("tall", 16, 20));
	EXPECT_EQ(tc->_get_top_margin(), 25);
	tc->set_current_tab(1);
	EXPECT_EQ(beta->get_rect(), Rect2(2, 28, 296, 169));
	EXPECT_EQ(tc->get_minimum_size(), Size2(200 + 4, 100 + 15 + 6));

	// Titles from metadata are offered for translation, node names not.
	tc->set_tab_title(0, "First");
	List<String> strings;
	tc->get_translatable_strings(&strings);
	ASSERT_EQ(strings.size(), 1);
	EXPECT_EQ(strings.front()->get(), "First");
	memdelete(tc);
}

/* A plain model of the children: which are tabs, which hidden, their icons
 * and minimum sizes, with the current tab and the deferred switches that
 * removals queue, kept by the rules of the container's algorithms. */
struct TabModel {
	struct Child {
		Node *node;
		bool control;
		bool toplevel = false;
		bool hidden = false;
		Ref<Texture> icon;
		Size2 minimum;
		bool tab() const { return control && !toplevel; }
	};
	std::vector<Child> children;
	int current = 0;
	std::vector<int> deferred;
	Cmds log;

	std::vector<int> tabs() const {
		std::vector<int> out;
		for (size_t i = 0; i < children.size(); i++)
			if (children[i].tab())
				out.push_back(int(i));
		return out;
	}
	void set_current(int p_tab) {
		const std::vector<int> t = tabs();
		if (p_tab < 0 || p_tab >= int(t.size()))
			return; // the index error, reported
		current = p_tab;
		for (size_t k = 0; k < t.size(); k++)
			children[t[k]].hidden = int(k) != p_tab;
		log.push_back("tab_changed:" + std::to_string(p_tab));
	}
	void added() {
		Child &c = children.back();
		if (!c.tab())
			return;
		if (tabs().size() == 1) {
			c.hidden = false;
			current = 0;
			log.push_back("tab_changed:0");
		} else {
			c.hidden = true;
		}
	}
	void removing(int p_child) {
		if (children[p_child].tab()) {
			const std::vector<int> t = tabs();
			const int count = int(t.size());
			const int leaving = int(std::find(t.begin(), t.end(), p_child) - t.begin());
			if (count == current + 1) {
				current = count - 2;
				if (current < 0)
					current = 0;
				else
					deferred.push_back(current);
			} else if (leaving < current) {
				current--;
			} else if (leaving == current) {
				deferred.push_back(current);
			}
		}
		children.erase(children.begin() + p_child);
	}
	void flush() {
		std::vector<int> calls;
		calls.swap(deferred);
		for (int t : calls)
			set_current(t);
	}
	int strip_content() const {
		int content = 10; // the exact font's height
		for (const Child &c : children)
			if (c.tab() && c.icon.is_valid() && float(content) <= c.icon->get_size().height)
				content = int(c.icon->get_size().height);
		return content;
	}
};

/* Children of every kind added, freed, moved and made top-level, pages
 * shown and hidden behind the container's back, icons set through it and
 * around it and resized in place, switches and the removals' deferred
 * switches, over a few hundred children: the tabs, the current tab, each
 * page's flag, the strip height, the minimum size and the signals are the
 * model's after each step. */
TEST_F(TabContainerTest, TabsMatchAPlainModel) {
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	ilog->take();
	TabModel model;
	std::mt19937 rng(43);
	std::vector<Ref<ImageTexture>> icons;
	for (int h : { 6, 12, 20, 30 })
		icons.push_back(named_texture("icon", 8, h));
	int made = 0;
	auto any_child = [&] { return int(rng() % model.children.size()); };
	auto add = [&](int p_kind) {
		TabModel::Child c;
		if (p_kind == 2) {
			c.node = memnew(Timer);
			c.control = false;
		} else {
			Control *page = memnew(Control);
			page->set_name("P" + itos(made++));
			c.minimum = Size2(float(rng() % 50), float(rng() % 50));
			page->set_custom_minimum_size(c.minimum);
			if (p_kind == 1) {
				page->set_as_toplevel(true);
				c.toplevel = true;
			}
			c.node = page;
			c.control = true;
		}
		model.children.push_back(c);
		tc->add_child(c.node);
		model.added();
	};
	for (int i = 0; i < 200; i++)
		add(i % 10 == 3 ? 1 : i % 10 == 7 ? 2
		                                  : 0);
	ReportCapture reports; // the deferred switches to tabs that went meanwhile report
	const std::vector<ModelOp> ops = {
		{ "add a page", 5, [&] { add(0); } },
		{ "add a top-level control", 1, [&] { add(1); } },
		{ "add a timer", 1, [&] { add(2); } },
		{ "free a child", 5, [&] {
		     if (model.children.size() < 3)
			     return;
		     const int k = any_child();
		     Node *n = model.children[k].node;
		     model.removing(k);
		     memdelete(n);
		 } },
		{ "move a child", 2, [&] {
		     const int from = any_child(), to = any_child();
		     TabModel::Child c = model.children[from];
		     tc->move_child(c.node, to);
		     model.children.erase(model.children.begin() + from);
		     model.children.insert(model.children.begin() + to, c);
		 } },
		{ "top-level flag", 1, [&] {
		     TabModel::Child &c = model.children[any_child()];
		     if (!c.control)
			     return;
		     c.toplevel = !c.toplevel;
		     c.node->cast_to<Control>()->set_as_toplevel(c.toplevel);
		 } },
		{ "show or hide a page", 3, [&] {
		     TabModel::Child &c = model.children[any_child()];
		     if (!c.control)
			     return;
		     c.hidden = !c.hidden;
		     c.node->cast_to<Control>()->set_hidden(c.hidden);
		 } },
		{ "switch", 6, [&] {
		     const int n = int(model.tabs().size());
		     if (n == 0)
			     return;
		     const int t = int(rng() % n);
		     tc->set_current_tab(t);
		     model.set_current(t);
		 } },
		{ "icon", 3, [&] {
		     const int n = int(model.tabs().size());
		     if (n == 0)
			     return;
		     const int t = int(rng() % n);
		     Ref<Texture> icon;
		     if (rng() % 4)
			     icon = icons[rng() % icons.size()];
		     tc->set_tab_icon(t, icon);
		     model.children[model.tabs()[t]].icon = icon;
		 } },
		{ "icon in the metadata", 1, [&] {
		     TabModel::Child &c = model.children[any_child()];
		     if (!c.control)
			     return;
		     c.icon = icons[rng() % icons.size()];
		     c.node->set_meta("_tab_icon", c.icon);
		 } },
		{ "the tallest icon dropped in the metadata", 1, [&] {
		     TabModel::Child *tallest = nullptr;
		     for (TabModel::Child &c : model.children)
			     if (c.tab() && c.icon.is_valid() && (!tallest || c.icon->get_height() > tallest->icon->get_height()))
				     tallest = &c;
		     if (!tallest)
			     return;
		     tallest->icon = Ref<Texture>();
		     tallest->node->set_meta("_tab_icon", Variant());
		 } },
		{ "title", 1, [&] {
		     const int n = int(model.tabs().size());
		     if (n)
			     tc->set_tab_title(int(rng() % n), "Title");
		 } },
		{ "icon resized", 1, [&] {
		     icons[rng() % icons.size()]->create(8, int(4 + rng() % 40), Image::FORMAT_RGBA);
		 } },
	};
	run_model_ops(rng, ops, 700, [&] {
		flush();
		model.flush();
		const std::vector<int> tabs = model.tabs();
		ASSERT_EQ(tc->get_tab_count(), int(tabs.size()));
		ASSERT_EQ(tc->get_current_tab(), model.current);
		Size2 minimum;
		for (size_t k = 0; k < tabs.size(); k++) {
			const TabModel::Child &c = model.children[tabs[k]];
			Control *page = tc->get_tab_control(int(k));
			ASSERT_EQ(page, c.node) << "tab " << k;
			ASSERT_EQ(page->is_hidden(), c.hidden) << "tab " << k;
			if (!c.hidden)
				minimum = Size2(MAX(minimum.x, c.minimum.x), MAX(minimum.y, c.minimum.y));
		}
		ASSERT_EQ(tc->get_tab_control(int(tabs.size())), nullptr);
		ASSERT_EQ(tc->_get_top_margin(), 5 + model.strip_content());
		ASSERT_EQ(tc->get_minimum_size(), minimum + Size2(4, 15 + 6));
		ASSERT_EQ(ilog->take(), model.log);
		model.log.clear();
	});
	memdelete(tc);
}

/* What the pages' own handlers do while the container switches: a page
 * shown from a hide is hidden again when it comes later in tab order and
 * left shown when it came earlier, as a walk of every tab does; a page
 * added meanwhile arrives hidden; a container freed meanwhile emits
 * nothing more. */
TEST_F(TabContainerTest, SwitchingSeesWhatThePagesHandlersDo) {
	ObjectTypeDB::register_type<TabPageHandler>();
	struct Case {
		const char *what;
		std::function<void(TabContainer *, std::vector<Control *> &)> action;
		const char *shown;
		Cmds log;
	};
	const std::vector<Case> cases = {
		{ "a later page shown", [](TabContainer *, std::vector<Control *> &p) { p[2]->show(); }, "D", { "tab_changed:3" } },
		{ "an earlier page shown", [](TabContainer *, std::vector<Control *> &p) { p[0]->show(); }, "AD", { "tab_changed:3" } },
		{ "a page added", [this](TabContainer *tc, std::vector<Control *> &) { page(tc, "E"); }, "D", { "tab_changed:3" } },
		{ "a later page freed", [](TabContainer *, std::vector<Control *> &p) { memdelete(p[2]); p[2] = nullptr; }, "", { "tab_changed:3" } }, // D took C's place: tab 2, hidden
		{ "the container freed", [](TabContainer *tc, std::vector<Control *> &) { memdelete(tc); }, "", {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TabContainer *tc = make(Rect2(0, 0, 300, 200));
		std::vector<Control *> p;
		for (const char *name : { "A", "B", "C", "D" })
			p.push_back(page(tc, name));
		tc->set_current_tab(1);
		flush();
		ilog->take();
		TabPageHandler *handler = memnew(TabPageHandler);
		handler->action = [&] { c.action(tc, p); };
		p[1]->connect("visibility_changed", handler, "_fire");
		const uint32_t id = tc->get_instance_ID();
		tc->set_current_tab(3);
		memdelete(handler);
		EXPECT_EQ(ilog->take(), c.log);
		if (ObjectDB::get_instance(id) != tc)
			continue;
		std::string shown;
		for (int i = 0; i < tc->get_child_count(); i++)
			if (!tc->get_child(i)->cast_to<Control>()->is_hidden())
				shown += String(tc->get_child(i)->get_name()).utf8().get_data();
		EXPECT_EQ(shown, c.shown);
		memdelete(tc);
	}
}

/* Switches its container to the next tab at every signal it hears, calling
 * it by name as a script does. */
class TabSwitcher : public Object {
	OBJ_TYPE(TabSwitcher, Object);

public:
	TabContainer *tc = nullptr;
	int calls = 0;
	void _switch() {
		// The old engine's fan-out ran for ages: a guard ends it here.
		if (++calls <= 100000)
			tc->call("set_current_tab", (tc->get_current_tab() + 1) % tc->get_tab_count());
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_switch", &TabSwitcher::_switch); }
};

/* Pages whose visibility_changed switches the tab: each switch hides one
 * page and shows another, a loop that fans out in two, and it ends with one
 * report some 128 calls in, however many pages. The container switches and
 * its pages report their visibility as usual afterwards. */
TEST_F(TabContainerTest, APageLoopThatFansOutEndsWithOneReport) {
	ObjectTypeDB::register_type<TabSwitcher>();
	const std::string deep = "Signal 'visibility_changed' not emitted: signals are emitted 128 deep inside one another, or the stack is nearly full (a handler that emits the signal again?).";
	for (int pages : { 2, 3, 10 }) {
		SCOPED_TRACE(pages);
		TabContainer *tc = make(Rect2(0, 0, 300, 200));
		std::vector<Control *> p;
		for (int i = 0; i < pages; i++)
			p.push_back(page(tc, "P"));
		flush();
		TabSwitcher *switcher = memnew(TabSwitcher);
		switcher->tc = tc;
		for (Control *c : p)
			c->connect("visibility_changed", switcher, "_switch");
		{
			ReportCapture reports;
			tc->call("set_current_tab", 1);
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ deep });
		}
		EXPECT_GE(switcher->calls, MAX_NESTING_DEPTH);
		EXPECT_LE(switcher->calls, 2 * MAX_NESTING_DEPTH);
		for (Control *c : p)
			c->disconnect("visibility_changed", switcher, "_switch");
		memdelete(switcher);
		tc->set_current_tab(0);
		flush();
		ilog->take();
		listen_plain(p[0], "visibility_changed");
		ReportCapture reports;
		tc->set_current_tab(1);
		tc->set_current_tab(0);
		EXPECT_EQ(ilog->take(), Cmds({ "visibility_changed", "tab_changed:1", "visibility_changed", "tab_changed:0" }));
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(tc);
	}
}

/* A page's handlers that ask the container while the page arrives (before
 * its arrival is announced) and while it leaves (before its removal is)
 * find it among the tabs, as it is among the children. */
TEST_F(TabContainerTest, APageArrivingOrLeavingIsATabMeanwhile) {
	ObjectTypeDB::register_type<TabPageHandler>();
	TabContainer *tc = make(Rect2(0, 0, 300, 200));
	page(tc, "A");
	page(tc, "B");
	Control *c = memnew(Control);
	c->set_name("C");
	TabPageHandler *handler = memnew(TabPageHandler);
	int count = -1;
	Control *found = nullptr;
	handler->action = [&] {
		count = tc->get_tab_count();
		found = tc->get_tab_control(2);
	};
	c->connect("enter_tree", handler, "_fire");
	tc->add_child(c);
	EXPECT_EQ(count, 3);
	EXPECT_EQ(found, c);
	count = -1;
	found = nullptr;
	handler->action = [&] {
		count = tc->get_tab_count();
		found = tc->get_tab_control(2);
		tc->set_tab_title(2, "Leaving");
	};
	c->connect("exit_tree", handler, "_fire");
	tc->remove_child(c);
	EXPECT_EQ(count, 3);
	EXPECT_EQ(found, c);
	EXPECT_EQ(String(c->get_meta("_tab_name")), "Leaving");
	EXPECT_EQ(tc->get_tab_count(), 2);
	memdelete(c);
	memdelete(handler);
	memdelete(tc);
}

} // namespace
