/* NodePath parsing, printing, comparison, hashing and the path edits. Edits
 * (simplify, prepend_period) first take a private copy of shared data, so no
 * other path ever sees them. */
#include "core/path_db.h"

#include "core/os/memory.h"

void NodePath::unref() {
	if (data && data->refcount.unref())
		memdelete(data);
	data = nullptr;
}

void NodePath::_make_unique() {
	if (!data || data->refcount.get() <= 1)
		return;
	Data *d = memnew(Data);
	if (unlikely(!d))
		return; // reported by the allocation; the edit then goes nowhere
	d->refcount.init();
	d->property = data->property;
	d->path = data->path;
	d->subpath = data->subpath;
	d->absolute = data->absolute;
	unref();
	data = d;
}

StringName NodePath::get_name(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->path.size(), StringName());
	return static_cast<const Vector<StringName> &>(data->path)[p_idx];
}

StringName NodePath::get_subname(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
	return static_cast<const Vector<StringName> &>(data->subpath)[p_idx];
}

/* An XOR of the stored name hashes: order-blind and cancelling pairs, which
 * equality sorts out. */
uint32_t NodePath::hash() const {
	const Data *d = data;
	if (!d)
		return 0;
	uint32_t h = d->absolute ? 1 : 0;
	const StringName *names = d->path.ptr();
	for (int i = 0; i < d->path.size(); i++)
		h ^= names[i].hash();
	const StringName *subnames = d->subpath.ptr();
	for (int i = 0; i < d->subpath.size(); i++)
		h ^= subnames[i].hash();
	if (d->property)
		h ^= d->property.hash();
	return h;
}

bool NodePath::operator==(const NodePath &p_path) const {
	const Data *da = data;
	const Data *db = p_path.data;
	if (da == db)
		return true;
	if (!da || !db)
		return false;
	if (da->absolute != db->absolute)
		return false;
	int path_size = da->path.size();
	int subpath_size = da->subpath.size();
	if (path_size != db->path.size() || subpath_size != db->subpath.size())
		return false;
	if (da->property != db->property)
		return false;

	const StringName *a = da->path.ptr();
	const StringName *b = db->path.ptr();
	for (int i = 0; i < path_size; i++) {
		if (a[i] != b[i])
			return false;
	}
	a = da->subpath.ptr();
	b = db->subpath.ptr();
	for (int i = 0; i < subpath_size; i++) {
		if (a[i] != b[i])
			return false;
	}
	return true;
}

void NodePath::operator=(const NodePath &p_path) {
	if (this == &p_path || data == p_path.data)
		return;
	unref();
	if (p_path.data && p_path.data->refcount.ref())
		data = p_path.data;
}

NodePath::operator String() const {
	const Data *d = data;
	if (!d)
		return String();

	String ret;
	if (d->absolute)
		ret = "/";
	for (int i = 0; i < d->path.size(); i++) {
		if (i > 0)
			ret += "/";
		ret += String(d->path[i]);
	}
	for (int i = 0; i < d->subpath.size(); i++) {
		ret += ":";
		ret += String(d->subpath[i]);
	}
	if (d->property) {
		ret += ":";
		ret += String(d->property);
	}
	return ret;
}

void NodePath::prepend_period() {
	const Data *d = data;
	if (!d || d->path.size() == 0 || d->path[0] == ".")
		return;
	_make_unique();
	data->path.insert(0, StringName("."));
}

void NodePath::simplify() {
	if (!data)
		return;
	_make_unique();

	Vector<StringName> &names = data->path;
	for (int i = 0; i < names.size(); i++) {
		if (names.size() == 1)
			break; // a lone "." or ".." stays
		if (names[i] == ".") {
			names.remove(i);
			i--;
		} else if (i > 0 && names[i] == ".." && names[i - 1] != "." && names[i - 1] != "..") {
			// "x/.." cancels; the name after the pair is now at i - 1
			names.remove(i - 1);
			names.remove(i - 1);
			i -= 2;
			if (names.size() == 0) {
				names.push_back(StringName("."));
				break;
			}
		}
	}
}

NodePath NodePath::simplified() const {
	NodePath np = *this;
	np.simplify();
	return np;
}

NodePath NodePath::rel_path_to(const NodePath &p_np) const {
	ERR_FAIL_COND_V(!is_absolute(), NodePath());
	ERR_FAIL_COND_V(!p_np.is_absolute(), NodePath());

	const Vector<StringName> &src = data->path;
	const Vector<StringName> &dst = p_np.data->path;

	int common = 0;
	while (common < src.size() && common < dst.size() && src[common] == dst[common])
		common++;

	Vector<StringName> relpath;
	if (common < src.size()) {
		StringName up("..");
		for (int i = common; i < src.size(); i++)
			relpath.push_back(up);
	}
	for (int i = common; i < dst.size(); i++)
		relpath.push_back(dst[i]);
	if (relpath.size() == 0)
		relpath.push_back(StringName("."));

	return NodePath(relpath, p_np.get_subnames(), false, String(p_np.get_property()));
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property)
    : NodePath(p_path, Vector<StringName>(), p_absolute, p_property) {}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property) {
	if (p_path.size() == 0)
		return;
	data = memnew(Data);
	if (unlikely(!data))
		return;
	data->refcount.init();
	data->absolute = p_absolute;
	data->path = p_path;
	data->subpath = p_subpath;
	data->property = p_property;
}

NodePath::NodePath(const NodePath &p_path) {
	if (p_path.data && p_path.data->refcount.ref())
		data = p_path.data;
}

NodePath::NodePath(const String &p_path) {
	int len = p_path.length();
	if (len == 0)
		return;

	const CharType *text = p_path.c_str();
	bool absolute = text[0] == '/';

	Vector<StringName> subpath;
	StringName property;

	// Everything after the first ':' is subnames, then the property; a
	// subname may not be empty.
	int names_end = p_path.find(":");
	if (names_end != -1) {
		int from = names_end + 1;
		for (int i = from; i <= len; i++) {
			if (i < len && text[i] != ':')
				continue;
			String piece = p_path.substr(from, i - from);
			if (i == len) {
				property = piece;
			} else {
				if (piece.length() == 0)
					ERR_FAIL();
				subpath.push_back(StringName(piece));
			}
			from = i + 1;
		}
	} else {
		names_end = len;
	}

	int begin = absolute ? 1 : 0;
	int slices = 0;
	bool after_separator = true;
	for (int i = begin; i < names_end; i++) {
		if (text[i] == '/') {
			after_separator = true;
		} else {
			if (after_separator)
				slices++;
			after_separator = false;
		}
	}

	if (slices == 0 && !absolute && !property)
		return;

	data = memnew(Data);
	if (unlikely(!data))
		return;
	data->refcount.init();
	data->absolute = absolute;
	data->property = property;
	data->subpath = subpath;

	if (slices == 0)
		return;

	data->path.resize(slices);
	// The end of the names and a NUL character both close a name here, while
	// the count above saw a NUL as part of one: such a text yields the names
	// up to the overflow, with a report.
	int slice = 0;
	int from = begin;
	for (int i = begin; i <= names_end; i++) {
		CharType c = i < names_end ? text[i] : 0;
		if (c != '/' && c != 0)
			continue;
		if (i > from) {
			ERR_FAIL_INDEX(slice, data->path.size());
			data->path.set(slice++, StringName(p_path.substr(from, i - from)));
		}
		from = i + 1;
	}
}
