// Popup and PopupPanel in a root of 400 x 300: where each showing operation
// places and sizes the popup, closing through the viewport (a press outside,
// "ui_cancel"; never an exclusive one), the order of its signals,
// notifications and hook, and the focus handed in and given back.
#include "scene/gui/popup.h"

#include <string>
#include <vector>

#include "scene/resources/style_box.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs its hook and popup notifications into a shared list. */
class LogPopup : public Popup {
	OBJ_TYPE(LogPopup, Popup);

public:
	// Null until a test sets it; the handlers below check it first, so a popup without a list
	// records nothing.
	std::vector<std::string> *log = nullptr;

	// The text arrives as an argument bound at connect time, so one method can log different
	// signals under their own names.
	void _signal(const String &p_name) {
		if (log)
			log->push_back(p_name.utf8().get_data());
	}

protected:
	// The binding lets connect() find "_signal" by its string name.
	static void _bind_methods() { ObjectTypeDB::bind_method("_signal", &LogPopup::_signal); }
	// Logs the visibility at the moment of the call, which shows whether the hook runs before or
	// after the popup appears.
	void _post_popup() override {
		if (log)
			log->push_back(is_visible() ? "post_popup(visible)" : "post_popup(hidden)");
	}
	// A visibility change is logged as the state it led to; notifications other than these three
	// are dropped.
	void _notification(int p_what) {
		if (!log)
			return;
		if (p_what == NOTIFICATION_POST_POPUP)
			log->push_back("NOTIFICATION_POST_POPUP");
		else if (p_what == NOTIFICATION_POPUP_HIDE)
			log->push_back("NOTIFICATION_POPUP_HIDE");
		else if (p_what == NOTIFICATION_VISIBILITY_CHANGED)
			log->push_back(is_visible() ? "shown" : "hidden");
	}
};

class PopupTest : public ControlTest {
protected:
	// LogPopup is registered so that its bound method can be reached by name when the signals are
	// connected.
	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<LogPopup>();
	}
	// Position and size are set before the popup enters the tree. The root then holds it, so a
	// loop over several cases deletes its popup before making the next.
	Popup *make(const Rect2 &p_rect) {
		Popup *p = memnew(Popup);
		p->set_pos(p_rect.pos);
		p->set_size(p_rect.size);
		root()->add_child(p);
		return p;
	}
	// The focus mode has to be set because a Control does not accept focus by default.
	Control *focusable(Node *p_parent) {
		Control *c = plain(p_parent, Rect2(0, 0, 10, 10));
		c->set_focus_mode(Control::FOCUS_ALL);
		return c;
	}
};

TEST_F(PopupTest, ANewPopupIsHiddenTopLevelAndNotExclusive) {
	Popup *p = make(Rect2());
	EXPECT_TRUE(p->is_hidden());
	EXPECT_TRUE(p->is_set_as_toplevel());
	EXPECT_FALSE(p->is_exclusive());
	EXPECT_FALSE(p->get("popup/exclusive").operator bool());
	EXPECT_EQ(p->get_configuration_warning(), String());
	EXPECT_TRUE(ObjectTypeDB::can_instance("PopupPanel"));
}

// A popup that overruns is pushed back from the right and bottom edges, then from the left and
// top: 350 + 100 passes 400 and gives x 300, while a width of 500 would give -100 and ends at 0.
// Centring halves the free space and floors it: (400 - 101) / 2 = 149.5 becomes 149.
TEST_F(PopupTest, ShowingPlacesThePopupInsideTheViewport) {
	enum Op { POPUP,
		CENTERED,
		RATIO,
		MINSIZE };
	// The meaning of arg follows op: unused for POPUP, the size for CENTERED, the ratio in x alone
	// for RATIO, the least size for MINSIZE. A ratio of 2 gives 800 x 600, so the clamping acts on
	// the position, not on the size.
	struct Row {
		const char *what;
		Rect2 start;
		Op op;
		Vector2 arg;
		Rect2 shown;
	} rows[] = {
		{ "where it stands", Rect2(20, 30, 100, 50), POPUP, Vector2(), Rect2(20, 30, 100, 50) },
		{ "past the right edge", Rect2(350, 10, 100, 50), POPUP, Vector2(), Rect2(300, 10, 100, 50) },
		{ "wider than the viewport", Rect2(10, 10, 500, 50), POPUP, Vector2(), Rect2(0, 10, 500, 50) },
		{ "past the bottom edge", Rect2(10, 280, 50, 50), POPUP, Vector2(), Rect2(10, 250, 50, 50) },
		{ "above and left of it", Rect2(-20, -5, 50, 50), POPUP, Vector2(), Rect2(0, 0, 50, 50) },
		{ "centred at the size asked", Rect2(0, 0, 10, 10), CENTERED, Vector2(100, 50), Rect2(150, 125, 100, 50) },
		{ "centred flooring", Rect2(0, 0, 10, 10), CENTERED, Vector2(101, 51), Rect2(149, 124, 101, 51) },
		{ "(0, 0) keeps the size", Rect2(0, 0, 60, 40), CENTERED, Vector2(), Rect2(170, 130, 60, 40) },
		{ "(0, 1) is a size", Rect2(0, 0, 60, 40), CENTERED, Vector2(0, 1), Rect2(200, 149, 0, 1) },
		{ "ratio", Rect2(), RATIO, Vector2(0.75, 0), Rect2(50, 37, 300, 225) },
		{ "ratio above one is clamped", Rect2(), RATIO, Vector2(2, 0), Rect2(0, 0, 800, 600) },
		{ "minsize", Rect2(), MINSIZE, Vector2(40, 40), Rect2(170, 130, 60, 40) },
		{ "minsize above the children", Rect2(), MINSIZE, Vector2(80, 20), Rect2(160, 137, 80, 25) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Popup *p = make(row.start);
		// Counts 60 x 25: min (50, 20) plus its begin-anchored margins 10, 5.
		Control *child = plain(p, Rect2(10, 5, 1, 1));
		child->set_custom_minimum_size(Size2(50, 20));
		// Were this hidden child counted, the minsize rows would come out at least 300 x 300. The
		// bare Node added after it is no Control and must be passed over too.
		Control *hidden = plain(p, Rect2());
		hidden->set_custom_minimum_size(Size2(300, 300));
		hidden->hide();
		p->add_child(memnew(Node));
		// Calling by name goes through the bound methods, so a missing or wrong binding fails here
		// as well.
		switch (row.op) {
			case POPUP: p->call("popup"); break;
			case CENTERED: p->call("popup_centered", row.arg); break;
			case RATIO: p->call("popup_centered_ratio", row.arg.x); break;
			case MINSIZE: p->call("popup_centered_minsize", row.arg); break;
		}
		EXPECT_TRUE(p->is_visible());
		EXPECT_EQ(p->get_rect(), row.shown);
		memdelete(p);
	}
	Popup *p = make(Rect2(0, 0, 10, 10));
	p->call("popup_centered_ratio");
	EXPECT_EQ(p->get_rect(), Rect2(50, 37, 300, 225)) << "the bound default is 0.75";
	memdelete(p);
}

// The position comes from the asked size, (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125. Centring
// the raised 150 x 62 would have given (125, 119) instead.
TEST_F(PopupTest, CentringUsesTheAskedSizeWhenTheMinimumRaisesIt) {
	Popup *p = make(Rect2());
	p->set_custom_minimum_size(Size2(150, 62));
	p->popup_centered(Size2(100, 50));
	EXPECT_EQ(p->get_rect(), Rect2(150, 125, 150, 62));
}

TEST_F(PopupTest, TheViewportClosesItByAnOutsidePressOrCancelUnlessExclusive) {
	enum Close { PRESS_OUTSIDE,
		PRESS_INSIDE,
		CANCEL };
	struct Row {
		const char *what;
		bool exclusive;
		Close close;
		bool closed;
	} rows[] = {
		{ "press outside", false, PRESS_OUTSIDE, true },
		{ "press inside", false, PRESS_INSIDE, false },
		{ "ui_cancel", false, CANCEL, true },
		{ "exclusive, press outside", true, PRESS_OUTSIDE, false },
		{ "exclusive, ui_cancel", true, CANCEL, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Popup *p = make(Rect2(100, 100, 50, 50));
		p->set_exclusive(row.exclusive);
		// Drops what the previous row logged, as the comparison below is against the whole list.
		signals->entries.clear();
		signals->listen(p, "popup_hide", "popup_hide");
		signals->listen(p, "modal_close", "modal_close");
		p->popup();
		test_os()->set_frames_drawn(101); // a press in the frame it opened in is ignored
		if (row.close == CANCEL)
			send(probe_key(KEY_ESCAPE));
		else {
			// The popup covers 100 to 150 on both axes, so (10, 10) lies outside it and (120, 120)
			// inside.
			const int at = row.close == PRESS_OUTSIDE ? 10 : 120;
			send(probe_button(at, at, BUTTON_LEFT, true));
			send(probe_button(at, at, BUTTON_LEFT, false));
		}
		EXPECT_EQ(p->is_visible(), !row.closed);
		// Closing gives both signals, modal_close first; a popup that stays open gives neither.
		const std::vector<std::string> expected = row.closed ? std::vector<std::string>{ "modal_close", "popup_hide" } : std::vector<std::string>{};
		EXPECT_EQ(signals->entries, expected);
		// Puts the counter back so that the next row's popup opens in frame 100 and is pressed in
		// a later one, 101.
		test_os()->set_frames_drawn(100);
		memdelete(p);
	}
}

TEST_F(PopupTest, SignalsHookAndNotificationsComeInOrder) {
	std::vector<std::string> order;
	LogPopup *p = memnew(LogPopup);
	p->log = &order;
	root()->add_child(p);
	// The popup listens to its own signals, so they land in the same list as its hook and
	// notifications and their relative order can be compared.
	p->connect("about_to_show", p, "_signal", varray("about_to_show"));
	p->connect("popup_hide", p, "_signal", varray("popup_hide"));
	p->popup();
	EXPECT_EQ(order, (std::vector<std::string>{ "about_to_show", "shown", "post_popup(visible)", "NOTIFICATION_POST_POPUP" }));

	// Popup's own handler sees each visibility change before this subclass.
	order.clear();
	p->popup();
	EXPECT_EQ(order, (std::vector<std::string>{ "about_to_show", "NOTIFICATION_POPUP_HIDE", "popup_hide", "hidden", "shown", "post_popup(visible)", "NOTIFICATION_POST_POPUP" }))
	        << "showing it again hides it first and reports that";

	order.clear();
	p->hide();
	EXPECT_EQ(order, (std::vector<std::string>{ "NOTIFICATION_POPUP_HIDE", "popup_hide", "hidden" }));

	order.clear();
	// Going round popup() also leaves out about_to_show, the hook and NOTIFICATION_POST_POPUP.
	p->show();
	p->hide();
	EXPECT_EQ(order, (std::vector<std::string>{ "shown", "hidden" })) << "shown directly, its hiding is not reported";
}

TEST_F(PopupTest, TheFocusGoesInAndComesBack) {
	Control *before = focusable(root());
	before->grab_focus();
	Popup *p = make(Rect2(0, 0, 50, 50));
	// The one focusable control within the popup, hence the one expected to receive the focus on
	// showing.
	Control *inside = focusable(p);
	p->popup();
	EXPECT_TRUE(inside->has_focus());
	p->hide();
	EXPECT_TRUE(before->has_focus());
}

TEST_F(PopupTest, OutsideTheTreeItReportsStaysHiddenAndCountsAsPoppedUp) {
	// Never added to a tree, so no parent frees it and the test must delete it itself.
	Popup *p = memnew(Popup);
	signals->listen(p, "about_to_show", "about_to_show");
	ReportCapture reports;
	p->popup_centered(Size2(10, 10));
	EXPECT_FALSE(reports.empty());
	EXPECT_TRUE(p->is_hidden());
	// The popped-up state is set although showing failed, so it cannot be read as a sign of
	// visibility.
	EXPECT_TRUE(p->is_popped_up());
	EXPECT_EQ(signals->entries, std::vector<std::string>{ "about_to_show" });
	memdelete(p);
}

TEST_F(PopupTest, APanelFitsItsChildInsideTheStyleMargins) {
	PopupPanel *panel = memnew(PopupPanel);
	Ref<StyleBoxEmpty> style = memnew(StyleBoxEmpty);
	// In Margin order: left, top, right, bottom. In a panel of 100 x 100 the child starts at (4,
	// 6) and is 100 - 4 - 8 = 88 wide and 100 - 6 - 10 = 84 tall.
	const float margins[4] = { 4, 6, 8, 10 };
	for (int i = 0; i < 4; i++)
		style->set_default_margin(Margin(i), margins[i]);
	panel->add_style_override("panel", style);
	panel->set_size(Size2(100, 100));
	root()->add_child(panel);
	Control *child = plain(panel);
	panel->set_child_rect(child);
	EXPECT_EQ(child->get_rect(), Rect2(4, 6, 88, 84));
	// Anchored to the panel's far edge, the child follows when the panel is resized.
	EXPECT_EQ(child->get_anchor(MARGIN_RIGHT), Control::ANCHOR_END);

	ReportCapture reports;
	panel->set_child_rect(nullptr);
	ASSERT_EQ(reports.count(), 1u);
}

} // namespace
