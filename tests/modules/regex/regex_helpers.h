/* Helpers shared by the regular-expression tests: text conversion, compiling
 * quietly, and a match read back as the spans of its groups. */
#ifndef REGEX_HELPERS_H
#define REGEX_HELPERS_H

#include <string>
#include <vector>

#include "modules/regex/regex.h"
#include "modules/regex/register_types.h"
#include "tests/support/report_capture.h"

inline std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

inline String text(const std::string &p_utf8) {
	return String::utf8(p_utf8.c_str(), (int)p_utf8.size());
}

/* A RegEx compiled from p_pattern with its reports kept out of the log; one
 * that fails to compile has no tree. */
inline Ref<RegEx> regex(const std::string &p_pattern) {
	ReportCapture quiet;
	Ref<RegEx> re = memnew(RegEx);
	re->compile(text(p_pattern));
	return re;
}

/* The groups of a match in group order, each "start-end" (by its name, so
 * names must not repeat), or {"none"} without a match. */
inline std::vector<std::string> spans_of(const Ref<RegEx> &p_regex, const Ref<RegExMatch> &p_match) {
	if (p_match.is_null())
		return { "none" };
	std::vector<std::string> spans;
	const Vector<Variant> &names = p_regex->get_group_names();
	for (int i = 0; i < names.size(); i++)
		spans.push_back(std::to_string(p_match->get_start(names[i])) + "-" + std::to_string(p_match->get_end(names[i])));
	return spans;
}

#endif // REGEX_HELPERS_H
