/* The platform-independent half of DirAccess: creation through the factories,
 * root paths and path fixing, and the operations built on the primitives:
 * recursive creation and erasure, and file copies. */
#include "core/os/dir_access.h"

#include "core/globals.h"
#include "core/list.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/vector.h"

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };

String DirAccess::_get_root_path() const {
	switch (_access_type) {
		case ACCESS_RESOURCES: return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
		case ACCESS_USERDATA: return OS::get_singleton() ? OS::get_singleton()->get_data_dir() : String();
		default: return "";
	}
}

String DirAccess::_get_root_string() const {
	switch (_access_type) {
		case ACCESS_RESOURCES: return "res://";
		case ACCESS_USERDATA: return "user://";
		default: return "";
	}
}

/* The operating-system path for p_path when it begins with p_kind's root;
 * unlike FileAccess::fix_path, backslashes stay as written. */
static String _fix_path_as(FileAccess::AccessType p_kind, const String &p_path) {
	String root, folder;
	if (FileAccess::_find_virtual_root(p_kind, p_path, root, folder))
		return p_path.replace_first(root, folder);
	return p_path;
}

String DirAccess::fix_path(String p_path) const {
	return _fix_path_as(FileAccess::AccessType(_access_type), p_path);
}

String DirAccess::fix_path_of_its_kind(const String &p_path) {
	return _fix_path_as(p_path.begins_with("res://") ? FileAccess::ACCESS_RESOURCES : FileAccess::ACCESS_USERDATA, p_path);
}

String DirAccess::get_next(bool *p_is_dir) {
	String next = get_next();
	if (p_is_dir)
		*p_is_dir = current_is_dir();
	return next;
}

int DirAccess::get_current_drive() {
	String path = get_current_dir().to_lower();
	for (int i = 0; i < get_drive_count(); i++) {
		String d = get_drive(i).to_lower();
		if (path.begins_with(d))
			return i;
	}
	return 0;
}

Error DirAccess::make_dir_recursive(String p_dir) {
	if (p_dir.length() < 1)
		return OK;

	String full_dir;
	if (p_dir.is_rel_path())
		full_dir = get_current_dir().plus_file(p_dir);
	else
		full_dir = p_dir;
	full_dir = full_dir.replace("\\", "/");

	String base;
	if (full_dir.begins_with("res://"))
		base = "res://";
	else if (full_dir.begins_with("user://"))
		base = "user://";
	else if (full_dir.begins_with("/"))
		base = "/";
	else if (full_dir.find(":/") != -1)
		base = full_dir.substr(0, full_dir.find(":/") + 2);
	else
		ERR_FAIL_V(ERR_INVALID_PARAMETER);

	full_dir = full_dir.replace_first(base, "").simplify_path();

	// Every piece, empty ones too, in order; directories that exist are passed through.
	String curpath = base;
	int from = 0;
	int len = full_dir.length();
	while (from <= len) {
		int to = full_dir.find("/", from);
		if (to < 0)
			to = len;
		curpath = curpath.plus_file(full_dir.substr(from, to - from));
		from = to + 1;

		Error err = make_dir(curpath);
		if (err != OK && err != ERR_ALREADY_EXISTS)
			ERR_FAIL_V(err);
	}
	return OK;
}

Error DirAccess::_erase_recursive(DirAccess *da) {
	List<String> dirs;
	List<String> files;

	da->list_dir_begin();
	String n = da->get_next();
	while (n != String()) {
		if (n != "." && n != "..") {
			// A link is an entry of this directory, whatever it points at.
			if (da->current_is_dir() && !da->current_is_link())
				dirs.push_back(n);
			else
				files.push_back(n);
		}
		n = da->get_next();
	}
	da->list_dir_end();

	for (List<String>::Element *E = dirs.front(); E; E = E->next()) {
		Error err = da->change_dir(E->get());
		if (err != OK) {
			print_line("no change to " + E->get());
			return err;
		}
		err = _erase_recursive(da);
		if (err) {
			print_line("err recurso " + E->get());
			return err;
		}
		err = da->change_dir("..");
		if (err) {
			print_line("no go back " + E->get());
			return err;
		}
		err = da->remove(da->get_current_dir().plus_file(E->get()));
		if (err) {
			print_line("no remove dir" + E->get());
			return err;
		}
	}

	for (List<String>::Element *E = files.front(); E; E = E->next()) {
		Error err = da->remove(da->get_current_dir().plus_file(E->get()));
		if (err) {
			print_line("no remove file" + E->get());
			return err;
		}
	}
	return OK;
}

Error DirAccess::erase_contents_recursive() {
	return _erase_recursive(this);
}

/* Whether p_path names the file p_file has open, by any name or link. */
static bool _names_open_file(const FileAccess *p_file, const String &p_path) {
	uint64_t device, number;
	if (!p_file->get_file_identity(device, number))
		return false;
	FileAccess *named = FileAccess::open(p_path, FileAccess::READ);
	if (!named)
		return false;
	uint64_t named_device, named_number;
	bool same = named->get_file_identity(named_device, named_number) && named_device == device && named_number == number;
	memdelete(named);
	return same;
}

Error DirAccess::copy(String p_from, String p_to) {
	// The file layer knows no current directory: relative paths are this handle's.
	if (p_from.is_rel_path())
		p_from = get_current_dir().plus_file(p_from);
	if (p_to.is_rel_path())
		p_to = get_current_dir().plus_file(p_to);

	Error err;
	FileAccess *fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err, err);

	// Opening the file itself for writing would empty it before it is read;
	// it already holds what the copy would write.
	if (_names_open_file(fsrc, p_to)) {
		memdelete(fsrc);
		return OK;
	}

	FileAccess *fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
	if (err) {
		memdelete(fsrc);
		ERR_FAIL_COND_V(err, err);
	}

	fsrc->seek_end(0);
	uint64_t size = fsrc->get_pos();
	fsrc->seek(0);

	// Whole blocks: a byte count of any size, with the errors checked between blocks.
	const int block = 65536;
	Vector<uint8_t> buffer;
	err = size ? buffer.resize(MIN(size, (uint64_t)block)) : OK;
	while (err == OK && size > 0) {
		if (fsrc->get_error() != OK) {
			err = fsrc->get_error();
			break;
		}
		if (fdst->get_error() != OK) {
			err = fdst->get_error();
			break;
		}
		int want = (int)MIN(size, (uint64_t)block);
		int got = fsrc->get_buffer(buffer.ptr(), want);
		if (got > 0)
			fdst->store_buffer(buffer.ptr(), got);
		if (got < want) {
			err = fsrc->get_error() != OK ? fsrc->get_error() : ERR_FILE_CANT_READ;
			break;
		}
		size -= got;
	}

	memdelete(fsrc);
	// The last block's write, and what the close flushes, fail only here.
	fdst->close();
	if (err == OK)
		err = fdst->get_error();
	memdelete(fdst);
	return err;
}

DirAccess *DirAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, 0);
	if (!create_func[p_access])
		return nullptr;

	DirAccess *da = create_func[p_access]();
	if (da)
		da->_access_type = p_access;
	return da;
}

DirAccess *DirAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://"))
		return create(ACCESS_RESOURCES);
	if (p_path.begins_with("user://"))
		return create(ACCESS_USERDATA);
	return create(ACCESS_FILESYSTEM);
}

DirAccess *DirAccess::open(const String &p_path, Error *r_error) {
	DirAccess *da = create_for_path(p_path);
	ERR_FAIL_COND_V(!da, NULL);

	Error err = da->change_dir(p_path);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		memdelete(da);
		return nullptr;
	}
	return da;
}

String DirAccess::get_full_path(const String &p_path, AccessType p_access) {
	DirAccess *d = DirAccess::create(p_access);
	if (!d)
		return p_path;

	d->change_dir(p_path);
	String full = d->get_current_dir();
	memdelete(d);
	return full;
}

bool DirAccess::exists(String p_dir) {
	DirAccess *da = DirAccess::create_for_path(p_dir);
	if (!da)
		return false;
	bool valid = da->change_dir(p_dir) == OK;
	memdelete(da);
	return valid;
}
