#include "scene/gui/text_edit.h"

/* Code completion, call hints and tooltips. */

void TextEdit::query_code_comple() {
}

void TextEdit::set_completion(bool p_enabled, const Vector<String> &p_prefixes) {
	(void)p_enabled;
	(void)p_prefixes;
}

void TextEdit::code_complete(const Vector<String> &p_strings) {
	(void)p_strings;
}

void TextEdit::_update_completion_candidates() {
}

void TextEdit::_confirm_completion() {
}

void TextEdit::_cancel_completion() {
}

String TextEdit::get_text_for_completion() const {
	return String();
}

String TextEdit::get_text_for_lookup_completion() const {
	return String();
}

void TextEdit::set_code_hint(const String &p_hint) {
	(void)p_hint;
}

void TextEdit::_cancel_code_hint() {
}

void TextEdit::set_tooltip_request_func(Object *p_obj, const StringName &p_function, const Variant &p_udata) {
	(void)p_obj;
	(void)p_function;
	(void)p_udata;
}

String TextEdit::get_tooltip(const Point2 &p_pos) const {
	return Control::get_tooltip(p_pos);
}

bool TextEdit::_is_completable(CharType p_c) {
	(void)p_c;
	return false;
}

void TextEdit::_draw_completion_and_hint() {
}
