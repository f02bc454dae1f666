/* The XML resource loader, saver and dependency rewriter. The reader makes one
 * forward pass over the file's bytes, read ahead in blocks; the writer builds
 * its output in a block buffer and replaces the target through the atomic
 * save only once every byte is written. */
#include "core/io/resource_format_xml.h"

#include "core/io/math_layout.h"
#include "core/io/resource_format_rules.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/print_string.h"

#include <cstring>

namespace {

// Written by save() and by rename_dependencies(). _read_header() demands the tag ?xml with a
// version and with encoding exactly "UTF-8", so a change to this text has to keep both or no
// written file opens again.
const char *const XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// The engine version the writer records; a file of a newer major version is refused.
const int VERSION_MAJOR = 2;
// Recorded next to the major number, but open() compares the major one alone: with 2.2 here a file
// of 2.9 is still read and one of 3.0 is refused.
const int VERSION_MINOR = 2;
// Goes out as the version_name attribute only. open() takes the version from the version attribute
// and does not look at this one.
const char *const VERSION_FULL_NAME = "Tarvo Engine v2.2.alpha.custom_build";

/* The format names of the image formats, in Image::Format order; the two YUV
 * formats have none. */
const char *const IMAGE_FORMAT_NAMES[Image::FORMAT_MAX] = {
	"grayscale", "intensity", "grayscale_alpha", "rgb", "rgba", "indexed", "indexed_alpha",
	nullptr, nullptr,
	"bc1", "bc2", "bc3", "bc4", "bc5", "pvrtc2", "pvrtc2a", "pvrtc4", "pvrtc4a",
	"etc", "atc", "atcae", "atcai", "custom"
};

// An empty image does not count, whatever its format: it is written as an element without data or
// format name, so there is nothing about it that the form could not express.
bool _is_yuv(const Image &p_image) {
	return !p_image.empty() && (p_image.get_format() == Image::FORMAT_YUV_422 || p_image.get_format() == Image::FORMAT_YUV_444);
}

/* An attribute value as it is read: the engine's own escapes are undone,
 * anything else (an older file's bare "&") stays as it was. */
String _attribute_value(const uint8_t *p_bytes, int p_len) {
	// The bytes are decoded first and unescaped after, and the unescape runs only when a '&'
	// occurs among them. Most attributes hold none and skip that pass.
	String s;
	s.parse_utf8((const char *)p_bytes, p_len);
	for (int i = 0; i < p_len; i++) {
		if (p_bytes[i] == '&')
			return s.xml_unescape();
	}
	return s;
}

/* A string element's text: its quotes gone, the escapes undone, the writer's
 * "&#x00;" the character 0 (an XML reference to 0 is no character, so the
 * general unescape leaves it as it stands). */
String _string_text(const String &p_data) {
	String quoted = p_data.strip_edges().replace("\"", "");
	if (quoted.find("&#x00;") == -1)
		return quoted.xml_unescape();
	// The split comes before the unescape on purpose. A text that really holds the six characters
	// "&#x00;" is stored as "&amp;#x00;", which the split does not match and the unescape then
	// restores; unescaping first would turn it into a zero character. The data a&#x00;b gives the
	// parts "a" and "b", joined as three characters with 0 in the middle.
	Vector<String> parts = quoted.split("&#x00;");
	String text;
	for (int i = 0; i < parts.size(); i++) {
		if (i)
			text += (CharType)0;
		text += parts[i].xml_unescape();
	}
	return text;
}

// Takes digits of either case, though the writer uses capitals. The -1 for any other byte is left
// to the caller to interpret: _parse_image() passes over such a byte, the raw_array reader takes
// it as the digit 0.
int _hex_value(uint8_t p_c) {
	if (p_c >= '0' && p_c <= '9')
		return p_c - '0';
	if (p_c >= 'A' && p_c <= 'F')
		return p_c - 'A' + 10;
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	return -1;
}

} // namespace

/* ================================================================ loading */

ResourceInteractiveLoaderXML::ResourceInteractiveLoaderXML()
    : restricted(is_restricted()) {
}

// The loader owns both the file handed to open(), recognize() or the other entry points and the
// read block. A caller that passed its FileAccess in must not delete it again.
ResourceInteractiveLoaderXML::~ResourceInteractiveLoaderXML() {
	_close();
	if (rbuf)
		Memory::free_static(rbuf);
}

// May be called at any time and more than once, since f is cleared after the delete. The read
// block is left alone, so _reset() can use it for the next file.
void ResourceInteractiveLoaderXML::_close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

void ResourceInteractiveLoaderXML::_reset(FileAccess *p_f) {
	_close();
	f = p_f;
	error = OK;
	lines = 1;
	tag_stack.clear();
	if (!rbuf)
		rbuf = (uint8_t *)Memory::alloc_static(READ_BLOCK);
	rpos = 0;
	rlen = 0;
	// Reading starts where the file stands, not necessarily at its first byte. From here on rbase
	// is the file offset of the block's first byte and rpos the offset within the block.
	rbase = f ? f->get_pos() : 0;
	file_len = f ? f->get_len() : 0;
	// Keeps file_len - rbase from going below zero, which matters because the sizes are compared
	// without a sign when a count is checked against the bytes left.
	if (file_len < rbase)
		file_len = rbase;
	eof = false;
}

// Moves rbase past the block just used before reading the next one, so that rbase + rpos stays the
// position in the file. With 10000 bytes and blocks of 4096, rbase goes 0, 4096, 8192, and then
// 10000, where the length check ends the reading without another call to the file.
bool ResourceInteractiveLoaderXML::_refill() {
	rbase += rlen;
	rpos = 0;
	rlen = 0;
	if (!f || !rbuf || rbase >= file_len)
		return false;
	int got = f->get_buffer(rbuf, READ_BLOCK);
	rlen = got > 0 ? got : 0;
	return rlen > 0;
}

// Skips text up to the next '<' and reads one tag. An opening tag is pushed on tag_stack and
// returned; the pointer leads into the stack, so it dies when the element is closed by
// parse_property_data(), goto_end_of_tag(), close_tag() or a later closing tag. A closing tag pops
// its entry and gives null with r_exit true. Null with r_exit false means the end of the file or a
// mismatch. r_order, when given, receives the attribute names as the file orders them, which args
// does not keep.
ResourceInteractiveLoaderXML::Tag *ResourceInteractiveLoaderXML::parse_tag(bool *r_exit, bool p_printerr, List<String> *r_order) {
	if (r_exit)
		*r_exit = false;

	uint8_t c;
	do {
		c = get_char();
		if (eof)
			return nullptr;
	} while (c != '<');

	Tag tag;
	bool closing = false;
	bool complete = false;
	// Tag names are gathered in pieces of up to 64 characters so that a usual name costs one
	// String. A name of 70 characters is flushed once at 64 and once more with the remaining 6
	// after the loop.
	CharType name_chars[64];
	int name_len = 0;
	auto flush_name = [&]() {
		if (name_len) {
			tag.name += String(name_chars, name_len);
			name_len = 0;
		}
	};
	// Both places have to be asked: the characters of a long name are partly in tag.name already
	// and partly still in the buffer.
	auto name_empty = [&]() { return name_len == 0 && tag.name.empty(); };
	while (true) {
		c = get_char();
		if (eof)
			return nullptr;
		if (c <= 32 && !name_empty() && !closing)
			break;
		if (c == '>') {
			complete = true;
			break;
		}
		if (c == '/') {
			closing = true;
			continue;
		}
		if (name_len == 64)
			flush_name();
		name_chars[name_len++] = c;
	}
	flush_name();

	if (closing) {
		ERR_FAIL_COND_LIMITED_TEXT_V(!tag_stack.size(), "!tag_stack.size()", p_printerr, NULL);
		// A closing tag must match the element opened last. Whoever reads an element by hand
		// therefore has to erase its stack entry, or the parent's closing tag would be compared
		// with the wrong name here.
		ERR_FAIL_COND_LIMITED_TEXT_V(tag_stack.back()->get().name != tag.name, "tag_stack.back()->get().name!=tag.name", p_printerr, NULL);
		if (!complete) {
			while (get_char() != '>') {
				if (eof)
					return nullptr;
			}
		}
		if (r_exit)
			*r_exit = true;
		tag_stack.erase(tag_stack.back());
		return nullptr;
	}

	if (!complete) {
		String name;
		int value_len = 0;
		bool reading_value = false;
		// Keeps one finished attribute. A name that occurs twice in a tag ends with its later
		// value in args, while r_order lists it twice.
		auto store = [&]() {
			String value = _attribute_value(byte_buf.ptr(), value_len);
			tag.args[name] = value;
			if (r_order)
				r_order->push_back(name);
		};
		// byte_buf is a member reused for attribute after attribute and for element text; it grows
		// from 64 by doubling and is not shrunk, so long files settle into a buffer that fits.
		auto push_value = [&](uint8_t p_c) {
			if (value_len == byte_buf.size())
				byte_buf.resize(value_len < 64 ? 64 : value_len * 2);
			byte_buf.ptr()[value_len++] = p_c;
		};
		while (true) {
			c = get_char();
			if (eof)
				return nullptr;
			if (c == '>') {
				if (value_len)
					store();
				break;
			}
			// One test serves as the end of a name and as the end of a value. For len="3" the '='
			// switches to the value, the first quote finds the value still empty and is passed
			// over, 3 is collected, and the second quote stores it. An '=' inside a value would
			// end it as well, which is why escape_attribute() writes that character as a
			// reference. Blanks count as separators only outside a value.
			if (c == '=' || c == '"' || c == '\'' || (!reading_value && c <= 32)) {
				if (!reading_value && !name.empty()) {
					reading_value = true;
				} else if (reading_value && value_len) {
					store();
					name = String();
					value_len = 0;
					reading_value = false;
				}
				continue;
			}
			if (reading_value) {
				push_value(c);
			} else {
				CharType ch = c;
				name += String(&ch, 1);
			}
		}
	}

	tag_stack.push_back(tag);
	return &tag_stack.back()->get();
}

// Skips the rest of an element whose opening tag parse_tag() has read, children included, without
// storing anything. The children do not reach tag_stack, so a single entry is erased at the end.
Error ResourceInteractiveLoaderXML::close_tag(const String &p_name) {
	(void)p_name; // the element closed is the one opened last
	// Counts nesting from inside the element: a child's opening tag gives +1, its closing tag
	// brings it back to 0, and the element's own closing tag gives -1, which ends the skip at the
	// following '>'. With <a></a> inside, the level goes 1, 0, -1.
	int level = 0;
	bool inside_tag = false;
	while (true) {
		ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
		uint8_t c = get_char();
		if (c == '<') {
			ERR_FAIL_COND_V(inside_tag, ERR_FILE_CORRUPT);
			inside_tag = true;
			c = get_char();
			if (c == '/')
				level--;
			else
				level++;
		} else if (c == '>') {
			ERR_FAIL_COND_V(!inside_tag, ERR_FILE_CORRUPT);
			if (level == -1) {
				if (tag_stack.size())
					tag_stack.erase(tag_stack.back());
				return OK;
			}
			inside_tag = false;
		}
	}
}

// Reads through the next '>' and drops the innermost open element. It suits an element without
// children, whether or not the '<' of its closing tag has been read: "/int_array>" and "
// </int_array>" both end at the same place.
Error ResourceInteractiveLoaderXML::goto_end_of_tag() {
	uint8_t c;
	while (true) {
		c = get_char();
		ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
		if (c == '>')
			break;
	}
	if (tag_stack.size())
		tag_stack.erase(tag_stack.back());
	return OK;
}

// Returns the element's text and consumes its closing tag, whose name is not compared with the
// opening one. After this call the Tag that parse_tag() returned is gone. The text is still
// escaped: entities are undone by _string_text() for those types that need it.
Error ResourceInteractiveLoaderXML::parse_property_data(String &r_data) {
	int len = 0;
	while (true) {
		uint8_t c = get_char();
		ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
		if (c == '<')
			break;
		// The file gives no length for the text, so the buffer doubles as bytes come in. A failed
		// growth ends the read, since the next write would fall outside the buffer.
		if (len == byte_buf.size() && byte_buf.resize(len < 64 ? 64 : len * 2) != OK)
			return ERR_OUT_OF_MEMORY;
		byte_buf.ptr()[len++] = c;
	}
	while (true) {
		uint8_t c = get_char();
		ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
		if (c == '>')
			break;
	}
	// Characters of code 32 or less are stripped from both ends (as bytes:
	// none of them is part of a longer UTF-8 sequence).
	const uint8_t *b = byte_buf.ptr();
	// A string's own blanks survive this stripping because the writer puts quotes around it: the
	// quotes are the outermost characters, and they are removed only later, in _string_text().
	int from = 0;
	while (from < len && b[from] <= 32)
		from++;
	while (len > from && b[len - 1] <= 32)
		len--;
	r_data = String();
	if (len > from)
		r_data.parse_utf8((const char *)b + from, len - from);
	if (tag_stack.size())
		tag_stack.erase(tag_stack.back());
	return OK;
}

// Reads one element into num_buf as zero-terminated text, r_len bytes long. Commas, blanks and
// bytes from 128 up separate elements, and runs of them count as one. From "1, 2 <" the first call
// gives "1", the second "2", the third a length of 0 with r_end true. The '<' is consumed then, so
// the caller must go on with goto_end_of_tag().
Error ResourceInteractiveLoaderXML::_parse_array_element(int &r_len, bool &r_end) {
	r_len = 0;
	r_end = false;
	bool quoted = false;
	bool found = false;
	if (num_buf.size() < 32)
		num_buf.resize(32);
	char *buf = num_buf.ptr();
	int cap = num_buf.size();
	while (true) {
		uint8_t c = get_char();
		if (c == 0) // also the end of the file
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		if (c == '"') {
			quoted = !quoted;
			continue;
		}
		if (c == '<') {
			r_end = true;
			break;
		}
		if (!quoted && (c == ',' || c <= 32 || c >= 128)) {
			if (found)
				break;
			continue;
		}
		if (r_len >= MAX_ELEMENT_BYTES) {
			// No number is this long: the element is not one.
			ERR_PRINT("An element of a packed array is longer than 512 bytes.");
			return ERR_FILE_CORRUPT;
		}
		// One byte is kept free for the terminating zero. Growing may move the buffer, hence the
		// pointer and the capacity are taken again after it.
		if (r_len + 1 >= cap) {
			if (num_buf.resize(cap * 2) != OK)
				return ERR_OUT_OF_MEMORY;
			buf = num_buf.ptr();
			cap = num_buf.size();
		}
		buf[r_len++] = (char)c;
		found = true;
	}
	buf[r_len] = 0;
	return OK;
}

// A path without a scheme is relative to the folder of the file being read. The remaps are looked
// up by the full path, so this step has to come first; they are filled when rename_dependencies()
// loads an older file to save it again.
String ResourceInteractiveLoaderXML::_resolve_path(const String &p_path) const {
	String path = p_path;
	if (path.find("://") == -1 && path.is_rel_path())
		path = resource_format::localized(local_path.get_base_dir().plus_file(path));
	if (remaps.has(path))
		path = remaps[path];
	return path;
}

/* A referenced resource. Restricted loads follow no reference out of the
 * project and keep no script. */
RES ResourceInteractiveLoaderXML::_load(const String &p_path, const String &p_type, const String &p_warning) {
	const bool internal = p_path.begins_with(local_path + "::");
	if (restricted) {
		if (!internal && !ResourceLoader::is_reference_path_allowed_restricted(local_path, p_path))
			return RES();
		if (p_type != "" && !ResourceLoader::is_reference_allowed_restricted(p_type, local_path, p_path))
			return RES();
	}
	// A built-in resource was read by an earlier element, or not (yet): no
	// file holds it.
	RES res = internal ? RES(ResourceCache::get(p_path)) : ResourceLoader::load(p_path, p_type);
	if (res.is_null()) {
		if (p_warning != "")
			WARN_PRINT(p_warning + p_path);
		return res;
	}
	// The type is tested a second time on the resource that came back. The test before the load
	// knew only the type the file declares, which may be absent or differ from the real one.
	if (restricted && !ResourceLoader::is_reference_allowed_restricted(res->get_type(), local_path, p_path))
		return RES();
	return res;
}

// Takes the description of a cycle, empty for none, and returns whether the load was refused. The
// refusal is kept in error, so callers simply return that member and later polls give it again.
bool ResourceInteractiveLoaderXML::_refuse_cycle(const String &p_cycle) {
	if (p_cycle.empty())
		return false;
	error = ERR_FILE_CORRUPT;
	ERR_PRINT("\"" + local_path + "\" is refused, as a resource may not hold itself. " + p_cycle + ".");
	return true;
}

// On false the refusal is already recorded through _refuse_number(), and callers return the member
// error. p_what opens the message and the parser's reason completes it, as in "The external
// resource index 5.9 is not a whole number".
bool ResourceInteractiveLoaderXML::_stored_int(const String &p_text, const String &p_what, int &r_value) {
	const char *why = nullptr;
	if (resource_format::parse_stored_int(p_text, r_value, &why))
		return true;
	_refuse_number(p_what + " " + why);
	return false;
}

bool ResourceInteractiveLoaderXML::_local_id(const String &p_path, int &r_id) {
	return _stored_int(p_path.substr(8, p_path.length()), "The id of \"" + p_path + "\"", r_id);
}

// Reads a reference held by a value, in one of two ways: by path, or by the index of an earlier
// ext_resource. An element with neither leaves r_v nil, which is how a null resource comes back. A
// resource that cannot be loaded gives null and no error, whereas a malformed or unknown number
// refuses the whole file.
Error ResourceInteractiveLoaderXML::_parse_resource_element(Variant &r_v, Tag *p_tag) {
	if (p_tag->args.has("path")) {
		String path = p_tag->args["path"];
		String hint = p_tag->args.has("resource_type") ? p_tag->args["resource_type"] : String();
		bool internal = path.begins_with("local://");
		int id = 0;
		if (internal && !_local_id(path, id))
			return error;
		// A built-in resource goes by its number, however the file spells it.
		if (internal)
			path = local_path + "::" + itos(id);
		else
			path = _resolve_path(path);
		if (remaps.has(path))
			path = remaps[path];
		RES res = _load(path, hint, "Couldn't load resource: ");
		if (internal && res.is_null() && !unread_ids.has(id))
			unread_ids[id] = lines; // ahead, or nowhere in the file: told apart at its end
		// Recorded only while a resource with an id is being read. Nothing can refer by id to the
		// main resource, so its references cannot be part of a cycle of ids.
		if (internal && reading_has_id)
			file_references.refer(reading_id, id, res.is_valid());
		r_v = res.get_ref_ptr();
	} else if (p_tag->args.has("external")) {
		int index;
		if (!_stored_int(p_tag->args["external"], "The external resource index " + p_tag->args["external"], index))
			return error;
		// The ext_resource elements have to precede the values that use them, as the index is
		// looked up in what poll() has gathered so far.
		Map<int, ExtResource>::Element *E = ext_resources.find(index);
		if (!E)
			return _refuse_number("The external resource index " + itos(index) + " names no ext_resource of the file");
		// Gives a null resource without a second attempt and without a warning: poll() already
		// decided that this reference is not followed.
		if (E->get().dropped) {
			r_v = RES().get_ref_ptr();
		} else {
			RES res = _load(E->get().path, E->get().type, "Couldn't load externalresource: ");
			r_v = res.get_ref_ptr();
		}
	}
	// The element has no content to read, so everything up to the next '>' is its closing tag.
	// p_tag is invalid from here on.
	Error err = goto_end_of_tag();
	ERR_FAIL_COND_V(err, err);
	return OK;
}

// Reads the attributes, checks that they describe an image of a size the file can still supply,
// and then reads two hexadecimal digits for each byte. The paths that give an empty image still
// call parse_property_data(), because the closing tag has to be consumed before the next element
// is read.
Error ResourceInteractiveLoaderXML::_parse_image(Variant &r_v, Tag *p_tag) {
	// The writer gives an empty image a name and no other attribute, so a missing encoding means
	// empty and not damaged.
	if (!p_tag->args.has("encoding")) {
		r_v = Image();
		String data;
		return parse_property_data(data);
	}
	ERR_FAIL_COND_V(!p_tag->args.has("width"), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(!p_tag->args.has("height"), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(!p_tag->args.has("format"), ERR_FILE_CORRUPT);
	if (p_tag->args["encoding"] != "raw")
		ERR_FAIL_V(ERR_FILE_CORRUPT);

	int width = p_tag->args["width"].to_int();
	int height = p_tag->args["height"].to_int();
	int mipmaps = p_tag->args.has("mipmaps") ? p_tag->args["mipmaps"].to_int() : 0;
	int custom_size = p_tag->args.has("custom_size") ? p_tag->args["custom_size"].to_int() : 0;
	String format_name = p_tag->args["format"];
	int format = -1;
	for (int i = 0; i < Image::FORMAT_MAX; i++) {
		// The null entries are skipped before the comparison. They stand for the two formats that
		// have no name, and no text can select those.
		if (IMAGE_FORMAT_NAMES[i] && format_name == IMAGE_FORMAT_NAMES[i]) {
			format = i;
			break;
		}
	}
	if (format < 0)
		ERR_FAIL_V(ERR_FILE_CORRUPT);

	if (width == 0 && height == 0) {
		r_v = Image();
		String data;
		return parse_property_data(data);
	}
	// Only an image the Image class itself would build, and only as many
	// bytes as the file can still hold as digits.
	Image::Format fmt = Image::Format(format);
	bool fits = width >= 1 && width <= Image::MAX_WIDTH && height >= 1 && height <= Image::MAX_HEIGHT && mipmaps >= 0 &&
	        mipmaps <= Image::get_image_max_mipmaps(width, height) && custom_size >= 0;
	if (!fits) {
		ERR_PRINT("The image's size, levels or format do not make an image.");
		return ERR_FILE_CORRUPT;
	}
	// The bytes of a custom image do not follow from its width and height, so their number is
	// taken from custom_size, which the writer adds for that format alone.
	int datasize = fmt == Image::FORMAT_CUSTOM ? custom_size : Image::get_image_data_size(width, height, fmt, mipmaps);
	if (datasize == 0) {
		r_v = Image();
		String data;
		return parse_property_data(data);
	}
	// Two digits make a byte, so a 100-byte image needs at least 200 bytes of file. The product is
	// made in 64 bits, as doubling an int above about a thousand million would overflow. The test
	// stands before the resize, so a short file cannot ask for a huge buffer.
	if ((uint64_t)datasize * 2 > _left()) {
		ERR_PRINT("The image's data is larger than what is left of the file.");
		return ERR_FILE_CORRUPT;
	}

	DVector<uint8_t> pixels;
	if (pixels.resize(datasize) != OK)
		return ERR_OUT_OF_MEMORY;
	{
		DVector<uint8_t>::Write w = pixels.write();
		uint8_t *dst = w.ptr();
		int idx = 0;
		int high = -1;
		// Bytes that are no digits, such as line breaks, are passed over. "4F" first sets high to
		// 4, then stores (4 << 4) | 15, which is 79. A '<' before the last byte means that data is
		// missing.
		while (idx < datasize) {
			uint8_t c = get_char();
			ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
			ERR_FAIL_COND_TEXT_V(c == '<', "c=='<'", ERR_FILE_CORRUPT);
			int v = _hex_value(c);
			if (v < 0)
				continue;
			if (high < 0) {
				high = v;
			} else {
				dst[idx++] = (uint8_t)((high << 4) | v);
				high = -1;
			}
		}
	}
	// Made only after the block above has ended, so the write access to pixels is released before
	// the image takes them.
	Image img(width, height, mipmaps, fmt, pixels);
	if (img.empty()) {
		ERR_PRINT("The image's data does not make an image.");
		return ERR_FILE_CORRUPT;
	}
	r_v = img;
	String rest;
	Error err = parse_property_data(rest);
	ERR_FAIL_COND_V(err, err);
	return OK;
}

namespace {

/* The element count of a packed array or array tag, checked against the
 * bytes left: every entry of a written file takes at least p_min bytes. */
bool _bounded_len(const String &p_value, uint64_t p_left, int p_min, int &r_len) {
	// The count is read in 64 bits and bounded before anything is allocated. A string_array
	// claiming 1000000 elements needs at least 5000000 bytes after its tag, so in a file of 300
	// bytes it is refused here. The limit to INT32_MAX makes the narrowing below exact.
	int64_t len = p_value.to_int64();
	if (len < 0 || len > INT32_MAX || (uint64_t)len * (uint64_t)p_min > p_left)
		return false;
	r_len = (int)len;
	return true;
}

// Fills every entry with T(), so entries the text does not supply have a definite value. An
// int_array with len 4 and the text "1, 2" comes out as 1, 2, 0, 0.
template <class T>
bool _sized(DVector<T> &r_arr, int p_len) {
	if (r_arr.resize(p_len) != OK)
		return false;
	if (p_len) {
		typename DVector<T>::Write w = r_arr.write();
		for (int i = 0; i < p_len; i++)
			w[i] = T();
	}
	return true;
}

} // namespace

// Declares len in the block it is used in and returns from the function on failure, so it belongs
// at the start of a branch, once per block. It reads the tag's attributes and must come before the
// element is closed. m_min is the fewest bytes an element can take: 5 for a pair of tags, 2 for
// the digits of a byte, 1 for a number, and one per component for vectors and colors.
#define XML_NEED_LEN(m_min)                                                                 \
	ERR_FAIL_COND_V(!tag->args.has("len"), ERR_FILE_CORRUPT);                               \
	int len = 0;                                                                            \
	if (!_bounded_len(tag->args["len"], _left(), m_min, len)) {                             \
		ERR_PRINT("The element count \"" + tag->args["len"] + "\" does not fit the file."); \
		return ERR_FILE_CORRUPT;                                                            \
	}

/* The elements of an array or string array, up to its closing tag: exactly
 * p_len of them, each stored in turn; an element past the count is reported
 * and skipped, fewer than the count means the file is cut or damaged. */
template <class T>
Error ResourceInteractiveLoaderXML::_parse_list(T &r_list, int p_len, int p_depth) {
	int idx = 0;
	while (true) {
		String tagname;
		Variant v;
		Error err = parse_property(v, tagname, p_depth + 1);
		// The list's own closing tag ends the loop. parse_tag() has consumed it and popped its
		// entry by then, so callers do not close the element again.
		if (err == ERR_FILE_EOF)
			break;
		ERR_FAIL_COND_TEXT_V(err && idx != p_len, "idx!=len", err);
		ERR_FAIL_COND_TEXT_V(err, "err!=ERR_FILE_EOF", err);
		ERR_CONTINUE_TEXT(idx < 0 || idx >= p_len, "idx <0 || idx >=len");
		r_list.set(idx++, v);
	}
	ERR_FAIL_COND_TEXT_RETURNED_V(idx != p_len, "idx!=len", "err", ERR_FILE_CORRUPT);
	return OK;
}

// Reads one element and, for containers, calls itself for what they hold. On OK the closing tag
// has been consumed as well. ERR_FILE_EOF means that the enclosing element's closing tag came
// instead of a value; loops use it as their normal end. Any other error ends the load, since the
// position in the file is then unknown.
Error ResourceInteractiveLoaderXML::parse_property(Variant &r_v, String &r_name, int p_depth) {
	bool exit;
	Tag *tag = parse_tag(&exit);
	if (!tag) {
		if (exit)
			return ERR_FILE_EOF;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	r_v = Variant();
	r_name = String();

	// Both are copied out of the tag here because the branches below close the element, after
	// which tag no longer points to anything.
	String type = tag->name;
	String name = tag->args.has("name") ? tag->args["name"] : String();
	ERR_FAIL_COND_V(type=="", ERR_FILE_CORRUPT);
	// A property's depth counts from the values it holds (a meta's, a
	// scene's): the containers the form lays around them are not theirs.
	if (p_depth == 0 && !name.empty())
		p_depth = -resource_format::held_wrapping(name);

	// A string array's elements hold no more elements: it nests no deeper.
	if (type == "dictionary" || type == "array") {
		// The outermost container of a property stands at depth 0, so the 128th one down is at 127
		// and is read, and the next is refused. This also bounds the recursion. A "_bundled"
		// property starts at -3, which leaves its three wrapping containers uncounted.
		// write_property() applies the same test.
		if (p_depth >= MAX_NESTING_DEPTH) {
			ERR_PRINT("Values nest deeper than the engine allows (more than 128).");
			return ERR_FILE_CORRUPT;
		}
	}

	if (type == "dictionary") {
		bool shared = tag->args.has("shared") && (tag->args["shared"] == "true" || tag->args["shared"] == "1");
		Dictionary d(shared);
		// Keys and values are elements in turn, without a count. The closing tag is a proper end
		// only where a key is expected.
		while (true) {
			Error err;
			String tagname;
			Variant key;
			err = parse_property(key, tagname, p_depth + 1);
			ERR_FAIL_COND_TEXT_V(err && err != ERR_FILE_EOF, "err && err!=ERR_FILE_EOF", err);
			if (err)
				break;
			Variant value;
			err = parse_property(value, tagname, p_depth + 1);
			// The dictionary's own closing tag in place of a value: the
			// element is cut, not the resource complete.
			ERR_FAIL_COND_TEXT_RETURNED_V(err, "err", "err", err == ERR_FILE_EOF ? ERR_FILE_CORRUPT : err);
			// A key that occurs twice keeps the later value. The saver's walk uses the key form
			// set in save() to refuse keys that would come back alike.
			d[key] = value;
		}
		r_v = d;
	} else if (type == "array") {
		// Each element takes at least an empty tag pair.
		XML_NEED_LEN(5);
		bool shared = tag->args.has("shared") && (tag->args["shared"] == "true" || tag->args["shared"] == "1");
		Array array(shared);
		// Sized in advance so that _parse_list() can store by index; the count was held against
		// the bytes left just above.
		if (array.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		Error err = _parse_list(array, len, p_depth);
		if (err)
			return err;
		r_v = array;
	} else if (type == "string_array") {
		XML_NEED_LEN(5);
		DVector<String> array;
		if (!_sized(array, len))
			return ERR_OUT_OF_MEMORY;
		Error err = _parse_list(array, len, p_depth);
		if (err)
			return err;
		r_v = array;
	} else if (type == "resource") {
		Error err = _parse_resource_element(r_v, tag);
		if (err)
			return err;
	} else if (type == "image") {
		Error err = _parse_image(r_v, tag);
		if (err)
			return err;
	} else if (type == "raw_array") {
		XML_NEED_LEN(2);
		DVector<uint8_t> bytes;
		if (bytes.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		if (len) {
			DVector<uint8_t>::Write w = bytes.write();
			uint8_t *dst = w.ptr();
			int idx = 0;
			int high = -1;
			// Two digits per byte with blanks allowed between them, the first digit being the high
			// half. The loop stops at the count, and parse_property_data() then takes whatever
			// stands before the closing tag, along with the tag.
			while (idx < len) {
				uint8_t c = get_char();
				ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
				if (c <= 32)
					continue;
				int v = _hex_value(c);
				if (v < 0)
					v = 0;
				if (high < 0) {
					high = v;
				} else {
					dst[idx++] = (uint8_t)((high << 4) | v);
					high = -1;
				}
			}
		}
		String rest;
		Error err = parse_property_data(rest);
		ERR_FAIL_COND_V(err, err);
		r_v = bytes;
	} else if (type == "int_array" || type == "real_array") {
		XML_NEED_LEN(1);
		bool ints = type == "int_array";
		DVector<int> iarr;
		DVector<real_t> rarr;
		if (ints ? !_sized(iarr, len) : !_sized(rarr, len))
			return ERR_OUT_OF_MEMORY;
		if (len > 0) {
			DVector<int>::Write iw;
			DVector<real_t>::Write rw;
			if (ints)
				iw = iarr.write();
			else
				rw = rarr.write();
			int idx = 0;
			// Ends at the count or at the '<', whichever comes first. When '<' is met with no
			// digits before it, one 0 is stored and the loop leaves; the entries after it keep the
			// 0 that _sized() gave them. Fewer numbers than len are thus accepted here, unlike in
			// the vector arrays.
			while (idx < len) {
				int n;
				bool end;
				Error err = _parse_array_element(n, end);
				ERR_FAIL_COND_TEXT_RETURNED_V(err, "err", "err", ERR_FILE_CORRUPT);
				const char *num = num_buf.ptr();
				if (ints)
					iw[idx++] = n ? String::to_int(num, n) : 0;
				else
					rw[idx++] = n ? (real_t)resource_format::parse_stored_real(num) : 0;
				if (end)
					break;
			}
		}
		// Works in both cases: if the loop ended at the count, " </int_array>" is still ahead, and
		// if it ended at '<', only "/int_array>" is.
		Error err = goto_end_of_tag();
		ERR_FAIL_COND_V(err, err);
		if (ints)
			r_v = iarr;
		else
			r_v = rarr;
	} else if (type == "vector2_array" || type == "vector3_array") {
		bool v3 = type == "vector3_array";
		int comps = v3 ? 3 : 2;
		XML_NEED_LEN(comps);
		DVector<Vector2> a2;
		DVector<Vector3> a3;
		if (v3 ? !_sized(a3, len) : !_sized(a2, len))
			return ERR_OUT_OF_MEMORY;
		if (len > 0) {
			DVector<Vector2>::Write w2;
			DVector<Vector3>::Write w3;
			if (v3)
				w3 = a3.write();
			else
				w2 = a2.write();
			int idx = 0;
			int sub = 0;
			real_t c[3] = { 0, 0, 0 };
			while (idx < len) {
				int n;
				bool end;
				Error err = _parse_array_element(n, end);
				ERR_FAIL_COND_TEXT_RETURNED_V(err, "err", "err", ERR_FILE_CORRUPT);
				// A length of 0 occurs only when the '<' came first, so it is no component and
				// must not be counted. For a vector2_array of len 2, "1, 2, 3, 4" fills (1, 2)
				// when sub reaches 2 and then (3, 4).
				if (n) {
					c[sub++] = (real_t)resource_format::parse_stored_real(num_buf.ptr());
					if (sub == comps) {
						if (v3)
							w3[idx] = Vector3(c[0], c[1], c[2]);
						else
							w2[idx] = Vector2(c[0], c[1]);
						idx++;
						sub = 0;
					}
				}
				if (end) {
					// The closing tag before the last vector refuses the file. The test comes
					// after the component is stored, because the last number may stand directly
					// against the '<'.
					ERR_FAIL_COND_SQUEEZED_V(idx < len, ERR_FILE_CORRUPT);
					break;
				}
			}
		}
		Error err = goto_end_of_tag();
		ERR_FAIL_COND_V(err, err);
		if (v3)
			r_v = a3;
		else
			r_v = a2;
	} else if (type == "color_array") {
		XML_NEED_LEN(4);
		DVector<Color> colors;
		if (!_sized(colors, len))
			return ERR_OUT_OF_MEMORY;
		// Tells whether the loop itself consumed the closing tag. If it did, parse_property_data()
		// must not run, or it would swallow the following element.
		bool closed = false;
		if (len > 0) {
			DVector<Color>::Write w = colors.write();
			int idx = 0;
			int sub = 0;
			float comp[4] = { 0, 0, 0, 0 };
			int n = 0;
			if (num_buf.size() < 32)
				num_buf.resize(32);
			while (idx < len) {
				uint8_t c = get_char();
				ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
				// A separator ends the number gathered so far, and that number is stored before
				// '<' is looked at, so "1,1,1,1<" still completes its color. Four components make
				// an entry. Colors the text leaves out stay as _sized() made them.
				if (c <= 32 || c == ',' || c == '<') {
					if (n) {
						num_buf.ptr()[n] = 0;
						comp[sub++] = (float)resource_format::parse_stored_real(num_buf.ptr());
						n = 0;
						if (sub == 4) {
							w[idx++] = Color(comp[0], comp[1], comp[2], comp[3]);
							sub = 0;
						}
					}
					if (c == '<') {
						// The closing tag, consumed here.
						while (true) {
							uint8_t e = get_char();
							ERR_FAIL_COND_TEXT_V(eof, "f->eof_reached()", ERR_FILE_CORRUPT);
							if (e == '>')
								break;
						}
						if (tag_stack.size())
							tag_stack.erase(tag_stack.back());
						closed = true;
						break;
					}
					continue;
				}
				if (n >= MAX_ELEMENT_BYTES) {
					ERR_PRINT("An element of a packed array is longer than 512 bytes.");
					return ERR_FILE_CORRUPT;
				}
				if (n + 1 >= num_buf.size()) {
					if (num_buf.resize(num_buf.size() * 2) != OK)
						return ERR_OUT_OF_MEMORY;
				}
				num_buf.ptr()[n++] = (char)c;
			}
		}
		if (!closed) {
			String rest;
			Error err = parse_property_data(rest);
			ERR_FAIL_COND_V(err, err);
		}
		r_v = colors;
	} else {
		// The remaining types are plain text without child elements. Reading the text closes the
		// element first; the conversions below work on the copy.
		String data;
		Error err = parse_property_data(data);
		ERR_FAIL_COND_V(err!=OK, err);

		if (type == "nil") {
			// nothing: the value stays nil
		} else if (type == "bool") {
			// The writer's "True" matches whatever its case, and so does any text that reads as a
			// number other than 0.
			r_v = data.nocasecmp_to("true") == 0 || data.to_int() != 0;
		} else if (type == "int") {
			r_v = data.to_int();
		} else if (type == "real") {
			r_v = resource_format::parse_stored_real(data);
		} else if (type == "string") {
			r_v = _string_text(data);
		} else if (type == "node_path") {
			r_v = NodePath(_string_text(data));
		} else if (type == "input_event") {
			// Not read back: the value stays nil.
		} else {
			// These names have to agree with the ones write_property() picks. Some differ from the
			// name of the Variant type, such as "quaternion" for QUAT.
			static const struct {
				const char *name;
				Variant::Type type;
			} compound[] = {
				{ "vector2", Variant::VECTOR2 },
				{ "rect2", Variant::RECT2 },
				{ "vector3", Variant::VECTOR3 },
				{ "plane", Variant::PLANE },
				{ "quaternion", Variant::QUAT },
				{ "aabb", Variant::_AABB },
				{ "matrix32", Variant::MATRIX32 },
				{ "matrix3", Variant::MATRIX3 },
				{ "transform", Variant::TRANSFORM },
				{ "color", Variant::COLOR },
			};
			Variant::Type which = Variant::NIL;
			for (const auto &c : compound) {
				if (type == c.name) {
					which = c.type;
					break;
				}
			}
			// An unknown element name refuses the file. Its value cannot be left out quietly,
			// because an array's count or a dictionary's pairing depends on it.
			if (which == Variant::NIL)
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			// Components the text leaves out are 0.
			Vector<String> parts = data.split(",");
			switch (which) {
// Makes one case for each row of MATH_LAYOUT_ROWS, the table the writer expands too, so the number
// and order of components agree on both sides. A vector3 with the text "1, 2" comes out as (1, 2,
// 0).
#define READ_MATH_VALUE(m_type, m_class, m_count)                                               \
	case Variant::m_type: {                                                                     \
		real_t c[m_count];                                                                      \
		for (int i = 0; i < (m_count); i++)                                                     \
			c[i] = i < parts.size() ? (real_t)resource_format::parse_stored_real(parts[i]) : 0; \
		r_v = math_from_components<m_class>(c);                                                 \
	} break;
				MATH_LAYOUT_ROWS(READ_MATH_VALUE)
#undef READ_MATH_VALUE
				default:
					break;
			}
		}
	}

	r_name = name;
	return OK;
}

#undef XML_NEED_LEN

/* ------------------------------------------------------------- step loader */

void ResourceInteractiveLoaderXML::set_local_path(const String &p_local_path) {
	// Changes the path the finished main resource takes. local_path, the base for relative paths
	// and for the names of built-in resources, is not touched.
	res_path = p_local_path;
}

// Null until poll() has finished the main resource. A file whose root closes without one also ends
// with ERR_FILE_EOF, so a caller should test the result as well as the error.
Ref<Resource> ResourceInteractiveLoaderXML::get_resource() {
	return resource;
}

int ResourceInteractiveLoaderXML::get_stage() const {
	return resource_current;
}

// The count the root tag gives, 0 when it gives none. The writer counts every saved resource, the
// main one included, plus the external ones: 2 external, 3 built-in and the main one make 6, and
// poll() raises the stage once for each.
int ResourceInteractiveLoaderXML::get_stage_count() const {
	return resources_total;
}

// Reads the declaration and the root tag and leaves the root as the only entry of tag_stack, where
// open() and recognize() pick up its attributes. With p_report false a file of another kind fails
// without a message, though error is set either way.
bool ResourceInteractiveLoaderXML::_read_header(bool p_report) {
	Tag *tag = parse_tag(nullptr, p_report);
	if (!tag || tag->name != "?xml" || !tag->args.has("version") || !tag->args.has("encoding") || tag->args["encoding"] != "UTF-8") {
		error = ERR_FILE_CORRUPT;
		if (p_report) {
			ResourceLoader::notify_load_error("XML is invalid (missing header tags)");
			ERR_PRINT("Method/Function Failed.");
		}
		return false;
	}
	// The declaration has no closing tag. Left on the stack, it would stay below the root for the
	// rest of the load.
	tag_stack.clear();
	tag = parse_tag(nullptr, p_report);
	if (!tag || tag->name != "resource_file" || !tag->args.has("type") || !tag->args.has("version")) {
		error = ERR_FILE_CORRUPT;
		if (p_report) {
			ResourceLoader::notify_load_error(local_path + ": XML is not a valid resource file.");
			ERR_PRINT("Method/Function Failed.");
		}
		return false;
	}
	return true;
}

void ResourceInteractiveLoaderXML::open(FileAccess *p_f) {
	_reset(p_f);
	if (!_read_header(true))
		return;
	Tag *root = &tag_stack.back()->get();
	resources_total = 0;
	// A count that is no whole number refuses the file, and error is set by _stored_int(); a
	// missing count is allowed.
	if (root->args.has("subresource_count") && !_stored_int(root->args["subresource_count"], "The subresource_count " + root->args["subresource_count"], resources_total))
		return;
	resource_current = 0;
	resource_type = root->args["type"];

	String version = root->args["version"];
	Vector<String> parts = version.split(".");
	// Exactly two parts are expected, as in "2.2"; "2" and "2.2.1" are refused as malformed.
	if (parts.size() != 2) {
		error = ERR_FILE_CORRUPT;
		ResourceLoader::notify_load_error(local_path + ":XML version string is invalid: " + version);
		ERR_PRINT("Method/Function Failed.");
		return;
	}
	if (parts[0].to_int() > VERSION_MAJOR) {
		error = ERR_FILE_UNRECOGNIZED;
		ResourceLoader::notify_load_error(local_path + ": File Format '" + version + "' is too new. Please upgrade to a newer engine version.");
		ERR_PRINT("Method/Function Failed.");
		return;
	}
}

// Gives the root's type without creating any resource, or an empty text for a file of another
// kind. It stays silent because asking about such a file is no error.
String ResourceInteractiveLoaderXML::recognize(FileAccess *p_f) {
	_reset(p_f);
	if (!_read_header(false))
		return "";
	return tag_stack.back()->get().args["type"];
}

// Handles one element below the root per call: an external reference, a built-in resource or the
// main resource. OK means there is more to do, and ERR_FILE_EOF is the successful end. An error is
// kept and returned by each later call, so a refused file cannot be continued halfway.
Error ResourceInteractiveLoaderXML::poll() {
	if (error != OK)
		return error;

	bool exit;
	Tag *tag = parse_tag(&exit);
	if (!tag) {
		if (exit) {
			error = ERR_FILE_EOF;
			return error;
		}
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(error);
	}

	RES res;
	bool main = false;
	String type;
	String res_at; // the path the new resource takes, empty for none
	String id; // as reports name it: empty for the main resource
	bool has_id = false; // whether the file's values can refer to it by id
	int subindex = 0;

	if (tag->name == "ext_resource") {
		// Set in advance so that each early return below leaves the loader refused; it goes back
		// to OK only once the element is closed.
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_COND_V(!tag->args.has("path"), ERR_FILE_CORRUPT);
		String ext_type = tag->args.has("type") ? tag->args["type"] : String("Resource");
		String path = tag->args["path"];
		ERR_FAIL_COND_V(path.begins_with("local://"), ERR_FILE_CORRUPT);
		String ext_path = _resolve_path(path);

		if (restricted && !ResourceLoader::is_type_allowed_restricted(ext_type)) {
			ERR_PRINT("\"" + local_path + "\" is not from the project: it may not refer to the script class \"" + ext_type + "\".");
			return error;
		}
		// A reference that is not followed is neither loaded nor reported as missing. It is still
		// entered under its index further down, marked as dropped, so that values naming that
		// index read as null and do not refuse the file.
		bool followed = !restricted || ResourceLoader::is_reference_path_allowed_restricted(local_path, ext_path);
		RES loaded;
		if (followed)
			loaded = ResourceLoader::load(ext_path, ext_type);
		if (loaded.is_valid() && restricted && !ResourceLoader::is_reference_allowed_restricted(loaded->get_type(), local_path, ext_path)) {
			loaded = RES();
			followed = false;
		}
		if (loaded.is_null() && followed) {
			if (ResourceLoader::get_abort_on_missing_resources()) {
				String failure = ResourceLoader::get_reference_failure(ext_path, ext_type);
				if (failure != "")
					ERR_PRINT("\"" + local_path + "\" refers to \"" + ext_path + "\": it " + failure + ".");
				ERR_FAIL_V(error);
			}
			ResourceLoader::notify_dependency_error(local_path, ext_path, ext_type);
		} else if (loaded.is_valid()) {
			// Keeps the resource referenced for as long as the loader lives. Otherwise it would be
			// released when this call returns, unless something else held it, before the values
			// that need it are read.
			resource_cache.push_back(loaded);
		}
		// The index is optional here. In the older layout, without one, values name the external
		// resource by its path.
		if (tag->args.has("index")) {
			int index;
			if (!_stored_int(tag->args["index"], "The external resource index " + tag->args["index"], index))
				return error;
			ExtResource er;
			er.path = ext_path;
			er.type = ext_type;
			// A reference that was not followed is not offered to the values either.
			er.dropped = !followed;
			ext_resources[index] = er;
		}
		Error err = close_tag("ext_resource");
		if (err)
			return ERR_FILE_CORRUPT;
		error = OK;
		resource_current++;
		return OK;
	} else if (tag->name == "resource") {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_COND_V(!tag->args.has("path"), ERR_FILE_CORRUPT);
		ERR_FAIL_COND_V(!tag->args.has("type"), ERR_FILE_CORRUPT);
		error = OK;
		res_at = tag->args["path"];
		if (restricted && !ResourceLoader::is_internal_path_allowed_restricted(res_at)) {
			// An embedded resource claiming another file's path would take
			// that file's place in the cache.
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is not from the project: its built-in resource may not be named \"" + res_at + "\".");
			return error;
		}
		id = res_at;
		if (res_at.begins_with("local://")) {
			if (!_local_id(res_at, subindex))
				return error;
			// Checked before the cache is asked, so a repeated id is refused whether or not the
			// first element's resource is cached.
			if (resource_ids.has(subindex))
				return _refuse_number("Two resource elements have the id " + itos(subindex));
			resource_ids.insert(subindex);
			id = itos(subindex);
			res_at = local_path + "::" + id;
			has_id = true;
		}
		// A resource already known under this path is kept as it is, and the element is skipped
		// with all its content. It still counts as a stage, so progress adds up.
		if (ResourceCache::has(res_at)) {
			Error err = close_tag("resource");
			ERR_FAIL_COND_TEXT_RETURNED_V(err, "err", "err", _stick_corrupt(err));
			resource_current++;
			return OK;
		}
		type = tag->args["type"];
	} else if (tag->name == "main_resource") {
		type = resource_type;
		main = true;
	} else {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(error);
	}

	// The class is checked before anything is made.
	StringName made = ObjectTypeDB::resolve_type(type);
	ERR_FAIL_COND_TEXT_RETURNED_V(made == StringName() || !ObjectTypeDB::is_type(made, "Resource"), "!obj", "ERR_FILE_CORRUPT", _stick_corrupt(ERR_FILE_CORRUPT));
	if (restricted && !ResourceLoader::is_type_allowed_restricted(type)) {
		error = ERR_FILE_CORRUPT;
		ERR_PRINT("\"" + local_path + "\" is not from the project: it may not create the script class \"" + type + "\".");
		return error;
	}
	Object *obj = ObjectTypeDB::instance(type, "Resource");
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_COND_V(!obj, ERR_FILE_CORRUPT);
	}
	Resource *r = obj->cast_to<Resource>();
	// The object is of no use if it is not a Resource, and nothing else owns it yet, so it is
	// deleted here.
	if (!r) {
		error = ERR_FILE_CORRUPT;
		memdelete(obj);
		ERR_FAIL_COND_V(!r, ERR_FILE_CORRUPT);
	}
	// The reference is taken before the object is used further; from here on every return releases
	// it properly. The path is set before the properties are read, so later elements find the
	// resource in the cache under that name.
	res = RES(r);
	if (res_at != "")
		r->set_path(res_at);
	r->set_subindex(subindex);

	// Lasts until poll() returns, so the cycle check in the loop below runs while this resource is
	// marked as being read.
	ResourceLoader::Reading reading(r, local_path, id);
	reading_has_id = has_id;
	reading_id = subindex;
	while (true) {
		String name;
		Variant v;
		Error err = parse_property(v, name);
		if (err == ERR_FILE_EOF)
			break;
		if (err == ERR_PARSE_ERROR && error == ERR_PARSE_ERROR)
			return error; // a number refused, with its line
		ERR_FAIL_COND_TEXT_RETURNED_V(err != OK, "err!=OK", "ERR_FILE_CORRUPT", _stick_corrupt(ERR_FILE_CORRUPT));
		if (_refuse_cycle(ResourceLoader::get_reading_cycle(v)))
			return error;
		// The value was parsed before this test, and has to be: skipping the property any earlier
		// would leave the reader in the middle of its element.
		if (restricted && !ResourceLoader::is_property_allowed_restricted(name, local_path))
			continue;
		obj->set(name, v);
	}

	// Built-in resources have no other holder until a later element refers to them. Without this
	// entry they would be released at the return, and the cache look-up in _load() would find
	// nothing.
	resource_cache.push_back(res);
	resource_current++;
	if (!main)
		return OK;
	// A reference to a built-in resource the file does not hold is refused,
	// as the text form refuses it; one to a resource further on stays null.
	for (const Map<int, int>::Element *U = unread_ids.front(); U; U = U->next()) {
		if (!resource_ids.has(U->key())) {
			lines = U->get();
			return _refuse_number("The file holds no resource \"local://" + itos(U->key()) + "\"");
		}
	}
	// Possible only now: a cycle may be closed by the last element read, as when 1 refers ahead to
	// 2 and 2 refers back to 1.
	if (_refuse_cycle(file_references.find_cycle()))
		return error;

	_close();
	resource = res;
	// A resource already cached under this path keeps it, and the new one is then returned without
	// a path of its own.
	if (!ResourceCache::has(res_path))
		resource->set_path(res_path);
	error = ERR_FILE_EOF;
	return error;
}

// Lists the external references from the head of the file and makes no resource. The first tag of
// another kind ends the list, which relies on the ext_resource elements standing first, as the
// writer places them.
void ResourceInteractiveLoaderXML::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	ERR_FAIL_COND(error!=OK);

	while (true) {
		bool exit;
		Tag *tag = parse_tag(&exit);
		if (!tag) {
			error = exit ? ERR_FILE_EOF : ERR_FILE_CORRUPT;
			ERR_FAIL_COND(!exit);
			return;
		}
		if (tag->name != "ext_resource")
			return;

		error = ERR_FILE_CORRUPT;
		ERR_FAIL_COND(!tag->args.has("path"));
		String path = tag->args["path"];
		ERR_FAIL_COND(path.begins_with("local://"));
		if (path.find("://") == -1 && path.is_rel_path())
			path = resource_format::localized(local_path.get_base_dir().plus_file(path));
		if (path.ends_with("*")) {
			ERR_FAIL_COND(!tag->args.has("type"));
			path = ResourceLoader::guess_full_filename(path, tag->args["type"]);
		}
		if (p_add_types && tag->args.has("type"))
			path += "::" + tag->args["type"];
		p_dependencies->push_back(path);

		Error err = close_tag("ext_resource");
		if (err)
			return;
		error = OK;
	}
}

void ResourceInteractiveLoaderXML::get_loaded_files(FileAccess *p_f, List<String> *r_paths) {
	_reset(p_f);
	if (!_read_header(false))
		return;
	// Every tag, quietly: the ext_resource ones, and the references by path
	// a value makes (a resource element with a path of a file and no type,
	// which only the element a resource is built from has).
	while (true) {
		bool exit;
		Tag *tag = parse_tag(&exit, false);
		if (!tag) {
			// Closing tags come back as null with exit true and are only stepped over. At the end
			// of the file parse_tag() leaves exit false, which ends the loop, as does a mismatched
			// tag.
			if (exit && !eof)
				continue;
			return;
		}
		const String *path_arg = tag->args.getptr("path");
		if (!path_arg)
			continue;
		const bool ext = tag->name == "ext_resource";
		if (!ext && (tag->name != "resource" || tag->args.has("type") || path_arg->begins_with("local://")))
			continue;
		const String *type = tag->args.getptr(ext ? "type" : "resource_type");
		if (ext && path_arg->begins_with("local://"))
			return; // refused by the load
		if (restricted && type && !ResourceLoader::is_type_allowed_restricted(*type)) {
			if (ext)
				return; // the load refuses the file
			continue; // the value is dropped
		}
		String path = _resolve_path(*path_arg);
		if (path.ends_with("*")) {
			if (!type)
				return;
			path = ResourceLoader::guess_full_filename(path, *type);
		}
		if (!restricted || ResourceLoader::is_external_path_allowed_restricted(path))
			r_paths->push_back(path);
	}
}

// Copies the file with the ext_resource paths replaced. Those elements are parsed and written
// anew; from the first other tag on the content is not interpreted. The copy replaces p_path only
// in finish_save(), so each failure before that abandons the copy and leaves the file as it was.
Error ResourceInteractiveLoaderXML::rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map) {
	open(p_f);
	ERR_FAIL_COND_V(error!=OK, error);

	FileAccess *fw = nullptr;

	// Writes the attributes in the order the file had them. Each value is escaped again, because
	// parse_tag() returned it unescaped.
	auto write_tag = [&](const Tag &p_tag, const List<String> &p_order, bool p_closing) {
		String line = "\t<";
		if (p_closing)
			line += "/";
		line += p_tag.name;
		for (const List<String>::Element *E = p_order.front(); E; E = E->next()) {
			const String *value = p_tag.args.getptr(E->get());
			line += " " + E->get() + "=\"" + ResourceFormatSaverXMLInstance::escape_attribute(value ? *value : String()) + "\"";
		}
		line += ">";
		fw->store_line(line);
	};

	while (true) {
		bool exit;
		List<String> order;
		Tag *tag = parse_tag(&exit, true, &order);
		if (!tag) {
			if (fw)
				FileAccess::abandon_save(fw);
			ERR_FAIL_COND_TEXT_RETURNED_V(!exit, "!exit", "error", _stick_corrupt(ERR_FILE_CORRUPT));
			error = ERR_FILE_EOF;
			return error;
		}

		if (tag->name == "ext_resource") {
			if (!tag->args.has("index") || !tag->args.has("path") || !tag->args.has("type")) {
				// The older layout: loaded with the remaps and saved anew.
				if (fw)
					FileAccess::abandon_save(fw);
				_close();
				WARN_PRINT("This file is old, so it can't refactor dependencies, opening and resaving: " + p_path);

				Error err;
				FileAccess *f2 = FileAccess::open(p_path, FileAccess::READ, &err);
				ERR_FAIL_COND_V(err!=OK, ERR_FILE_CANT_OPEN);
				Ref<ResourceInteractiveLoaderXML> ria = memnew(ResourceInteractiveLoaderXML);
				ria->local_path = resource_format::localized(p_path);
				ria->res_path = ria->local_path;
				ria->remaps = p_map;
				ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
				ria->open(f2);
				err = ria->poll();
				// Loads the whole file; ERR_FILE_EOF is the success value of poll(). The result is
				// still tested for null, as a file without a main resource ends the same way.
				while (err == OK)
					err = ria->poll();
				ERR_FAIL_COND_V(err!=ERR_FILE_EOF, ERR_FILE_CORRUPT);
				RES res = ria->get_resource();
				ERR_FAIL_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
				return ResourceFormatSaverXML::singleton->save(p_path, res);
			}

			// The copy is started at the first external reference, so a file without any is not
			// rewritten at all. The head records this engine's version, while the type and count
			// are taken over from the file.
			if (!fw) {
				Error err;
				fw = FileAccess::open_for_save(p_path, &err);
				if (!fw) {
					ERR_PRINT("The rewritten copy of \"" + p_path + "\" could not be created.");
					return ERR_CANT_CREATE;
				}
				fw->store_line(XML_DECLARATION);
				fw->store_line("<resource_file type=\"" + ResourceFormatSaverXMLInstance::escape_attribute(resource_type) + "\" subresource_count=\"" + itos(resources_total) + "\" version=\"" + itos(VERSION_MAJOR) + "." + itos(VERSION_MINOR) + "\" version_name=\"" + VERSION_FULL_NAME + "\">");
			}

			tag->args["path"] = resource_format::renamed_dependency(local_path, tag->args["path"], p_map);

			Tag copy = *tag;
			write_tag(copy, order, false);
			Error err = close_tag("ext_resource");
			if (err) {
				FileAccess::abandon_save(fw);
				return ERR_FILE_CORRUPT;
			}
			fw->store_line("\t</ext_resource>");
			continue;
		}

		if (!fw)
			return OK; // no external references: nothing changes

		// parse_tag() has already consumed this tag, so it is rebuilt from its parts. The bytes
		// that follow it begin at rpos in the block.
		write_tag(*tag, order, false);

		// Everything after that tag, byte for byte: what was read ahead, then the rest.
		if (rpos < rlen)
			fw->store_buffer(rbuf + rpos, rlen - rpos);
		// Moves rbase to the first byte not yet taken from the file; rest is then what remains
		// behind the block. With a length of 10000 and a block ending at 4096, 5904 bytes are
		// still to be copied.
		rbase += rlen;
		rpos = rlen = 0;
		uint64_t rest = file_len > rbase ? file_len - rbase : 0;
		while (rest > 0) {
			int got = f->get_buffer(rbuf, READ_BLOCK);
			if (got <= 0)
				break;
			fw->store_buffer(rbuf, got);
			// Limited to rest so that the unsigned count stops at 0 and cannot wrap when a read
			// returns more than was expected.
			rest -= (uint64_t)got < rest ? (uint64_t)got : rest;
		}
		bool read_ok = rest == 0 && f->get_error() != ERR_FILE_CORRUPT;
		// The source is closed before finish_save() puts the copy in its place, since both are the
		// same path. read_ok is taken first because it needs f.
		_close();
		if (!read_ok) {
			FileAccess::abandon_save(fw);
			ERR_PRINT("\"" + p_path + "\" could not be read to its end; it was left as it was.");
			return ERR_FILE_CORRUPT;
		}
		Error err = FileAccess::finish_save(fw);
		return err == OK ? OK : ERR_CANT_CREATE;
	}
}

/* ---------------------------------------------------------- format loader */

Ref<ResourceInteractiveLoaderXML> ResourceFormatLoaderXML::_make(const String &p_path) const {
	// Both paths start out alike; set_local_path() can later change the one the main resource
	// takes without affecting how relative paths resolve.
	Ref<ResourceInteractiveLoaderXML> ria = memnew(ResourceInteractiveLoaderXML);
	ria->local_path = resource_format::localized(p_path);
	ria->res_path = ria->local_path;
	return ria;
}

Ref<ResourceInteractiveLoader> ResourceFormatLoaderXML::load_interactive(const String &p_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderXML> ria = _make(p_path);
	// A failed open() is not reported by the return value: the loader keeps the error and hands it
	// back from the first poll().
	ria->open(f);
	return ria;
}

namespace {

// Puts an 'x' before each base extension, so "scn" becomes "xscn". "res" is left out, and plain
// "xml" is added at the end for every type.
void _xml_extensions(List<String> &p_from, List<String> *p_extensions) {
	p_from.sort();
	for (List<String>::Element *E = p_from.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		if (ext == "res")
			continue;
		p_extensions->push_back("x" + ext);
	}
	p_extensions->push_back("xml");
}

} // namespace

void ResourceFormatLoaderXML::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	_xml_extensions(extensions, p_extensions);
}

void ResourceFormatLoaderXML::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type(p_type, &extensions);
	_xml_extensions(extensions, p_extensions);
}

// Accepts every type, because the extension does not tell what a file holds; the root tag does,
// and get_resource_type() reads it.
bool ResourceFormatLoaderXML::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

String ResourceFormatLoaderXML::get_resource_type(const String &p_path) const {
	// Both "xml" and the prefixed extensions begin with an 'x', so this test spares opening files
	// that cannot be of this form.
	String ext = p_path.extension().to_lower();
	if (!ext.begins_with("x"))
		return "";
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "";
	Ref<ResourceInteractiveLoaderXML> ria = _make(p_path);
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	return ria->recognize(f);
}

void ResourceFormatLoaderXML::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		ERR_FAIL();
	// The loader takes over f in the call below and deletes it when ria goes out of scope, so no
	// close is needed here.
	Ref<ResourceInteractiveLoaderXML> ria = _make(p_path);
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

void ResourceFormatLoaderXML::get_loaded_files(const String &p_path, List<String> *r_paths) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return;
	Ref<ResourceInteractiveLoaderXML> ria = _make(p_path);
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_loaded_files(f, r_paths);
}

Error ResourceFormatLoaderXML::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		ERR_FAIL_V(ERR_CANT_OPEN);
	Ref<ResourceInteractiveLoaderXML> ria = _make(p_path);
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	return ria->rename_dependencies(f, p_path, p_map);
}

/* ================================================================= saving */

void ResourceFormatSaverXMLInstance::_flush() {
	if (olen && f)
		f->store_buffer(obuf.ptr(), olen);
	olen = 0;
}

// Appends to the block, emptying it first when the text does not fit. A text larger than the whole
// block goes straight to the file, and only after the flush, or it would overtake what was
// buffered. With 65000 of 65536 bytes used, 1000 more flush the block and then start it anew.
void ResourceFormatSaverXMLInstance::_put(const char *p_text, int p_len) {
	if (olen + p_len > obuf.size()) {
		_flush();
		if (p_len > obuf.size()) {
			f->store_buffer((const uint8_t *)p_text, p_len);
			return;
		}
	}
	memcpy(obuf.ptr() + olen, p_text, p_len);
	olen += p_len;
}

void ResourceFormatSaverXMLInstance::_put(const char *p_text) {
	_put(p_text, (int)strlen(p_text));
}

void ResourceFormatSaverXMLInstance::_put(const String &p_text) {
	const CharType *c = p_text.c_str();
	int len = p_text.length();
	// Plain ASCII, nearly all of what is written, goes straight in.
	int i = 0;
	while (i < len && c[i] > 0 && c[i] < 128)
		i++;
	// One character outside 1 to 127 sends the whole text through the UTF-8 conversion. The length
	// passed on is then the number of bytes, which may exceed the number of characters.
	if (i < len) {
		CharString utf8 = p_text.utf8();
		_put(utf8.get_data(), utf8.length());
		return;
	}
	if (olen + len > obuf.size()) {
		_flush();
		if (len > obuf.size()) {
			CharString utf8 = p_text.utf8();
			f->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());
			return;
		}
	}
	uint8_t *dst = obuf.ptr() + olen;
	for (int j = 0; j < len; j++)
		dst[j] = (uint8_t)c[j];
	olen += len;
}

// Indents by the number of open tags. enter_tag() raises depth after writing and exit_tag() lowers
// it, so a closing tag on a line of its own needs write_tabs(-1) before exit_tag().
void ResourceFormatSaverXMLInstance::write_tabs(int p_diff) {
	for (int i = 0; i < depth + p_diff; i++)
		_put("\t", 1);
}

void ResourceFormatSaverXMLInstance::enter_tag(const char *p_tag, const String &p_args) {
	_put("<", 1);
	_put(p_tag);
	if (p_args.length()) {
		_put(" ", 1);
		_put(p_args);
	}
	_put(">", 1);
	depth++;
}

void ResourceFormatSaverXMLInstance::exit_tag(const char *p_tag) {
	depth--;
	_put("</", 2);
	_put(p_tag);
	_put(">", 1);
}

void ResourceFormatSaverXMLInstance::write_string(String p_str, bool p_escape) {
	if (p_escape)
		escape(p_str);
	_put(p_str);
}

// Changes r_str in place, and leaves it untouched when nothing in it needs escaping. Each
// character is looked at once, so the '&' of an entity just added is not escaped again: "a<b"
// copies "a", adds "&lt;" and then "b".
void ResourceFormatSaverXMLInstance::escape(String &r_str) {
	const CharType *c = r_str.c_str();
	int len = r_str.length();
	int i = 0;
	while (i < len && c[i] >= 32 && c[i] != '&' && c[i] != '<' && c[i] != '>' && c[i] != '\'' && c[i] != '"')
		i++;
	if (i == len)
		return;
	static const char hex[] = "0123456789abcdef";
	String out = r_str.substr(0, i);
	for (; i < len; i++) {
		CharType ch = c[i];
		switch (ch) {
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			case '\'': out += "&apos;"; break;
			case '"': out += "&quot;"; break;
			default: {
				if (ch >= 0 && ch <= 31) {
					// A hexadecimal reference, which XML readers take as one;
					// this one's own reader takes "&#x00;" back as the
					// character 0, which no XML text may hold.
					char ref[7] = { '&', '#', 'x', hex[ch >> 4], hex[ch & 0xF], ';', 0 };
					out += ref;
				} else {
					out += String(&ch, 1);
				}
			}
		}
	}
	r_str = out;
}

String ResourceFormatSaverXMLInstance::escape_attribute(const String &p_str) {
	String s = p_str;
	escape(s);
	// Done after escape(), whose pass would turn the reference's own '&' into "&amp;". The
	// reader's parse_tag() takes a bare '=' as the end of a value, so one in a path or name would
	// cut it short.
	if (s.find("=") != -1)
		s = s.replace("=", "&#x3d;");
	return s;
}

// The number planned for this save goes before the one the resource carries. The resources get
// their new numbers only after the file is in place, so a failed save leaves them unchanged.
int ResourceFormatSaverXMLInstance::_subindex(const RES &p_res) const {
	const Map<RES, int>::Element *E = new_subindex.find(p_res);
	return E ? E->get() : p_res->get_subindex();
}

void ResourceFormatSaverXMLInstance::_met_value(const Variant &p_value) {
	// Refused before the file is opened: no format name would say what it is.
	if (p_value.get_type() == Variant::IMAGE && _is_yuv(p_value))
		_refuse(ERR_INVALID_DATA, "Images of the YUV formats cannot be stored in XML resources.");
}

namespace {

/* Numbers joined by ", ", each written with rtoss. */
String _join(const real_t *p_values, int p_count) {
	String s;
	for (int i = 0; i < p_count; i++) {
		if (i)
			s += ", ";
		s += rtoss(p_values[i]);
	}
	return s;
}

String _hex_bytes(const uint8_t *p_bytes, int p_len) {
	static const char hex[] = "0123456789ABCDEF";
	String s;
	// Two digits for each byte and a terminating zero: 3 bytes need 7 characters. An empty input
	// gives an empty text.
	if (p_len <= 0 || s.resize(p_len * 2 + 1) != OK)
		return s;
	CharType *dst = s.ptr();
	for (int i = 0; i < p_len; i++) {
		dst[i * 2] = hex[p_bytes[i] >> 4];
		dst[i * 2 + 1] = hex[p_bytes[i] & 0xF];
	}
	dst[p_len * 2] = 0;
	return s;
}

/* A dictionary entry where it lies, ordered by its key. */
struct _KeyedValue {
	// Points into the dictionary and copies nothing, so the dictionary must outlive the entry and
	// stay unchanged while the entries are in use.
	const Variant *key;
	const Variant *value;

	bool operator<(const _KeyedValue &p_other) const { return *key < *p_other.key; }
};

} // namespace

// Writes one element, calling itself for what a container holds. r_ok is false on entry and
// becomes true only with the finished element. Each failing return comes before the opening tag
// goes out, so a container that sees false can write nil in that place without leaving a torn
// element behind. A first switch chooses the tag and its attributes, a second writes the content.
void ResourceFormatSaverXMLInstance::write_property(const String &p_name, const Variant &p_property, bool *r_ok, int p_depth) {
	if (r_ok)
		*r_ok = false;
	// A RID names server data of this run: the form keeps nothing of it (a
	// container writes null in its place). Left out, it is no error.
	if (p_property.get_type() == Variant::_RID)
		return;

	const char *type;
	String params;
	bool oneliner = true;

	switch (p_property.get_type()) {
		case Variant::NIL: type = "nil"; break;
		case Variant::BOOL: type = "bool"; break;
		case Variant::INT: type = "int"; break;
		case Variant::REAL: type = "real"; break;
		case Variant::STRING: type = "string"; break;
		case Variant::VECTOR2: type = "vector2"; break;
		case Variant::RECT2: type = "rect2"; break;
		case Variant::VECTOR3: type = "vector3"; break;
		case Variant::PLANE: type = "plane"; break;
		case Variant::_AABB: type = "aabb"; break;
		case Variant::QUAT: type = "quaternion"; break;
		case Variant::MATRIX32: type = "matrix32"; break;
		case Variant::MATRIX3: type = "matrix3"; break;
		case Variant::TRANSFORM: type = "transform"; break;
		case Variant::COLOR: type = "color"; break;
		case Variant::IMAGE: {
			type = "image";
			Image img = p_property;
			// Written without an encoding, which the reader takes as the mark of an empty image.
			if (img.empty()) {
				write_tabs();
				enter_tag(type, "name=\"" + escape_attribute(p_name) + "\"");
				exit_tag(type);
				if (r_ok)
					*r_ok = true;
				return;
			}
			params += "encoding=\"raw\"";
			params += " width=\"" + itos(img.get_width()) + "\"";
			params += " height=\"" + itos(img.get_height()) + "\"";
			params += " mipmaps=\"" + itos(img.get_mipmaps()) + "\"";
			const char *format_name = IMAGE_FORMAT_NAMES[img.get_format()];
			if (format_name)
				params += String(" format=\"") + format_name + "\"";
			if (img.get_format() == Image::FORMAT_CUSTOM)
				params += " custom_size=\"" + itos(img.get_data().size()) + "\"";
		} break;
		case Variant::NODE_PATH: type = "node_path"; break;
		case Variant::OBJECT: {
			type = "resource";
			RES res = resource_format::held_resource(p_property);
			if (res.is_null()) {
				write_tabs();
				enter_tag(type, "name=\"" + escape_attribute(p_name) + "\"");
				exit_tag(type);
				if (r_ok)
					*r_ok = true;
				return;
			}
			if (external_resources.has(res)) {
				params = "external=\"" + itos(external_resources[res]) + "\"";
			} else {
				params = "resource_type=\"" + escape_attribute(res->get_save_type()) + "\"";
				if (res->get_path().length() && res->get_path().find("::") == -1) {
					String path = relative_paths ? local_path.path_to_file(res->get_path()) : res->get_path();
					params += " path=\"" + escape_attribute(path) + "\"";
				} else {
					// A built-in resource can only be referred to if the walk collected it, for
					// otherwise no element of the file would carry this id. Nothing has been
					// written yet at this point.
					ERR_FAIL_COND(!resource_set.has(res));
					params += " path=\"local://" + itos(_subindex(res)) + "\"";
				}
			}
		} break;
		case Variant::INPUT_EVENT: type = "input_event"; break;
		case Variant::DICTIONARY: {
			type = "dictionary";
			params = String("shared=\"") + (p_property.is_shared() ? "true" : "false") + "\"";
			oneliner = false;
		} break;
		case Variant::ARRAY: {
			type = "array";
			params = "len=\"" + itos(p_property.operator Array().size()) + "\" shared=\"" + (p_property.is_shared() ? "true" : "false") + "\"";
			oneliner = false;
		} break;
		case Variant::RAW_ARRAY: {
			type = "raw_array";
			params = "len=\"" + itos(p_property.operator DVector<uint8_t>().size()) + "\"";
		} break;
		case Variant::INT_ARRAY: {
			type = "int_array";
			params = "len=\"" + itos(p_property.operator DVector<int>().size()) + "\"";
		} break;
		case Variant::REAL_ARRAY: {
			type = "real_array";
			params = "len=\"" + itos(p_property.operator DVector<real_t>().size()) + "\"";
		} break;
		case Variant::STRING_ARRAY: {
			type = "string_array";
			params = "len=\"" + itos(p_property.operator DVector<String>().size()) + "\"";
			oneliner = false;
		} break;
		case Variant::VECTOR2_ARRAY: {
			type = "vector2_array";
			params = "len=\"" + itos(p_property.operator DVector<Vector2>().size()) + "\"";
		} break;
		case Variant::VECTOR3_ARRAY: {
			type = "vector3_array";
			params = "len=\"" + itos(p_property.operator DVector<Vector3>().size()) + "\"";
		} break;
		case Variant::COLOR_ARRAY: {
			type = "color_array";
			params = "len=\"" + itos(p_property.operator DVector<Color>().size()) + "\"";
		} break;
		default: {
			ERR_PRINT("Unknown Variant type.");
			ERR_FAIL();
		}
	}

	bool container = p_property.get_type() == Variant::DICTIONARY || p_property.get_type() == Variant::ARRAY;
	// Same limit as in parse_property(), so the writer does not produce a value that its own
	// reader refuses. It stands before the opening tag, so the caller may put nil in its place.
	if (container && p_depth >= MAX_NESTING_DEPTH) {
		ERR_PRINT("Values nest deeper than the engine allows (more than 128); the value is not written.");
		return;
	}

	write_tabs();
	if (p_name != "") {
		if (params.length())
			enter_tag(type, "name=\"" + escape_attribute(p_name) + "\" " + params);
		else
			enter_tag(type, "name=\"" + escape_attribute(p_name) + "\"");
	} else {
		if (params.length())
			enter_tag(type, " " + params);
		else
			enter_tag(type, String());
	}

	if (oneliner)
		_put(" ", 1);
	else
		_put("\n", 1);

	switch (p_property.get_type()) {
		case Variant::NIL: break;
		case Variant::BOOL: write_string(p_property.operator bool() ? "True" : "False"); break;
		case Variant::INT: write_string(itos(p_property.operator int())); break;
		// Narrowed to 32 bits before it is printed. kept_value() narrows in the same way, so the
		// check for keys stored alike judges the number the file will really hold.
		case Variant::REAL: write_string(rtos(p_property.operator float())); break;
		// The quotes go around the escaped text and guard blanks at its ends, which
		// parse_property_data() would strip. A quote inside the string has become "&quot;", so
		// _string_text() can remove every bare quote and takes only these two.
		case Variant::STRING: {
			String str = p_property;
			escape(str);
			_put("\"", 1);
			_put(str);
			_put("\"", 1);
		} break;
// One case per row of MATH_LAYOUT_ROWS, the counterpart of READ_MATH_VALUE: components in the
// table's order, joined by ", ".
#define WRITE_MATH_VALUE(m_type, m_class, m_count) \
	case Variant::m_type: {                        \
		real_t c[m_count];                         \
		math_components<m_class>(p_property, c);   \
		write_string(_join(c, (m_count)));         \
	} break;
			MATH_LAYOUT_ROWS(WRITE_MATH_VALUE)
#undef WRITE_MATH_VALUE
		case Variant::IMAGE: {
			Image img = p_property;
			DVector<uint8_t> data = img.get_data();
			DVector<uint8_t>::Read r = data.read();
			_put(_hex_bytes(r.ptr(), data.size()));
		} break;
		case Variant::NODE_PATH: {
			String str = resource_format::node_path_text(p_property);
			escape(str);
			_put("\"", 1);
			_put(str);
			_put("\"", 1);
		} break;
		case Variant::OBJECT: break;
		case Variant::INPUT_EVENT: write_string(p_property.operator String()); break;
		case Variant::DICTIONARY: {
			// Each entry as the dictionary holds it (a key that does not equal
			// itself, a NaN, would not be found again by a look-up), in key order.
			const Dictionary dict = p_property;
			Vector<_KeyedValue> entries;
			dict.for_each([&entries](const Variant &p_key, const Variant &p_value) {
				entries.push_back({ &p_key, &p_value });
				return true;
			});
			// Sorting makes the output independent of the order in which the dictionary holds its
			// entries, so equal contents give equal text where the keys have a definite order.
			entries.sort();
			for (int i = 0; i < entries.size(); i++) {
				// A RID has no form here: nil in its place, as in an array
				// (the walk refused a key that would then meet another nil).
				const Variant &key = *entries[i].key;
				const Variant &value = *entries[i].value;
				bool ok;
				write_property("", key.get_type() == Variant::_RID ? Variant() : key, &ok, p_depth + 1);
				// An unwritten key takes its value with it. Writing the value alone would make the
				// reader take it for a key and shift each pair after it.
				ERR_CONTINUE(!ok);
				write_property("", value.get_type() == Variant::_RID ? Variant() : value, &ok, p_depth + 1);
				if (!ok)
					write_property("", Variant(), nullptr, p_depth + 1); // keys and values stay paired
			}
		} break;
		case Variant::ARRAY: {
			Array array = p_property;
			for (int i = 0; i < array.size(); i++) {
				// A value that has no form here keeps its place as nil: the count stays right.
				const Variant &v = array[i];
				bool ok;
				write_property("", v.get_type() == Variant::_RID ? Variant() : v, &ok, p_depth + 1);
				if (!ok)
					write_property("", Variant(), nullptr, p_depth + 1);
			}
		} break;
		case Variant::RAW_ARRAY: {
			DVector<uint8_t> data = p_property;
			DVector<uint8_t>::Read r = data.read();
			const uint8_t *b = r.ptr();
			static const char hex[] = "0123456789ABCDEF";
			// The size is even, so the two digits of a byte stay in one chunk and the full test
			// after each pair is met exactly. 600 bytes go out as two chunks of 256 bytes and a
			// last one of 88, which is 176 digits.
			char chunk[512];
			int n = 0;
			for (int i = 0; i < data.size(); i++) {
				chunk[n++] = hex[b[i] >> 4];
				chunk[n++] = hex[b[i] & 0xF];
				if (n == (int)sizeof(chunk)) {
					_put(chunk, n);
					n = 0;
				}
			}
			_put(chunk, n);
		} break;
		case Variant::INT_ARRAY: {
			DVector<int> data = p_property;
			DVector<int>::Read r = data.read();
			write_tabs();
			char num[16];
			for (int i = 0; i < data.size(); i++) {
				if (i)
					_put(", ", 2);
				// itos of a 32-bit value, without a String per number.
				int64_t v = r[i];
				// The value is held in 64 bits, so even -2147483648 can be negated. Digits are
				// placed from the end of the buffer: 305 stores '5', '0', '3' at 15, 14 and 13.
				// The longest number takes 11 characters, which fit in the 16.
				bool neg = v < 0;
				uint64_t u = neg ? (uint64_t)(-v) : (uint64_t)v;
				int p = (int)sizeof(num);
				do {
					num[--p] = (char)('0' + u % 10);
					u /= 10;
				} while (u);
				if (neg)
					num[--p] = '-';
				_put(num + p, (int)sizeof(num) - p);
			}
		} break;
		case Variant::REAL_ARRAY: {
			DVector<real_t> data = p_property;
			DVector<real_t>::Read r = data.read();
			write_tabs();
			for (int i = 0; i < data.size(); i++) {
				if (i)
					_put(", ", 2);
				_put(rtoss(r[i]));
			}
		} break;
		case Variant::STRING_ARRAY: {
			DVector<String> data = p_property;
			DVector<String>::Read r = data.read();
			for (int i = 0; i < data.size(); i++) {
				write_tabs();
				String str = r[i];
				escape(str);
				// The two numbers are the byte lengths of the literals, 10 and 12, and must follow
				// any change to them. The elements are written here directly, as each is known to
				// be a string.
				_put("<string> \"", 10);
				_put(str);
				_put("\" </string>\n", 12);
			}
		} break;
		case Variant::VECTOR2_ARRAY: {
			DVector<Vector2> data = p_property;
			DVector<Vector2>::Read r = data.read();
			write_tabs();
			for (int i = 0; i < data.size(); i++) {
				if (i)
					_put(", ", 2);
				real_t c[2] = { r[i].x, r[i].y };
				_put(_join(c, 2));
			}
		} break;
		case Variant::VECTOR3_ARRAY: {
			DVector<Vector3> data = p_property;
			DVector<Vector3>::Read r = data.read();
			write_tabs();
			for (int i = 0; i < data.size(); i++) {
				if (i)
					_put(", ", 2);
				real_t c[3] = { r[i].x, r[i].y, r[i].z };
				_put(_join(c, 3));
			}
		} break;
		case Variant::COLOR_ARRAY: {
			DVector<Color> data = p_property;
			DVector<Color>::Read r = data.read();
			write_tabs();
			for (int i = 0; i < data.size(); i++) {
				if (i)
					_put(", ", 2);
				real_t c[4] = { r[i].r, r[i].g, r[i].b, r[i].a };
				_put(_join(c, 4));
			}
		} break;
		default: {
		}
	}

	// A one-line element closes after a blank. A container closes on its own line, one level less
	// indented, because depth still counts the element itself.
	if (oneliner)
		_put(" ", 1);
	else
		write_tabs(-1);
	exit_tag(type);
	_put("\n", 1);

	if (r_ok)
		*r_ok = true;
}

// Works in three steps: the walk collects and checks, the file is written to a copy, and the
// resources are given their numbers and paths after the copy has replaced the target. A failure
// before the last step leaves the resources' numbers and paths as they were.
Error ResourceFormatSaverXMLInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	local_path = resource_format::localized(p_path);
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	takeover_paths = (p_flags & ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS) && p_path.begins_with("res://");
	depth = 0;

	// Collected before the file is opened: a value that cannot be stored
	// leaves the target untouched.
	Rules rules;
	rules.sorted_properties = true;
	rules.key_form = resource_format::FORM_XML;
	if (_walk(p_resource, p_path, rules) != OK)
		return search_error;

	// Sub-indices: unique old numbers are kept, new ones continue after the
	// highest. They are given to the resources once the file is in place.
	Set<int> used;
	int highest = 0;
	// The last entry of saved_resources is the main one and is left out, as it takes no number.
	// For built-in resources numbered 3, 0, 3, 5 the first 3 and the 5 stay, the second 3 is
	// marked 0, and highest becomes 5; the next loop gives 6 to the second resource and 7 to the
	// third.
	for (List<RES>::Element *E = saved_resources.front(); E && E->next(); E = E->next()) {
		RES r = E->get();
		if (!resource_format::is_builtin_path(r->get_path()) || r->get_subindex() == 0)
			continue;
		if (used.has(r->get_subindex())) {
			new_subindex[r] = 0;
		} else {
			used.insert(r->get_subindex());
			if (r->get_subindex() > highest)
				highest = r->get_subindex();
		}
	}
	for (List<RES>::Element *E = saved_resources.front(); E && E->next(); E = E->next()) {
		RES r = E->get();
		if (!resource_format::is_builtin_path(r->get_path()) || _subindex(r) != 0)
			continue;
		highest++;
		new_subindex[r] = highest;
	}

	// Reserved before the file is opened, so running out of memory here leaves no copy to abandon.
	if (obuf.resize(65536) != OK)
		return ERR_OUT_OF_MEMORY;
	olen = 0;
	// Counting starts after the walk: what was reported while collecting does not make this write
	// fail, but any error from here on does.
	watch.begin();
	Error err;
	f = FileAccess::open_for_save(p_path, &err);
	ERR_FAIL_COND_V(err, err);

	_put(XML_DECLARATION);
	_put("\n", 1);
	enter_tag("resource_file", "type=\"" + escape_attribute(p_resource->get_type()) + "\" subresource_count=\"" + itos(saved_resources.size() + external_resources.size()) + "\" version=\"" + itos(VERSION_MAJOR) + "." + itos(VERSION_MINOR) + "\" version_name=\"" + VERSION_FULL_NAME + "\"");
	_put("\n", 1);

	// In the order of their indices.
	Vector<RES> ext_order;
	ext_order.resize(external_resources.size());
	// The map is ordered by resource, not by index, so it is turned round here. The indices have
	// to run from 0 to the size less one, each used once, for every slot to be filled.
	for (Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		ext_order.set(E->get(), E->key());
	for (int i = 0; i < ext_order.size(); i++) {
		const RES &r = ext_order[i];
		write_tabs();
		enter_tag("ext_resource", "path=\"" + escape_attribute(r->get_path()) + "\" type=\"" + escape_attribute(r->get_save_type()) + "\" index=\"" + itos(i) + "\"");
		exit_tag("ext_resource");
		_put("\n", 1);
	}

	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		ERR_CONTINUE(!resource_set.has(res));
		// The last resource is the main one. Its element carries neither type nor path: the root
		// tag holds the type, and the path is the file's own.
		bool main = E->next() == nullptr;

		write_tabs();
		if (main)
			enter_tag("main_resource", "");
		else if (!resource_format::is_builtin_path(res->get_path()))
			enter_tag("resource", "type=\"" + escape_attribute(res->get_type()) + "\" path=\"" + escape_attribute(res->get_path()) + "\"");
		else
			enter_tag("resource", "type=\"" + escape_attribute(res->get_type()) + "\" path=\"local://" + itos(_subindex(res)) + "\"");
		_put("\n", 1);

		List<PropertyInfo> property_list;
		res->get_property_list(&property_list);
		for (List<PropertyInfo>::Element *PE = property_list.front(); PE; PE = PE->next()) {
			const PropertyInfo &pi = PE->get();
			if (skip_editor && pi.name.begins_with("__editor"))
				continue;
			if (!(resource_format::is_saved_property(pi, bundle_resources)))
				continue;
			Variant value;
			// A value that could not be made ends the save; writing it as null would replace good
			// data in the target. read() has already named the property.
			if (!watch.read(res.ptr(), pi.name, value)) {
				FileAccess::abandon_save(f);
				f = nullptr;
				return ERR_INVALID_DATA;
			}
			// The property asks for a zero or a one to be left out. The reader then does not set
			// it, so it keeps what the class gives a new object.
			if ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO && value.is_zero()) || (pi.usage & PROPERTY_USAGE_STORE_IF_NONONE && value.is_one()))
				continue;
			// The depth counts from the values the property holds.
			write_property(pi.name, value, nullptr, -resource_format::held_wrapping(pi.name));
		}

		_put("\n", 1);
		write_tabs(-1);
		exit_tag(main ? "main_resource" : "resource");
		_put("\n", 1);
	}

	exit_tag("resource_file");
	// The block is emptied before the error is asked for, so a failure to write the last bytes is
	// noticed too.
	_flush();

	// The target is replaced only if the file and the watch both report no trouble. The second
	// catches errors raised while the text was put together, which the file object knows nothing
	// about.
	bool written = (f->get_error() == OK || f->get_error() == ERR_FILE_EOF) && watch.clean(p_path);
	Error result;
	if (written) {
		result = FileAccess::finish_save(f) == OK ? OK : ERR_CANT_CREATE;
	} else {
		FileAccess::abandon_save(f);
		result = ERR_CANT_CREATE;
	}
	f = nullptr;
	if (result != OK)
		return result;

	// The file is in place: the resources take their numbers and paths.
	for (Map<RES, int>::Element *E = new_subindex.front(); E; E = E->next())
		RES(E->key())->set_subindex(E->get());
	if (takeover_paths) {
		for (List<RES>::Element *E = saved_resources.front(); E && E->next(); E = E->next()) {
			RES r = E->get();
			if (resource_format::is_builtin_path(r->get_path()))
				r->set_path(p_path + "::" + itos(r->get_subindex()), true);
		}
	}
	return OK;
}

/* ------------------------------------------------------------ format saver */

ResourceFormatSaverXML *ResourceFormatSaverXML::singleton = nullptr;

Error ResourceFormatSaverXML::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// A new instance for each save, so the collected resources, the planned numbers and the output
	// block of one save do not reach the next.
	ResourceFormatSaverXMLInstance saver;
	return saver.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverXML::recognize(const RES &p_resource) const {
	(void)p_resource;
	return true;
}

void ResourceFormatSaverXML::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	p_extensions->push_back("xml");
	String ext = resource_format::claimed_extension(p_resource.ptr());
	// "xres" is not offered, matching _xml_extensions(), which skips "res" on the reading side. An
	// extension offered only here could be saved under but not found by the loader.
	if (ext != "" && ext != "res")
		p_extensions->push_back("x" + ext);
}

ResourceFormatSaverXML::ResourceFormatSaverXML() {
	// rename_dependencies() saves older files through this pointer, so a saver has to exist before
	// it meets one. A second instance would take the first one's place.
	singleton = this;
}
