// A save refuses a value its getter could not make, and nothing else: a
// script property whose getter stops on a script error refuses the save in
// every form and leaves the old file, while one whose getter reports
// through a call it makes (a look-up that misses, a signal whose handler
// reports, a save of its own, refused or not) and then returns its value is
// saved with that value.
#include <gtest/gtest.h>

#include <string>

#include "core/io/resource_saver.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXGetterSaves : public KXSceneTest {};

/* A resource whose property v has a getter that does what `mode` says first. */
const char *const THING = R"(extends Resource
export var v = 5 setget set_v, get_v
var mode = 0
signal poked

func set_v(x):
	v = x

func _on_poked():
	ConfigFile.new().get_value("no", "such", 0)

func stops():
	var n = null
	n.nothing()

func get_v():
	if mode == 1:
		ConfigFile.new().get_value("no", "such", 0)
	elif mode == 2:
		var n = null
		n.nothing()
	elif mode == 3:
		if not is_connected("poked", self, "_on_poked"):
			connect("poked", self, "_on_poked")
		emit_signal("poked")
	elif mode == 4:
		ResourceSaver.save("res://nested.tres", Resource.new())
	elif mode == 5:
		var r = Resource.new()
		r.set_meta("itself", r)
		var refused = ResourceSaver.save("res://nested.tres", r)
		r.set_meta("itself", null)
	elif mode == 6:
		stops()
	return v
)";

bool is_scene_extension(const std::string &p_ext) {
	return p_ext == "tscn" || p_ext == "scn" || p_ext == "xscn";
}

/* The thing, held by a scene's root for the scene forms. */
RES holder_of(const std::string &p_ext, const RES &p_thing) {
	if (!is_scene_extension(p_ext))
		return p_thing;
	Node *root = memnew(Node);
	root->set_name("Root");
	root->set_meta("thing", p_thing);
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	return scene;
}

/* The v of the thing the file at p_path holds, or -1. */
int loaded_v(const std::string &p_ext, const String &p_path) {
	RES back = ResourceLoader::load(p_path, "", true);
	if (back.is_null())
		return -1;
	RES thing = back;
	if (is_scene_extension(p_ext)) {
		Node *root = Ref<PackedScene>(back)->instance();
		if (!root)
			return -1;
		thing = root->get_meta("thing");
		memdelete(root);
	}
	return thing.is_valid() ? int(thing->get("v")) : -1;
}

TEST_F(KXGetterSaves, OnlyAGetterThatStoppedRefusesTheSaveInEveryForm) {
	tmp.write("project/thing.kx", THING);
	Ref<KXScript> script = ResourceLoader::load("res://thing.kx");
	ASSERT_TRUE(script.is_valid());
	const struct Row {
		const char *what;
		int mode;
		Error expected;
	} rows[] = {
		{ "a plain getter", 0, OK },
		{ "a report, then the value", 1, OK },
		{ "a script error", 2, ERR_INVALID_DATA },
		{ "a signal whose handler reports", 3, OK },
		{ "a save of its own that works", 4, OK },
		{ "a save of its own that is refused", 5, OK },
		{ "a call that stops on an error, then the value", 6, OK },
	};
	for (const char *ext : { "tres", "tscn", "res", "scn", "xml", "xscn" }) {
		const String path = String("res://saved.") + ext;
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + ", " + ext);
			RES old_thing = script->call("new");
			ASSERT_TRUE(old_thing.is_valid());
			ASSERT_EQ(ResourceSaver::save(path, holder_of(ext, old_thing)), OK);
			const std::string old = tmp.read(std::string("project/saved.") + ext);

			RES thing = script->call("new");
			thing->set("v", 7);
			thing->set("mode", row.mode);
			Error err;
			{
				ReportCapture capture;
				err = ResourceSaver::save(path, holder_of(ext, thing));
				if (err != OK) {
					EXPECT_EQ(capture.texts().back(), "The value of \"v\" in Resource could not be read (see the error before): nothing is saved.");
				}
			}
			EXPECT_EQ(err, row.expected);
			if (row.expected == OK) {
				EXPECT_EQ(loaded_v(ext, path), 7);
			} else {
				EXPECT_EQ(tmp.read(std::string("project/saved.") + ext), old);
				EXPECT_EQ(loaded_v(ext, path), 5);
			}
		}
	}
}

} // namespace
