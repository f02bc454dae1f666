/* The pattern compiler, the backtracking matcher, substitution and the match
 * results. The compiler reads the pattern once, left to right, keeping its
 * open groups on a stack bounded by MAX_NESTING_DEPTH. The matcher walks the
 * tree iteratively: choice points, the frames of the groups and repetitions in
 * progress and the undo log of the group records live on heap stacks, counted
 * against the search's memory budget, and every step is counted against its
 * step budget. It tries choices in the order a backtracking matcher does, with
 * one rule of its own: a group whose alternative matched without entering a
 * quantifier commits to that alternative. */
#include "modules/regex/regex.h"

#include <wchar.h>
#include <wctype.h>

#include <climits>
#include <cstring>

namespace {

/* The platform's answers for the ASCII codes, asked once: the locale never
 * changes, so they never change either. Other codes ask the platform. */
enum CharFlags : uint8_t {
	FLAG_WORD = 1, // alphanumeric or "_"
	FLAG_SPACE = 2,
};

const char SHORTHAND_LETTERS[] = ".dDsSwW";

struct AsciiFlags {
	uint8_t flags[128];
	// The ASCII codes each shorthand (in SHORTHAND_LETTERS order) and each
	// bracket class admits, as bit sets.
	uint32_t shorthands[7][4];
	uint32_t classes[RegExNodeClass::CLASS_MAX][4];

	AsciiFlags() {
		memset(shorthands, 0, sizeof(shorthands));
		memset(classes, 0, sizeof(classes));
		for (int c = 0; c < 128; c++) {
			bool word = c == '_' || iswalnum((wint_t)c);
			bool space = iswspace((wint_t)c);
			bool digit = c >= '0' && c <= '9';
			flags[c] = (word ? FLAG_WORD : 0) | (space ? FLAG_SPACE : 0);
			bool admitted[7] = { true, digit, !digit, space, !space, word, !word };
			for (int i = 0; i < 7; i++) {
				if (admitted[i])
					shorthands[i][c >> 5] |= 1u << (c & 31);
			}
			for (int i = 0; i < RegExNodeClass::CLASS_MAX; i++) {
				if (RegExNodeClass::admits(RegExNodeClass::ClassId(i), c))
					classes[i][c >> 5] |= 1u << (c & 31);
			}
		}
	}
};

const AsciiFlags ascii_flags;

inline bool is_ascii(CharType p_char) {
	return p_char >= 0 && p_char < 128;
}

inline bool is_word(CharType p_char) {
	if (is_ascii(p_char))
		return ascii_flags.flags[p_char] & FLAG_WORD;
	return iswalnum((wint_t)p_char);
}

inline bool is_space(CharType p_char) {
	if (is_ascii(p_char))
		return ascii_flags.flags[p_char] & FLAG_SPACE;
	return iswspace((wint_t)p_char);
}

inline bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

inline bool shorthand_admits(CharType p_letter, CharType p_char) {
	switch (p_letter) {
		case 'd': return is_digit(p_char);
		case 'D': return !is_digit(p_char);
		case 's': return is_space(p_char);
		case 'S': return !is_space(p_char);
		case 'w': return is_word(p_char);
		case 'W': return !is_word(p_char);
		default: return true; // "."
	}
}

inline void set_bit(uint32_t *r_bits, int p_code) {
	r_bits[p_code >> 5] |= 1u << (p_code & 31);
}

inline bool has_bit(const uint32_t *p_bits, int p_code) {
	return (p_bits[p_code >> 5] >> (p_code & 31)) & 1u;
}

/* Whether a node that consumes one character admits p_char. */
inline bool single_admits(const RegExNode *p_node, CharType p_char) {
	switch (p_node->kind) {
		case RegExNode::KIND_CHAR:
			return p_char == static_cast<const RegExNodeChar *>(p_node)->character;
		case RegExNode::KIND_RANGE: {
			const RegExNodeRange *range = static_cast<const RegExNodeRange *>(p_node);
			return p_char >= range->low && p_char <= range->high;
		}
		case RegExNode::KIND_SHORTHAND: {
			const RegExNodeShorthand *shorthand = static_cast<const RegExNodeShorthand *>(p_node);
			if (is_ascii(p_char))
				return has_bit(shorthand->ascii_admits, p_char);
			return shorthand_admits(shorthand->letter, p_char);
		}
		case RegExNode::KIND_CLASS:
			return RegExNodeClass::admits(static_cast<const RegExNodeClass *>(p_node)->class_id, p_char);
		case RegExNode::KIND_BRACKET:
			return static_cast<const RegExNodeBracket *>(p_node)->admits(p_char);
		default:
			return false;
	}
}

/* Adds the ASCII codes a node that consumes one character admits to r_bits. */
void add_ascii_bits(const RegExNode *p_node, uint32_t *r_bits) {
	const uint32_t *bits = nullptr;
	switch (p_node->kind) {
		case RegExNode::KIND_CHAR: {
			CharType c = static_cast<const RegExNodeChar *>(p_node)->character;
			if (is_ascii(c))
				set_bit(r_bits, c);
			return;
		}
		case RegExNode::KIND_RANGE: {
			const RegExNodeRange *range = static_cast<const RegExNodeRange *>(p_node);
			for (CharType c = range->low < 0 ? 0 : range->low; c <= range->high && c < 128; c++)
				set_bit(r_bits, c);
			return;
		}
		case RegExNode::KIND_SHORTHAND:
			bits = static_cast<const RegExNodeShorthand *>(p_node)->ascii_admits;
			break;
		case RegExNode::KIND_CLASS:
			bits = ascii_flags.classes[static_cast<const RegExNodeClass *>(p_node)->class_id];
			break;
		case RegExNode::KIND_BRACKET:
			bits = static_cast<const RegExNodeBracket *>(p_node)->ascii_admits;
			break;
		default:
			return;
	}
	for (int i = 0; i < 4; i++)
		r_bits[i] |= bits[i];
}

inline bool is_single(const RegExNode *p_node) {
	switch (p_node->kind) {
		case RegExNode::KIND_CHAR:
		case RegExNode::KIND_RANGE:
		case RegExNode::KIND_SHORTHAND:
		case RegExNode::KIND_BRACKET:
			return true;
		default:
			return false;
	}
}

/* A decimal digit run read into an int that stops growing at INT_MAX. */
inline int saturated_digit(int p_value, CharType p_digit) {
	int d = p_digit - '0';
	if (p_value > (INT_MAX - d) / 10)
		return INT_MAX;
	return p_value * 10 + d;
}

inline bool is_int(const Variant &p_value, int p_int) {
	return p_value.get_type() == Variant::INT && int(p_value) == p_int;
}

/* An error report naming the operation it belongs to, whichever helper makes it. */
void report(const char *p_operation, const char *p_text) {
	_err_print_error(p_operation, __FILE__, __LINE__, p_text);
}

/* Growable text for substitution and templates: characters are appended in
 * place and the String is made once at the end, NUL characters included. */
class TextBuffer {
	CharType *data = nullptr;
	int size = 0;
	int capacity = 0;

	bool _reserve(int p_more) {
		if (p_more <= capacity - size)
			return true;
		if (p_more > INT_MAX / 2 - size)
			return false;
		int wanted = size + p_more;
		int grown = capacity < 32 ? 32 : capacity;
		while (grown < wanted)
			grown *= 2;
		CharType *moved = static_cast<CharType *>(Memory::realloc_static(data, sizeof(CharType) * (size_t)grown));
		if (!moved)
			return false;
		data = moved;
		capacity = grown;
		return true;
	}

public:
	bool failed = false; // out of memory: what follows is dropped

	int get_size() const { return size; }
	void truncate(int p_size) { size = p_size; }

	void append(const CharType *p_chars, int p_count) {
		if (p_count <= 0 || !_reserve(p_count)) {
			failed = failed || p_count > 0;
			return;
		}
		memcpy(data + size, p_chars, sizeof(CharType) * (size_t)p_count);
		size += p_count;
	}
	void push(CharType p_char) {
		if (size == capacity && !_reserve(1)) {
			failed = true;
			return;
		}
		data[size++] = p_char;
	}

	String to_string() const {
		String text;
		if (size == 0 || text.resize(size + 1) != OK)
			return text;
		CharType *dst = text.ptr();
		memcpy(dst, data, sizeof(CharType) * (size_t)size);
		dst[size] = 0;
		return text;
	}

	TextBuffer() {}
	~TextBuffer() {
		if (data)
			Memory::free_static(data);
	}
};

} // namespace

/* ------------------------------------------------------------------ nodes */

void RegExNode::increment_length(int p_amount, bool p_subtract) {
	for (RegExNode *node = this; node; node = node->parent) {
		if (p_amount < 0 || node->length < 0) {
			node->length = -1;
		} else {
			int64_t value = (int64_t)node->length + (p_subtract ? -(int64_t)p_amount : (int64_t)p_amount);
			node->length = (value < 0 || value > INT_MAX) ? -1 : (int)value;
		}
		if (node->kind == KIND_LOOK_AHEAD || node->kind == KIND_LOOK_BEHIND)
			break;
	}
}

RegExNode::~RegExNode() {
	// The rest of the sequence goes one node at a time: a long pattern must
	// not take one native call per node.
	RegExNode *node = next;
	while (node) {
		RegExNode *after = node->next;
		node->next = nullptr;
		memdelete(node);
		node = after;
	}
}

RegExNodeChar::RegExNodeChar(CharType p_char)
    : RegExNode(KIND_CHAR), character(p_char) {
	quantifiable = true;
	length = 1;
}

CharType RegExNodeChar::parse_escape(const CharType *&p_cursor) {
	const CharType *c = p_cursor + 1;
	CharType result;
	switch (*c) {
		case 0: return 0; // a backslash at the end escapes nothing
		case '0': result = 0; break;
		case 'a': result = 7; break;
		case 'b': result = 8; break;
		case 'e': result = 27; break;
		case 'f': result = 12; break;
		case 'n': result = 10; break;
		case 'r': result = 13; break;
		case 't': result = 9; break;
		case 'v': result = 11; break;
		case 'x':
		case 'u': {
			int digits = *c == 'x' ? 2 : 4;
			result = 0;
			for (int i = 0; i < digits; i++) {
				int value = hex_digit_value(c[1]); // stops at the terminator
				if (value < 0)
					return 0;
				result = result * 16 + value;
				c++;
			}
		} break;
		default: result = *c; break;
	}
	p_cursor = c;
	return result;
}

RegExNodeRange::RegExNodeRange(CharType p_low, CharType p_high)
    : RegExNode(KIND_RANGE), low(p_low), high(p_high) {
	quantifiable = true;
	length = 1;
}

RegExNodeShorthand::RegExNodeShorthand(CharType p_letter)
    : RegExNode(KIND_SHORTHAND), letter(p_letter) {
	ascii_admits = ascii_flags.shorthands[strchr(SHORTHAND_LETTERS, (char)p_letter) - SHORTHAND_LETTERS];
	quantifiable = true;
	length = 1;
}

const char *const RegExNodeClass::names[CLASS_MAX] = {
	"alnum", "alpha", "ascii", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit", "word"
};

RegExNodeClass::RegExNodeClass(ClassId p_class)
    : RegExNode(KIND_CLASS), class_id(p_class) {
	length = 1;
}

bool RegExNodeClass::cmp_class(const CharType *&p_cursor, const char *p_name) {
	const CharType *c = p_cursor;
	for (; *p_name; p_name++, c++) {
		if (*c != (CharType)(unsigned char)*p_name)
			return false; // also at the terminator, which no name holds
	}
	if (c[0] != ':' || c[1] != ']')
		return false;
	p_cursor = c + 1;
	return true;
}

bool RegExNodeClass::admits(ClassId p_class, CharType p_char) {
	wint_t w = (wint_t)p_char;
	switch (p_class) {
		case CLASS_ALNUM: return iswalnum(w);
		case CLASS_ALPHA: return iswalpha(w);
		case CLASS_ASCII: return is_ascii(p_char);
		case CLASS_BLANK: return p_char == ' ' || p_char == '\t';
		case CLASS_CNTRL: return iswcntrl(w);
		case CLASS_DIGIT: return is_digit(p_char);
		case CLASS_GRAPH: return iswgraph(w);
		case CLASS_LOWER: return iswlower(w);
		case CLASS_PRINT: return iswprint(w);
		case CLASS_PUNCT: return iswpunct(w);
		case CLASS_SPACE: return iswspace(w);
		case CLASS_UPPER: return iswupper(w);
		case CLASS_XDIGIT: return hex_digit_value(p_char) >= 0;
		case CLASS_WORD: return p_char == '_' || iswalnum(w);
		default: return false;
	}
}

RegExNodeBracket::RegExNodeBracket()
    : RegExNode(KIND_BRACKET) {
	quantifiable = true;
	length = 1;
}

RegExNodeBracket::~RegExNodeBracket() {
	for (int i = 0; i < members.size(); i++)
		memdelete(members[i]);
}

bool RegExNodeBracket::_members_admit(CharType p_char) const {
	const RegExNode *const *list = members.ptr();
	for (int i = 0; i < members.size(); i++) {
		if (single_admits(list[i], p_char))
			return true;
	}
	return false;
}

bool RegExNodeBracket::admits(CharType p_char) const {
	if (is_ascii(p_char))
		return has_bit(ascii_admits, p_char);
	if (members.size() == 0)
		return false; // a negated bracket without members never matches
	return _members_admit(p_char) != negated;
}

void RegExNodeBracket::close() {
	for (int i = 0; i < 4; i++)
		ascii_admits[i] = 0;
	if (members.size() == 0)
		return;
	for (int i = 0; i < members.size(); i++)
		add_ascii_bits(members[i], ascii_admits);
	if (negated) {
		for (int i = 0; i < 4; i++)
			ascii_admits[i] = ~ascii_admits[i];
	}
}

RegExNodeAnchorStart::RegExNodeAnchorStart()
    : RegExNode(KIND_ANCHOR_START) {}

RegExNodeAnchorEnd::RegExNodeAnchorEnd()
    : RegExNode(KIND_ANCHOR_END) {}

RegExNodeWordBoundary::RegExNodeWordBoundary(bool p_negated)
    : RegExNode(KIND_WORD_BOUNDARY), negated(p_negated) {}

RegExNodeQuantifier::RegExNodeQuantifier(int p_min, int p_max)
    : RegExNode(KIND_QUANTIFIER), min(p_min), max(p_max) {}

RegExNodeQuantifier::~RegExNodeQuantifier() {
	if (operand)
		memdelete(operand);
}

RegExNodeBackReference::RegExNodeBackReference(int p_group_index)
    : RegExNode(KIND_BACK_REFERENCE), group_index(p_group_index) {
	quantifiable = true;
	length = -1;
}

RegExNodeGroup::RegExNodeGroup()
    : RegExNode(KIND_GROUP) {
	quantifiable = true;
}

RegExNodeGroup::RegExNodeGroup(Kind p_kind)
    : RegExNode(p_kind) {}

RegExNodeGroup::~RegExNodeGroup() {
	for (int i = 0; i < alternatives.size(); i++)
		memdelete(alternatives[i]);
}

void RegExNodeGroup::add_child(RegExNode *p_node) {
	p_node->parent = this;
	p_node->previous = tail;
	if (tail)
		tail->next = p_node;
	else
		alternatives.push_back(p_node);
	increment_length(p_node->length);
	tail = p_node;
}

RegExNodeCapturing::RegExNodeCapturing(int p_group_index)
    : RegExNodeGroup(KIND_CAPTURING), group_index(p_group_index) {
	quantifiable = true;
}

Variant RegExNodeCapturing::parse_name(const CharType *&p_cursor, bool p_allow_number) {
	const CharType *c = p_cursor + 1;
	if (*c >= '1' && *c <= '9') {
		if (!p_allow_number)
			return -1;
		int number = 0;
		for (; is_digit(*c); c++)
			number = saturated_digit(number, *c);
		if (*c != '>')
			return -1;
		p_cursor = c;
		return number;
	}
	if (*c == '0' || *c == 0 || !iswalnum((wint_t)*c))
		return -1;
	const CharType *from = c;
	while (*c && iswalnum((wint_t)*c))
		c++;
	if (*c != '>')
		return -1;
	p_cursor = c;
	return String(from, (int)(c - from));
}

RegExNodeLookAhead::RegExNodeLookAhead(bool p_negated, int p_slot)
    : RegExNodeGroup(KIND_LOOK_AHEAD), slot(p_slot) {
	negated = p_negated;
	zero_width = true;
}

RegExNodeLookBehind::RegExNodeLookBehind(bool p_negated)
    : RegExNodeGroup(KIND_LOOK_BEHIND) {
	negated = p_negated;
	zero_width = true;
}

/* --------------------------------------------------------------- compiler */

namespace {

/* The groups open while compiling, the root at the bottom. */
struct OpenGroups {
	RegExNodeGroup *groups[MAX_NESTING_DEPTH + 1];
	int count = 0;

	RegExNodeGroup *top() const { return groups[count - 1]; }
	bool in_look_behind() const {
		for (int i = 0; i < count; i++) {
			if (groups[i]->is_look_behind())
				return true;
		}
		return false;
	}
	// Groups and brackets are refused past the engine's nesting limit, so that
	// the walks over the tree and its destruction stay shallow.
	bool full() const { return count - 1 >= MAX_NESTING_DEPTH; }
};

const char *const NESTED_TOO_DEEPLY = "groups and brackets nested too deeply";

inline int saturated_product(int p_a, int p_b) {
	if (p_b != 0 && p_a > INT_MAX / p_b)
		return -1;
	return p_a * p_b;
}

/* Reads a "{n,m}" count with the cursor on "{"; false when the text is no
 * count, which makes the "{" an ordinary character. On success the cursor is
 * left on the "}". */
bool parse_count(const CharType *&p_cursor, int &r_min, int &r_max) {
	const CharType *c = p_cursor + 1;
	int before = 0, after = 0;
	bool comma = false, after_digits = false;
	for (; *c != '}'; c++) {
		if (is_digit(*c)) {
			if (comma) {
				after = saturated_digit(after, *c);
				after_digits = true;
			} else {
				before = saturated_digit(before, *c);
			}
		} else if (*c == ',') {
			comma = true;
		} else {
			return false; // any other character, the terminator included
		}
	}
	r_min = before;
	r_max = comma ? (after_digits ? after : -1) : before;
	p_cursor = c;
	return true;
}

} // namespace

const char *RegEx::_parse() {
	OpenGroups open;
	open.groups[open.count++] = root;
	int numbered = 0;

	for (const CharType *c = pattern.c_str(); *c; c++) {
		RegExNodeGroup *group = open.top();
		switch (*c) {
			case '.':
				group->add_child(memnew(RegExNodeShorthand('.')));
				break;
			case '^':
				group->add_child(memnew(RegExNodeAnchorStart));
				break;
			case '$':
				group->add_child(memnew(RegExNodeAnchorEnd));
				break;
			case '(': {
				if (open.full())
					return NESTED_TOO_DEEPLY;
				RegExNodeGroup *opened;
				if (c[1] != '?') {
					// A group past the last number would capture nothing; a
					// pattern that asks for one is refused rather than
					// losing what the caller expects it to capture.
					if (numbered == MAX_NUMBERED_GROUPS)
						return "more than 9 numbered groups not supported";
					opened = memnew(RegExNodeCapturing(group_names.size()));
					numbered++;
					group_names.push_back(numbered);
				} else if (c[2] == ':') {
					opened = memnew(RegExNodeGroup);
					c += 2;
				} else if (c[2] == '=' || c[2] == '!') {
					opened = memnew(RegExNodeLookAhead(c[2] == '!', lookahead_count++));
					c += 2;
				} else if (c[2] == '<') {
					if (c[3] != '=' && c[3] != '!')
						return "unrecognised qualifier for group";
					opened = memnew(RegExNodeLookBehind(c[3] == '!'));
					c += 3;
				} else if (c[2] == 'P' && c[3] == '<') {
					const CharType *cursor = c + 3;
					Variant name = RegExNodeCapturing::parse_name(cursor, false);
					if (is_int(name, -1))
						return "unrecognised character for group name";
					opened = memnew(RegExNodeCapturing(group_names.size()));
					group_names.push_back(name);
					c = cursor;
				} else {
					return "unrecognised qualifier for group";
				}
				group->add_child(opened);
				open.groups[open.count++] = opened;
			} break;
			case ')':
				if (open.count == 1)
					return "unexpected ')'";
				if (group->is_look_behind() && group->length < 0)
					return "variable length quantifiers inside lookbehind not supported"; // its width overflowed
				open.count--;
				break;
			case '|':
				if (open.in_look_behind())
					return "alternations inside lookbehind not supported";
				if (group->alternatives.size() > 0)
					group->length = -1;
				group->tail = nullptr;
				break;
			case '*':
			case '+':
			case '?':
			case '{': {
				int min, max;
				if (*c == '*') {
					min = 0;
					max = -1;
				} else if (*c == '+') {
					min = 1;
					max = -1;
				} else if (*c == '?') {
					min = 0;
					max = 1;
				} else if (!parse_count(c, min, max)) {
					group->add_child(memnew(RegExNodeChar('{')));
					break;
				}
				RegExNode *operand = group->tail;
				if (!operand || !operand->quantifiable)
					return "element not quantifiable";
				if (min != max && open.in_look_behind())
					return "variable length quantifiers inside lookbehind not supported";
				RegExNodeQuantifier *quantifier = memnew(RegExNodeQuantifier(min, max));
				quantifier->length = (min == max && operand->length >= 0) ? saturated_product(operand->length, min) : -1;
				if (!operand->previous)
					group->alternatives.resize(group->alternatives.size() - 1);
				else
					operand->previous->next = nullptr;
				group->tail = operand->previous;
				group->increment_length(operand->length, true);
				group->add_child(quantifier);
				quantifier->operand = operand;
				operand->parent = quantifier;
				operand->previous = nullptr;
				if (c[1] == '?') {
					quantifier->greedy = false;
					c++;
				}
			} break;
			case '[': {
				if (open.full())
					return NESTED_TOO_DEEPLY;
				RegExNodeBracket *bracket = memnew(RegExNodeBracket);
				group->add_child(bracket);
				c++;
				if (*c == '^') {
					bracket->negated = true;
					c++;
				}
				bool range_open = false; // the last member may start a range
				CharType last = 0;
				for (bool first_member = true;; c++, first_member = false) {
					if (*c == ']' && !first_member)
						break;
					if (*c == 0)
						return "unclosed bracket expression '['";
					RegExNode *member = nullptr;
					if (*c == '\\' && (c[1] == 'd' || c[1] == 'D' || c[1] == 's' || c[1] == 'S' || c[1] == 'w' || c[1] == 'W')) {
						member = memnew(RegExNodeShorthand(c[1]));
						c++;
						range_open = false;
					} else if (*c == '\\') {
						const CharType *cursor = c;
						last = RegExNodeChar::parse_escape(cursor);
						if (cursor == c)
							return "invalid escape token";
						c = cursor;
						member = memnew(RegExNodeChar(last));
						range_open = true;
					} else if (*c == '[' && c[1] == ':') {
						const CharType *cursor = c + 2;
						for (int i = 0; i < RegExNodeClass::CLASS_MAX; i++) {
							if (RegExNodeClass::cmp_class(cursor, RegExNodeClass::names[i])) {
								member = memnew(RegExNodeClass(RegExNodeClass::ClassId(i)));
								c = cursor;
								range_open = false;
								break;
							}
						}
					} else if (*c == '-' && range_open && c[1] != ']' && c[1] != 0) {
						CharType high;
						if (c[1] == '\\') {
							const CharType *cursor = c + 1;
							high = RegExNodeChar::parse_escape(cursor);
							if (cursor == c + 1)
								return "invalid escape token";
							c = cursor;
						} else {
							high = c[1];
							c++;
						}
						if (high < last)
							return "text range out of order";
						int at = bracket->members.size() - 1;
						RegExNodeRange *range = memnew(RegExNodeRange(last, high));
						range->parent = bracket;
						memdelete(bracket->members[at]);
						bracket->members.set(at, range);
						range_open = false;
						continue;
					}
					if (!member) { // any other character, an unknown "[:" and a "-" that starts no range included
						last = *c;
						member = memnew(RegExNodeChar(last));
						range_open = true;
					}
					member->parent = bracket;
					bracket->members.push_back(member);
				}
				bracket->close();
			} break;
			case '\\': {
				CharType e = c[1];
				int number = -1; // a numbered back reference, once read
				if (e >= '1' && e <= '9') {
					number = 0;
					for (c++; is_digit(*c); c++)
						number = saturated_digit(number, *c);
					c--;
				} else if (e == 'g' && c[2] == '{') {
					number = 0;
					for (c += 3; is_digit(*c); c++)
						number = saturated_digit(number, *c);
					if (*c != '}')
						return "unclosed backreference '{'";
				} else if (e == 'g' && c[2] == '<') {
					const CharType *cursor = c + 2;
					Variant name = RegExNodeCapturing::parse_name(cursor, true);
					if (is_int(name, -1))
						return "unrecognised character for group name";
					if (open.in_look_behind())
						return "backreferences inside lookbehind not supported";
					int index = -1;
					for (int i = 0; i < group_names.size() && index < 0; i++) {
						if (group_names[i] == name)
							index = i;
					}
					if (index < 0)
						return "backreference not found";
					group->add_child(memnew(RegExNodeBackReference(index)));
					c = cursor;
				} else if (e == 'g') {
					group->add_child(memnew(RegExNodeChar('g')));
					c++;
				} else if (e == 'b' || e == 'B') {
					group->add_child(memnew(RegExNodeWordBoundary(e == 'B')));
					c++;
				} else if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W') {
					group->add_child(memnew(RegExNodeShorthand(e)));
					c++;
				} else {
					const CharType *cursor = c;
					CharType character = RegExNodeChar::parse_escape(cursor);
					if (cursor == c)
						return "invalid escape token";
					group->add_child(memnew(RegExNodeChar(character)));
					c = cursor;
				}
				if (number >= 0) {
					if (number < 1 || number > numbered)
						return "backreference not found";
					if (open.in_look_behind())
						return "backreferences inside lookbehind not supported";
					int index = 1;
					while (!is_int(group_names[index], number))
						index++;
					group->add_child(memnew(RegExNodeBackReference(index)));
				}
			} break;
			default:
				group->add_child(memnew(RegExNodeChar(*c)));
				break;
		}
	}
	if (open.count > 1)
		return "unclosed group '('";
	return nullptr;
}

/* ---------------------------------------------------------------- analysis */

namespace {

/* What the search learns from the tree before it runs: how many nodes it has
 * (for the step budget) and which characters can begin a match. The walk's
 * depth is bounded by the nesting limit. */
struct Analysis {
	int nodes = 0;
	RegEx::FirstCharacters first;

	void admit_all() { first.any = true; }

	void admit_single(const RegExNode *p_node) {
		if (p_node->kind == RegExNode::KIND_CHAR) {
			CharType c = static_cast<const RegExNodeChar *>(p_node)->character;
			if (is_ascii(c))
				set_bit(first.ascii, c);
			else
				first.non_ascii = true;
			return;
		}
		add_ascii_bits(p_node, first.ascii);
		first.non_ascii = true; // classes are asked of the platform beyond ASCII
	}

	void count(const RegExNode *p_node) {
		nodes++;
		if (p_node->kind == RegExNode::KIND_BRACKET)
			nodes += static_cast<const RegExNodeBracket *>(p_node)->members.size();
	}

	/* Adds what can begin the node's match; returns whether the node can
	 * match without consuming. */
	bool node(const RegExNode *p_node) {
		switch (p_node->kind) {
			case RegExNode::KIND_CHAR:
			case RegExNode::KIND_RANGE:
			case RegExNode::KIND_SHORTHAND:
			case RegExNode::KIND_BRACKET:
				admit_single(p_node);
				return false;
			case RegExNode::KIND_BACK_REFERENCE:
				admit_all();
				return true;
			case RegExNode::KIND_QUANTIFIER: {
				const RegExNodeQuantifier *q = static_cast<const RegExNodeQuantifier *>(p_node);
				bool empty = node(q->operand);
				return empty || q->min == 0 || q->max == 0;
			}
			case RegExNode::KIND_GROUP:
			case RegExNode::KIND_CAPTURING: {
				const RegExNodeGroup *g = static_cast<const RegExNodeGroup *>(p_node);
				bool empty = false;
				for (int i = 0; i < g->alternatives.size() && !first.any; i++)
					empty = sequence(g->alternatives[i]) || empty;
				return empty;
			}
			default:
				return true; // anchors, boundaries and look-arounds consume nothing
		}
	}

	bool sequence(const RegExNode *p_node) {
		for (; p_node; p_node = p_node->next) {
			if (!node(p_node))
				return false;
			if (first.any)
				return true;
		}
		return true;
	}

	void count_all(const RegExNode *p_node) {
		for (; p_node; p_node = p_node->next) {
			count(p_node);
			if (p_node->kind == RegExNode::KIND_QUANTIFIER) {
				count_all(static_cast<const RegExNodeQuantifier *>(p_node)->operand);
			} else if (p_node->kind >= RegExNode::KIND_GROUP) {
				const RegExNodeGroup *g = static_cast<const RegExNodeGroup *>(p_node);
				for (int i = 0; i < g->alternatives.size(); i++)
					count_all(g->alternatives[i]);
			}
		}
	}
};

} // namespace

void RegEx::_analyse() {
	Analysis analysis;
	analysis.count_all(root);
	node_count = analysis.nodes;

	analysis.first.any = false;
	if (analysis.node(root))
		analysis.first.any = true; // an empty match can start anywhere
	first = analysis.first;
	if (!first.any && !first.non_ascii) {
		int bits = 0;
		for (int c = 0; c < 128; c++) {
			if (has_bit(first.ascii, c)) {
				bits++;
				first.character = c;
			}
		}
		first.single = bits == 1;
	}

	anchored = root->alternatives.size() > 0;
	for (int i = 0; i < root->alternatives.size(); i++) {
		if (root->alternatives[i]->kind != RegExNode::KIND_ANCHOR_START)
			anchored = false;
	}
}

/* ---------------------------------------------------------------- RegEx */

void RegEx::clear() {
	if (root) {
		memdelete(root);
		root = nullptr;
	}
	group_names.clear();
	lookahead_count = 0;
	node_count = 0;
	anchored = false;
	first = FirstCharacters();
}

Error RegEx::compile(const String &p_pattern) {
	ERR_FAIL_COND_V(p_pattern.length() == 0, FAILED);
	if (p_pattern == pattern && root)
		return OK;
	clear();
	pattern = p_pattern;
	group_names.push_back(0);
	root = memnew(RegExNodeCapturing(0));
	const char *error = _parse();
	if (error) {
		ERR_PRINT(error);
		clear();
		return FAILED;
	}
	_analyse();
	return OK;
}

int RegEx::get_group_count() const {
	int count = 0;
	for (int i = 1; i < group_names.size(); i++) {
		if (group_names[i].get_type() == Variant::INT)
			count++;
	}
	return count;
}

Array RegEx::get_names() const {
	Array names;
	for (int i = 1; i < group_names.size(); i++) {
		if (group_names[i].get_type() == Variant::STRING)
			names.push_back(group_names[i]);
	}
	return names;
}

RegEx::RegEx() {}

RegEx::RegEx(const String &p_pattern) {
	compile(p_pattern);
}

RegEx::~RegEx() {
	clear();
}

/* ---------------------------------------------------------------- matcher */

namespace {

/* A stack of plain records whose first LOCAL entries live inside it; past
 * them it moves to the engine allocator, charging its growth to the search's
 * memory budget, and push fails instead of growing past the budget. */
template <class T, uint32_t LOCAL>
struct BudgetStack {
	T local[LOCAL];
	T *data = local;
	uint32_t size = 0;
	uint32_t capacity = LOCAL;

	bool grow(uint64_t &r_memory_left) {
		uint32_t grown = capacity * 2;
		if (grown < capacity)
			return false;
		uint64_t more = (uint64_t)(grown - capacity) * sizeof(T);
		if (more > r_memory_left)
			return false;
		T *moved = static_cast<T *>(Memory::realloc_static(data == local ? nullptr : data, (size_t)grown * sizeof(T)));
		if (!moved)
			return false;
		if (data == local)
			memcpy(moved, local, sizeof(T) * size);
		r_memory_left -= more;
		data = moved;
		capacity = grown;
		return true;
	}

	_FORCE_INLINE_ T *push(uint64_t &r_memory_left) {
		if (unlikely(size == capacity) && !grow(r_memory_left))
			return nullptr;
		return &data[size++];
	}

	uint64_t heap_bytes() const { return data == local ? 0 : (uint64_t)capacity * sizeof(T); }

	BudgetStack() {}
	BudgetStack(const BudgetStack &) = delete;
	~BudgetStack() {
		if (data != local)
			Memory::free_static(data);
	}
};

uint64_t saturated_mul(uint64_t p_a, uint64_t p_b) {
	if (p_a != 0 && p_b > UINT64_MAX / p_a)
		return UINT64_MAX;
	return p_a * p_b;
}

uint64_t saturated_add(uint64_t p_a, uint64_t p_b) {
	return p_b > UINT64_MAX - p_a ? UINT64_MAX : p_a + p_b;
}

const uint32_t NO_FRAME = UINT32_MAX;

} // namespace

/* The state of one search: the subject, the group records being filled and
 * the backtracking stacks. It can run several scans in turn (sub does), the
 * stacks keeping their room between them and the scans sharing one step
 * budget. */
class RegExSearch {
	enum ChoiceKind : uint32_t {
		CHOICE_ALTERNATIVE, // try the group's alternative `extra` next
		CHOICE_BARRIER, // a negative look-around's content failed: it matches
		CHOICE_STOP, // a greedy repetition gives up its next round
		CHOICE_MORE, // a lazy repetition takes round `extra` + 1
		CHOICE_SHORTER, // a greedy run of single characters gives one back
		CHOICE_LONGER, // a lazy run of single characters takes one more
	};

	/* An activation of a group or of one round of a repetition. Frames are
	 * never changed once pushed: choice points keep referring to them. */
	struct Frame {
		const RegExNode *node;
		uint32_t link; // the enclosing activation
		int32_t position; // group: where it was entered; repetition: where this round began
		uint32_t counter; // group: quantifier entries when it was entered; repetition: this round's number
		int32_t choice; // group: index of its alternatives' choice point, -1 when none
		int32_t barrier; // negative look-around: index of its barrier
	};

	struct Choice {
		const RegExNode *node;
		int32_t position;
		uint32_t frame;
		uint32_t trail;
		uint32_t frames;
		uint32_t entered;
		uint32_t extra;
		ChoiceKind kind;
	};

	struct Undo {
		int32_t group;
		int32_t start;
		int32_t length;
	};

	const RegEx *regex;
	const CharType *subject;
	int end;
	int text_length;

	int group_count;
	int local_records[2 * 16];
	int *starts;
	int *lengths;

	BudgetStack<Frame, 32> frames;
	BudgetStack<Choice, 32> choices;
	BudgetStack<Undo, 64> trail;

	uint64_t memory_budget;
	uint64_t step_budget; // for every run of the call together
	uint64_t steps_left;
	uint64_t memory_left = 0;
	RegEx::SearchResult failure = RegEx::NOT_FOUND;
	bool broken = false; // the group records could not be allocated
	bool dirty = false; // a record was written with no choice point to return to

	/* Keeps a record's value for the choice points that may return to it;
	 * with none left, a failed attempt resets the records instead. */
	_FORCE_INLINE_ bool _log(int p_group) {
		if (choices.size == 0) {
			dirty = true;
			return true;
		}
		Undo *undo = trail.push(memory_left);
		if (unlikely(!undo))
			return false;
		undo->group = p_group;
		undo->start = starts[p_group];
		undo->length = lengths[p_group];
		return true;
	}

	_FORCE_INLINE_ void _undo_to(uint32_t p_mark) {
		while (trail.size > p_mark) {
			const Undo &undo = trail.data[--trail.size];
			starts[undo.group] = undo.start;
			lengths[undo.group] = undo.length;
		}
	}

	/* Puts every record back as the attempt found it. */
	void _fail_attempt() {
		_undo_to(0);
		if (dirty) {
			for (int i = 1; i < group_count; i++) {
				starts[i] = -1;
				lengths[i] = 0;
			}
			dirty = false;
		}
	}

	/* Drops the frame when it is the newest and no choice point can return
	 * to it; otherwise it stays until backtracking passes it. */
	_FORCE_INLINE_ void _release(uint32_t p_frame) {
		if (p_frame + 1 == frames.size && (choices.size == 0 || p_frame >= choices.data[choices.size - 1].frames))
			frames.size--;
	}

	_FORCE_INLINE_ Choice *_choose(ChoiceKind p_kind, const RegExNode *p_node, int p_position, uint32_t p_frame, uint32_t p_entered, uint32_t p_extra) {
		Choice *choice = choices.push(memory_left);
		if (unlikely(!choice))
			return nullptr;
		choice->node = p_node;
		choice->position = p_position;
		choice->frame = p_frame;
		choice->trail = trail.size;
		choice->frames = frames.size;
		choice->entered = p_entered;
		choice->extra = p_extra;
		choice->kind = p_kind;
		return choice;
	}

	_FORCE_INLINE_ Frame *_enter(const RegExNode *p_node, uint32_t p_link, int p_position, uint32_t p_counter) {
		Frame *frame = frames.push(memory_left);
		if (unlikely(!frame))
			return nullptr;
		frame->node = p_node;
		frame->link = p_link;
		frame->position = p_position;
		frame->counter = p_counter;
		frame->choice = -1;
		frame->barrier = -1;
		return frame;
	}

	/* The longest run of a greedy single-character repetition that the
	 * following character admits, from p_count down; -1 when none. */
	_FORCE_INLINE_ int _shorter(uint64_t &r_steps, const RegExNodeQuantifier *p_quantifier, int p_base, int p_count) {
		const RegExNode *follow = p_quantifier->next;
		if (!follow || follow->kind != RegExNode::KIND_CHAR)
			return p_count >= p_quantifier->min ? p_count : -1;
		CharType c = static_cast<const RegExNodeChar *>(follow)->character;
		int from = p_count;
		for (; p_count >= p_quantifier->min; p_count--) {
			int at = p_base + p_count;
			if (at < end && subject[at] == c)
				break;
		}
		_charge(r_steps, from - p_count);
		return p_count >= p_quantifier->min ? p_count : -1;
	}

	/* Moves a lazy single-character run on to the first place the following
	 * character admits; false when the run cannot reach one. */
	_FORCE_INLINE_ bool _settle(uint64_t &r_steps, const RegExNodeQuantifier *p_quantifier, int &r_at, int &r_count) {
		const RegExNode *follow = p_quantifier->next;
		if (!follow || follow->kind != RegExNode::KIND_CHAR)
			return true;
		CharType c = static_cast<const RegExNodeChar *>(follow)->character;
		int from = r_at;
		while (!(r_at < end && subject[r_at] == c)) {
			if (!_can_extend(p_quantifier, r_at, r_count))
				return false;
			r_at++;
			r_count++;
		}
		_charge(r_steps, r_at - from);
		return true;
	}

	_FORCE_INLINE_ bool _can_extend(const RegExNodeQuantifier *p_quantifier, int p_at, int p_count) const {
		return (p_quantifier->max < 0 || p_count < p_quantifier->max) && p_at < end && single_admits(p_quantifier->operand, subject[p_at]);
	}

	/* The first alternative from p_from that can begin at p_at: one that
	 * starts with a character other than the subject's is skipped, for it
	 * would fail at once. */
	_FORCE_INLINE_ int _viable(const RegExNodeGroup *p_group, int p_from, int p_at) const {
		const RegExNode *const *alternatives = p_group->alternatives.ptr();
		int count = p_group->alternatives.size();
		for (; p_from < count; p_from++) {
			const RegExNode *alternative = alternatives[p_from];
			if (alternative->kind != RegExNode::KIND_CHAR || (p_at < end && subject[p_at] == static_cast<const RegExNodeChar *>(alternative)->character))
				break;
		}
		return p_from;
	}

	static _FORCE_INLINE_ void _charge(uint64_t &r_steps, uint64_t p_steps) {
		r_steps = p_steps > r_steps ? 0 : r_steps - p_steps;
	}

	bool _attempt(int p_at);

public:
	/* Scans the start positions from p_start to the end for the first match,
	 * with what is left of the call's step budget. */
	RegEx::SearchResult run(int p_start);

	int get_start(int p_group) const { return starts[p_group]; }
	int get_length(int p_group) const { return lengths[p_group]; }
	int get_group_count() const { return group_count; }
	uint64_t get_steps_taken() const { return step_budget - steps_left; }

	RegExSearch(const RegEx *p_regex, const String &p_text, int p_end);
	~RegExSearch();
};

RegExSearch::RegExSearch(const RegEx *p_regex, const String &p_text, int p_end)
    : regex(p_regex), subject(p_text.c_str()), end(p_end), text_length(p_text.length()) {
	group_count = p_regex->group_names.size();
	if (group_count <= 16) {
		starts = local_records;
	} else {
		starts = static_cast<int *>(Memory::alloc_static(sizeof(int) * 2 * (size_t)group_count));
		if (!starts) {
			starts = local_records;
			group_count = 0;
			broken = true;
		}
	}
	lengths = starts + group_count;
	for (int i = 0; i < group_count; i++) {
		starts[i] = -1;
		lengths[i] = 0;
	}
	step_budget = p_regex->get_step_budget(text_length);
	steps_left = step_budget;
	memory_budget = saturated_add(RegEx::MEMORY_BUDGET_BASE, saturated_mul(RegEx::BYTES_PER_CHARACTER, (uint64_t)text_length));
}

RegExSearch::~RegExSearch() {
	if (starts != local_records)
		Memory::free_static(starts);
}

RegEx::SearchResult RegExSearch::run(int p_start) {
	if (broken)
		return RegEx::MEMORY_BUDGET_EXCEEDED;
	memory_left = memory_budget;
	memory_left -= frames.heap_bytes() + choices.heap_bytes() + trail.heap_bytes();
	failure = RegEx::NOT_FOUND;
	dirty = false;
	for (int i = 0; i < group_count; i++) {
		starts[i] = -1;
		lengths[i] = 0;
	}
	const RegEx::FirstCharacters &first = regex->first;
	for (int at = p_start; at <= end; at++) {
		if (regex->anchored && at > 0)
			break;
		if (first.single) {
			const wchar_t *found = at < end ? wmemchr(reinterpret_cast<const wchar_t *>(subject) + at, (wchar_t)first.character, (size_t)(end - at)) : nullptr;
			if (!found)
				break;
			at = (int)(reinterpret_cast<const CharType *>(found) - subject);
		} else if (!first.any) {
			while (at < end && !(is_ascii(subject[at]) ? has_bit(first.ascii, subject[at]) : first.non_ascii))
				at++;
			if (at >= end)
				break;
		}
		if (_attempt(at))
			return RegEx::MATCHED;
		if (failure != RegEx::NOT_FOUND)
			return failure;
	}
	return RegEx::NOT_FOUND;
}

/* One attempt at one start position. The registers: the node to run and the
 * position, the innermost activation (k) and the number of quantifiers
 * entered on the way here (which tells a group whether its alternative
 * matched without one). A node that matches goes on to its next; at the end
 * of a sequence its container decides; a failure resumes the newest choice. */
bool RegExSearch::_attempt(int p_at) {
	// Kept in locals: stores into the records and stacks would otherwise make
	// the compiler read them again after every one.
	const CharType *const subject = this->subject;
	const int end = this->end;
	const int text_length = this->text_length;
	uint64_t steps = steps_left;
	const RegExNodeCapturing *const root = regex->root;
	frames.size = 0;
	choices.size = 0;
	const RegExNode *node = root;
	int p = p_at;
	uint32_t k = NO_FRAME;
	uint32_t entered = 0;
	// The repetition being decided: its node, the rounds made, where the
	// last one began and the activation around it.
	const RegExNodeQuantifier *q = nullptr;
	uint32_t round = 0;
	int round_start = -1;
	uint32_t link = NO_FRAME;

exec:
	if (unlikely(steps == 0))
		goto out_of_steps;
	steps--;
	switch (node->kind) {
		case RegExNode::KIND_CHAR:
			if (p < end && subject[p] == static_cast<const RegExNodeChar *>(node)->character) {
				p++;
				goto matched;
			}
			goto fail;
		case RegExNode::KIND_RANGE:
		case RegExNode::KIND_SHORTHAND:
		case RegExNode::KIND_BRACKET:
			if (p < end && single_admits(node, subject[p])) {
				p++;
				goto matched;
			}
			goto fail;
		case RegExNode::KIND_CLASS:
			goto fail; // only ever a bracket member
		case RegExNode::KIND_ANCHOR_START:
			if (p == 0)
				goto matched;
			goto fail;
		case RegExNode::KIND_ANCHOR_END:
			if (p == text_length)
				goto matched;
			goto fail;
		case RegExNode::KIND_WORD_BOUNDARY: {
			// Boundaries look at both neighbours, even past the end.
			bool before = p > 0 && is_word(subject[p - 1]);
			bool after = p != text_length && is_word(subject[p]);
			if ((before != after) != static_cast<const RegExNodeWordBoundary *>(node)->negated)
				goto matched;
			goto fail;
		}
		case RegExNode::KIND_BACK_REFERENCE: {
			int group = static_cast<const RegExNodeBackReference *>(node)->group_index;
			int len = lengths[group];
			if (len > 0) { // a group that took no part or captured nothing matches the empty text
				int from = starts[group];
				if (end - p < len || from < 0 || from > text_length - len)
					goto fail;
				for (int i = 0; i < len; i++) {
					if (subject[p + i] != subject[from + i])
						goto fail;
				}
				_charge(steps, len);
				p += len;
			}
			goto matched;
		}
		case RegExNode::KIND_GROUP:
		case RegExNode::KIND_CAPTURING:
		case RegExNode::KIND_LOOK_AHEAD:
		case RegExNode::KIND_LOOK_BEHIND: {
			const RegExNodeGroup *group = static_cast<const RegExNodeGroup *>(node);
			int alternatives = group->alternatives.size();
			int at = p;
			if (node->kind == RegExNode::KIND_LOOK_BEHIND) {
				if (group->length > p) { // fewer characters precede than it spans
					if (group->negated)
						goto matched;
					goto fail;
				}
				at = p - group->length;
			}
			int first = _viable(group, 0, at);
			if (first == alternatives) { // no alternative can begin here
				if (group->negated && alternatives > 0)
					goto matched;
				goto fail;
			}
			int second = _viable(group, first + 1, at);
			int barrier = -1;
			if (group->negated) {
				barrier = (int)choices.size;
				if (!_choose(CHOICE_BARRIER, group, p, k, entered, 0))
					goto out_of_memory;
			}
			if (node->kind == RegExNode::KIND_CAPTURING && group != root) {
				int index = static_cast<const RegExNodeCapturing *>(group)->group_index;
				if (!_log(index))
					goto out_of_memory;
				starts[index] = p;
			}
			uint32_t activation = frames.size;
			Frame *frame = _enter(group, k, p, entered);
			if (!frame)
				goto out_of_memory;
			frame->barrier = barrier;
			if (second < alternatives) {
				frame->choice = (int)choices.size;
				if (!_choose(CHOICE_ALTERNATIVE, group, at, activation, entered, second))
					goto out_of_memory;
			}
			k = activation;
			node = group->alternatives.ptr()[first];
			p = at;
			goto exec;
		}
		case RegExNode::KIND_QUANTIFIER: {
			q = static_cast<const RegExNodeQuantifier *>(node);
			entered++;
			const RegExNode *operand = q->operand;
			if (!is_single(operand)) {
				round = 0;
				round_start = -1;
				link = k;
				goto decide;
			}
			// A run of single characters: counted in one sweep, given back
			// (or taken) one at a time by its choice point.
			int room = end - p;
			if (q->greedy) {
				int limit = (q->max >= 0 && q->max < room) ? q->max : room;
				int count = 0;
				while (count < limit && single_admits(operand, subject[p + count]))
					count++;
				_charge(steps, count);
				if (count < q->min)
					goto fail;
				count = _shorter(steps, q, p, count);
				if (count < 0)
					goto fail;
				if (count > q->min && !_choose(CHOICE_SHORTER, q, p, k, entered, count))
					goto out_of_memory;
				p += count;
				node = q;
				goto matched;
			}
			if (room < q->min)
				goto fail;
			for (int i = 0; i < q->min; i++) {
				if (!single_admits(operand, subject[p + i]))
					goto fail;
			}
			_charge(steps, q->min);
			int at = p + q->min;
			int count = q->min;
			if (!_settle(steps, q, at, count))
				goto fail;
			if (_can_extend(q, at, count) && !_choose(CHOICE_LONGER, q, at, k, entered, count))
				goto out_of_memory;
			p = at;
			node = q;
			goto matched;
		}
	}
	goto fail;

decide : {
	// After `round` rounds ending at p: another round, stopping here, or
	// both in the quantifier's order. A round that consumed nothing ends the
	// repetition once the minimum is made.
	bool can_stop = (int64_t)round >= q->min;
	bool can_more = (q->max < 0 || (int64_t)round < q->max) && !(round > 0 && can_stop && p == round_start);
	if (q->greedy ? can_more : (can_more && !can_stop)) {
		if (can_stop && !_choose(CHOICE_STOP, q, p, link, entered, 0))
			goto out_of_memory;
		uint32_t activation = frames.size;
		if (!_enter(q, link, p, round + 1))
			goto out_of_memory;
		k = activation;
		node = q->operand;
		goto exec;
	}
	if (!can_stop)
		goto fail;
	if (can_more && !_choose(CHOICE_MORE, q, p, link, entered, round))
		goto out_of_memory;
	k = link;
	node = q;
	goto matched;
}

matched:
	if (node->next) {
		node = node->next;
		goto exec;
	}
	{
		const RegExNode *container = node->parent;
		if (!container) { // the root has matched
			steps_left = steps;
			return true;
		}
		const Frame &frame = frames.data[k];
		if (container->kind == RegExNode::KIND_QUANTIFIER) {
			q = static_cast<const RegExNodeQuantifier *>(container);
			round = frame.counter;
			round_start = frame.position;
			link = frame.link;
			_release(k);
			goto decide;
		}
		const RegExNodeGroup *group = static_cast<const RegExNodeGroup *>(container);
		if (group->negated) {
			// The content of a negative look-around matched: drop every
			// choice made inside it, and the look-around fails.
			choices.size = (uint32_t)frame.barrier;
			goto fail;
		}
		if (frame.choice >= 0 && entered == frame.counter && choices.size == (uint32_t)frame.choice + 1) {
			// No quantifier was entered since the alternative began: the
			// group commits to it and drops its later alternatives.
			const Choice &top = choices.data[choices.size - 1];
			if (top.kind == CHOICE_ALTERNATIVE && top.frame == k)
				choices.size--;
		}
		if (group == root) {
			// The whole match: written once, as the attempt succeeds.
			starts[0] = p_at;
			lengths[0] = p - p_at;
		} else if (group->kind == RegExNode::KIND_CAPTURING) {
			int index = static_cast<const RegExNodeCapturing *>(group)->group_index;
			if (!_log(index))
				goto out_of_memory;
			lengths[index] = p - starts[index];
		}
		if (group->zero_width)
			p = frame.position;
		uint32_t up = frame.link;
		_release(k);
		k = up;
		node = group;
		goto matched;
	}

fail:
	if (unlikely(steps == 0))
		goto out_of_steps;
	steps--;
	if (choices.size == 0) {
		_fail_attempt();
		steps_left = steps;
		return false;
	}
	{
		Choice &choice = choices.data[--choices.size];
		_undo_to(choice.trail);
		frames.size = choice.frames;
		p = choice.position;
		k = choice.frame;
		entered = choice.entered;
		node = choice.node;
		switch (choice.kind) {
			case CHOICE_ALTERNATIVE: {
				const RegExNodeGroup *group = static_cast<const RegExNodeGroup *>(node);
				uint32_t index = choice.extra;
				int next = _viable(group, index + 1, p);
				if (next < group->alternatives.size()) {
					choice.extra = next; // the same choice point, on to the next alternative
					choices.size++;
				}
				node = group->alternatives.ptr()[index];
				goto exec;
			}
			case CHOICE_BARRIER:
			case CHOICE_STOP:
				goto matched;
			case CHOICE_MORE: {
				q = static_cast<const RegExNodeQuantifier *>(node);
				uint32_t activation = frames.size;
				if (!_enter(q, k, p, choice.extra + 1))
					goto out_of_memory;
				k = activation;
				node = q->operand;
				goto exec;
			}
			case CHOICE_SHORTER: {
				q = static_cast<const RegExNodeQuantifier *>(node);
				int count = _shorter(steps, q, p, (int)choice.extra - 1);
				if (count < 0)
					goto fail;
				if (count > q->min) {
					choice.extra = count;
					choices.size++;
				}
				p += count;
				goto matched;
			}
			case CHOICE_LONGER: {
				q = static_cast<const RegExNodeQuantifier *>(node);
				int count = (int)choice.extra;
				int at = p;
				if (!_can_extend(q, at, count))
					goto fail;
				at++;
				count++;
				if (!_settle(steps, q, at, count))
					goto fail;
				if (_can_extend(q, at, count)) {
					choice.position = at;
					choice.extra = count;
					choices.size++;
				}
				p = at;
				goto matched;
			}
		}
	}
	goto fail;

out_of_steps:
	failure = RegEx::STEP_BUDGET_EXCEEDED;
	_fail_attempt();
	steps_left = 0;
	return false;

out_of_memory:
	failure = RegEx::MEMORY_BUDGET_EXCEEDED;
	_fail_attempt();
	steps_left = steps;
	return false;
}

/* ---------------------------------------------------------- search and sub */

namespace {

/* The report for a search cut by its budget; the searches of sub make it too. */
void report_budget(RegEx::SearchResult p_result) {
	if (p_result == RegEx::STEP_BUDGET_EXCEEDED)
		report("search", "step budget exceeded");
	else if (p_result == RegEx::MEMORY_BUDGET_EXCEEDED)
		report("search", "memory budget exceeded");
}

/* Expands a replacement template into r_out, finding groups through p_find
 * (a name or number to its start and length, false when no group has it).
 * Returns the error text of a malformed template, null when it expanded. */
template <class F>
const char *expand_template(const String &p_template, const CharType *p_subject, F p_find, TextBuffer &r_out) {
	const CharType *c = p_template.c_str();
	if (!c)
		return nullptr;
	for (; *c; c++) {
		if (*c != '\\') {
			const CharType *from = c;
			while (c[1] && c[1] != '\\')
				c++;
			r_out.append(from, (int)(c - from) + 1);
			continue;
		}
		Variant name;
		CharType e = c[1];
		if (e >= '1' && e <= '9') {
			int number = 0;
			for (c++; is_digit(*c); c++)
				number = saturated_digit(number, *c);
			c--;
			name = number;
		} else if (e == 'g' && c[2] == '{') {
			int number = 0;
			for (c += 3; is_digit(*c); c++)
				number = saturated_digit(number, *c);
			if (*c != '}')
				return "unclosed backreference '{'";
			name = number; // "\g{}" is group 0, the whole match
		} else if (e == 'g' && c[2] == '<') {
			const CharType *cursor = c + 2;
			name = RegExNodeCapturing::parse_name(cursor, true);
			if (is_int(name, -1))
				return "unrecognised character for group name";
			c = cursor;
		} else if (e == 'g') {
			r_out.push('g');
			c++;
			continue;
		} else {
			const CharType *cursor = c;
			CharType character = RegExNodeChar::parse_escape(cursor);
			if (cursor == c)
				return "invalid escape token";
			r_out.push(character);
			c = cursor;
			continue;
		}
		int start, length;
		if (p_find(name, start, length) && start >= 0)
			r_out.append(p_subject + start, length);
	}
	return nullptr;
}

} // namespace

uint64_t RegEx::get_step_budget(int p_length) const {
	uint64_t places = (uint64_t)(p_length < 0 ? 0 : p_length) + 1;
	return saturated_add(STEP_BUDGET_BASE, saturated_mul(saturated_mul(STEPS_PER_CELL, (uint64_t)node_count), places));
}

Ref<RegExMatch> RegEx::search(const String &p_text, int p_start, int p_end) const {
	uint64_t steps = 0;
	return search(p_text, p_start, p_end, steps);
}

Ref<RegExMatch> RegEx::search(const String &p_text, int p_start, int p_end, uint64_t &r_steps) const {
	ERR_FAIL_COND_V(!is_valid(), NULL);
	ERR_FAIL_COND_V(p_start < 0, NULL);
	ERR_FAIL_COND_V(p_start >= p_text.length(), NULL);
	ERR_FAIL_COND_V(p_end > p_text.length(), NULL);
	ERR_FAIL_COND_V(p_end != -1 && p_end < p_start, NULL);

	RegExSearch state(this, p_text, p_end == -1 ? p_text.length() : p_end);
	SearchResult result = state.run(p_start);
	r_steps += state.get_steps_taken();
	if (result != MATCHED) {
		report_budget(result);
		return Ref<RegExMatch>();
	}
	Ref<RegExMatch> match = memnew(RegExMatch);
	match->subject = p_text;
	match->names = group_names;
	int count = state.get_group_count();
	if (count > RegExMatch::LOCAL_GROUPS) {
		int *spans = static_cast<int *>(Memory::alloc_static(sizeof(int) * 2 * (size_t)count));
		if (!spans) {
			report_budget(MEMORY_BUDGET_EXCEEDED);
			return Ref<RegExMatch>();
		}
		match->spans = spans;
	}
	for (int i = 0; i < count; i++) {
		match->spans[2 * i] = state.get_start(i);
		match->spans[2 * i + 1] = state.get_length(i);
	}
	return match;
}

String RegEx::sub(const String &p_text, const String &p_replacement, bool p_all, int p_start, int p_end) const {
	uint64_t steps = 0;
	return sub(p_text, p_replacement, p_all, p_start, p_end, steps);
}

String RegEx::sub(const String &p_text, const String &p_replacement, bool p_all, int p_start, int p_end, uint64_t &r_steps) const {
	ERR_FAIL_COND_V(!is_valid(), p_text);
	ERR_FAIL_COND_V(p_start < 0, p_text);
	ERR_FAIL_COND_V(p_start >= p_text.length(), p_text);
	ERR_FAIL_COND_V(p_end > p_text.length(), p_text);
	ERR_FAIL_COND_V(p_end != -1 && p_end < p_start, p_text);

	// Every search reads the text as given, from where the last match ended:
	// what is written comes from the replacements and the text between them.
	int length = p_text.length();
	int end = p_end == -1 ? length : p_end;
	const CharType *text = p_text.c_str();
	RegExSearch state(this, p_text, end);
	TextBuffer out;
	bool replaced = false;
	int copied = 0;
	int pos = p_start;
	uint64_t counted = 0;
	auto find = [this, &state](const Variant &p_name, int &r_start, int &r_length) {
		const Variant *names = group_names.ptr();
		for (int i = 0; i < state.get_group_count(); i++) {
			if (names[i] == p_name) {
				r_start = state.get_start(i);
				r_length = state.get_length(i);
				return true;
			}
		}
		return false;
	};
	while (pos < length && pos <= end && (!replaced || p_all)) {
		SearchResult result = state.run(pos);
		r_steps += state.get_steps_taken() - counted;
		counted = state.get_steps_taken();
		if (result == NOT_FOUND)
			break;
		if (result != MATCHED) {
			report_budget(result);
			return p_text;
		}
		int match_start = state.get_start(0);
		int match_length = state.get_length(0);
		out.append(text + copied, match_start - copied);
		int before = out.get_size();
		const char *error = expand_template(p_replacement, text, find, out);
		if (error) {
			report("expand", error);
			out.truncate(before); // that replacement becomes empty
		}
		copied = match_start + match_length;
		pos = copied + (match_length == 0 ? 1 : 0);
		replaced = true;
	}
	if (!replaced)
		return p_text;
	out.append(text + copied, length - copied);
	if (out.failed)
		return p_text;
	return out.to_string();
}

void RegEx::_bind_methods() {
	ObjectTypeDB::bind_method("clear", &RegEx::clear);
	ObjectTypeDB::bind_method("compile", &RegEx::compile);
	ObjectTypeDB::bind_method("search:RegExMatch", static_cast<Ref<RegExMatch> (RegEx::*)(const String &, int, int) const>(&RegEx::search), 0, -1);
	ObjectTypeDB::bind_method("sub", static_cast<String (RegEx::*)(const String &, const String &, bool, int, int) const>(&RegEx::sub), false, 0, -1);
	ObjectTypeDB::bind_method("is_valid", &RegEx::is_valid);
	ObjectTypeDB::bind_method("get_pattern", &RegEx::get_pattern);
	ObjectTypeDB::bind_method("get_group_count", &RegEx::get_group_count);
	ObjectTypeDB::bind_method("get_names", &RegEx::get_names);
	ObjectTypeDB::add_property("RegEx", PropertyInfo(Variant::STRING, "pattern"), "compile", "get_pattern");
}

/* ------------------------------------------------------------- RegExMatch */

RegExMatch::~RegExMatch() {
	if (spans != local_spans)
		Memory::free_static(spans);
}

int RegExMatch::_find(const Variant &p_name) const {
	const Variant *list = names.ptr();
	for (int i = 0; i < names.size(); i++) {
		if (list[i] == p_name)
			return i;
	}
	return -1;
}

String RegExMatch::_text(int p_group) const {
	int start = spans[2 * p_group];
	return start >= 0 ? subject.substr(start, spans[2 * p_group + 1]) : String();
}

String RegExMatch::expand(const String &p_template) const {
	TextBuffer out;
	auto find = [this](const Variant &p_name, int &r_start, int &r_length) {
		int group = _find(p_name);
		if (group < 0)
			return false;
		r_start = spans[2 * group];
		r_length = spans[2 * group + 1];
		return true;
	};
	const char *error = expand_template(p_template, subject.c_str(), find, out);
	if (error) {
		ERR_PRINT(error);
		return String();
	}
	return out.to_string();
}

int RegExMatch::get_group_count() const {
	int count = 0;
	for (int i = 1; i < names.size(); i++) {
		if (names[i].get_type() == Variant::INT)
			count++;
	}
	return count;
}

Array RegExMatch::get_group_array() const {
	Array list;
	for (int i = 1; i < names.size(); i++) {
		if (names[i].get_type() == Variant::INT)
			list.push_back(_text(i));
	}
	return list;
}

Array RegExMatch::get_names() const {
	Array list;
	for (int i = 1; i < names.size(); i++) {
		if (names[i].get_type() == Variant::STRING)
			list.push_back(names[i]);
	}
	return list;
}

Dictionary RegExMatch::get_name_dict() const {
	Dictionary dict;
	for (int i = 1; i < names.size(); i++) {
		if (names[i].get_type() == Variant::STRING)
			dict[names[i]] = _text(i);
	}
	return dict;
}

String RegExMatch::get_string(const Variant &p_name) const {
	int group = _find(p_name);
	return group < 0 ? String() : _text(group);
}

int RegExMatch::get_start(const Variant &p_name) const {
	int group = _find(p_name);
	return group < 0 ? -1 : spans[2 * group];
}

int RegExMatch::get_end(const Variant &p_name) const {
	int group = _find(p_name);
	return group < 0 ? -1 : spans[2 * group] + spans[2 * group + 1];
}

void RegExMatch::_bind_methods() {
	ObjectTypeDB::bind_method("expand", &RegExMatch::expand);
	ObjectTypeDB::bind_method("get_group_count", &RegExMatch::get_group_count);
	ObjectTypeDB::bind_method("get_group_array", &RegExMatch::get_group_array);
	ObjectTypeDB::bind_method("get_names", &RegExMatch::get_names);
	ObjectTypeDB::bind_method("get_name_dict", &RegExMatch::get_name_dict);
	ObjectTypeDB::bind_method("get_string", &RegExMatch::get_string, 0);
	ObjectTypeDB::bind_method("get_start", &RegExMatch::get_start, 0);
	ObjectTypeDB::bind_method("get_end", &RegExMatch::get_end, 0);
}
