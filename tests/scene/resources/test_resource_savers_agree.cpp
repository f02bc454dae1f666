// The binary, XML and text savers share one walk: on the same resources they
// agree on the nesting limit (up to it saves and reads back, deeper refuses
// and leaves the old file), on refusing cycles and storing a shared resource
// once, and on which properties are stored;
// each keeps every level of a block-compressed chain down to 1 x 1, and a
// shader material's values through a load-and-save round trip. Every value
// of every kind, through every saver and value form, saves so that what
// stands beside it loads again, or is refused with the old file kept; no
// form saves a scene without nodes; and the three loaders apply one trust
// rule to scenes from user://.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/variant_parser.h"
#include "scene/main/node.h"
#include "scene/resources/material.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/shader.h"
#include "tests/core/script_stubs.h"
#include "tests/core/variant_parser_helpers.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/nan_keys.h"
#include "tests/support/nested_values.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

namespace {

class SaverProps : public PropsResource {
	OBJ_TYPE(SaverProps, PropsResource);
};

const char *const FORMATS[] = { "res", "xml", "tres" };

int array_depth(Variant p_value) {
	int depth = 0;
	while (p_value.get_type() == Variant::ARRAY) {
		Array a = p_value;
		if (a.size() != 1)
			return -1;
		p_value = a[0];
		depth++;
	}
	return p_value == Variant(1) ? depth : -1;
}

/* p_count built-in resources, each holding the next in "next". */
Ref<SaverProps> chain(int p_count, std::vector<Ref<SaverProps>> &r_all) {
	Ref<SaverProps> next;
	for (int i = 0; i < p_count; i++) {
		Ref<SaverProps> r = memnew(SaverProps);
		r->put("n", i);
		if (next.is_valid())
			r->put("next", next);
		r_all.push_back(r);
		next = r;
	}
	return next;
}

testing::AssertionResult same_image(const Image &p_a, const Image &p_b) {
	if (p_a.get_width() != p_b.get_width() || p_a.get_height() != p_b.get_height() || p_a.get_format() != p_b.get_format() || p_a.get_mipmaps() != p_b.get_mipmaps())
		return testing::AssertionFailure() << p_a.get_width() << "x" << p_a.get_height() << " format " << p_a.get_format() << " mipmaps " << p_a.get_mipmaps();
	DVector<uint8_t> a = p_a.get_data(), b = p_b.get_data();
	if (a.size() != b.size() || (a.size() && memcmp(a.read().ptr(), b.read().ptr(), a.size()) != 0))
		return testing::AssertionFailure() << "other bytes";
	return testing::AssertionSuccess();
}

int chain_length(RES p_first) {
	int count = 0;
	for (Ref<SaverProps> r = p_first; r.is_valid(); r = Ref<SaverProps>(r->value("next")))
		count++;
	return count;
}

class ResourceSaversAgreeTest : public testing::Test {
protected:
	TempFolder tmp;
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<SaverProps>();
		folders.emplace(tmp);
	}
	static std::string path(const char *p_stem, const char *p_format) { return std::string("res://") + p_stem + "." + p_format; }
	RES load(const std::string &p_path) {
		ReportCapture capture;
		return ResourceLoader::load(p_path.c_str(), "", true);
	}
};

TEST_F(ResourceSaversAgreeTest, NestingLimit) {
	const char *report = "The resource nests deeper than the engine allows; it is not saved.";
	struct Row {
		const char *what;
		int arrays; // inside the last resource of the chain
		int resources; // in one chain, the saved one first
		Error result;
	};
	// Resources inside one another are not counted: a chain saves whole.
	const Row rows[] = {
		{ "containers up to the limit", MAX_NESTING_DEPTH, 1, OK },
		{ "one container more", MAX_NESTING_DEPTH + 1, 1, ERR_INVALID_PARAMETER },
		{ "resources as deep as the limit", 0, MAX_NESTING_DEPTH, OK },
		{ "one resource more", 0, MAX_NESTING_DEPTH + 1, OK },
		{ "200 resources", 0, 200, OK },
	};
	for (const Row &row : rows) {
		for (const char *format : FORMATS) {
			SCOPED_TRACE(std::string(row.what) + ", " + format);
			std::vector<Ref<SaverProps>> all;
			Ref<SaverProps> first = chain(row.resources, all);
			if (row.arrays)
				all.front()->put("deep", nested_arrays(row.arrays));
			tmp.write(std::string("project/t.") + format, "old");
			ReportCapture capture;
			ASSERT_EQ(ResourceSaver::save(path("t", format).c_str(), first), row.result);
			if (row.result != OK) {
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
				EXPECT_EQ(tmp.read(std::string("project/t.") + format), "old");
				continue;
			}
			EXPECT_TRUE(capture.empty());
			RES back = load(path("t", format));
			ASSERT_TRUE(back.is_valid());
			EXPECT_EQ(chain_length(back), row.resources);
			if (row.arrays) {
				Ref<SaverProps> last = back;
				while (last->has("next"))
					last = last->value("next");
				EXPECT_EQ(array_depth(last->value("deep")), row.arrays);
			}
		}
	}

	// A container that holds itself is refused by each, once.
	Array self(true);
	self.push_back(self);
	self.push_back(self);
	Ref<SaverProps> res = memnew(SaverProps);
	res->put("self", self);
	for (const char *format : FORMATS) {
		SCOPED_TRACE(format);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("self", format).c_str(), res), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
		EXPECT_FALSE(tmp.exists(std::string("project/self.") + format));
	}
	self.clear();
}

/* A file written by hand: a chain of p_count Resources, the file's own
 * first, each holding the next in its meta ("next"), the last holding
 * "end"; for a scene, the root node holds the chain's first. */
std::string hand_written_chain(const std::string &p_ext, int p_count) {
	const bool scene = p_ext == "tscn";
	const int subs = scene ? p_count : p_count - 1; // the built-in ones, ids 1 (the last) up
	if (p_ext == "tres" || p_ext == "tscn") {
		std::string text = scene ? "[kx_scene load_steps=" + std::to_string(subs + 1) + " format=1]\n\n" : "[kx_resource type=\"Resource\" load_steps=" + std::to_string(subs + 1) + " format=1]\n\n";
		for (int id = 1; id <= subs; id++) {
			text += "[sub_resource type=\"Resource\" id=" + std::to_string(id) + "]\n\n";
			text += id == 1 ? "__meta__ = { \"end\":true }\n\n" : "__meta__ = { \"next\":SubResource( " + std::to_string(id - 1) + " ) }\n\n";
		}
		text += scene ? "[node name=\"Root\" type=\"Node\"]\n\n" : "[resource]\n\n";
		return text + "__meta__ = { \"next\":SubResource( " + std::to_string(subs) + " ) }\n";
	}
	if (p_ext == "xml") {
		auto meta = [](int p_next) {
			std::string held = p_next ? "\t\t\t<string> \"next\" </string>\n\t\t\t<resource resource_type=\"Resource\" path=\"local://" + std::to_string(p_next) + "\"> </resource>\n" : "\t\t\t<string> \"end\" </string>\n\t\t\t<bool> True </bool>\n";
			return "\t\t<dictionary name=\"__meta__\" shared=\"false\">\n" + held + "\t\t</dictionary>\n";
		};
		std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<resource_file type=\"Resource\" subresource_count=\"" + std::to_string(p_count) + "\" version=\"2.2\" version_name=\"by hand\">\n";
		for (int id = 1; id <= subs; id++)
			text += "\t<resource type=\"Resource\" path=\"local://" + std::to_string(id) + "\">\n" + meta(id - 1) + "\t</resource>\n";
		return text + "\t<main_resource>\n" + meta(subs) + "\t</main_resource>\n</resource_file>\n";
	}
	// Binary, little-endian: the header, one string, no external resource,
	// the list of the built-in ones and their blocks.
	std::string bytes;
	auto word = [&bytes](uint32_t p_word) {
		for (int i = 0; i < 4; i++)
			bytes += char((p_word >> (8 * i)) & 0xFF);
	};
	auto text = [&](const std::string &p_text) {
		word(p_text.size() + 1);
		bytes += p_text;
		bytes += '\0';
	};
	bytes = "RSRC";
	for (uint32_t w : { 0u, 0u, 2u, 2u, 1u })
		word(w);
	text("Resource");
	for (int i = 0; i < 2 + 14; i++) // the import metadata's offset, then the reserved words
		word(0);
	word(1);
	text("__meta__");
	word(0);
	word(p_count);
	std::vector<size_t> offsets;
	for (int i = 1; i <= p_count; i++) {
		text("local://" + std::to_string(i));
		offsets.push_back(bytes.size());
		word(0);
		word(0);
	}
	for (int i = 1; i <= p_count; i++) {
		uint64_t at = bytes.size();
		for (int b = 0; b < 8; b++)
			bytes[offsets[i - 1] + b] = char((at >> (8 * b)) & 0xFF);
		text("Resource");
		word(1); // one property: the meta, a dictionary of one entry
		word(0);
		word(26);
		word(1);
		word(5);
		text(i == 1 ? "end" : "next");
		if (i == 1) {
			word(2);
			word(1);
		} else {
			word(24);
			word(2);
			word(i - 1);
		}
	}
	return bytes + "RSRC";
}

/* The resources of a chain as hand_written_chain lays it out, from p_first. */
int meta_chain_length(const Object *p_first) {
	int count = 0;
	for (const Object *r = p_first; r; count++) {
		if (!r->has_meta("next"))
			return r->has_meta("end") ? count + 1 : -1;
		r = r->get_meta("next");
	}
	return -1;
}

TEST_F(ResourceSaversAgreeTest, ChainsWrittenByHandLoadWholeAndSaveAgainInEachForm) {
	struct Written {
		const char *ext;
		const char *saved_as[3]; // the forms it is saved in again
	};
	const Written written[] = {
		{ "tres", { "tres", "res", "xml" } },
		{ "res", { "res", "tres", "xml" } },
		{ "xml", { "xml", "res", "tres" } },
		{ "tscn", { "tscn", "scn", "xscn" } },
	};
	for (int count : { (int)MAX_NESTING_DEPTH, (int)MAX_NESTING_DEPTH + 1, 200 }) {
		for (const Written &w : written) {
			const bool scene = std::string(w.ext) == "tscn";
			// What a file holds: the chain from its resource, or from its root node.
			auto length = [scene](const RES &p_res) {
				if (!scene)
					return meta_chain_length(p_res.ptr());
				Node *root = Ref<PackedScene>(p_res)->instance();
				int n = root ? meta_chain_length(root) - 1 : -1; // the root is not one
				memdelete(root);
				return n;
			};
			tmp.write(std::string("project/hand.") + w.ext, hand_written_chain(w.ext, count));
			RES hand = load(path("hand", w.ext));
			ASSERT_TRUE(hand.is_valid()) << w.ext << " " << count;
			ASSERT_EQ(length(hand), count) << w.ext;
			for (const char *form : w.saved_as) {
				SCOPED_TRACE(std::string(w.ext) + " saved as " + form + ", " + std::to_string(count));
				ReportCapture capture;
				ASSERT_EQ(ResourceSaver::save(path("again", form).c_str(), hand), OK);
				RES res = load(path("again", form));
				ASSERT_TRUE(res.is_valid());
				EXPECT_EQ(length(res), count);
			}
		}
	}
}

TEST_F(ResourceSaversAgreeTest, CyclesAreRefusedAndSharedResourcesStoredOnce) {
	// The saved resource holds a, a holds b, b holds a again and the saved
	// one: each saver refuses it, with one report, and the old file stays.
	// Without the two references back, b held twice (through a and twice in
	// an array) is stored once and loads as one resource.
	Ref<SaverProps> main = memnew(SaverProps), a = memnew(SaverProps), b = memnew(SaverProps);
	main->put("a", a);
	a->put("b", b);
	b->put("back", a);
	b->put("main", main);
	Array twice;
	twice.push_back(b);
	twice.push_back(b);
	main->put("twice", twice);
	struct Row {
		const char *format;
		const char *section; // what begins a stored sub-resource, "" to only save
	};
	const Row rows[] = { { "res", "" }, { "xml", "<resource type=" }, { "tres", "[sub_resource " } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		tmp.write(std::string("project/cycle.") + row.format, "old");
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("cycle", row.format).c_str(), main), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself, directly or through the resources it holds; it is not saved." }));
		EXPECT_EQ(tmp.read(std::string("project/cycle.") + row.format), "old");
	}
	b->props.clear();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("cycle", row.format).c_str(), main), OK);
		EXPECT_TRUE(capture.empty());
		Ref<SaverProps> back = load(path("cycle", row.format));
		ASSERT_TRUE(back.is_valid());
		Ref<SaverProps> held = Ref<SaverProps>(back->value("a"))->value("b");
		Array both = back->value("twice");
		ASSERT_EQ(both.size(), 2);
		EXPECT_TRUE(held.is_valid());
		EXPECT_EQ(RES(both[0]), RES(held));
		EXPECT_EQ(RES(both[1]), RES(held));
		if (!*row.section)
			continue;
		std::string text = tmp.read(std::string("project/cycle.") + row.format);
		int sections = 0;
		for (size_t at = text.find(row.section); at != std::string::npos; at = text.find(row.section, at + 1))
			sections++;
		EXPECT_EQ(sections, 2);
	}
	a->props.clear();
}

/* A value that holds its resource without counting it (instance_from_id
 * gives one) holds it as a counted value does: every form stores the
 * built-in one once, as its own, names the one with a file of its own, and
 * both load back. The walk that finds what a file stores passed them by, so
 * the text form wrote the first as null and the other two forms wrote both
 * as null, each save returning OK. */
TEST_F(ResourceSaversAgreeTest, ResourcesHeldByUncountedValuesAreSavedAsCountedOnesAre) {
	Ref<SaverProps> own = memnew(SaverProps);
	own->put("tag", "own");
	Ref<SaverProps> filed = memnew(SaverProps);
	filed->put("tag", "filed");
	ASSERT_EQ(ResourceSaver::save("res://filed.tres", filed), OK);
	Ref<SaverProps> named = ResourceLoader::load("res://filed.tres");
	ASSERT_TRUE(named.is_valid());
	Ref<SaverProps> main = memnew(SaverProps);
	main->put("own", Variant((Object *)own.ptr()));
	main->put("named", Variant((Object *)named.ptr()));
	Array list;
	list.push_back(Variant((Object *)own.ptr()));
	main->put("list", list);
	for (const char *format : FORMATS) {
		SCOPED_TRACE(format);
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(path("uncounted", format).c_str(), main), OK);
		EXPECT_TRUE(capture.empty()) << capture.texts().front();
		Ref<SaverProps> back = load(path("uncounted", format));
		ASSERT_TRUE(back.is_valid());
		Ref<SaverProps> own_back = back->value("own");
		ASSERT_TRUE(own_back.is_valid());
		EXPECT_EQ(own_back->value("tag"), Variant("own"));
		EXPECT_EQ(RES(Array(back->value("list"))[0]), RES(own_back));
		Ref<SaverProps> named_back = back->value("named");
		ASSERT_TRUE(named_back.is_valid());
		EXPECT_EQ(named_back->value("tag"), Variant("filed"));
		EXPECT_EQ(RES(named_back), RES(named)); // from the cache: the same file
	}
}

TEST_F(ResourceSaversAgreeTest, KeysThatDoNotEqualThemselvesKeepTheirValues) {
	// A NaN key is never found by a look-up: the walk and each writer take
	// the entries as the dictionary holds them, so the values and a
	// resource held under such a key are stored, the key as the NaN it is
	// in every form.
	struct Row {
		const char *format;
		std::vector<std::string> entries;
		const char *held_key;
	};
	const Row rows[] = {
		{ "res", { "3:nan=1", "4:a=3", "5:(nan, 0)=2" }, "nan" },
		{ "xml", { "3:nan=1", "4:a=3", "5:(nan, 0)=2" }, "nan" },
		{ "tres", { "3:nan=1", "4:a=3", "5:(nan, 0)=2" }, "nan" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		Ref<SaverProps> res = memnew(SaverProps), held = memnew(SaverProps);
		held->put("v", 7);
		Dictionary holder;
		holder[Variant(NAN)] = held;
		res->put("holder", holder);
		res->set_meta("m", dictionary_with_nan_keys());
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(path("nan", row.format).c_str(), res), OK);
		EXPECT_EQ(capture.texts(), std::vector<std::string>());
		Ref<SaverProps> back = load(path("nan", row.format));
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(entry_texts(back->get_meta("m")), row.entries);
		Dictionary held_back = back->value("holder");
		ASSERT_EQ(held_back.size(), 1);
		held_back.for_each([&row](const Variant &p_key, const Variant &p_value) {
			EXPECT_EQ(std::string(String(p_key).utf8().get_data()), row.held_key);
			Ref<SaverProps> r = p_value;
			EXPECT_TRUE(r.is_valid() && r->value("v") == Variant(7));
			return true;
		});
	}
}

TEST_F(ResourceSaversAgreeTest, PropertyFilter) {
	struct Row {
		uint32_t flags;
		const char *what;
		bool bundle_kept;
	};
	const Row rows[] = {
		{ 0, "plain", false },
		{ ResourceSaver::FLAG_BUNDLE_RESOURCES, "bundling", true },
	};
	for (const Row &row : rows) {
		for (const char *format : FORMATS) {
			SCOPED_TRACE(std::string(row.what) + ", " + format);
			Ref<SaverProps> res = memnew(SaverProps), held = memnew(SaverProps);
			held->put("v", 7);
			res->put("stored", 1, PROPERTY_USAGE_STORAGE);
			res->put("editor_only", 2, PROPERTY_USAGE_EDITOR);
			res->put("bundle", 3, PROPERTY_USAGE_BUNDLE);
			res->put("held_by_editor", held, PROPERTY_USAGE_EDITOR);
			ReportCapture capture;
			ASSERT_EQ(ResourceSaver::save(path("filter", format).c_str(), res, row.flags), OK);
			Ref<SaverProps> back = load(path("filter", format));
			ASSERT_TRUE(back.is_valid());
			EXPECT_EQ(back->value("stored"), Variant(1));
			EXPECT_FALSE(back->has("editor_only"));
			EXPECT_FALSE(back->has("held_by_editor"));
			EXPECT_EQ(back->has("bundle"), row.bundle_kept);
		}
	}
}

TEST_F(ResourceSaversAgreeTest, ARidBetweenValuesLeavesTheFileLoadable) {
	// Stored as each form keeps a RID (a number, nothing, null); the values
	// on either side come back.
	for (const char *format : FORMATS) {
		SCOPED_TRACE(format);
		Ref<SaverProps> res = memnew(SaverProps);
		res->put("a", 1);
		res->put("m_rid", RID());
		res->put("z", 2);
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(path("rid", format).c_str(), res), OK);
		Ref<SaverProps> back = load(path("rid", format));
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->value("a"), Variant(1));
		EXPECT_EQ(back->value("z"), Variant(2));
	}
}

TEST_F(ResourceSaversAgreeTest, ASceneWithoutNodesIsSavedInNoForm) {
	// It would instance nothing, and as text it would not even load: every
	// form refuses it with the one report and keeps the good scene.
	for (const char *format : { "tscn", "scn", "xscn", "xml" }) {
		SCOPED_TRACE(format);
		Node *root = memnew(Node);
		root->_set_name_nocheck("Good");
		Ref<PackedScene> good = memnew(PackedScene);
		ASSERT_EQ(good->pack(root), OK);
		memdelete(root);
		const std::string file = path("s", format);
		ASSERT_EQ(ResourceSaver::save(file.c_str(), good), OK);
		const std::string old = tmp.read(std::string("project/s.") + format);

		Ref<PackedScene> empty = memnew(PackedScene);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(file.c_str(), empty), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The scene holds no nodes (pack a node into it first); it is not saved." }));
		EXPECT_EQ(tmp.read(std::string("project/s.") + format), old);
		Ref<PackedScene> back = load(file);
		ASSERT_TRUE(back.is_valid());
		ASSERT_EQ(back->get_state()->get_node_count(), 1);
		EXPECT_EQ(back->get_state()->get_node_name(0), StringName("Good"));
	}
}

InputEvent event_of_kind(int p_type) {
	InputEvent ie;
	ie.type = p_type;
	ie.device = 3;
	switch (p_type) {
		case InputEvent::KEY:
			ie.key.scancode = KEY_A;
			ie.key.pressed = true;
			break;
		case InputEvent::MOUSE_BUTTON: ie.mouse_button.button_index = 2; break;
		case InputEvent::MOUSE_MOTION:
			ie.mouse_motion.x = 5;
			ie.mouse_motion.relative_y = 2;
			break;
		case InputEvent::JOYSTICK_MOTION:
			ie.joy_motion.axis = 1;
			ie.joy_motion.axis_value = -1;
			break;
		case InputEvent::JOYSTICK_BUTTON: ie.joy_button.button_index = 4; break;
		case InputEvent::SCREEN_TOUCH:
			ie.screen_touch.index = 1;
			ie.screen_touch.pressed = true;
			break;
		case InputEvent::SCREEN_DRAG:
			ie.screen_drag.x = 7;
			ie.screen_drag.speed_y = 3;
			break;
		case InputEvent::ACTION:
			ie.action.action = 1;
			ie.action.pressed = true;
			break;
	}
	return ie;
}

/* One way of storing a value between the values "a" (1) and "z" (2). */
struct SaverForm {
	const char *name;
	std::string file; // what a refusal leaves as it was, "" for the value forms
	std::function<void()> save_good; // the file without the value
	std::function<Error(const Variant &)> save;
	/* What came back of "a" and "z", false when nothing loads. */
	std::function<bool(Variant &r_a, Variant &r_z)> load;
};

Ref<SaverProps> holding(const Variant *p_value) {
	Ref<SaverProps> res = memnew(SaverProps);
	res->put("a", 1);
	if (p_value)
		res->put("v", *p_value);
	res->put("z", 2);
	return res;
}

Ref<PackedScene> scene_holding(const Variant *p_value) {
	Ref<SceneState> state = memnew(SceneState);
	int root = state->add_node(-1, -1, state->add_name("Node"), state->add_name("Root"), -1);
	state->add_node_property(root, state->add_name("a"), state->add_value(1));
	if (p_value)
		state->add_node_property(root, state->add_name("v"), state->add_value(*p_value));
	state->add_node_property(root, state->add_name("z"), state->add_value(2));
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->replace_state(state);
	return scene;
}

/* The one above, as a scene's root or a resource. */
RES holding_in(bool p_scene, const Variant *p_value) {
	return p_scene ? RES(scene_holding(p_value)) : RES(holding(p_value));
}

/* What p_back, loaded from a file holding_in saved, holds as p_name. */
Variant held_value(const RES &p_back, const char *p_name) {
	Ref<PackedScene> scene = p_back;
	if (scene.is_null()) {
		Ref<SaverProps> props = p_back;
		return props.is_valid() ? props->value(p_name) : Variant();
	}
	Ref<SceneState> state = scene->get_state();
	for (int i = 0; state->get_node_count() && i < state->get_node_property_count(0); i++) {
		if (state->get_node_property_name(0, i) == StringName(p_name))
			return state->get_node_property_value(0, i);
	}
	return Variant();
}

Array around(const Variant &p_value) {
	Array a;
	a.push_back(1);
	a.push_back(p_value);
	a.push_back(2);
	return a;
}

/* [ 1, v, 2 ] as the value forms give it back, or false. */
bool ends_of(const Variant &p_back, Variant &r_a, Variant &r_z) {
	if (p_back.get_type() != Variant::ARRAY || p_back.operator Array().size() != 3)
		return false;
	Array a = p_back;
	r_a = a[0];
	r_z = a[2];
	return true;
}

bool listed(const char *p_list, const char *p_name) {
	std::string list = std::string(" ") + p_list + " ";
	return list.find(std::string(" ") + p_name + " ") != std::string::npos;
}

TEST_F(ResourceSaversAgreeTest, EveryValueSavesOrIsRefusedInEveryForm) {
	// Each value between two others, through every saver: a save that
	// succeeds loads again with the values on either side; a refused one
	// leaves the file that was there. What each form keeps of the value
	// itself is docs/projects.md's table.
	const char *ALL = "tres res xml tscn scn xscn cfg var2str var2bytes";
	const char *TEXT = "tres tscn cfg var2str";
	const char *BINARY_XML = "res xml scn xscn";
	const char *no_text = "Input events of this kind have no text form: the event is written as null.";

	Node *node = memnew(Node);
	Ref<Reference> reference = memnew(Reference);
	Ref<SaverProps> inside = holding(nullptr);
	Ref<SaverProps> in_project = holding(nullptr);
	ASSERT_EQ(ResourceSaver::save("res://held.tres", in_project), OK);
	in_project = load("res://held.tres");
	ASSERT_TRUE(in_project.is_valid());
	Ref<SaverProps> in_user = holding(nullptr);
	ASSERT_EQ(ResourceSaver::save("user://held.tres", in_user), OK);
	in_user = ResourceLoader::load("user://held.tres");
	ASSERT_TRUE(in_user.is_valid());

	DVector<uint8_t> rgb_bytes;
	rgb_bytes.resize(12);
	for (int i = 0; i < 12; i++)
		rgb_bytes.set(i, (uint8_t)(i * 20));
	Image rgb(2, 2, 0, Image::FORMAT_RGB, rgb_bytes);
	DVector<uint8_t> yuv_bytes;
	yuv_bytes.resize(12);
	Image yuv(2, 2, 0, Image::FORMAT_YUV_444, yuv_bytes);

	Array odd_ones;
	for (int kind : { InputEvent::MOUSE_MOTION, InputEvent::ACTION })
		odd_ones.push_back(event_of_kind(kind));
	odd_ones.push_back(RID());
	odd_ones.push_back(node);
	odd_ones.push_back(Variant());
	Dictionary odd_keys;
	odd_keys[event_of_kind(InputEvent::SCREEN_TOUCH)] = 5;
	odd_keys[RID()] = odd_ones;
	odd_keys["k"] = event_of_kind(InputEvent::SCREEN_DRAG);
	Dictionary yuv_key;
	yuv_key[yuv] = 1;
	Dictionary deep_key;
	{
		ReportCapture capture; // the key is too deep to hash whole
		deep_key[nested_arrays(MAX_NESTING_DEPTH + 1)] = 1;
	}
	Array self(true);
	self.push_back(1);
	self.push_back(self);

	String text;
	DVector<uint8_t> bytes;
	std::vector<SaverForm> forms;
	for (const char *ext : { "tres", "res", "xml", "tscn", "scn", "xscn" }) {
		const bool scene = String(ext).ends_with("scn");
		const char *stem = scene ? "s" : "t";
		const std::string file = path(stem, ext);
		forms.push_back({ ext, std::string("project/") + stem + "." + ext,
		        [file, scene]() { EXPECT_EQ(ResourceSaver::save(file.c_str(), holding_in(scene, nullptr)), OK); },
		        [file, scene](const Variant &p_value) { return ResourceSaver::save(file.c_str(), holding_in(scene, &p_value)); },
		        [this, file](Variant &r_a, Variant &r_z) {
			        RES back = load(file);
			        if (back.is_null())
				        return false;
			        r_a = held_value(back, "a");
			        r_z = held_value(back, "z");
			        return true;
		        } });
	}
	const String cfg = tmp.str("project/t.cfg");
	forms.push_back({ "cfg", "project/t.cfg",
	        [cfg]() {
		        Ref<ConfigFile> config = memnew(ConfigFile);
		        config->set_value("s", "a", 1);
		        config->set_value("s", "z", 2);
		        EXPECT_EQ(config->save(cfg), OK);
	        },
	        [cfg](const Variant &p_value) {
		        Ref<ConfigFile> config = memnew(ConfigFile);
		        config->set_value("s", "a", 1);
		        config->set_value("s", "v", p_value);
		        config->set_value("s", "z", 2);
		        return config->save(cfg);
	        },
	        [cfg](Variant &r_a, Variant &r_z) {
		        Ref<ConfigFile> config = memnew(ConfigFile);
		        if (config->load(cfg) != OK || !config->has_section_key("s", "a") || !config->has_section_key("s", "z"))
			        return false;
		        r_a = config->get_value("s", "a");
		        r_z = config->get_value("s", "z");
		        return true;
	        } });
	// var2str and str2var; a refusal gives no text at all.
	forms.push_back({ "var2str", "", []() {},
	        [&text](const Variant &p_value) {
		        Error err = VariantWriter::write_to_string(around(p_value), text);
		        if (err != OK) {
			        EXPECT_TRUE(text.empty());
		        }
		        return err;
	        },
	        [&text](Variant &r_a, Variant &r_z) {
		        Variant back;
		        String message;
		        int line = 0;
		        return VariantParser::parse_value_text(text, back, message, line) == OK && ends_of(back, r_a, r_z);
	        } });
	// var2bytes and bytes2var, as File.store_var and StreamPeer.put_var store values.
	forms.push_back({ "var2bytes", "", []() {},
	        [&bytes](const Variant &p_value) { return encode_variant_to_bytes(around(p_value), bytes); },
	        [&bytes](Variant &r_a, Variant &r_z) {
		        Variant back;
		        return decode_variant(back, bytes.read().ptr(), bytes.size()) == OK && ends_of(back, r_a, r_z);
	        } });

	struct Row {
		const char *what;
		Variant value;
		const char *refused_by;
		const char *warned_by = ""; // with the one report of an input event that has no text form
		const char *unread_by = ""; // saved, and refused whole by the reader's own rule
	};
	const Row rows[] = {
		{ "null", Variant(), "" },
		{ "a bool", true, "" },
		{ "an int", -7, "" },
		{ "a real", 0.25, "" },
		{ "a string", "q\"uote\n", "" },
		{ "a Vector2", Vector2(1, 2), "" },
		{ "a Rect2", Rect2(1, 2, 3, 4), "" },
		{ "a Vector3", Vector3(1, 2, 3), "" },
		{ "a Matrix32", Matrix32(0.5, Vector2(1, 2)), "" },
		{ "a Plane", Plane(0, 1, 0, 2), "" },
		{ "a Quat", Quat(0, 0, 0, 1), "" },
		{ "an AABB", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "" },
		{ "a Matrix3", Matrix3(), "" },
		{ "a Transform", Transform(Matrix3(), Vector3(1, 2, 3)), "" },
		{ "a Color", Color(1, 0.5, 0, 1), "" },
		{ "an image", rgb, "" },
		{ "an empty image", Image(), "" },
		{ "a YUV image", yuv, BINARY_XML },
		{ "a NodePath", NodePath("a/b:c"), "" },
		{ "a RID", RID(), "" },
		{ "a node", node, "" },
		{ "a reference that is no resource", reference, "" },
		{ "a resource inside the file", inside, "" },
		// str2var loads no resources: text may come from anywhere.
		{ "a resource of the project", in_project, "", "", "var2str" },
		{ "a resource of user://", in_user, "" },
		{ "an empty event", InputEvent(), "" },
		{ "a key event", event_of_kind(InputEvent::KEY), "" },
		{ "a mouse-button event", event_of_kind(InputEvent::MOUSE_BUTTON), "" },
		{ "a joystick-motion event", event_of_kind(InputEvent::JOYSTICK_MOTION), "" },
		{ "a joystick-button event", event_of_kind(InputEvent::JOYSTICK_BUTTON), "" },
		{ "a mouse-motion event", event_of_kind(InputEvent::MOUSE_MOTION), "", TEXT },
		{ "a screen-touch event", event_of_kind(InputEvent::SCREEN_TOUCH), "", TEXT },
		{ "a screen-drag event", event_of_kind(InputEvent::SCREEN_DRAG), "", TEXT },
		{ "an action event", event_of_kind(InputEvent::ACTION), "", TEXT },
		{ "a ByteArray", pool<uint8_t>({ 1, 255 }), "" },
		{ "an IntArray", pool<int>({ -1, 7 }), "" },
		{ "a FloatArray", pool<real_t>({ 0.5, -2 }), "" },
		{ "a StringArray", pool<String>({ "a", "" }), "" },
		{ "a Vector2Array", pool<Vector2>({ Vector2(1, 2) }), "" },
		{ "a Vector3Array", pool<Vector3>({ Vector3(1, 2, 3) }), "" },
		{ "a ColorArray", pool<Color>({ Color(1, 0, 0, 1) }), "" },
		{ "an array of the odd values", odd_ones, "" },
		// The text and XML forms write the touch event and the RID as null
		// alike, which would lose an entry.
		{ "odd values as keys and values", odd_keys, "tres xml tscn xscn cfg var2str" },
		{ "a YUV image as a key", yuv_key, BINARY_XML },
		{ "a key nested deeper than the limit", deep_key, ALL },
		{ "an array that holds itself", self, ALL },
	};
	for (const Row &row : rows) {
		for (const SaverForm &form : forms) {
			SCOPED_TRACE(std::string(row.what) + ", " + form.name);
			bool refused = listed(row.refused_by, form.name);
			form.save_good();
			const std::string good = form.file.empty() ? "" : tmp.read(form.file);
			ReportCapture capture;
			Error err = form.save(row.value);
			EXPECT_EQ(err != OK, refused) << err;
			if ((err != OK) != refused)
				continue;
			if (listed(row.warned_by, form.name)) {
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ no_text }));
			}
			Variant a, z;
			if (refused) {
				// The good file, byte for byte, and it still loads.
				if (!form.file.empty()) {
					EXPECT_EQ(tmp.read(form.file), good);
					EXPECT_TRUE(form.load(a, z));
				}
				continue;
			}
			if (listed(row.unread_by, form.name)) {
				EXPECT_FALSE(form.load(a, z));
				continue;
			}
			bool loaded = form.load(a, z);
			EXPECT_TRUE(loaded);
			if (!loaded)
				continue;
			EXPECT_EQ(a, Variant(1));
			EXPECT_EQ(z, Variant(2));
		}
	}
	self.resize(1);
	memdelete(node);
}

/* A script that names itself a plain resource in the files that refer to it. */
class LyingScript : public StubScript {
	OBJ_TYPE(LyingScript, StubScript);

public:
	String get_save_type() const override { return "Resource"; }
};

bool has_report(const ReportCapture &p_reports, const char *p_text) {
	for (const Report &r : p_reports.reports) {
		if (r.error.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

TEST_F(ResourceSaversAgreeTest, ScenesFromOutsideTheProjectTakeNoScript) {
	// One rule in the three forms: a file from user:// that names a script
	// class for a reference is refused; one that names another class for a
	// script has the reference dropped, and the node is built without it.
	ObjectTypeDB::register_type<StubScript>();
	ObjectTypeDB::register_type<LyingScript>();
	struct Row {
		const char *what;
		Ref<Script> made;
		bool loads_outside;
		const char *report;
	};
	const Row rows[] = {
		{ "named a script", Ref<Script>(memnew(StubScript)), false, "may not refer to the script class" },
		{ "named a plain resource", Ref<Script>(memnew(LyingScript)), true, "files from outside the project hold no scripts." },
	};
	for (const Row &row : rows) {
		ASSERT_EQ(ResourceSaver::save("res://script.tres", row.made), OK);
		RES script = ResourceLoader::load("res://script.tres", "", true);
		ASSERT_TRUE(script.is_valid());
		// The script comes before another property, as scenes store it.
		Ref<SceneState> state = memnew(SceneState);
		int root = state->add_node(-1, -1, state->add_name("ProbeNode"), state->add_name("R"), -1);
		state->add_node_property(root, state->add_name("script/script"), state->add_value(script));
		state->add_node_property(root, state->add_name("value"), state->add_value(2));
		Ref<PackedScene> scene = memnew(PackedScene);
		scene->replace_state(state);

		for (const char *format : { "scn", "xscn", "tscn" }) {
			SCOPED_TRACE(std::string(row.what) + ", " + format);
			for (const char *folder : { "user", "res" }) {
				std::string file = std::string(folder) + "://s." + format;
				{
					ReportCapture capture;
					ASSERT_EQ(ResourceSaver::save(file.c_str(), scene), OK);
				}
				bool outside = std::string(folder) == "user";
				ReportCapture capture;
				Error err = ERR_BUG;
				Ref<PackedScene> back = ResourceLoader::load(file.c_str(), "", true, &err);
				Node *node = back.is_valid() ? back->instance() : nullptr;
				EXPECT_EQ(back.is_valid(), !outside || row.loads_outside) << folder;
				if (outside) {
					EXPECT_TRUE(has_report(capture, row.report)) << (capture.empty() ? "" : capture.texts().front());
				}
				EXPECT_FALSE(has_report(capture, "p_index")) << folder;
				if (!back.is_valid())
					continue;
				ASSERT_NE(node, nullptr);
				EXPECT_EQ(node->get_script().is_null(), outside) << folder;
				EXPECT_EQ(node->get("value"), Variant(2)) << folder;
				memdelete(node);
			}
		}
	}
}

} // namespace

/* Block-compressed images whose chains run down to 1 x 1 (the levels under
 * one block take one block each, as DDS and PVR files store them) come back
 * from every saver, and from the binary value form, with all their levels. */
TEST_F(ResourceSaversAgreeTest, BlockChainsDownToOnePixelComeBackWhole) {
	struct Chain {
		int side;
		Image::Format format;
		int mipmaps, size;
	};
	const Chain chains[] = {
		{ 64, Image::FORMAT_BC1, 6, 2048 + 512 + 128 + 32 + 3 * 8 },
		{ 8, Image::FORMAT_BC3, 3, 64 + 3 * 16 },
	};
	for (const Chain &c : chains) {
		DVector<uint8_t> bytes;
		bytes.resize(c.size);
		for (int i = 0; i < c.size; i++)
			bytes.set(i, (uint8_t)(i * 11 + 3));
		Image image(c.side, c.side, c.mipmaps, c.format, bytes);
		ASSERT_EQ(image.get_mipmaps(), c.mipmaps);

		for (const char *format : FORMATS) {
			SCOPED_TRACE(std::string(Image::get_format_name(c.format).utf8().get_data()) + ", " + format);
			Ref<SaverProps> res = memnew(SaverProps);
			res->put("image", image);
			ASSERT_EQ(ResourceSaver::save(path("chain", format).c_str(), res), OK);
			Ref<SaverProps> back = load(path("chain", format));
			ASSERT_TRUE(back.is_valid());
			EXPECT_TRUE(same_image(back->value("image"), image));
		}

		DVector<uint8_t> encoded;
		ASSERT_EQ(encode_variant_to_bytes(image, encoded), OK);
		Variant decoded;
		ASSERT_EQ(decode_variant(decoded, encoded.read().ptr(), encoded.size()), OK);
		EXPECT_TRUE(same_image(decoded, image));
	}
}

/* This build's server lists no shader uniforms: a shader material keeps the
 * values it was given or loaded, and every saver stores them again, so a
 * load-and-save round trip keeps the file's values. */
TEST_F(ResourceSaversAgreeTest, ShaderParametersSurviveALoadAndSaveRoundTrip) {
	const std::vector<std::pair<const char *, Variant>> values = {
		{ "albedo", Color(1, 0.5, 0, 1) },
		{ "roughness", 0.25 },
		{ "layers", 3 },
		{ "offset", Vector3(1, 2, 3) },
	};
	Ref<ShaderMaterial> made = memnew(ShaderMaterial);
	made->set_shader(memnew(MaterialShader));
	for (const auto &v : values)
		made->set_shader_param(v.first, v.second);

	for (const char *format : { "mtl", "xml", "tres" }) { // a material's binary files are ".mtl"
		SCOPED_TRACE(format);
		ASSERT_EQ(ResourceSaver::save(path("made", format).c_str(), made), OK);
		Ref<ShaderMaterial> loaded = load(path("made", format));
		ASSERT_TRUE(loaded.is_valid());
		ASSERT_TRUE(loaded->get_shader().is_valid());
		// Saved again from what was loaded, then loaded once more.
		ASSERT_EQ(ResourceSaver::save(path("again", format).c_str(), loaded), OK);
		Ref<ShaderMaterial> again = load(path("again", format));
		ASSERT_TRUE(again.is_valid());
		for (const auto &v : values) {
			EXPECT_EQ(loaded->get(String("shader_param/") + v.first), v.second) << v.first;
			EXPECT_EQ(again->get(String("shader_param/") + v.first), v.second) << v.first;
		}
	}
}
