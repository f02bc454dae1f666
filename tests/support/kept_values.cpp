/* The table's rules, form family by family, as docs/projects.md states them:
 * the binary files and the value encoding keep 32-bit reals as they are, the
 * text forms the fewest digits that read back as the float (a real reads them
 * back as a real of their own, a component as the float), XML six decimals of
 * a real and six digits of a component, every form a NaN, the infinities and
 * the sign of a zero; what each keeps of input events, RIDs,
 * objects and images; one nesting limit counted from the value; a dictionary
 * whose kept keys are fewer than its keys is refused. */
#include "tests/support/kept_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/math_layout.h"
#include "core/os/input_event.h"
#include "core/resource.h"
#include "tests/support/props_resource.h"

namespace kept_values {

const char *form_name(Form p_form) {
	static const char *const names[FORM_COUNT] = { "tres", "res", "xml", "tscn", "scn", "xscn", "cfg", "var2str", "var2bytes", "store_var", "put_var" };
	return p_form >= 0 && p_form < FORM_COUNT ? names[p_form] : "?";
}

namespace {

enum Family {
	TEXT_FILE, // .tres, .tscn
	TEXT_VALUE, // ConfigFile, var2str
	BINARY_FILE, // .res, .scn
	XML_FILE, // .xml, .xscn
	VALUES, // var2bytes, store_var, put_var
};

Family family_of(Form p_form) {
	switch (p_form) {
		case FORM_TRES:
		case FORM_TSCN: return TEXT_FILE;
		case FORM_CFG:
		case FORM_VAR2STR: return TEXT_VALUE;
		case FORM_RES:
		case FORM_SCN: return BINARY_FILE;
		case FORM_XML:
		case FORM_XSCN: return XML_FILE;
		default: return VALUES;
	}
}

bool is_text(Family p_family) {
	return p_family == TEXT_FILE || p_family == TEXT_VALUE;
}

struct Keeper {
	Form form;
	Family family;
	Outcome out;

	void refuse(const char *p_why) {
		if (!out.refused) {
			out.refused = true;
			out.why = p_why;
		}
	}

	/* A real as the table says: a 32-bit float; in XML six decimals. */
	double real(double p_value) const {
		float f = (float)p_value;
		if (!std::isfinite(f))
			return f;
		if (is_text(family)) {
			// The fewest digits (6 to 9) that read back as the float, read
			// back as a real of their own.
			char buf[64];
			for (int digits = 6; digits <= 9; digits++) {
				snprintf(buf, sizeof(buf), "%.*g", digits, (double)f);
				if ((float)strtod(buf, nullptr) == f)
					break;
			}
			return strtod(buf, nullptr);
		}
		if (family == XML_FILE) {
			char buf[128];
			snprintf(buf, sizeof(buf), "%.6f", (double)f);
			return strtod(buf, nullptr);
		}
		return f;
	}

	/* A component of a compound value or a real pool: in XML six
	 * significant digits. */
	real_t component(real_t p_value) const {
		if (family == XML_FILE && std::isfinite(p_value)) {
			char buf[64];
			snprintf(buf, sizeof(buf), "%g", (double)p_value);
			return (real_t)strtod(buf, nullptr);
		}
		return p_value;
	}

	template <class T>
	Variant compound(const T &p_value) const {
		real_t c[MATH_LAYOUT_MAX_COMPONENTS];
		math_components<T>(p_value, c);
		for (int i = 0; i < (int)(sizeof(T) / sizeof(real_t)); i++)
			c[i] = component(c[i]);
		return math_from_components<T>(c);
	}

	template <class T>
	Variant pool(const DVector<T> &p_pool) const {
		DVector<T> kept;
		kept.resize(p_pool.size());
		for (int i = 0; i < p_pool.size(); i++)
			kept.set(i, compound_element(p_pool[i]));
		return kept;
	}
	real_t compound_element(real_t p_value) const { return component(p_value); }
	template <class T>
	T compound_element(const T &p_value) const { return compound(p_value); }

	Variant event(const InputEvent &p_event) const {
		InputEvent kept;
		kept.type = p_event.type;
		if (family == BINARY_FILE) {
			kept.type = InputEvent::NONE; // an event of no kind
			return kept;
		}
		if (family == XML_FILE)
			return Variant();
		bool values = family == VALUES;
		if (values)
			kept.device = p_event.device;
		switch (p_event.type) {
			case InputEvent::NONE:
				return kept;
			case InputEvent::KEY:
				kept.key.scancode = p_event.key.scancode;
				kept.key.mod.shift = input_flag(p_event.key.mod.shift);
				kept.key.mod.alt = input_flag(p_event.key.mod.alt);
				kept.key.mod.control = input_flag(p_event.key.mod.control);
				kept.key.mod.meta = input_flag(p_event.key.mod.meta);
				return kept;
			case InputEvent::MOUSE_BUTTON:
				kept.mouse_button.button_index = p_event.mouse_button.button_index;
				return kept;
			case InputEvent::JOYSTICK_MOTION:
				kept.joy_motion.axis = p_event.joy_motion.axis;
				// The text keeps the whole part of the axis value.
				kept.joy_motion.axis_value = values ? p_event.joy_motion.axis_value : std::trunc(p_event.joy_motion.axis_value);
				return kept;
			case InputEvent::JOYSTICK_BUTTON:
				kept.joy_button.button_index = p_event.joy_button.button_index;
				return kept;
			case InputEvent::SCREEN_TOUCH:
				if (!values)
					return Variant();
				kept.screen_touch.index = p_event.screen_touch.index;
				return kept;
			default:
				// Mouse motion, drags and actions: their kind alone in values,
				// no text form (null, with a warning).
				return values ? Variant(kept) : Variant();
		}
	}

	Variant object(const Variant &p_value, bool p_in_key) {
		// The binary forms give a null object back, the others a null: two
		// keys apart in a dictionary.
		const Variant null_object = (Object *)nullptr;
		if (family == VALUES)
			return null_object; // no object travels as a value
		Object *obj = p_value;
		Resource *res = obj ? obj->cast_to<Resource>() : nullptr;
		if (!res)
			return family == BINARY_FILE ? null_object : Variant();
		String path = res->get_path();
		if (path.begins_with("res://") && path.find("::") == -1) {
			if (form == FORM_VAR2STR)
				out.unreadable = true; // str2var loads no resource
			return p_value;
		}
		// A resource without a file of its own.
		if (family == TEXT_VALUE)
			return Variant();
		if (p_in_key && (family == TEXT_FILE || family == XML_FILE))
			refuse("a resource without a file in a key, which this form does not store");
		return p_value; // a new one alike
	}

	Variant keep(const Variant &p_value, bool p_in_key) {
		switch (p_value.get_type()) {
			case Variant::REAL: return real(p_value);
			case Variant::VECTOR2: return compound(p_value.operator Vector2());
			case Variant::RECT2: return compound(p_value.operator Rect2());
			case Variant::VECTOR3: return compound(p_value.operator Vector3());
			case Variant::MATRIX32: return compound(p_value.operator Matrix32());
			case Variant::PLANE: return compound(p_value.operator Plane());
			case Variant::QUAT: return compound(p_value.operator Quat());
			case Variant::_AABB: return compound(p_value.operator AABB());
			case Variant::MATRIX3: return compound(p_value.operator Matrix3());
			case Variant::TRANSFORM: return compound(p_value.operator Transform());
			case Variant::COLOR: return compound(p_value.operator Color());
			case Variant::IMAGE: {
				Image image = p_value;
				bool yuv = !image.empty() && (image.get_format() == Image::FORMAT_YUV_422 || image.get_format() == Image::FORMAT_YUV_444);
				if (yuv && (family == BINARY_FILE || family == XML_FILE))
					refuse("a YUV image in binary or XML");
				if (image.empty() && family == BINARY_FILE)
					return Variant(); // an empty image loads as null
				return p_value;
			}
			case Variant::_RID:
				if (family == BINARY_FILE)
					return (int)p_value.operator RID().get_id(); // a number, with a warning
				if (family == VALUES)
					return RID(); // an empty RID
				return Variant();
			case Variant::OBJECT: return object(p_value, p_in_key);
			case Variant::INPUT_EVENT: return event(p_value);
			case Variant::REAL_ARRAY: return pool(p_value.operator DVector<real_t>());
			case Variant::VECTOR2_ARRAY: return pool(p_value.operator DVector<Vector2>());
			case Variant::VECTOR3_ARRAY: return pool(p_value.operator DVector<Vector3>());
			case Variant::COLOR_ARRAY: return pool(p_value.operator DVector<Color>());
			case Variant::ARRAY: {
				Array a = p_value;
				Array kept;
				for (int i = 0; i < a.size(); i++)
					kept.push_back(keep(a[i], p_in_key));
				return kept;
			}
			case Variant::DICTIONARY: {
				// Entries as the dictionary holds them: a NaN key is found by
				// no look-up, and comes back as an entry of its own.
				Dictionary d = p_value;
				Dictionary kept;
				int count = 0;
				d.for_each([&](const Variant &p_key, const Variant &p_held) {
					kept[keep(p_key, true)] = keep(p_held, p_in_key);
					count++;
					return true;
				});
				if (kept.size() != count)
					refuse("two keys the form stores alike");
				return kept;
			}
			default:
				return p_value;
		}
	}
};

} // namespace

Outcome kept(Form p_form, const Variant &p_value) {
	Keeper keeper = { p_form, family_of(p_form), Outcome() };
	if (nesting_depth(p_value, MAX_NESTING_DEPTH) > MAX_NESTING_DEPTH) {
		keeper.refuse("nested deeper than the limit");
		return keeper.out;
	}
	keeper.out.value = keeper.keep(p_value, false);
	return keeper.out;
}

int nesting_depth(const Variant &p_value, int p_cap) {
	if (p_cap < 0)
		return 1;
	int deepest = 0;
	switch (p_value.get_type()) {
		case Variant::ARRAY: {
			Array a = p_value;
			for (int i = 0; i < a.size() && deepest <= p_cap; i++)
				deepest = std::max(deepest, nesting_depth(a[i], p_cap - 1));
			return std::min(deepest + 1, p_cap + 1);
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			d.for_each([&](const Variant &p_key, const Variant &p_held) {
				deepest = std::max({ deepest, nesting_depth(p_key, p_cap - 1), nesting_depth(p_held, p_cap - 1) });
				return deepest <= p_cap;
			});
			return std::min(deepest + 1, p_cap + 1);
		}
		default:
			return 0;
	}
}

std::string describe(const Variant &p_value) {
	String text = p_value;
	std::string s = std::string(Variant::get_type_name(p_value.get_type()).utf8().get_data()) + " " + text.utf8().get_data();
	return s.size() > 120 ? s.substr(0, 120) + "..." : s;
}

namespace {

bool _fail(std::string *r_where, const std::string &p_what) {
	if (r_where)
		*r_where = p_what;
	return false;
}

bool _same_real(double p_a, double p_b) {
	return (std::isnan(p_a) && std::isnan(p_b)) || (p_a == p_b && std::signbit(p_a) == std::signbit(p_b));
}

template <class T>
bool _same_components(const T &p_a, const T &p_b) {
	real_t a[MATH_LAYOUT_MAX_COMPONENTS], b[MATH_LAYOUT_MAX_COMPONENTS];
	math_components<T>(p_a, a);
	math_components<T>(p_b, b);
	for (int i = 0; i < (int)(sizeof(T) / sizeof(real_t)); i++) {
		if (!_same_real(a[i], b[i]))
			return false;
	}
	return true;
}

bool _same_element(real_t p_a, real_t p_b) {
	return _same_real(p_a, p_b);
}
template <class T>
bool _same_element(const T &p_a, const T &p_b) {
	return _same_components(p_a, p_b);
}

template <class T>
bool _same_pool(const DVector<T> &p_a, const DVector<T> &p_b) {
	if (p_a.size() != p_b.size())
		return false;
	for (int i = 0; i < p_a.size(); i++) {
		if (!_same_element(p_a[i], p_b[i]))
			return false;
	}
	return true;
}

bool _is_null(const Variant &p_value) {
	return p_value.get_type() == Variant::NIL || (p_value.get_type() == Variant::OBJECT && p_value.operator Object *() == nullptr);
}

} // namespace

bool same(const Variant &p_loaded, const Variant &p_expected, std::string *r_where) {
	if (_is_null(p_expected) || _is_null(p_loaded)) {
		if (_is_null(p_expected) && _is_null(p_loaded))
			return true;
		return _fail(r_where, describe(p_loaded) + " where " + describe(p_expected) + " was to load");
	}
	if (p_loaded.get_type() != p_expected.get_type())
		return _fail(r_where, describe(p_loaded) + " where " + describe(p_expected) + " was to load");
	bool ok = true;
	switch (p_expected.get_type()) {
		case Variant::REAL: ok = _same_real(p_loaded, p_expected); break;
		case Variant::VECTOR2: ok = _same_components(p_loaded.operator Vector2(), p_expected.operator Vector2()); break;
		case Variant::RECT2: ok = _same_components(p_loaded.operator Rect2(), p_expected.operator Rect2()); break;
		case Variant::VECTOR3: ok = _same_components(p_loaded.operator Vector3(), p_expected.operator Vector3()); break;
		case Variant::MATRIX32: ok = _same_components(p_loaded.operator Matrix32(), p_expected.operator Matrix32()); break;
		case Variant::PLANE: ok = _same_components(p_loaded.operator Plane(), p_expected.operator Plane()); break;
		case Variant::QUAT: ok = _same_components(p_loaded.operator Quat(), p_expected.operator Quat()); break;
		case Variant::_AABB: ok = _same_components(p_loaded.operator AABB(), p_expected.operator AABB()); break;
		case Variant::MATRIX3: ok = _same_components(p_loaded.operator Matrix3(), p_expected.operator Matrix3()); break;
		case Variant::TRANSFORM: ok = _same_components(p_loaded.operator Transform(), p_expected.operator Transform()); break;
		case Variant::COLOR: ok = _same_components(p_loaded.operator Color(), p_expected.operator Color()); break;
		case Variant::REAL_ARRAY: ok = _same_pool(p_loaded.operator DVector<real_t>(), p_expected.operator DVector<real_t>()); break;
		case Variant::VECTOR2_ARRAY: ok = _same_pool(p_loaded.operator DVector<Vector2>(), p_expected.operator DVector<Vector2>()); break;
		case Variant::VECTOR3_ARRAY: ok = _same_pool(p_loaded.operator DVector<Vector3>(), p_expected.operator DVector<Vector3>()); break;
		case Variant::COLOR_ARRAY: ok = _same_pool(p_loaded.operator DVector<Color>(), p_expected.operator DVector<Color>()); break;
		case Variant::IMAGE: {
			Image a = p_loaded, b = p_expected;
			DVector<uint8_t> da = a.get_data(), db = b.get_data();
			ok = a.get_width() == b.get_width() && a.get_height() == b.get_height() && a.get_format() == b.get_format() && a.get_mipmaps() == b.get_mipmaps() && da.size() == db.size() &&
			        (da.size() == 0 || memcmp(da.read().ptr(), db.read().ptr(), da.size()) == 0);
		} break;
		case Variant::_RID: ok = p_loaded.operator RID().get_id() == p_expected.operator RID().get_id(); break;
		case Variant::INPUT_EVENT: {
			InputEvent a = p_loaded, b = p_expected;
			ok = a.type == b.type && a.device == b.device && a == b;
		} break;
		case Variant::OBJECT: {
			Object *a = p_loaded, *b = p_expected;
			Resource *expected = b->cast_to<Resource>();
			if (!expected || !expected->get_path().empty()) {
				ok = a == b;
				break;
			}
			// A resource stored inside the file: a new one of its type, alike.
			Resource *loaded = a->cast_to<Resource>();
			if (!loaded || loaded == expected || loaded->get_type() != expected->get_type())
				return _fail(r_where, describe(p_loaded) + " where a new " + expected->get_type().utf8().get_data() + " was to load");
			PropsResource *lp = loaded->cast_to<PropsResource>(), *ep = expected->cast_to<PropsResource>();
			if (ep) {
				if (!lp || lp->props.size() != ep->props.size())
					return _fail(r_where, "a resource with other values");
				for (const PropsResource::Prop &p : ep->props) {
					if (!same(lp->value(p.name), p.value, r_where))
						return false;
				}
			}
		} break;
		case Variant::ARRAY: {
			Array a = p_loaded, b = p_expected;
			if (a.size() != b.size())
				return _fail(r_where, "an array of " + std::to_string(a.size()) + " where " + std::to_string(b.size()) + " elements were to load");
			for (int i = 0; i < a.size(); i++) {
				if (!same(a[i], b[i], r_where))
					return false;
			}
		} break;
		case Variant::DICTIONARY: {
			// Each expected entry finds a loaded one of its own.
			Dictionary a = p_loaded, b = p_expected;
			if (a.size() != b.size())
				return _fail(r_where, "a dictionary of " + std::to_string(a.size()) + " where " + std::to_string(b.size()) + " entries were to load");
			std::vector<std::pair<Variant, Variant>> loaded;
			a.for_each([&loaded](const Variant &p_key, const Variant &p_value) {
				loaded.push_back({ p_key, p_value });
				return true;
			});
			std::vector<bool> taken(loaded.size(), false);
			bool all = b.for_each([&](const Variant &p_key, const Variant &p_value) {
				for (size_t i = 0; i < loaded.size(); i++) {
					if (!taken[i] && same(loaded[i].first, p_key) && same(loaded[i].second, p_value)) {
						taken[i] = true;
						return true;
					}
				}
				return _fail(r_where, "no entry " + describe(p_key) + ": " + describe(p_value) + " in " + describe(p_loaded));
			});
			if (!all)
				return false;
		} break;
		default: ok = p_loaded == p_expected; break;
	}
	if (!ok)
		return _fail(r_where, describe(p_loaded) + " where " + describe(p_expected) + " was to load");
	return true;
}

} // namespace kept_values
