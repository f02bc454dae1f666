// Built-in methods and constructors of values with arguments from untrusted
// input (scripts and visual scripts loaded from anywhere reach values through
// here): a value of any type, one of its methods by name or a construction by
// type, and up to five arguments of any type. Nothing may crash, and the
// geometry values, which no method changes, stay as they were. Integers and
// numeric texts are kept small by the harness, so that a legitimately huge
// request (a text padded to a billion digits) is not taken for a fault;
// containers, pools and images stay small, and the two Image rows that reach
// the file system are left out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/image.h"
#include "core/input_map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/print_string.h"
#include "core/rid.h"
#include "core/variant.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_input.h"

namespace {

struct Bytes : FuzzInput {
	int small_int() { return (int)(int8_t)byte() * 2; } // -256 .. 254
	float real() {
		uint8_t kind = byte();
		switch (kind % 8) {
			case 0: return std::numeric_limits<float>::quiet_NaN();
			case 1: return (kind & 8) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
			case 2: return -0.0f;
			default: return (float)(int8_t)byte() / (float)(1 + (kind >> 3));
		}
	}
	/* At most p_max characters, so that a text read as a number stays small. */
	String text(int p_max) {
		int len = byte() % (p_max + 1);
		String s;
		for (int i = 0; i < len; i++) {
			uint8_t b = byte();
			CharType c;
			switch (b >> 6) {
				case 0: c = "0x.-*?,/\\:&;%#e "[b % 16]; break;
				case 1: c = 'A' + (b % 58); break;
				case 2: c = 0x80 + b * 37; break;
				default: c = b % 2 ? 0x10000 + b * 1013 : 1 + b % 31; break;
			}
			s += c;
		}
		return s;
	}
	Vector2 vector2() { return Vector2(real(), real()); }
	Vector3 vector3() { return Vector3(real(), real(), real()); }
};

Variant make_value(Bytes &r_in, int p_depth, int p_text_max);

Matrix3 matrix3(Bytes &r_in) {
	if (r_in.byte() & 1)
		return Matrix3(r_in.vector3(), r_in.real());
	Matrix3 m;
	for (int i = 0; i < 3; i++)
		m.elements[i] = r_in.vector3();
	return m;
}

/* Identifiers with any 32 bits, as a server would hand out. */
struct FuzzRidOwner : public RID_OwnerBase {
	RID make(uint32_t p_id) const {
		RID rid;
		_set_data(rid, p_id);
		return rid;
	}
	bool owns(const RID &) const override { return false; }
	void get_owned_list(List<RID> *) const override {}
};

RID rid_of(uint32_t p_id) {
	static FuzzRidOwner owner;
	return owner.make(p_id);
}

/* The values that no method changes, which the harness checks. */
bool never_changed(Variant::Type p_type) {
	switch (p_type) {
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::COLOR:
		case Variant::_AABB:
		case Variant::MATRIX32:
		case Variant::MATRIX3:
		case Variant::TRANSFORM:
		case Variant::NODE_PATH:
		case Variant::_RID:
			return true;
		default:
			return false;
	}
}

template <class T, class F>
DVector<T> pool(Bytes &r_in, F p_element) {
	DVector<T> d;
	int n = r_in.byte() % 5;
	for (int i = 0; i < n; i++)
		d.push_back(p_element());
	return d;
}

Variant make_value(Bytes &r_in, int p_depth, int p_text_max) {
	switch (r_in.byte() % Variant::VARIANT_MAX) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return r_in.byte() & 1;
		case Variant::INT: return r_in.small_int();
		case Variant::REAL: return r_in.real();
		case Variant::STRING: return r_in.text(p_text_max);
		case Variant::VECTOR2: return r_in.vector2();
		case Variant::RECT2: return Rect2(r_in.vector2(), r_in.vector2());
		case Variant::VECTOR3: return r_in.vector3();
		case Variant::MATRIX32: {
			if (r_in.byte() & 1)
				return Matrix32(r_in.real(), r_in.vector2());
			Matrix32 m;
			for (int i = 0; i < 3; i++)
				m.elements[i] = r_in.vector2();
			return m;
		}
		case Variant::PLANE: return Plane(r_in.vector3(), r_in.real());
		case Variant::QUAT: return Quat(r_in.real(), r_in.real(), r_in.real(), r_in.real());
		case Variant::_AABB: return AABB(r_in.vector3(), r_in.vector3());
		case Variant::MATRIX3: return matrix3(r_in);
		case Variant::TRANSFORM: return Transform(matrix3(r_in), r_in.vector3());
		case Variant::COLOR: return Color(r_in.real(), r_in.real(), r_in.real(), r_in.real());
		case Variant::IMAGE: {
			int w = r_in.byte() % 9, h = r_in.byte() % 9;
			Image img(w, h, r_in.byte() & 1, Image::Format(r_in.byte() % Image::FORMAT_MAX));
			// Pixel bytes from the input over the whole block, every level included.
			DVector<uint8_t> data = img.get_data();
			if (data.size() && (r_in.byte() & 1)) {
				DVector<uint8_t>::Write w8 = data.write();
				for (int i = 0; i < data.size(); i++)
					w8[i] = r_in.byte();
				w8 = DVector<uint8_t>::Write();
				img.create(img.get_width(), img.get_height(), img.get_mipmaps(), img.get_format(), data);
			}
			return img;
		}
		case Variant::NODE_PATH: return NodePath(r_in.text(8));
		case Variant::_RID: return rid_of(r_in.byte() | (uint32_t)r_in.byte() << 24);
		case Variant::OBJECT: return Variant((Object *)nullptr);
		case Variant::INPUT_EVENT: {
			// The fields the queries read overlap in the record: a few bytes
			// give every kind a pressed flag, a repeat flag or an action id.
			InputEvent ev;
			ev.type = r_in.byte() % InputEvent::TYPE_MAX;
			ev.device = r_in.byte() % 4;
			uint8_t flags = r_in.byte();
			switch (ev.type) {
				case InputEvent::KEY:
					ev.key.scancode = r_in.byte() | (flags & 0x80 ? SPKEY : 0);
					ev.key.pressed = flags & 1;
					ev.key.echo = flags & 2;
					ev.key.mod.shift = flags & 4;
					break;
				case InputEvent::JOYSTICK_MOTION: ev.joy_motion.axis_value = r_in.real(); break;
				case InputEvent::ACTION:
					ev.action.action = (int)(int8_t)r_in.byte();
					ev.action.pressed = flags & 1;
					break;
				case InputEvent::MOUSE_BUTTON: ev.mouse_button.pressed = flags & 1; break;
				case InputEvent::JOYSTICK_BUTTON: ev.joy_button.pressed = flags & 1; break;
				case InputEvent::SCREEN_TOUCH: ev.screen_touch.pressed = flags & 1; break;
				default: break;
			}
			return ev;
		}
		case Variant::DICTIONARY:
		case Variant::ARRAY: {
			Array a(r_in.byte() & 1);
			int n = p_depth > 0 ? r_in.byte() % 4 : 0;
			for (int i = 0; i < n; i++)
				a.push_back(make_value(r_in, p_depth - 1, p_text_max));
			if (r_in.byte() & 1) {
				Dictionary d(r_in.byte() & 1);
				for (int i = 0; i + 1 < a.size(); i += 2)
					d[a[i]] = a[i + 1];
				return d;
			}
			return a;
		}
		case Variant::RAW_ARRAY: return pool<uint8_t>(r_in, [&] { return r_in.byte(); });
		case Variant::INT_ARRAY: return pool<int>(r_in, [&] { return r_in.small_int(); });
		case Variant::REAL_ARRAY: return pool<real_t>(r_in, [&] { return r_in.real(); });
		case Variant::STRING_ARRAY: return pool<String>(r_in, [&] { return r_in.text(p_text_max); });
		case Variant::VECTOR2_ARRAY: return pool<Vector2>(r_in, [&] { return r_in.vector2(); });
		case Variant::VECTOR3_ARRAY: return pool<Vector3>(r_in, [&] { return r_in.vector3(); });
		default: return pool<Color>(r_in, [&] { return Color(r_in.real(), r_in.real(), r_in.real()); });
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		// The action rows of events ask the user-interface actions and "A",
		// a name short enough for the argument texts, bound to Enter and to
		// a joystick button.
		InputMap *map = memnew(InputMap);
		map->load_default();
		map->add_action("A");
		InputEvent enter;
		enter.type = InputEvent::KEY;
		enter.key.scancode = KEY_RETURN;
		map->action_add_event("A", enter);
		InputEvent button;
		button.type = InputEvent::JOYSTICK_BUTTON;
		map->action_add_event("A", button);
		return true;
	}();
	(void)ready;

	Bytes in{ { data, size } };
	uint8_t mode = in.byte();

	// Arguments: small numbers and texts of at most four characters, so that
	// a text read as a count stays below 10^4.
	Variant args[5];
	const Variant *ptrs[5];
	int argc = in.byte() % 6;
	for (int i = 0; i < 5; i++)
		ptrs[i] = &args[i];

	if (mode & 1) {
		// A construction by type, with a count that may also be negative.
		Variant::Type type = Variant::Type((int)(in.byte() % (Variant::VARIANT_MAX + 2)) - 1);
		for (int i = 0; i < argc; i++)
			args[i] = make_value(in, 1, 4);
		int count = (mode & 2) ? argc : -(int)(mode >> 2);
		Variant::CallError err;
		Variant v = Variant::construct(type, ptrs, count, err, (mode & 4) != 0);
		if (err.error != Variant::CallError::CALL_OK && v.get_type() != Variant::NIL)
			__builtin_trap(); // a refused construction gives Nil
		return 0;
	}

	Variant self = make_value(in, 2, 64);
	List<MethodInfo> methods;
	self.get_method_list(&methods);
	StringName method = "not_a_method";
	if (!methods.empty()) {
		int pick = in.byte() % methods.size();
		const List<MethodInfo>::Element *E = methods.front();
		for (int i = 0; i < pick; i++)
			E = E->next();
		method = E->get().name;
	}
	if (method == StringName("load") || method == StringName("save_png"))
		return 0; // the file system is not what is fuzzed here
	for (int i = 0; i < argc; i++)
		args[i] = make_value(in, 1, 4);

	// Text forms: NaN compares unequal to itself, its text does not.
	String before = never_changed(self.get_type()) ? String(self) : String();
	Variant ret = 17;
	Variant::CallError err;
	self.call_ptr(method, ptrs, argc, (mode & 2) ? &ret : nullptr, err);
	if (never_changed(self.get_type()) && String(self) != before)
		__builtin_trap(); // a method changed a value that none may change
	if (err.error != Variant::CallError::CALL_OK && ret != Variant(17))
		__builtin_trap(); // a failed call leaves the result untouched
	if (err.error == Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS)
		__builtin_trap(); // built-in calls never count surplus
	if (err.error == Variant::CallError::CALL_ERROR_BAD_ARGUMENT) {
		// The one type refused: a float for an int argument that no int holds.
		const int bad = err.argument;
		if (bad < 0 || bad >= argc || err.expected != Variant::INT || args[bad].get_type() != Variant::REAL || args[bad].fits_int())
			__builtin_trap();
	}
	return 0;
}
