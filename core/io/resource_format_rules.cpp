/* What each stored form gives back of the values it is handed, as far as a
 * dictionary needs it to tell whether two of its keys stay two; the reading
 * of stored texts whole and of stored numbers that must fit; the cycles of a
 * file's references by id. */
#include "core/io/resource_format_rules.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/math_layout.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "core/resource.h"
#include "core/string_to_int_saturated.h"
#include "core/unmade_values.h"

namespace resource_format {

namespace {

/* One 32-bit component as the form reads it back: the text forms write the
 * digits (or the word) that read back as the float, XML six digits. */
real_t _kept_component(real_t p_value, KeyForm p_form) {
	return p_form == FORM_XML ? (real_t)parse_stored_real(rtoss(p_value)) : p_value;
}

Variant _kept_real(double p_value, KeyForm p_form) {
	float value = (float)p_value;
	return p_form == FORM_XML ? parse_stored_real(rtos(value)) : (double)value;
}

template <class T>
Variant _kept_math(const Variant &p_value, int p_count, KeyForm p_form) {
	real_t c[MATH_LAYOUT_MAX_COMPONENTS];
	math_components<T>(p_value.operator T(), c);
	for (int i = 0; i < p_count; i++)
		c[i] = _kept_component(c[i], p_form);
	return math_from_components<T>(c);
}

template <class T>
Variant _kept_pool(const Variant &p_value, KeyForm p_form) {
	DVector<T> pool = p_value;
	const int words = sizeof(T) / sizeof(real_t);
	int len = pool.size();
	DVector<T> kept;
	if (!len || kept.resize(len) != OK)
		return pool;
	typename DVector<T>::Read r = pool.read();
	typename DVector<T>::Write w = kept.write();
	for (int i = 0; i < len; i++) {
		real_t c[4];
		memcpy(c, &r[i], sizeof(T));
		for (int j = 0; j < words; j++)
			c[j] = _kept_component(c[j], p_form);
		memcpy((void *)&w[i], c, sizeof(T));
	}
	return kept;
}

/* What the binary values and the text forms keep of a key event alike. */
void _kept_key(InputEvent &r_kept, const InputEvent &p_event) {
	r_kept.key.mod.shift = input_flag(p_event.key.mod.shift);
	r_kept.key.mod.alt = input_flag(p_event.key.mod.alt);
	r_kept.key.mod.control = input_flag(p_event.key.mod.control);
	r_kept.key.mod.meta = input_flag(p_event.key.mod.meta);
	r_kept.key.scancode = p_event.key.scancode;
}

Variant _kept_event(const InputEvent &p_event, KeyForm p_form) {
	InputEvent kept;
	kept.type = p_event.type;
	switch (p_form) {
		case FORM_BINARY:
			// Stored as an event of no kind.
			kept.type = InputEvent::NONE;
			return kept;
		case FORM_XML:
			return Variant();
		case FORM_VALUES:
			kept.device = p_event.device;
			switch (p_event.type) {
				case InputEvent::KEY:
					_kept_key(kept, p_event);
					break;
				case InputEvent::MOUSE_BUTTON: kept.mouse_button.button_index = p_event.mouse_button.button_index; break;
				case InputEvent::JOYSTICK_MOTION:
					kept.joy_motion.axis = p_event.joy_motion.axis;
					kept.joy_motion.axis_value = p_event.joy_motion.axis_value;
					break;
				case InputEvent::JOYSTICK_BUTTON: kept.joy_button.button_index = p_event.joy_button.button_index; break;
				case InputEvent::SCREEN_TOUCH: kept.screen_touch.index = p_event.screen_touch.index; break;
				default: break;
			}
			return kept;
		default: // the text forms
			switch (p_event.type) {
				case InputEvent::NONE: return kept;
				case InputEvent::KEY:
					_kept_key(kept, p_event);
					return kept;
				case InputEvent::MOUSE_BUTTON:
					kept.mouse_button.button_index = p_event.mouse_button.button_index;
					return kept;
				case InputEvent::JOYSTICK_MOTION:
					kept.joy_motion.axis = p_event.joy_motion.axis;
					kept.joy_motion.axis_value = (float)real_to_int32_wrap(p_event.joy_motion.axis_value);
					return kept;
				case InputEvent::JOYSTICK_BUTTON:
					kept.joy_button.button_index = p_event.joy_button.button_index;
					return kept;
				default:
					return Variant(); // no text form: null
			}
	}
}

Variant _kept_object(const Variant &p_value, KeyForm p_form) {
	// The binary forms keep a null object, the text and XML forms a null:
	// two keys apart in a dictionary, as they hash apart.
	const Variant null_object = (Object *)nullptr;
	if (p_form == FORM_VALUES)
		return null_object;
	Object *obj = p_value;
	Resource *res = obj ? obj->cast_to<Resource>() : nullptr;
	if (!res)
		return p_form == FORM_BINARY ? null_object : Variant();
	if (p_form == FORM_TEXT_VALUE && !res->get_path().is_resource_file())
		return Variant();
	return p_value;
}

} // namespace

Ref<Resource> held_resource(const Variant &p_value) {
	Object *obj = p_value;
	Resource *res = obj ? obj->cast_to<Resource>() : nullptr;
	return res && res->is_referenced() ? Ref<Resource>(res) : Ref<Resource>();
}

namespace {

/* kept_value's walk. Past the nesting limit the value is refused by every
 * form, so the walk stops there for good (r_cut): a container that holds
 * itself in two places would otherwise be walked once for each of the 2^128
 * ways down to the limit. */
Variant _kept_walk(const Variant &p_value, KeyForm p_form, int p_depth, bool &r_cut) {
	switch (p_value.get_type()) {
		case Variant::ARRAY: {
			if (r_cut || p_depth >= MAX_NESTING_DEPTH) {
				r_cut = true;
				return p_value; // refused for its depth, not looked at here
			}
			const Array a = p_value;
			Array kept;
			kept.resize(a.size());
			for (int i = 0; i < a.size() && !r_cut; i++)
				kept[i] = _kept_walk(a[i], p_form, p_depth + 1, r_cut);
			return kept;
		}
		case Variant::DICTIONARY: {
			if (r_cut || p_depth >= MAX_NESTING_DEPTH) {
				r_cut = true;
				return p_value;
			}
			const Dictionary d = p_value;
			Dictionary kept;
			d.for_each([&kept, p_form, p_depth, &r_cut](const Variant &p_key, const Variant &p_held) {
				Variant key = _kept_walk(p_key, p_form, p_depth + 1, r_cut);
				if (r_cut)
					return false;
				kept[key] = _kept_walk(p_held, p_form, p_depth + 1, r_cut);
				return !r_cut;
			});
			return kept;
		}
		default:
			return kept_value(p_value, p_form, p_depth);
	}
}

} // namespace

Variant kept_value(const Variant &p_value, KeyForm p_form, int p_depth) {
	switch (p_value.get_type()) {
		case Variant::REAL:
			return _kept_real(p_value, p_form);
#define KEPT_MATH_VALUE(m_type, m_class, m_count) \
	case Variant::m_type:                         \
		return _kept_math<m_class>(p_value, (m_count), p_form);
			MATH_LAYOUT_ROWS(KEPT_MATH_VALUE)
#undef KEPT_MATH_VALUE
		case Variant::IMAGE:
			// An empty image has no data to store in a binary file.
			if (p_form == FORM_BINARY && p_value.operator Image().empty())
				return Variant();
			return p_value;
		case Variant::_RID:
			switch (p_form) {
				case FORM_BINARY: return (int)p_value.operator RID().get_id();
				case FORM_VALUES: return RID();
				default: return Variant();
			}
		case Variant::OBJECT:
			return _kept_object(p_value, p_form);
		case Variant::INPUT_EVENT:
			return _kept_event(p_value, p_form);
		case Variant::REAL_ARRAY:
			return _kept_pool<real_t>(p_value, p_form);
		case Variant::VECTOR2_ARRAY:
			return _kept_pool<Vector2>(p_value, p_form);
		case Variant::VECTOR3_ARRAY:
			return _kept_pool<Vector3>(p_value, p_form);
		case Variant::COLOR_ARRAY:
			return _kept_pool<Color>(p_value, p_form);
		case Variant::ARRAY:
		case Variant::DICTIONARY: {
			bool cut = false;
			return _kept_walk(p_value, p_form, p_depth, cut);
		}
		default:
			return p_value;
	}
}

namespace {

thread_local uint64_t errors_on_thread = 0;

void count_error(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType p_type) {
	// Called on the thread that reports.
	if (p_type == ERR_HANDLER_ERROR)
		errors_on_thread++;
}

} // namespace

WriteWatch::WriteWatch() {
	handler.errfunc = count_error;
	add_error_handler(&handler);
}

WriteWatch::~WriteWatch() {
	remove_error_handler(&handler);
}

bool WriteWatch::read(const Object *p_object, const StringName &p_name, Variant &r_value) {
	// Whether the value was made is told where it is made, not by reports:
	// a getter may report (a look-up that misses, a handler of a signal it
	// emits, a save of its own that is refused) and still return its value,
	// which is saved as any other. What it reported is not the write's.
	const uint64_t reported = errors_on_thread;
	const uint64_t unmade = UnmadeValues::count();
	r_value = p_object->get(p_name);
	errors_on_thread = reported;
	if (likely(UnmadeValues::count() == unmade))
		return true;
	r_value = Variant();
	ERR_PRINTS("The value of \"" + String(p_name) + "\" in " + p_object->get_type() + " could not be read (see the error before): nothing is saved.");
	return false;
}

void WriteWatch::begin() {
	begun = errors_on_thread;
}

WriteWatch::Excused::Excused()
    : before(errors_on_thread) {
}

WriteWatch::Excused::~Excused() {
	errors_on_thread = before;
}

bool WriteWatch::clean(const String &p_path) const {
	if (likely(errors_on_thread == begun))
		return true;
	ERR_PRINTS("Writing \"" + p_path + "\" met an error (see the error before): the file was left as it was.");
	return false;
}

bool find_keys_stored_alike(const Dictionary &p_dict, KeyForm p_form, Variant &r_first, Variant &r_second) {
	// Each key as it comes back, with the key it came from: a key that comes
	// back equal to nothing (a NaN) is never found, as the reader does not
	// find it either, and comes back as an entry of its own. A key nested past
	// the limit is refused for its depth by every form, and is no other's twin.
	Dictionary kept;
	bool alike = false;
	p_dict.for_each([&](const Variant &p_key, const Variant &) {
		bool cut = false;
		Variant back = _kept_walk(p_key, p_form, 0, cut);
		if (cut)
			return true;
		if (const Variant *earlier = kept.getptr(back)) {
			r_first = *earlier;
			r_second = p_key;
			alike = true;
			return false;
		}
		kept[back] = p_key;
		return true;
	});
	return alike;
}

bool has_keys_stored_alike(const Dictionary &p_dict, KeyForm p_form) {
	Variant first, second;
	if (!find_keys_stored_alike(p_dict, p_form, first, second))
		return false;
	// Shown as printed, and not at any length.
	String a = first, b = second;
	if (a.length() > 40)
		a = a.substr(0, 40) + "...";
	if (b.length() > 40)
		b = b.substr(0, 40) + "...";
	ERR_PRINTS("The dictionary keys " + a + " and " + b + " would be stored alike, and one of their entries lost: nothing is stored.");
	return true;
}

bool parse_utf8_runs(String &r_text, const char *p_bytes, int p_len) {
	if (p_len <= 0) {
		r_text = String();
		return false;
	}
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_bytes);

	// The runs between zero bytes, each decoded on its own; the decoder drops
	// a mark that starts its input, which here is a character of the text.
	Vector<String> runs;
	int from = 0;
	int chars = 0;
	while (true) {
		const uint8_t *zero = (const uint8_t *)memchr(bytes + from, 0, p_len - from);
		int to = zero ? int(zero - bytes) : p_len;
		String run;
		if (to > from && run.parse_utf8(p_bytes + from, to - from))
			return r_text.parse_utf8(p_bytes, p_len); // not UTF-8: as the decoder gives it
		if (to - from >= 3 && bytes[from] == 0xEF && bytes[from + 1] == 0xBB && bytes[from + 2] == 0xBF)
			run = String::chr(0xFEFF) + run;
		chars += run.length();
		runs.push_back(run);
		if (!zero)
			break;
		chars++; // the zero
		from = to + 1;
	}
	String text;
	if (text.resize(chars + 1) != OK)
		return true;
	CharType *dst = text.ptr();
	for (int i = 0; i < runs.size(); i++) {
		if (i)
			*dst++ = 0;
		memcpy(dst, runs[i].c_str(), sizeof(CharType) * runs[i].length());
		dst += runs[i].length();
	}
	*dst = 0;
	r_text = text;
	return false;
}

String claimed_extension(const Resource *p_resource) {
	String ext = p_resource->get_base_extension().to_lower();
	return ObjectTypeDB::is_resource_base_extension(ext) ? ext : String();
}

String node_path_text(const NodePath &p_path) {
	String text = p_path;
	if (p_path.get_subname_count() && p_path.get_property() == StringName())
		text += ":";
	return text;
}

bool parse_stored_int(const String &p_text, int &r_value, const char **r_why) {
	const int len = p_text.length();
	const int first = len && p_text[0] == '-' ? 1 : 0;
	bool digits = len > first;
	for (int i = first; i < len && digits; i++)
		digits = p_text[i] >= '0' && p_text[i] <= '9';
	if (!digits) {
		if (r_why)
			*r_why = "is not a whole number";
		return false;
	}
	bool fits = false;
	int value = string_to_int_saturated(p_text, &fits);
	if (!fits) {
		if (r_why)
			*r_why = "does not fit in 32 bits";
		return false;
	}
	r_value = value;
	return true;
}

namespace {

/* The infinity or NaN that p_text spells as the XML writer spells them. */
template <class C>
bool _stored_real_word(const C *p_text, double &r_value) {
	auto blank = [](C p_c) { return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\r'; };
	while (blank(*p_text))
		p_text++;
	const bool negative = *p_text == '-';
	p_text += negative;
	if (p_text[0] == 'i' && p_text[1] == 'n' && p_text[2] == 'f')
		r_value = negative ? -INFINITY : INFINITY;
	else if (p_text[0] == 'n' && p_text[1] == 'a' && p_text[2] == 'n')
		r_value = NAN;
	else
		return false;
	for (p_text += 3; blank(*p_text);)
		p_text++;
	return !*p_text;
}

} // namespace

double parse_stored_real(const char *p_text) {
	double value;
	return _stored_real_word(p_text, value) ? value : String::to_double(p_text);
}

double parse_stored_real(const String &p_text) {
	double value;
	return _stored_real_word(p_text.c_str(), value) ? value : p_text.to_double();
}

String chain_text(const Vector<String> &p_paths, bool p_shortened) {
	String text;
	for (int i = 0; i < p_paths.size(); i++) {
		if (p_shortened && i == 2 && p_paths.size() > 5) {
			text += " -> ...";
			i = p_paths.size() - 3;
			continue;
		}
		text += (i ? " -> " : "") + p_paths[i];
	}
	return text;
}

void FileReferences::refer(int p_from, int p_to, bool p_read) {
	if (p_from == p_to)
		return;
	ahead = ahead || !p_read;
	if (ahead)
		refs[p_from].insert(p_to);
}

String FileReferences::find_cycle() const {
	// A walk from each resource in turn, without recursion (a file may
	// chain many): a reference to one still on the walk's path closes a cycle.
	enum {
		ON_PATH = 1,
		DONE = 2,
	};
	Map<int, int> state;
	struct Step {
		int id;
		const Set<int>::Element *next; // the next reference of id to follow
	};
	Vector<Step> path;
	for (const Map<int, Set<int>>::Element *S = refs.front(); S; S = S->next()) {
		if (state.has(S->key()))
			continue;
		state[S->key()] = ON_PATH;
		path.push_back({ S->key(), S->get().front() });
		while (path.size()) {
			Step &top = path[path.size() - 1];
			if (!top.next) {
				state[top.id] = DONE;
				path.resize(path.size() - 1);
				continue;
			}
			int to = top.next->get();
			top.next = top.next->next();
			const Map<int, int>::Element *T = state.find(to);
			if (T && T->get() == DONE)
				continue;
			if (T) {
				int from = 0;
				while (path[from].id != to)
					from++;
				String chain;
				for (int i = from; i < path.size(); i++)
					chain += itos(path[i].id) + " -> ";
				chain += itos(to);
				// No resource refers to itself here: the cycle has two at least.
				return "The sub-resource " + itos(to) + " refers to the sub-resource " + itos(path[from + 1].id) + ", which leads back to it: " + chain;
			}
			state[to] = ON_PATH;
			const Map<int, Set<int>>::Element *R = refs.find(to);
			if (R)
				path.push_back({ to, R->get().front() });
			else
				state[to] = DONE;
		}
	}
	return String();
}

} // namespace resource_format
