/* The layout the rich text tests give their label: 2 px between lines, 3 px
 * between table cells each way, white text, 100 by 300, under the given
 * parent. */
#ifndef TESTS_RICH_TEXT_FIXTURE_H
#define TESTS_RICH_TEXT_FIXTURE_H

#include "scene/gui/rich_text_label.h"

inline void rtl_lay_out(RichTextLabel *p_rtl, Node *p_parent) {
	p_rtl->add_constant_override("line_separation", 2);
	p_rtl->add_constant_override("table_hseparation", 3);
	p_rtl->add_constant_override("table_vseparation", 3);
	p_rtl->add_color_override("default_color", Color(1, 1, 1, 1));
	p_rtl->set_size(Size2(100, 300));
	p_parent->add_child(p_rtl);
}

#endif // TESTS_RICH_TEXT_FIXTURE_H
