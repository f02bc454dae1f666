// BackBufferCopy: the copy request its mode and rectangle send, from
// construction on, and a mode outside the enumeration kept without a send.
#include <gtest/gtest.h>

#include "scene/2d/back_buffer_copy.h"
#include "tests/scene/2d/canvas_probe.h"

using BackBufferCopyTest = CanvasFixture;

TEST_F(BackBufferCopyTest, ModeAndRectangleSendTheCopyRequest) {
	s->clear_calls();
	BackBufferCopy *b = memnew(BackBufferCopy);
	RID item = b->get_canvas_item();
	auto last = [&]() {
		std::vector<std::vector<Variant>> sent = calls_of("canvas_item_set_copy_to_backbuffer");
		return sent.empty() ? std::vector<Variant>() : sent.back();
	};
	EXPECT_EQ(last(), std::vector<Variant>({ item, true, Rect2(-100, -100, 200, 200) }));
	EXPECT_EQ(b->get_copy_mode(), BackBufferCopy::COPY_MODE_RECT);
	EXPECT_EQ(b->get_item_rect(), Rect2(-100, -100, 200, 200));

	const Rect2 r(1, 2, 3, 4);
	const struct {
		const char *property;
		Variant value;
		std::vector<Variant> sent; // empty: nothing sent
	} rows[] = {
		{ "copy_mode", BackBufferCopy::COPY_MODE_VIEWPORT, { item, true, Rect2() } },
		{ "rect", r, { item, true, Rect2() } }, // stored, the whole viewport sent
		{ "copy_mode", BackBufferCopy::COPY_MODE_RECT, { item, true, r } },
		{ "copy_mode", BackBufferCopy::COPY_MODE_DISABLED, { item, false, Rect2() } },
		{ "copy_mode", 5, {} },
		{ "rect", Rect2(0, 0, 8, 8), {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.property);
		s->clear_calls();
		b->set(row.property, row.value);
		EXPECT_EQ(last(), row.sent);
		EXPECT_EQ(b->get(row.property), row.value);
	}
	EXPECT_EQ(b->get_item_rect(), Rect2(0, 0, 8, 8));
	memdelete(b);
}
