/* The regular expressions offered to scripts: RegEx, a resource holding one
 * pattern compiled into a tree of RegExNode objects, and RegExMatch, the
 * result of one search. The tree is built once by compile and only read
 * afterwards, so searches on one RegEx may run on several threads at once;
 * everything a search changes lives in its own state. Matching walks the tree
 * with its backtracking kept on heap stacks, under a step budget and a memory
 * budget, so no pattern or subject can exhaust the native stack or run
 * without end. */
#ifndef REGEX_H
#define REGEX_H

#include "core/array.h"
#include "core/dictionary.h"
#include "core/resource.h"
#include "core/vector.h"

/* A node of the compiled tree. Destroying a node destroys the rest of its
 * sequence (through next, iteratively) and everything it contains; previous
 * and parent are never owned. */
class RegExNode {
public:
	enum Kind {
		KIND_CHAR,
		KIND_RANGE,
		KIND_SHORTHAND,
		KIND_CLASS,
		KIND_BRACKET,
		KIND_ANCHOR_START,
		KIND_ANCHOR_END,
		KIND_WORD_BOUNDARY,
		KIND_BACK_REFERENCE,
		KIND_QUANTIFIER,
		KIND_GROUP,
		KIND_CAPTURING,
		KIND_LOOK_AHEAD,
		KIND_LOOK_BEHIND,
	};

	const Kind kind;
	RegExNode *next = nullptr;
	RegExNode *previous = nullptr;
	RegExNode *parent = nullptr;
	bool quantifiable = false;
	// The characters the node always consumes, -1 when that number varies:
	// it gives every look-behind its fixed width.
	int length = 0;

	/* Adds p_amount (or takes it away) here and in every enclosing node up to
	 * the nearest look-around, whose content is zero-width to its container.
	 * A negative amount, a negative length or an overflow leaves -1. */
	void increment_length(int p_amount, bool p_subtract = false);

	virtual bool is_look_behind() const { return false; }
	virtual ~RegExNode();

protected:
	explicit RegExNode(Kind p_kind)
	    : kind(p_kind) {}
};

class RegExNodeChar : public RegExNode {
public:
	CharType character;

	/* The cursor stands on a backslash. Returns the character the escape
	 * stands for and leaves the cursor on the escape's last character; on a
	 * malformed escape (a short "\x" or "\u", or nothing after the backslash)
	 * returns 0 and leaves the cursor where it was. */
	static CharType parse_escape(const CharType *&p_cursor);

	explicit RegExNodeChar(CharType p_char);
	virtual ~RegExNodeChar() {}
};

/* A bracket member: the characters from low to high, both included. */
class RegExNodeRange : public RegExNode {
public:
	CharType low;
	CharType high;

	RegExNodeRange(CharType p_low, CharType p_high);
	virtual ~RegExNodeRange() {}
};

/* ".", "\d", "\D", "\s", "\S", "\w" or "\W", by its letter. */
class RegExNodeShorthand : public RegExNode {
public:
	CharType letter;
	const uint32_t *ascii_admits; // the ASCII codes it admits, as a bit set

	explicit RegExNodeShorthand(CharType p_letter);
	virtual ~RegExNodeShorthand() {}
};

/* A bracket member for a named class such as "[:digit:]". */
class RegExNodeClass : public RegExNode {
public:
	enum ClassId {
		CLASS_ALNUM,
		CLASS_ALPHA,
		CLASS_ASCII,
		CLASS_BLANK,
		CLASS_CNTRL,
		CLASS_DIGIT,
		CLASS_GRAPH,
		CLASS_LOWER,
		CLASS_PRINT,
		CLASS_PUNCT,
		CLASS_SPACE,
		CLASS_UPPER,
		CLASS_XDIGIT,
		CLASS_WORD,
		CLASS_MAX
	};
	static const char *const names[CLASS_MAX];

	ClassId class_id;

	/* True when the text at the cursor is exactly p_name followed by ":]";
	 * the cursor then moves to that "]". Otherwise false, the cursor unmoved. */
	static bool cmp_class(const CharType *&p_cursor, const char *p_name);
	static bool admits(ClassId p_class, CharType p_char);

	explicit RegExNodeClass(ClassId p_class);
	virtual ~RegExNodeClass() {}
};

class RegExNodeBracket : public RegExNode {
public:
	bool negated = false;
	Vector<RegExNode *> members;
	// Filled when the bracket is closed: which ASCII codes it admits, whether
	// negation included, so the usual characters need no walk of the members.
	uint32_t ascii_admits[4] = { 0, 0, 0, 0 };

	/* Whether the members (and negation) admit p_char. */
	bool admits(CharType p_char) const;
	void close();

	RegExNodeBracket();
	virtual ~RegExNodeBracket();

private:
	bool _members_admit(CharType p_char) const;
};

class RegExNodeAnchorStart : public RegExNode {
public:
	RegExNodeAnchorStart();
	virtual ~RegExNodeAnchorStart() {}
};

class RegExNodeAnchorEnd : public RegExNode {
public:
	RegExNodeAnchorEnd();
	virtual ~RegExNodeAnchorEnd() {}
};

class RegExNodeWordBoundary : public RegExNode {
public:
	bool negated;

	explicit RegExNodeWordBoundary(bool p_negated);
	virtual ~RegExNodeWordBoundary() {}
};

class RegExNodeQuantifier : public RegExNode {
public:
	int min;
	int max; // -1: no upper limit
	bool greedy = true;
	RegExNode *operand = nullptr;

	RegExNodeQuantifier(int p_min, int p_max);
	virtual ~RegExNodeQuantifier();
};

class RegExNodeBackReference : public RegExNode {
public:
	int group_index;

	explicit RegExNodeBackReference(int p_group_index);
	virtual ~RegExNodeBackReference() {}
};

class RegExNodeGroup : public RegExNode {
public:
	bool negated = false;
	bool zero_width = false;
	Vector<RegExNode *> alternatives; // the first node of each
	RegExNode *tail = nullptr; // the last node of the alternative being built

	/* Appends p_node to the alternative being built, or starts a new one
	 * when the last was closed by "|". */
	void add_child(RegExNode *p_node);

	RegExNodeGroup();
	virtual ~RegExNodeGroup();

protected:
	explicit RegExNodeGroup(Kind p_kind);
};

class RegExNodeCapturing : public RegExNodeGroup {
public:
	int group_index;

	/* The cursor stands on "<". Returns the name (a String), with
	 * p_allow_number a group number (an int), or the int -1 when the text is
	 * not a valid name; on success the cursor is left on the closing ">". */
	static Variant parse_name(const CharType *&p_cursor, bool p_allow_number);

	explicit RegExNodeCapturing(int p_group_index);
	virtual ~RegExNodeCapturing() {}
};

class RegExNodeLookAhead : public RegExNodeGroup {
public:
	int slot;

	RegExNodeLookAhead(bool p_negated, int p_slot);
	virtual ~RegExNodeLookAhead() {}
};

class RegExNodeLookBehind : public RegExNodeGroup {
public:
	explicit RegExNodeLookBehind(bool p_negated);
	virtual bool is_look_behind() const override { return true; }
	virtual ~RegExNodeLookBehind() {}
};

class RegExMatch : public Reference {
	OBJ_TYPE(RegExMatch, Reference);

protected:
	static void _bind_methods();

private:
	friend class RegEx;

	enum {
		LOCAL_GROUPS = 10
	};

	// The pattern's group table, shared with its RegEx: entry i names group i
	// (the int 0 for the whole match, a group number or a name).
	Vector<Variant> names;
	// Group i took part from spans[2 * i] for spans[2 * i + 1] characters, or
	// has the start -1; short tables live inside the match.
	int local_spans[2 * LOCAL_GROUPS];
	int *spans = local_spans;
	String subject;

	/* The first group whose name equals p_name, -1 when none: values of
	 * different types are never equal. */
	int _find(const Variant &p_name) const;
	String _text(int p_group) const;

public:
	String expand(const String &p_template) const;
	int get_group_count() const;
	Array get_group_array() const;
	Array get_names() const;
	Dictionary get_name_dict() const;
	String get_string(const Variant &p_name = 0) const;
	int get_start(const Variant &p_name = 0) const;
	int get_end(const Variant &p_name = 0) const;

	RegExMatch() {}
	~RegExMatch();
};

class RegExSearch;

class RegEx : public Resource {
	OBJ_TYPE(RegEx, Resource);

public:
	// One call of search or sub, all its start positions and replacements
	// together, may take this many steps plus STEPS_PER_CELL for every node of
	// the tree at every place of the subject (its length plus one). The bound
	// grows as the subject does and no faster: work linear in the subject is
	// never cut, and work that grows faster stops at it, however long the
	// subject.
	static const uint64_t STEP_BUDGET_BASE = 1u << 22;
	static const uint64_t STEPS_PER_CELL = 16;
	// Each search's backtracking may use this many bytes, plus
	// BYTES_PER_CHARACTER for every character of the subject.
	static const uint64_t MEMORY_BUDGET_BASE = 32u << 20;
	static const uint64_t BYTES_PER_CHARACTER = 128;

	// The groups "(" opens that capture and bear a number; compile refuses a
	// pattern with more. Named groups have no limit of their own.
	static const int MAX_NUMBERED_GROUPS = 9;

	/* What a search found: MATCHED, or NOT_FOUND, or the budget it exceeded. */
	enum SearchResult {
		MATCHED,
		NOT_FOUND,
		STEP_BUDGET_EXCEEDED,
		MEMORY_BUDGET_EXCEEDED,
	};

	/* Which characters can begin a match: the search skips start positions
	 * whose character cannot. Worked out from the tree at compile time. */
	struct FirstCharacters {
		bool any = true; // no filter: every position is tried
		bool non_ascii = false; // any character outside ASCII may begin a match
		bool single = false; // exactly one character, `character`, may
		CharType character = 0;
		uint32_t ascii[4] = { 0, 0, 0, 0 };
	};

private:
	friend class RegExSearch;

	RegExNodeCapturing *root = nullptr;
	Vector<Variant> group_names;
	String pattern;
	int lookahead_count = 0;
	int node_count = 0;
	bool anchored = false; // every alternative of the root starts with "^"
	FirstCharacters first;

	const char *_parse();
	void _analyse();

protected:
	static void _bind_methods();

public:
	void clear();
	Error compile(const String &p_pattern);

	Ref<RegExMatch> search(const String &p_text, int p_start = 0, int p_end = -1) const;
	String sub(const String &p_text, const String &p_replacement, bool p_all = false, int p_start = 0, int p_end = -1) const;

	/* The same calls, adding the steps they took to r_steps: for inspection
	 * of the step budget. */
	Ref<RegExMatch> search(const String &p_text, int p_start, int p_end, uint64_t &r_steps) const;
	String sub(const String &p_text, const String &p_replacement, bool p_all, int p_start, int p_end, uint64_t &r_steps) const;
	/* The steps one call over a subject of p_length characters may take. */
	uint64_t get_step_budget(int p_length) const;

	bool is_valid() const { return root != nullptr; }
	String get_pattern() const { return pattern; }
	int get_group_count() const;
	Array get_names() const;

	/* The compiled tree and its group table, for inspection. */
	const RegExNodeCapturing *get_root() const { return root; }
	const Vector<Variant> &get_group_names() const { return group_names; }
	int get_lookahead_count() const { return lookahead_count; }

	RegEx();
	explicit RegEx(const String &p_pattern);
	~RegEx();
};

#endif // REGEX_H
