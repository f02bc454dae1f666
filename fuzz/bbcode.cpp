/* BBCode markup from players through a rich text label: the input's first
 * two bytes choose two widths, the rest is UTF-8 markup, parsed with
 * parse_bbcode and appended again with append_bbcode. The label is laid
 * out and drawn at both widths and hit-tested on a grid of points; a search
 * and a copy of the found text run. Nothing may crash, hang or grow past
 * what the markup holds. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/gui/rich_text_label.h"

namespace {

RichTextLabel *label = nullptr;

void tear_down() {
	memdelete(label);
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	label = memnew(RichTextLabel);
	label->set_selection_enabled(true);
	atexit(tear_down);
	_print_line_enabled = false;
	_print_error_enabled = false;
}

void lay_out_at(int p_width) {
	label->set_size(Size2(p_width, 120));
	label->notification(Control::NOTIFICATION_RESIZED);
	label->notification(CanvasItem::NOTIFICATION_DRAW);
	for (int y = -4; y < 140; y += 9)
		for (int x = -4; x < p_width + 8; x += 13)
			label->find_click(Point2i(x, y));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		set_up();
		return true;
	}();
	(void)ready;
	if (p_size < 2 || p_size > (1 << 14))
		return 0;

	String markup;
	if (markup.parse_utf8(reinterpret_cast<const char *>(p_data + 2), int(p_size - 2))) {
		for (size_t i = 2; i < p_size; i++)
			markup += CharType(p_data[i]); // not UTF-8: the bytes as characters
	}
	label->parse_bbcode(markup);
	label->append_bbcode(markup);
	lay_out_at(1 + p_data[0]);
	lay_out_at(p_data[1] / 4);
	label->set_visible_characters(p_data[0] % 7 - 1);
	label->notification(CanvasItem::NOTIFICATION_DRAW);
	if (markup.length() > 2 && label->search(markup.substr(0, 2)))
		label->selection_copy();
	(void)label->get_text();
	label->clear();
	MessageQueue::get_singleton()->flush();
	return 0;
}
