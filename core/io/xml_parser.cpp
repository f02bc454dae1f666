/* XMLParser: the node rules. Every scan stops at a zero byte, which is the
 * document's end and, after the last byte, always there; a construct that
 * the end cuts short gives the node as far as it was read (an unclosed
 * comment or CDATA section an empty name) and leaves the position on the
 * zero byte, so the next read answers ERR_FILE_EOF. */
#include "core/io/xml_parser.h"

#include "core/object_type_db.h"
#include "core/os/file_access.h"

#include <cstring>

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so testing single bytes, here and
// in the scans for tags and quotes, cannot match inside a character.
static _FORCE_INLINE_ bool _is_white_space(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static _FORCE_INLINE_ String _decode(const char *p_from, const char *p_to) {
	return String::utf8(p_from, int(p_to - p_from));
}

/* The entity names are ASCII and their replacements single ASCII bytes, so
 * replacing them in the bytes before decoding gives what replacing them in
 * the decoded text would. */
String XMLParser::_replace_special_characters(const char *p_from, const char *p_to) const {
	const char *amp = (const char *)memchr(p_from, '&', p_to - p_from);
	if (!amp)
		return _decode(p_from, p_to);

	// An entity shrinks to one byte and everything else is copied one for one, so the input's
	// length is enough room.
	Vector<char> out;
	out.resize(int(p_to - p_from));
	char *dst = out.ptr();
	int n = 0;
	const char *old = p_from;
	// The shortest name, "lt;", needs three bytes after its "&", so an "&" in the last two bytes
	// cannot begin an entity and is copied with the tail.
	while (amp && amp < p_to - 2) {
		const char *after = amp + 1;
		int matched = -1;
		for (int i = 0; i < special_characters.size(); i++) {
			const String &entry = special_characters[i];
			// In an entry such as "<lt;" the first character is the replacement and the rest is
			// the name with its semicolon, here 3 long.
			int name_len = entry.length() - 1;
			if (p_to - after < name_len)
				continue;
			bool same = true;
			for (int k = 0; k < name_len && same; k++)
				same = after[k] == (char)entry[k + 1];
			if (same) {
				matched = i;
				break;
			}
		}

		memcpy(dst + n, old, amp - old);
		n += int(amp - old);
		if (matched >= 0) {
			dst[n++] = (char)special_characters[matched][0];
			// The scan resumes behind the name, so a replacement is not expanded again: "&amp;lt;"
			// becomes "&lt;", not "<".
			old = after + special_characters[matched].length() - 1;
		} else {
			// An unknown entity stays as written: the "&" goes out now, the bytes after it with
			// the next copy.
			dst[n++] = '&';
			old = after;
		}
		amp = (const char *)memchr(old, '&', p_to - old);
	}
	memcpy(dst + n, old, p_to - old);
	n += int(p_to - old);
	return String::utf8(dst, n);
}

void XMLParser::_parse_closing_xml_element() {
	node_type = NODE_ELEMENT_END;
	// skip_section returns at once when this is set, so an end tag must not inherit it from a
	// self-closed tag before it.
	node_empty = false;
	attributes.clear();

	++P;
	const char *begin = P;
	while (*P && *P != '>')
		++P;
	node_name = _decode(begin, P);
	if (*P)
		++P;
}

void XMLParser::_parse_unknown() {
	node_type = NODE_UNKNOWN;
	// P is on the "?", which stays in the name: "<?xml?>" gives "?xml?".
	const char *begin = P;
	while (*P && *P != '>')
		++P;
	node_name = _decode(begin, P);
	if (*P)
		++P;
}

void XMLParser::_parse_comment() {
	node_type = NODE_COMMENT;
	const char *bang = P;
	const char *p = bang + 1;
	// The opening "<" is the first level, so nested markup is taken whole: "<!DOCTYPE a [<!ENTITY
	// b "c">]>" ends at its last ">".
	int depth = 1;
	while (*p) {
		if (*p == '<') {
			++depth;
		} else if (*p == '>') {
			if (--depth == 0)
				break;
		}
		++p;
	}
	if (!*p) {
		node_name = String();
		P = (char *)p;
		return;
	}
	// From the third byte after the "!" to the third before the ">": the
	// "--" at both ends of "<!-- -->".
	const char *begin = bang + 3;
	const char *end = p - 2;
	// "<!--hi-->" gives "hi". In "<!>" begin lies behind end, and the test keeps a negative length
	// from _decode.
	node_name = begin < end ? _decode(begin, end) : String();
	P = (char *)p + 1;
}

void XMLParser::_parse_cdata() {
	node_type = NODE_CDATA;
	// The "<![CDATA[" is skipped unread, but not past the end of the data.
	const char *p = P - 1;
	// P is on the "!", so p starts one back, on the "<", and nine steps pass the whole opener.
	for (int i = 0; i < 9; i++) {
		if (!*p) {
			node_name = String();
			P = (char *)p;
			return;
		}
		++p;
	}
	const char *begin = p;
	// p[1] and p[2] are looked at only after a "]" in front of them, so the test cannot read
	// beyond the zero byte.
	while (*p && !(p[0] == ']' && p[1] == ']' && p[2] == '>'))
		++p;
	if (!*p) {
		node_name = String();
		P = (char *)p;
		return;
	}
	// Entities are not replaced here, unlike in text nodes and attribute values.
	node_name = _decode(begin, p);
	P = (char *)p + 3;
}

void XMLParser::_parse_opening_xml_element() {
	node_type = NODE_ELEMENT;
	node_empty = false;
	attributes.clear();

	const char *name_begin = P;
	while (*P && *P != '>' && !_is_white_space(*P))
		++P;
	const char *name_end = P;

	while (*P && *P != '>') {
		if (_is_white_space(*P)) {
			++P;
			continue;
		}
		if (*P == '/') {
			node_empty = true;
			++P;
			break;
		}

		const char *attr_name_begin = P;
		while (*P && !_is_white_space(*P) && *P != '=')
			++P;
		const char *attr_name_end = P;
		if (!*P)
			break;
		// Passes the "=" or white space that ended the name. The search for a quote skips whatever
		// else stands between, so b = "1" reads like b="1".
		++P;

		while (*P && *P != '"' && *P != '\'')
			++P;
		if (!*P)
			break;
		const char quote = *P;
		++P;
		const char *value_begin = P;
		// Only the kind of quote that opened the value closes it, so "it's > 1" is one value and
		// its ">" does not end the tag.
		while (*P && *P != quote)
			++P;
		if (!*P)
			break;

		Attribute *attr = attributes.push();
		// Without a slot the attribute is dropped, but P still moves past it and the rest of the
		// tag is parsed.
		if (attr) {
			attr->name = _decode(attr_name_begin, attr_name_end);
			attr->value = _replace_special_characters(value_begin, P);
		}
		++P;
	}

	// The name scan does not stop at "/", so "<br/>" arrives here as "br/" and loses its slash.
	// With a space, as in "<br />", the loop above has already seen it.
	if (name_end > name_begin && name_end[-1] == '/') {
		node_empty = true;
		--name_end;
	}
	node_name = _decode(name_begin, name_end);

	while (*P && *P != '>')
		++P;
	if (*P)
		++P;
}

bool XMLParser::_parse_current_node() {
	const char *start = P;
	// Taken before any white space is skipped, so seeking to this offset reads the same node
	// again.
	node_offset = uint64_t(P - data);

	// Up to the next "<": memchr and strnlen run far faster than a byte loop.
	const char *lt = (const char *)memchr(P, '<', (data + length) - P);
	const char *stop = lt ? lt : data + length;
	size_t to_zero = strnlen(P, stop - P);
	// A zero byte ahead of the "<" ends the document: in "ab", zero, "<c>" the "<" is 3 bytes on
	// but to_zero is 2. The previous node's type, name and attributes stay as they were.
	if (!lt || to_zero < size_t(lt - P)) {
		P += to_zero;
		return false; // text after the last tag is never reported
	}
	P = (char *)lt;

	if (P != start) {
		bool whitespace_only = true;
		// Only runs of one or two white space bytes are dropped: "\r\n" between tags vanishes,
		// while "\n\t\t" is reported as a text node.
		if (P - start <= 2) {
			for (const char *c = start; c < P; c++) {
				if (!_is_white_space(*c)) {
					whitespace_only = false;
					break;
				}
			}
		}
		if (P - start > 2 || !whitespace_only) {
			node_type = NODE_TEXT;
			node_name = _replace_special_characters(start, P);
			// P is left on the "<", so the next read begins with the tag.
			return true;
		}
	}

	++P;
	switch (*P) {
		case '/':
			_parse_closing_xml_element();
			break;
		case '?':
			_parse_unknown();
			break;
		case '!':
			// Whatever follows "<!" without a "[" is reported as NODE_COMMENT, a DOCTYPE included.
			if (P[1] == '[')
				_parse_cdata();
			else
				_parse_comment();
			break;
		default:
			_parse_opening_xml_element();
			break;
	}
	return true;
}

Error XMLParser::read() {
	// Adding 1 on the left, not subtracting it from length, keeps the test true at length 0, where
	// the unsigned subtraction would wrap.
	if (!data || uint64_t(P - data) + 1 >= length || !*P)
		return ERR_FILE_EOF;
	return _parse_current_node() ? OK : ERR_FILE_EOF;
}

Error XMLParser::seek(uint64_t p_pos) {
	ERR_FAIL_COND_V(!data, ERR_FILE_EOF);
	ERR_FAIL_COND_V(p_pos >= length, ERR_FILE_EOF);

	// The offset need not be a node's start: in "<a>b</a>", seeking to 1 reads the text "a>b".
	P = data + p_pos;
	return read();
}

void XMLParser::skip_section() {
	if (node_empty)
		return;

	// Counts the open elements, without comparing names. From "<a>" in "<a><b/><c></c></a>" it
	// goes 1, 1, 2, 1, 0, and "</a>" is left as the current node.
	int tagcount = 1;
	while (tagcount && read() == OK) {
		if (node_type == NODE_ELEMENT && !node_empty) {
			++tagcount;
		} else if (node_type == NODE_ELEMENT_END) {
			--tagcount;
		}
	}
}

/* ----------------------------------------------------------------- opening */

Error XMLParser::_set_document(const uint8_t *p_bytes, uint64_t p_length) {
	char *bytes = (char *)Memory::alloc_static(p_length + 1);
	ERR_FAIL_COND_V(!bytes, ERR_OUT_OF_MEMORY);
	memcpy(bytes, p_bytes, p_length);
	bytes[p_length] = 0;

	// The old document is released only once the copy exists, so a failed allocation leaves it
	// readable.
	close();
	data = bytes;
	length = p_length;
	P = data;
	return OK;
}

Error XMLParser::open(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err!=OK, err);
	FileAccessRef f(file);

	uint64_t file_length = f->get_len();
	ERR_FAIL_COND_V(file_length > MAX_DOCUMENT_LENGTH, ERR_OUT_OF_MEMORY);
	if (file_length < 1) {
		// What was held stays allocated but can no longer be read or sought.
		length = 0;
		// length has just been set to 0, so this always reports and returns.
		ERR_FAIL_COND_V(length<1, ERR_FILE_CORRUPT);
	}

	char *bytes = (char *)Memory::alloc_static(file_length + 1);
	ERR_FAIL_COND_V(!bytes, ERR_OUT_OF_MEMORY);
	// A file that shrank since its length was taken holds what was read.
	int read = f->get_buffer((uint8_t *)bytes, int(file_length));
	if (read <= 0) {
		Memory::free_static(bytes);
		ERR_FAIL_COND_V(read <= 0, ERR_FILE_CORRUPT);
	}
	bytes[read] = 0;

	// A failed allocation or read has returned by now with the old document and position
	// untouched.
	close();
	data = bytes;
	length = uint64_t(read);
	P = data;
	return OK;
}

Error XMLParser::open_buffer(const Vector<uint8_t> &p_buffer) {
	ERR_FAIL_COND_V(p_buffer.size()==0, ERR_INVALID_DATA);
	return _set_document(p_buffer.ptr(), uint64_t(p_buffer.size()));
}

// Frees the document only: the node queries go on answering for the last node read. The cleared
// pointers make a second call harmless.
void XMLParser::close() {
	if (data)
		Memory::free_static(data);
	data = nullptr;
	P = nullptr;
	length = 0;
}

/* ------------------------------------------------------------------ queries */

String XMLParser::get_node_name() const {
	// Text and names share node_name, and node_type decides which of the two getters may hand it
	// out.
	ERR_FAIL_COND_V(node_type == NODE_TEXT, "");
	return node_name;
}

String XMLParser::get_node_data() const {
	ERR_FAIL_COND_V(node_type != NODE_TEXT, "");
	return node_name;
}

String XMLParser::get_attribute_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].name;
}

String XMLParser::get_attribute_value(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].value;
}

bool XMLParser::has_attribute(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name)
			return true;
	}
	return false;
}

String XMLParser::get_attribute_value(const String &p_name) const {
	int idx = -1;
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name) {
			idx = i;
			break;
		}
	}
	ERR_FAIL_COND_V(idx<0, "");
	return attributes[idx].value;
}

// An attribute present with an empty value gives the same result as a missing one; has_attribute
// tells them apart.
String XMLParser::get_attribute_value_safe(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name)
			return attributes[i].value;
	}
	return "";
}

void XMLParser::_bind_methods() {
	ObjectTypeDB::bind_method("read", &XMLParser::read);
	ObjectTypeDB::bind_method("get_node_type", &XMLParser::get_node_type);
	ObjectTypeDB::bind_method("get_node_name", &XMLParser::get_node_name);
	ObjectTypeDB::bind_method("get_node_data", &XMLParser::get_node_data);
	ObjectTypeDB::bind_method("get_node_offset", &XMLParser::get_node_offset);
	ObjectTypeDB::bind_method("get_attribute_count", &XMLParser::get_attribute_count);
	ObjectTypeDB::bind_method("get_attribute_name", &XMLParser::get_attribute_name);
	// The cast picks one of the two overloads; the one taking a name is bound as
	// get_named_attribute_value.
	ObjectTypeDB::bind_method("get_attribute_value", (String(XMLParser::*)(int) const) & XMLParser::get_attribute_value);
	ObjectTypeDB::bind_method("has_attribute", &XMLParser::has_attribute);
	ObjectTypeDB::bind_method("get_named_attribute_value", (String(XMLParser::*)(const String &) const) & XMLParser::get_attribute_value);
	ObjectTypeDB::bind_method("get_named_attribute_value_safe", &XMLParser::get_attribute_value_safe);
	ObjectTypeDB::bind_method("is_empty", &XMLParser::is_empty);
	ObjectTypeDB::bind_method("get_current_line", &XMLParser::get_current_line);
	ObjectTypeDB::bind_method("skip_section", &XMLParser::skip_section);
	ObjectTypeDB::bind_method("seek", &XMLParser::seek);
	ObjectTypeDB::bind_method("open", &XMLParser::open);
	ObjectTypeDB::bind_method("open_buffer", &XMLParser::open_buffer);

	BIND_CONSTANT(NODE_NONE);
	BIND_CONSTANT(NODE_ELEMENT);
	BIND_CONSTANT(NODE_ELEMENT_END);
	BIND_CONSTANT(NODE_TEXT);
	BIND_CONSTANT(NODE_COMMENT);
	BIND_CONSTANT(NODE_CDATA);
	BIND_CONSTANT(NODE_UNKNOWN);
}

XMLParser::XMLParser() {
	// Each entry is the replacement character followed by the name as it stands after the "&";
	// _replace_special_characters relies on this layout.
	special_characters.push_back("&amp;");
	special_characters.push_back("<lt;");
	special_characters.push_back(">gt;");
	special_characters.push_back("\"quot;");
	special_characters.push_back("'apos;");
}

XMLParser::~XMLParser() {
	close();
}
