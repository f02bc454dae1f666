/* Stand-in for the atomic save of FileAccess until it lands; removed then. */
#ifndef ATOMIC_SAVE_STAND_IN_H
#define ATOMIC_SAVE_STAND_IN_H

#include <map>

#include "core/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"

/* Data is written to a file beside the target, named with ".tmp" added, and only finish_save
   renames it onto the real path; abandon_save removes it instead. The shared map keeps the target
   of each open handle between the calls. A handle from open_for_save goes to one of the two, once,
   since both delete it. */
struct SaveStandIn {
	static std::map<FileAccess *, String> &paths() {
		static std::map<FileAccess *, String> p;
		return p;
	}
	static FileAccess *open_for_save(const String &p_path, Error *r_error = nullptr) {
		FileAccess *f = FileAccess::open(p_path + ".tmp", FileAccess::WRITE, r_error);
		if (f)
			paths()[f] = p_path;
		return f;
	}
	static Error finish_save(FileAccess *p_file) {
		/* Read before the close and the delete, after which p_file cannot be asked. */
		Error err = p_file->get_error();
		p_file->close();
		String path = paths()[p_file];
		paths().erase(p_file);
		memdelete(p_file);
		DirAccess *da = DirAccess::create_for_path(path);
		if (da) {
			if (da->rename(path + ".tmp", path) != OK)
				err = ERR_FILE_CANT_WRITE;
			memdelete(da);
		}
		return err == OK || err == ERR_FILE_EOF ? OK : ERR_FILE_CANT_WRITE;
	}
	static void abandon_save(FileAccess *p_file) {
		p_file->close();
		String path = paths()[p_file];
		paths().erase(p_file);
		memdelete(p_file);
		DirAccess *da = DirAccess::create_for_path(path);
		if (da) {
			da->remove(path + ".tmp");
			memdelete(da);
		}
	}
};

#endif
