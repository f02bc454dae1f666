// ScrollContainer: which bars show for which content, their ranges, the
// minimum size of non-scrolling axes and the expanding child there, and a
// scene from a .tscn file scrolled by wheel steps and a touch drag through
// the viewport, with the coasting stepped through the tree's fixed process.
#include <gtest/gtest.h>

#include <string>

#include "core/io/resource_loader.h"
#include "scene/gui/center_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/scroll_container.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

class TouchHintInput : public ProbeInput {
public:
	bool touch = false;
	bool is_emulating_touchscreen() const override { return touch; }
};

class ScrollContainerTest : public ControlTest {
protected:
	TouchHintInput *touch = nullptr;
	void SetUp() override {
		ControlTest::SetUp();
		memdelete(input);
		touch = memnew(TouchHintInput);
		input = touch;
	}
	/* Bars 12 thick (the default theme's are as thin as their icons). */
	static void thick_bars(ScrollContainer *p_sc) {
		Ref<StyleBoxFlat> track = memnew(StyleBoxFlat);
		for (int m = 0; m < 4; m++)
			track->set_default_margin(Margin(m), 6);
		p_sc->get_h_scrollbar()->add_style_override("scroll", track);
		p_sc->get_v_scrollbar()->add_style_override("scroll", track);
	}
	/* Lets the layout and the bars' draw-time decisions settle. */
	void settle() {
		for (int i = 0; i < 4; i++)
			flush();
	}
};

} // namespace

TEST_F(ScrollContainerTest, BarsRangesAndMinimumByContentAndEnabledAxes) {
	struct Row {
		const char *what;
		Size2 content;
		bool h_enabled, v_enabled;
		int content_h_flags;
		bool h_shown, v_shown;
	} rows[] = {
		{ "wide content: horizontal bar only", Size2(500, 300), true, true, Control::SIZE_FILL, true, false },
		{ "tall content: vertical bar only", Size2(150, 1000), true, true, Control::SIZE_FILL, false, true },
		{ "both", Size2(500, 1000), true, true, Control::SIZE_FILL, true, true },
		{ "fits", Size2(100, 100), true, true, Control::SIZE_FILL, false, false },
		{ "horizontal off: no bar, minimum takes the width", Size2(500, 300), false, true, Control::SIZE_FILL, false, false },
		{ "horizontal off, expanding child fills the width", Size2(150, 1000), false, true, Control::SIZE_EXPAND_FILL, false, true },
		{ "vertical off", Size2(150, 1000), true, false, Control::SIZE_FILL, false, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ScrollContainer *sc = memnew(ScrollContainer);
		sc->set_size(Size2(200, 400));
		thick_bars(sc);
		sc->set_enable_h_scroll(row.h_enabled);
		sc->set_enable_v_scroll(row.v_enabled);
		Control *content = plain(sc);
		content->set_custom_minimum_size(row.content);
		content->set_h_size_flags(row.content_h_flags);
		root()->add_child(sc);
		settle();
		ScrollBar *h = sc->get_h_scrollbar();
		ScrollBar *v = sc->get_v_scrollbar();
		EXPECT_EQ(sc->get_child_count(), 3);
		EXPECT_EQ(sc->get_child(1), h) << "the bars are raised to the end";
		EXPECT_EQ(sc->get_child(2), v);
		EXPECT_EQ(h->get_name(), "_h_scroll");
		EXPECT_EQ(v->get_name(), "_v_scroll");
		const Size2 hmin = h->get_combined_minimum_size();
		const Size2 vmin = v->get_combined_minimum_size();
		ASSERT_EQ(hmin.y, 12);
		ASSERT_EQ(vmin.x, 12);
		EXPECT_EQ(h->is_visible(), row.h_shown);
		EXPECT_EQ(v->is_visible(), row.v_shown);
		const Size2 size = sc->get_size();
		if (row.h_shown) {
			EXPECT_EQ(h->get_max(), row.content.x);
			EXPECT_EQ(h->get_page(), size.x - vmin.x);
			EXPECT_EQ(h->get_rect(), Rect2(0, size.y - hmin.y, size.x, hmin.y));
		}
		EXPECT_EQ(v->get_max(), row.v_enabled ? row.content.y : v->get_max());
		if (row.v_shown) {
			EXPECT_EQ(v->get_page(), size.y - hmin.y);
			EXPECT_EQ(v->get_rect(), Rect2(size.x - vmin.x, 0, vmin.x, size.y));
		}
		// A scrolling axis adds nothing of the content to the minimum.
		Size2 expected_min(row.h_enabled ? 0 : row.content.x, row.v_enabled ? 0 : row.content.y);
		if (row.h_shown)
			expected_min.y += h->get_minimum_size().y;
		if (row.v_shown)
			expected_min.x += v->get_minimum_size().x;
		EXPECT_EQ(sc->get_minimum_size(), expected_min);
		// The content keeps its minimum size, or fills a non-scrolling axis.
		const float visible_w = size.x - (row.v_shown ? v->get_minimum_size().x : 0);
		const float expect_w = !row.h_enabled && (row.content_h_flags & Control::SIZE_EXPAND) ? MAX(visible_w, row.content.x) : row.content.x;
		// Shifted by the bars' values: a new bar holds the range's initial 1.
		const Point2 shift(row.h_shown ? -float(h->get_val()) : 0, row.v_shown ? -float(v->get_val()) : 0);
		EXPECT_EQ(content->get_rect(), Rect2(shift, Size2(expect_w, row.content.y)));

		// Set positions are clamped by the bars' ranges and stop any drag.
		sc->set_v_scroll(100000);
		if (row.v_enabled && row.v_shown) {
			EXPECT_EQ(sc->get_v_scroll(), int(v->get_max() - v->get_page()));
		}
		memdelete(sc);
	}
}

/* A scroll container that its parent sizes to its minimum (another scroll
 * container, a center or a grid container), smaller than its bars: the bars
 * shown for content that fits no page grow its minimum, so it settles as
 * long as the decisions do not change at the larger size. Empty content
 * shows no bar. */
TEST_F(ScrollContainerTest, ContainerSizedToItsMinimumSettles) {
	const struct {
		const char *what;
		Size2 custom_min, content;
		bool bars;
	} rows[] = {
		{ "empty, with a minimum size smaller than the bars", Size2(5, 7), Size2(), false },
		{ "empty", Size2(), Size2(), false },
		{ "content smaller than the bars", Size2(), Size2(5, 7), true },
		{ "content larger than the bars", Size2(), Size2(50, 70), true },
	};
	const struct {
		const char *what;
		Container *(*make)();
	} parents[] = {
		{ "in a scroll container", []() -> Container * {
		     ScrollContainer *sc = memnew(ScrollContainer);
		     thick_bars(sc);
		     return sc;
		 } },
		{ "in a center container", []() -> Container * { return memnew(CenterContainer); } },
		{ "in a grid container", []() -> Container * { return memnew(GridContainer); } },
	};
	for (const auto &parent : parents) {
		for (const auto &row : rows) {
			SCOPED_TRACE(std::string(row.what) + ", " + parent.what);
			ReportCapture reports;
			Container *outer = parent.make();
			ScrollContainer *inner = memnew(ScrollContainer);
			inner->set_custom_minimum_size(row.custom_min);
			thick_bars(inner);
			outer->add_child(inner);
			if (row.content != Size2())
				plain(inner)->set_custom_minimum_size(row.content);
			root()->add_child(outer);
			settle();
			const Size2 size = inner->get_size();
			for (int i = 0; i < 3; i++) {
				flush();
				EXPECT_EQ(inner->get_h_scrollbar()->is_visible(), row.bars);
				EXPECT_EQ(inner->get_v_scrollbar()->is_visible(), row.bars);
				EXPECT_EQ(inner->get_size(), size);
			}
			EXPECT_EQ(size, inner->get_combined_minimum_size());
			EXPECT_TRUE(reports.empty()) << reports.last().error;
			memdelete(outer);
		}
	}
}

TEST_F(ScrollContainerTest, SceneScrolledByWheelAndTouchDrag) {
	TempFolder tmp("tarvo-scroll-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	tmp.write("project/scroll.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Scroll\" type=\"ScrollContainer\"]\n\n"
	        "margin/right = 200.0\nmargin/bottom = 400.0\nscroll/horizontal = false\n\n"
	        "[node name=\"Content\" type=\"Control\" parent=\".\"]\n\n"
	        "margin/right = 150.0\nmargin/bottom = 1000.0\nrect/min_size = Vector2( 150, 1000 )\nfocus/stop_mouse = false\n");
	ReportCapture reports;
	Ref<PackedScene> packed = ResourceLoader::load("res://scroll.tscn", "", true);
	ASSERT_TRUE(packed.is_valid());
	Node *scene = packed->instance(false);
	ASSERT_NE(scene, nullptr);
	ScrollContainer *sc = scene->cast_to<ScrollContainer>();
	ASSERT_NE(sc, nullptr);
	EXPECT_FALSE(sc->is_h_scroll_enabled());
	root()->add_child(scene);
	settle();
	Control *content = sc->get_node(NodePath("Content"))->cast_to<Control>();
	ScrollBar *v = sc->get_v_scrollbar();
	EXPECT_TRUE(v->is_visible());
	EXPECT_FALSE(sc->get_h_scrollbar()->is_visible());
	EXPECT_EQ(v->get_max(), 1000);
	const double page = v->get_page();

	// An eighth of a page per wheel step, moving the content up.
	send(probe_button(100, 100, BUTTON_WHEEL_DOWN, true));
	send(probe_button(100, 100, BUTTON_WHEEL_DOWN, false));
	send(probe_button(100, 100, BUTTON_WHEEL_DOWN, true));
	send(probe_button(100, 100, BUTTON_WHEEL_DOWN, false));
	settle();
	EXPECT_DOUBLE_EQ(v->get_val(), page * 0.25);
	EXPECT_EQ(content->get_pos(), Point2(0, -float(page * 0.25)));
	send(probe_button(100, 100, BUTTON_WHEEL_UP, true));
	send(probe_button(100, 100, BUTTON_WHEEL_UP, false));
	settle();
	EXPECT_DOUBLE_EQ(v->get_val(), page * 0.125);

	// Without the touch hint a left drag scrolls nothing.
	sc->set_v_scroll(0);
	send(probe_button(100, 100, BUTTON_LEFT, true));
	send(probe_motion(100, 50, 0, -50));
	send(probe_button(100, 50, BUTTON_LEFT, false));
	EXPECT_EQ(v->get_val(), 0);
	EXPECT_FALSE(sc->is_touch_dragging());

	// With it: dragging 50 up in a step of 1/8 s gives 400 units a second,
	// which coasts 50, 34.375, 18.75 and 3.125 further, slowing by 125 a step.
	touch->touch = true;
	const float dt = 0.125f;
	send(probe_button(100, 100, BUTTON_LEFT, true));
	EXPECT_TRUE(sc->is_touch_dragging());
	send(probe_motion(100, 50, 0, -50));
	EXPECT_EQ(v->get_val(), 50);
	step(dt);
	send(probe_button(100, 50, BUTTON_LEFT, false));
	const double coast[] = { 100, 134.375, 153.125, 156.25 };
	for (double expected : coast) {
		EXPECT_TRUE(sc->is_touch_dragging());
		step(dt);
		EXPECT_DOUBLE_EQ(v->get_val(), expected);
	}
	EXPECT_FALSE(sc->is_touch_dragging()) << "both axes count as stopped";
	settle();
	EXPECT_EQ(content->get_pos(), Point2(0, -157)) << "a control's edges are floored";

	// A finger resting more than 0.1 s leaves no speed: the release stops.
	send(probe_button(100, 100, BUTTON_LEFT, true));
	send(probe_motion(100, 90, 0, -10));
	step(dt);
	step(dt);
	send(probe_button(100, 90, BUTTON_LEFT, false));
	EXPECT_FALSE(sc->is_touch_dragging());
	EXPECT_DOUBLE_EQ(v->get_val(), 166.25);

	// Coasting into the end stops there.
	send(probe_button(100, 100, BUTTON_LEFT, true));
	send(probe_motion(100, 0, 0, -100));
	step(dt);
	send(probe_button(100, 0, BUTTON_LEFT, false));
	sc->set_v_scroll(int(1000 - page) - 10);
	EXPECT_FALSE(sc->is_touch_dragging()) << "setting the scroll cancels the drag";
	touch->touch = false;
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(scene);
}
