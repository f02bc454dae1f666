// The text form from untrusted text (configuration files, saved games, text
// from scripts): values and whole files of tags and settings lines, read from
// decoded text and from raw bytes as a file gives them. Nothing may crash or
// hang, and every value that reads must write back as text that reads again
// (or be refused for keys the text would write alike).
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "core/variant_parser.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/support/kept_values.h"

namespace {

/* Raw bytes as a file stream hands them out: one byte a call, 0 past the end
 * with the end reported from then on. */
struct StreamBytes : public VariantParser::Stream {
	const uint8_t *data = nullptr;
	size_t size = 0;
	size_t pos = 0;
	bool eof = false;

	virtual CharType get_char() override {
		if (pos < size)
			return data[pos++];
		eof = true;
		return 0;
	}
	virtual bool is_utf8() const override { return true; }
	virtual bool is_eof() const override { return eof; }
};

void check_value(const Variant &p_value) {
	String text;
	if (VariantWriter::write_to_string(p_value, text) != OK) {
		// Whatever was read has a text, but for a dictionary whose keys the
		// text would write alike (1.00000001 and 1.0, one float's digits).
		if (!kept_values::kept(kept_values::FORM_VAR2STR, p_value).refused)
			__builtin_trap();
		return;
	}
	VariantParser::StreamString ss;
	ss.text = text;
	Variant again;
	String message;
	int line = 0;
	if (VariantParser::parse(&ss, again, message, line, nullptr, VariantParser::ResourcePaths::outside()) != OK)
		__builtin_trap(); // and that text reads
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		return true;
	}();
	(void)ready;

	if (size == 0)
		return 0;
	uint8_t mode = data[0];
	data++;
	size--;

	StreamBytes bytes;
	bytes.data = data;
	bytes.size = size;
	VariantParser::StreamString ss;
	VariantParser::Stream *stream = &bytes;
	if (mode & 1) {
		ss.text.parse_utf8((const char *)data, (int)size);
		stream = &ss;
	}

	int line = 0;
	String message;
	Variant value;
	if (mode & 2) {
		if (VariantParser::parse(stream, value, message, line, nullptr, VariantParser::ResourcePaths::outside()) == OK)
			check_value(value);
	} else {
		// A whole file: every item until the end or the first failure. Each
		// call consumes input, so the item count is bounded by the size.
		for (size_t items = 0; items <= size + 1; items++) {
			VariantParser::Tag tag;
			String key;
			if (VariantParser::parse_tag_assign_eof(stream, line, message, tag, key, value, nullptr, VariantParser::ResourcePaths::outside(), mode & 4) != OK)
				break;
			if (!key.empty())
				check_value(value);
			if (items == size + 1)
				__builtin_trap(); // an item that read nothing
		}
	}
	return 0;
}
