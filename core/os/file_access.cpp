/* The platform-independent half of FileAccess: creation through the factories,
 * opening through the packs, path fixing, typed and text reads and writes on
 * top of the primitives, digests and whole-file reads. */
#include "core/os/file_access.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include <openssl/evp.h>

#include "core/globals.h"
#include "core/io/file_access_pack.h"
#include "core/os/dir_access.h"
#include "core/os/os.h"

// One factory slot per access type; a slot left null makes create() return null, which open() and
// open_for_save() report as ERR_UNAVAILABLE.
FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };
// Turns a plain WRITE open into a save that writes "TARGET.tmp" and renames it over the target at
// the end. The comparison is with exactly WRITE, so a mode with further bits writes the file
// directly.
bool FileAccess::backup_save = false;

/* --------------------------------------------------------------- creation */

FileAccess *FileAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, 0);
	if (!create_func[p_access])
		return nullptr;

	// The type has to be set before the handle opens a path, since fix_path chooses the root to
	// replace by it.
	FileAccess *ret = create_func[p_access]();
	if (ret)
		ret->_set_access_type(p_access);
	return ret;
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, 0);
	return create_func[p_access];
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://"))
		return create(ACCESS_RESOURCES);
	if (p_path.begins_with("user://"))
		return create(ACCESS_USERDATA);
	return create(ACCESS_FILESYSTEM);
}

void FileAccess::_set_access_type(AccessType p_access) {
	_access_type = p_access;
}

// Works on this very handle and so never looks in the packs, unlike open().
Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
	if (backup_save && p_mode_flags == WRITE)
		return _open_for_save(p_path, true);
	return _open(p_path, p_mode_flags);
}

FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	// Packs hold what the project ships: reads look there before the disk.
	PackedData *packs = PackedData::get_singleton();
	// A mode with the WRITE bit skips the packs; a read that finds nothing there falls through to
	// the disk.
	if (!(p_mode_flags & WRITE) && packs && !packs->is_disabled()) {
		FileAccess *ret = packs->open_packed_file(p_path);
		if (ret) {
			if (r_error)
				*r_error = OK;
			return ret;
		}
	}

	FileAccess *ret = create_for_path(p_path);
	if (!ret) {
		if (r_error)
			*r_error = ERR_UNAVAILABLE;
		return nullptr;
	}
	Error err = backup_save && p_mode_flags == WRITE ? ret->_open_for_save(p_path, true) : ret->_open(p_path, p_mode_flags);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		memdelete(ret);
		ret = nullptr;
	}
	return ret;
}

// Without an override there is no identity and the outputs stay unset; DirAccess::copy then takes
// source and target for different files.
bool FileAccess::get_file_identity(uint64_t &, uint64_t &) const {
	return false;
}

bool FileAccess::get_file_version(Version &) const {
	return false;
}

bool FileAccess::exists(const String &p_name) {
	if (PackedData::get_singleton() && PackedData::get_singleton()->has_packed_file(p_name))
		return true;

	// Existence on disk means that the file can be opened for reading: one that is there but
	// cannot be opened counts as absent.
	FileAccess *f = open(p_name, READ);
	if (!f)
		return false;
	memdelete(f);
	return true;
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	FileAccess *fa = create_for_path(p_file);
	ERR_FAIL_COND_V(!fa, 0);

	uint64_t mt = fa->_get_modified_time(p_file);
	memdelete(fa);
	return mt;
}

bool FileAccess::_find_virtual_root(AccessType p_access, const String &p_path, String &r_root, String &r_folder) {
	switch (p_access) {
		case ACCESS_RESOURCES: {
			if (Globals::get_singleton() && p_path.begins_with("res://")) {
				String resource_path = Globals::get_singleton()->get_resource_path();
				if (resource_path != "") {
					r_root = "res:/";
					r_folder = resource_path;
				} else {
					r_root = "res://";
					r_folder = "";
				}
				return true;
			}
		} break;
		case ACCESS_USERDATA: {
			if (p_path.begins_with("user://")) {
				String data_dir = OS::get_singleton() ? OS::get_singleton()->get_data_dir() : String();
				if (data_dir != "") {
					r_root = "user:/";
					r_folder = data_dir;
				} else {
					r_root = "user://";
					r_folder = "";
				}
				return true;
			}
		} break;
		case ACCESS_FILESYSTEM:
		case ACCESS_MAX:
			break;
	}
	return false;
}

/* Backslashes become slashes, then the leading root is replaced: a folder
 * named like the root further on is only a name. */
String FileAccess::fix_path(const String &p_path) const {
	String r_path = p_path.replace("\\", "/");
	String root, folder;
	if (_find_virtual_root(_access_type, r_path, root, folder))
		return r_path.replace_first(root, folder);
	return r_path;
}

/* ------------------------------------------------------------ typed reads */

uint16_t FileAccess::get_16() const {
	// Two statements fix the order of the reads, which the operands of one expression would not.
	// Bytes 12 34 (hex) give 0x3412, or 0x1234 with endian_swap.
	uint8_t a = get_8();
	uint8_t b = get_8();
	if (endian_swap)
		SWAP(a, b);
	return (uint16_t)(a | (b << 8));
}

// The swap happens at each level, here for the halves and in get_16 for their bytes; together they
// reverse all four. Bytes 01 02 03 04 give 0x04030201, or 0x01020304 with endian_swap.
uint32_t FileAccess::get_32() const {
	uint16_t a = get_16();
	uint16_t b = get_16();
	if (endian_swap)
		SWAP(a, b);
	return (uint32_t)a | ((uint32_t)b << 16);
}

uint64_t FileAccess::get_64() const {
	uint32_t a = get_32();
	uint32_t b = get_32();
	if (endian_swap)
		SWAP(a, b);
	return (uint64_t)a | ((uint64_t)b << 32);
}

float FileAccess::get_float() const {
	uint32_t bits = get_32();
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

double FileAccess::get_double() const {
	uint64_t bits = get_64();
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

// Consumes eight bytes when real_is_double is set and four otherwise, so the flag must match the
// data before the first real is read.
real_t FileAccess::get_real() const {
	if (real_is_double)
		return (real_t)get_double();
	return get_float();
}

int FileAccess::get_buffer(uint8_t *p_dst, int p_length) const {
	// The end shows only after a read past it: that byte is no data.
	int i = 0;
	for (; i < p_length; i++) {
		uint8_t byte = get_8();
		if (eof_reached())
			break;
		p_dst[i] = byte;
	}
	return i;
}

// Edits p_bytes in place: carriage returns are dropped wherever they stand, not just at the end of
// the line, so "a\rb\r" becomes "ab".
String FileAccess::_line_text(char *p_bytes, int p_len) {
	if (p_len > 0 && memchr(p_bytes, '\r', (size_t)p_len)) {
		int out = 0;
		// out never passes i, so no byte is overwritten before it has been read.
		for (int i = 0; i < p_len; i++) {
			if (p_bytes[i] != '\r')
				p_bytes[out++] = p_bytes[i];
		}
		p_len = out;
	}
	if (p_len <= 0)
		return String();
	// Widened as ASCII while looking for bytes that need the decoder.
	String text;
	if (text.resize(p_len + 1) != OK)
		return String();
	CharType *w = text.ptr();
	const unsigned char *bytes = (const unsigned char *)p_bytes;
	unsigned char seen = 0;
	for (int i = 0; i < p_len; i++) {
		// Gathers the high bits of all bytes: bit 7 ends up set exactly when some byte is outside
		// ASCII, and the widened text is then dropped for a real UTF-8 decoding.
		seen |= bytes[i];
		w[i] = bytes[i];
	}
	if (seen & 0x80)
		return String::utf8(p_bytes, p_len);
	w[p_len] = 0;
	return text;
}

void FileAccess::LineBuffer::flush() {
	if (used == 0)
		return;
	int at = bytes.size();
	if (bytes.resize(at + used) == OK)
		memcpy(bytes.ptr() + at, block, used);
	used = 0;
}

// A line that fits the block is converted straight from it. A longer one is joined first, so a
// UTF-8 character split between two blocks is decoded whole.
String FileAccess::LineBuffer::text() {
	if (bytes.size() == 0)
		return _line_text(block, used);
	flush();
	return _line_text(bytes.ptr(), bytes.size());
}

// Stops at a newline, a zero byte or the end of the file; the terminator is consumed but not
// returned. A last line without a newline still comes back whole. An empty line and the end both
// give an empty text, so callers tell them apart with eof_reached().
String FileAccess::get_line() const {
	LineBuffer line;
	uint8_t c = get_8();
	while (!eof_reached()) {
		if (c == '\n' || c == '\0')
			break;
		line.push((char)c); // carriage returns go when the text is made
		c = get_8();
	}
	return line.text();
}

// Only the parity matters to get_csv_line: a doubled quote adds two and changes nothing, while an
// odd count means a quoted field is still open.
static int _count_quotes(const String &p_text) {
	int qc = 0;
	const CharType *s = p_text.c_str();
	for (int i = 0; i < p_text.length(); i++) {
		if (s[i] == '"')
			qc++;
	}
	return qc;
}

Vector<String> FileAccess::get_csv_line(String delim) const {
	ERR_FAIL_COND_V(delim.length()!=1, Vector<String>());

	// A quoted field may hold line breaks: gather lines while a quote is open.
	// A record of one line (the usual case) is split as it was read.
	String l = get_line();
	int qc = _count_quotes(l);
	if (qc % 2 && !eof_reached()) {
		do {
			String line = get_line();
			qc += _count_quotes(line);
			l += "\n";
			l += line;
		} while (qc % 2 && !eof_reached());
	}

	int len = l.length();
	const CharType *s = l.c_str();
	CharType d = delim[0];

	// The fields are counted first, by the same steps as the split below, so
	// the list is sized once.
	int field_count = 1;
	// These steps must stay in line with the split: a delimiter seen there but not here would
	// write past the end of the list. The count starts at one, so an empty line gives one empty
	// field.
	bool in_quote = false;
	for (int i = 0; i < len; i++) {
		if (!in_quote && s[i] == d) {
			field_count++;
		} else if (s[i] == '"') {
			if (i + 1 < len && s[i + 1] == '"')
				i++;
			else
				in_quote = !in_quote;
		}
	}
	Vector<String> strings;
	if (strings.resize(field_count) != OK)
		return Vector<String>();

	// The fields are written one after another into a scratch text and cut
	// from it: the rules only ever drop characters, so they always fit. It is
	// a character longer than any field, so no cut ever shares its buffer.
	String scratch;
	if (scratch.resize(len + 2) != OK)
		return Vector<String>();
	CharType *field = scratch.ptr();
	String *out = strings.ptr();
	int at = 0;
	int start = 0;
	int used = 0;
	in_quote = false;
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (!in_quote && c == d) {
			// Each field is the stretch of scratch from start to used. For a,"b,c" the cuts are 0
			// to 1 and 1 to 4: the quotes are never written, and the quoted comma is kept as text.
			out[at++] = scratch.substr(start, used - start);
			start = used;
		} else if (c == '"') {
			if (i + 1 < len && s[i + 1] == '"') {
				field[used++] = '"';
				i++;
			} else {
				in_quote = !in_quote;
			}
		} else {
			field[used++] = c;
		}
	}
	// No delimiter follows the last field, so it is cut after the loop, at index field_count - 1.
	out[at] = scratch.substr(start, used - start);
	return strings;
}

String FileAccess::get_pascal_string() {
	uint32_t sl = get_32();
	uint64_t pos = get_pos();
	uint64_t len = get_len();
	// Both are unsigned: a position past the end would wrap to a huge remainder without this test.
	uint64_t bytes_left = pos < len ? len - pos : 0;
	// The stored length is checked against the bytes left before memory is asked for, so a damaged
	// length cannot cause a huge allocation. On refusal the position stays just after the length.
	ERR_FAIL_COND_V(sl > bytes_left, String());
	// The buffer needs sl + 1 bytes, and that sum must still fit an int.
	ERR_FAIL_COND_V(sl >= (uint32_t)INT_MAX, String());

	Vector<char> cs;
	ERR_FAIL_COND_V(cs.resize(sl + 1) != OK, String());
	int got = get_buffer((uint8_t *)cs.ptr(), sl);
	// The terminator goes after the bytes really read, so a short read never shows the decoder
	// unfilled memory.
	cs.ptr()[got > 0 ? got : 0] = 0;

	String ret;
	ret.parse_utf8(cs.ptr());
	return ret;
}

/* ----------------------------------------------------------- typed writes */

void FileAccess::store_16(uint16_t p_dest) {
	uint8_t a = p_dest & 0xFF;
	uint8_t b = p_dest >> 8;
	if (endian_swap)
		SWAP(a, b);
	store_8(a);
	store_8(b);
}

// Mirrors get_32, with the swap at both levels: with endian_swap, 0x01020304 is written as 01 02
// 03 04, otherwise as 04 03 02 01.
void FileAccess::store_32(uint32_t p_dest) {
	uint16_t a = p_dest & 0xFFFF;
	uint16_t b = p_dest >> 16;
	if (endian_swap)
		SWAP(a, b);
	store_16(a);
	store_16(b);
}

void FileAccess::store_64(uint64_t p_dest) {
	uint32_t a = p_dest & 0xFFFFFFFF;
	uint32_t b = p_dest >> 32;
	if (endian_swap)
		SWAP(a, b);
	store_32(a);
	store_32(b);
}

void FileAccess::store_float(float p_dest) {
	uint32_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_32(bits);
}

void FileAccess::store_double(double p_dest) {
	uint64_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_64(bits);
}

void FileAccess::store_real(real_t p_real) {
	store_float(p_real);
}

// Writes the bare UTF-8 bytes, with neither length nor terminator.
void FileAccess::store_string(const String &p_string) {
	if (p_string.length() == 0)
		return;
	CharString cs = p_string.utf8();
	if (unlikely(cs.length() == 0) && p_string.utf8_byte_length() > 0) {
		// A save with a text left out would replace the file with a cut one.
		ERR_PRINT("No room in memory for the UTF-8 of a text of " + itos(p_string.length()) + " characters: it is not written.");
		// Remembered until the save ends: _end_save then counts it as a failed write and keeps the
		// old file, even if every later write succeeds.
		text_lost = true;
		return;
	}
	store_buffer((const uint8_t *)cs.get_data(), cs.length());
}

void FileAccess::store_line(const String &p_line) {
	store_string(p_line);
	store_8('\n');
}

// The length counts UTF-8 bytes, not characters, as get_pascal_string expects: a single "é" is
// stored with length 2.
void FileAccess::store_pascal_string(const String &p_string) {
	CharString cs = p_string.utf8();
	store_32(cs.length());
	store_buffer((const uint8_t *)cs.get_data(), cs.length());
}

void FileAccess::store_buffer(const uint8_t *p_src, int p_length) {
	for (int i = 0; i < p_length; i++)
		store_8(p_src[i]);
}

/* ------------------------------------------------------ whole-file helpers */

static String _digest_file(const String &p_file, const EVP_MD *p_md) {
	// Opened through open(), so a packed file is digested from its pack.
	FileAccess *f = FileAccess::open(p_file, FileAccess::READ);
	if (!f)
		return String();

	const int chunk = 32768;
	Vector<uint8_t> step;
	EVP_MD_CTX *ctx = EVP_MD_CTX_new();
	if (step.resize(chunk) != OK || !ctx || !EVP_DigestInit_ex(ctx, p_md, nullptr)) {
		EVP_MD_CTX_free(ctx);
		memdelete(f);
		return String();
	}
	while (true) {
		int br = f->get_buffer(step.ptr(), chunk);
		if (br > 0)
			EVP_DigestUpdate(ctx, step.ptr(), br);
		// A read of 4096 bytes or more goes round again even when it did not fill the chunk: a
		// file of 40000 bytes is read as 32768, 7232 and 0.
		if (br < 4096)
			break;
	}
	unsigned char hash[EVP_MAX_MD_SIZE];
	unsigned int hash_len = 0;
	EVP_DigestFinal_ex(ctx, hash, &hash_len);
	EVP_MD_CTX_free(ctx);
	memdelete(f);
	return String::hex_encode_buffer(hash, (int)hash_len);
}

String FileAccess::get_md5(const String &p_file) {
	return _digest_file(p_file, EVP_md5());
}

String FileAccess::get_sha256(const String &p_file) {
	return _digest_file(p_file, EVP_sha256());
}

// An empty file and a failure both return an empty array; only the failure raises an error
// message.
Vector<uint8_t> FileAccess::get_file_as_array(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, READ);
	ERR_FAIL_COND_V(!f, Vector<uint8_t>());

	Vector<uint8_t> data;
	uint64_t len = f->get_len();
	if (len >= (uint64_t)INT_MAX || data.resize((int)len) != OK) {
		memdelete(f);
		ERR_FAIL_V(Vector<uint8_t>()); // more than one Vector can hold
	}
	if (len > 0)
		f->get_buffer(data.ptr(), (int)len);
	memdelete(f);
	return data;
}

/* ----------------------------------------------------------- atomic saves */

namespace {

const int NAME_BYTES_MAX = 255; // the longest file name the usual file systems take
// Ten digits hold any positive 32-bit process ID. The temporary name is budgeted with this width,
// and _save_temp_pid refuses a longer run.
const int PID_DIGITS_MAX = 10;
const int NONCE_DIGITS = 16;
const char *const TEMP_END = ".tmp";

} // namespace

String FileAccess::_save_temp_prefix(const String &p_name) {
	// ".NAME." + PID + "." + NONCE + ".tmp"
	const int room = NAME_BYTES_MAX - (2 + PID_DIGITS_MAX + 1 + NONCE_DIGITS + (int)strlen(TEMP_END));
	// The limit is in bytes, so the UTF-8 size is measured while whole characters are dropped from
	// the end. The room is 255 - (2 + 10 + 1 + 16 + 4) = 222 bytes: an ASCII name of 300
	// characters keeps its first 222.
	int keep = p_name.length();
	while (keep > 0 && p_name.substr(0, keep).utf8().length() > room)
		keep--;
	return "." + p_name.substr(0, keep) + ".";
}

// Prefix ".a.cfg.", PID 42 and nonce 255 give ".a.cfg.42.00000000000000ff.tmp". The zero padding
// and lower case are part of the format that _save_temp_pid checks.
String FileAccess::_save_temp_name(const String &p_prefix, int64_t p_pid, uint64_t p_nonce) {
	char nonce[NONCE_DIGITS + 1];
	snprintf(nonce, sizeof(nonce), "%016llx", (unsigned long long)p_nonce);
	return p_prefix + String::num_int64(p_pid) + "." + nonce + TEMP_END;
}

// Reads back the PID from a name made by _save_temp_name, or answers -1 for any other name.
// ".a.7.42." followed by sixteen hex digits and ".tmp" gives 42: the walk back over digits stops
// at the dot before it.
int64_t FileAccess::_save_temp_pid(const char *p_name) {
	// NAME may hold dots and digits of its own: the PID is the run of digits
	// that ends where the rest, of a fixed length (".NONCE.tmp"), begins.
	const size_t len = strlen(p_name);
	const size_t rest = 1 + NONCE_DIGITS + strlen(TEMP_END);
	if (p_name[0] != '.' || len < 3 + 1 + rest)
		return -1;
	size_t begin = len - rest;
	while (begin > 0 && p_name[begin - 1] >= '0' && p_name[begin - 1] <= '9')
		begin--;
	if (begin < 3 || p_name[begin - 1] != '.')
		return -1; // no NAME before the PID
	const char *c = p_name + begin;
	int64_t pid = 0;
	int digits = 0;
	// Refuses an empty run, a leading zero and PID 0, which _save_begin uses when there is no OS
	// singleton.
	if (*c < '1' || *c > '9')
		return -1;
	for (; *c >= '0' && *c <= '9'; c++) {
		// Checked before the arithmetic, so the value stays at or below 9999999999 and cannot
		// overflow.
		if (++digits > PID_DIGITS_MAX)
			return -1;
		pid = pid * 10 + (*c - '0');
	}
	if (*c++ != '.')
		return -1;
	for (int i = 0; i < NONCE_DIGITS; i++, c++) {
		if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
			return -1;
	}
	return strcmp(c, TEMP_END) == 0 ? pid : -1;
}

Error FileAccess::_save_begin(const String &p_target, bool p_swap) {
	static std::atomic<uint64_t> saves_begun(0);
	String temp = p_target + TEMP_END;
	if (!p_swap) {
		// The temporary stays in the target's own folder, so the final rename does not have to
		// cross file systems. Without a slash the index is -1: the folder part is empty and the
		// whole target is the name.
		int slash = p_target.find_last("/");
		// The count of saves sits above the low 40 bits of the clock, so two saves begun in the
		// same microsecond of one process still get different names.
		uint64_t nonce = (saves_begun.fetch_add(1) << 40) ^ (OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0);
		int64_t pid = OS::get_singleton() ? OS::get_singleton()->get_process_ID() : 0;
		temp = p_target.substr(0, slash + 1) + _save_temp_name(_save_temp_prefix(p_target.substr(slash + 1, p_target.length())), pid, nonce);
	}
	// Without exclusive creation, a name that is there is at least not overwritten.
	if (file_exists(temp)) {
		ERR_PRINT(p_swap ? _save_in_the_way(p_target, temp) : _save_refused(p_target, "\"" + temp + "\" is in the way"));
		return ERR_FILE_CANT_OPEN;
	}
	Error err = _open(temp, WRITE);
	if (err == OK)
		save_temp = temp;
	else
		ERR_PRINT(_save_refused(p_target, "\"" + temp + "\" cannot be made"));
	return err;
}

String FileAccess::_save_refused(const String &p_target, const String &p_why) {
	return "Saving \"" + p_target + "\" failed: " + p_why + "; the file was left as it was.";
}

String FileAccess::_save_in_the_way(const String &p_target, const String &p_swap_name) {
	return "\"" + p_swap_name + "\" is in the way of the save of \"" + p_target + "\": it is not this save's own file; both are left as they are.";
}

Error FileAccess::_save_end(bool p_commit) {
	String temp = save_temp;
	save_temp = String();
	DirAccess *da = DirAccess::create_for_path(save_target);
	if (!da) {
		ERR_PRINT("No folder access to finish the save of \"" + save_target + "\".");
		return ERR_FILE_CANT_WRITE;
	}
	// The target is touched only by this rename. An abandoned or failed save skips it, and
	// whenever the result is not OK the temporary is removed.
	Error err = p_commit ? da->rename(temp, save_target) : ERR_FILE_CANT_WRITE;
	if (err != OK)
		da->remove(temp);
	memdelete(da);
	return err == OK ? OK : ERR_FILE_CANT_WRITE;
}

Error FileAccess::_open_for_save(const String &p_path, bool p_swap) {
	// Opening ends whatever this handle had open (a save is ended first).
	Error err = _save_begin(p_path, p_swap);
	// Reset only after _save_begin: ending an earlier save of this handle reads these flags and
	// sets save_error, which would otherwise spoil the new save's state.
	save_abandoned = false;
	text_lost = false;
	save_error = err;
	// A non-empty save_target marks a save in progress; _end_save does nothing without it.
	if (err == OK)
		save_target = p_path;
	return err;
}

// Can be called again after the save has ended: the first call clears save_target, so later ones
// return at once and save_error keeps the outcome.
void FileAccess::_end_save(bool p_written) {
	if (save_target == "")
		return;
	p_written = p_written && !text_lost;
	text_lost = false;
	bool commit = p_written && !save_abandoned;
	// Must run before save_target is cleared, since it renames onto that path.
	Error err = _save_end(commit);
	String target = save_target;
	save_target = String();
	save_abandoned = false;
	save_error = commit && err == OK ? OK : ERR_FILE_CANT_WRITE;
	// A save given up after a failed write was given up for it: that is said
	// here, once, for every saver.
	if (!p_written)
		ERR_PRINT("Writing \"" + target + "\" failed; the file was left as it was.");
	else if (commit && err != OK)
		ERR_PRINT("The save could not replace \"" + target + "\"; the file was left as it was.");
}

// Always saves through a temporary of a unique name, whatever backup_save says, and never looks in
// the packs. The caller ends with finish_save or abandon_save, either of which deletes the handle.
FileAccess *FileAccess::open_for_save(const String &p_path, Error *r_error) {
	FileAccess *ret = create_for_path(p_path);
	if (!ret) {
		if (r_error)
			*r_error = ERR_UNAVAILABLE;
		return nullptr;
	}
	Error err = ret->_open_for_save(p_path, false);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		memdelete(ret);
		return nullptr;
	}
	return ret;
}

Error FileAccess::finish_save(FileAccess *p_file) {
	ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
	// Closed before the outcome is judged, because buffered data may fail to be written only now.
	p_file->close();
	// A file kind that does not end saves itself: its own error decides.
	if (p_file->save_target != "")
		p_file->_end_save(p_file->get_error() == OK);
	// Taken before the handle that holds it is deleted.
	Error err = p_file->save_error;
	memdelete(p_file);
	return err;
}

void FileAccess::abandon_save(FileAccess *p_file) {
	ERR_FAIL_NULL(p_file);
	// Set before the close: a close that ends the save itself would otherwise put the unwanted
	// file in place.
	p_file->save_abandoned = true;
	p_file->close();
	if (p_file->save_target != "") {
		Error err = p_file->get_error();
		// Having met the end of the file is no failed write, so giving up such a save prints no
		// error.
		p_file->_end_save(err == OK || err == ERR_FILE_EOF);
	}
	memdelete(p_file);
}
