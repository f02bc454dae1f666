/* The mesh library's item table, its saved form ("item/N/name", "mesh",
 * "shape", "navmesh", "preview") and its bindings. Item numbers read from
 * saved keys saturate at the ends of the int range instead of wrapping. */
#include "scene/resources/mesh_library.h"

#include "core/object_type_db.h"
#include "core/string_to_int_saturated.h"

// Adds an empty item, which the setters below then fill. An id already in use is refused, so an
// existing item is never reset by creating it twice.
void MeshLibrary::create_item(int p_item) {
	ERR_FAIL_COND_SQUEEZED(p_item < 0);
	ERR_FAIL_COND(item_map.has(p_item));
	item_map[p_item] = Item();
}

// A name is only a label, so this emits "changed" without notifying the owning nodes;
// set_item_preview does the same.
void MeshLibrary::set_item_name(int p_item, const String &p_name) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].name = p_name;
	emit_changed();
}

// The new mesh is stored before the owners are told, so an owner that reads the item back during
// the notification gets the new one. A null reference is stored like any other and leaves the item
// without a mesh.
void MeshLibrary::set_item_mesh(int p_item, const Ref<Mesh> &p_mesh) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].mesh = p_mesh;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].navmesh = p_navmesh;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_shape(int p_item, const Ref<Shape> &p_shape) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].shape = p_shape;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_preview(int p_item, const Ref<Texture> &p_preview) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].preview = p_preview;
	emit_changed();
}

// An unknown id reports an error and gives the same empty string as an item without a name;
// has_item tells the two apart.
String MeshLibrary::get_item_name(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), "");
	return item_map[p_item].name;
}

Ref<Mesh> MeshLibrary::get_item_mesh(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<Mesh>());
	return item_map[p_item].mesh;
}

Ref<NavigationMesh> MeshLibrary::get_item_navmesh(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<NavigationMesh>());
	return item_map[p_item].navmesh;
}

Ref<Shape> MeshLibrary::get_item_shape(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<Shape>());
	return item_map[p_item].shape;
}

Ref<Texture> MeshLibrary::get_item_preview(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<Texture>());
	return item_map[p_item].preview;
}

bool MeshLibrary::has_item(int p_item) const {
	return item_map.has(p_item);
}

// The item is erased before the owners are notified, so a lookup made from the notification no
// longer finds it. Removing the largest id makes it available again: with items 0 and 3, removing
// 3 brings get_last_unused_item_id back to 1.
void MeshLibrary::remove_item(int p_item) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map.erase(p_item);
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::clear() {
	item_map.clear();
	notify_change_to_owners();
	emit_changed();
}

// A linear walk over the items. Names need not be unique: when several items share one, the lowest
// id is returned.
int MeshLibrary::find_item_name(const String &p_name) const {
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return E->key();
	}
	return -1;
}

Vector<int> MeshLibrary::get_item_list() const {
	Vector<int> ret;
	// Sized once from the map, so the walk below fills each slot exactly once: ids 2, 5 and 9 give
	// [2, 5, 9].
	ret.resize(item_map.size());
	int idx = 0;
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next())
		ret[idx++] = E->key();
	return ret;
}

int MeshLibrary::get_last_unused_item_id() const {
	if (!item_map.size())
		return 0;
	// A stored file may hold the largest id there is: nothing is free above
	// it, so that id itself is answered (creating it is refused) rather than
	// one wrapped to the smallest, as tile sets do.
	const int last = item_map.back()->key();
	// This must come before the addition, since last + 1 would overflow a signed int. Otherwise
	// ids 0 and 4 give 5.
	ERR_FAIL_COND_V(last == INT_MAX, INT_MAX);
	return last + 1;
}

/* ------------------------------------------------------------ saved form */

/* "prefix/N/what": N and what, each read once. */
static void split_item_key(const String &p_name, int &r_id, String &r_what) {
	// For "item/12/mesh" first is 4 and second is 7, so the id text is the two characters from
	// position 5 and r_what becomes "mesh".
	const int first = p_name.find("/");
	const int second = first < 0 ? -1 : p_name.find("/", first + 1);
	if (first < 0) {
		r_id = 0;
		r_what = String();
		return;
	}
	// Without a second slash the id runs to the end of the key and r_what stays empty, which
	// matches no field in _set or _get.
	const int id_end = second < 0 ? p_name.length() : second;
	r_id = string_to_int_saturated(p_name.substr(first + 1, id_end - first - 1));
	r_what = second < 0 ? String() : p_name.substr(second + 1, p_name.length());
	// Anything after a further slash is dropped: "item/3/mesh/x" is read as "mesh" of item 3.
	const int third = r_what.find("/");
	if (third >= 0)
		r_what = r_what.substr(0, third);
}

// Loads one saved key. No separate list of items is stored: the first key that mentions an id
// creates the item, and later keys for that id find it.
bool MeshLibrary::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (!name.begins_with("item/"))
		return false;
	int idx;
	String what;
	split_item_key(name, idx, what);
	if (!item_map.has(idx))
		create_item(idx);

	// Values go through the public setters, so each loaded key sends the same notifications as a
	// call from code.
	if (what == "name")
		set_item_name(idx, p_value);
	else if (what == "mesh")
		set_item_mesh(idx, p_value);
	else if (what == "shape")
		set_item_shape(idx, p_value);
	else if (what == "preview")
		set_item_preview(idx, p_value);
	else if (what == "navmesh")
		set_item_navmesh(idx, p_value);
	else
		return false;
	return true;
}

bool MeshLibrary::_get(const StringName &p_name, Variant &r_ret) const {
	int idx;
	String what;
	split_item_key(p_name, idx, what);
	// Reading never creates an item, unlike _set. The check also guards the const map lookup
	// below, which cannot insert a missing key.
	ERR_FAIL_COND_V(!item_map.has(idx), false);
	const Item &item = item_map[idx];

	if (what == "name")
		r_ret = item.name;
	else if (what == "mesh")
		r_ret = item.mesh;
	else if (what == "shape")
		r_ret = item.shape;
	else if (what == "navmesh")
		r_ret = item.navmesh;
	else if (what == "preview")
		r_ret = item.preview;
	else
		return false;
	return true;
}

// These key names must stay the same as those _set and _get compare against, or a saved field
// would not load back. All five are listed for each item, even where the reference is null.
void MeshLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		String prefix = "item/" + itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "preview", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_EDITOR_HELPER));
	}
}

/* ------------------------------------------------------------ bindings */

void MeshLibrary::register_custom_data_to_otdb() {
	// Must agree with get_base_extension in the header.
	ObjectTypeDB::add_resource_base_extension("gt", "MeshLibrary");
}

// The part after the colon in a bound name, as in "get_item_mesh:Mesh", gives the returned type
// and is not part of the name scripts call.
void MeshLibrary::_bind_methods() {
	ObjectTypeDB::bind_method("create_item", &MeshLibrary::create_item);
	ObjectTypeDB::bind_method("set_item_name", &MeshLibrary::set_item_name);
	ObjectTypeDB::bind_method("set_item_mesh", &MeshLibrary::set_item_mesh);
	ObjectTypeDB::bind_method("set_item_navmesh", &MeshLibrary::set_item_navmesh);
	ObjectTypeDB::bind_method("set_item_shape", &MeshLibrary::set_item_shape);
	ObjectTypeDB::bind_method("get_item_name", &MeshLibrary::get_item_name);
	ObjectTypeDB::bind_method("get_item_mesh:Mesh", &MeshLibrary::get_item_mesh);
	ObjectTypeDB::bind_method("get_item_navmesh:NavigationMesh", &MeshLibrary::get_item_navmesh);
	ObjectTypeDB::bind_method("get_item_shape:Shape", &MeshLibrary::get_item_shape);
	ObjectTypeDB::bind_method("remove_item", &MeshLibrary::remove_item);
	ObjectTypeDB::bind_method("clear", &MeshLibrary::clear);
	ObjectTypeDB::bind_method("get_item_list", &MeshLibrary::get_item_list);
	ObjectTypeDB::bind_method("get_last_unused_item_id", &MeshLibrary::get_last_unused_item_id);
}

MeshLibrary::MeshLibrary() {
}

MeshLibrary::~MeshLibrary() {
}
