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

/* The compiled tree in a compact text: a sequence is its nodes separated by
 * spaces, "(#i ...)" a capturing group with group index i, "(?: )", "(?= )",
 * "(?! )", "(?<= )" and "(?<! )" the other groups (alternatives separated by
 * "|"), "{min,max}" or "{min,max}?" after a quantifier's operand, "\ref2" a
 * back reference to group index 2, "[...]" a bracket with its members. */
inline std::string describe(const RegExNode *p_node);

inline std::string describe_sequence(const RegExNode *p_node) {
	std::string out;
	for (; p_node; p_node = p_node->next)
		out += (out.empty() ? "" : " ") + describe(p_node);
	return out;
}

inline std::string describe_char(CharType p_char) {
	if (p_char > 32 && p_char < 127)
		return std::string(1, (char)p_char);
	return "#" + std::to_string(p_char);
}

inline std::string describe(const RegExNode *p_node) {
	switch (p_node->kind) {
		case RegExNode::KIND_CHAR: return describe_char(static_cast<const RegExNodeChar *>(p_node)->character);
		case RegExNode::KIND_RANGE: {
			const RegExNodeRange *range = static_cast<const RegExNodeRange *>(p_node);
			return describe_char(range->low) + "-" + describe_char(range->high);
		}
		case RegExNode::KIND_SHORTHAND: {
			CharType letter = static_cast<const RegExNodeShorthand *>(p_node)->letter;
			return letter == '.' ? "." : "\\" + std::string(1, (char)letter);
		}
		case RegExNode::KIND_CLASS:
			return std::string("[:") + RegExNodeClass::names[static_cast<const RegExNodeClass *>(p_node)->class_id] + ":]";
		case RegExNode::KIND_BRACKET: {
			const RegExNodeBracket *bracket = static_cast<const RegExNodeBracket *>(p_node);
			std::string out = bracket->negated ? "[^" : "[";
			for (int i = 0; i < bracket->members.size(); i++)
				out += (i ? " " : "") + describe(bracket->members[i]);
			return out + "]";
		}
		case RegExNode::KIND_ANCHOR_START: return "^";
		case RegExNode::KIND_ANCHOR_END: return "$";
		case RegExNode::KIND_WORD_BOUNDARY: return static_cast<const RegExNodeWordBoundary *>(p_node)->negated ? "\\B" : "\\b";
		case RegExNode::KIND_BACK_REFERENCE: return "\\ref" + std::to_string(static_cast<const RegExNodeBackReference *>(p_node)->group_index);
		case RegExNode::KIND_QUANTIFIER: {
			const RegExNodeQuantifier *q = static_cast<const RegExNodeQuantifier *>(p_node);
			return describe(q->operand) + "{" + std::to_string(q->min) + "," + std::to_string(q->max) + "}" + (q->greedy ? "" : "?");
		}
		default: break;
	}
	const RegExNodeGroup *group = static_cast<const RegExNodeGroup *>(p_node);
	std::string out;
	switch (p_node->kind) {
		case RegExNode::KIND_CAPTURING: out = "(#" + std::to_string(static_cast<const RegExNodeCapturing *>(p_node)->group_index) + " "; break;
		case RegExNode::KIND_LOOK_AHEAD: out = group->negated ? "(?! " : "(?= "; break;
		case RegExNode::KIND_LOOK_BEHIND: out = group->negated ? "(?<! " : "(?<= "; break;
		default: out = "(?: "; break;
	}
	for (int i = 0; i < group->alternatives.size(); i++)
		out += (i ? "|" : "") + describe_sequence(group->alternatives[i]);
	return out + ")";
}

/* The elements of an Array of texts. */
inline std::vector<std::string> strings(const Array &p_array) {
	std::vector<std::string> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(str(p_array[i]));
	return out;
}
