// The settings store as start-up, engine code and scripts use it: settings by
// key with their orders and flags, the property list, platform-specific keys
// on a platform that they name, _GLOBAL_DEF alone and from many threads, path
// conversion over a real folder tree, and the published singletons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/method_bind.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Drives a Globals store through its C++ methods, the _GLOBAL_DEF functions and calls by name,
// then reads the results back. Held creates a store for each test or table row and deletes it at
// the end of the scope, so settings don't leak from one to the next. PlatformName and
// WorkingFolder do the same for process-wide state that the store consults. listing turns the
// property list into plain values that the tests compare whole, and ReportCapture collects the
// messages of refused calls. Many expected orders rest on the 16 built-in settings, which take
// orders 0 to 15.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The running platform is named p_name while this lives. */
struct PlatformName {
	// No earlier name is saved: the destructor sets an empty one, so two of these must not
	// overlap. Tests declare it before the store, so the store is deleted while the name still
	// holds.
	explicit PlatformName(const char *p_name) { test_os()->set_name(p_name); }
	~PlatformName() { test_os()->set_name(""); }
};

/* The process works in p_dir while this lives. */
struct WorkingFolder {
	std::string saved;
	explicit WorkingFolder(const std::string &p_dir) {
		char buf[PATH_MAX];
		// getcwd returns null when it fails; the root then serves as the folder to go back to.
		saved = getcwd(buf, sizeof(buf)) ? buf : "/";
		// EXPECT, because gtest's ASSERT macros return from the function and can't be used in a
		// constructor.
		EXPECT_EQ(chdir(p_dir.c_str()), 0);
	}
	~WorkingFolder() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

// One property as standard types, so that gtest can compare whole lists and print the entry that
// differs.
struct Listed {
	std::string name;
	int type;
	uint32_t usage;
	int hint;
	std::string hint_string;
	bool operator==(const Listed &p_other) const { return name == p_other.name && type == p_other.type && usage == p_other.usage && hint == p_other.hint && hint_string == p_other.hint_string; }
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Listed;
// without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Listed &l) {
	return os << "{" << l.name << ", type " << l.type << ", usage " << l.usage << ", hint " << l.hint << " '" << l.hint_string << "'}";
}

// Keeps the order in which get_property_list delivers the entries, since that order is itself
// under test.
std::vector<Listed> listing(const Object &p_object) {
	List<PropertyInfo> list;
	p_object.get_property_list(&list);
	std::vector<Listed> out;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		out.push_back({ utf8(E->get().name), (int)E->get().type, E->get().usage, (int)E->get().hint, utf8(E->get().hint_string) });
	return out;
}

// Fields not set here keep the values InputEvent gives them; the comparison reads just the type,
// scancode and shift from these events.
InputEvent key_event(uint32_t p_code, bool p_shift = false) {
	InputEvent e;
	e.type = InputEvent::KEY;
	e.key.scancode = p_code;
	e.key.mod.shift = p_shift;
	return e;
}

InputEvent joy_button(int p_button) {
	InputEvent e;
	e.type = InputEvent::JOYSTICK_BUTTON;
	e.joy_button.button_index = p_button;
	return e;
}

// The report for an unknown key. Methods that return a value add " returned: " and that value to
// it.
const char *const missing = "Condition ' !props.has(p_name) ' is true.";

/* A store made as start-up makes it (with memnew, so that its class and its
 * script interface are registered), deleted at the end of the scope. */
template <class T = Globals>
struct Held {
	// Owned by this holder alone; a copy of the holder would delete the same store a second time.
	T *ptr;
	// Arguments go on to T's constructor, which is how the path tests hand a resource folder to
	// TestGlobals.
	template <class... A>
	explicit Held(A &&...p_args)
	    : ptr(memnew(T(std::forward<A>(p_args)...))) {}
	~Held() { memdelete(ptr); }
	T &operator*() { return *ptr; }
};

} // namespace

TEST(Globals, AFreshStoreHoldsTheBuiltInSettingsInTheirOrder) {
	Held<> held;
	Globals &globals = *held;
	// Constructing a store is enough to make it the singleton.
	EXPECT_EQ(Globals::get_singleton(), &globals);
	EXPECT_EQ(globals.get_type(), "Globals");

	const int normal = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
	// Unlike the other settings, input actions don't carry the EDITOR flag.
	const int input = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKABLE;
	// The first entry is a category heading and not a setting, so positions in this list run one
	// ahead of the orders.
	std::vector<Listed> expected = {
		{ "Globals", Variant::NIL, PROPERTY_USAGE_CATEGORY, PROPERTY_HINT_NONE, "" },
		{ "application/name", Variant::STRING, normal, PROPERTY_HINT_NONE, "" },
		{ "application/main_scene", Variant::STRING, normal, PROPERTY_HINT_FILE, "tscn,scn,xscn,xml,res" },
		{ "application/disable_stdout", Variant::BOOL, normal, PROPERTY_HINT_NONE, "" },
		{ "application/use_shared_user_dir", Variant::BOOL, normal, PROPERTY_HINT_NONE, "" },
	};
	const char *const inputs[] = { "ui_accept", "ui_select", "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_left", "ui_right", "ui_up", "ui_down", "ui_page_up", "ui_page_down" };
	for (const char *name : inputs)
		expected.push_back({ std::string("input/") + name, Variant::ARRAY, input, PROPERTY_HINT_NONE, "" });
	expected.push_back({ "debug/profiler_max_functions", Variant::INT, normal, PROPERTY_HINT_NONE, "" });
	EXPECT_EQ(listing(globals), expected);

	// Starts at 1 to skip the heading: application/name at position 1 has order 0, and
	// debug/profiler_max_functions at position 16 has order 15.
	for (int i = 1; i < (int)expected.size(); i++) {
		EXPECT_EQ(globals.get_order(expected[i].name.c_str()), i - 1) << expected[i].name;
		EXPECT_FALSE(globals.is_persisting(expected[i].name.c_str()));
	}
	EXPECT_EQ(globals.get("application/name"), Variant(""));
	EXPECT_EQ(globals.get("application/use_shared_user_dir"), Variant(true));
	EXPECT_EQ(globals.get("debug/profiler_max_functions"), Variant(16384));

	const struct {
		const char *key;
		std::vector<InputEvent> events;
	} actions[] = {
		{ "input/ui_accept", { key_event(KEY_RETURN), key_event(KEY_ENTER), key_event(KEY_SPACE), joy_button(0) } },
		{ "input/ui_select", { key_event(KEY_SPACE), joy_button(3) } },
		{ "input/ui_cancel", { key_event(KEY_ESCAPE), joy_button(1) } },
		{ "input/ui_focus_next", { key_event(KEY_TAB) } },
		{ "input/ui_focus_prev", { key_event(KEY_TAB, true) } },
		{ "input/ui_left", { key_event(KEY_LEFT), joy_button(14) } },
		{ "input/ui_right", { key_event(KEY_RIGHT), joy_button(15) } },
		{ "input/ui_up", { key_event(KEY_UP), joy_button(12) } },
		{ "input/ui_down", { key_event(KEY_DOWN), joy_button(13) } },
		{ "input/ui_page_up", { key_event(KEY_PAGEUP) } },
		{ "input/ui_page_down", { key_event(KEY_PAGEDOWN) } },
	};
	for (const auto &a : actions) {
		Array got = globals.get(a.key);
		// Fatal, because the loop uses the same index for both lists. The order of the events
		// within an action counts too.
		ASSERT_EQ(got.size(), (int)a.events.size()) << a.key;
		for (int i = 0; i < got.size(); i++) {
			InputEvent e = got[i];
			EXPECT_EQ(e.type, a.events[i].type) << a.key << " " << i;
			EXPECT_EQ(e.device, 0);
			// The type decides which part of the event holds meaningful fields, so only that part
			// is compared.
			if (e.type == InputEvent::KEY) {
				EXPECT_EQ(e.key.scancode, a.events[i].key.scancode) << a.key;
				EXPECT_EQ(e.key.mod.shift, a.events[i].key.mod.shift) << a.key;
				EXPECT_FALSE(e.key.pressed);
			} else {
				EXPECT_EQ(e.joy_button.button_index, a.events[i].joy_button.button_index) << a.key;
			}
		}
	}
}

TEST(Globals, SettingsTheirOrdersAndFlags) {
	Held<> held;
	Globals &globals = *held;
	globals.set("a/x", 1);
	EXPECT_TRUE(globals.has("a/x"));
	EXPECT_EQ(globals.get("a/x"), Variant(1));
	// The built-in settings hold 0 to 15, so the first new key gets 16.
	EXPECT_EQ(globals.get_order("a/x"), 16);

	// Created while defaults are not registered: after all registered ones,
	// until set again while they are.
	globals.set_registering_order(false);
	globals.set("b/y", 2);
	globals.set("a/x", 5); // an existing plain order stays
	globals.set_registering_order(true);
	// The counter goes on from 16 to 17 while the base lifts the key above all registered ones.
	EXPECT_EQ(globals.get_order("b/y"), Globals::NO_ORDER_BASE + 17);
	EXPECT_EQ(globals.get_order("a/x"), 16);
	globals.set("b/y", 3);
	// Setting the key again gives it the next plain number, 18, in place of the high one; 17 isn't
	// reused.
	EXPECT_EQ(globals.get_order("b/y"), 18);
	EXPECT_EQ(globals.get("b/y"), Variant(3));

	// Order 2 already belongs to application/disable_stdout, which makes a tie on purpose.
	globals.set_order("b/y", 2);
	globals.set_persisting("b/y", true);
	EXPECT_TRUE(globals.is_persisting("b/y"));
	std::vector<Listed> listed = listing(globals);
	ASSERT_GE(listed.size(), 5u);
	EXPECT_EQ(listed[3].name, "application/disable_stdout"); // orders tie: by name
	EXPECT_EQ(listed[4].name, "b/y");
	// Persisting shows in the property list as the CHECKED flag.
	EXPECT_EQ(listed[4].usage, (uint32_t)(PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE | PROPERTY_USAGE_CHECKED));

	// Starts as true so that the check proves get cleared it.
	bool valid = true;
	EXPECT_EQ(globals.get("nothing/here", &valid), Variant());
	EXPECT_FALSE(valid);

	globals.set("a/x", Variant()); // NIL erases
	EXPECT_FALSE(globals.has("a/x"));
	globals.set("never/was", Variant()); // nothing to erase
	EXPECT_FALSE(globals.has("never/was"));
	globals.clear("b/y");
	EXPECT_FALSE(globals.has("b/y"));

	// Made only now, so the earlier calls stay out of the list of messages.
	ReportCapture capture;
	EXPECT_EQ(globals.get_order("a/x"), -1);
	globals.set_order("a/x", 1);
	EXPECT_FALSE(globals.is_persisting("a/x"));
	globals.set_persisting("a/x", true);
	globals.clear("a/x");
	globals.set_custom_property_info("a/x", PropertyInfo(Variant::INT, "a/x"));
	// One message for each of the six calls above, in call order. set_custom_property_info has its
	// own wording because its parameter is called p_prop.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ std::string(missing) + " returned: -1", missing, std::string(missing) + " returned: false", missing, missing, "Condition ' !props.has(p_prop) ' is true." }));
	// None of the refused calls may create the key as a side effect.
	EXPECT_FALSE(globals.has("a/x"));
}

TEST(Globals, PropertyDescriptionsFromScripts) {
	Held<> held;
	Globals &globals = *held;
	globals.set("render/mode", 1);
	// Builds the Dictionary a script would pass, from pairs in braces, so that each row below fits
	// on one line.
	auto dict = [](std::initializer_list<std::pair<const char *, Variant>> p_pairs) {
		Dictionary d;
		for (const auto &p : p_pairs)
			d[p.first] = p.second;
		return d;
	};
	// Each refused row fails a single check: no name, no type, an unknown setting, or a type
	// outside the range. 29 and -1 lie just past the two ends of the valid types.
	const struct {
		Dictionary info;
		const char *message; // null: stored
	} rows[] = {
		{ dict({ { "type", Variant::INT } }), "Condition ' !p_info.has(\"name\") ' is true." },
		{ dict({ { "name", "render/mode" } }), "Condition ' !p_info.has(\"type\") ' is true." },
		{ dict({ { "name", "render/other" }, { "type", Variant::INT } }), "Condition ' !props.has(pinfo.name) ' is true." },
		{ dict({ { "name", "render/mode" }, { "type", 29 } }), "Index type out of size (Variant::VARIANT_MAX)." },
		{ dict({ { "name", "render/mode" }, { "type", -1 } }), "Index type out of size (Variant::VARIANT_MAX)." },
		{ dict({ { "name", "render/mode" }, { "type", Variant::INT }, { "hint", PROPERTY_HINT_ENUM }, { "hint_string", "Fast,Nice" } }), nullptr },
	};
	for (const auto &r : rows) {
		ReportCapture capture;
		// Goes by name through the binding, the route a script takes.
		globals.call("add_property_info", r.info);
		if (r.message)
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.message }));
		else
			EXPECT_TRUE(capture.empty());
	}
	std::vector<Listed> listed = listing(globals);
	// render/mode is the last entry because, set after the built-in ones, it has the highest
	// order. The hint comes from the single accepted row.
	EXPECT_EQ(listed.back(), (Listed{ "render/mode", Variant::INT, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE, PROPERTY_HINT_ENUM, "Fast,Nice" }));
}

TEST(Globals, OptimizerPresetsAreTheSecondFieldsInOrder) {
	Held<> held;
	Globals &globals = *held;
	globals.set("optimizer_presets/zeta", 1);
	globals.set("optimizer_presets/alpha/sub", 1);
	globals.set("other/beta", 1);
	// A preset is the part between the first and second slash, so "optimizer_presets/alpha/sub"
	// gives "alpha". The result is sorted, as zeta was set first but comes second, and keys under
	// another first part are left out.
	Vector<String> presets = globals.get_optimizer_presets();
	ASSERT_EQ(presets.size(), 2);
	EXPECT_EQ(presets[0], "alpha");
	EXPECT_EQ(presets[1], "zeta");
}

TEST(Globals, PlatformKeysSetThePlainKeyOnThePlatformTheyName) {
	PlatformName android("Android");
	// One call to set, then what must be readable under the plain key and under the key just
	// written.
	struct Step {
		const char *key;
		Variant value;
		const char *plain; // the plain key to look at
		Variant plain_after; // NIL: absent
		Variant key_after;
	};
	// The steps of a sequence share one store, so each depends on what those before it left
	// behind.
	struct Sequence {
		const char *name;
		bool disable;
		std::vector<Step> steps;
	};
	// In the first sequence GLES3 reaches the plain key, a direct write of "other" is then
	// ignored, and GLES1 is stored under the platform key alone. In the second, NIL removes both
	// keys, and a plain write works again afterwards. The fourth shows what doesn't match: another
	// platform, a key without a slash, a platform named after the slash, and a name in different
	// case.
	const Sequence sequences[] = {
		{ "the first platform value wins",
		        false,
		        {
		                { "display.Android/driver", "GLES3", "display/driver", "GLES3", "GLES3" },
		                { "display/driver", "other", "display/driver", "GLES3", "GLES3" },
		                { "display.Android/driver", "GLES1", "display/driver", "GLES3", "GLES1" },
		        } },
		{ "a NIL on the platform key leaves the plain key absent",
		        false,
		        {
		                { "display.Android/driver", "GLES3", "display/driver", "GLES3", "GLES3" },
		                { "display.Android/driver", Variant(), "display/driver", Variant(), Variant() },
		                { "display/driver", "plain", "display/driver", "plain", "plain" },
		        } },
		{ "several platforms, one of them running",
		        false,
		        { { "display.iOS.Android/vsync", true, "display/vsync", true, true } } },
		{ "other platforms and other shapes of key",
		        false,
		        {
		                { "display.iOS/driver", "GLES1", "display/driver", Variant(), "GLES1" },
		                { "a.Android", 1, "a", Variant(), 1 },
		                { "x/y.Android", 2, "x/y", Variant(), 2 },
		                { "display.android/driver", 3, "display/driver", Variant(), 3 },
		        } },
		{ "turned off", true, { { "display.Android/driver", "GLES3", "display/driver", Variant(), "GLES3" } } },
	};
	for (const Sequence &seq : sequences) {
		SCOPED_TRACE(seq.name);
		Held<> held;
		Globals &globals = *held;
		// Has to come before the first set, since the override acts at the moment a platform key
		// is stored.
		globals.set_disable_platform_override(seq.disable);
		for (const Step &s : seq.steps) {
			SCOPED_TRACE(s.key);
			globals.set(s.key, s.value);
			EXPECT_EQ(globals.has(s.plain), s.plain_after.get_type() != Variant::NIL);
			EXPECT_EQ(globals.get(s.plain), s.plain_after);
			EXPECT_EQ(globals.get(s.key), s.key_after);
		}
	}
}

TEST(Globals, PlatformDefaultsOnTheirPlatformAndElsewhere) {
	// On "Test" none of the platform keys applies and the plain keys stay absent;
	// use_cadisplaylink has a default for iOS alone.
	const struct {
		const char *platform;
		Variant driver; // "display/driver" afterwards
		Variant cadisplaylink; // "display/use_cadisplaylink"
	} rows[] = {
		{ "Test", Variant(), Variant() },
		{ "Android", "GLES2", Variant() },
		{ "iOS", "GLES2", true },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.platform);
		PlatformName name(r.platform);
		Held<> held;
		Globals &globals = *held;
		globals.register_global_defaults();
		const char *const keys[] = { "rasterizer.Android/use_fragment_lighting", "rasterizer.Android/fp16_framebuffer", "display.Android/driver", "rasterizer.iOS/use_fragment_lighting", "rasterizer.iOS/fp16_framebuffer", "display.iOS/driver", "display.iOS/use_cadisplaylink" };
		// The first order free after the built-in settings. The loop only asks that orders never
		// go down from key to key, which leaves room for other settings that take numbers in
		// between.
		int order = 16;
		for (const char *key : keys) {
			// Keys for both platforms are stored whichever one is running; the platform affects
			// the plain keys checked below.
			EXPECT_TRUE(globals.has(key)) << key;
			EXPECT_FALSE(globals.is_persisting(key)) << key;
			EXPECT_GE(globals.get_order(key), order) << key;
			order = globals.get_order(key);
		}
		EXPECT_EQ(globals.get("display/driver"), r.driver);
		EXPECT_EQ(globals.get("display/use_cadisplaylink"), r.cadisplaylink);
		std::vector<Listed> listed = listing(globals);
		auto ios = std::find_if(listed.begin(), listed.end(), [](const Listed &l) { return l.name == "display.iOS/driver"; });
		// Fatal, because the iterator is dereferenced next.
		ASSERT_NE(ios, listed.end());
		EXPECT_EQ(ios->hint, PROPERTY_HINT_ENUM);
		EXPECT_EQ(ios->hint_string, "GLES1,GLES2");
	}
}

TEST(Globals, DefiningASettingStoresTheDefaultOnce) {
	// Must run before the store below exists, as it covers the case without one.
	EXPECT_EQ(GLOBAL_DEF("no/store", 4), Variant(4)); // no settings object: the default

	Held<> held;
	Globals &globals = *held;
	EXPECT_EQ(GLOBAL_DEF("net/port", 6010), Variant(6010));
	EXPECT_EQ(globals.get("net/port"), Variant(6010));
	EXPECT_FALSE(globals.is_persisting("net/port"));
	// The first default is kept: later calls with 1, 2 and 3 still answer 6010, whichever string
	// type names the key.
	EXPECT_EQ(GLOBAL_DEF("net/port", 1), Variant(6010));
	EXPECT_EQ(_GLOBAL_DEF(String("net/port"), 2), Variant(6010));
	EXPECT_EQ(_GLOBAL_DEF(StringName("net/port"), 3), Variant(6010));
	EXPECT_EQ(_GLOBAL_DEF(StringName("net/host"), "localhost"), Variant("localhost"));
	// The repeated definitions of net/port used up no order, so the next new key follows directly.
	EXPECT_EQ(globals.get_order("net/host"), globals.get_order("net/port") + 1);

	// A setting read from a file keeps its high order when defined again.
	globals.set_registering_order(false);
	globals.set("late/key", 1);
	globals.set_registering_order(true);
	EXPECT_EQ(GLOBAL_DEF("late/key", 9), Variant(1));
	// Here a definition differs from set: it returns the stored 1, ignores 9 and leaves the order
	// alone, whereas set would move the key to a plain number.
	EXPECT_GE(globals.get_order("late/key"), Globals::NO_ORDER_BASE);
}

TEST(Globals, DefiningFromManyThreadsGivesEveryThreadTheSameFirstValue) {
	Held<> held;
	Globals &globals = *held;
	const int keys = 200;
	const int threads = 8;
	std::vector<String> names;
	for (int k = 0; k < keys; k++)
		names.push_back("threads/key_" + itos(k));
	// Each thread writes just its own inner vector, and names is complete before any thread
	// starts, so the test itself needs no lock.
	std::vector<std::vector<int>> seen(threads, std::vector<int>(keys));
	std::atomic<int> ready{ 0 };
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++) {
		// t is captured by value because the loop changes it while threads are already running.
		pool.emplace_back([&, t] {
			ready++;
			// Holds every thread until all have started, so that their definitions overlap. The
			// count must equal the number of threads created, or the wait would never end.
			while (ready.load() < threads) {
			}
			for (int k = 0; k < keys; k++) {
				// 7 and 200 share no factor, so each thread visits all 200 keys once, and t * 13
				// gives each its own starting point: thread 1 begins with keys 13, 20 and 27.
				int idx = (k * 7 + t * 13) % keys;
				// The value names its writer and its key: thread 3 offers 3045 for key 45.
				// Whatever is returned must be the value that won.
				seen[t][idx] = _GLOBAL_DEF(names[idx], t * 1000 + idx);
				// Reads of neighbouring keys run against the definitions going on in other
				// threads; their results don't matter.
				globals.get(names[(idx + 1) % keys]);
				globals.has(names[(idx + 2) % keys]);
			}
		});
	}
	for (auto &th : pool)
		th.join();
	std::vector<int> orders;
	for (int k = 0; k < keys; k++) {
		int stored = globals.get(names[k]);
		// idx stays below 1000, so the remainder is the key's number whichever thread stored it.
		EXPECT_EQ(stored % 1000, k);
		for (int t = 0; t < threads; t++)
			EXPECT_EQ(seen[t][k], stored) << "key " << k << " thread " << t;
		orders.push_back(globals.get_order(names[k]));
	}
	// Which key got which order depends on timing, so only the sorted set can be compared.
	std::sort(orders.begin(), orders.end());
	// Orders 16 to 215 without a gap or a repeat: a key stored twice would have used up an extra
	// number.
	for (int k = 0; k < keys; k++)
		EXPECT_EQ(orders[k], 16 + k); // each stored once, in one step
}

TEST(Globals, LocalizingPathsOverAFolderTree) {
	TempFolder tmp;
	tmp.make_dir("proj");
	tmp.make_dir("proj/sub");
	tmp.make_dir("proj2"); // begins with the project folder's name
	tmp.make_dir("other");
	std::string proj = tmp.at("proj");

	{
		// The store takes the project folder as its resource path, in place of searching for one.
		Held<TestGlobals> held_globals(String::utf8(proj.c_str()));
		TestGlobals &globals = *held_globals;
		// Relative rows such as "proj/sub" resolve against this folder. Declared after tmp, it is
		// destroyed first, so the process has left the tree before TempFolder's destructor runs.
		WorkingFolder cwd(tmp.path); // the folder that holds the project
		const struct {
			const char *path;
			const char *expected;
		} rows[] = {
			{ "res://a/../b.png", "res://b.png" },
			{ "user://a//b", "user://a/b" },
			{ "/abs/./p", "/abs/p" },
			{ "proj/sub", "res://sub" },
			{ "proj/sub/a.png", "res://sub/a.png" },
			{ "proj\\sub\\a.png", "res://sub/a.png" },
			{ "proj/./sub//a.png", "res://sub/a.png" },
			{ "proj/a.png", "res://a.png" },
			{ "proj/missing/a.png", "res://missing/a.png" },
			{ "proj", "res:/" }, // the project folder itself
			{ "proj2", "proj2" }, // a sibling whose name begins with the project's
			{ "proj2/a.png", "proj2/a.png" },
			{ "other/a.png", "other/a.png" },
			{ "a.png", "res://a.png" }, // no folder part: taken as a project file
		};
		for (const auto &r : rows)
			EXPECT_EQ(utf8(globals.localize_path(r.path)), r.expected) << r.path;
		EXPECT_EQ(utf8(globals.call("localize_path", "proj/sub")), "res://sub");
	}
	Held<TestGlobals> held_unset("");
	TestGlobals &unset = *held_unset;
	const char *const unchanged[] = { "res://a/../b", "sub/a.png", "/abs/./p" };
	for (const char *p : unchanged)
		EXPECT_EQ(utf8(unset.localize_path(p)), p);
}

TEST(Globals, GlobalizingPaths) {
	const struct {
		const char *resource_path;
		const char *path;
		const char *expected;
	} rows[] = {
		{ "/proj", "res://a.png", "/proj/a.png" },
		{ "/proj", "res://", "/proj/" },
		{ "/proj", "user://a.png", "user://a.png" },
		{ "/proj", "/x/a.png", "/x/a.png" },
		{ "", "res://a.png", "a.png" },
		{ "", "res://sub/a.png", "sub/a.png" },
		// A folder named like the root further on is only a name.
		{ "/proj", "res://res:/a.png", "/proj/res:/a.png" },
		{ "", "res://x/res://a.png", "x/res://a.png" },
	};
	for (const auto &r : rows) {
		Held<TestGlobals> held_globals(r.resource_path);
		TestGlobals &globals = *held_globals;
		EXPECT_EQ(utf8(globals.globalize_path(r.path)), r.expected) << r.resource_path << " " << r.path;
	}
}

TEST(Globals, SingletonsByName) {
	Held<> held;
	Globals &globals = *held;
	Object *first = memnew(Object);
	Object *second = memnew(Object);
	globals.add_singleton(Globals::Singleton("Thing", first));
	globals.add_singleton(Globals::Singleton("Empty", nullptr));
	// A second entry under a name already taken: lookups by name answer with the latest one.
	globals.add_singleton(Globals::Singleton("Thing", second));
	EXPECT_EQ(globals.get_singleton_object("Thing"), second);
	EXPECT_TRUE(globals.has_singleton("Thing"));
	// An entry with a null object is listed but doesn't count as present.
	EXPECT_FALSE(globals.has_singleton("Empty"));
	EXPECT_FALSE(globals.has_singleton("Nothing"));
	// The explicit conversion turns the returned Variant into a pointer, so that two pointers are
	// compared.
	EXPECT_EQ(globals.call("get_singleton", "Thing").operator Object *(), second);

	List<Globals::Singleton> list;
	globals.get_singletons(&list);
	std::vector<std::pair<std::string, Object *>> got;
	for (const List<Globals::Singleton>::Element *E = list.front(); E; E = E->next())
		got.push_back({ utf8(E->get().name), E->get().ptr });
	// The list keeps every entry in the order added, including the replaced "Thing" and the null
	// one.
	EXPECT_EQ(got, (std::vector<std::pair<std::string, Object *>>({ { "Thing", first }, { "Empty", nullptr }, { "Thing", second } })));
	// The store doesn't own the objects registered with it, so the test deletes them, after the
	// last lookup.
	memdelete(first);
	memdelete(second);
}

TEST(Globals, TheScriptInterface) {
	Held<> held;
	Globals &globals = *held;
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("Globals", &methods, true);
	// The id comes first in each pair so that sorting puts the names in order of method id, not in
	// the order the type database lists them.
	std::vector<std::pair<int, std::string>> numbered;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
		numbered.push_back({ ObjectTypeDB::get_method("Globals", E->get().name)->get_method_id(), utf8(E->get().name) });
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> names;
	for (const auto &n : numbered)
		names.push_back(n.second);
	// Both the set of names and their sequence are fixed here, so adding, removing or reordering a
	// binding changes this list.
	EXPECT_EQ(names, std::vector<std::string>({ "has", "set_order", "get_order", "set_persisting", "is_persisting", "add_property_info", "clear", "localize_path", "globalize_path", "save", "has_singleton", "get_singleton", "load_resource_pack", "save_custom" }));

	globals.set("s/k", 1);
	EXPECT_EQ(globals.call("has", "s/k"), Variant(true));
	// From here each setter called by name is checked through its getter, so that a binding tied
	// to the wrong method would show.
	globals.call("set_order", "s/k", 3);
	EXPECT_EQ(globals.call("get_order", "s/k"), Variant(3));
	globals.call("set_persisting", "s/k", true);
	EXPECT_EQ(globals.call("is_persisting", "s/k"), Variant(true));
	globals.call("clear", "s/k");
	EXPECT_EQ(globals.call("has", "s/k"), Variant(false));
	EXPECT_EQ(globals.call("globalize_path", "user://x"), Variant("user://x"));
}
