/* What the binary-encoding tests share: a value's complete description as
 * compact JSON (every float as its 32-bit pattern, texts as hex of their
 * UTF-8, shared flags included), the same form the Python decoder beside
 * these tests prints from the bytes alone; seeded random values of all 29
 * types that survive the encoding exactly; and hex helpers. */
#ifndef VALUE_DESCRIPTION_H
#define VALUE_DESCRIPTION_H

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/variant.h"

namespace value_description {

// Each byte gives two lowercase digits, high half first, with leading zeros kept: 10 becomes "0a".
// A length of 0 gives an empty string without touching the pointer.
inline std::string hex(const uint8_t *p_bytes, size_t p_len) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < p_len; i++) {
		out += digits[p_bytes[i] >> 4];
		out += digits[p_bytes[i] & 15];
	}
	return out;
}

inline std::string hex(const std::vector<uint8_t> &p_bytes) {
	return hex(p_bytes.data(), p_bytes.size());
}

/* Bytes from hex text; spaces are ignored. */
inline std::vector<uint8_t> unhex(const char *p_text) {
	std::vector<uint8_t> out;
	// A value of -1 means that no high digit is waiting for its partner. Spaces leave it alone, so
	// a byte's two digits may even stand apart.
	int nibble = -1;
	for (const char *c = p_text; *c; c++) {
		if (*c == ' ')
			continue;
		// Setting bit 32 folds upper case to lower, so 'A' and 'a' both give 97 - 97 + 10 = 10.
		// Nothing is checked here: the text must hold only hex digits and spaces.
		int v = (*c >= '0' && *c <= '9') ? *c - '0' : (*c | 32) - 'a' + 10;
		if (nibble < 0) {
			nibble = v;
		} else {
			// The first digit fills the upper four bits: for "4f" this is 4 << 4 | 15 = 79.
			out.push_back((uint8_t)(nibble << 4 | v));
			nibble = -1;
		}
	}
	return out;
}

// Hex output holds no quotes, backslashes or control characters, so the text can stand in JSON
// without escaping. The local cs keeps the UTF-8 bytes alive while hex reads them.
inline std::string text_hex(const String &p_text) {
	CharString cs = p_text.utf8();
	return "\"" + hex(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length()) + "\"";
}

// The bit pattern is printed as an unsigned decimal, 1.0 as 1065353216. This keeps 0.0 (0) and
// -0.0 (2147483648) apart and gives infinities a form that JSON can hold, with no rounding in the
// text.
inline std::string bits(float p_value) {
	uint32_t b;
	memcpy(&b, &p_value, 4);
	return std::to_string(b);
}

inline std::string float_list(const float *p_values, int p_count) {
	std::string out = "[";
	for (int i = 0; i < p_count; i++)
		out += (i ? "," : "") + bits(p_values[i]);
	return out + "]";
}

// Flattens the pool into one list: two Vector2 values become four numbers, with no brackets
// between elements. T must consist of nothing but 32-bit floats without padding, because the
// element's memory is read as a float array.
template <class T>
std::string float_pool(const Variant &p_value) {
	DVector<T> data = p_value;
	std::vector<float> flat;
	for (int i = 0; i < data.size(); i++) {
		// A local copy gives the floats an address that stays valid until they have been inserted.
		T v = data[i];
		const float *f = reinterpret_cast<const float *>(&v);
		flat.insert(flat.end(), f, f + sizeof(T) / sizeof(float));
	}
	return float_list(flat.data(), (int)flat.size());
}

// The items must already be JSON, since they are neither quoted nor escaped here. No items give
// "[]".
inline std::string join(const std::vector<std::string> &p_items) {
	std::string out = "[";
	for (size_t i = 0; i < p_items.size(); i++)
		out += (i ? "," : "") + p_items[i];
	return out + "]";
}

/* With p_sorted, dictionary entries are listed in text order, so that two
 * dictionaries with the same entries describe alike whatever their order. */
inline std::string describe(const Variant &p_value, bool p_sorted = false) {
	// Builds ["tag"] or ["tag",rest]. The rest is pasted in as it is, so it must be valid JSON and
	// may hold several values parted by commas; an empty rest drops the comma too.
	auto tagged = [](const char *p_tag, const std::string &p_rest) { return std::string("[\"") + p_tag + "\"" + (p_rest.empty() ? "" : "," + p_rest) + "]"; };
	switch (p_value.get_type()) {
		case Variant::NIL: return tagged("nil", "");
		case Variant::BOOL: return tagged("bool", bool(p_value) ? "1" : "0");
		case Variant::INT: return tagged("int", std::to_string(int(p_value)));
		// The number is narrowed to a 32-bit float first, so two values that differ only beyond
		// float precision describe alike.
		case Variant::REAL: return tagged("real", bits(float(p_value)));
		case Variant::STRING: return tagged("str", text_hex(p_value));
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			// Passing the address of x with a count of 2 relies on y following x directly in
			// memory. VECTOR3 and COLOR lean on their layout in the same way, while the other
			// composite types name their fields one by one.
			return tagged("vector2", float_list(&v.x, 2));
		}
		case Variant::RECT2: {
			Rect2 r = p_value;
			float f[4] = { r.pos.x, r.pos.y, r.size.x, r.size.y };
			return tagged("rect2", float_list(f, 4));
		}
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			return tagged("vector3", float_list(&v.x, 3));
		}
		case Variant::MATRIX32: {
			Matrix32 m = p_value;
			float f[6] = { m.elements[0].x, m.elements[0].y, m.elements[1].x, m.elements[1].y, m.elements[2].x, m.elements[2].y };
			return tagged("matrix32", float_list(f, 6));
		}
		case Variant::PLANE: {
			Plane p = p_value;
			float f[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
			return tagged("plane", float_list(f, 4));
		}
		case Variant::QUAT: {
			Quat q = p_value;
			float f[4] = { q.x, q.y, q.z, q.w };
			return tagged("quat", float_list(f, 4));
		}
		case Variant::_AABB: {
			AABB a = p_value;
			float f[6] = { a.pos.x, a.pos.y, a.pos.z, a.size.x, a.size.y, a.size.z };
			return tagged("aabb", float_list(f, 6));
		}
		case Variant::MATRIX3: {
			Matrix3 m = p_value;
			std::vector<float> f;
			for (int i = 0; i < 3; i++)
				f.insert(f.end(), { m.elements[i].x, m.elements[i].y, m.elements[i].z });
			return tagged("matrix3", float_list(f.data(), 9));
		}
		case Variant::TRANSFORM: {
			Transform t = p_value;
			std::vector<float> f;
			for (int i = 0; i < 3; i++)
				f.insert(f.end(), { t.basis.elements[i].x, t.basis.elements[i].y, t.basis.elements[i].z });
			f.insert(f.end(), { t.origin.x, t.origin.y, t.origin.z });
			return tagged("transform", float_list(f.data(), 12));
		}
		case Variant::COLOR: {
			Color c = p_value;
			return tagged("color", float_list(c.components, 4));
		}
		case Variant::IMAGE: {
			Image image = p_value;
			DVector<uint8_t> data = image.get_data();
			// The accessor has to outlive the call to hex, which reads the pool's bytes through
			// its pointer.
			DVector<uint8_t>::Read r = data.read();
			return tagged("image", std::to_string((int)image.get_format()) + "," + std::to_string(image.get_mipmaps()) + "," + std::to_string(image.get_width()) + "," + std::to_string(image.get_height()) + ",\"" + hex(r.ptr(), data.size()) + "\"");
		}
		case Variant::NODE_PATH: {
			NodePath np = p_value;
			std::vector<std::string> names, subnames;
			for (int i = 0; i < np.get_name_count(); i++)
				names.push_back(text_hex(np.get_name(i)));
			for (int i = 0; i < np.get_subname_count(); i++)
				subnames.push_back(text_hex(np.get_subname(i)));
			// The order is names, subnames, absolute flag, property. An absolute path with the
			// name "a", no subnames and the property "b" gives ["node_path",["61"],[],1,"62"].
			return tagged("node_path", join(names) + "," + join(subnames) + "," + (np.is_absolute() ? "1" : "0") + "," + text_hex(np.get_property()));
		}
		// RIDs and objects are described by their tag alone, so a difference in what they refer to
		// does not show up in a comparison.
		case Variant::_RID: return tagged("rid", "");
		case Variant::OBJECT: return tagged("object", "");
		case Variant::INPUT_EVENT: {
			InputEvent ie = p_value;
			std::string fields;
			// Only the fields listed for the event's own type are read; input_event() below fills
			// the same ones. A type without a case still reports its number and device, with an
			// empty field list.
			switch (ie.type) {
				case InputEvent::KEY: {
					// The four modifier flags are folded into one number, so the description holds
					// a mask and a scancode rather than five values.
					uint32_t mask = (input_flag(ie.key.mod.shift) ? KEY_MASK_SHIFT : 0) | (input_flag(ie.key.mod.alt) ? KEY_MASK_ALT : 0) | (input_flag(ie.key.mod.control) ? KEY_MASK_CTRL : 0) | (input_flag(ie.key.mod.meta) ? KEY_MASK_META : 0);
					fields = std::to_string(mask) + "," + std::to_string(ie.key.scancode);
				} break;
				case InputEvent::MOUSE_BUTTON: fields = std::to_string(ie.mouse_button.button_index); break;
				case InputEvent::JOYSTICK_MOTION: fields = std::to_string(ie.joy_motion.axis) + "," + bits(ie.joy_motion.axis_value); break;
				case InputEvent::JOYSTICK_BUTTON: fields = std::to_string(ie.joy_button.button_index); break;
				case InputEvent::SCREEN_TOUCH: fields = std::to_string(ie.screen_touch.index); break;
				default: break;
			}
			return tagged("input_event", std::to_string(ie.type) + "," + std::to_string(ie.device) + ",[" + fields + "]");
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			Array keys = d.keys();
			std::vector<std::string> entries;
			for (int i = 0; i < keys.size(); i++)
				entries.push_back("[" + describe(keys[i], p_sorted) + "," + describe(d[keys[i]], p_sorted) + "]");
			// Sorting comes after the entries are described, with p_sorted passed down, so nested
			// dictionaries are already in their final form when the texts are compared. The order
			// is that of the text, not of the keys' values: integer key 10 comes before 9.
			if (p_sorted)
				std::sort(entries.begin(), entries.end());
			// The shared flag is part of the description, so two dictionaries with equal entries
			// still differ when only one is shared.
			return tagged("dictionary", std::string(d.is_shared() ? "1" : "0") + "," + join(entries));
		}
		case Variant::ARRAY: {
			// Items keep their order even with p_sorted, as order is part of an array's value; the
			// flag is only handed on to dictionaries inside.
			Array a = p_value;
			std::vector<std::string> items;
			for (int i = 0; i < a.size(); i++)
				items.push_back(describe(a[i], p_sorted));
			return tagged("array", std::string(a.is_shared() ? "1" : "0") + "," + join(items));
		}
		case Variant::RAW_ARRAY: {
			DVector<uint8_t> data = p_value;
			DVector<uint8_t>::Read r = data.read();
			return tagged("raw_array", "\"" + hex(r.ptr(), data.size()) + "\"");
		}
		case Variant::INT_ARRAY: {
			DVector<int> data = p_value;
			std::vector<std::string> items;
			for (int i = 0; i < data.size(); i++)
				items.push_back(std::to_string(data[i]));
			return tagged("int_array", join(items));
		}
		case Variant::REAL_ARRAY: return tagged("real_array", float_pool<real_t>(p_value));
		case Variant::STRING_ARRAY: {
			DVector<String> data = p_value;
			std::vector<std::string> items;
			for (int i = 0; i < data.size(); i++)
				items.push_back(text_hex(data[i]));
			return tagged("string_array", join(items));
		}
		case Variant::VECTOR2_ARRAY: return tagged("vector2_array", float_pool<Vector2>(p_value));
		case Variant::VECTOR3_ARRAY: return tagged("vector3_array", float_pool<Vector3>(p_value));
		case Variant::COLOR_ARRAY: return tagged("color_array", float_pool<Color>(p_value));
		default: return tagged("unknown", "");
	}
}

/* Random values that come back from the encoding exactly: floats that are
 * not NaN, texts of valid code points without zeros (and without a leading
 * byte-order mark, which the UTF-8 reader drops), RIDs and objects empty,
 * input events with only the fields that travel. */
class RandomValues {
	// Every draw advances this one state. Within one build the same seed and the same calls give
	// the same values, and adding, removing or reordering a draw changes all that follow.
	std::mt19937 rng;

	// Gives 0 to p_n - 1, so below(2) is a coin toss. For p_n = 0 it returns 0 without drawing,
	// which avoids a division by zero.
	uint32_t below(uint32_t p_n) { return p_n ? rng() % p_n : 0; }

	float real() {
		// One call in four picks a hand-chosen value, because signed zeros and infinity would
		// hardly ever come up among random bit patterns.
		if (below(4) == 0) {
			static const float simple[] = { 0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 1e30f, -1e-30f, INFINITY };
			return simple[below(8)];
		}
		float f;
		// Any 32 bits are taken as a float, which also yields denormals and huge values. About 1
		// pattern in 256 is a NaN and is drawn again.
		do {
			uint32_t b = rng();
			memcpy(&f, &b, 4);
		} while (std::isnan(f));
		return f;
	}

	CharType code_point() {
		// Each case covers one UTF-8 length, so one to four bytes are equally likely: 0x20 to
		// 0x7E, 0x80 to 0x7FF, 0x800 to 0xFFFF and 0x10000 to 0x10FFFF.
		switch (below(4)) {
			case 0: return 0x20 + below(0x5F);
			case 1: return 0x80 + below(0x780);
			case 2: {
				CharType c;
				// Surrogates are not valid code points on their own, so they are drawn again.
				do {
					c = 0x800 + below(0xF800);
				} while (c >= 0xD800 && c <= 0xDFFF);
				return c;
			}
			default: return 0x10000 + below(0x100000);
		}
	}

	Vector2 vector2() { return Vector2(real(), real()); }
	Vector3 vector3() { return Vector3(real(), real(), real()); }

	Image image() {
		if (below(5) == 0)
			return Image();
		Image::Format format = Image::Format(below(Image::FORMAT_MAX));
		int w = 1 + below(9);
		int h = 1 + below(9);
		// For FORMAT_CUSTOM the limit on mipmaps is worked out as if the image were grayscale, and
		// the data size below is a free choice of 1 to 20 bytes instead of a computed one.
		Image::Format levels_format = format == Image::FORMAT_CUSTOM ? Image::FORMAT_GRAYSCALE : format;
		// The + 1 makes the required number of mipmaps itself a possible result, along with 0.
		int mipmaps = below(Image::get_image_required_mipmaps(w, h, levels_format) + 1);
		int size = format == Image::FORMAT_CUSTOM ? 1 + below(20) : Image::get_image_data_size(w, h, format, mipmaps);
		DVector<uint8_t> data;
		data.resize(size);
		for (int i = 0; i < size; i++)
			data.set(i, (uint8_t)rng());
		return Image(w, h, mipmaps, format, data);
	}

	// Gives 1 to 6 characters, about two in three of them plain letters. It is never empty, so
	// node_path() can use an empty property to mean that there is none.
	String name() {
		String s;
		int n = 1 + below(6);
		for (int i = 0; i < n; i++)
			s += (CharType)(below(3) ? 'a' + below(26) : 0x80 + below(0x780)); // never ':' or '/'
		return s;
	}

	NodePath node_path() {
		Vector<StringName> names, subnames;
		int name_count = below(4);
		for (int i = 0; i < name_count; i++)
			names.push_back(StringName(name()));
		int subname_count = below(3);
		for (int i = 0; i < subname_count; i++)
			subnames.push_back(StringName(name()));
		String property = below(2) ? name() : String();
		bool absolute = below(2);
		if (name_count == 0) {
			// A path without names exists only in its text form.
			String text = absolute ? "/" : "";
			for (int i = 0; i < subname_count; i++)
				text += ":" + String(subnames[i]);
			// The last colon is written even when the property is empty. With the subname "a" and
			// no property the text is ":a:"; without that colon it would be ":a", the same text as
			// for no subnames and the property "a".
			if (subname_count || !property.empty())
				text += ":" + property;
			return NodePath(text);
		}
		return NodePath(names, subnames, absolute, property);
	}

	InputEvent input_event() {
		InputEvent ie;
		ie.type = below(InputEvent::TYPE_MAX);
		// Casting a full 32-bit draw covers negative numbers too, here and in the fields below.
		ie.device = (int)rng();
		switch (ie.type) {
			case InputEvent::KEY:
				ie.key.mod.shift = below(2);
				ie.key.mod.alt = below(2);
				ie.key.mod.control = below(2);
				ie.key.mod.meta = below(2);
				ie.key.scancode = rng();
				break;
			case InputEvent::MOUSE_BUTTON: ie.mouse_button.button_index = (int)rng(); break;
			case InputEvent::JOYSTICK_MOTION:
				ie.joy_motion.axis = (int)rng();
				ie.joy_motion.axis_value = real();
				break;
			case InputEvent::JOYSTICK_BUTTON: ie.joy_button.button_index = (int)rng(); break;
			case InputEvent::SCREEN_TOUCH: ie.screen_touch.index = (int)rng(); break;
			default: break;
		}
		return ie;
	}

	// Calls p_make once per element for 0 to 8 elements, so empty pools are tested as well.
	template <class T, class F>
	DVector<T> pool(F p_make) {
		DVector<T> data;
		int n = below(9);
		for (int i = 0; i < n; i++)
			data.push_back(p_make());
		return data;
	}

public:
	String text() {
		String s;
		int n = below(12);
		for (int i = 0; i < n; i++) {
			CharType c = code_point();
			// Only the first place is changed; the same code point further on in the text stays.
			if (i == 0 && c == 0xFEFF)
				c = 'x';
			s += c;
		}
		return s;
	}

	/* A value of the given type; containers nest at most p_depth more levels. */
	Variant value(Variant::Type p_type, int p_depth = 2) {
		switch (p_type) {
			case Variant::NIL: return Variant();
			case Variant::BOOL: return bool(below(2));
			case Variant::INT: return (int)rng();
			case Variant::REAL: return real();
			case Variant::STRING: return text();
			case Variant::VECTOR2: return vector2();
			case Variant::RECT2: return Rect2(real(), real(), real(), real());
			case Variant::VECTOR3: return vector3();
			case Variant::MATRIX32: {
				Matrix32 m;
				for (int i = 0; i < 3; i++)
					m.elements[i] = vector2();
				return m;
			}
			case Variant::PLANE: return Plane(vector3(), real());
			case Variant::QUAT: return Quat(real(), real(), real(), real());
			case Variant::_AABB: return AABB(vector3(), vector3());
			case Variant::MATRIX3: {
				Matrix3 m;
				for (int i = 0; i < 3; i++)
					m.elements[i] = vector3();
				return m;
			}
			case Variant::TRANSFORM: {
				Transform t;
				for (int i = 0; i < 3; i++)
					t.basis.elements[i] = vector3();
				t.origin = vector3();
				return t;
			}
			case Variant::COLOR: return Color(real(), real(), real(), real());
			case Variant::IMAGE: return image();
			case Variant::NODE_PATH: return node_path();
			case Variant::_RID: return RID();
			case Variant::OBJECT: return (Object *)nullptr;
			case Variant::INPUT_EVENT: return input_event();
			case Variant::DICTIONARY: {
				Dictionary d(below(2));
				// At depth 0 a container is left empty, which ends the recursion between value()
				// and any(). From the default of 2, a container's entries get depth 1, theirs get
				// depth 0, and containers at that level hold nothing.
				int n = p_depth > 0 ? below(5) : 0;
				// Keys may repeat, and a later entry then replaces the earlier one, so the
				// dictionary can end up with fewer than n entries.
				for (int i = 0; i < n; i++)
					d[below(2) ? Variant((int)below(1000)) : Variant(text())] = any(p_depth - 1);
				return d;
			}
			case Variant::ARRAY: {
				Array a(below(2));
				int n = p_depth > 0 ? below(5) : 0;
				for (int i = 0; i < n; i++)
					a.push_back(any(p_depth - 1));
				return a;
			}
			case Variant::RAW_ARRAY: return pool<uint8_t>([this]() { return (uint8_t)rng(); });
			case Variant::INT_ARRAY: return pool<int>([this]() { return (int)rng(); });
			case Variant::REAL_ARRAY: return pool<real_t>([this]() { return real(); });
			case Variant::STRING_ARRAY: return pool<String>([this]() { return text(); });
			case Variant::VECTOR2_ARRAY: return pool<Vector2>([this]() { return vector2(); });
			case Variant::VECTOR3_ARRAY: return pool<Vector3>([this]() { return vector3(); });
			case Variant::COLOR_ARRAY: return pool<Color>([this]() { return Color(real(), real(), real(), real()); });
			default: return Variant();
		}
	}

	// Draws the type first and then the value, with NIL and the container types among the choices.
	Variant any(int p_depth = 2) { return value(Variant::Type(below(Variant::VARIANT_MAX)), p_depth); }

	explicit RandomValues(uint32_t p_seed)
	    : rng(p_seed) {}
};

} // namespace value_description

#endif // VALUE_DESCRIPTION_H
