/* The binary resource loader, saver and dependency rewriter. Numbers follow
 * the header's big-endian flag through FileAccess's endian swap; offsets of a
 * compressed file are positions in its uncompressed content. Every count and
 * length read is measured against the bytes left before it is used. */
#include "core/io/resource_format_binary.h"

#include "core/io/math_layout.h"
#include "core/io/resource_format_rules.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_compressed.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/print_string.h"

#include <algorithm>
#include <cstring>

namespace {

// These numbers are stored in the files, so a changed value would make existing files read
// differently. They are also separate from Variant's own type numbers: write_variant switches on
// Variant::Type and stores the matching constant from here.
enum {
	VARIANT_NIL = 1,
	VARIANT_BOOL = 2,
	VARIANT_INT = 3,
	VARIANT_REAL = 4,
	VARIANT_STRING = 5,
	VARIANT_VECTOR2 = 10,
	VARIANT_RECT2 = 11,
	VARIANT_VECTOR3 = 12,
	VARIANT_PLANE = 13,
	VARIANT_QUAT = 14,
	VARIANT_AABB = 15,
	VARIANT__AABB = VARIANT_AABB, // as Variant spells the type, for the rows of MATH_LAYOUT_ROWS
	VARIANT_MATRIX3 = 16,
	VARIANT_TRANSFORM = 17,
	VARIANT_MATRIX32 = 18,
	VARIANT_COLOR = 20,
	VARIANT_IMAGE = 21,
	VARIANT_NODE_PATH = 22,
	VARIANT_RID = 23,
	VARIANT_OBJECT = 24,
	VARIANT_INPUT_EVENT = 25,
	VARIANT_DICTIONARY = 26,
	VARIANT_ARRAY = 30,
	VARIANT_RAW_ARRAY = 31,
	VARIANT_INT_ARRAY = 32,
	VARIANT_REAL_ARRAY = 33,
	VARIANT_STRING_ARRAY = 34,
	VARIANT_VECTOR3_ARRAY = 35,
	VARIANT_COLOR_ARRAY = 36,
	VARIANT_VECTOR2_ARRAY = 37,

	IMAGE_ENCODING_EMPTY = 0,
	IMAGE_ENCODING_RAW = 1,
	IMAGE_ENCODING_LOSSLESS = 2,
	IMAGE_ENCODING_LOSSY = 3,

	IMAGE_FORMAT_CUSTOM = 30,

	// How an object value names its resource: nothing, a type and path stored in place, the id of
	// a resource built from this file, or an index into the file's list of external resources.
	OBJECT_EMPTY = 0,
	OBJECT_EXTERNAL_RESOURCE = 1,
	OBJECT_INTERNAL_RESOURCE = 2,
	OBJECT_EXTERNAL_RESOURCE_INDEX = 3,

	// The readers refuse a format above FORMAT_VERSION or a major number above MAJOR_VERSION, and
	// skip the minor number. A plain raise of either constant therefore makes builds with the
	// lower value refuse the new files.
	FORMAT_VERSION = 1,
	MAJOR_VERSION = 2,
	MINOR_VERSION = 2,
	RESERVED_FIELDS = 14,
	COMPRESSED_BLOCK_SIZE = 4096
};

// The top bit of a container's count word says that the container is shared, and the other 31 bits
// are its count: 0x80000003 is a shared container of 3 entries.
constexpr uint32_t SHARED_FLAG = 0x80000000u;
constexpr uint32_t COUNT_MASK = 0x7FFFFFFFu;
// The top bit of a node path's 16-bit subname count marks an absolute path, which leaves 15 bits
// for the count: 0x8001 is an absolute path with one subname.
constexpr uint16_t NODE_PATH_ABSOLUTE = 0x8000;

/* The file's image format code of an image format; -1 for the formats that have none. */
int _image_format_code(Image::Format p_format) {
	if (p_format <= Image::FORMAT_INDEXED_ALPHA)
		return p_format;
	// The two YUV formats and FORMAT_CUSTOM have to be picked out before the general range test
	// below, which would otherwise give them an ordinary code.
	if (p_format == Image::FORMAT_YUV_422 || p_format == Image::FORMAT_YUV_444)
		return -1;
	if (p_format == Image::FORMAT_CUSTOM)
		return IMAGE_FORMAT_CUSTOM;
	// The formats after the two YUV ones move down by 2 to close the gap these leave, so format 9
	// is stored as code 7.
	if (p_format < Image::FORMAT_MAX)
		return p_format - 2;
	return -1;
}

/* The image format of a file's format code; -1 for an invalid code. */
int _image_format_of_code(uint32_t p_code) {
	if (p_code <= 6)
		return (int)p_code;
	// The inverse of the shift in _image_format_code: code 7 becomes format 9. Codes from 20 up,
	// apart from the custom one, fall through to -1 and make the reader refuse the image.
	if (p_code <= 19)
		return (int)p_code + 2;
	if (p_code == IMAGE_FORMAT_CUSTOM)
		return Image::FORMAT_CUSTOM;
	return -1;
}

bool _is_yuv(const Image &p_image) {
	return !p_image.empty() && (p_image.get_format() == Image::FORMAT_YUV_422 || p_image.get_format() == Image::FORMAT_YUV_444);
}

// Writes zero bytes until p_len reaches a multiple of 4. A length of 5 gives extra = 3 and three
// zeros; a length of 8 gives extra = 4, which the test takes as no padding. _skip_pad4 has to
// mirror this exactly, or the next value is read from the wrong place.
void _pad4(FileAccess *p_f, uint32_t p_len) {
	uint32_t extra = 4 - (p_len % 4);
	if (extra < 4) {
		for (uint32_t i = 0; i < extra; i++)
			p_f->store_8(0);
	}
}

void _skip_pad4(FileAccess *p_f, uint32_t p_len) {
	uint32_t extra = 4 - (p_len % 4);
	if (extra < 4)
		p_f->seek(p_f->get_pos() + extra);
}

} // namespace

/* ================================================================ loading */

ResourceInteractiveLoaderBinary::ResourceInteractiveLoaderBinary()
    : restricted(is_restricted()) {
}

// The loader owns the file handed to recognize or open, so a return that leaves f set still has it
// closed here. Code that merely lends a file must set f back to null first, as rename_dependencies
// does.
ResourceInteractiveLoaderBinary::~ResourceInteractiveLoaderBinary() {
	_close();
}

void ResourceInteractiveLoaderBinary::_close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

// The measure behind the length checks of the loader. It is 0 without a file, and 0 rather than a
// huge wrapped number when a seek has put the position past the end.
uint64_t ResourceInteractiveLoaderBinary::_left() const {
	if (!f)
		return 0;
	uint64_t len = f->get_len();
	uint64_t pos = f->get_pos();
	return pos < len ? len - pos : 0;
}

// Reads a 32-bit byte length and then that many bytes of UTF-8. With p_whole, zero characters
// inside the text are kept; without it the text ends at the first zero byte. A failure sets
// truncated, which open tests once after reading several strings instead of checking each result.
bool ResourceInteractiveLoaderBinary::_get_string(String &r_string, bool p_whole) {
	if (_left() < 4) {
		truncated = true;
		r_string = String();
		return false;
	}
	uint32_t len = f->get_32();
	// The length is compared with what is left before str_buf grows, so a length of 0xFFFFFFFF in
	// a small file is turned down without an allocation.
	if (len > _left()) {
		truncated = true;
		r_string = String();
		return false;
	}
	if (len == 0) {
		r_string = String();
		return true;
	}
	// The buffer is shared by the strings of one loader and grows without shrinking, so it can be
	// longer than this string. Code below has to go by len, not by the buffer's size.
	if ((uint32_t)str_buf.size() < len && str_buf.resize(len) != OK) {
		truncated = true;
		return false;
	}
	char *buf = str_buf.ptr();
	if (f->get_buffer((uint8_t *)buf, (int)len) != (int)len) {
		truncated = true;
		return false;
	}
	if (p_whole) {
		// The stored length holds the whole text (its zero characters too) and
		// the one zero byte after it.
		int text_len = buf[len - 1] == 0 ? (int)len - 1 : (int)len;
		resource_format::parse_utf8_whole(r_string, buf, text_len);
		return true;
	}
	// The scan stops at len as well, since nothing guarantees a zero byte at the end of the stored
	// text.
	int text_len = 0;
	while (text_len < (int)len && buf[text_len])
		text_len++;
	r_string.parse_utf8(buf, text_len);
	return true;
}

String ResourceInteractiveLoaderBinary::get_unicode_string() {
	String s;
	_get_string(s);
	return s;
}

// Reads an index into the string table that open filled. An index outside the table returns false
// without setting truncated, so callers have to look at the result.
bool ResourceInteractiveLoaderBinary::_get_string_index(StringName &r_name) {
	if (_left() < 4) {
		truncated = true;
		return false;
	}
	uint32_t idx = f->get_32();
	if (idx >= (uint32_t)string_map.size())
		return false;
	r_name = string_map[idx];
	return true;
}

// A path with no scheme that is relative is taken from the folder of resource_path; others are
// returned as they are. This undoes the relative paths that the saver writes under
// FLAG_RELATIVE_PATHS.
String ResourceInteractiveLoaderBinary::_resolve_path(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path())
		return resource_format::localized(resource_path.get_base_dir().plus_file(p_path));
	return p_path;
}

/* A referenced resource. Restricted loads follow no reference out of the
 * project and keep no script, whether its class is named or found. */
RES ResourceInteractiveLoaderBinary::_load_external(const String &p_path, const String &p_type) {
	// The type named in the file is checked before anything is loaded. The type actually found can
	// differ from it, so it is checked again after the load.
	if (restricted && (!ResourceLoader::is_reference_path_allowed_restricted(local_path, p_path) || !ResourceLoader::is_reference_allowed_restricted(p_type, local_path, p_path)))
		return RES();
	RES res = ResourceLoader::load(p_path, p_type);
	if (res.is_null())
		WARN_PRINT(String("Couldn't load resource: ") + p_path);
	else if (restricted && !ResourceLoader::is_reference_allowed_restricted(res->get_type(), local_path, p_path))
		return RES();
	return res;
}

Error ResourceInteractiveLoaderBinary::parse_variant(Variant &r_v) {
	return _parse_variant(r_v, 0);
}

// Leaves the enclosing function with ERR_FILE_CORRUPT when fewer than m_bytes are left. It comes
// before each fixed-size read and, with a 64-bit product, before anything is sized by a count.
#define NEED(m_bytes)                      \
	do {                                   \
		if (unlikely(_left() < (m_bytes))) \
			ERR_FAIL_V(ERR_FILE_CORRUPT);  \
	} while (0)

// Reads p_count elements as plain 32-bit words straight into the array's storage, so T must
// consist of nothing but 32-bit fields: 10 elements of three floats are 30 words. The caller has
// already checked that the bytes are there.
template <class T>
static Error _read_words(FileAccess *p_f, DVector<T> &r_array, uint32_t p_count) {
	if (p_count == 0)
		return OK;
	if (r_array.resize((int)p_count) != OK)
		return ERR_OUT_OF_MEMORY;
	typename DVector<T>::Write w = r_array.write();
	if (!w.ptr())
		return ERR_OUT_OF_MEMORY;
	const int words = (int)(p_count * (sizeof(T) / 4));
	uint32_t *dst = reinterpret_cast<uint32_t *>(w.ptr());
	if (!p_f->get_endian_swap()) {
		// The file's byte order is the machine's: one block.
		p_f->get_buffer(reinterpret_cast<uint8_t *>(dst), words * 4);
		return OK;
	}
	// get_32 applies the swap word by word, which a block read would not do.
	for (int i = 0; i < words; i++)
		dst[i] = p_f->get_32();
	return OK;
}

/* The count, then the elements' 32-bit words in the file's byte order. */
template <class T>
static void _write_words(FileAccess *p_f, const DVector<T> &p_array) {
	int len = p_array.size();
	p_f->store_32(len);
	typename DVector<T>::Read r = p_array.read();
	const int words = (int)(len * (sizeof(T) / 4));
	// The counterpart of the block read in _read_words. Both test the same swap setting, so a file
	// written as one block can be read as one, and one written word by word is swapped word by
	// word.
	if (!p_f->get_endian_swap()) {
		p_f->store_buffer(reinterpret_cast<const uint8_t *>(r.ptr()), words * 4);
		return;
	}
	const uint32_t *src = reinterpret_cast<const uint32_t *>(r.ptr());
	for (int i = 0; i < words; i++)
		p_f->store_32(src[i]);
}

/* A count, then that many elements of 32-bit words, checked against the
 * bytes left before anything is sized. */
template <class T>
Error ResourceInteractiveLoaderBinary::_parse_word_array(Variant &r_v) {
	NEED(4);
	uint32_t len = f->get_32();
	// The product is formed in 64 bits. A count of 0x40000000 four-byte elements is 2^32 bytes,
	// which would wrap to 0 in 32 bits and pass the test.
	NEED((uint64_t)len * sizeof(T));
	DVector<T> array;
	Error err = _read_words(f, array, len);
	if (err != OK)
		return err;
	r_v = array;
	return OK;
}

// Reads one value: a type id, then a body whose layout must match what write_variant stores for
// that type. Containers call it again with p_depth + 1. After an error the file position lies
// somewhere inside the value, so the caller cannot go on to the next one.
Error ResourceInteractiveLoaderBinary::_parse_variant(Variant &r_v, int p_depth) {
	NEED(4);
	uint32_t type = f->get_32();

	switch (type) {
		case VARIANT_NIL:
			r_v = Variant();
			break;
		case VARIANT_BOOL:
			NEED(4);
			r_v = f->get_32() != 0;
			break;
		case VARIANT_INT:
			NEED(4);
			r_v = (int)(int32_t)f->get_32();
			break;
		case VARIANT_REAL:
			NEED(4);
			r_v = f->get_float();
			break;
		case VARIANT_STRING: {
			String s;
			if (!_get_string(s, true))
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			r_v = s;
		} break;
#define READ_MATH_VALUE(m_type, m_class, m_count) \
	case VARIANT_##m_type: {                      \
		NEED((m_count)*4);                        \
		real_t c[m_count];                        \
		for (int i = 0; i < (m_count); i++)       \
			c[i] = f->get_float();                \
		r_v = math_from_components<m_class>(c);   \
	} break;
			// Expands to one case for each row of the math types. The saver expands the same rows,
			// so the order and number of components agree on both sides.
			MATH_LAYOUT_ROWS(READ_MATH_VALUE)
#undef READ_MATH_VALUE
		case VARIANT_IMAGE: {
			NEED(4);
			uint32_t encoding = f->get_32();
			if (encoding == IMAGE_ENCODING_EMPTY) {
				r_v = Variant();
				break;
			}
			if (encoding == IMAGE_ENCODING_RAW) {
				// The five 32-bit fields that follow: width, height, mipmaps, format code and data
				// length.
				NEED(20);
				uint32_t width = f->get_32();
				uint32_t height = f->get_32();
				uint32_t mipmaps = f->get_32();
				uint32_t code = f->get_32();
				uint32_t datalen = f->get_32();
				int fmt = _image_format_of_code(code);
				if (fmt < 0)
					ERR_FAIL_V(ERR_FILE_CORRUPT);
				// Tested before the size comparison below, because a custom format is exempt from
				// that comparison and has no other limit on its length.
				NEED(datalen);
				Image::Format format = Image::Format(fmt);
				// Only an image the Image class itself would build: sides and
				// levels in range, and exactly the bytes they need.
				bool fits = width >= 1 && width <= Image::MAX_WIDTH && height >= 1 && height <= Image::MAX_HEIGHT &&
				        mipmaps <= (uint32_t)Image::get_image_max_mipmaps(width, height) &&
				        (format == Image::FORMAT_CUSTOM || datalen == (uint32_t)Image::get_image_data_size(width, height, format, mipmaps));
				if (!fits)
					ERR_FAIL_V(ERR_FILE_CORRUPT);
				DVector<uint8_t> data;
				if (datalen) {
					if (data.resize((int)datalen) != OK)
						return ERR_OUT_OF_MEMORY;
					// The write access ends with this block, before data is handed to the Image.
					DVector<uint8_t>::Write w = data.write();
					f->get_buffer(w.ptr(), (int)datalen);
				}
				_skip_pad4(f, datalen);
				r_v = Image(width, height, mipmaps, format, data);
				break;
			}
			// Packed images: the length, the bytes, the padding.
			NEED(4);
			uint32_t datalen = f->get_32();
			NEED(datalen);
			DVector<uint8_t> data;
			if (datalen) {
				if (data.resize((int)datalen) != OK)
					return ERR_OUT_OF_MEMORY;
				DVector<uint8_t>::Write w = data.write();
				f->get_buffer(w.ptr(), (int)datalen);
			}
			// The bytes and their padding are consumed before the encoding is looked at. An
			// encoding that has no unpacker, or an unknown one, therefore gives a default Image
			// while the next value is still read from the right place.
			_skip_pad4(f, datalen);
			Image img;
			if (encoding == IMAGE_ENCODING_LOSSY && Image::lossy_unpacker)
				img = Image::lossy_unpacker(data);
			else if (encoding == IMAGE_ENCODING_LOSSLESS && Image::lossless_unpacker)
				img = Image::lossless_unpacker(data);
			r_v = img;
		} break;
		case VARIANT_NODE_PATH: {
			NEED(4);
			uint32_t name_count = f->get_16();
			uint32_t sub = f->get_16();
			bool absolute = sub & NODE_PATH_ABSOLUTE;
			uint32_t subname_count = sub & 0x7FFF;
			// Each name, each subname and the property take one 32-bit string index. Two names and
			// one subname need (2 + 1 + 1) * 4 = 16 bytes.
			NEED(((uint64_t)name_count + subname_count + 1) * 4);
			Vector<StringName> names;
			Vector<StringName> subnames;
			if (names.resize((int)name_count) != OK || subnames.resize((int)subname_count) != OK)
				return ERR_OUT_OF_MEMORY;
			StringName name;
			for (uint32_t i = 0; i < name_count; i++) {
				if (!_get_string_index(name))
					ERR_FAIL_V(ERR_FILE_CORRUPT);
				names.set((int)i, name);
			}
			for (uint32_t i = 0; i < subname_count; i++) {
				if (!_get_string_index(name))
					ERR_FAIL_V(ERR_FILE_CORRUPT);
				subnames.set((int)i, name);
			}
			StringName property;
			if (!_get_string_index(property))
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			// The constructor from parts serves paths with names and the wholly empty relative
			// path. The rest go on to the text form below.
			if (name_count > 0 || (subname_count == 0 && String(property).empty() && !absolute)) {
				r_v = NodePath(names, subnames, absolute, property);
				break;
			}
			// A path without names (the root, or only subnames and a
			// property) has no constructor from parts: it is built from its text.
			String text = absolute ? "/" : "";
			for (int i = 0; i < subnames.size(); i++)
				text += ":" + String(subnames[i]);
			if (subnames.size() || !String(property).empty())
				text += ":" + String(property);
			r_v = NodePath(text);
		} break;
		case VARIANT_RID:
			NEED(4);
			// The stored id comes back as an integer, not as an RID.
			r_v = (int)f->get_32();
			break;
		case VARIANT_OBJECT: {
			NEED(4);
			uint32_t kind = f->get_32();
			switch (kind) {
				case OBJECT_EMPTY:
					r_v = Variant((Object *)nullptr);
					break;
				case OBJECT_EXTERNAL_RESOURCE: {
					String type, path;
					if (!_get_string(type) || !_get_string(path))
						ERR_FAIL_V(ERR_FILE_CORRUPT);
					// The path is resolved before the look-up, so the keys of remaps have to be
					// full paths, not the relative spelling a file may hold.
					path = _resolve_path(path);
					if (remaps.has(path))
						path = remaps[path];
					r_v = _load_external(path, type);
				} break;
				case OBJECT_INTERNAL_RESOURCE: {
					NEED(4);
					uint32_t index = f->get_32();
					// Ids are held as int, so a larger index would turn negative in the cast
					// below.
					if (index > (uint32_t)INT32_MAX) {
						ERR_PRINT("\"" + local_path + "\" is refused: it refers to the resource " + itos(index) + ", whose id does not fit in 32 bits.");
						return ERR_FILE_CORRUPT;
					}
					const int *ids_begin = internal_ids.ptr(), *ids_end = ids_begin + internal_ids.size();
					// The binary search relies on open having sorted internal_ids. An id the file
					// does not list is an error, while a listed one that cannot be found in the
					// cache below gives a warning and a null value.
					const int *at = std::lower_bound(ids_begin, ids_end, (int)index);
					if (at == ids_end || *at != (int)index) {
						ERR_PRINT("\"" + local_path + "\" is refused: it refers to the resource " + itos(index) + ", which it does not hold.");
						return ERR_FILE_CORRUPT;
					}
					String path = resource_path + "::" + itos(index);
					// Built by an earlier stage: the cache holds it.
					RES res = ResourceCache::get(path);
					if (res.is_null())
						WARN_PRINT(String("Couldn't load resource: ") + path);
					// Notes which built-in resource refers to which, for find_cycle at the end of
					// the main resource. A resource that has no id cannot be the target of such a
					// reference, so it is left out.
					if (reading_has_id)
						file_references.refer(reading_id, (int)index, res.is_valid());
					r_v = res;
				} break;
				case OBJECT_EXTERNAL_RESOURCE_INDEX: {
					NEED(4);
					uint32_t index = f->get_32();
					if (index >= (uint32_t)external_resources.size()) {
						ERR_PRINT("\"" + local_path + "\" is refused: it refers to the external resource " + itos(index) + ", which it does not list.");
						return ERR_FILE_CORRUPT;
					}
					// The external stages of poll come before the built-in ones, so by the time a
					// value is read there it is settled whether this reference was dropped. A
					// dropped one reads as null and is not loaded again.
					if (external_resources[index].dropped) {
						r_v = RES();
						break;
					}
					String path = _resolve_path(external_resources[index].path);
					// Renames apply to references by index too, or an old
					// file resaved with renames would keep the old paths.
					if (remaps.has(path))
						path = remaps[path];
					r_v = _load_external(path, external_resources[index].type);
				} break;
				default:
					ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
		} break;
		case VARIANT_INPUT_EVENT: {
			NEED(4);
			InputEvent ie;
			ie.type = (int)f->get_32();
			r_v = ie;
		} break;
		case VARIANT_DICTIONARY: {
			NEED(4);
			// Tested before the entries are read, since each level of nesting is a recursive call
			// and the depth is set by the file.
			if (p_depth >= MAX_NESTING_DEPTH)
				return _refuse_nesting();
			uint32_t word = f->get_32();
			uint32_t count = word & COUNT_MASK;
			NEED((uint64_t)count * 8); // a key and a value of at least their ids
			Dictionary d(bool(word & SHARED_FLAG));
			for (uint32_t i = 0; i < count; i++) {
				Variant key;
				Error err = _parse_variant(key, p_depth + 1);
				// Whatever went wrong inside an entry, a lack of memory too, is reported as
				// ERR_FILE_CORRUPT from here on.
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				Variant value;
				err = _parse_variant(value, p_depth + 1);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				// When a key occurs twice in the file, the later value replaces the earlier one.
				d[key] = value;
			}
			r_v = d;
		} break;
		case VARIANT_ARRAY: {
			NEED(4);
			if (p_depth >= MAX_NESTING_DEPTH)
				return _refuse_nesting();
			uint32_t word = f->get_32();
			uint32_t count = word & COUNT_MASK;
			// The smallest value is a lone type id of 4 bytes, so 1000 elements need at least 4000
			// bytes. This keeps the resize below in proportion to the file.
			NEED((uint64_t)count * 4);
			Array a(bool(word & SHARED_FLAG));
			if (a.resize((int)count) != OK)
				return ERR_OUT_OF_MEMORY;
			for (uint32_t i = 0; i < count; i++) {
				// Each element is parsed in place, into a slot the resize has already made.
				Error err = _parse_variant(a[(int)i], p_depth + 1);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
			}
			r_v = a;
		} break;
		case VARIANT_RAW_ARRAY: {
			NEED(4);
			uint32_t len = f->get_32();
			NEED(len);
			DVector<uint8_t> array;
			if (len) {
				if (array.resize((int)len) != OK)
					return ERR_OUT_OF_MEMORY;
				DVector<uint8_t>::Write w = array.write();
				if (!w.ptr())
					return ERR_OUT_OF_MEMORY;
				f->get_buffer(w.ptr(), (int)len);
			}
			_skip_pad4(f, len);
			r_v = array;
		} break;
		case VARIANT_INT_ARRAY:
			return _parse_word_array<int>(r_v);
		case VARIANT_REAL_ARRAY:
			return _parse_word_array<real_t>(r_v);
		case VARIANT_STRING_ARRAY: {
			NEED(4);
			uint32_t len = f->get_32();
			NEED((uint64_t)len * 4);
			DVector<String> array;
			if (len) {
				if (array.resize((int)len) != OK)
					return ERR_OUT_OF_MEMORY;
				DVector<String>::Write w = array.write();
				for (uint32_t i = 0; i < len; i++) {
					// The string elements carry their own lengths, so the check above covers no
					// more than the length words and _get_string checks each text.
					if (!_get_string(w[i], true))
						ERR_FAIL_V(ERR_FILE_CORRUPT);
				}
			}
			r_v = array;
		} break;
		case VARIANT_VECTOR2_ARRAY:
			return _parse_word_array<Vector2>(r_v);
		case VARIANT_VECTOR3_ARRAY:
			return _parse_word_array<Vector3>(r_v);
		case VARIANT_COLOR_ARRAY:
			return _parse_word_array<Color>(r_v);
		default:
			ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	return OK;
}

#undef NEED

// Changes the base for relative references and for the paths of built-in resources. local_path,
// which error messages and the restricted checks use, stays as it was.
void ResourceInteractiveLoaderBinary::set_local_path(const String &p_local_path) {
	resource_path = p_local_path;
}

Ref<Resource> ResourceInteractiveLoaderBinary::get_resource() {
	return resource;
}

int ResourceInteractiveLoaderBinary::get_stage() const {
	return stage;
}

// One stage for each external and each built-in resource. It is known once open has read the
// lists.
int ResourceInteractiveLoaderBinary::get_stage_count() const {
	return external_resources.size() + internal_resources.size();
}

Error ResourceInteractiveLoaderBinary::_refuse_nesting() {
	ERR_PRINT("\"" + local_path + "\" is refused: its values nest deeper than the engine allows (more than " + itos(MAX_NESTING_DEPTH) + ").");
	return ERR_FILE_CORRUPT;
}

// Takes the description of a cycle, empty when there is none. On a cycle it sets error and returns
// true, and the caller has to stop and drop what it was building.
bool ResourceInteractiveLoaderBinary::_refuse_cycle(const String &p_cycle) {
	if (p_cycle.empty())
		return false;
	error = ERR_FILE_CORRUPT;
	ERR_PRINT("\"" + local_path + "\" is refused, as a resource may not hold itself. " + p_cycle + ".");
	return true;
}

// Reads the editor name, the sources and the options, in the order save writes them, into the main
// resource. Data cut short ends the list and keeps what was read before; false means that an
// option holds a resource still being read.
bool ResourceInteractiveLoaderBinary::_read_import_metadata() {
	Ref<ResourceImportMetadata> imd = memnew(ResourceImportMetadata);
	imd->set_editor(get_unicode_string());
	uint32_t sources = _left() >= 4 ? f->get_32() : 0;
	// A source takes at least its two string lengths, 8 bytes, and an option at least a name
	// length and a type id. A false count thus ends the loop as soon as the bytes run out.
	for (uint32_t i = 0; i < sources && _left() >= 8; i++) {
		String src, md5;
		if (!_get_string(src) || !_get_string(md5))
			break;
		imd->add_source(src, md5);
	}
	uint32_t options = _left() >= 4 ? f->get_32() : 0;
	for (uint32_t i = 0; i < options && _left() >= 8; i++) {
		String name;
		if (!_get_string(name))
			break;
		Variant value;
		if (_parse_variant(value, 0) != OK)
			break;
		if (_refuse_cycle(ResourceLoader::get_reading_cycle(value)))
			return false;
		imd->set_option(name, value);
	}
	resource->set_import_metadata(imd);
	return true;
}

// Does one stage per call: first the external resources, then the built-in ones, the last of which
// is the main resource. With 2 external and 3 built-in resources, stage 2 is the first built-in
// one and stage 4 the main one. An error sticks: later calls return it without doing more.
Error ResourceInteractiveLoaderBinary::poll() {
	if (error != OK)
		return error;

	int s = stage;
	if (s < external_resources.size()) {
		const String &type = external_resources[s].type;
		if (restricted && !ResourceLoader::is_type_allowed_restricted(type)) {
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is not from the project: it may not refer to the script class \"" + type + "\".");
			return error;
		}
		// A relative path is the file's folder's, as values resolve it.
		String path = _resolve_path(external_resources[s].path);
		if (remaps.has(path))
			path = remaps[path];
		RES res;
		bool followed = !restricted || ResourceLoader::is_reference_path_allowed_restricted(local_path, path);
		if (followed)
			res = ResourceLoader::load(path, type);
		if (res.is_valid() && restricted && !ResourceLoader::is_reference_allowed_restricted(res->get_type(), local_path, path)) {
			res = RES();
			followed = false;
		}
		// Remembered for references by index in _parse_variant. A resource that is merely missing
		// is not marked as dropped, so a value that refers to it tries the load again.
		external_resources[s].dropped = !followed;
		if (res.is_valid()) {
			// Holding a reference for as long as the loader lives keeps the resource alive until
			// the values that use it are read.
			resource_cache.push_back(res);
		} else if (followed) {
			if (ResourceLoader::get_abort_on_missing_resources()) {
				// The reason is asked for and printed before the general error, so that the report
				// names the reference and says what went wrong with it.
				String failure = ResourceLoader::get_reference_failure(path, type);
				if (failure != "")
					ERR_PRINT("\"" + local_path + "\" refers to \"" + path + "\": it " + failure + ".");
				error = ERR_FILE_MISSING_DEPENDENCIES;
				ERR_FAIL_V(error);
			}
			ResourceLoader::notify_dependency_error(local_path, path, type);
		}
		stage++;
		return error;
	}

	s -= external_resources.size();
	// Reached when the file lists no built-in resources, as nothing could then be the main one.
	if (s >= internal_resources.size()) {
		error = ERR_BUG;
		ERR_FAIL_COND_V(s>=internal_resources.size(), error);
	}

	// The main resource is the last in the list, so the resources its values refer to have had
	// their stages before it.
	bool main = s == internal_resources.size() - 1;
	// The id by which the file's values refer to it, the main resource's too.
	const String &stored_path = internal_resources[s].path;
	reading_has_id = stored_path.begins_with("local://");
	reading_id = 0;
	if (reading_has_id)
		resource_format::parse_stored_int(stored_path.substr(8, stored_path.length()), reading_id); // open checked it
	// A built-in resource goes by its number, however the file spells it.
	const String rest = itos(reading_id);
	String path;
	String id; // as reports name it: empty for the main resource
	int subindex = 0;
	if (main) {
		// A file loaded again while its resource lives gives a resource without a path.
		path = ResourceCache::has(resource_path) ? String() : resource_path;
	} else {
		path = stored_path;
		id = stored_path;
		if (reading_has_id) {
			path = resource_path + "::" + rest;
			subindex = reading_id;
			id = rest;
		}
		// A built-in resource still alive under this path is kept as it is: its stage passes
		// without reading the stored values, and references find the living one.
		if (ResourceCache::has(path)) {
			stage++;
			error = OK;
			return error;
		}
	}

	// Offsets are absolute positions, so the stage does not depend on where the one before it
	// stopped reading.
	f->seek(internal_resources[s].offset);
	String t;
	if (!_get_string(t)) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(error);
	}
	if (restricted && !ResourceLoader::is_type_allowed_restricted(t)) {
		error = ERR_FILE_CORRUPT;
		ERR_PRINT("\"" + local_path + "\" is not from the project: it may not create the script class \"" + t + "\".");
		return error;
	}

	// The type name comes from the file, so it is resolved first and an unknown one is not
	// instanced.
	Object *obj = ObjectTypeDB::resolve_type(t) != StringName() ? ObjectTypeDB::instance(t) : nullptr;
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_COND_V(!obj, ERR_FILE_CORRUPT);
	}
	Resource *r = obj->cast_to<Resource>();
	// Until the cast has succeeded nothing owns the object, so it is deleted by hand here. From
	// the Ref below onwards an early return releases it.
	if (!r) {
		error = ERR_FILE_CORRUPT;
		memdelete(obj);
		ERR_FAIL_COND_V(!r, ERR_FILE_CORRUPT);
	}

	// The path is set before the values are read. For a built-in resource this is the "file::id"
	// path under which later stages look it up in the cache.
	RES res = RES(r);
	r->set_path(path);
	r->set_subindex(subindex);
	// Filled until its values, and a main resource's import metadata, are read.
	ResourceLoader::Reading reading(r, local_path, id);

	if (_left() < 4) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t pc = f->get_32();
	// Each property takes at least its name index and a value id.
	if ((uint64_t)pc * 8 > _left()) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	for (uint32_t i = 0; i < pc; i++) {
		uint32_t name_idx = f->get_32();
		if (name_idx >= (uint32_t)string_map.size()) {
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		const StringName &name = string_map[name_idx];
		// The depth counts from the values the property holds (a meta's, a
		// scene's): the containers the form lays around them are not theirs.
		Variant value;
		// A property whose form adds 2 containers starts at depth -2, so its third container is
		// the first to count as depth 0.
		error = _parse_variant(value, -resource_format::held_wrapping(name));
		if (error != OK)
			return error;
		if (_refuse_cycle(ResourceLoader::get_reading_cycle(value)))
			return error;
		// The test comes after the value is parsed because the value has to be consumed either
		// way, or the next property would be read from the middle of it.
		if (restricted && !ResourceLoader::is_property_allowed_restricted(name, local_path))
			continue;
		res->set(name, value);
	}

	stage++;
	resource_cache.push_back(res);

	if (!main) {
		error = OK;
		return OK;
	}

	resource = res; // the import metadata is read into it
	// The metadata is read while the main resource still counts as being read, so an option that
	// refers back to it is found as a cycle.
	if (import_metadata_offset) {
		f->seek(import_metadata_offset);
		if (!_read_import_metadata()) {
			resource = RES();
			return error;
		}
	}
	// The references of the whole file are known only now. This finds cycles that run through
	// several built-in resources, which the check of a single value does not cover.
	if (_refuse_cycle(file_references.find_cycle())) {
		resource = RES();
		return error;
	}
	_close();
	// The call that finishes the main resource returns OK and leaves ERR_FILE_EOF for the next
	// call. A caller polls until it gets something other than OK and takes ERR_FILE_EOF as
	// success.
	error = ERR_FILE_EOF;
	return OK;
}

// Reads no further than the main type and returns it, or an empty string for a file that is not of
// this form. It takes over p_f. On success the position is left just after the type, where
// load_import_metadata expects the metadata offset.
String ResourceInteractiveLoaderBinary::recognize(FileAccess *p_f) {
	error = OK;
	f = p_f;
	uint8_t header[4];
	if (f->get_buffer(header, 4) != 4)
		return "";
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		if (fac->open_after_magic(f) != OK) {
			memdelete(fac);
			return "";
		}
		// The wrapper takes the place of the raw file, and reads and positions now refer to the
		// uncompressed content. When opening it fails, just the wrapper is deleted and f still
		// refers to the raw file.
		f = fac;
	} else if (!(header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C')) {
		return "";
	}

	if (_left() < 20)
		return "";
	bool big_endian = f->get_32();
	f->get_32(); // 64-bit reals: never written
	// The two fields before this are read unswapped, as the saver stores the flag before it turns
	// the swap on. Everything after is read in the file's byte order.
	f->set_endian_swap(big_endian != 0);
	uint32_t ver_major = f->get_32();
	f->get_32(); // minor: any
	uint32_t ver_format = f->get_32();
	if (ver_format > FORMAT_VERSION || ver_major > MAJOR_VERSION) {
		_close();
		return "";
	}
	String type;
	if (!_get_string(type))
		return "";
	return type;
}

// Reads the header and the three tables (strings, external resources, built-in resources) and
// checks them, but builds no resource. It takes over p_f. The result is left in error, which poll
// returns before doing anything else.
void ResourceInteractiveLoaderBinary::open(FileAccess *p_f) {
	error = OK;
	f = p_f;
	uint8_t header[4];
	f->get_buffer(header, 4);
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		Error err = fac->open_after_magic(f);
		if (err != OK) {
			memdelete(fac);
			error = ERR_FILE_CORRUPT;
			ERR_FAIL();
		}
		f = fac;
	} else if (!(header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C')) {
		error = ERR_FILE_UNRECOGNIZED;
		ERR_FAIL();
	}

	if (_left() < 20) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL();
	}
	bool big_endian = f->get_32();
	f->get_32(); // 64-bit reals: never written
	f->set_endian_swap(big_endian != 0);

	uint32_t ver_major = f->get_32();
	f->get_32(); // minor: any
	uint32_t ver_format = f->get_32();
	if (ver_format > FORMAT_VERSION || ver_major > MAJOR_VERSION) {
		_close();
		error = ERR_FILE_UNRECOGNIZED;
		ERR_FAIL();
	}

	String type;
	_get_string(type);
	// The metadata offset takes 8 bytes, the 14 reserved fields 56 and the three table counts 12,
	// so a file needs at least 76 bytes after its type.
	if (_left() < 8 + 4 * RESERVED_FIELDS + 12 || truncated) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL();
	}
	import_metadata_offset = f->get_64();
	f->seek(f->get_pos() + 4 * RESERVED_FIELDS);

	// Every count is measured against the least its entries take.
	uint32_t string_table_size = f->get_32();
	// An empty string still stores its 4-byte length, so 100 strings need at least 400 bytes. The
	// test comes first and keeps the resize in proportion to the file.
	if ((uint64_t)string_table_size * 4 > _left() || string_map.resize((int)string_table_size) != OK) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL();
	}
	for (uint32_t i = 0; i < string_table_size; i++) {
		String s;
		if (!_get_string(s, true))
			break;
		string_map.set((int)i, s);
	}

	// After a failure the count is taken as 0, so the remaining tables are passed over quickly and
	// the single test of truncated below reports the error.
	uint32_t ext_resources_size = _left() >= 4 && !truncated ? f->get_32() : 0;
	if ((uint64_t)ext_resources_size * 8 > _left() || external_resources.resize((int)ext_resources_size) != OK)
		truncated = true;
	for (uint32_t i = 0; i < ext_resources_size && !truncated; i++) {
		ExtResoucre &er = external_resources[i];
		_get_string(er.type);
		_get_string(er.path);
	}

	uint32_t int_resources_size = _left() >= 4 && !truncated ? f->get_32() : 0;
	// An entry takes at least the 4-byte length of its path and an 8-byte offset.
	if ((uint64_t)int_resources_size * 12 > _left() || internal_resources.resize((int)int_resources_size) != OK)
		truncated = true;
	for (uint32_t i = 0; i < int_resources_size && !truncated; i++) {
		IntResoucre &ir = internal_resources[i];
		_get_string(ir.path);
		if (_left() < 8) {
			truncated = true;
			break;
		}
		ir.offset = f->get_64();
	}

	if (truncated || f->eof_reached()) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL();
	}

	// What the lists point at lies in the file, and each built-in resource
	// has an id of its own that fits the sub-index.
	uint64_t file_end = f->get_len();
	// An offset of 0 stands for no metadata, so it is let through whatever the length of the file.
	if (import_metadata_offset >= file_end) {
		if (import_metadata_offset != 0) {
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is refused: its import metadata lies past the end of the file.");
			return;
		}
	}
	Vector<int> &ids = internal_ids;
	ids.clear();
	for (int i = 0; i < internal_resources.size(); i++) {
		const IntResoucre &ir = internal_resources[i];
		if (ir.offset >= file_end) {
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is refused: the data of its resource \"" + ir.path + "\" lies past the end of the file.");
			return;
		}
		int id;
		if (!ir.path.begins_with("local://"))
			continue;
		const char *why = nullptr;
		if (!resource_format::parse_stored_int(ir.path.substr(8, ir.path.length()), id, &why)) {
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is refused: the id of its resource \"" + ir.path + "\" " + why + ".");
			return;
		}
		ids.push_back(id);
	}
	// Sorting puts equal ids next to each other for the test below, and _parse_variant needs the
	// order for its binary search.
	ids.sort();
	for (int i = 1; i < ids.size(); i++) {
		if (ids[i] == ids[i - 1]) {
			error = ERR_FILE_CORRUPT;
			ERR_PRINT("\"" + local_path + "\" is refused: two of its resources have the id " + itos(ids[i]) + ".");
			return;
		}
	}

	if (restricted) {
		// Built-in resources are named only by their number: an entry
		// claiming another file's path would take that file's place in the cache.
		for (int i = 0; i < internal_resources.size() - 1; i++) {
			if (!ResourceLoader::is_internal_path_allowed_restricted(internal_resources[i].path)) {
				error = ERR_FILE_CORRUPT;
				ERR_PRINT("\"" + local_path + "\" is not from the project: its built-in resource may not be named \"" + internal_resources[i].path + "\".");
				return;
			}
		}
	}
}

// Lists the external resources as the file spells them, with relative paths left unresolved. With
// p_add_types a non-empty type follows after "::". Nothing is loaded, and on an error of open the
// list is left as it was.
void ResourceInteractiveLoaderBinary::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	if (error)
		return;
	for (int i = 0; i < external_resources.size(); i++) {
		String dep = external_resources[i].path;
		if (dep.ends_with("*"))
			dep = ResourceLoader::guess_full_filename(dep, external_resources[i].type);
		if (p_add_types && external_resources[i].type != "")
			dep += "::" + external_resources[i].type;
		p_dependencies->push_back(dep);
	}
}

// Unlike get_dependencies, this follows what poll would do: paths are resolved against the file's
// folder, and in a restricted load those that may not be followed are left out.
void ResourceInteractiveLoaderBinary::get_loaded_files(FileAccess *p_f, List<String> *r_paths) {
	open(p_f);
	if (error)
		return;
	for (int i = 0; i < external_resources.size(); i++) {
		const String &type = external_resources[i].type;
		// Paths found before this entry stay in the list, as poll takes the entries in the same
		// order and reaches those first.
		if (restricted && !ResourceLoader::is_type_allowed_restricted(type))
			return; // the load refuses the file
		String path = _resolve_path(external_resources[i].path);
		if (path.ends_with("*"))
			path = ResourceLoader::guess_full_filename(path, type);
		if (!restricted || ResourceLoader::is_external_path_allowed_restricted(path))
			r_paths->push_back(path);
	}
}

/* ---------------------------------------------------------- format loader */

Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = resource_format::localized(p_path);
	ria->resource_path = ria->local_path;
	// A failure of open is not reported here. The loader is returned all the same, and its first
	// poll gives the error.
	ria->open(f);
	return ria;
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}
	// The extensions are gathered in a list of their own so that sorting them does not reorder
	// what the caller already had in p_extensions.
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type(p_type, &extensions);
	extensions.sort();
	for (List<String>::Element *E = extensions.front(); E; E = E->next())
		p_extensions->push_back(E->get().to_lower());
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	extensions.sort();
	for (List<String>::Element *E = extensions.front(); E; E = E->next())
		p_extensions->push_back(E->get().to_lower());
}

bool ResourceFormatLoaderBinary::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "";
	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = resource_format::localized(p_path);
	ria->resource_path = ria->local_path;
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	// The loader now owns the file, and its destructor closes it when ria goes out of scope.
	return ria->recognize(f);
}

void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!f);
	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = resource_format::localized(p_path);
	ria->resource_path = ria->local_path;
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

void ResourceFormatLoaderBinary::get_loaded_files(const String &p_path, List<String> *r_paths) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return;
	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = resource_format::localized(p_path);
	ria->resource_path = ria->local_path;
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	ria->get_loaded_files(f, r_paths);
}

// Reads the metadata without building the resource: recognize stops right in front of the offset
// field, and the seek goes straight to the record. An offset of 0 gives ERR_UNAVAILABLE, which
// tells a file without metadata from an unreadable one.
Error ResourceFormatLoaderBinary::load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return ERR_FILE_CANT_OPEN;
	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = resource_format::localized(p_path);
	ria->resource_path = ria->local_path;
	ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
	String type = ria->recognize(f);
	if (type == "")
		return ERR_FILE_UNRECOGNIZED;
	if (ria->_left() < 8)
		return ERR_FILE_CORRUPT;
	uint64_t offset = ria->f->get_64();
	if (offset == 0)
		return ERR_UNAVAILABLE;
	ria->f->seek(offset);
	ria->resource = Ref<Resource>(memnew(Resource));
	Ref<ResourceImportMetadata> imd = memnew(ResourceImportMetadata);
	// Read as the loader reads it, into a record of its own.
	imd->set_editor(ria->get_unicode_string());
	uint32_t sources = ria->_left() >= 4 ? ria->f->get_32() : 0;
	for (uint32_t i = 0; i < sources && ria->_left() >= 8; i++) {
		String src, md5;
		if (!ria->_get_string(src) || !ria->_get_string(md5))
			break;
		imd->add_source(src, md5);
	}
	uint32_t options = ria->_left() >= 4 ? ria->f->get_32() : 0;
	for (uint32_t i = 0; i < options && ria->_left() >= 8; i++) {
		String name;
		if (!ria->_get_string(name))
			break;
		Variant value;
		if (ria->_parse_variant(value, 0) != OK)
			break;
		imd->set_option(name, value);
	}
	r_var = imd;
	return OK;
}

// Copies the file with the external paths renamed and leaves the stored values unparsed. Since the
// renamed paths change the length of the tables, the offsets behind them are moved by the
// difference. The original is replaced at the very end, so each failure before that has to go
// through abandon.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);

	FileAccess *fw = nullptr;
	FileAccessCompressed *fwc = nullptr;
	uint8_t header[4];
	f->get_buffer(header, 4);
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		Error err = fac->open_after_magic(f);
		if (err != OK) {
			memdelete(fac);
			memdelete(f);
			ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
		}
		f = fac;
		fwc = memnew(FileAccessCompressed);
		// The compressed writer is given its magic here, so the four header bytes are stored by
		// hand in the plain branch alone.
		fwc->configure("RSCC", Compression::MODE_FASTLZ, COMPRESSED_BLOCK_SIZE);
		err = fwc->reopen(p_path, FileAccess::WRITE);
		if (err != OK) {
			memdelete(fwc);
			memdelete(f);
			ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
		}
		fw = fwc;
	} else if (header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C') {
		fw = FileAccess::open_for_save(p_path);
		if (!fw) {
			memdelete(f);
			ERR_FAIL_COND_V(!fw, ERR_CANT_CREATE);
		}
		fw->store_buffer(header, 4);
	} else {
		memdelete(f);
		ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
	}

	// Reads the strings, bounded by the bytes left; it borrows the input.
	Ref<ResourceInteractiveLoaderBinary> reader = memnew(ResourceInteractiveLoaderBinary);

	// Drops the copy under way: the file stays as it was.
	auto abandon = [&]() {
		reader->f = nullptr;
		if (fwc) {
			fwc->abandon();
			memdelete(fwc);
		} else {
			FileAccess::abandon_save(fw);
		}
		memdelete(f);
	};

	uint64_t in_len = f->get_len();
	auto left = [&]() -> uint64_t {
		uint64_t pos = f->get_pos();
		return pos < in_len ? in_len - pos : 0;
	};
	if (left() < 20) {
		abandon();
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	bool big_endian = f->get_32();
	bool use_real64 = f->get_32();
	f->set_endian_swap(big_endian != 0);
	fw->store_32(big_endian);
	fw->set_endian_swap(big_endian != 0);
	fw->store_32(use_real64);

	uint32_t ver_major = f->get_32();
	f->get_32();
	uint32_t ver_format = f->get_32();

	// Format 0 is not rewritten in place: the whole resource is loaded with p_map as its remaps,
	// which applies the renames, and saved again in the current format. The copy begun above has
	// to be dropped first, since the save writes to the same path.
	if (ver_format < 1) {
		abandon();
		WARN_PRINT("This file is old, so it can't refactor dependencies, opening and resaving: " + p_path);

		Error err;
		f = FileAccess::open(p_path, FileAccess::READ, &err);
		ERR_FAIL_COND_V(err!=OK, ERR_FILE_CANT_OPEN);

		Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
		ria->local_path = resource_format::localized(p_path);
		ria->resource_path = ria->local_path;
		ria->remaps = p_map;
		ria->set_restricted(ResourceLoader::is_path_restricted(ria->local_path));
		ria->open(f);
		err = ria->poll();
		while (err == OK)
			err = ria->poll();
		// Loading ends with ERR_FILE_EOF when it succeeds, so any other code that ended the loop
		// is a failure.
		ERR_FAIL_COND_V(err!=ERR_FILE_EOF, ERR_FILE_CORRUPT);
		RES res = ria->get_resource();
		ERR_FAIL_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
		return ResourceFormatSaverBinary::singleton->save(p_path, res);
	}

	if (ver_format > FORMAT_VERSION || ver_major > MAJOR_VERSION) {
		abandon();
		ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
	}

	fw->store_32(MAJOR_VERSION);
	fw->store_32(MINOR_VERSION);
	fw->store_32(FORMAT_VERSION);

	reader->f = f;
	bool ok = true;
	// Copies one string through the reader and encodes it again; the stored length counts the
	// closing zero byte. Once ok is false it writes empty strings, which does no harm because the
	// copy is abandoned below.
	auto copy_string = [&](bool p_whole = false) -> String {
		String s;
		ok = ok && reader->_get_string(s, p_whole);
		CharString utf8 = s.utf8();
		fw->store_32(utf8.length() + 1);
		fw->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
		return s;
	};

	copy_string(); // the main type
	// The metadata offset is written as 0 and filled in at the end, when size_diff is known.
	uint64_t md_at = fw->get_pos();
	// A count or offset cut short by the end of the file ends the copy.
	auto count = [&]() -> uint32_t {
		ok = ok && left() >= 4;
		return ok ? f->get_32() : 0;
	};
	ok = ok && left() >= 8;
	uint64_t importmd_ofs = ok ? f->get_64() : 0;
	fw->store_64(0);
	for (int i = 0; i < RESERVED_FIELDS; i++) {
		f->get_32();
		fw->store_32(0);
	}

	// A count that is too large for the bytes left clears ok, which stops the loops that follow,
	// and the test after the tables abandons the copy.
	uint32_t string_table_size = count();
	ok = ok && (uint64_t)string_table_size * 4 <= left();
	fw->store_32(string_table_size);
	for (uint32_t i = 0; ok && i < string_table_size; i++)
		copy_string(true);

	uint32_t ext_resources_size = count();
	ok = ok && (uint64_t)ext_resources_size * 8 <= left();
	fw->store_32(ext_resources_size);
	for (uint32_t i = 0; ok && i < ext_resources_size; i++) {
		copy_string(); // type
		String path;
		ok = ok && reader->_get_string(path);
		// Renaming takes p_path as well as the stored path, so a relative reference can be judged
		// from the file's own place.
		path = resource_format::renamed_dependency(p_path, path, p_map);
		CharString utf8 = path.utf8();
		fw->store_32(utf8.length() + 1);
		fw->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
	}

	// How far the data behind the external table has moved: a path that grows from 10 to 14 bytes
	// gives 4, and a resource at 500 is then listed at 504. It is taken before the built-in list,
	// so it holds on the condition that the entries of that list are copied at their old size.
	int64_t size_diff = (int64_t)fw->get_pos() - (int64_t)f->get_pos();

	uint32_t int_resources_size = count();
	ok = ok && (uint64_t)int_resources_size * 12 <= left();
	fw->store_32(int_resources_size);
	for (uint32_t i = 0; ok && i < int_resources_size; i++) {
		copy_string();
		ok = ok && left() >= 8;
		uint64_t offset = ok ? f->get_64() : 0;
		fw->store_64(offset + size_diff);
	}

	if (!ok) {
		abandon();
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	// The rest, exactly as many bytes as are left.
	uint8_t buf[4096];
	// The values are copied byte for byte. This works because the output keeps the input's byte
	// order, and because values refer to resources and names by id or index, not by position.
	uint64_t rest = left();
	while (rest > 0) {
		int chunk = rest > sizeof(buf) ? (int)sizeof(buf) : (int)rest;
		int got = f->get_buffer(buf, chunk);
		if (got <= 0)
			break;
		fw->store_buffer(buf, got);
		rest -= got;
	}
	// Either too few bytes came, or the input reported damaged data. The copy is dropped in both
	// cases.
	if (rest > 0 || f->get_error() == ERR_FILE_CORRUPT) {
		abandon();
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	fw->seek(md_at);
	// 0 means no metadata and has to stay 0, so it is not moved with the other offsets.
	fw->store_64(importmd_ofs ? importmd_ofs + size_diff : 0);
	fw->seek_end();

	reader->f = nullptr;
	// The input is closed before the copy is finished, because both stand for the same path.
	memdelete(f);
	Error err;
	if (fwc) {
		fwc->close();
		err = fwc->get_error();
		memdelete(fwc);
	} else {
		err = FileAccess::finish_save(fw);
	}
	return err == OK ? OK : ERR_CANT_CREATE;
}

/* ================================================================= saving */

int ResourceFormatSaverBinaryInstance::get_string_index(const String &p_string) {
	StringName s = p_string;
	Map<StringName, int>::Element *E = string_map.find(s);
	if (E)
		return E->get();
	int idx = strings.size();
	string_map[s] = idx;
	strings.push_back(s);
	return idx;
}

void ResourceFormatSaverBinaryInstance::_write_string(const String &p_string) {
	CharString utf8 = p_string.utf8();
	f->store_32(utf8.length() + 1);
	f->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
}

bool ResourceFormatSaverBinaryInstance::_is_external(const RES &p_res) const {
	return !resource_format::is_builtin_path(p_res->get_path()) && external_resources.has(p_res);
}

// Handles one value in the search that precedes the writing. The names in a node path are numbered
// now, as the string table comes before the values in the file; write_variant later asks for the
// same names and gets the same numbers.
void ResourceFormatSaverBinaryInstance::_met_value(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NODE_PATH: {
			NodePath np = p_value;
			for (int i = 0; i < np.get_name_count(); i++)
				get_string_index(np.get_name(i));
			for (int i = 0; i < np.get_subname_count(); i++)
				get_string_index(np.get_subname(i));
			get_string_index(np.get_property());
		} break;
		case Variant::IMAGE: {
			// Refused before the file is opened: no code would name its format.
			if (_is_yuv(p_value))
				_refuse(ERR_INVALID_PARAMETER, "Images of the YUV formats cannot be stored in binary resources.");
		} break;
		default: {
		}
	}
}

// Writes the type id and the body that _parse_variant reads back; a change to one layout needs the
// same change in the other. p_hint matters for images alone, and the elements of containers are
// written with an empty one.
void ResourceFormatSaverBinaryInstance::write_variant(const Variant &p_property, const PropertyInfo &p_hint, int p_depth) {
	switch (p_property.get_type()) {
		case Variant::NIL:
			f->store_32(VARIANT_NIL);
			break;
		case Variant::BOOL:
			f->store_32(VARIANT_BOOL);
			f->store_32(bool(p_property) ? 1 : 0);
			break;
		case Variant::INT:
			f->store_32(VARIANT_INT);
			f->store_32((uint32_t) int(p_property));
			break;
		case Variant::REAL:
			f->store_32(VARIANT_REAL);
			f->store_float(real_t(p_property));
			break;
		case Variant::STRING:
			f->store_32(VARIANT_STRING);
			_write_string(p_property);
			break;
#define WRITE_MATH_VALUE(m_type, m_class, m_count) \
	case Variant::m_type: {                        \
		f->store_32(VARIANT_##m_type);             \
		real_t c[m_count];                         \
		math_components<m_class>(p_property, c);   \
		for (int i = 0; i < (m_count); i++)        \
			f->store_float(c[i]);                  \
	} break;
			MATH_LAYOUT_ROWS(WRITE_MATH_VALUE)
#undef WRITE_MATH_VALUE
		case Variant::IMAGE: {
			f->store_32(VARIANT_IMAGE);
			Image val = p_property;
			if (val.empty()) {
				f->store_32(IMAGE_ENCODING_EMPTY);
				break;
			}
			int encoding = IMAGE_ENCODING_RAW;
			float quality = 0.7f;
			// Packing is considered for the formats up to FORMAT_INDEXED_ALPHA; the others are
			// stored raw whatever the hint asks for.
			if (val.get_format() <= Image::FORMAT_INDEXED_ALPHA) {
				if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSY && Image::lossy_packer) {
					encoding = IMAGE_ENCODING_LOSSY;
					float qs = p_hint.hint_string.to_double();
					// The hint string holds the quality as a number: 0.5 replaces the default,
					// while 0 keeps it at 0.7.
					if (qs != 0.0f)
						quality = qs;
				} else if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS && Image::lossless_packer) {
					encoding = IMAGE_ENCODING_LOSSLESS;
				}
			}
			DVector<uint8_t> packed;
			if (encoding != IMAGE_ENCODING_RAW) {
				// The excuse covers the packer call and ends with this block, since a packer's
				// refusal is answered by the raw form.
				resource_format::WriteWatch::Excused excused;
				packed = encoding == IMAGE_ENCODING_LOSSY ? Image::lossy_packer(val, quality) : Image::lossless_packer(val);
				// A packer that refuses the picture (lossy WebP holds at most
				// 16,383 pixels a side) leaves it to the raw form, which keeps it.
				if (packed.size() == 0)
					encoding = IMAGE_ENCODING_RAW;
			}
			f->store_32(encoding);
			if (encoding == IMAGE_ENCODING_RAW) {
				f->store_32(val.get_width());
				f->store_32(val.get_height());
				f->store_32(val.get_mipmaps());
				// The search refused the formats without a code.
				f->store_32((uint32_t)_image_format_code(val.get_format()));
				DVector<uint8_t> data = val.get_data();
				int dlen = data.size();
				f->store_32(dlen);
				DVector<uint8_t>::Read r = data.read();
				f->store_buffer(r.ptr(), dlen);
				_pad4(f, dlen);
			} else {
				int ds = packed.size();
				f->store_32(ds);
				DVector<uint8_t>::Read r = packed.read();
				f->store_buffer(r.ptr(), ds);
				_pad4(f, ds);
			}
		} break;
		case Variant::NODE_PATH: {
			f->store_32(VARIANT_NODE_PATH);
			NodePath np = p_property;
			f->store_16(np.get_name_count());
			uint16_t snc = np.get_subname_count();
			// Path flag and subname count share 16 bits: an absolute path with 2 subnames is
			// stored as 0x8002.
			if (np.is_absolute())
				snc |= NODE_PATH_ABSOLUTE;
			f->store_16(snc);
			for (int i = 0; i < np.get_name_count(); i++)
				f->store_32(get_string_index(np.get_name(i)));
			for (int i = 0; i < np.get_subname_count(); i++)
				f->store_32(get_string_index(np.get_subname(i)));
			f->store_32(get_string_index(np.get_property()));
		} break;
		case Variant::_RID: {
			f->store_32(VARIANT_RID);
			WARN_PRINT("Can't save RIDs");
			RID val = p_property;
			f->store_32(val.get_id());
		} break;
		case Variant::OBJECT: {
			f->store_32(VARIANT_OBJECT);
			RES res = resource_format::held_resource(p_property);
			if (res.is_null()) {
				f->store_32(OBJECT_EMPTY);
				return;
			}
			// The order of the tests decides the form. A listed external resource goes by its
			// index, one of another file that is written into this file goes by type and path, and
			// a built-in one goes by its id.
			if (_is_external(res)) {
				f->store_32(OBJECT_EXTERNAL_RESOURCE_INDEX);
				f->store_32(external_resources[res]);
			} else if (!resource_format::is_builtin_path(res->get_path()) && resource_set.has(res)) {
				// A resource of another file written into this one (bundles):
				// it is built under its own path, where type and path find it.
				f->store_32(OBJECT_EXTERNAL_RESOURCE);
				_write_string(res->get_save_type());
				_write_string(res->get_path());
			} else if (resource_set.has(res)) {
				f->store_32(OBJECT_INTERNAL_RESOURCE);
				f->store_32(res->get_subindex());
			} else {
				f->store_32(OBJECT_EMPTY);
				ERR_FAIL();
			}
		} break;
		case Variant::INPUT_EVENT:
			f->store_32(VARIANT_INPUT_EVENT);
			f->store_32(0);
			break;
		case Variant::DICTIONARY: {
			f->store_32(VARIANT_DICTIONARY);
			Dictionary d = p_property;
			// The size and the shared flag go into one word, which the loader takes apart with
			// COUNT_MASK and SHARED_FLAG.
			f->store_32(uint32_t(d.size()) | (d.is_shared() ? SHARED_FLAG : 0));
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			d.for_each([this, p_depth](const Variant &p_key, const Variant &p_value) {
				write_variant(p_key, PropertyInfo(), p_depth + 1);
				write_variant(p_value, PropertyInfo(), p_depth + 1);
				return true;
			});
		} break;
		case Variant::ARRAY: {
			f->store_32(VARIANT_ARRAY);
			Array a = p_property;
			f->store_32(uint32_t(a.size()) | (a.is_shared() ? SHARED_FLAG : 0));
			for (int i = 0; i < a.size(); i++)
				write_variant(a[i], PropertyInfo(), p_depth + 1);
		} break;
		case Variant::RAW_ARRAY: {
			f->store_32(VARIANT_RAW_ARRAY);
			DVector<uint8_t> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<uint8_t>::Read r = arr.read();
			f->store_buffer(r.ptr(), len);
			_pad4(f, len);
		} break;
		case Variant::INT_ARRAY:
			f->store_32(VARIANT_INT_ARRAY);
			_write_words(f, DVector<int>(p_property));
			break;
		case Variant::REAL_ARRAY:
			f->store_32(VARIANT_REAL_ARRAY);
			_write_words(f, DVector<real_t>(p_property));
			break;
		case Variant::STRING_ARRAY: {
			f->store_32(VARIANT_STRING_ARRAY);
			DVector<String> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<String>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				_write_string(r[i]);
		} break;
		case Variant::VECTOR3_ARRAY:
			f->store_32(VARIANT_VECTOR3_ARRAY);
			_write_words(f, DVector<Vector3>(p_property));
			break;
		case Variant::VECTOR2_ARRAY:
			f->store_32(VARIANT_VECTOR2_ARRAY);
			_write_words(f, DVector<Vector2>(p_property));
			break;
		case Variant::COLOR_ARRAY:
			f->store_32(VARIANT_COLOR_ARRAY);
			_write_words(f, DVector<Color>(p_property));
			break;
		default:
			ERR_FAIL();
	}
}

// Works in two passes. The first reads the properties and drops those whose zero or one need not
// be stored; the second writes the type, the exact count and the values. A value that cannot be
// read returns ERR_INVALID_DATA before anything of this resource is written.
Error ResourceFormatSaverBinaryInstance::_write_resource(const RES &p_resource, const ResourceData &p_data) {
	// The values of one resource at a time: an array a getter makes (a
	// curve's points) holds an entry of the pool's fixed table while it
	// lives, and a file of many resources would otherwise hold one for each.
	// The count of those kept comes before them.
	int count = 0;
	for (const List<Property>::Element *E = p_data.properties.front(); E; E = E->next()) {
		// The buffer is reused from one resource to the next and grows 8, 16, 32 and so on. It is
		// resized before the reference to the slot is taken, since a resize may move the slots.
		if (count == kept_values.size())
			ERR_FAIL_COND_V(kept_values.resize(MAX(8, count * 2)) != OK, ERR_OUT_OF_MEMORY);
		KeptValue &kept = kept_values.ptr()[count];
		const PropertyInfo &pi = E->get().pi;
		if (!watch.read(p_resource.ptr(), pi.name, kept.value))
			return ERR_INVALID_DATA;
		if ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO && kept.value.is_zero()) || (pi.usage & PROPERTY_USAGE_STORE_IF_NONONE && kept.value.is_one())) {
			// count stays where it is, so the next property uses the same slot.
			kept.value = Variant();
			continue;
		}
		// Points into p_data's list, which has to outlive the second pass.
		kept.property = &E->get();
		count++;
	}

	_write_string(p_data.type);
	f->store_32(count);
	KeptValue *kept = kept_values.ptr();
	for (int i = 0; i < count; i++) {
		f->store_32(kept[i].property->name_idx);
		write_variant(kept[i].value, kept[i].property->pi);
		// Releases each value as soon as it is written rather than holding it until the slot is
		// used again.
		kept[i].value = Variant();
	}
	return OK;
}

// Collects the resources, then writes the header, the string table, the external and built-in
// lists and the values. Offsets are stored as 0 at first and filled in afterwards. Names and
// sub-indices have to be settled before the parts that refer to them are written.
Error ResourceFormatSaverBinaryInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	local_path = p_path;
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	omit_editor_properties = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
	set_subresource_paths = (p_flags & ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS) && p_path.begins_with("res://");
	base_dir = p_path.get_base_dir();
	bool compress = p_flags & ResourceSaver::FLAG_COMPRESS;

	// Collected before the file is opened: a value that cannot be stored
	// leaves the target untouched.
	Rules rules;
	rules.dictionary_keys = true;
	rules.key_form = resource_format::FORM_BINARY;
	if (_walk(p_resource, p_path, rules) != OK)
		return search_error;

	watch.begin();
	Error err;
	FileAccessCompressed *fac = nullptr;
	if (compress) {
		fac = memnew(FileAccessCompressed);
		fac->configure("RSCC", Compression::MODE_FASTLZ, COMPRESSED_BLOCK_SIZE);
		err = fac->reopen(p_path, FileAccess::WRITE);
		if (err != OK)
			memdelete(fac);
		else
			f = fac;
	} else {
		f = FileAccess::open_for_save(p_path, &err);
	}
	ERR_FAIL_COND_V(err, err);

	// Ends the save: the target is replaced only when every write succeeded.
	auto finish = [&](bool p_written) -> Error {
		Error result;
		if (fac) {
			if (p_written) {
				fac->close();
				result = fac->get_error();
			} else {
				fac->abandon();
				result = ERR_CANT_CREATE;
			}
			memdelete(fac);
		} else if (p_written) {
			result = FileAccess::finish_save(f);
		} else {
			FileAccess::abandon_save(f);
			result = ERR_CANT_CREATE;
		}
		f = nullptr;
		return result == OK ? OK : ERR_CANT_CREATE;
	};

	// A compressed file gets its magic from configure, so there the content starts with the
	// byte-order flag.
	if (!compress) {
		static const uint8_t header[4] = { 'R', 'S', 'R', 'C' };
		f->store_buffer(header, 4);
	}
	if (big_endian) {
		// The flag itself is stored before the swap is turned on, because the loader reads it
		// before it knows the byte order.
		f->store_32(1);
		f->set_endian_swap(true);
	} else {
		f->store_32(0);
	}
	f->store_32(0); // 64-bit reals: never
	f->store_32(MAJOR_VERSION);
	f->store_32(MINOR_VERSION);
	f->store_32(FORMAT_VERSION);

	// ERR_FILE_EOF is the state of a file positioned at its end, which is normal while writing and
	// does not count as a failure.
	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF)
		return finish(false);

	_write_string(p_resource->get_type());
	uint64_t md_at = f->get_pos();
	f->store_64(0); // the import-metadata offset, set below when there is metadata
	for (int i = 0; i < RESERVED_FIELDS; i++)
		f->store_32(0);

	// The names are numbered here, as the string table comes first, even
	// those whose values turn out to be left out; the values are read as
	// each resource is written.
	List<ResourceData> resources;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		ResourceData &rd = resources.push_back(ResourceData())->get();
		rd.type = E->get()->get_type();

		List<PropertyInfo> property_list;
		E->get()->get_property_list(&property_list);
		for (List<PropertyInfo>::Element *F = property_list.front(); F; F = F->next()) {
			const PropertyInfo &pi = F->get();
			if (!(resource_format::is_saved_property(pi, bundle_resources)))
				continue;
			if (omit_editor_properties && pi.name.begins_with("__editor"))
				continue;
			Property p;
			p.name_idx = get_string_index(pi.name);
			p.pi = pi;
			rd.properties.push_back(p);
		}
	}

	f->store_32(strings.size());
	for (int i = 0; i < strings.size(); i++)
		_write_string(strings[i]);

	// In order of their indices.
	Vector<RES> save_order;
	// The map is ordered by resource, not by index, so each resource is put at its own index here.
	// The loader finds external resources by their place in this list.
	save_order.resize(external_resources.size());
	for (Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		save_order.set(E->get(), E->key());

	f->store_32(save_order.size());
	for (int i = 0; i < save_order.size(); i++) {
		_write_string(save_order[i]->get_save_type());
		String path = save_order[i]->get_path();
		// The loader turns such a path back into a full one with _resolve_path.
		if (relative_paths)
			path = local_path.path_to_file(path); // from the file: relative to its folder
		_write_string(path);
	}

	// Sub-indices: unique old numbers are kept, new ones continue after the highest.
	Set<int> used_indices;
	int highest = 0;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (!resource_format::is_builtin_path(r->get_path()) || r->get_subindex() == 0)
			continue;
		if (used_indices.has(r->get_subindex())) {
			r->set_subindex(0);
		} else {
			used_indices.insert(r->get_subindex());
			if (r->get_subindex() > highest)
				highest = r->get_subindex();
		}
	}
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (!resource_format::is_builtin_path(r->get_path()) || r->get_subindex() != 0)
			continue;
		highest++;
		r->set_subindex(highest);
		used_indices.insert(highest);
	}

	Vector<uint64_t> ofs_pos;
	f->store_32(saved_resources.size());
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		// Built-in resources are listed by number. Those with a path of their own, such as bundled
		// ones, keep it, and the loader builds them under that path.
		if (resource_format::is_builtin_path(r->get_path())) {
			_write_string("local://" + itos(r->get_subindex()));
			if (set_subresource_paths)
				r->set_path(p_path + "::" + itos(r->get_subindex()), true);
		} else {
			_write_string(r->get_path());
		}
		// Remembers where each offset field lies; the true positions are known once the values are
		// written.
		ofs_pos.push_back(f->get_pos());
		f->store_64(0);
	}

	Vector<uint64_t> ofs_table;
	const List<RES>::Element *R = saved_resources.front();
	for (const List<ResourceData>::Element *E = resources.front(); E; E = E->next(), R = R->next()) {
		ofs_table.push_back(f->get_pos());
		Error written = _write_resource(R->get(), E->get());
		if (written == ERR_INVALID_DATA) {
			// The result of finish is dropped on purpose: the caller gets ERR_INVALID_DATA instead
			// of the general ERR_CANT_CREATE.
			finish(false);
			return written; // a value that could not be read, as the other forms refuse it
		}
		if (written != OK)
			return finish(false);
	}

	// Both tables follow the order of saved_resources, so entry i of one belongs to entry i of the
	// other.
	for (int i = 0; i < ofs_table.size(); i++) {
		f->seek(ofs_pos[i]);
		f->store_64(ofs_table[i]);
	}
	f->seek_end();

	print_line("SAVING: " + p_path);

	// Written in the order in which _read_import_metadata reads it: editor, sources with their
	// checksums, then options. Without metadata the field at md_at stays 0, which the loader takes
	// as none.
	Ref<ResourceImportMetadata> imd = p_resource->get_import_metadata();
	if (imd.is_valid()) {
		uint64_t md_pos = f->get_pos();
		_write_string(imd->get_editor());
		f->store_32(imd->get_source_count());
		for (int i = 0; i < imd->get_source_count(); i++) {
			_write_string(imd->get_source_path(i));
			_write_string(imd->get_source_md5(i));
		}
		List<String> options;
		imd->get_options(&options);
		f->store_32(options.size());
		for (List<String>::Element *E = options.front(); E; E = E->next()) {
			_write_string(E->get());
			write_variant(imd->get_option(E->get()));
		}
		// Goes back to fill in the offset, then returns to the end so that the footer follows the
		// metadata.
		f->seek(md_at);
		f->store_64(md_pos);
		f->seek_end();
	}

	static const uint8_t footer[4] = { 'R', 'S', 'R', 'C' };
	// The loader in this file does not read the footer; rename_dependencies carries it along with
	// the rest of the bytes.
	f->store_buffer(footer, 4);

	// The target is replaced when the file reports no write error and the watch has nothing
	// against the values read since watch.begin.
	bool written = (f->get_error() == OK || f->get_error() == ERR_FILE_EOF) && watch.clean(p_path);
	return finish(written);
}

/* ------------------------------------------------------------ format saver */

ResourceFormatSaverBinary *ResourceFormatSaverBinary::singleton = nullptr;

Error ResourceFormatSaverBinary::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	String local_path = resource_format::localized(p_path);
	// Each save gets an instance of its own, so names, indices and collected resources do not
	// carry over from one file to the next.
	ResourceFormatSaverBinaryInstance saver;
	return saver.save(local_path, p_resource, p_flags);
}

bool ResourceFormatSaverBinary::recognize(const RES &p_resource) const {
	(void)p_resource;
	return true;
}

// Adds the one extension claimed for the resource, or nothing when there is none.
void ResourceFormatSaverBinary::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	String ext = resource_format::claimed_extension(p_resource.ptr());
	if (ext != "")
		p_extensions->push_back(ext);
}

ResourceFormatSaverBinary::ResourceFormatSaverBinary() {
	// rename_dependencies saves old files through this pointer, so a saver has to exist before
	// that is called. A second saver would take the place of the first.
	singleton = this;
}
