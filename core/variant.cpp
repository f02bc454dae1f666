/* Variant construction, copying, release and the conversions back to native
 * types. Heap-held types get a block of their own on every copy; handles
 * share their data; an OBJECT resolves its instance id before any use of the
 * object it names. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/hashfuncs.h"
#include "core/image.h"
#include "core/io/ip_address.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/reference.h"

String Variant::get_type_name(Variant::Type p_type) {
	static const char *const names[VARIANT_MAX] = {
		"Nil",
		"bool",
		"int",
		"float",
		"String",
		"Vector2",
		"Rect2",
		"Vector3",
		"Matrix32",
		"Plane",
		"Quat",
		"AABB",
		"Matrix3",
		"Transform",
		"Color",
		"Image",
		"NodePath",
		"RID",
		"Object",
		"InputEvent",
		"Dictionary",
		"Array",
		"RawArray",
		"IntArray",
		"RealArray",
		"StringArray",
		"Vector2Array",
		"Vector3Array",
		"ColorArray",
	};
	if (p_type < 0 || p_type >= VARIANT_MAX)
		return "";
	return names[p_type];
}

Object *Variant::_get_live_object() const {
	Object *obj = _get_obj().obj;
	if (!obj)
		return nullptr;
	// Ids are never handed out twice: a freed object's id finds nothing.
	return ObjectDB::get_instance(_object_id) == obj ? obj : nullptr;
}

void Variant::_init_object(Object *p_object) {
	type = OBJECT;
	memnew_placement(_data._mem, ObjData);
	_get_obj().obj = p_object;
	_object_id = p_object ? p_object->get_instance_ID() : 0;
}

void Variant::_init_from(const Variant &p_variant) {
	type = p_variant.type;
	switch (p_variant.type) {
		case NIL:
			return;
		case STRING:
			memnew_placement(_data._mem, String(*p_variant._get<String>()));
			return;
		case MATRIX32:
			_data._matrix32 = memnew(Matrix32(*p_variant._data._matrix32));
			return;
		case _AABB:
			_data._aabb = memnew(AABB(*p_variant._data._aabb));
			return;
		case MATRIX3:
			_data._matrix3 = memnew(Matrix3(*p_variant._data._matrix3));
			return;
		case TRANSFORM:
			_data._transform = memnew(Transform(*p_variant._data._transform));
			return;
		case IMAGE:
			_data._image = memnew(Image(*p_variant._data._image));
			return;
		case NODE_PATH:
			memnew_placement(_data._mem, NodePath(*p_variant._get<NodePath>()));
			return;
		case _RID:
			memnew_placement(_data._mem, RID(*p_variant._get<RID>()));
			return;
		case OBJECT:
			memnew_placement(_data._mem, ObjData(p_variant._get_obj()));
			_object_id = p_variant._object_id;
			return;
		case INPUT_EVENT:
			_data._input_event = memnew(InputEvent(*p_variant._data._input_event));
			return;
		case DICTIONARY:
			memnew_placement(_data._mem, Dictionary(*p_variant._get<Dictionary>()));
			return;
		case ARRAY:
			memnew_placement(_data._mem, Array(*p_variant._get<Array>()));
			return;
		case RAW_ARRAY:
			memnew_placement(_data._mem, DVector<uint8_t>(*p_variant._get<DVector<uint8_t>>()));
			return;
		case INT_ARRAY:
			memnew_placement(_data._mem, DVector<int>(*p_variant._get<DVector<int>>()));
			return;
		case REAL_ARRAY:
			memnew_placement(_data._mem, DVector<real_t>(*p_variant._get<DVector<real_t>>()));
			return;
		case STRING_ARRAY:
			memnew_placement(_data._mem, DVector<String>(*p_variant._get<DVector<String>>()));
			return;
		case VECTOR2_ARRAY:
			memnew_placement(_data._mem, DVector<Vector2>(*p_variant._get<DVector<Vector2>>()));
			return;
		case VECTOR3_ARRAY:
			memnew_placement(_data._mem, DVector<Vector3>(*p_variant._get<DVector<Vector3>>()));
			return;
		case COLOR_ARRAY:
			memnew_placement(_data._mem, DVector<Color>(*p_variant._get<DVector<Color>>()));
			return;
		default:
			// BOOL, INT, REAL, the inline math types and COLOR copy as they are.
			_data = p_variant._data;
			return;
	}
}

void Variant::_clear_internal() {
	switch (type) {
		case STRING:
			_get<String>()->~String();
			break;
		case MATRIX32:
			memdelete(_data._matrix32);
			break;
		case _AABB:
			memdelete(_data._aabb);
			break;
		case MATRIX3:
			memdelete(_data._matrix3);
			break;
		case TRANSFORM:
			memdelete(_data._transform);
			break;
		case IMAGE:
			memdelete(_data._image);
			break;
		case NODE_PATH:
			_get<NodePath>()->~NodePath();
			break;
		case OBJECT:
			_get_obj().obj = nullptr;
			_get_obj().ref.unref();
			_get_obj().~ObjData();
			_object_id = 0;
			break;
		case INPUT_EVENT:
			memdelete(_data._input_event);
			break;
		case DICTIONARY:
			_get<Dictionary>()->~Dictionary();
			break;
		case ARRAY:
			_get<Array>()->~Array();
			break;
		case RAW_ARRAY:
			_get<DVector<uint8_t>>()->~DVector<uint8_t>();
			break;
		case INT_ARRAY:
			_get<DVector<int>>()->~DVector<int>();
			break;
		case REAL_ARRAY:
			_get<DVector<real_t>>()->~DVector<real_t>();
			break;
		case STRING_ARRAY:
			_get<DVector<String>>()->~DVector<String>();
			break;
		case VECTOR2_ARRAY:
			_get<DVector<Vector2>>()->~DVector<Vector2>();
			break;
		case VECTOR3_ARRAY:
			_get<DVector<Vector3>>()->~DVector<Vector3>();
			break;
		case COLOR_ARRAY:
			_get<DVector<Color>>()->~DVector<Color>();
			break;
		default:
			break; // nothing owned
	}
	type = NIL;
}

void Variant::_reference_slow(const Variant &p_variant) {
	if (this == &p_variant)
		return;
	// The source may live inside what the old payload owns (a = a[0]): copy
	// it out before anything is released.
	Variant copy(p_variant);
	clear();
	_steal(copy);
}

void Variant::static_assign(const Variant &p_variant) {
	(void)p_variant;
}

bool Variant::is_ref() const {
	return type == OBJECT && !_get_obj().ref.is_null();
}

bool Variant::is_shared() const {
	switch (type) {
		case OBJECT:
			return true;
		case ARRAY:
			return _get<Array>()->is_shared();
		case DICTIONARY:
			return _get<Dictionary>()->is_shared();
		default:
			return false;
	}
}

void Variant::zero() {
	switch (type) {
		case NIL:
			break;
		case BOOL:
			_data._bool = false;
			break;
		case INT:
			_data._int = 0;
			break;
		case REAL:
			_data._real = 0;
			break;
		case VECTOR2:
			*_get<Vector2>() = Vector2();
			break;
		case RECT2:
			*_get<Rect2>() = Rect2();
			break;
		case VECTOR3:
			*_get<Vector3>() = Vector3();
			break;
		case PLANE:
			*_get<Plane>() = Plane();
			break;
		case QUAT:
			*_get<Quat>() = Quat();
			break;
		case COLOR:
			*_get<Color>() = Color();
			break;
		default:
			clear();
			break;
	}
}

/* Construction. */

Variant::Variant(const StringName &p_string) {
	type = STRING;
	memnew_placement(_data._mem, String(p_string.operator String()));
}

Variant::Variant(const char *const p_cstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_cstring));
}

Variant::Variant(const wchar_t *p_wstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_wstring));
}

Variant::Variant(const IP_Address &p_address) {
	type = STRING;
	memnew_placement(_data._mem, String(p_address.operator String()));
}

Variant::Variant(const AABB &p_aabb) {
	type = _AABB;
	_data._aabb = memnew(AABB(p_aabb));
}

Variant::Variant(const Matrix3 &p_matrix) {
	type = MATRIX3;
	_data._matrix3 = memnew(Matrix3(p_matrix));
}

Variant::Variant(const Matrix32 &p_matrix) {
	type = MATRIX32;
	_data._matrix32 = memnew(Matrix32(p_matrix));
}

Variant::Variant(const Transform &p_transform) {
	type = TRANSFORM;
	_data._transform = memnew(Transform(p_transform));
}

Variant::Variant(const InputEvent &p_input_event) {
	type = INPUT_EVENT;
	_data._input_event = memnew(InputEvent(p_input_event));
}

Variant::Variant(const Image &p_image) {
	type = IMAGE;
	_data._image = memnew(Image(p_image));
}

Variant::Variant(const NodePath &p_path) {
	type = NODE_PATH;
	memnew_placement(_data._mem, NodePath(p_path));
}

Variant::Variant(const Object *p_object) {
	_init_object(const_cast<Object *>(p_object));
}

Variant::Variant(const RefPtr &p_resource) {
	_init_object(p_resource.ref);
	_get_obj().ref = p_resource;
}

Variant::Variant(const Dictionary &p_dictionary) {
	type = DICTIONARY;
	memnew_placement(_data._mem, Dictionary(p_dictionary));
}

Variant::Variant(const Array &p_array) {
	type = ARRAY;
	memnew_placement(_data._mem, Array(p_array));
}

Variant::Variant(const DVector<uint8_t> &p_raw_array) {
	type = RAW_ARRAY;
	memnew_placement(_data._mem, DVector<uint8_t>(p_raw_array));
}

Variant::Variant(const DVector<int> &p_int_array) {
	type = INT_ARRAY;
	memnew_placement(_data._mem, DVector<int>(p_int_array));
}

Variant::Variant(const DVector<real_t> &p_real_array) {
	type = REAL_ARRAY;
	memnew_placement(_data._mem, DVector<real_t>(p_real_array));
}

Variant::Variant(const DVector<String> &p_string_array) {
	type = STRING_ARRAY;
	memnew_placement(_data._mem, DVector<String>(p_string_array));
}

Variant::Variant(const DVector<Vector2> &p_vector2_array) {
	type = VECTOR2_ARRAY;
	memnew_placement(_data._mem, DVector<Vector2>(p_vector2_array));
}

Variant::Variant(const DVector<Vector3> &p_vector3_array) {
	type = VECTOR3_ARRAY;
	memnew_placement(_data._mem, DVector<Vector3>(p_vector3_array));
}

Variant::Variant(const DVector<Color> &p_color_array) {
	type = COLOR_ARRAY;
	memnew_placement(_data._mem, DVector<Color>(p_color_array));
}

Variant::Variant(const DVector<Face3> &p_face_array) {
	DVector<Vector3> vertices;
	int face_count = p_face_array.size();
	if (face_count && vertices.resize(face_count * 3) == OK) {
		DVector<Face3>::Read r = p_face_array.read();
		DVector<Vector3>::Write w = vertices.write();
		if (r.ptr() && w.ptr()) {
			for (int i = 0; i < face_count; i++) {
				for (int j = 0; j < 3; j++)
					w[i * 3 + j] = r[i].vertex[j];
			}
		}
	}
	type = VECTOR3_ARRAY;
	memnew_placement(_data._mem, DVector<Vector3>(vertices));
}

template <class T>
static Array _array_of(const T *p_elements, int p_count) {
	Array array;
	// Reported by the resize; empty rather than filled through failed stores.
	if (array.resize(p_count) != OK)
		return array;
	for (int i = 0; i < p_count; i++)
		array[i] = Variant(p_elements[i]);
	return array;
}

template <class T>
static DVector<T> _pool_of(const Vector<T> &p_from) {
	DVector<T> pool;
	int count = p_from.size();
	if (count && pool.resize(count) == OK) {
		typename DVector<T>::Write w = pool.write();
		if (w.ptr()) {
			for (int i = 0; i < count; i++)
				w[i] = p_from[i];
		}
	}
	return pool;
}

Variant::Variant(const DVector<Plane> &p_array) {
	DVector<Plane>::Read r = p_array.read();
	type = ARRAY;
	memnew_placement(_data._mem, Array(_array_of(r.ptr(), p_array.size())));
}

Variant::Variant(const Vector<Plane> &p_array) {
	type = ARRAY;
	memnew_placement(_data._mem, Array(_array_of(p_array.ptr(), p_array.size())));
}

Variant::Variant(const Vector<RID> &p_array) {
	type = ARRAY;
	memnew_placement(_data._mem, Array(_array_of(p_array.ptr(), p_array.size())));
}

Variant::Variant(const Vector<Variant> &p_array) {
	type = ARRAY;
	memnew_placement(_data._mem, Array(_array_of(p_array.ptr(), p_array.size())));
}

Variant::Variant(const Vector<uint8_t> &p_array) {
	type = RAW_ARRAY;
	memnew_placement(_data._mem, DVector<uint8_t>(_pool_of(p_array)));
}

Variant::Variant(const Vector<int> &p_array) {
	type = INT_ARRAY;
	memnew_placement(_data._mem, DVector<int>(_pool_of(p_array)));
}

Variant::Variant(const Vector<real_t> &p_array) {
	type = REAL_ARRAY;
	memnew_placement(_data._mem, DVector<real_t>(_pool_of(p_array)));
}

/* A StringArray made in p_mem holding copies of p_array's strings. */
static void _string_array_in(void *p_mem, const Vector<String> &p_array) {
	memnew_placement(p_mem, DVector<String>(_pool_of(p_array)));
}

Variant::Variant(const Vector<String> &p_array) {
	type = STRING_ARRAY;
	_string_array_in(_data._mem, p_array);
}

/* A list nothing else holds gives its strings up instead of sharing them;
 * the array is made in place (a copy of a pool array takes the pool's lock). */
Variant::Variant(Vector<String> &&p_array) {
	type = STRING_ARRAY;
	if (!p_array.is_sole_holder()) {
		_string_array_in(_data._mem, p_array);
		return;
	}
	memnew_placement(_data._mem, DVector<String>);
	DVector<String> &pool = *_get<DVector<String>>();
	const int count = p_array.size();
	if (pool.resize(count) == OK) {
		DVector<String>::Write w = pool.write();
		String *from = p_array.ptr(); // no copy: the only holder
		if (w.ptr()) {
			for (int i = 0; i < count; i++)
				w[i] = std::move(from[i]);
		}
	}
}

Variant::Variant(const Vector<Vector2> &p_array) {
	type = VECTOR2_ARRAY;
	memnew_placement(_data._mem, DVector<Vector2>(_pool_of(p_array)));
}

Variant::Variant(const Vector<Vector3> &p_array) {
	type = VECTOR3_ARRAY;
	memnew_placement(_data._mem, DVector<Vector3>(_pool_of(p_array)));
}

Variant::Variant(const Vector<Color> &p_array) {
	type = COLOR_ARRAY;
	memnew_placement(_data._mem, DVector<Color>(_pool_of(p_array)));
}

Vector<Variant> varray() {
	return Vector<Variant>();
}

Vector<Variant> varray(const Variant &p_arg1) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	v.push_back(p_arg4);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	v.push_back(p_arg4);
	v.push_back(p_arg5);
	return v;
}

/* Conversions. An unaccepted source gives the target's default. */

bool Variant::can_convert(Variant::Type p_from, Variant::Type p_type_to) {
	if (p_from == p_type_to)
		return true;
	if (p_type_to == NIL)
		return true;
	if (p_from == NIL)
		return p_type_to == OBJECT;
	if (p_type_to < 1 || p_type_to >= VARIANT_MAX)
		return false;

	switch (p_type_to) {
		case BOOL:
			return p_from == INT || p_from == REAL || p_from == STRING;
		case INT:
			return p_from == BOOL || p_from == REAL || p_from == STRING;
		case REAL:
			return p_from == BOOL || p_from == INT || p_from == STRING;
		case STRING:
			return p_from != OBJECT && p_from != IMAGE;
		case MATRIX32:
			return p_from == TRANSFORM;
		case QUAT:
			return p_from == MATRIX3;
		case MATRIX3:
			return p_from == QUAT;
		case TRANSFORM:
			return p_from == MATRIX32 || p_from == QUAT || p_from == MATRIX3;
		case COLOR:
			return p_from == STRING || p_from == INT;
		case NODE_PATH:
			return p_from == STRING;
		case _RID:
			return p_from == OBJECT;
		case ARRAY:
			return p_from >= RAW_ARRAY && p_from <= COLOR_ARRAY;
		case RAW_ARRAY:
		case INT_ARRAY:
		case REAL_ARRAY:
		case STRING_ARRAY:
		case VECTOR2_ARRAY:
		case VECTOR3_ARRAY:
		case COLOR_ARRAY:
			return p_from == ARRAY;
		default:
			return false;
	}
}

bool Variant::can_convert_strict(Variant::Type p_from, Variant::Type p_type_to) {
	if (p_from == p_type_to || p_type_to == NIL || p_from == NIL || p_type_to < 1 || p_type_to >= VARIANT_MAX)
		return can_convert(p_from, p_type_to);

	switch (p_type_to) {
		case BOOL:
			return p_from == INT || p_from == REAL;
		case INT:
			return p_from == BOOL || p_from == REAL;
		case REAL:
			return p_from == BOOL || p_from == INT;
		case STRING:
			return p_from == NODE_PATH;
		default:
			return can_convert(p_from, p_type_to);
	}
}

int64_t Variant::_as_int64() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return _data._int;
		case REAL:
			return real_to_int64_wrap(_data._real);
		case STRING:
			return _get<String>()->to_int();
		default:
			return 0;
	}
}

#define VARIANT_INT_OPERATOR(m_type)          \
	Variant::operator m_type() const {        \
		return (m_type)(uint64_t)_as_int64(); \
	}

VARIANT_INT_OPERATOR(signed int)
VARIANT_INT_OPERATOR(unsigned int)
VARIANT_INT_OPERATOR(signed short)
VARIANT_INT_OPERATOR(unsigned short)
VARIANT_INT_OPERATOR(signed char)
VARIANT_INT_OPERATOR(unsigned char)
VARIANT_INT_OPERATOR(wchar_t)
VARIANT_INT_OPERATOR(int64_t)
VARIANT_INT_OPERATOR(uint64_t)

Variant::operator Margin() const {
	return (Margin) operator int();
}

Variant::operator Orientation() const {
	return (Orientation) operator int();
}

#undef VARIANT_INT_OPERATOR

Variant::operator bool() const {
	bool valid;
	return booleanize(valid);
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			return (double)_data._int;
		case REAL:
			return _data._real;
		case STRING:
			return _get<String>()->to_double();
		default:
			return 0.0;
	}
}

Variant::operator float() const {
	return (float)operator double();
}

Variant::operator StringName() const {
	if (type == NODE_PATH) {
		const NodePath &np = *_get<NodePath>();
		if (np.get_name_count() == 1 && np.get_subname_count() == 0 && !np.get_property())
			return np.get_name(0);
	}
	return StringName(operator String());
}

Variant::operator Vector2() const {
	if (type == VECTOR2)
		return *_get<Vector2>();
	if (type == VECTOR3)
		return Vector2(_get<Vector3>()->x, _get<Vector3>()->y);
	return Vector2();
}

Variant::operator Rect2() const {
	return type == RECT2 ? *_get<Rect2>() : Rect2();
}

Variant::operator Vector3() const {
	return type == VECTOR3 ? *_get<Vector3>() : Vector3();
}

Variant::operator Plane() const {
	return type == PLANE ? *_get<Plane>() : Plane();
}

Variant::operator AABB() const {
	return type == _AABB ? *_data._aabb : AABB();
}

Variant::operator Matrix3() const {
	switch (type) {
		case MATRIX3:
			return *_data._matrix3;
		case QUAT:
			return Matrix3(*_get<Quat>());
		case TRANSFORM:
			return _data._transform->basis;
		default:
			return Matrix3();
	}
}

Variant::operator Quat() const {
	switch (type) {
		case QUAT:
			return *_get<Quat>();
		case MATRIX3:
			return Quat(*_data._matrix3);
		case TRANSFORM:
			return Quat(_data._transform->basis);
		default:
			return Quat();
	}
}

Variant::operator Transform() const {
	switch (type) {
		case TRANSFORM:
			return *_data._transform;
		case MATRIX3:
			return Transform(*_data._matrix3, Vector3());
		case QUAT:
			return Transform(Matrix3(*_get<Quat>()), Vector3());
		default:
			return Transform();
	}
}

Variant::operator Matrix32() const {
	if (type == MATRIX32)
		return *_data._matrix32;
	if (type == TRANSFORM) {
		const Transform &t = *_data._transform;
		Matrix32 m;
		m.elements[0][0] = t.basis.elements[0][0];
		m.elements[0][1] = t.basis.elements[1][0];
		m.elements[1][0] = t.basis.elements[0][1];
		m.elements[1][1] = t.basis.elements[1][1];
		m.elements[2][0] = t.origin.x;
		m.elements[2][1] = t.origin.y;
		return m;
	}
	return Matrix32();
}

Variant::operator Color() const {
	switch (type) {
		case COLOR:
			return *_get<Color>();
		case STRING:
			return Color::html(*_get<String>());
		case INT:
			return Color::hex((uint32_t)_data._int);
		default:
			return Color();
	}
}

Variant::operator Image() const {
	return type == IMAGE ? *_data._image : Image();
}

Variant::operator NodePath() const {
	if (type == NODE_PATH)
		return *_get<NodePath>();
	if (type == STRING)
		return NodePath(*_get<String>());
	return NodePath();
}

Variant::operator RID() const {
	if (type == _RID)
		return *_get<RID>();
	if (type == OBJECT) {
		if (!_get_obj().ref.is_null())
			return _get_obj().ref.get_rid();
		Object *obj = _get_live_object();
		if (obj) {
			Variant::CallError err;
			Variant ret = obj->call(CoreStringNames::get_singleton()->get_rid, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK && ret.type == _RID)
				return *ret._get<RID>();
		}
	}
	return RID();
}

Variant::operator InputEvent() const {
	return type == INPUT_EVENT ? *_data._input_event : InputEvent();
}

Variant::operator RefPtr() const {
	return type == OBJECT ? _get_obj().ref : RefPtr();
}

Variant::operator Object *() const {
	return type == OBJECT ? _get_live_object() : nullptr;
}

Variant::operator Dictionary() const {
	return type == DICTIONARY ? *_get<Dictionary>() : Dictionary();
}

/* Element-wise conversion between the array kinds: each source element is
 * wrapped in a Variant and read back as the target's element type. */
template <class TS, class T>
static void _convert_pool(const DVector<TS> &p_from, DVector<T> &r_to) {
	int count = p_from.size();
	if (!count || r_to.resize(count) != OK)
		return;
	typename DVector<TS>::Read r = p_from.read();
	typename DVector<T>::Write w = r_to.write();
	if (!r.ptr() || !w.ptr())
		return;
	for (int i = 0; i < count; i++)
		w[i] = Variant(r[i]).operator T();
}

template <class TS>
static void _convert_pool(const DVector<TS> &p_from, Array &r_to) {
	int count = p_from.size();
	if (!count || r_to.resize(count) != OK)
		return;
	typename DVector<TS>::Read r = p_from.read();
	if (!r.ptr())
		return;
	for (int i = 0; i < count; i++)
		r_to[i] = Variant(r[i]);
}

template <class T>
static void _convert_pool(const Array &p_from, DVector<T> &r_to) {
	int count = p_from.size();
	if (!count || r_to.resize(count) != OK)
		return;
	typename DVector<T>::Write w = r_to.write();
	if (!w.ptr())
		return;
	for (int i = 0; i < count; i++)
		w[i] = p_from[i].operator T();
}

static void _convert_pool(const Array &p_from, Array &r_to) {
	r_to = p_from;
}

template <class TD>
static TD _convert_array_from_variant(const Variant &p_variant) {
	TD result;
	switch (p_variant.get_type()) {
		case Variant::ARRAY:
			_convert_pool(p_variant.operator Array(), result);
			break;
		case Variant::RAW_ARRAY:
			_convert_pool(p_variant.operator DVector<uint8_t>(), result);
			break;
		case Variant::INT_ARRAY:
			_convert_pool(p_variant.operator DVector<int>(), result);
			break;
		case Variant::REAL_ARRAY:
			_convert_pool(p_variant.operator DVector<real_t>(), result);
			break;
		case Variant::STRING_ARRAY:
			_convert_pool(p_variant.operator DVector<String>(), result);
			break;
		case Variant::VECTOR2_ARRAY:
			_convert_pool(p_variant.operator DVector<Vector2>(), result);
			break;
		case Variant::VECTOR3_ARRAY:
			_convert_pool(p_variant.operator DVector<Vector3>(), result);
			break;
		case Variant::COLOR_ARRAY:
			_convert_pool(p_variant.operator DVector<Color>(), result);
			break;
		default:
			break;
	}
	return result;
}

Variant::operator Array() const {
	if (type == ARRAY)
		return *_get<Array>();
	return _convert_array_from_variant<Array>(*this);
}

#define VARIANT_POOL_OPERATOR(m_type, m_variant_type)               \
	Variant::operator DVector<m_type>() const {                     \
		if (type == m_variant_type)                                 \
			return *_get<DVector<m_type>>();                        \
		return _convert_array_from_variant<DVector<m_type>>(*this); \
	}

VARIANT_POOL_OPERATOR(uint8_t, RAW_ARRAY)
VARIANT_POOL_OPERATOR(int, INT_ARRAY)
VARIANT_POOL_OPERATOR(real_t, REAL_ARRAY)
VARIANT_POOL_OPERATOR(String, STRING_ARRAY)
VARIANT_POOL_OPERATOR(Vector2, VECTOR2_ARRAY)
VARIANT_POOL_OPERATOR(Vector3, VECTOR3_ARRAY)
VARIANT_POOL_OPERATOR(Color, COLOR_ARRAY)

#undef VARIANT_POOL_OPERATOR

template <class T>
static Vector<T> _vector_of(const DVector<T> &p_from) {
	Vector<T> to;
	int count = p_from.size();
	if (!count || to.resize(count) != OK)
		return to;
	typename DVector<T>::Read r = p_from.read();
	T *w = to.ptr();
	if (!w || !r.ptr())
		return to;
	for (int i = 0; i < count; i++)
		w[i] = r[i];
	return to;
}

Variant::operator Vector<uint8_t>() const {
	return _vector_of(operator DVector<uint8_t>());
}

Variant::operator Vector<int>() const {
	return _vector_of(operator DVector<int>());
}

Variant::operator Vector<real_t>() const {
	return _vector_of(operator DVector<real_t>());
}

Variant::operator Vector<String>() const {
	return _vector_of(operator DVector<String>());
}

Variant::operator Vector<Vector2>() const {
	return _vector_of(operator DVector<Vector2>());
}

Variant::operator Vector<Vector3>() const {
	return _vector_of(operator DVector<Vector3>());
}

Variant::operator Vector<Color>() const {
	return _vector_of(operator DVector<Color>());
}

Variant::operator Vector<Variant>() const {
	Array from = operator Array();
	Vector<Variant> to;
	int count = from.size();
	if (!count || to.resize(count) != OK)
		return to;
	for (int i = 0; i < count; i++)
		to.set(i, from[i]);
	return to;
}

Variant::operator Vector<RID>() const {
	Array from = operator Array();
	Vector<RID> to;
	int count = from.size();
	if (!count || to.resize(count) != OK)
		return to;
	for (int i = 0; i < count; i++)
		to.set(i, from[i].operator RID());
	return to;
}

Variant::operator Vector<Plane>() const {
	Array from = operator Array();
	Vector<Plane> to;
	int count = from.size();
	if (!count || to.resize(count) != OK)
		return to;
	for (int i = 0; i < count; i++)
		to.set(i, from[i].type == PLANE ? *from[i]._get<Plane>() : Plane());
	return to;
}

Variant::operator DVector<Plane>() const {
	Vector<Plane> planes = operator Vector<Plane>();
	return _pool_of(planes);
}

Variant::operator DVector<Face3>() const {
	DVector<Vector3> vertices = operator DVector<Vector3>();
	DVector<Face3> faces;
	int face_count = vertices.size() / 3;
	if (!face_count || faces.resize(face_count) != OK)
		return faces;
	DVector<Vector3>::Read r = vertices.read();
	DVector<Face3>::Write w = faces.write();
	if (!r.ptr() || !w.ptr())
		return faces;
	for (int i = 0; i < face_count; i++) {
		for (int j = 0; j < 3; j++)
			w[i].vertex[j] = r[i * 3 + j];
	}
	return faces;
}

Variant::operator IP_Address() const {
	if (type == RAW_ARRAY || type == INT_ARRAY || type == REAL_ARRAY) {
		DVector<int> numbers = operator DVector<int>();
		if (numbers.size() == 4)
			return IP_Address(numbers[0], numbers[1], numbers[2], numbers[3]);
	}
	return IP_Address(operator String());
}

/* Hashing: djb2 steps over 32-bit words, floats by their bit patterns, from
 * the seed 5381 for vectors and colours and 5831 for matrices, boxes and the
 * structured pool arrays. Values that compare equal hash alike: -0.0 hashes as
 * 0.0, and an input event by the fields its comparison reads. */

static _FORCE_INLINE_ uint32_t _float_bits(float p_value) {
	return hash_float_bits(p_value);
}

static _FORCE_INLINE_ uint32_t _hash_floats(const float *p_values, int p_count, uint32_t p_seed) {
	uint32_t h = p_seed;
	for (int i = 0; i < p_count; i++)
		h = hash_djb2_one_32(_float_bits(p_values[i]), h);
	return h;
}

static uint32_t _hash_bytes(const uint8_t *p_bytes, size_t p_count, uint32_t p_seed = 5381) {
	uint32_t h = p_seed;
	for (size_t i = 0; i < p_count; i++)
		h = hash_djb2_one_32(p_bytes[i], h);
	return h;
}

template <class T>
static uint32_t _hash_pool_bytes(const DVector<T> &p_pool) {
	int len = p_pool.size();
	typename DVector<T>::Read r = p_pool.read();
	return len ? _hash_bytes(reinterpret_cast<const uint8_t *>(r.ptr()), len * sizeof(T)) : 5381;
}

/* A real pool as its stored bytes, with -0.0 stored as 0.0. */
static uint32_t _hash_pool_reals(const DVector<real_t> &p_pool) {
	int len = p_pool.size();
	DVector<real_t>::Read r = p_pool.read();
	uint32_t h = 5381;
	for (int i = 0; i < len; i++) {
		uint32_t bits = hash_float_bits(r[i]);
		for (int b = 0; b < 4; b++)
			h = hash_djb2_one_32((bits >> (8 * b)) & 0xff, h);
	}
	return h;
}

template <class T>
static uint32_t _hash_pool_floats(const DVector<T> &p_pool, int p_floats_per_element) {
	int len = p_pool.size();
	typename DVector<T>::Read r = p_pool.read();
	uint32_t h = 5831;
	for (int i = 0; i < len; i++)
		h = _hash_floats(&r[i][0], p_floats_per_element, h);
	return h;
}

uint32_t Variant::hash() const {
	switch (type) {
		case NIL:
			return 0;
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return (uint32_t)_data._int;
		case REAL:
			return _float_bits((float)_data._real);
		case STRING:
			return _get<String>()->hash();
		case VECTOR2:
			return _hash_floats(&_get<Vector2>()->x, 2, 5381);
		case RECT2: {
			const Rect2 &r = *_get<Rect2>();
			const float f[4] = { r.pos.x, r.pos.y, r.size.x, r.size.y };
			return _hash_floats(f, 4, 5381);
		}
		case VECTOR3:
			return _hash_floats(_get<Vector3>()->coord, 3, 5381);
		case MATRIX32: {
			const Matrix32 &m = *_data._matrix32;
			const float f[6] = { m.elements[0].x, m.elements[0].y, m.elements[1].x, m.elements[1].y, m.elements[2].x, m.elements[2].y };
			return _hash_floats(f, 6, 5831);
		}
		case PLANE: {
			const Plane &p = *_get<Plane>();
			const float f[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
			return _hash_floats(f, 4, 5381);
		}
		case QUAT: {
			const Quat &q = *_get<Quat>();
			const float f[4] = { q.x, q.y, q.z, q.w };
			return _hash_floats(f, 4, 5381);
		}
		case _AABB: {
			const AABB &b = *_data._aabb;
			const float f[6] = { b.pos.x, b.size.x, b.pos.y, b.size.y, b.pos.z, b.size.z };
			return _hash_floats(f, 6, 5831);
		}
		case MATRIX3: {
			uint32_t h = 5831;
			for (int i = 0; i < 3; i++)
				h = _hash_floats(_data._matrix3->elements[i].coord, 3, h);
			return h;
		}
		case TRANSFORM: {
			const Transform &t = *_data._transform;
			uint32_t h = 5831;
			for (int i = 0; i < 3; i++) {
				const float f[4] = { t.basis.elements[i][0], t.basis.elements[i][1], t.basis.elements[i][2], t.origin[i] };
				h = _hash_floats(f, 4, h);
			}
			return h;
		}
		case COLOR:
			return _hash_floats(_get<Color>()->components, 4, 5381);
		case IMAGE:
			return 0;
		case NODE_PATH:
			return _get<NodePath>()->hash();
		case _RID:
			return hash_djb2_one_32(_get<RID>()->get_id());
		case OBJECT:
			return hash_djb2_one_32((uint32_t)(uintptr_t)_get_live_object());
		case INPUT_EVENT:
			return _data._input_event->hash();
		case DICTIONARY:
			return _get<Dictionary>()->hash();
		case ARRAY:
			return _get<Array>()->hash();
		case RAW_ARRAY:
			return _hash_pool_bytes(*_get<DVector<uint8_t>>());
		case INT_ARRAY:
			return _hash_pool_bytes(*_get<DVector<int>>());
		case REAL_ARRAY:
			return _hash_pool_reals(*_get<DVector<real_t>>());
		case STRING_ARRAY: {
			const DVector<String> &arr = *_get<DVector<String>>();
			int len = arr.size();
			DVector<String>::Read r = arr.read();
			uint32_t h = 5831;
			for (int i = 0; i < len; i++)
				h = hash_djb2_one_32(r[i].hash(), h);
			return h;
		}
		case VECTOR2_ARRAY:
			return _hash_pool_floats(*_get<DVector<Vector2>>(), 2);
		case VECTOR3_ARRAY:
			return _hash_pool_floats(*_get<DVector<Vector3>>(), 3);
		case COLOR_ARRAY:
			return _hash_pool_floats(*_get<DVector<Color>>(), 4);
		default:
			return 0;
	}
}

bool Variant::is_zero() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return !_data._bool;
		case INT:
			return _data._int == 0;
		case REAL:
			return _data._real == 0;
		case STRING:
			return _get<String>()->empty();
		case VECTOR2:
			return *_get<Vector2>() == Vector2();
		case RECT2:
			return *_get<Rect2>() == Rect2();
		case VECTOR3:
			return *_get<Vector3>() == Vector3();
		case PLANE:
			return *_get<Plane>() == Plane();
		case QUAT:
			return *_get<Quat>() == Quat();
		case COLOR:
			return *_get<Color>() == Color();
		case MATRIX32:
			return *_data._matrix32 == Matrix32();
		case _AABB:
			return *_data._aabb == AABB();
		case MATRIX3:
			return *_data._matrix3 == Matrix3();
		case TRANSFORM:
			return *_data._transform == Transform();
		case IMAGE:
			return _data._image->empty();
		case NODE_PATH:
			return _get<NodePath>()->is_empty();
		case _RID:
			return _get<RID>()->get_id() == 0;
		case OBJECT:
			return _get_live_object() == nullptr;
		case INPUT_EVENT:
			return _data._input_event->type == InputEvent::NONE;
		case DICTIONARY:
			return _get<Dictionary>()->empty();
		case ARRAY:
			return _get<Array>()->empty();
		case RAW_ARRAY:
			return _get<DVector<uint8_t>>()->size() == 0;
		case INT_ARRAY:
			return _get<DVector<int>>()->size() == 0;
		case REAL_ARRAY:
			return _get<DVector<real_t>>()->size() == 0;
		case STRING_ARRAY:
			return _get<DVector<String>>()->size() == 0;
		case VECTOR2_ARRAY:
			return _get<DVector<Vector2>>()->size() == 0;
		case VECTOR3_ARRAY:
			return _get<DVector<Vector3>>()->size() == 0;
		case COLOR_ARRAY:
			return _get<DVector<Color>>()->size() == 0;
		default:
			return false;
	}
}

bool Variant::is_one() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int == 1;
		case REAL:
			return _data._real == 1;
		case VECTOR2:
			return *_get<Vector2>() == Vector2(1, 1);
		case RECT2:
			return *_get<Rect2>() == Rect2(1, 1, 1, 1);
		case VECTOR3:
			return *_get<Vector3>() == Vector3(1, 1, 1);
		case PLANE:
			return *_get<Plane>() == Plane(1, 1, 1, 1);
		case COLOR:
			return *_get<Color>() == Color(1, 1, 1, 1);
		default:
			return !is_zero();
	}
}

/* Printed text: what printing, string conversion and concatenation show.
 * Numbers are fixed point with trailing zeros stripped, never an exponent. */

static String _vector2_text(const Vector2 &p_v) {
	return "(" + String(p_v) + ")";
}

static String _vector3_text(const Vector3 &p_v) {
	return "(" + String(p_v) + ")";
}

struct _VariantStrPair {
	String key;
	String value;

	bool operator<(const _VariantStrPair &p) const { return key < p.key; }
};

template <class T, class F>
static String _pool_text(const DVector<T> &p_pool, F p_element_text) {
	String str = "[";
	int len = p_pool.size();
	typename DVector<T>::Read r = p_pool.read();
	for (int i = 0; i < len; i++) {
		if (i > 0)
			str += ", ";
		str += p_element_text(r[i]);
	}
	return str + "]";
}

Variant::operator String() const {
	switch (type) {
		case NIL:
			return String();
		case BOOL:
			return _data._bool ? "True" : "False";
		case INT:
			return itos(_data._int);
		case REAL:
			return rtos(_data._real);
		case STRING:
			return *_get<String>();
		case VECTOR2:
			return _vector2_text(*_get<Vector2>());
		case RECT2:
			return "(" + String(*_get<Rect2>()) + ")";
		case VECTOR3:
			return _vector3_text(*_get<Vector3>());
		case MATRIX32: {
			const Matrix32 &m = *_data._matrix32;
			return "(" + _vector2_text(m.elements[0]) + ", " + _vector2_text(m.elements[1]) + ", " + _vector2_text(m.elements[2]) + ")";
		}
		case PLANE:
			return *_get<Plane>();
		case QUAT:
			return "(" + String(*_get<Quat>()) + ")";
		case _AABB:
			return *_data._aabb;
		case MATRIX3: {
			String str = "(";
			for (int i = 0; i < 3; i++) {
				if (i > 0)
					str += ", ";
				const Vector3 &row = _data._matrix3->elements[i];
				str += "(" + String::num(row.x) + ", " + String::num(row.y) + ", " + String::num(row.z) + ")";
			}
			return str + ")";
		}
		case TRANSFORM:
			return *_data._transform;
		case COLOR: {
			const Color &c = *_get<Color>();
			return String::num(c.r) + "," + String::num(c.g) + "," + String::num(c.b) + "," + String::num(c.a);
		}
		case NODE_PATH:
			return *_get<NodePath>();
		case OBJECT: {
			Object *obj = _get_live_object();
			if (!obj)
				return "[Object:null]";
			return "[" + obj->get_type() + ":" + itos(obj->get_instance_ID()) + "]";
		}
		case INPUT_EVENT:
			return *_data._input_event;
		case DICTIONARY: {
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return "{...}";
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			Vector<_VariantStrPair> pairs;
			_get<Dictionary>()->for_each([&pairs](const Variant &p_key, const Variant &p_value) {
				_VariantStrPair sp;
				sp.key = p_key.operator String();
				sp.value = p_value.operator String();
				pairs.push_back(sp);
				return true;
			});
			pairs.sort();

			String str;
			for (int i = 0; i < pairs.size(); i++) {
				if (i > 0)
					str += ", ";
				str += "(" + pairs[i].key + ":" + pairs[i].value + ")";
			}
			return str;
		}
		case ARRAY: {
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return "[...]";
			const Array &arr = *_get<Array>();
			String str = "[";
			for (int i = 0; i < arr.size(); i++) {
				if (i > 0)
					str += ", ";
				str += arr[i].operator String();
			}
			return str + "]";
		}
		case INT_ARRAY:
			return _pool_text(*_get<DVector<int>>(), [](int p_v) { return itos(p_v); });
		case REAL_ARRAY:
			return _pool_text(*_get<DVector<real_t>>(), [](real_t p_v) { return rtos(p_v); });
		case STRING_ARRAY:
			return _pool_text(*_get<DVector<String>>(), [](const String &p_v) { return p_v; });
		case VECTOR2_ARRAY:
			return _pool_text(*_get<DVector<Vector2>>(), [](const Vector2 &p_v) { return _vector2_text(p_v); });
		case VECTOR3_ARRAY:
			return _pool_text(*_get<DVector<Vector3>>(), [](const Vector3 &p_v) { return _vector3_text(p_v); });
		default:
			// IMAGE, _RID, RAW_ARRAY, COLOR_ARRAY and anything unknown.
			return "[" + get_type_name(type) + "]";
	}
}
