/* NodePath: a parsed path to a node ("/root/a", "../b"), optionally followed
 * by ':'-separated subnames and a property ("Body:shape:extents"). The parse
 * is shared between copies through an atomic count and is never changed while
 * shared; every piece is an interned StringName, so comparing and hashing
 * paths never reads text. The empty path has no data at all. */
#ifndef PATH_DB_H
#define PATH_DB_H

#include "core/string_db.h"
#include "core/vector.h"

class NodePath {
	struct Data {
		SafeRefCount refcount;
		StringName property;
		Vector<StringName> path;
		Vector<StringName> subpath;
		bool absolute = false;
	};

	Data *data = nullptr;

	void unref();
	/* Makes the data this path's own before an edit. */
	void _make_unique();

public:
	_FORCE_INLINE_ bool is_empty() const { return !data; }
	bool is_absolute() const { return data && data->absolute; }

	int get_name_count() const { return data ? data->path.size() : 0; }
	StringName get_name(int p_idx) const;
	int get_subname_count() const { return data ? data->subpath.size() : 0; }
	StringName get_subname(int p_idx) const;
	StringName get_property() const { return data ? data->property : StringName(); }
	Vector<StringName> get_names() const { return data ? data->path : Vector<StringName>(); }
	Vector<StringName> get_subnames() const { return data ? data->subpath : Vector<StringName>(); }

	NodePath rel_path_to(const NodePath &p_np) const;

	void prepend_period();
	void simplify();
	NodePath simplified() const;

	uint32_t hash() const;

	operator String() const;

	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const { return !(*this == p_path); }
	void operator=(const NodePath &p_path);

	NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property = "");
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property = "");
	NodePath(const NodePath &p_path);
	NodePath(const String &p_path);
	NodePath() {}
	~NodePath() { unref(); }
};

#endif // PATH_DB_H
