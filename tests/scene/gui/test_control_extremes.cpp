// Controls given sizes and theme constants far past any use, as a script
// may set them: each is laid out, drawn and measured in the tree, with its
// whole-pixel arithmetic saturated where a cast or a sum left the integer
// range (undefined behaviour, which the sanitizer build stops at), and the
// sums that set a minimum size or a later cell's place grow, not wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/link_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/text_edit.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

const Size2 HUGE_SIZE(1e20f, 1e20f);

class ControlExtremesTest : public ControlTest {
protected:
	/* p_count plain children of p_parent with a small minimum size. */
	static void rows(Control *p_parent, int p_count) {
		for (int i = 0; i < p_count; i++) {
			Control *c = memnew(Control);
			c->set_custom_minimum_size(Size2(4, 3));
			p_parent->add_child(c);
		}
	}
	/* Lays out, draws and measures p_control in the tree. */
	void settle(Control *p_control) {
		root()->add_child(p_control);
		for (int i = 0; i < 3; i++)
			flush();
		p_control->get_combined_minimum_size();
	}
};

} // namespace

TEST_F(ControlExtremesTest, EveryClassIsLaidOutDrawnAndMeasured) {
	const struct {
		const char *what;
		std::function<Control *()> make;
	} rows_[] = {
		{ "check box taller than any pixel count", [] { CheckBox *c = memnew(CheckBox); c->set_size(HUGE_SIZE); return c; } },
		{ "check button", [] { CheckButton *c = memnew(CheckButton); c->set_size(HUGE_SIZE); return c; } },
		{ "window dialog", [] { WindowDialog *c = memnew(WindowDialog); c->set_title("title"); c->set_size(HUGE_SIZE); c->show(); return c; } },
		{ "graph node", [] {
		     GraphNode *c = memnew(GraphNode);
		     rows(c, 3);
		     c->set_show_close_button(true);
		     c->add_constant_override("separation", INT32_MAX);
		     c->add_constant_override("close_offset", INT32_MIN);
		     c->set_size(HUGE_SIZE);
		     return c;
		 } },
		{ "grid container", [] {
		     GridContainer *c = memnew(GridContainer);
		     c->set_columns(2);
		     rows(c, 4);
		     c->add_constant_override("hseparation", INT32_MAX);
		     c->add_constant_override("vseparation", INT32_MAX);
		     return c;
		 } },
		{ "label", [] {
		     Label *c = memnew(Label);
		     c->set_text("one\ntwo\nthree");
		     c->set_valign(Label::VALIGN_CENTER);
		     c->add_constant_override("line_spacing", INT32_MAX);
		     return c;
		 } },
		{ "line edit", [] { LineEdit *c = memnew(LineEdit); c->add_constant_override("minimum_spaces", INT32_MAX); return c; } },
		{ "line edit, right-aligned", [] {
		     LineEdit *c = memnew(LineEdit);
		     c->set_text("text");
		     c->set_align(LineEdit::ALIGN_RIGHT);
		     c->set_size(HUGE_SIZE);
		     return c;
		 } },
		{ "link button", [] {
		     LinkButton *c = memnew(LinkButton);
		     c->set_text("link");
		     c->set_underline_mode(LinkButton::UNDERLINE_MODE_ALWAYS);
		     c->add_constant_override("underline_spacing", INT32_MAX);
		     return c;
		 } },
		{ "nine-patch frame", [] {
		     Patch9Frame *c = memnew(Patch9Frame);
		     for (int m = 0; m < 4; m++)
			     c->set_patch_margin(Margin(m), INT32_MAX);
		     return c;
		 } },
		{ "option button", [] { OptionButton *c = memnew(OptionButton); c->add_item("item"); c->set_size(HUGE_SIZE); return c; } },
		{ "popup menu", [] { PopupMenu *c = memnew(PopupMenu); c->add_check_item("item"); c->add_constant_override("hseparation", INT32_MAX); return c; } },
		{ "progress bar", [] { ProgressBar *c = memnew(ProgressBar); c->set_val(50); c->set_size(HUGE_SIZE); return c; } },
		{ "rich text label", [] {
		     RichTextLabel *c = memnew(RichTextLabel);
		     c->add_text("one\ntwo\nthree");
		     c->set_size(HUGE_SIZE);
		     return c;
		 } },
		{ "horizontal slider", [] { HSlider *c = memnew(HSlider); c->set_val(50); c->set_size(HUGE_SIZE); return c; } },
		{ "vertical slider", [] { VSlider *c = memnew(VSlider); c->set_val(50); c->set_size(HUGE_SIZE); return c; } },
		{ "spin box", [] { SpinBox *c = memnew(SpinBox); c->set_size(HUGE_SIZE); return c; } },
		{ "tab container, its width below any pixel count", [] {
		     TabContainer *c = memnew(TabContainer);
		     rows(c, 2);
		     c->set_tab_align(TabContainer::ALIGN_RIGHT);
		     c->set_size(Size2(-1e20f, 10));
		     return c;
		 } },
		{ "tab container, centred", [] {
		     TabContainer *c = memnew(TabContainer);
		     rows(c, 2);
		     c->set_tab_align(TabContainer::ALIGN_CENTER);
		     c->set_size(HUGE_SIZE);
		     return c;
		 } },
		{ "tabs", [] {
		     Tabs *c = memnew(Tabs);
		     c->add_tab("a");
		     c->add_tab("b");
		     c->set_tab_align(Tabs::ALIGN_CENTER);
		     c->set_size(HUGE_SIZE);
		     return c;
		 } },
		{ "text edit", [] {
		     TextEdit *c = memnew(TextEdit);
		     c->set_text("one\ntwo");
		     c->add_constant_override("line_spacing", INT32_MAX);
		     c->set_size(Size2(200, 100));
		     return c;
		 } },
	};
	for (const auto &row : rows_) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		Control *c = row.make();
		settle(c);
		const Size2 min = c->get_combined_minimum_size();
		EXPECT_TRUE(std::isfinite(min.x) && std::isfinite(min.y)) << String(min).utf8().get_data();
		EXPECT_GE(min.x, 0);
		EXPECT_GE(min.y, 0);
		memdelete(c);
	}
}

/* Sums of whole pixels that set a minimum size or where the next cell goes:
 * with a constant of 2^31 - 1 they grow past the integer range instead of
 * wrapping to a negative size or to the first cell's place. */
TEST_F(ControlExtremesTest, PixelSumsGrowPastTheIntegerRange) {
	Patch9Frame *frame = memnew(Patch9Frame);
	for (int m = 0; m < 4; m++)
		frame->set_patch_margin(Margin(m), INT32_MAX);
	EXPECT_EQ(frame->get_minimum_size(), Size2(float(2.0 * INT32_MAX), float(2.0 * INT32_MAX)));
	memdelete(frame);

	GridContainer *grid = memnew(GridContainer);
	grid->set_columns(2);
	rows(grid, 4);
	grid->add_constant_override("hseparation", INT32_MAX);
	grid->add_constant_override("vseparation", INT32_MAX);
	settle(grid);
	Control *first = grid->get_child(0)->cast_to<Control>();
	Control *right = grid->get_child(1)->cast_to<Control>();
	Control *below = grid->get_child(2)->cast_to<Control>();
	EXPECT_EQ(first->get_pos(), Point2(0, 0));
	EXPECT_GT(right->get_pos().x, 2e9f);
	EXPECT_GT(below->get_pos().y, 2e9f);
	memdelete(grid);

	// The separation goes below each row after the first.
	GraphNode *node = memnew(GraphNode);
	rows(node, 3);
	node->add_constant_override("separation", INT32_MAX);
	settle(node);
	EXPECT_GT(node->get_child(2)->cast_to<Control>()->get_pos().y, 2e9f);
	memdelete(node);
}
