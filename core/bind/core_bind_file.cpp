/* _File forwards to the handle it owns (plain, encrypted with a key or a
 * password, or compressed) once it knows it is there; _Directory likewise,
 * and its static forms work on a folder opened for the one call. */
#include "core/bind/core_bind_file.h"

#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"

/* ----------------------------------------------------------------- _File */

Error _File::open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key) {
	// Closing comes before the key check, so a refused key also leaves the object closed and never
	// still on the file that was open before.
	close();
	ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
	// The plain handle lands in f first, with the endian setting already on it. If this open
	// fails, f is null and no wrapper has been made that would need freeing.
	Error err = open(p_path, p_mode_flags);
	if (err != OK)
		return err;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	// Only the exact value WRITE selects the writing mode; every other flag value, READ_WRITE
	// included, has the wrapper parse the file as an existing encrypted one. The handle f stays in
	// place until _take_wrapper has looked at the result.
	err = fae->open_and_parse(f, p_key, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	return _take_wrapper(fae, err);
}

Error _File::open_encrypted_with_pass(const String &p_path, int p_mode_flags, const String &p_pass) {
	// The password's key is the 32 hexadecimal digits of its MD5, never refused.
	close();
	Error err = open(p_path, p_mode_flags);
	if (err != OK)
		return err;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	// The steps are those of open_encrypted, but the wrapper derives its key from p_pass, so there
	// is no length check here and an empty password gets as far as this call.
	err = fae->open_and_parse_password(f, p_pass, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	return _take_wrapper(fae, err);
}

/* On a failure the wrapper goes and the object ends closed (which deletes the
 * plain handle); else the wrapper becomes the handle and owns the plain one. */
Error _File::_take_wrapper(FileAccessEncrypted *p_wrapper, Error p_err) {
	if (p_err != OK) {
		// The wrapper is deleted before close() because f still points at the plain handle here.
		// Both must go, and f never holds a wrapper whose parse failed.
		memdelete(p_wrapper);
		close();
		return p_err;
	}
	// The old value of f is overwritten without being deleted, since the wrapper now owns that
	// handle. Deleting it here would leave the wrapper with a dangling pointer.
	f = p_wrapper;
	return OK;
}

Error _File::open(const String &p_path, int p_mode_flags) {
	close();
	Error err = OK;
	// FileAccess::open reports through both its result and err: f stays null when nothing could be
	// opened, and err tells the caller why. The stored endian setting is then applied to the new
	// handle, which knows nothing of the one before.
	f = FileAccess::open(p_path, p_mode_flags, &err);
	if (f)
		f->set_endian_swap(endian_swap);
	return err;
}

void _File::close() {
	// A save that a refused value left without it is given up: the file it
	// replaces stays as it was.
	if (f && value_refused)
		FileAccess::abandon_save(f);
	else if (f)
		memdelete(f);
	// With f null again, close() may be called any number of times: each open calls it first and
	// the destructor calls it last.
	f = nullptr;
	// The flag belongs to one open file. It is cleared only after the choice above has used it;
	// left set, it would make the next file's close abandon a good save.
	value_refused = false;
}

bool _File::is_open() const {
	return f != nullptr;
}

// As in the other forwarding methods, a closed object prints an error and does nothing, so a
// script's mistake does not become a null dereference.
void _File::seek(int64_t p_position) {
	ERR_FAIL_COND(!f);
	f->seek(p_position);
}

void _File::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	f->seek_end(p_position);
}

uint64_t _File::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_pos();
}

uint64_t _File::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_len();
}

// A closed object answers false here, not true, so a loop that waits for the end of the file must
// make sure with is_open() or the result of open() that there is a file at all.
bool _File::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return f->eof_reached();
}

// The getters are const although each read moves the position: const covers the pointer f, not the
// handle behind it. The 0 given for a closed object looks like a stored 0, so callers tell them
// apart with is_open() or get_error().
uint8_t _File::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_double();
}

real_t _File::get_real() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_real();
}

ByteArray _File::get_buffer(int p_length) const {
	ByteArray data;
	ERR_FAIL_COND_V(!f, data);
	ERR_FAIL_COND_V(p_length<0, data);
	if (p_length == 0)
		return data;

	// A length from the file itself must not size the array beyond what the
	// file holds; one byte more still meets the end, as the full read would.
	int capacity = p_length;
	// With 100 bytes asked for, a length of 50 and a position of 40, left is 10 and capacity
	// becomes 11: the read returns 10, and trying for the eleventh byte meets the end. A position
	// at or past the end gives left 0 and capacity 1. A reported length of 0 sets no bound, and
	// the full request stands.
	uint64_t file_len = f->get_len();
	if (file_len > 0) {
		uint64_t pos = f->get_pos();
		uint64_t left = pos < file_len ? file_len - pos : 0;
		if (left < (uint64_t)p_length)
			capacity = (int)left + 1;
	}

	// An allocation failure ends the call here, before the array is opened for writing.
	Error err = data.resize(capacity);
	ERR_FAIL_COND_V(err!=OK, data);

	ByteArray::Write w = data.write();
	int len = f->get_buffer(w.ptr(), capacity);
	ERR_FAIL_COND_V(len < 0, DVector<uint8_t>());
	// Assigning an empty Write lets go of the array's storage. This has to come before the resize
	// below, which must not change the array while a writer still holds it.
	w = ByteArray::Write();

	// A short read leaves unused bytes at the tail; cutting them off makes size() the number of
	// bytes really read, which get_var relies on to notice a truncated value.
	if (len < capacity)
		data.resize(len);
	return data;
}

String _File::get_line() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_line();
}

String _File::get_as_text() const {
	ERR_FAIL_COND_V(!f, String());

	String text;
	// Reading line by line moves the shared position, so it is saved here and put back at the end;
	// a script in the middle of the file can go on where it was.
	uint64_t original_pos = f->get_pos();
	f->seek(0);

	String l = get_line();
	// The end shows only after a read has run into it, so the line in hand is added before the
	// next is fetched, and the last one is added after the loop without a newline. For "a" and "b"
	// split by one newline, the loop adds "a" with its newline, then "b" meets the end and is
	// added bare.
	while (!eof_reached()) {
		text += l + "\n";
		l = get_line();
	}
	text += l;

	f->seek(original_pos);
	return text;
}

// This works on the file at p_path and neither needs nor touches the open handle, as do get_sha256
// and file_exists.
String _File::get_md5(const String &p_path) const {
	return FileAccess::get_md5(p_path);
}

String _File::get_sha256(const String &p_path) const {
	return FileAccess::get_sha256(p_path);
}

// The setting is stored even when nothing is open, so it can be made before open(), which hands it
// to the handle it obtains.
void _File::set_endian_swap(bool p_swap) {
	endian_swap = p_swap;
	if (f)
		f->set_endian_swap(p_swap);
}

bool _File::get_endian_swap() {
	return endian_swap;
}

Error _File::get_error() const {
	if (!f)
		return ERR_UNCONFIGURED;
	// A refused value outranks the handle's own state: every write may have succeeded and the file
	// still will not be kept. The answer stays the same until close() clears the flag.
	if (value_refused)
		return ERR_FILE_CANT_WRITE;
	return f->get_error();
}

Variant _File::get_var() const {
	ERR_FAIL_COND_V(!f, Variant());

	// A stored length of 2^31 or more turns negative in the cast, for example 0xFFFFFFFF becomes
	// -1. get_buffer refuses it and returns an empty array, whose size 0 differs from -1, so the
	// call ends in Nil below.
	int len = (int)get_32();
	ByteArray buff = get_buffer(len);
	// Fewer bytes than the length promised means the file ends inside the value, and a partial
	// encoding is not handed to the decoder.
	ERR_FAIL_COND_V(buff.size() != len, Variant());

	ByteArray::Read r = buff.read();
	Variant v;
	Error err = decode_variant(v, r.ptr(), len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	return v;
}

Vector<String> _File::get_csv_line(String p_delim) const {
	ERR_FAIL_COND_V(!f, Vector<String>());
	return f->get_csv_line(p_delim);
}

void _File::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
	ERR_FAIL_COND(!f);
	f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
	ERR_FAIL_COND(!f);
	f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
	ERR_FAIL_COND(!f);
	f->store_real(p_real);
}

void _File::store_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_string(p_string);
}

void _File::store_line(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_line(p_string);
}

void _File::store_pascal_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_pascal_string(p_string);
}

String _File::get_pascal_string() {
	ERR_FAIL_COND_V(!f, "");
	return f->get_pascal_string();
}

void _File::store_buffer(const ByteArray &p_buffer) {
	ERR_FAIL_COND(!f);
	int len = p_buffer.size();
	// An empty array stores nothing, and returning early avoids passing on a pointer from an array
	// that may have no storage.
	if (len == 0)
		return;
	ByteArray::Read r = p_buffer.read();
	f->store_buffer(r.ptr(), len);
}

// This writes what get_var reads: the size through store_32, which follows the endian setting,
// then the encoded bytes as they are. An encoding of 12 bytes takes 16 in the file.
void _File::store_var(const Variant &p_var) {
	ERR_FAIL_COND(!f);

	ByteArray buff;
	if (encode_variant_to_bytes(p_var, buff) != OK) {
		// Something stands in its place, or every value after it would be
		// read one place early; a file that replaces another on closing
		// (a backup save) is given up then, and the other stays.
		ERR_PRINT("The value has no binary form (see the error before): a null is stored in its place.");
		// The flag is set before anything is written and acts in two places: get_error reports it
		// at once, and close() gives up the save.
		value_refused = true;
		encode_variant_to_bytes(Variant(), buff);
	}
	store_32(buff.size());
	store_buffer(buff);
}

bool _File::file_exists(const String &p_name) const {
	return FileAccess::exists(p_name);
}

void _File::_bind_methods() {
	ObjectTypeDB::bind_method("open_encrypted", &_File::open_encrypted);
	ObjectTypeDB::bind_method("open_encrypted_with_pass", &_File::open_encrypted_with_pass);
	ObjectTypeDB::bind_method("open", &_File::open);
	ObjectTypeDB::bind_method("close", &_File::close);
	ObjectTypeDB::bind_method("is_open", &_File::is_open);
	ObjectTypeDB::bind_method("seek", &_File::seek);
	// The trailing value is the script default for p_position, the same as in the header, so
	// calling it without an argument goes to the very end.
	ObjectTypeDB::bind_method("seek_end", &_File::seek_end, 0);
	ObjectTypeDB::bind_method("get_pos", &_File::get_pos);
	ObjectTypeDB::bind_method("get_len", &_File::get_len);
	ObjectTypeDB::bind_method("eof_reached", &_File::eof_reached);
	ObjectTypeDB::bind_method("get_8", &_File::get_8);
	ObjectTypeDB::bind_method("get_16", &_File::get_16);
	ObjectTypeDB::bind_method("get_32", &_File::get_32);
	ObjectTypeDB::bind_method("get_64", &_File::get_64);
	ObjectTypeDB::bind_method("get_float", &_File::get_float);
	ObjectTypeDB::bind_method("get_double", &_File::get_double);
	ObjectTypeDB::bind_method("get_real", &_File::get_real);
	ObjectTypeDB::bind_method("get_buffer", &_File::get_buffer);
	ObjectTypeDB::bind_method("get_line", &_File::get_line);
	ObjectTypeDB::bind_method("get_as_text", &_File::get_as_text);
	ObjectTypeDB::bind_method("get_md5", &_File::get_md5);
	ObjectTypeDB::bind_method("get_sha256", &_File::get_sha256);
	ObjectTypeDB::bind_method("get_endian_swap", &_File::get_endian_swap);
	ObjectTypeDB::bind_method("set_endian_swap", &_File::set_endian_swap);
	ObjectTypeDB::bind_method("get_error", &_File::get_error);
	ObjectTypeDB::bind_method("get_var", &_File::get_var);
	ObjectTypeDB::bind_method("get_csv_line", &_File::get_csv_line, ",");

	ObjectTypeDB::bind_method("store_8", &_File::store_8);
	ObjectTypeDB::bind_method("store_16", &_File::store_16);
	ObjectTypeDB::bind_method("store_32", &_File::store_32);
	ObjectTypeDB::bind_method("store_64", &_File::store_64);
	ObjectTypeDB::bind_method("store_float", &_File::store_float);
	ObjectTypeDB::bind_method("store_double", &_File::store_double);
	ObjectTypeDB::bind_method("store_real", &_File::store_real);
	ObjectTypeDB::bind_method("store_buffer", &_File::store_buffer);
	ObjectTypeDB::bind_method("store_line", &_File::store_line);
	ObjectTypeDB::bind_method("store_string", &_File::store_string);
	ObjectTypeDB::bind_method("store_var", &_File::store_var);

	ObjectTypeDB::bind_method("store_pascal_string", &_File::store_pascal_string);
	ObjectTypeDB::bind_method("get_pascal_string", &_File::get_pascal_string);

	ObjectTypeDB::bind_method("file_exists", &_File::file_exists);

	// The constants equal those of FileAccess, which is why the flags a script passes go on to
	// FileAccess::open without translation.
	BIND_CONSTANT(READ);
	BIND_CONSTANT(WRITE);
	BIND_CONSTANT(READ_WRITE);
	BIND_CONSTANT(WRITE_READ);
}

_File::_File() {
}

_File::~_File() {
	// An object dropped while still open goes through the same path as an explicit close,
	// including the giving up of a refused save.
	close();
}

/* ------------------------------------------------------------ _Directory */

Error _Directory::open(const String &p_path) {
	Error err = ERR_UNAVAILABLE; // left so when no handle can be made for the path's kind
	// The new handle goes into a local, and the old one is deleted only once the new one exists,
	// so d is never left dangling or lost on a failure.
	DirAccess *alt = DirAccess::open(p_path, &err);
	if (!alt)
		return err;
	if (d)
		memdelete(d);
	d = alt;
	return OK;
}

// A listing is a sequence on one handle: list_dir_begin, then get_next for each entry with
// current_is_dir asking about the entry just returned, then list_dir_end. A successful open() in
// between replaces the handle and loses the listing.
bool _Directory::list_dir_begin() {
	ERR_FAIL_COND_V(!d, false);
	return d->list_dir_begin();
}

String _Directory::get_next() {
	ERR_FAIL_COND_V(!d, "");
	return d->get_next();
}

bool _Directory::current_is_dir() const {
	ERR_FAIL_COND_V(!d, false);
	return d->current_is_dir();
}

void _Directory::list_dir_end() {
	ERR_FAIL_COND(!d);
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	ERR_FAIL_COND_V(!d, 0);
	return d->get_drive_count();
}

String _Directory::get_drive(int p_drive) {
	ERR_FAIL_COND_V(!d, "");
	return d->get_drive(p_drive);
}

Error _Directory::change_dir(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
	ERR_FAIL_COND_V(!d, "");
	return d->get_current_dir();
}

/* Runs one operation on the handle that serves p_path: the object's own for a
 * relative path, else a handle of the path's kind made for the call alone. */
template <class R, class F>
static R _with_dir_for(DirAccess *p_own, const String &p_path, R p_unavailable, F p_op) {
	if (p_path.is_rel_path())
		return p_op(p_own);
	DirAccess *da = DirAccess::create_for_path(p_path);
	ERR_FAIL_COND_V(!da, p_unavailable);
	// The result is kept in a local so that the temporary handle can be deleted before returning;
	// p_op must not keep the pointer it is given.
	R ret = p_op(da);
	memdelete(da);
	return ret;
}

Error _Directory::make_dir(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_dir, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->make_dir(p_dir); });
}

Error _Directory::make_dir_recursive(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_dir, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->make_dir_recursive(p_dir); });
}

bool _Directory::file_exists(String p_file) {
	ERR_FAIL_COND_V(!d, false);
	// Absolute paths go through the file layer, which also finds packed files.
	if (!p_file.is_rel_path())
		return FileAccess::exists(p_file);
	return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
	ERR_FAIL_COND_V(!d, false);
	return _with_dir_for(d, p_dir, false, [&](DirAccess *p_da) { return p_da->dir_exists(p_dir); });
}

int _Directory::get_space_left() {
	ERR_FAIL_COND_V(!d, 0);
	// The division comes first and drops the remainder: 5000 bytes give 4, then 4096.
	return (int)(d->get_space_left() / 1024 * 1024);
}

Error _Directory::copy(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	// The kind of p_from alone picks the handle, and p_to is passed to that same handle.
	return _with_dir_for(d, p_from, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->rename(p_from, p_to); });
}

Error _Directory::remove(String p_name) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return _with_dir_for(d, p_name, ERR_UNAVAILABLE, [&](DirAccess *p_da) { return p_da->remove(p_name); });
}

void _Directory::_bind_methods() {
	ObjectTypeDB::bind_method("open", &_Directory::open);
	ObjectTypeDB::bind_method("list_dir_begin", &_Directory::list_dir_begin);
	ObjectTypeDB::bind_method("get_next", &_Directory::get_next);
	ObjectTypeDB::bind_method("current_is_dir", &_Directory::current_is_dir);
	ObjectTypeDB::bind_method("list_dir_end", &_Directory::list_dir_end);
	ObjectTypeDB::bind_method("get_drive_count", &_Directory::get_drive_count);
	ObjectTypeDB::bind_method("get_drive", &_Directory::get_drive);
	ObjectTypeDB::bind_method("change_dir", &_Directory::change_dir);
	ObjectTypeDB::bind_method("get_current_dir", &_Directory::get_current_dir);
	ObjectTypeDB::bind_method("make_dir", &_Directory::make_dir);
	ObjectTypeDB::bind_method("make_dir_recursive", &_Directory::make_dir_recursive);
	ObjectTypeDB::bind_method("file_exists", &_Directory::file_exists);
	ObjectTypeDB::bind_method("dir_exists", &_Directory::dir_exists);
	ObjectTypeDB::bind_method("get_space_left", &_Directory::get_space_left);
	ObjectTypeDB::bind_method("copy", &_Directory::copy);
	ObjectTypeDB::bind_method("rename", &_Directory::rename);
	ObjectTypeDB::bind_method("remove", &_Directory::remove);
}

_Directory::_Directory() {
	// A new object starts on the resource folder, so it can be used without open(). Methods still
	// check d, since create may give null.
	d = DirAccess::create(DirAccess::ACCESS_RESOURCES);
}

_Directory::~_Directory() {
	if (d)
		memdelete(d);
}
