/* The token sources of the KX parser. KXTokenizer is the window the parser
 * reads through (the current token and three on either side); KXTokenizerText
 * scans source text into it, KXTokenizerBuffer replays a compiled token file
 * ("KXSC") and writes one from source. Token values are stored in compiled
 * files, so the order of Token never changes. A source never fails by return
 * value: a scanning error is a TK_ERROR token, repeated from then on. */
#ifndef KX_TOKENIZER_H
#define KX_TOKENIZER_H

#include "core/map.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/kxscript/kx_functions.h"

class KXTokenizer {
public:
	enum Token : int {
		TK_EMPTY,
		TK_IDENTIFIER,
		TK_CONSTANT,
		TK_SELF,
		TK_BUILT_IN_TYPE,
		TK_BUILT_IN_FUNC,
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL, // 10
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD, // 20
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_ASSIGN,
		TK_OP_ASSIGN_ADD,
		TK_OP_ASSIGN_SUB,
		TK_OP_ASSIGN_MUL,
		TK_OP_ASSIGN_DIV,
		TK_OP_ASSIGN_MOD,
		TK_OP_ASSIGN_SHIFT_LEFT,
		TK_OP_ASSIGN_SHIFT_RIGHT, // 30
		TK_OP_ASSIGN_BIT_AND,
		TK_OP_ASSIGN_BIT_OR,
		TK_OP_ASSIGN_BIT_XOR,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_KW_IF,
		TK_KW_ELIF,
		TK_KW_ELSE, // 40
		TK_KW_FOR,
		TK_KW_DO,
		TK_KW_WHILE,
		TK_KW_SWITCH,
		TK_KW_CASE,
		TK_KW_BREAK,
		TK_KW_CONTINUE,
		TK_KW_PASS,
		TK_KW_RETURN,
		TK_KW_FUNC, // 50
		TK_KW_CLASS,
		TK_KW_EXTENDS,
		TK_KW_ONREADY,
		TK_KW_TOOL,
		TK_KW_STATIC,
		TK_KW_EXPORT,
		TK_KW_SETGET,
		TK_KW_CONST,
		TK_KW_VAR,
		TK_KW_ENUM, // 60
		TK_KW_PRELOAD,
		TK_KW_ASSERT,
		TK_KW_YIELD,
		TK_KW_SIGNAL,
		TK_KW_BREAKPOINT,
		TK_KW_REMOTE,
		TK_KW_SYNC,
		TK_KW_MASTER,
		TK_KW_SLAVE,
		TK_BRACKET_OPEN, // 70
		TK_BRACKET_CLOSE,
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_COMMA,
		TK_SEMICOLON,
		TK_PERIOD,
		TK_QUESTION_MARK,
		TK_COLON, // 80
		TK_NEWLINE,
		TK_CONST_PI,
		TK_ERROR,
		TK_EOF,
		TK_CURSOR,
		TK_MAX // 86
	};

protected:
	static const char *token_names[TK_MAX];

public:
	/* The display name parser messages use; "<error>" after a report for a
	 * value outside the table. */
	static const char *get_token_name(Token p_token);
	/* The word scripts write for a built-in type (the first of its words:
	 * "AABB", not "Rect3"); null for a type no word names. */
	static const char *get_type_word(Variant::Type p_type);

	/* Offsets are relative to the current token (0). */
	virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	virtual StringName get_token_identifier(int p_offset = 0) const = 0;
	virtual KXFunctions::Function get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	/* The line and the column together, as the two calls above give them. */
	virtual void get_token_position(int p_offset, int &r_line, int &r_column) const = 0;
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	virtual ~KXTokenizer() {}
};

/* Scans source text one token at a time into a ring of 2 * MAX_LOOKAHEAD + 1
 * records: the current token, the four after it and up to four before it.
 * Only payload-carrying fields of a reused record are rewritten; every
 * accessor checks the kind first, so stale fields are never read. */
class KXTokenizerText : public KXTokenizer {
	enum {
		MAX_LOOKAHEAD = 4,
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1
	};

	struct TokenData {
		Token type = TK_EMPTY;
		const StringName *identifier = nullptr; // TK_IDENTIFIER: a name of name_cache, or own_identifier
		StringName own_identifier; // a name the cache could not keep while this token lives
		Variant constant; // TK_CONSTANT; the indentation of TK_NEWLINE; the message of TK_ERROR
		int32_t built_in = 0; // the function of TK_BUILT_IN_FUNC, the type of TK_BUILT_IN_TYPE
		int32_t line = 0;
		int32_t column = 0;
	};

	/* The names this text has made, by their characters' hash, so that a
	 * repeated identifier neither interns again nor counts a reference:
	 * its token points at the cache entry. An entry is only replaced once no
	 * token of the ring points at it (it was last used TK_RB_SIZE tokens
	 * ago or more); otherwise the new token keeps its own name. */
	struct NameCacheEntry {
		uint32_t hash = 0;
		String text;
		StringName name;
		uint64_t last_use = 0;
	};
	enum {
		NAME_CACHE_SIZE = 256
	};

	String source;
	const CharType *src = nullptr; // source's characters, followed by its terminator
	int source_length = 0;
	int read_pos = 0;
	int line = 1;
	int column = 1;
	TokenData tk_rb[TK_RB_SIZE];
	int ring_pos = 0;
	String error_text;
	bool in_error = false;
	NameCacheEntry name_cache[NAME_CACHE_SIZE];
	uint64_t tokens_made = 0; // the serial number of the next token

	_FORCE_INLINE_ CharType _peek(int p_ahead) const {
		int pos = read_pos + p_ahead;
		return pos < source_length ? src[pos] : 0;
	}
	_FORCE_INLINE_ int _slot(int p_offset) const { return (ring_pos + p_offset + MAX_LOOKAHEAD) % TK_RB_SIZE; }
	_FORCE_INLINE_ TokenData &_next_record() { return tk_rb[ring_pos]; }
	_FORCE_INLINE_ void _record_made() {
		ring_pos = (ring_pos + 1) % TK_RB_SIZE;
		tokens_made++;
	}

	void _make_token(Token p_type);
	void _make_identifier(const CharType *p_word, int p_length, uint32_t p_hash);
	void _make_built_in_func(KXFunctions::Function p_func);
	void _make_constant(const Variant &p_constant);
	void _make_type(Variant::Type p_type);
	void _make_newline(int p_indentation);
	void _make_error(const String &p_error);

	void _scan_string();
	void _scan_number();
	void _scan_word();
	void _advance();

public:
	void set_code(const String &p_code);

	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual Token get_token(int p_offset = 0) const override;
	virtual StringName get_token_identifier(int p_offset = 0) const override;
	virtual KXFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual void get_token_position(int p_offset, int &r_line, int &r_column) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;

	KXTokenizerText() {}
	// The ring points into the object itself.
	KXTokenizerText(const KXTokenizerText &) = delete;
	KXTokenizerText &operator=(const KXTokenizerText &) = delete;
	virtual ~KXTokenizerText() override;
};

/* A compiled token file in memory: the pooled identifiers and constants, the
 * line map and one 32-bit word per token (kind in bits 0-7, payload in bits
 * 8-31). Loading checks every payload against its table, so the accessors'
 * own checks are only a second line. */
class KXTokenizerBuffer : public KXTokenizer {
public:
	enum {
		BYTECODE_VERSION = 11,
		TOKEN_BYTE_MASK = 0x80, // set on the first byte of a four-byte token
		TOKEN_BITS = 8,
		TOKEN_MASK = (1 << TOKEN_BITS) - 1,
		TOKEN_PAYLOAD_MAX = (1 << (32 - TOKEN_BITS)) - 1,
		LINE_BITS = 24,
		LINE_MASK = (1 << LINE_BITS) - 1,
	};
	/* Every byte of an identifier record is stored XOR this value. It is a
	 * constant of the file format: files written with one value cannot be
	 * read with another, so it never changes. */
	static const uint8_t IDENTIFIER_MASK = 0xA7;

private:
	struct LineEntry {
		uint32_t token; // index of the first token of the line
		uint32_t line_word; // line in bits 0-23, column in bits 24-31
	};

	Vector<StringName> identifiers;
	Vector<Variant> constants;
	Vector<LineEntry> line_map; // ascending token index, no index twice
	Vector<uint32_t> tokens;
	Variant nil_value;
	int64_t token = 0;
	mutable int line_hint = 0; // the entry _line_word found last

	/* The line word of the entry with the greatest index not above p_token. */
	uint32_t _line_word(int64_t p_token) const;
	void _clear();
	Error _load(const uint8_t *p_buffer, int p_len);
	void _sort_line_map();

public:
	Error set_code_buffer(const Vector<uint8_t> &p_buffer);
	Error set_code_buffer(const uint8_t *p_buffer, int p_len);
	static Vector<uint8_t> parse_code_string(const String &p_code);

	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual Token get_token(int p_offset = 0) const override;
	virtual StringName get_token_identifier(int p_offset = 0) const override;
	virtual KXFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual void get_token_position(int p_offset, int &r_line, int &r_column) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;

	KXTokenizerBuffer() {}
	virtual ~KXTokenizerBuffer() override {}
};

#endif // KX_TOKENIZER_H
