/* Generated values through every saver. The input draws a value from every
 * type and its edges (empty values, the character 0, NaN, the infinities,
 * -0.0, 1e-40, the largest ints, every input event kind, RIDs, objects and
 * resources, images of each format, containers nested to the limit and one
 * past it, a container holding itself), as a value or as a dictionary key,
 * held as a property or a meta. Each form (.tres, .res, .xml, .tscn, .scn,
 * .xscn, ConfigFile, var2str, var2bytes, File.store_var, StreamPeer.put_var)
 * saves it over a good file, and what comes back must be what the table of
 * tests/support/kept_values says: the value as that form keeps it, or a
 * refusal with the old file intact (a null in its place for store_var and
 * put_var). */
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/os/input_event.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_scene.h"
#include "tests/support/kept_values.h"
#include "tests/support/project_folders.h"
#include "tests/support/saver_forms.h"
#include "tests/support/temp_folder.h"

namespace {

/* A folder of the process's own, in memory where the system has a place
 * for it: every save ends with an fsync, which on a disk would cost each run
 * milliseconds per form. */
TempFolder *make_folder() {
	struct stat st;
	bool shm = !getenv("TMPDIR") && stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
	if (shm)
		setenv("TMPDIR", "/dev/shm", 1);
	TempFolder *folder = new TempFolder("tarvo-fuzz-saved");
	if (shm)
		unsetenv("TMPDIR");
	return folder;
}

/* What the runs share: a project folder of their own, its settings, the
 * good files, and a resource with a file of its own. */
struct World {
	TempFolder *folder = make_folder();
	TestGlobals *globals = nullptr;
	SaverForms *forms = nullptr;
	Ref<KeptHolder> in_file;
};
World *world = nullptr;

// Before the scene and the core go down (registered after them, so first).
void world_down() {
	world->in_file = Ref<KeptHolder>();
	delete world->forms;
	memdelete(world->globals);
	delete world->folder;
	delete world;
	world = nullptr;
}

void world_up() {
	if (world)
		return;
	fuzz_scene_up();
	_print_line_enabled = false; // the binary saver's "SAVING:" lines
	world = new World;
	world->folder->make_dir("project");
	world->globals = memnew(TestGlobals(world->folder->str("project")));
	world->forms = new SaverForms(world->folder->at("project"));
	Ref<KeptHolder> held = memnew(KeptHolder);
	held->put("n", 1);
	ResourceSaver::save("res://held.tres", held);
	world->in_file = ResourceLoader::load("res://held.tres");
	fuzz_check(world->in_file.is_valid());
	atexit(world_down);
}

/* The input, with the bit patterns of its numbers. */
struct Input : FuzzInput {
	/* Four bytes, the highest first (the seeds are written so). */
	uint32_t u32_high_first() {
		uint32_t v = 0;
		for (int i = 0; i < 4; i++)
			v = v << 8 | byte();
		return v;
	}
	uint64_t u64_high_first() {
		const uint64_t high = u32_high_first(); // read first: the operands of | are read in no set order
		return high << 32 | u32_high_first();
	}
	template <class T, size_t N>
	const T &pick(const T (&p_table)[N]) { return p_table[byte() % N]; }
};

const double REALS[] = { 0.0, -0.0, NAN, -NAN, INFINITY, -INFINITY, 1e-40, -1e-40, 1e300, 0.1, 1.0 / 3, 0.5, -2.0, 123456789.0, 1e-5, FLT_MAX, FLT_MIN, 16777217.0, 0.000123456, 2.5e-7 };
const int INTS[] = { 0, 1, -1, 42, INT_MAX, INT_MIN, 65535, -65536 };
const float AXES[] = { 0, 0.5f, -1, 2.75f };

struct Maker {
	Input &in;
	std::vector<Array> loops; // containers that hold themselves, let go after the run
	int nodes = 0; // values made so far: a run stays small

	real_t component() {
		uint8_t b = in.byte();
		if (b < 200)
			return (real_t)REALS[b % (sizeof(REALS) / sizeof(REALS[0]))];
		uint32_t bits = in.u32_high_first();
		float f;
		memcpy(&f, &bits, 4);
		return f;
	}

	double real() {
		uint8_t b = in.byte();
		if (b < 200)
			return REALS[b % (sizeof(REALS) / sizeof(REALS[0]))];
		uint64_t bits = in.u64_high_first();
		double d;
		memcpy(&d, &bits, 8);
		return d;
	}

	String text() {
		static const CharType pieces[][4] = {
			{ 'x', 0 },
			{ 0 }, // the character 0, as a piece of its own below
			{ 0xFEFF, 0 },
			{ 0xE9, 0 },
			{ '"', '\\', '\'', '?' },
			{ '\n', '\t', '\r', 0 },
			{ 1, 31, 0x7F, 0 },
			{ '&', '<', '>', ';' },
			{ 0x10FFFF, 0 },
			{ ' ', '[', '=', 0 },
			{ 0x1F600, 'a', 0 },
		};
		const int kinds = sizeof(pieces) / sizeof(pieces[0]);
		String s;
		int count = in.byte() % 4;
		for (int i = 0; i < count; i++) {
			int k = in.byte() % kinds;
			if (k == 1) {
				s += (CharType)0;
				continue;
			}
			for (int j = 0; j < 4 && pieces[k][j]; j++)
				s += pieces[k][j];
		}
		return s;
	}

	Image image() {
		struct Kind {
			Image::Format format;
			int side;
		};
		static const Kind kinds[] = {
			{ Image::FORMAT_GRAYSCALE, 2 },
			{ Image::FORMAT_INTENSITY, 2 },
			{ Image::FORMAT_GRAYSCALE_ALPHA, 2 },
			{ Image::FORMAT_RGB, 2 },
			{ Image::FORMAT_RGBA, 1 },
			{ Image::FORMAT_INDEXED, 2 },
			{ Image::FORMAT_INDEXED_ALPHA, 2 },
			{ Image::FORMAT_YUV_422, 2 },
			{ Image::FORMAT_YUV_444, 2 },
			{ Image::FORMAT_BC1, 4 },
			{ Image::FORMAT_BC2, 4 },
			{ Image::FORMAT_BC3, 4 },
			{ Image::FORMAT_BC4, 4 },
			{ Image::FORMAT_BC5, 4 },
			{ Image::FORMAT_PVRTC2, 8 },
			{ Image::FORMAT_PVRTC2_ALPHA, 8 },
			{ Image::FORMAT_PVRTC4, 8 },
			{ Image::FORMAT_PVRTC4_ALPHA, 8 },
			{ Image::FORMAT_ETC, 4 },
			{ Image::FORMAT_ATC, 4 },
			{ Image::FORMAT_ATC_ALPHA_EXPLICIT, 4 },
			{ Image::FORMAT_ATC_ALPHA_INTERPOLATED, 4 },
			{ Image::FORMAT_CUSTOM, 2 },
		};
		uint8_t b = in.byte();
		if (b % 8 == 0)
			return Image(); // empty
		const Kind &kind = kinds[b % (sizeof(kinds) / sizeof(kinds[0]))];
		int size = kind.format == Image::FORMAT_CUSTOM ? 1 + in.byte() % 5 : Image::get_image_data_size(kind.side, kind.side, kind.format, 0);
		DVector<uint8_t> data;
		data.resize(size);
		for (int i = 0; i < size; i++)
			data.set(i, in.byte());
		return Image(kind.side, kind.side, 0, kind.format, data);
	}

	InputEvent event() {
		InputEvent ie;
		ie.type = in.byte() % InputEvent::TYPE_MAX;
		ie.device = in.byte() % 4;
		uint8_t b = in.byte();
		switch (ie.type) {
			case InputEvent::KEY:
				ie.key.scancode = in.pick(INTS);
				ie.key.mod.shift = b & 1;
				ie.key.mod.alt = b & 2;
				ie.key.mod.control = b & 4;
				ie.key.mod.meta = b & 8;
				ie.key.pressed = b & 16;
				ie.key.unicode = b & 32 ? 'a' : 0;
				ie.key.echo = b & 64;
				break;
			case InputEvent::MOUSE_MOTION:
				ie.mouse_motion.x = b;
				ie.mouse_motion.relative_y = -b;
				break;
			case InputEvent::MOUSE_BUTTON:
				ie.mouse_button.button_index = b % 8;
				ie.mouse_button.pressed = b & 8;
				ie.mouse_button.x = b;
				break;
			case InputEvent::JOYSTICK_MOTION:
				ie.joy_motion.axis = b % 4;
				ie.joy_motion.axis_value = in.pick(AXES);
				break;
			case InputEvent::JOYSTICK_BUTTON:
				ie.joy_button.button_index = b % 16;
				ie.joy_button.pressed = b & 16;
				break;
			case InputEvent::SCREEN_TOUCH:
				ie.screen_touch.index = b % 5;
				ie.screen_touch.pressed = b & 8;
				ie.screen_touch.x = b;
				break;
			case InputEvent::SCREEN_DRAG:
				ie.screen_drag.index = b % 5;
				ie.screen_drag.x = b;
				break;
			case InputEvent::ACTION:
				ie.action.action = b % 3;
				ie.action.pressed = b & 4;
				break;
		}
		return ie;
	}

	Variant object() {
		switch (in.byte() % 4) {
			case 0: return (Object *)nullptr;
			case 1: return Ref<Reference>(memnew(Reference));
			case 2: {
				Ref<KeptHolder> inside = memnew(KeptHolder);
				inside->put("n", in.byte());
				return inside;
			}
			default: return world->in_file;
		}
	}

	template <class T>
	Variant pool(T (Maker::*p_element)()) {
		DVector<T> pool;
		int count = in.byte() % 4;
		for (int i = 0; i < count; i++)
			pool.push_back((this->*p_element)());
		return pool;
	}
	uint8_t raw_byte() { return in.byte(); }
	int int_value() { return in.byte() < 128 ? in.pick(INTS) : (int)in.u32_high_first(); }
	Vector2 vector2() { return Vector2(component(), component()); }
	Vector3 vector3() { return Vector3(component(), component(), component()); }
	Color color() { return Color(component(), component(), component(), component()); }

	Variant compound() {
		real_t c[12];
		for (int i = 0; i < 12; i++)
			c[i] = component();
		switch (in.byte() % 10) {
			case 0: return Vector2(c[0], c[1]);
			case 1: return Rect2(c[0], c[1], c[2], c[3]);
			case 2: return Vector3(c[0], c[1], c[2]);
			case 3: return Matrix32(c[0], c[1], c[2], c[3], c[4], c[5]);
			case 4: return Plane(c[0], c[1], c[2], c[3]);
			case 5: return Quat(c[0], c[1], c[2], c[3]);
			case 6: return AABB(Vector3(c[0], c[1], c[2]), Vector3(c[3], c[4], c[5]));
			case 7: return Matrix3(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
			case 8: return Transform(Matrix3(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]), Vector3(c[9], c[10], c[11]));
			default: return Color(c[0], c[1], c[2], c[3]);
		}
	}

	/* Containers inside one another, 126 to 129 deep, arrays and
	 * dictionaries (a value or a key) as the input says. */
	Variant deep() {
		int levels = MAX_NESTING_DEPTH - 2 + in.byte() % 4;
		Variant v = in.byte() % 2 ? make(0) : Variant(1);
		for (int i = 0; i < levels; i++) {
			uint8_t b = in.byte();
			if (b % 3 == 0) {
				Array a;
				a.push_back(v);
				v = a;
			} else {
				Dictionary d;
				if (b % 3 == 1)
					d["k"] = v;
				else
					d[v] = 1;
				v = d;
			}
		}
		return v;
	}

	Variant make(int p_depth) {
		nodes++;
		uint8_t kind = in.byte();
		bool small = p_depth <= 0 || nodes > 48;
		switch (kind % 20) {
			case 0: return Variant();
			case 1: return bool(in.byte() & 1);
			case 2: return int_value();
			case 3: return real();
			case 4: return text();
			case 5: return compound();
			case 6: return image();
			case 7: {
				static const char *const paths[] = { "", "a", "a/b:c", "/root/x", "../y:z:w", ".." };
				uint8_t which = in.byte() % 7;
				if (which < 6)
					return NodePath(paths[which]);
				// A subname and a property of any text (a name ends at a 0).
				return NodePath("a:s" + text() + ":" + text());
			}
			case 8: return RID();
			case 9: return object();
			case 10: return event();
			case 11: return pool(&Maker::raw_byte);
			case 12: return pool(&Maker::int_value);
			case 13: return pool(&Maker::component);
			case 14: return pool(&Maker::text);
			case 15: return in.byte() % 2 ? pool(&Maker::vector2) : (in.byte() % 2 ? pool(&Maker::vector3) : pool(&Maker::color));
			case 16:
			case 17: {
				if (small)
					return Array();
				Array a;
				int count = in.byte() % 4;
				for (int i = 0; i < count; i++)
					a.push_back(make(p_depth - 1));
				return a;
			}
			case 18: {
				if (small)
					return Dictionary();
				Dictionary d;
				int count = in.byte() % 4;
				for (int i = 0; i < count; i++) {
					Variant key = make(p_depth - 1);
					d[key] = make(p_depth - 1);
				}
				return d;
			}
			default: {
				if (small || nodes > 8)
					return Variant(1);
				if (kind % 40 == 39) {
					// A container that holds itself, somewhere inside.
					Array loop(true);
					loop.push_back(make(0));
					loop.push_back(loop);
					loops.push_back(loop);
					return loop;
				}
				return deep();
			}
		}
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	world_up();
	if (p_size > 4096)
		return 0;
	Input in{ { p_data, p_size } };
	uint8_t how = in.byte();
	Maker maker = { in };
	Variant value = maker.make(4);
	if (how & 1) {
		// As a key, beside another (which may be kept alike).
		Dictionary d;
		d[value] = "value";
		d[maker.make(1)] = "other";
		value = d;
	}
	SaverForms::Holder holder = how & 2 ? SaverForms::META : SaverForms::PROPERTY;
	for (int f = 0; f < kept_values::FORM_COUNT; f++) {
		kept_values::Form form = kept_values::Form(f);
		kept_values::Outcome want = kept_values::kept(form, value);
		SaverForms::Saved saved = world->forms->save(form, holder, value);
		std::string why;
		if (!saved_as_kept(form, want, saved, why)) {
			fprintf(stderr, "%s%s: %s\n  value: %s\n", kept_values::form_name(form), holder == SaverForms::META ? " (meta)" : "", why.c_str(), kept_values::describe(value).c_str());
			__builtin_trap();
		}
	}
	for (Array &loop : maker.loops)
		loop.clear();
	return 0;
}
