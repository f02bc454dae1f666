// SpriteFrames: the failure table of every operation (reports, results and
// "changed"), frame insertion positions, renaming, clear_all; the stored
// form written and read back through the text and binary formats, a .tres of
// three animations, the older unnamed form read into "default", and stored
// elements that are skipped (a missing key, a negative speed).
#include <gtest/gtest.h>

#include <functional>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/2d/animated_sprite.h"
#include "scene/register_scene_types.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Texts = std::vector<std::string>;

// SpriteFrames is exercised first through its methods, then through its stored form. Frames are
// told apart by width: tex() makes a texture of a chosen width, and widths() turns an animation
// back into a list of numbers to compare. A SignalTally counts "changed" and a ReportCapture
// collects error texts, and both are set up after the preparation so that only the tested calls
// are seen. The file tests write .tres texts into a temporary project folder, load them, save them
// again and compare the results.
class SpriteFramesTest : public testing::Test {
protected:
	// Runs before every test of the suite, so both registrations get repeated in one process. The
	// scene types are needed for the loader to create SpriteFrames and AtlasTexture from the type
	// names in the files.
	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
	}
};

// The width serves as the frame's label, so each test gives its frames different widths. Keep them
// above 0, because widths() uses 0 for a null frame.
Ref<Texture> tex(int p_w, int p_h = 1) {
	Ref<AtlasTexture> t = memnew(AtlasTexture);
	t->set_region(Rect2(0, 0, p_w, p_h)); // no atlas: the region is its size
	return t;
}

/* The widths of an animation's frames, 0 for a null frame. */
std::vector<int> widths(const Ref<SpriteFrames> &p_frames, const StringName &p_anim) {
	std::vector<int> out;
	for (int i = 0; i < p_frames->get_frame_count(p_anim); i++) {
		Ref<Texture> t = p_frames->get_frame(p_anim, i);
		// A null frame still takes its place in the list, so positions after it do not shift.
		out.push_back(t.is_valid() ? t->get_width() : 0);
	}
	return out;
}

// Returns the names in alphabetical order, so expected lists must be written sorted, as in "idle",
// "jump", "walk".
std::vector<std::string> names_of(const Ref<SpriteFrames> &p_frames) {
	List<StringName> list;
	p_frames->get_animation_list(&list);
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = list.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	std::sort(out.begin(), out.end()); // the table's own order is by identity
	return out;
}

} // namespace

// A new resource and a newly added animation start alike: speed 5, looping, no frames.
TEST_F(SpriteFramesTest, ANewResourceHoldsOnlyDefault) {
	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	EXPECT_EQ(names_of(frames), Texts{ "default" });
	EXPECT_EQ(frames->get_animation_speed("default"), 5.0f);
	EXPECT_TRUE(frames->get_animation_loop("default"));
	EXPECT_EQ(frames->get_frame_count("default"), 0);
	frames->add_animation("walk");
	EXPECT_EQ(frames->get_animation_speed("walk"), 5.0f);
	EXPECT_TRUE(frames->get_animation_loop("walk"));
	frames->set_animation_speed("walk", 0); // 0 is a speed (paused)
	EXPECT_EQ(frames->get_animation_speed("walk"), 0.0f);

	SignalTally *tally = memnew(SignalTally);
	tally->watch(frames.ptr());
	frames->remove_animation("default");
	// At this point only "walk" is left. clear_all() removes it and brings "default" back, so the
	// resource ends as it began.
	frames->clear_all();
	EXPECT_EQ(names_of(frames), Texts{ "default" });
	// Neither removing an animation nor clearing them all emits "changed"; a user of the resource
	// has to notice such changes in another way.
	EXPECT_EQ(tally->take(), 0);
	memdelete(tally);
}

// Each row runs one action on a fresh resource and checks three things together: the exact
// reports, the returned value and how often "changed" was emitted.
TEST_F(SpriteFramesTest, FailureTable) {
	struct Row {
		const char *what;
		// Actions that return nothing give back an empty Variant; others return a count or a flag
		// that shows the state after the call.
		std::function<Variant(SpriteFrames *)> act;
		Texts reports;
		Variant result;
		int changed;
	};
	// The end of the list is treated unlike a negative index: with 2 frames, getting or setting
	// index 2 is silent and has no effect, while -1 is reported. Removing index 5 is reported,
	// leaves both frames, and still emits "changed" once. Renaming, speed, loop, set_frame,
	// remove_animation and clear_all emit nothing; add_frame, remove_frame and clear emit once
	// each, hence the 3 in the last row.
	const Row rows[] = {
		{ "add an existing name", [](SpriteFrames *f) { f->add_animation("default"); return Variant(); }, { "Condition ' animations.has(p_anim) ' is true." }, Variant(), 0 },
		{ "rename a missing name", [](SpriteFrames *f) { f->rename_animation("nope", "x"); return Variant(); }, { "Condition ' !animations.has(p_prev) ' is true." }, Variant(), 0 },
		{ "rename onto a name", [](SpriteFrames *f) { f->add_animation("x"); f->rename_animation("default", "x"); return Variant(); }, { "Condition ' animations.has(p_next) ' is true." }, Variant(), 0 },
		{ "negative speed, checked before the name", [](SpriteFrames *f) { f->set_animation_speed("nope", -1); return Variant(); }, { "Condition ' p_fps<0 ' is true." }, Variant(), 0 },
		{ "speed of a missing name", [](SpriteFrames *f) { f->set_animation_speed("nope", 2); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "loop of a missing name", [](SpriteFrames *f) { f->set_animation_loop("nope", false); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "add a frame to a missing name", [](SpriteFrames *f) { f->add_frame("nope", tex(1)); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "remove a frame of a missing name", [](SpriteFrames *f) { f->remove_frame("nope", 0); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "clear a missing name", [](SpriteFrames *f) { f->clear("nope"); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "set a frame of a missing name", [](SpriteFrames *f) { f->set_frame("nope", 0, tex(1)); return Variant(); }, { "Condition ' !E ' is true." }, Variant(), 0 },
		{ "get the speed of a missing name", [](SpriteFrames *f) { return Variant(f->get_animation_speed("nope")); }, { "Condition ' !E ' is true. returned: 0" }, Variant(0.0f), 0 },
		{ "count the frames of a missing name", [](SpriteFrames *f) { return Variant(f->get_frame_count("nope")); }, { "Condition ' !E ' is true. returned: 0" }, Variant(0), 0 },
		{ "get the loop of a missing name", [](SpriteFrames *f) { return Variant(f->get_animation_loop("nope")); }, { "Condition ' !E ' is true. returned: false" }, Variant(false), 0 },
		{ "get a frame of a missing name", [](SpriteFrames *f) { return Variant(f->get_frame("nope", 0).is_null()); }, { "Condition ' !E ' is true. returned: Ref<Texture>()" }, Variant(true), 0 },
		{ "get frame -1", [](SpriteFrames *f) { return Variant(f->get_frame("default", -1).is_null()); }, { "Condition ' p_idx<0 ' is true. returned: Ref<Texture>()" }, Variant(true), 0 },
		{ "get the frame at the end", [](SpriteFrames *f) { return Variant(f->get_frame("default", 2).is_null()); }, {}, Variant(true), 0 },
		{ "set frame -1", [](SpriteFrames *f) { f->set_frame("default", -1, tex(1)); return Variant(); }, { "Condition ' p_idx<0 ' is true." }, Variant(), 0 },
		{ "set the frame at the end", [](SpriteFrames *f) { f->set_frame("default", 2, tex(1)); return Variant(f->get_frame_count("default")); }, {}, Variant(2), 0 },
		{ "remove a bad index: still changed", [](SpriteFrames *f) { f->remove_frame("default", 5); return Variant(f->get_frame_count("default")); }, { "Index p_index out of size (size())." }, Variant(2), 1 },
		{ "remove a missing animation", [](SpriteFrames *f) { f->remove_animation("nope"); return Variant(f->has_animation("nope")); }, {}, Variant(false), 0 },
		{ "the quiet changes", [](SpriteFrames *f) { f->add_animation("a"); f->rename_animation("a", "b"); f->set_animation_speed("b", 3); f->set_animation_loop("b", false); f->set_frame("default", 0, tex(9)); f->remove_animation("b"); f->clear_all(); return Variant(f->get_frame_count("default")); }, {}, Variant(0), 0 },
		{ "the loud ones", [](SpriteFrames *f) { f->add_frame("default", tex(3)); f->remove_frame("default", 0); f->clear("default"); return Variant(f->get_frame_count("default")); }, {}, Variant(0), 3 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<SpriteFrames> frames = memnew(SpriteFrames);
		// Two frames, of widths 1 and 2, make index 2 the first one past the end in the rows
		// above.
		frames->add_frame("default", tex(1));
		frames->add_frame("default", tex(2));
		SignalTally *tally = memnew(SignalTally);
		// Connected after the two add_frame() calls, since each of them emits "changed" and would
		// be counted.
		tally->watch(frames.ptr());
		ReportCapture reports;
		Variant result = row.act(frames.ptr());
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_EQ(result, row.result);
		EXPECT_EQ(tally->take(), row.changed);
		memdelete(tally);
	}
}

// A position from 0 up to the frame count inserts before that index. Anything else, negative or
// too large, appends without failing: with 3 frames, 7, -1 and -4 all put the new one last.
TEST_F(SpriteFramesTest, FramePositionsAndRenaming) {
	struct Row {
		int frames_before;
		int position;
		std::vector<int> want;
	} rows[] = {
		{ 0, 0, { 9 } },
		{ 3, 0, { 9, 1, 2, 3 } },
		{ 3, 1, { 1, 9, 2, 3 } },
		{ 3, 2, { 1, 2, 9, 3 } },
		{ 3, 3, { 1, 2, 3, 9 } },
		{ 3, 7, { 1, 2, 3, 9 } },
		{ 3, -1, { 1, 2, 3, 9 } },
		{ 3, -4, { 1, 2, 3, 9 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.position);
		Ref<SpriteFrames> frames = memnew(SpriteFrames);
		// Frames get widths 1 to frames_before, and the inserted one gets 9, so each expected list
		// reads directly as the resulting order.
		for (int i = 1; i <= row.frames_before; i++)
			frames->add_frame("default", tex(i));
		frames->add_frame("default", tex(9), row.position);
		EXPECT_EQ(widths(frames, "default"), row.want);
	}
	// The default position through the binding appends.
	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->add_frame("default", tex(1));
	// Called by name with the position left out, which checks the default argument registered with
	// the binding and not the one in the C++ declaration.
	frames->call("add_frame", "default", tex(2));
	EXPECT_EQ(widths(frames, "default"), (std::vector<int>{ 1, 2 }));

	// Speed and loop are moved away from their defaults first; otherwise a rename that built a new
	// animation instead of moving the old one would go unseen.
	frames->set_animation_speed("default", 12);
	frames->set_animation_loop("default", false);
	frames->rename_animation("default", "run");
	EXPECT_EQ(names_of(frames), Texts{ "run" });
	EXPECT_EQ(frames->get_animation_speed("run"), 12.0f);
	EXPECT_FALSE(frames->get_animation_loop("run"));
	EXPECT_EQ(widths(frames, "run"), (std::vector<int>{ 1, 2 }));
}

// A .tres of three animations (one with a null frame, one empty, one at
// speed 0) read, written in both formats and read back; the older form.
TEST_F(SpriteFramesTest, StoredFormsThroughTheResourceFormats) {
	TempFolder tmp("tarvo-sprite-frames");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	// Covers the odd cases in one file: "walk" has a null between two textures, "idle" has speed 0
	// and no frames, and "jump" holds the number 7 where a texture belongs.
	tmp.write("project/three.tres",
	        "[kx_resource type=\"SpriteFrames\" load_steps=3 format=1]\n\n"
	        "[sub_resource type=\"AtlasTexture\" id=1]\n\nregion = Rect2( 0, 0, 16, 8 )\n\n"
	        "[sub_resource type=\"AtlasTexture\" id=2]\n\nregion = Rect2( 0, 0, 24, 8 )\n\n"
	        "[resource]\n\n"
	        "animations = [ { \"name\":\"walk\", \"speed\":12.5, \"loop\":true, \"frames\":[ SubResource( 1 ), null, SubResource( 2 ) ] }, "
	        "{ \"name\":\"idle\", \"speed\":0.0, \"loop\":false, \"frames\":[  ] }, "
	        "{ \"name\":\"jump\", \"speed\":5.0, \"loop\":false, \"frames\":[ SubResource( 2 ), 7 ] } ]\n\n");
	// The older form has one list called "frames" and no name, speed or loop. Its first two
	// entries share one texture.
	tmp.write("project/older.tres",
	        "[kx_resource type=\"SpriteFrames\" load_steps=2 format=1]\n\n"
	        "[sub_resource type=\"AtlasTexture\" id=1]\n\nregion = Rect2( 0, 0, 16, 8 )\n\n"
	        "[resource]\n\n"
	        "frames = [ SubResource( 1 ), SubResource( 1 ), null ]\n\n");

	// Used for the hand-written file and for both saved copies, so all must give the same content.
	// A failing ASSERT in here leaves only this lambda, not the whole test.
	auto expect_three = [](const Ref<SpriteFrames> &p_frames) {
		ASSERT_TRUE(p_frames.is_valid());
		EXPECT_EQ(names_of(p_frames), (Texts{ "idle", "jump", "walk" }));
		EXPECT_EQ(p_frames->get_animation_speed("walk"), 12.5f);
		EXPECT_TRUE(p_frames->get_animation_loop("walk"));
		EXPECT_EQ(widths(p_frames, "walk"), (std::vector<int>{ 16, 0, 24 }));
		EXPECT_EQ(p_frames->get_animation_speed("idle"), 0.0f);
		EXPECT_FALSE(p_frames->get_animation_loop("idle"));
		EXPECT_EQ(p_frames->get_frame_count("idle"), 0);
		EXPECT_EQ(widths(p_frames, "jump"), (std::vector<int>{ 24, 0 })); // an int is no texture
		// The old "frames" property still answers, but with an empty array, even though the
		// animations have frames.
		EXPECT_EQ(Array(p_frames->get("frames")).size(), 0);
	};
	// Stays active through every load and save below, so the null frames, the number in "jump" and
	// the older form must all pass without a report.
	ReportCapture reports;
	Ref<SpriteFrames> three = ResourceLoader::load("res://three.tres", "", true);
	expect_three(three);
	EXPECT_EQ(three->get_frame("walk", 0), three->get_frame("walk", 0)); // shared, not copied
	// The extension picks the format, .tres for text and .res for binary. Both copies are saved
	// from the first loaded resource, so an error in one cannot carry over into the other.
	for (const char *path : { "res://again.tres", "res://again.res" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, three), OK);
		expect_three(ResourceLoader::load(path, "", true));
	}
	std::string written = tmp.read("project/again.tres");
	// The newline in the search text ties it to a property at the start of a line; the "frames"
	// keys inside the animation dictionaries do not match.
	EXPECT_EQ(written.find("\nframes ="), std::string::npos); // the older form is never written

	Ref<SpriteFrames> older = ResourceLoader::load("res://older.tres", "", true);
	ASSERT_TRUE(older.is_valid());
	EXPECT_EQ(names_of(older), Texts{ "default" });
	EXPECT_EQ(older->get_animation_speed("default"), 5.0f);
	EXPECT_TRUE(older->get_animation_loop("default"));
	// A texture listed twice gives two frames, and the null at the end is kept as a frame of its
	// own.
	EXPECT_EQ(widths(older, "default"), (std::vector<int>{ 16, 16, 0 }));
	EXPECT_EQ(Array(older->get("frames")).size(), 0);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

// One bad element must not stop the rest from being read: of the eight stored, six are reported
// and skipped, and the two good ones share a name.
TEST_F(SpriteFramesTest, StoredElementsThatAreSkipped) {
	// Builds a complete element and then removes the key named by p_skip; an empty string removes
	// nothing. The skipped key is also added to the name, giving "aspeed" or "aloop", so an
	// element kept by mistake would show up in the list of names.
	auto element = [](const char *p_skip, const Variant &p_speed = 5.0) {
		Dictionary d;
		d["name"] = String("a") + p_skip;
		d["speed"] = p_speed;
		d["loop"] = true;
		d["frames"] = Array();
		if (*p_skip)
			d.erase(p_skip);
		return d;
	};
	Array stored;
	stored.push_back(element(""));
	for (const char *key : { "name", "speed", "loop", "frames" })
		stored.push_back(element(key));
	stored.push_back(element("", -2.0));
	// A string turns into a dictionary without keys, so it fails at the first check and is
	// reported as a missing "name".
	stored.push_back(String("not a dictionary"));
	Dictionary twice = element("");
	twice["speed"] = 7.0;
	stored.push_back(twice); // the same name again: the later one is kept

	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	ReportCapture reports;
	frames->set("animations", stored);
	// The reports come in the order of the stored elements, and each bad element gives just one,
	// as reading moves on to the next after the first failed check.
	EXPECT_EQ(reports.texts(), (Texts{ "Condition ' !d.has(\"name\") ' is true. Continuing..:", "Condition ' !d.has(\"speed\") ' is true. Continuing..:", "Condition ' !d.has(\"loop\") ' is true. Continuing..:", "Condition ' !d.has(\"frames\") ' is true. Continuing..:", "Condition ' speed<0 ' is true. Continuing..:", "Condition ' !d.has(\"name\") ' is true. Continuing..:" }));
	// Setting the property replaces everything, including the "default" that a new resource starts
	// with.
	EXPECT_EQ(names_of(frames), Texts{ "a" }); // no "default" added back
	EXPECT_EQ(frames->get_animation_speed("a"), 7.0f);
}
