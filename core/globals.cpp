/* The settings store: its set, get and list hooks, platform-specific keys,
 * path conversion, the published singletons, the built-in defaults, and the
 * settings files (engine.cfg and override.cfg as text, engine.cfb binary)
 * with the value syntax of the text form. Every reader bounds what it reads
 * by what is there; both writers go through the atomic save, so a failed
 * save leaves the old file as it was. Reports are made with the lock held
 * only where their text names the store itself. */
#include "core/globals.h"

#include <cmath>
#include <cstdio>

#include "core/color.h"
#include "core/image.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/io/written_size.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort.h"
#include "core/text_append.h"
#include "core/variant.h"

// Set at the start of the constructor and cleared by the destructor. While it is null, the
// _GLOBAL_DEF functions hand back the default they were given and store nothing.
Globals *Globals::singleton = nullptr;

/* ------------------------------------------------------------- the store */

bool Globals::has(const String &p_name) const {
	RWLockRead guard(lock);
	return props.has(p_name);
}

// Takes no lock itself: the set hook and get_or_define reach it with the write lock held, and the
// constructor calls it directly. NIL means "erase", so a stored setting never holds NIL, and
// erasing a name that is not there does no harm to the rest.
void Globals::_store(const StringName &p_name, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		props.erase(p_name);
		return;
	}
	VariantContainer *vc = props.getptr(p_name);
	if (vc) {
		// A plain key that a platform key has set keeps that value. On Android, once
		// "display.Android/driver" has been stored, a later store to "display/driver" is dropped
		// without a report. The NIL case above comes first, so an erase still goes through.
		if (!vc->overridden)
			vc->variant = p_value;
		// Orders from NO_ORDER_BASE up belong to keys first stored while registering was off. The
		// first store with registering on moves such a key into the normal range. With last_order
		// at 5, a key read from a file gets NO_ORDER_BASE + 5, and a later store made by code
		// gives it 6.
		if (vc->order >= NO_ORDER_BASE && registering_order)
			vc->order = last_order++;
		return;
	}
	// The counter advances in both ranges, so keys keep their order of arrival within each of
	// them.
	props[p_name] = VariantContainer(p_value, last_order++ + (registering_order ? 0 : NO_ORDER_BASE));
}

/* For a key "section.platform.../name" that names the running platform, the
 * plain key "section/name" it also sets; else the empty name. Worked out
 * before the lock is taken: it asks the OS. */
static StringName _platform_plain_key(const StringName &p_name) {
	String key = p_name;
	int slash = key.find("/");
	int dot = key.find(".");
	// The dot must stand in the section part. "a/b.c" has its dot after the slash, so it is an
	// ordinary key.
	if (slash == -1 || dot == -1 || dot > slash)
		return StringName();
	Vector<String> fields = key.substr(0, slash).split(".");
	String platform = OS::get_singleton() ? OS::get_singleton()->get_name() : String();
	// Field 0 is the section itself, so the platforms start at 1. On Android
	// "display.iOS.Android/driver" splits into display, iOS and Android, matches at index 2 and
	// gives "display/driver".
	for (int i = 1; i < fields.size(); i++) {
		if (fields[i] == platform)
			return StringName(fields[0] + key.substr(slash, key.length()));
	}
	return StringName();
}

void Globals::_store_with_platform(const StringName &p_name, const Variant &p_value, const StringName &p_plain) {
	_store(p_name, p_value);
	// With overrides disabled the platform key is stored like any other key, and the plain key is
	// left alone.
	if (!p_plain || disable_platform_override)
		return;
	// The value has to go in before the mark below is set, because _store drops a new value for an
	// entry already marked as overridden.
	_store(p_plain, p_value);
	// A NIL value erased the plain key too: it stays absent.
	VariantContainer *vc = props.getptr(p_plain);
	if (vc)
		vc->overridden = true;
}

// Every name is accepted: setting an unknown one creates it, and setting NIL removes it. The
// settings loaders come through here too, so platform keys in a file take effect as they are read.
bool Globals::_set(const StringName &p_name, const Variant &p_value) {
	StringName plain = _platform_plain_key(p_name);
	RWLockWrite guard(lock);
	_store_with_platform(p_name, p_value, plain);
	return true;
}

bool Globals::_get(const StringName &p_name, Variant &r_ret) const {
	RWLockRead guard(lock);
	const VariantContainer *vc = props.getptr(p_name);
	// The answer false says the setting does not exist, and r_ret is left as it was.
	if (!vc)
		return false;
	r_ret = vc->variant;
	return true;
}

// Reads a setting, or stores the default under its name and returns that. The first look-up uses
// the key as it came; a StringName is made from its text only when the value may have to be
// stored.
Variant Globals::get_or_define(const SettingKey &p_key, const Variant &p_default) {
	{
		// The inner braces release the read lock before the write lock is taken. A thread that
		// asked for the write lock while still holding its own read lock could wait on itself. The
		// gap between the two locks is why the name is looked up a second time.
		RWLockRead guard(lock);
		const VariantContainer *vc = props.getptr(p_key);
		if (vc)
			return vc->variant;
	}
	// Not there yet: stored as the set hook stores it, platform keys
	// included, unless another thread stored it meanwhile.
	StringName name = p_key.text ? StringName(*p_key.text) : p_key.get_name();
	StringName plain = _platform_plain_key(name);
	RWLockWrite guard(lock);
	const VariantContainer *vc = props.getptr(name);
	if (vc)
		return vc->variant;
	// A NIL default leaves nothing behind, since _store treats it as an erase; the caller still
	// gets NIL back.
	_store_with_platform(name, p_default, plain);
	return p_default;
}

int Globals::get_order(const String &p_name) const {
	RWLockRead guard(lock);
	// A missing name is reported and answered with -1.
	ERR_FAIL_COND_V(!props.has(p_name), -1);
	return props.getptr(p_name)->order;
}

// The number is stored as given and last_order does not move, so two settings may share an order.
// A value of NO_ORDER_BASE or more is replaced at the next store made while registering is on.
void Globals::set_order(const String &p_name, int p_order) {
	RWLockWrite guard(lock);
	ERR_FAIL_COND(!props.has(p_name));
	props.getptr(p_name)->order = p_order;
}

bool Globals::is_persisting(const String &p_name) const {
	RWLockRead guard(lock);
	ERR_FAIL_COND_V(!props.has(p_name), false);
	return props.getptr(p_name)->persist;
}

// The mark decides whether save_custom writes the setting, and it shows as PROPERTY_USAGE_CHECKED
// in the property list. Both loaders set it on the keys they read, so what came from a file goes
// back into the next save.
void Globals::set_persisting(const String &p_name, bool p_persist) {
	RWLockWrite guard(lock);
	ERR_FAIL_COND(!props.has(p_name));
	props.getptr(p_name)->persist = p_persist;
}

// Unlike storing NIL, this reports a name that is not there. A description in custom_prop_info is
// kept and applies again if the setting comes back.
void Globals::clear(const String &p_name) {
	RWLockWrite guard(lock);
	ERR_FAIL_COND(!props.has(p_name));
	props.erase(p_name);
}

// Both loaders turn this off while they read and on again when done, which puts keys known only
// from a file in the range that starts at NO_ORDER_BASE.
void Globals::set_registering_order(bool p_enable) {
	RWLockWrite guard(lock);
	registering_order = p_enable;
}

// Acts on later stores only: a plain key already overridden keeps its value and its mark.
void Globals::set_disable_platform_override(bool p_disable) {
	RWLockWrite guard(lock);
	disable_platform_override = p_disable;
}

void Globals::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	StringName name = p_prop; // interned before the store is held
	RWLockWrite guard(lock);
	// The setting has to exist before it is described, so callers define it first.
	ERR_FAIL_COND(!props.has(p_prop));
	custom_prop_info[name] = p_info;
}

void Globals::_add_property_info_bind(const Dictionary &p_info) {
	// The script-facing form: "name" and "type" are required, "hint" and "hint_string" may be left
	// out. A failed check returns before anything is changed.
	ERR_FAIL_COND(!p_info.has("name"));
	ERR_FAIL_COND(!p_info.has("type"));

	PropertyInfo pinfo;
	pinfo.name = p_info["name"];
	{
		// The read lock ends with this block because set_custom_property_info takes the write lock
		// itself. That method checks the name again, since it may have been erased in between.
		RWLockRead guard(lock);
		ERR_FAIL_COND(!props.has(pinfo.name));
	}
	int type = p_info["type"];
	// Both numbers come from a script, so each is checked against its enum's range before the
	// cast.
	ERR_FAIL_INDEX(type, Variant::VARIANT_MAX);
	pinfo.type = Variant::Type(type);

	if (p_info.has("hint")) {
		int hint = p_info["hint"];
		ERR_FAIL_INDEX(hint, PROPERTY_HINT_MAX);
		pinfo.hint = PropertyHint(hint);
	}
	if (p_info.has("hint_string"))
		pinfo.hint_string = p_info["hint_string"];

	set_custom_property_info(pinfo.name, pinfo);
}

void Globals::_get_property_list(List<PropertyInfo> *p_list) const {
	static const char *const checkable_only[] = { "input/", "import/", "export/", "remap/", "locale/", "autoload/" };
	// Each record keeps its description, found by the stored name: nothing
	// is interned while the store is held.
	struct Listed : public _VCSort {
		const PropertyInfo *custom = nullptr;
	};

	RWLockRead guard(lock);
	Vector<Listed> vclist;
	// Without memory for the records the caller's list stays as it was. On success each of the
	// props.size() slots is filled by the loop below, as the read lock keeps the count from
	// changing.
	if (vclist.resize(props.size()) != OK)
		return;
	int n = 0;
	for (const SettingKey *K = props.next(nullptr); K; K = props.next(K)) {
		const VariantContainer *v = props.getptr(*K);
		Listed &vc = vclist.ptr()[n++];
		vc.name = K->get_name();
		vc.order = v->order;
		vc.type = v->variant.get_type();
		// Settings are shown in the editor unless their name begins with one of the prefixes
		// above. "input/ui_accept" loses PROPERTY_USAGE_EDITOR, while "display/width" keeps it.
		vc.flags = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
		for (const char *prefix : checkable_only) {
			if (vc.name.begins_with(prefix)) {
				vc.flags = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKABLE;
				break;
			}
		}
		if (v->persist)
			vc.flags |= PROPERTY_USAGE_CHECKED;
		// The pointer leads into custom_prop_info itself. It holds because the read lock is kept
		// until the last loop has copied each description.
		const Map<StringName, PropertyInfo>::Element *C = custom_prop_info.find(K->get_name());
		vc.custom = C ? &C->get() : nullptr;
	}
	// Whole records are sorted, so the description pointer moves along with its name.
	vclist.sort();

	for (int i = 0; i < vclist.size(); i++) {
		const Listed &vc = vclist[i];
		if (vc.custom) {
			// Type and hint come from the description, but name and usage are taken from the
			// store, so a usage given with the description has no effect.
			PropertyInfo pi = *vc.custom;
			pi.name = vc.name;
			pi.usage = vc.flags;
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(vc.type, vc.name, PROPERTY_HINT_NONE, "", vc.flags));
		}
	}
}

Vector<String> Globals::get_optimizer_presets() const {
	List<PropertyInfo> pi;
	// The property list hook takes the read lock itself, so none is held here.
	get_property_list(&pi);
	Vector<String> names;
	for (const List<PropertyInfo>::Element *E = pi.front(); E; E = E->next()) {
		// The second part of the name is the preset: "optimizer_presets/small" gives "small".
		if (E->get().name.begins_with("optimizer_presets/"))
			names.push_back(E->get().name.get_slicec('/', 1));
	}
	names.sort();
	return names;
}

/* ----------------------------------------------------------------- paths */

String Globals::localize_path(const String &p_path) const {
	// Without a project folder there is nothing to measure the path against, so it goes back
	// unchanged.
	if (resource_path == "")
		return p_path;
	if (p_path.begins_with("res://") || p_path.begins_with("user://") || p_path.is_abs_path())
		return p_path.simplify_path();

	// A relative path: the longest leading part that names a folder is
	// read back as the folder the system reports, and the rest kept.
	String path = p_path.replace("\\", "/").simplify_path();
	String rest;
	while (true) {
		DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
		bool is_folder = dir && dir->change_dir(path) == OK;
		String cwd = is_folder ? dir->get_current_dir().replace("\\", "/") : String();
		if (dir)
			memdelete(dir);

		if (is_folder) {
			// Inside the project only: a sibling folder whose name merely
			// begins with the project's is not part of it.
			if (cwd == resource_path || cwd.begins_with(resource_path + "/"))
				return "res:/" + cwd.substr(resource_path.length(), cwd.length()) + rest;
			// The folder lies outside the project. A path that names the folder itself is returned
			// as the caller wrote it, a longer one in its simplified form.
			return rest == "" ? p_path : path + rest;
		}

		int sep = path.find_last("/");
		// Not even the first part names a folder, so the path is taken as relative to the project
		// folder.
		if (sep == -1)
			return "res://" + path + rest;
		rest = path.substr(sep, path.length()) + rest;
		path = path.substr(0, sep).simplify_path();
	}
}

String Globals::globalize_path(const String &p_path) const {
	if (!p_path.begins_with("res://"))
		return p_path;
	if (resource_path != "")
		return p_path.replace_first("res:/", resource_path);
	return p_path.replace_first("res://", "");
}

/* ------------------------------------------------------------ singletons */

void Globals::add_singleton(const Singleton &p_singleton) {
	// The engine keeps using its singletons: a script's free() of one is refused.
	if (p_singleton.ptr)
		p_singleton.ptr->_set_engine_owned(true);
	// Kept twice: the list in order of adding, for get_singletons, and the map for look-up by
	// name. Adding the same name again replaces the map's entry, while the list then holds both.
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

void Globals::get_singletons(List<Singleton> *p_singletons) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next())
		p_singletons->push_back(E->get());
}

bool Globals::has_singleton(const String &p_name) const {
	// A singleton published with a null pointer therefore counts as absent.
	return get_singleton_object(p_name) != nullptr;
}

Object *Globals::get_singleton_object(const String &p_name) const {
	const Map<StringName, Object *>::Element *E = singleton_ptrs.find(p_name);
	return E ? E->get() : nullptr;
}

/* ------------------------------------------------------ the value syntax */

static Variant _decode_variant(const String &p_string, int p_depth = 0);

/* Enough digits to read back as the same single float; rtos's form where it
 * already does. A REAL always carries a "." so that it reads back as one. */
static String _encode_real(double p_value, bool p_as_real) {
	float f = (float)p_value;
	String s = rtos(f);
	// rtos's text is kept only if it reads back as the very same float. Infinities and NaN skip
	// this search, as no digit count would help them.
	if (std::isfinite(f) && (float)s.to_double() != f) {
		char buf[64];
		// Tries the shortest form first. Nine significant digits are enough to tell any two 32-bit
		// floats apart, so the loop ends with an exact text. 16777216 fails at 6 and 7 digits and
		// is exact at 8.
		for (int digits = 6; digits <= 9; digits++) {
			snprintf(buf, sizeof(buf), "%.*g", digits, (double)f);
			if ((float)String(buf).to_double() == f)
				break;
		}
		s = buf;
		if (p_as_real && s.find(".") == -1) {
			// The ".0" must go before an exponent, not after it: "1e+10" becomes "1.0e+10", and
			// "16777216" becomes "16777216.0".
			int e = s.find("e");
			s = e == -1 ? s + ".0" : s.substr(0, e) + ".0" + s.substr(e, s.length());
		}
		return s;
	}
	// A whole number such as "3" is written "3.0". The reader takes a number without a "." as an
	// integer, so the setting would otherwise change its type on the next load.
	if (p_as_real && std::isfinite(f) && (double)f == std::trunc((double)f))
		s += ".0";
	return s;
}

// One table serves the writer, the reader and _text_holds, so a format added here is known to all
// three. FORMAT_CUSTOM is left out because its text also carries a size, and each of them handles
// it apart.
static const struct {
	Image::Format format;
	const char *name;
} _image_formats[] = {
	{ Image::FORMAT_GRAYSCALE, "grayscale" },
	{ Image::FORMAT_INTENSITY, "intensity" },
	{ Image::FORMAT_GRAYSCALE_ALPHA, "grayscale_alpha" },
	{ Image::FORMAT_RGB, "rgb" },
	{ Image::FORMAT_RGBA, "rgba" },
	{ Image::FORMAT_INDEXED, "indexed" },
	{ Image::FORMAT_INDEXED_ALPHA, "indexed_alpha" },
	{ Image::FORMAT_BC1, "bc1" },
	{ Image::FORMAT_BC2, "bc2" },
	{ Image::FORMAT_BC3, "bc3" },
	{ Image::FORMAT_BC4, "bc4" },
	{ Image::FORMAT_BC5, "bc5" },
};

static String _encode_image(const Image &p_image) {
	if (p_image.empty())
		return "img()";

	String format;
	if (p_image.get_format() == Image::FORMAT_CUSTOM) {
		// The size is there for the text only: the reader works the length out from the hex
		// digits.
		format = "custom custom_size=" + itos(p_image.get_data().size());
	} else {
		for (const auto &f : _image_formats) {
			if (f.format == p_image.get_format())
				format = f.name;
		}
	}

	DVector<uint8_t> data = p_image.get_data();
	int len = data.size();
	// The digits are laid out in one block of two characters a byte, so a large image is not built
	// up piece by piece.
	Vector<CharType> hex;
	if (hex.resize(len * 2) != OK)
		return String(); // no room: the caller refuses the save
	DVector<uint8_t>::Read r = data.read();
	static const char digits[] = "0123456789ABCDEF";
	CharType *w = hex.ptr();
	for (int i = 0; i < len; i++) {
		// High half first, as _decode_image expects: the byte 0xA7 becomes "A7".
		w[i * 2] = digits[r[i] >> 4];
		w[i * 2 + 1] = digits[r[i] & 0xF];
	}
	String text = "img(" + format + ", " + itos(p_image.get_mipmaps()) + ", " + itos(p_image.get_width()) + ", " + itos(p_image.get_height()) + ", ";
	if (!append_whole(text, String(hex.ptr(), hex.size()), len > 0) || !append_whole(text, ")"))
		return String(); // no room: the caller refuses the save
	return text;
}

static String _encode_input_event(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::KEY: {
			// One letter for each modifier held, in the order C, S, A, M. Control with shift adds
			// ", CS" after the key's name, and with no modifier the comma is left out as well.
			String mods;
			if (input_flag(p_event.key.mod.control))
				mods += "C";
			if (input_flag(p_event.key.mod.shift))
				mods += "S";
			if (input_flag(p_event.key.mod.alt))
				mods += "A";
			if (input_flag(p_event.key.mod.meta))
				mods += "M";
			return "key(" + keycode_get_string(p_event.key.scancode) + (mods != "" ? ", " + mods : String()) + ")";
		}
		case InputEvent::MOUSE_BUTTON:
			return "mbutton(" + itos(p_event.device) + ", " + itos(p_event.mouse_button.button_index) + ")";
		case InputEvent::JOYSTICK_BUTTON:
			return "jbutton(" + itos(p_event.device) + ", " + itos(p_event.joy_button.button_index) + ")";
		case InputEvent::JOYSTICK_MOTION:
			// Axis and direction share one number: axis 3 pushed negative is 6, pushed positive 7.
			// Only the direction is kept, not how far the stick was moved, and a value of 0 counts
			// as positive.
			return "jaxis(" + itos(p_event.device) + ", " + itos(p_event.joy_motion.axis * 2 + (p_event.joy_motion.axis_value < 0 ? 0 : 1)) + ")";
		default:
			return "nil";
	}
}

/* The text of a value, or an empty text where there was no room for it. */
static String _encode_variant(const Variant &p_variant, int p_depth = 0) {
	// No value has an empty text of its own: even an empty string gives two quotes. That is what
	// lets callers read an empty result as a lack of memory.
	switch (p_variant.get_type()) {
		case Variant::BOOL:
			return bool(p_variant) ? "true" : "false";
		case Variant::INT:
			return itos(p_variant.operator int64_t());
		case Variant::REAL:
			return _encode_real(p_variant.operator double(), true);
		case Variant::STRING: {
			const String text = p_variant;
			// A string's end is found by looking for the next quote, so none may be left inside
			// it. The reader undoes this with xml_unescape.
			String escaped = text.xml_escape().replace("\"", "&quot;");
			// Escaping only lengthens a text, so an empty result from one that was not empty means
			// the memory ran out.
			if (escaped.empty() && !text.empty())
				return String();
			String quoted = "\"";
			if ((!escaped.empty() && !append_whole(quoted, escaped)) || !append_whole(quoted, "\""))
				return String();
			return quoted;
		}
		case Variant::VECTOR2: {
			Vector2 v = p_variant;
			// The parts need no forced ".", because the reader turns each into a float whatever
			// its form.
			return "Vector2(" + _encode_real(v.x, false) + ", " + _encode_real(v.y, false) + ")";
		}
		case Variant::VECTOR3: {
			Vector3 v = p_variant;
			return "Vector3(" + _encode_real(v.x, false) + ", " + _encode_real(v.y, false) + ", " + _encode_real(v.z, false) + ")";
		}
		case Variant::COLOR:
			return "#" + Color(p_variant).to_html(true);
		case Variant::IMAGE:
			return _encode_image(p_variant);
		case Variant::INPUT_EVENT:
			return _encode_input_event(p_variant);
		case Variant::DICTIONARY: {
			// Bounds the recursion, and with it the stack used. The reader and _text_holds apply
			// the same limit.
			if (p_depth >= MAX_NESTING_DEPTH) {
				ERR_PRINT("Settings value nested too deeply: written as nil.");
				return "nil";
			}
			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			const Dictionary d = p_variant;
			String s = "{";
			bool first = true;
			bool made = true;
			d.for_each([&s, &first, &made, p_depth](const Variant &p_key, const Variant &p_value) {
				// Each step runs only if the one before it succeeded, so after a failure nothing
				// more is added, and the result is handed back to for_each. Two entries come out
				// as {1:2, "a":true}: a comma and a blank between entries, a bare colon within
				// one.
				made = (first || append_whole(s, ", ")) && append_whole(s, _encode_variant(p_key, p_depth + 1)) && append_whole(s, ":") && append_whole(s, _encode_variant(p_value, p_depth + 1));
				first = false;
				return made;
			});
			return made && append_whole(s, "}") ? s : String();
		}
		case Variant::ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY: {
			if (p_depth >= MAX_NESTING_DEPTH) {
				ERR_PRINT("Settings value nested too deeply: written as nil.");
				return "nil";
			}
			// The typed arrays are turned into an Array, so one loop writes all four kinds.
			Array a = p_variant;
			String s = "[";
			for (int i = 0; i < a.size(); i++) {
				if ((i > 0 && !append_whole(s, ", ")) || !append_whole(s, _encode_variant(a[i], p_depth + 1)))
					return String();
			}
			return append_whole(s, "]") ? s : String();
		}
		default:
			return "nil";
	}
}

/* Whether the text form above gives p_value back as a value of its type
 * (a colour to 8 bits a channel, an event the fields its text names); else
 * r_what says what it holds that the form does not. What it writes of the
 * rest (nil for a pool array, a path, an object, a plane; an Array for an
 * IntArray; a word no reader takes for an infinity, a text broken across
 * lines) would load as something else or as nothing. */
static bool _text_holds(const Variant &p_value, int p_depth, String &r_what) {
	// Has to be kept in step with _encode_variant and _decode_variant: a type taught to those two
	// is still refused at saving until it has a case here. r_what is worded to fit after "holds"
	// in the report made by _save_settings_text.
	switch (p_value.get_type()) {
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::COLOR:
			return true;
		case Variant::REAL:
		case Variant::VECTOR2:
		case Variant::VECTOR3: {
			// Written as 32-bit floats, and no word reads back as an infinity
			// or a NaN.
			Vector3 v;
			// All three kinds are gathered into one Vector3 whose unused parts are zero, so a
			// single test does for them. With a 32-bit real_t, a REAL of 1e300 turns into infinity
			// in this cast and is refused.
			if (p_value.get_type() == Variant::REAL)
				v.x = (real_t)p_value.operator double();
			else if (p_value.get_type() == Variant::VECTOR2)
				v = Vector3(Vector2(p_value).x, Vector2(p_value).y, 0);
			else
				v = p_value;
			if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
				return true;
			r_what = "a number that is not finite in 32 bits (" + (p_value.get_type() == Variant::REAL ? rtos(v.x) : String(p_value)) + ")";
			return false;
		}
		case Variant::STRING: {
			const String text = p_value;
			for (int i = 0; i < text.length(); i++) {
				// The loader takes a file line by line, so a break would leave the value without
				// its closing quote and turn the remainder into a line of its own.
				if (text[i] == '\n' || text[i] == '\r' || text[i] == 0) {
					r_what = "a text with a line break or the character 0";
					return false;
				}
			}
			return true;
		}
		case Variant::IMAGE: {
			const Image image = p_value;
			// An empty image is written as "img()" and a custom one under the name "custom", so
			// neither needs an entry in the table.
			if (image.empty() || image.get_format() == Image::FORMAT_CUSTOM)
				return true;
			for (const auto &f : _image_formats) {
				if (f.format == image.get_format())
					return true;
			}
			r_what = "an image in a format it has no name for";
			return false;
		}
		case Variant::INPUT_EVENT:
			// The same four kinds that _encode_input_event writes; the others would come out as
			// "nil".
			switch (p_value.operator InputEvent().type) {
				case InputEvent::KEY:
				case InputEvent::MOUSE_BUTTON:
				case InputEvent::JOYSTICK_BUTTON:
				case InputEvent::JOYSTICK_MOTION:
					return true;
				default:
					r_what = "an input event of a kind it has no text for";
					return false;
			}
		case Variant::ARRAY:
		case Variant::DICTIONARY: {
			// Depth is counted from 0 as in the writer, so a value that passes here does not reach
			// the writer's "nested too deeply" branch.
			if (p_depth >= MAX_NESTING_DEPTH) {
				r_what = "arrays and dictionaries nested deeper than " + itos(MAX_NESTING_DEPTH);
				return false;
			}
			// The walk stops at the first part that does not fit, and r_what describes that one.
			bool holds = true;
			if (p_value.get_type() == Variant::ARRAY) {
				const Array a = p_value;
				for (int i = 0; i < a.size() && holds; i++)
					holds = _text_holds(a[i], p_depth + 1, r_what);
			} else {
				const Dictionary d = p_value;
				d.for_each([&](const Variant &p_key, const Variant &p_held) {
					holds = _text_holds(p_key, p_depth + 1, r_what) && _text_holds(p_held, p_depth + 1, r_what);
					return holds;
				});
			}
			return holds;
		}
		default:
			r_what = "a value of the type " + Variant::get_type_name(p_value.get_type());
			return false;
	}
}

/* The parameters between the first "(" and the first ")", split at every
 * ",", not stripped. */
static Vector<String> _decode_params(const String &p_string) {
	int begin = p_string.find("(");
	ERR_FAIL_COND_V(begin==-1, Vector<String>());
	begin++;
	int end = p_string.find(")");
	// A missing ")" gives -1 and one standing before the "(" gives a smaller position, so this one
	// test catches both. The empty list returned then fails the callers' checks on the number of
	// parameters.
	ERR_FAIL_COND_V(end<begin, Vector<String>());
	return p_string.substr(begin, end - begin).split(",");
}

/* Cuts the element that starts at r_pos out of an array or dictionary text
 * whose closing character is at p_end, and moves r_pos past it and past the
 * commas, blanks and colons that follow. A dictionary key also ends at its
 * ":" (so "{1:2}" and "{nil:#ff0000}" keep their keys). r_failed tells an
 * element that could not be cut, which ends the container. */
static String _get_chunk(const String &p_string, int &r_pos, int p_end, bool &r_failed, bool p_key = false) {
	r_failed = false;
	static const char *const opening[] = { ",", "[", "{", "(", "\"", ":" };
	int first = -1;
	for (const char *o : opening) {
		if (*o == ':' && !p_key)
			continue;
		// Looks for whichever special character comes first, as it decides how the element ends.
		// In "{1:2, 3:4}" from position 1 the ":" at 2 ends the key "1", and r_pos moves to 3. The
		// value "2" then ends at the comma at 4, and r_pos moves to 6, the next key.
		int at = p_string.find(o, r_pos);
		if (at != -1 && (first == -1 || at < first))
			first = at;
	}

	// With no special character left before the closing one, the element is all that remains.
	int elem_end = p_end;
	if (first != -1 && first < p_end) {
		CharType c = p_string[first];
		if (c == ',' || c == ':') {
			elem_end = first;
		} else if (c == '[' || c == '{') {
			CharType close = c == '[' ? ']' : '}';
			// Finds the matching close by counting brackets of the same kind. In "[[1, 2], 3]" the
			// first element is "[1, 2]", commas included. Brackets of the other kind are not
			// counted; they are dealt with when the chunk itself is decoded.
			int level = 1;
			int i = first + 1;
			for (; i < p_end; i++) {
				if (p_string[i] == c)
					level++;
				else if (p_string[i] == close && --level == 0)
					break;
			}
			r_failed = level != 0;
			ERR_FAIL_COND_V(level!=0, Variant());
			elem_end = i + 1;
		} else {
			// A string ends at the next quote and a form such as "Vector2(1, 2)" at the next ")",
			// so commas inside them do not split the element. The chunk still begins at r_pos,
			// which keeps the name before the parenthesis.
			int end = p_string.find(c == '(' ? ")" : "\"", first + 1);
			r_failed = end == -1;
			ERR_FAIL_COND_V(end==-1, Variant());
			elem_end = end + 1;
		}
	}

	String chunk = p_string.substr(r_pos, elem_end - r_pos);
	r_pos = elem_end;
	// Runs of separators are swallowed together, so "[1,,2]" reads as two elements with no empty
	// one between.
	while (r_pos < p_end) {
		CharType c = p_string[r_pos];
		if (c != ',' && c != ' ' && c != '\t' && c != ':')
			break;
		r_pos++;
	}
	return chunk;
}

static Variant _decode_image(const String &p_string) {
	Vector<String> params = _decode_params(p_string);
	if (params.size() == 0)
		return Image();
	// Format, mipmaps, width, height and hex digits, in the order _encode_image writes them.
	ERR_FAIL_COND_V(params.size()!=5, Image());

	String format = params[0].strip_edges();
	Image::Format imgformat = Image::FORMAT_MAX;
	// The writer names the custom format with its size after it.
	if (format == "custom" || format.begins_with("custom "))
		imgformat = Image::FORMAT_CUSTOM;
	for (const auto &f : _image_formats) {
		if (format == f.name)
			imgformat = f.format;
	}
	if (imgformat == Image::FORMAT_MAX)
		ERR_FAIL_V(Image());

	int mipmaps = params[1].to_int();
	int w = params[2].to_int();
	int h = params[3].to_int();
	if (w == 0 && h == 0)
		return Image();

	const String &data = params[4];
	// The writer puts a blank before the digits, so n bytes arrive as 2n + 1 characters, and the
	// integer division drops the odd one: " 3FA0" has 5 characters and gives 2 bytes.
	int datasize = data.length() / 2;
	DVector<uint8_t> pixels;
	if (pixels.resize(datasize) != OK)
		return Image();
	{
		// This block ends the write access before the pixels are handed to the Image below.
		DVector<uint8_t>::Write wb = pixels.write();
		for (int i = 0; i < datasize; i++)
			wb[i] = 0; // a short text leaves the rest of the buffer zero
		const CharType *cstr = data.c_str();
		int idx = 0;
		uint8_t byte = 0;
		bool high = true;
		// The second condition keeps writes within the buffer. Characters that are not hex digits,
		// such as the leading blank, are passed over without upsetting the pairing of digits.
		for (int i = 0; i < data.length() && idx < datasize; i++) {
			CharType c = cstr[i];
			ERR_FAIL_COND_V(c=='<', Image());
			int v;
			if (c >= '0' && c <= '9')
				v = c - '0';
			else if (c >= 'A' && c <= 'F')
				v = c - 'A' + 10;
			else if (c >= 'a' && c <= 'f')
				v = c - 'a' + 10;
			else
				continue;
			// Two digits make a byte: for "3F" the first leaves 0x30 in byte, and the second adds
			// 15 and stores 0x3F.
			if (high) {
				byte = (uint8_t)(v << 4);
			} else {
				wb[idx++] = byte | (uint8_t)v;
			}
			high = !high;
		}
	}
	return Image(w, h, mipmaps, imgformat, pixels);
}

// Tells the type from the look of the text, trying whole words first, then numbers, then the first
// character, then a name at the start. A text that fits none of these reads as NIL without a
// report.
static Variant _decode_variant(const String &p_string, int p_depth) {
	String str = p_string.strip_edges();
	String lower = str.to_lower();

	if (lower == "true")
		return true;
	if (lower == "false")
		return false;
	if (lower == "nil")
		return Variant();
	if (str.is_valid_float()) {
		if (str.find(".") == -1)
			return str.to_int();
		return str.to_double();
	}
	if (str.begins_with("#"))
		return Color::html(str);
	if (str.begins_with("\"")) {
		// Position 0 means the opening quote is the only one. Anything after the last quote is
		// dropped.
		int end = str.find_last("\"");
		ERR_FAIL_COND_V(end==0, Variant());
		return str.substr(1, end - 1).xml_unescape();
	}

	bool is_array = str.begins_with("[");
	if (is_array || str.begins_with("{")) {
		// Searched from the end, so the closing characters of nested containers stay inside.
		int close_pos = str.find_last(is_array ? "]" : "}");
		ERR_FAIL_COND_V(close_pos==-1, Variant());
		if (p_depth >= MAX_NESTING_DEPTH) {
			ERR_PRINT("Settings value nested too deeply: read as nil.");
			return Variant();
		}
		Array array;
		Dictionary d;
		// Starts just past the opening bracket. Each pass takes one array element, or one key and
		// its value, and leaves pos at the next.
		int pos = 1;
		bool failed = false;
		while (pos < close_pos) {
			int from = pos;
			String key = _get_chunk(str, pos, close_pos, failed, !is_array);
			if (failed)
				break;
			if (is_array) {
				array.push_back(_decode_variant(key, p_depth + 1));
			} else {
				String value = _get_chunk(str, pos, close_pos, failed);
				// An element that cannot be cut ends the loop, but those already read are kept and
				// returned.
				if (failed)
					break;
				d[_decode_variant(key, p_depth + 1)] = _decode_variant(value, p_depth + 1);
			}
			// Guards against a pass that moves nowhere, which would otherwise repeat for ever.
			if (pos <= from)
				break;
		}
		if (is_array)
			return array;
		return d;
	}

	if (str.begins_with("key")) {
		Vector<String> params = _decode_params(str);
		ERR_FAIL_COND_V(params.size()!=1 && params.size()!=2, Variant());

		int scode = 0;
		// A number stands for a digit key or for a scancode: "key(5)" gives 48 + 5 = 53, while
		// "key(300)" is taken as 300. Other names are looked up.
		if (params[0].is_numeric()) {
			scode = params[0].to_int();
			if (scode <= 9)
				scode += 48; // the digit keys by their digit
		} else {
			scode = find_keycode(params[0]);
		}

		InputEvent ie;
		ie.type = InputEvent::KEY;
		ie.key.scancode = scode;
		if (params.size() == 2) {
			String mods = params[1];
			// The letters may come in any order and either case, and a blank before them does not
			// matter.
			ie.key.mod.control = mods.findn("C") != -1;
			ie.key.mod.alt = mods.findn("A") != -1;
			ie.key.mod.shift = mods.findn("S") != -1;
			ie.key.mod.meta = mods.findn("M") != -1;
		}
		return ie;
	}

	bool mouse = str.begins_with("mbutton");
	bool jbutton = str.begins_with("jbutton");
	bool jaxis = str.begins_with("jaxis");
	if (mouse || jbutton || jaxis) {
		Vector<String> params = _decode_params(str);
		ERR_FAIL_COND_V(params.size()!=2, Variant());

		InputEvent ie;
		ie.device = params[0].to_int();
		int value = params[1].to_int();
		if (mouse) {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = value;
		} else if (jbutton) {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joy_button.button_index = value;
		} else {
			ie.type = InputEvent::JOYSTICK_MOTION;
			// Undoes the writer's packing: 7 gives axis 3 at 1.0, and 6 gives axis 3 at -1.0.
			ie.joy_motion.axis = value >> 1;
			ie.joy_motion.axis_value = (value & 1) ? 1.0 : -1.0;
		}
		return ie;
	}

	if (str.begins_with("img"))
		return _decode_image(str);

	// Tested late because the forms above may hold commas as well.
	if (str.find(",") != -1) {
		// The writer's "Vector2(x, y)" and "Vector3(x, y, z)", or bare numbers.
		String nums = str;
		// Both prefixes are 8 characters long, and the 9 taken off the length covers the prefix
		// and the ")". "Vector2(1, 2)" has 13 characters, so 4 are kept from position 8: "1, 2".
		if ((str.begins_with("Vector2(") || str.begins_with("Vector3(")) && str.ends_with(")"))
			nums = str.substr(8, str.length() - 9);
		Vector<float> values = nums.split_floats(",");
		if (values.size() == 2)
			return Vector2(values[0], values[1]);
		if (values.size() == 3)
			return Vector3(values[0], values[1], values[2]);
		ERR_FAIL_V(Variant());
	}

	return Variant();
}

/* --------------------------------------------------------- settings files */

Error Globals::_load_settings(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err;

	set_registering_order(false);
	// Keys that stand before the first header belong to no section and are set under their bare
	// names.
	String section;
	int line_count = 0;
	while (!f->eof_reached()) {
		String line = f->get_line().strip_edges();
		line_count++;
		if (line == "")
			continue;

		// A ";" starts a comment unless it stands inside a quoted string.
		int from = 0;
		while (true) {
			int comment = line.find(";", from);
			if (comment == -1)
				break;
			if (comment == 0) {
				line = String();
				break;
			}
			// Quotes are counted from the start of the line each time; an odd count means the ";"
			// is inside a string. In name="a;b" ; note, one quote precedes the first ";", so the
			// search goes on, and two precede the second, so the line is cut there.
			int quotes = 0;
			const CharType *c = line.c_str();
			for (int i = 0; i < comment; i++) {
				if (c[i] == '"')
					quotes++;
			}
			if (quotes & 1) {
				from = comment + 1;
				continue;
			}
			line = line.substr(0, comment);
			break;
		}

		if (line.begins_with("[")) {
			int end = line.find_last("]");
			if (end != line.length() - 1)
				ERR_PRINTS("Malformed section header on line " + itos(line_count) + " of file " + p_path + ": a line starting with \"[\" must end with \"]\" (a comment after it must follow with no blank); the keys below it stay in the section before.");
			ERR_CONTINUE(end!=line.length()-1);
			// The section is kept with its slash so that it can be put straight before a key:
			// "[display]" followed by "width=800" sets "display/width". "[global]" and "[]" return
			// to names without a section.
			section = line.substr(1, end - 1);
			if (section == "global" || section == "")
				section = String();
			else
				section += "/";
		} else if (line.find("=") != -1) {
			// The line splits at its first "=", so the value may hold others.
			int eqpos = line.find("=");
			String var = line.substr(0, eqpos).strip_edges();
			String value = line.substr(eqpos + 1, line.length()).strip_edges();
			set(section + var, _decode_variant(value));
			// Marked so that the next save writes the key back.
			set_persisting(section + var, true);
		} else if (line.length()) {
			ERR_PRINT("Syntax error on line " + itos(line_count) + " of file " + p_path);
		}
	}
	memdelete(f);
	set_registering_order(true);
	// The answer says only that the file could be opened: faulty lines are reported and skipped,
	// and the rest still counts.
	return OK;
}

// Reads what _save_settings_binary writes: the four letters ECFG, the number of entries, then for
// each entry the key's byte length, the key in UTF-8, the value's length and the encoded value.
Error Globals::_load_settings_binary(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK) {
		if (f)
			memdelete(f);
		return err;
	}

	// Zeroed first, so a file shorter than four bytes fails the test below and is not judged by
	// leftover memory.
	uint8_t hdr[4] = {};
	f->get_buffer(hdr, 4);
	if (hdr[0] != 'E' || hdr[1] != 'C' || hdr[2] != 'F' || hdr[3] != 'G') {
		memdelete(f);
		ERR_FAIL_V(ERR_FILE_CORRUPT;);
	}

	// Every count and length is checked against the bytes still there; the
	// entries before a cut are kept.
	uint64_t len = f->get_len();
	bool cut = false;
	set_registering_order(false);
	uint32_t count = 0;
	if (len - f->get_pos() < 4)
		cut = true;
	else
		count = f->get_32();
	for (uint32_t i = 0; i < count; i++) {
		if (len - f->get_pos() < 4) {
			cut = true;
			break;
		}
		uint32_t slen = f->get_32();
		// The second test keeps slen + 1, the size with the closing zero, within what an int can
		// hold.
		if (slen > len - f->get_pos() || slen >= (uint32_t)INT32_MAX) {
			cut = true;
			break;
		}
		Vector<uint8_t> cs;
		if (cs.resize(slen + 1) != OK) {
			cut = true;
			break;
		}
		f->get_buffer(cs.ptr(), slen);
		cs.ptr()[slen] = 0;
		String key;
		key.parse_utf8((const char *)cs.ptr(), slen);

		if (len - f->get_pos() < 4) {
			cut = true;
			break;
		}
		uint32_t vlen = f->get_32();
		if (vlen > len - f->get_pos() || vlen >= (uint32_t)INT32_MAX) {
			cut = true;
			break;
		}
		Vector<uint8_t> d;
		if (d.resize(vlen) != OK) {
			cut = true;
			break;
		}
		f->get_buffer(d.ptr(), vlen);
		Variant value;
		err = decode_variant(value, d.ptr(), d.size(), nullptr);
		// Key and value have both been read by now, so the file already stands at the next entry
		// and only this one is skipped.
		ERR_CONTINUE(err!=OK);
		set(key, value);
		set_persisting(key, true);
	}
	// A cut leaves the loop by break, not by return, so the file is still closed and registering
	// is turned on again whichever way the reading ended.
	memdelete(f);
	set_registering_order(true);
	if (cut)
		ERR_PRINT("Settings file cut short, the entries after the cut are lost: " + p_path);
	return OK;
}

Error Globals::_save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const CustomMap &p_custom) {
	// A value that would be written out too large refuses the save before
	// the file is touched, as the binary form's encoding does, and so does
	// one the text would give back as something else.
	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			const CustomMap::Element *C = p_custom.find(F->get());
			// A value from p_custom goes before the stored one, and its name need not exist in the
			// store. get takes the read lock for each value, so no lock may be held by the caller.
			const Variant value = C ? C->get() : get(F->get());
			if (!WrittenSize::fits_text(value, WrittenSize::TEXT_SETTINGS))
				return ERR_INVALID_DATA;
			// Looked at as the text is written, once the count has shown the
			// walk ends.
			String what;
			if (!_text_holds(value, 0, what)) {
				ERR_PRINTS("The setting \"" + F->get() + "\" holds " + what + ", which engine.cfg does not keep: nothing is saved.");
				return ERR_INVALID_DATA;
			}
		}
	}
	Error err;
	FileAccess *file = FileAccess::open_for_save(p_file, &err);
	ERR_FAIL_COND_V(err, err);

	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		if (E != p_props.front())
			file->store_string("\n");
		// Names without a section must come before any header, or the loader would read them into
		// that section. The empty name sorts first in the Map, which sees to it.
		if (E->key() != "")
			file->store_string("[" + E->key() + "]\n\n");
		// A line holds the name after its section's "[name]" header; a name
		// outside every section (a leading "/" among them) is written whole.
		int cut = E->key() == "" ? 0 : E->key().length() + 1;
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			const String &key = F->get();
			const CustomMap::Element *C = p_custom.find(key);
			Variant value = C ? C->get() : get(key);
			// Under "[display]" cut is 8, so "display/width" is written as "width=". The name is
			// split at its first slash only, and later slashes stay in the line.
			String line = key.substr(cut, key.length()) + "=";
			if (!append_whole(line, _encode_variant(value)) || !append_whole(line, "\n")) {
				FileAccess::abandon_save(file);
				ERR_PRINT("No room in memory for the text of the setting \"" + key + "\": the file was left as it was.");
				return ERR_OUT_OF_MEMORY;
			}
			file->store_string(line);
		}
	}
	// As every saver answers for a write that failed part way.
	return FileAccess::finish_save(file) == OK ? OK : ERR_CANT_CREATE;
}

Error Globals::_save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const CustomMap &p_custom) {
	Error err;
	FileAccess *file = FileAccess::open_for_save(p_file, &err);
	ERR_FAIL_COND_V(err, err);

	uint8_t hdr[4] = { 'E', 'C', 'F', 'G' };
	file->store_buffer(hdr, 4);

	// The number of entries stands ahead of them in the file, so it is summed up over the sections
	// first. The section names themselves are not written, as each key is stored whole.
	int count = 0;
	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next())
		count += E->get().size();
	file->store_32(count);

	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			const String &key = F->get();
			const CustomMap::Element *C = p_custom.find(key);
			Variant value = C ? C->get() : get(key);

			int len = 0;
			// Encoding runs twice: with no buffer it only measures the length, and the second call
			// fills a buffer of that size.
			err = encode_variant(value, nullptr, len);
			// The save has to be given up before the macro below returns, since the file object
			// would otherwise be left open.
			if (err != OK)
				FileAccess::abandon_save(file);
			ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);

			Vector<uint8_t> buff;
			if (buff.resize(len) != OK) {
				FileAccess::abandon_save(file);
				ERR_FAIL_V(ERR_OUT_OF_MEMORY);
			}
			err = encode_variant(value, buff.ptr(), len);
			if (err != OK)
				FileAccess::abandon_save(file);
			ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);

			CharString utf8 = key.utf8();
			// The length counts UTF-8 bytes, not characters, and no closing zero is written; the
			// reader adds its own.
			file->store_32(utf8.length());
			file->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());
			file->store_32(len);
			file->store_buffer(buff.ptr(), len);
		}
	}
	return FileAccess::finish_save(file) == OK ? OK : ERR_CANT_CREATE;
}

Error Globals::save_custom(const String &p_path, const CustomMap &p_custom, const Set<String> &p_ignore_masks) {
	ERR_FAIL_COND_V(p_path=="", ERR_INVALID_PARAMETER);

	Vector<_VCSort> vclist;
	{
		// Held only while the names are gathered. The savers read each value through get, which
		// takes the lock again, so it must be free by then.
		RWLockRead guard(lock);
		for (const SettingKey *K = props.next(nullptr); K; K = props.next(K)) {
			const VariantContainer *v = props.getptr(*K);
			String name = K->get_name();
			// Names in p_custom are left out here and added below, so each appears once, with the
			// custom value.
			if (p_custom.has(name) || !v->persist)
				continue;
			bool discard = false;
			for (const Set<String>::Element *M = p_ignore_masks.front(); M; M = M->next()) {
				if (name.match(M->get())) {
					discard = true;
					break;
				}
			}
			if (discard)
				continue;
			_VCSort vc;
			vc.name = name;
			vc.order = v->order;
			vc.type = v->variant.get_type();
			vc.flags = PROPERTY_USAGE_CHECKABLE | PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR;
			vclist.push_back(vc);
		}
	}
	// Custom entries are saved whatever the masks say and whether or not the stored setting is
	// marked as persisting.
	for (const CustomMap::Element *E = p_custom.front(); E; E = E->next()) {
		_VCSort vc;
		vc.name = E->key();
		vc.order = 0xFFFFFFF;
		vc.type = E->get().get_type();
		vc.flags = PROPERTY_USAGE_STORAGE;
		vclist.push_back(vc);
	}
	vclist.sort();

	// Names grouped by section, each kept whole: the savers read the value
	// by it, and a name with an empty section ("/name") keeps its slash.
	Map<String, List<String>> sections;
	for (int i = 0; i < vclist.size(); i++) {
		const String &name = vclist[i].name;
		// The section ends at the first slash: "display/window/width" goes under "display". A name
		// with no slash goes under the empty section. Names keep their sorted order within each
		// list.
		int div = name.find("/");
		sections[div == -1 ? String() : name.substr(0, div)].push_back(name);
	}

	// The ending of the path picks the form; any other ending is reported and nothing is written.
	if (p_path.ends_with(".cfg"))
		return _save_settings_text(p_path, sections, p_custom);
	if (p_path.ends_with(".cfb"))
		return _save_settings_binary(p_path, sections, p_custom);
	ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
}

Error Globals::save() {
	// Without a project folder there is no "engine.cfg" to write.
	ERR_FAIL_COND_V(resource_path == "", ERR_UNCONFIGURED);
	return save_custom(resource_path + "/engine.cfg");
}

Error Globals::_save_custom_bnd(const String &p_file) {
	// The form scripts call: custom values and masks stay at their defaults.
	return save_custom(p_file);
}

/* --------------------------------------------------------------- defaults */

static Variant _key_events(std::initializer_list<InputEvent> p_events) {
	// An input action's default is an Array of events, in the order given.
	Array va;
	for (const InputEvent &e : p_events)
		va.push_back(e);
	return va;
}

static InputEvent _key(uint32_t p_scancode, bool p_shift = false) {
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = p_scancode;
	key.key.mod.shift = p_shift;
	return key;
}

static InputEvent _joy_button(int p_button) {
	InputEvent joyb;
	joyb.type = InputEvent::JOYSTICK_BUTTON;
	joyb.joy_button.button_index = p_button;
	return joyb;
}

static void register_android_global_defaults() {
	// These platform keys are defined whatever system is running. Where the name matches, storing
	// one sets the plain key too: on Android "display.Android/driver" also gives "display/driver".
	GLOBAL_DEF("rasterizer.Android/use_fragment_lighting", false);
	GLOBAL_DEF("rasterizer.Android/fp16_framebuffer", false);
	GLOBAL_DEF("display.Android/driver", "GLES2");
	// Has to follow the definition above, because a setting that does not exist cannot be
	// described.
	Globals::get_singleton()->set_custom_property_info("display.Android/driver", PropertyInfo(Variant::STRING, "display.Android/driver", PROPERTY_HINT_ENUM, "GLES2"));
}

static void register_iphone_global_defaults() {
	GLOBAL_DEF("rasterizer.iOS/use_fragment_lighting", false);
	GLOBAL_DEF("rasterizer.iOS/fp16_framebuffer", false);
	GLOBAL_DEF("display.iOS/driver", "GLES2");
	Globals::get_singleton()->set_custom_property_info("display.iOS/driver", PropertyInfo(Variant::STRING, "display.iOS/driver", PROPERTY_HINT_ENUM, "GLES1,GLES2"));
	GLOBAL_DEF("display.iOS/use_cadisplaylink", true);
}

void Globals::register_global_defaults() {
	register_android_global_defaults();
	register_iphone_global_defaults();
}

/* ------------------------------------------------------------ project set-up */

bool Globals::_is_planted(const String &p_path) const {
	if (p_path.begins_with("res://") || !OS::get_singleton() || !OS::get_singleton()->is_foreign_file_in_shared_dir(p_path))
		return false;
	WARN_PRINT(String("Skipped " + p_path + ": another user owns it, in a folder every user may write.").utf8().get_data());
	return true;
}

Error Globals::_load_settings_from(const String &p_prefix) {
	String cfg = p_prefix + "engine.cfg";
	String cfb = p_prefix + "engine.cfb";
	// The binary file is tried only when the text one is skipped or cannot be opened. An
	// engine.cfg with faulty lines still counts as loaded, so engine.cfb is then left unread.
	if ((_is_planted(cfg) || _load_settings(cfg) != OK) && (_is_planted(cfb) || _load_settings_binary(cfb) != OK))
		return ERR_FILE_NOT_FOUND;
	String over = p_prefix + "override.cfg";
	// Read last so that its values replace those just loaded, except that a plain key already set
	// by a platform key keeps its value.
	if (!_is_planted(over))
		_load_settings(over); // optional
	return OK;
}

bool Globals::_load_resource_pack(const String &p_pack) {
	PackedData *packs = PackedData::get_singleton();
	if (!packs || packs->is_disabled())
		return false;
	if (packs->add_pack(p_pack) != OK)
		return false;
	using_datapack = true;
	DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
	return true;
}

// Used for packs that setup finds by looking in a folder. A pack named by the caller, or joined to
// the executable, goes straight to _load_resource_pack.
bool Globals::_load_resource_pack_checked(const String &p_pack) {
	return !_is_planted(p_pack) && _load_resource_pack(p_pack);
}

static String _without_trailing_slash(const String &p_path) {
	return p_path.ends_with("/") ? p_path.substr(0, p_path.length() - 1) : p_path;
}

// Tries the sources in a fixed order: the named pack, a pack in the executable, the network
// client, the system's resource folder, and last the folders from p_path upwards. The first that
// applies decides. Only a named pack that will not open, or a folder search that finds no
// settings, returns an error.
Error Globals::setup(const String &p_path, const String &p_main_pack) {
	if (p_main_pack != "") {
		bool ok = _load_resource_pack(p_main_pack);
		ERR_FAIL_COND_V(!ok, ERR_CANT_OPEN);
		_load_settings_from("res://");
		return OK;
	}

	OS *os = OS::get_singleton();
	String exec_path = os ? os->get_executable_path() : String();
	if (exec_path != "" && _load_resource_pack(exec_path)) {
		// The settings come from the pack, yet resource_path still names a real folder: the one
		// given, or else the current one.
		if (p_path != "") {
			resource_path = p_path;
		} else {
			DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			if (d) {
				resource_path = d->get_current_dir();
				memdelete(d);
			}
		}
		_load_settings_from("res://");
		return OK;
	}

	if (FileAccessNetworkClient::get_singleton()) {
		_load_settings_from("res://");
		return OK;
	}

	if (os && os->get_resource_dir() != "") {
		resource_path = _without_trailing_slash(os->get_resource_dir().replace("\\", "/"));
		print_line("has res dir: " + resource_path);
		// The zip is tried only if the pck could not be loaded, and having neither is no error.
		if (!_load_resource_pack("res://data.pck"))
			_load_resource_pack("res://data.zip");
		print_line("exists engine cfg? " + itos(FileAccess::exists("/engine.cfg")));
		// A folder without settings is accepted, and override.cfg is then not read.
		if (_load_settings("res://engine.cfg") != OK && _load_settings_binary("res://engine.cfb") != OK)
			return OK;
		print_line("loaded engine.cfg");
		_load_settings("res://override.cfg");
		return OK;
	}

	DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!d) {
		resource_path = p_path;
	} else {
		if (p_path != "")
			d->change_dir(p_path);
		// Read back from the system, so a relative p_path becomes a full one, and an empty one
		// means the current folder.
		String candidate = d->get_current_dir();
		String current_dir = candidate;
		// For an executable "/opt/game.x86" this is "game", so game.pck and game.zip are tried
		// before data.pck and data.zip.
		String exec_name = exec_path.get_file().basename();
		bool found = false;

		if (_load_resource_pack_checked(current_dir + "/" + exec_name + ".pck") || _load_resource_pack_checked(current_dir + "/" + exec_name + ".zip")) {
			found = _load_settings_from("res://") == OK;
		} else if (_load_resource_pack_checked(current_dir + "/data.pck") || _load_resource_pack_checked(current_dir + "/data.zip")) {
			found = _load_settings_from("res://") == OK;
		} else {
			// Climbs until a folder has settings. Started in "/home/proj/scenes" with engine.cfg
			// in "/home/proj", the second pass finds it, and candidate becomes "/home/proj". If
			// none is found, candidate is still the starting folder.
			while (true) {
				if (_load_settings_from(current_dir + "/") == OK) {
					candidate = current_dir;
					found = true;
					break;
				}
				d->change_dir("..");
				// At the root ".." leads nowhere new, and the unchanged folder ends the climb.
				if (d->get_current_dir() == current_dir)
					break; // the root
				current_dir = d->get_current_dir();
			}
		}

		resource_path = candidate.replace("\\", "/");
		memdelete(d);
		if (!found)
			return ERR_FILE_NOT_FOUND;
	}

	// Other methods add their own slash, as save does with "/engine.cfg", so the stored folder
	// must not end in one.
	resource_path = _without_trailing_slash(resource_path);
	return OK;
}

void Globals::_bind_methods() {
	ObjectTypeDB::bind_method("has", &Globals::has);
	ObjectTypeDB::bind_method("set_order", &Globals::set_order);
	ObjectTypeDB::bind_method("get_order", &Globals::get_order);
	ObjectTypeDB::bind_method("set_persisting", &Globals::set_persisting);
	ObjectTypeDB::bind_method("is_persisting", &Globals::is_persisting);
	ObjectTypeDB::bind_method("add_property_info", &Globals::_add_property_info_bind);
	ObjectTypeDB::bind_method("clear", &Globals::clear);
	ObjectTypeDB::bind_method("localize_path", &Globals::localize_path);
	ObjectTypeDB::bind_method("globalize_path", &Globals::globalize_path);
	ObjectTypeDB::bind_method("save", &Globals::save);
	ObjectTypeDB::bind_method("has_singleton", &Globals::has_singleton);
	// Scripts know this as get_singleton, a name that in C++ belongs to the accessor of Globals
	// itself. add_property_info and save_custom likewise lead to methods with other names.
	ObjectTypeDB::bind_method("get_singleton", &Globals::get_singleton_object);
	ObjectTypeDB::bind_method("load_resource_pack", &Globals::_load_resource_pack);
	ObjectTypeDB::bind_method("save_custom", &Globals::_save_custom_bnd);
}

Globals::Globals() {
	singleton = this;

	const struct {
		const char *key;
		Variant value;
	} builtins[] = {
		{ "application/name", "" },
		{ "application/main_scene", "" },
		{ "application/disable_stdout", false },
		{ "application/use_shared_user_dir", true },
		{ "input/ui_accept", _key_events({ _key(KEY_RETURN), _key(KEY_ENTER), _key(KEY_SPACE), _joy_button(0) }) },
		{ "input/ui_select", _key_events({ _key(KEY_SPACE), _joy_button(3) }) },
		{ "input/ui_cancel", _key_events({ _key(KEY_ESCAPE), _joy_button(1) }) },
		{ "input/ui_focus_next", _key_events({ _key(KEY_TAB) }) },
		{ "input/ui_focus_prev", _key_events({ _key(KEY_TAB, true) }) },
		{ "input/ui_left", _key_events({ _key(KEY_LEFT), _joy_button(14) }) },
		{ "input/ui_right", _key_events({ _key(KEY_RIGHT), _joy_button(15) }) },
		{ "input/ui_up", _key_events({ _key(KEY_UP), _joy_button(12) }) },
		{ "input/ui_down", _key_events({ _key(KEY_DOWN), _joy_button(13) }) },
		{ "input/ui_page_up", _key_events({ _key(KEY_PAGEUP) }) },
		{ "input/ui_page_down", _key_events({ _key(KEY_PAGEDOWN) }) },
		{ "debug/profiler_max_functions", 16384 },
	};
	// None of these names has a platform part, so plain _store is enough. An empty text is a
	// STRING and not NIL, so "application/name" exists from the start.
	for (const auto &b : builtins)
		_store(b.key, b.value);

	// Written straight into the map, because set_custom_property_info would refuse names such as
	// "display/orientation" that are not stored yet.
	custom_prop_info["application/main_scene"] = PropertyInfo(Variant::STRING, "application/main_scene", PROPERTY_HINT_FILE, "tscn,scn,xscn,xml,res");
	custom_prop_info["display/orientation"] = PropertyInfo(Variant::STRING, "display/orientation", PROPERTY_HINT_ENUM, "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["render/mipmap_policy"] = PropertyInfo(Variant::INT, "render/mipmap_policy", PROPERTY_HINT_ENUM, "Allow,Allow For Po2,Disallow");
	custom_prop_info["render/thread_model"] = PropertyInfo(Variant::INT, "render/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["physics_2d/thread_model"] = PropertyInfo(Variant::INT, "physics_2d/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
}

Globals::~Globals() {
	singleton = nullptr;
}

/* -------------------------------------------------------------- defining */

Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default) {
	Globals *globals = Globals::get_singleton();
	return globals ? globals->get_or_define(p_var, p_default) : p_default;
}

Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default) {
	Globals *globals = Globals::get_singleton();
	return globals ? globals->get_or_define(p_var, p_default) : p_default;
}

Variant _GLOBAL_DEF(const char *p_var, const Variant &p_default) {
	// Chooses the String form explicitly; a literal could otherwise turn into a String or a
	// StringName equally well, and the call would be ambiguous.
	return _GLOBAL_DEF(String(p_var), p_default);
}
