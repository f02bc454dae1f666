// Patterns, subjects and replacement templates from outside: the input is a
// pattern, a subject and a template separated by 0 bytes, each read as UTF-8.
// The pattern compiles or fails with its report; then it searches from a
// start and up to an end taken from the input, substitutes once and
// everywhere, and expands the template. Nothing may crash, read out of
// bounds or run unbounded: the search budgets end every hostile pattern. The
// texts are kept short so that one run stays within a fraction of a second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/regex/regex.h"

namespace {

String segment(const uint8_t *&r_data, const uint8_t *p_end, int p_max_chars) {
	const uint8_t *zero = static_cast<const uint8_t *>(memchr(r_data, 0, (size_t)(p_end - r_data)));
	const uint8_t *stop = zero ? zero : p_end;
	String text = String::utf8(reinterpret_cast<const char *>(r_data), (int)(stop - r_data));
	r_data = zero ? zero + 1 : p_end;
	return text.length() > p_max_chars ? text.substr(0, p_max_chars) : text;
}

void check_match(const Ref<RegExMatch> &p_match, const String &p_subject, int p_start, int p_end) {
	if (p_match.is_null())
		return;
	int start = p_match->get_start();
	int end = p_match->get_end();
	if (start < p_start || end < start || end > p_end)
		abort();
	if (!(p_match->get_string() == p_subject.substr(start, end - start)))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false; // undecodable bytes are reported as they are read
	if (p_size < 2)
		return 0;
	int start_pick = p_data[0];
	int end_pick = p_data[1];
	const uint8_t *cursor = p_data + 2;
	const uint8_t *end = p_data + p_size;
	String pattern = segment(cursor, end, 48);
	String subject = segment(cursor, end, 48);
	String templ = segment(cursor, end, 32);

	Ref<RegEx> re = memnew(RegEx);
	if (re->compile(pattern) != OK) {
		if (re->is_valid())
			abort(); // a failed compile leaves no tree
		return 0;
	}
	int length = subject.length();
	int start = length ? start_pick % length : 0;
	int stop = (end_pick & 1) || !length ? -1 : start + (end_pick >> 1) % (length - start + 1);

	Ref<RegExMatch> match = re->search(subject, start, stop);
	check_match(match, subject, start, stop < 0 ? length : stop);
	if (match.is_valid()) {
		match->expand(templ);
		match->get_group_array();
		match->get_name_dict();
		match->get_string(1);
	}
	re->sub(subject, templ, false, start, stop);
	re->sub(subject, templ, true, start, stop);
	return 0;
}
