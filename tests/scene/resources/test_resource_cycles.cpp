// A loaded file never keeps itself alive. Each loader (.tres, .tscn, .res,
// .scn, .xml, .xscn) refuses a file whose built-in resources refer to
// themselves, to one another in a cycle, or to a resource of a file whose
// reading loaded this one, with ERR_FILE_CORRUPT and a report naming the ids
// and the file, and leaves no object behind; each saver refuses a resource
// that holds itself and keeps the old file; a resource held twice without a
// cycle loads and saves as before. No saver writes a file with a cycle: each
// is saved without one, and then a reference in it is turned.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/fresh_process.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/resource_cycle_files.h"

namespace {

using resource_cycle_files::BINARY;
using resource_cycle_files::Family;
using resource_cycle_files::TEXT;
using resource_cycle_files::XML;

class CycleProps : public PropsResource {
	OBJ_TYPE(CycleProps, PropsResource);
};

struct Form {
	const char *ext;
	bool scene;
	Family family;
};

const Form FORMS[] = {
	{ "tres", false, TEXT },
	{ "tscn", true, TEXT },
	{ "res", false, BINARY },
	{ "scn", true, BINARY },
	{ "xml", false, XML },
	{ "xscn", true, XML },
};

/* How one resource holds another. */
enum Holder {
	PROPERTY,
	META,
	ARRAY, // inside an array inside an array
	DICTIONARY_VALUE,
	DICTIONARY_KEY,
};

const struct {
	Holder holder;
	const char *name;
} HOLDERS[] = {
	{ PROPERTY, "a property" },
	{ META, "meta" },
	{ ARRAY, "an array" },
	{ DICTIONARY_VALUE, "a dictionary's value" },
	{ DICTIONARY_KEY, "a dictionary's key" },
};

void hold(Ref<CycleProps> p_outer, Holder p_holder, const RES &p_inner) {
	switch (p_holder) {
		case PROPERTY:
			p_outer->put("held", p_inner);
			break;
		case META:
			p_outer->set_meta("held", p_inner);
			break;
		case ARRAY: {
			Array inner;
			inner.push_back(p_inner);
			Array outer;
			outer.push_back(1);
			outer.push_back(inner);
			p_outer->put("held", outer);
		} break;
		case DICTIONARY_VALUE: {
			Dictionary d;
			d["k"] = p_inner;
			p_outer->put("held", d);
		} break;
		case DICTIONARY_KEY: {
			Dictionary d;
			d[p_inner] = "k";
			p_outer->put("held", d);
		} break;
	}
}

/* Lets every resource of p_all go: the cycles they make hold references. */
void let_go(std::vector<Ref<CycleProps>> &p_all) {
	for (Ref<CycleProps> &r : p_all) {
		r->props.clear();
		r->set_meta("held", Variant());
	}
	p_all.clear();
}

/* The file's resource: p_held itself, or a scene whose root node holds it in
 * its meta. */
RES top(const Form &p_form, const RES &p_held) {
	if (!p_form.scene)
		return p_held;
	Node *root = memnew(Node);
	root->set_name("Root");
	root->set_meta("held", p_held);
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	return scene;
}

/* Every reference of the file to the built-in resource p_from made one to
 * p_to. */
std::string turned(const Form &p_form, const std::string &p_file, int p_from, int p_to) {
	int count = 0;
	std::string file = resource_cycle_files::turned(p_form.family, p_file, p_from, p_to, "CycleProps", &count);
	EXPECT_GT(count, 0) << "no reference to " << p_from;
	return file;
}

/* The text and XML savers store no resource in a key (their files name a
 * key's resource by path): the file with the resource as the value "k"'s is
 * made one with it as the key of "k". */
std::string value_made_key(const Form &p_form, std::string p_file) {
	if (p_form.family == TEXT) {
		size_t at = p_file.find("\"k\":SubResource( ");
		EXPECT_NE(at, std::string::npos);
		size_t end = p_file.find(" )", at) + 2;
		std::string reference = p_file.substr(at + 4, end - at - 4);
		return p_file.replace(at, end - at, reference + ":\"k\"");
	}
	if (p_form.family == XML) {
		// The key's line and the value's, swapped.
		size_t key = p_file.find("<string> \"k\" </string>");
		EXPECT_NE(key, std::string::npos);
		size_t key_end = p_file.find('\n', key);
		size_t value_end = p_file.find('\n', key_end + 1);
		std::string key_line = p_file.substr(key, key_end - key);
		std::string value_line = p_file.substr(key_end + 1, value_end - key_end - 1);
		size_t indent = value_line.find('<');
		return p_file.replace(key, value_end - key, value_line.substr(indent) + "\n" + value_line.substr(0, indent) + key_line);
	}
	return p_file;
}

class ResourceCyclesTest : public testing::Test {
protected:
	TempFolder tmp;
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<CycleProps>();
		folders.emplace(tmp);
	}

	static std::string path(const char *p_stem, const Form &p_form) { return std::string("res://") + p_stem + "." + p_form.ext; }
	std::string file(const char *p_stem, const Form &p_form) const { return std::string("project/") + p_stem + "." + p_form.ext; }

	/* The file saved from p_resource, as it was written. */
	std::string saved(const char *p_stem, const Form &p_form, const RES &p_resource) {
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path(p_stem, p_form).c_str(), p_resource), OK);
		EXPECT_TRUE(capture.empty());
		return tmp.read(file(p_stem, p_form));
	}

	struct Loaded {
		Error error = OK;
		bool loaded = false;
		std::vector<std::string> reports;
		int objects_left = 0; // objects and cached resources more than before the load, once it is dropped
		int cached_left = 0;
	};
	/* Loads p_path (uncached) and drops what came. */
	static Loaded load(const std::string &p_path) {
		Loaded loaded;
		const int objects = ObjectDB::get_object_count();
		const int cached = ResourceCache::get_cached_resource_count();
		{
			ReportCapture capture;
			RES res = ResourceLoader::load(p_path.c_str(), "", true, &loaded.error);
			loaded.loaded = res.is_valid();
			loaded.reports = capture.texts();
		}
		loaded.objects_left = ObjectDB::get_object_count() - objects;
		loaded.cached_left = ResourceCache::get_cached_resource_count() - cached;
		return loaded;
	}
	static bool reported(const Loaded &p_loaded, const std::string &p_text) {
		for (const std::string &report : p_loaded.reports) {
			if (report.find(p_text) != std::string::npos)
				return true;
		}
		return false;
	}
};

TEST_F(ResourceCyclesTest, FileWhoseResourcesReferToThemselvesIsRefusedAndLeavesNothing) {
	struct Row {
		const char *what;
		int resources; // in a chain, each holding the next (the first is held by the file's resource, with the id n)
		int from, to; // the reference turned
		const char *cycle; // what the report says: binary and XML
		Error text_error; // the text forms' error
		const char *text_cycle;
	};
	const Row rows[] = {
		// The chain's last (1) is held by the one before (2): 2 then holds itself.
		{ "itself", 2, 1, 2, "The sub-resource 2 refers to itself", ERR_FILE_CORRUPT, "The sub-resource 2 refers to itself (a resource may not hold itself)" },
		// 1, held by 2 held by 3, then refers to 3, ahead of it. The text
		// forms refuse a reference ahead as they always have.
		{ "each other", 3, 1, 3, "The sub-resource 2 refers to the sub-resource 3, which leads back to it: 2 -> 3 -> 2", ERR_PARSE_ERROR, "Can't load cached sub-resource: res://c.%s::3" },
	};
	for (const Row &row : rows) {
		for (const auto &h : HOLDERS) {
			for (const Form &form : FORMS) {
				SCOPED_TRACE(std::string(row.what) + ", in " + h.name + ", " + form.ext);
				std::vector<Ref<CycleProps>> chain;
				for (int i = 0; i < row.resources; i++) {
					Ref<CycleProps> r = memnew(CycleProps);
					if (chain.size())
						hold(r, i == 1 ? h.holder : PROPERTY, chain.back());
					chain.push_back(r);
				}
				// The binary form stores a key's resource; the others are made to.
				bool key_by_hand = h.holder == DICTIONARY_KEY && form.family != BINARY;
				if (key_by_hand)
					hold(chain[1], DICTIONARY_VALUE, chain[0]);
				Ref<CycleProps> main = memnew(CycleProps);
				main->put("first", chain.back());
				std::string text = saved("c", form, top(form, main));
				let_go(chain);
				main.unref();
				if (key_by_hand)
					text = value_made_key(form, text);
				tmp.write(file("c", form), turned(form, text, row.from, row.to));

				Loaded loaded = load(path("c", form));
				EXPECT_FALSE(loaded.loaded);
				EXPECT_EQ(loaded.objects_left, 0);
				EXPECT_EQ(loaded.cached_left, 0);
				if (form.family == TEXT) {
					char cycle[128];
					snprintf(cycle, sizeof(cycle), row.text_cycle, form.ext);
					EXPECT_EQ(loaded.error, row.text_error);
					EXPECT_TRUE(reported(loaded, path("c", form) + ":")) << testing::PrintToString(loaded.reports);
					EXPECT_TRUE(reported(loaded, std::string("Parse Error: ") + cycle)) << testing::PrintToString(loaded.reports);
				} else {
					EXPECT_EQ(loaded.error, ERR_FILE_CORRUPT);
					EXPECT_TRUE(reported(loaded, "\"" + path("c", form) + "\" is refused, as a resource may not hold itself. " + row.cycle + ".")) << testing::PrintToString(loaded.reports);
				}
			}
		}
	}
}

TEST_F(ResourceCyclesTest, FileReferringBackToOneStillBeingReadIsRefusedWithIt) {
	// a's sub-resource 1 loads b while it is read; b refers back to it, by
	// the path it has in the cache meanwhile. b is refused, and so is a.
	struct Row {
		const char *what;
		const char *a, *a_text;
		const char *b, *b_text;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "text", "a.tres",
		        "[kx_resource type=\"CycleProps\" load_steps=2 format=1]\n\n"
		        "[sub_resource type=\"CycleProps\" id=1]\n\nother = Resource( \"res://b.tres\" )\n\n"
		        "[resource]\n\nfirst = SubResource( 1 )\n",
		        "b.tres",
		        "[kx_resource type=\"CycleProps\" load_steps=2 format=1]\n\n"
		        "[ext_resource path=\"res://a.tres::1\" type=\"CycleProps\" id=1]\n\n"
		        "[resource]\n\nback = ExtResource( 1 )\n",
		        { "res://b.tres:7 - Parse Error: The main resource refers to the sub-resource 1 of \"res://a.tres\", which is still being read (a resource may not hold itself)",
		                "res://a.tres:5 - Parse Error: The sub-resource 1 refers to \"res://b.tres\", which refers back to it (a resource may not hold itself)" } },
		{ "a scene's node", "c.tres",
		        "[kx_resource type=\"CycleProps\" load_steps=2 format=1]\n\n"
		        "[sub_resource type=\"CycleProps\" id=1]\n\nother = Resource( \"res://d.tscn\" )\n\n"
		        "[resource]\n\nfirst = SubResource( 1 )\n",
		        "d.tscn",
		        "[kx_scene load_steps=2 format=1]\n\n"
		        "[ext_resource path=\"res://c.tres::1\" type=\"CycleProps\" id=1]\n\n"
		        "[node name=\"Root\" type=\"Node\"]\n\n__meta__ = { \"back\":ExtResource( 1 ) }\n",
		        { "res://d.tscn:7 - Parse Error: The main resource refers to the sub-resource 1 of \"res://c.tres\", which is still being read (a resource may not hold itself)",
		                "res://c.tres:5 - Parse Error: The sub-resource 1 refers to \"res://d.tscn\", which refers back to it (a resource may not hold itself)" } },
		{ "XML", "a.xml",
		        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<resource_file type=\"CycleProps\" subresource_count=\"2\" version=\"2.2\">\n"
		        "\t<resource type=\"CycleProps\" path=\"local://1\">\n\t\t<resource name=\"other\" resource_type=\"CycleProps\" path=\"res://b.xml\"> </resource>\n\t</resource>\n"
		        "\t<main_resource>\n\t\t<resource name=\"first\" resource_type=\"CycleProps\" path=\"local://1\"> </resource>\n\t</main_resource>\n</resource_file>\n",
		        "b.xml",
		        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<resource_file type=\"CycleProps\" subresource_count=\"1\" version=\"2.2\">\n"
		        "\t<main_resource>\n\t\t<resource name=\"back\" resource_type=\"CycleProps\" path=\"res://a.xml::1\"> </resource>\n\t</main_resource>\n</resource_file>\n",
		        { "\"res://b.xml\" is refused, as a resource may not hold itself. The main resource refers to the sub-resource 1 of \"res://a.xml\", which is still being read.",
		                "\"res://a.xml\" is refused, as a resource may not hold itself. The sub-resource 1 refers to \"res://b.xml\", which refers back to it." } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		tmp.write(std::string("project/") + row.a, row.a_text);
		tmp.write(std::string("project/") + row.b, row.b_text);
		Loaded loaded = load(std::string("res://") + row.a);
		EXPECT_FALSE(loaded.loaded);
		EXPECT_EQ(loaded.error, ERR_FILE_CORRUPT);
		EXPECT_EQ(loaded.objects_left, 0);
		EXPECT_EQ(loaded.cached_left, 0);
		for (const std::string &report : row.reports)
			EXPECT_TRUE(reported(loaded, report)) << report << "\n"
			                                      << testing::PrintToString(loaded.reports);
	}
}

TEST_F(ResourceCyclesTest, SaversRefuseAResourceThatHoldsItselfAndKeepTheOldFile) {
	const char *report = "The resource holds itself, directly or through the resources it holds; it is not saved.";
	struct Row {
		const char *what;
		int resources; // a chain below the file's resource, each holding the next
		bool to_top; // the last refers back to the file's resource (the saved one) instead of the chain's first
	};
	const Row rows[] = {
		{ "itself", 1, false },
		{ "through a sub-resource", 2, false },
		{ "the saved resource, through its sub-resources", 2, true },
	};
	for (const Form &form : FORMS) {
		// A good file to save over.
		Ref<CycleProps> good = memnew(CycleProps);
		good->put("n", 1);
		const std::string before = saved("c", form, top(form, good));
		for (const Row &row : rows) {
			for (const auto &h : HOLDERS) {
				SCOPED_TRACE(std::string(row.what) + ", in " + h.name + ", " + form.ext);
				std::vector<Ref<CycleProps>> chain;
				for (int i = 0; i < row.resources; i++) {
					Ref<CycleProps> r = memnew(CycleProps);
					if (chain.size())
						chain.back()->put("next", r);
					chain.push_back(r);
				}
				Ref<CycleProps> main = memnew(CycleProps);
				main->put("first", chain.front());
				RES saved_resource = top(form, main);
				// A scene holds the chain through its root node: the way back
				// to it is to the scene.
				if (row.to_top)
					hold(chain.back(), h.holder, saved_resource);
				else
					hold(chain.back(), h.holder, chain.front());
				ReportCapture capture;
				EXPECT_EQ(ResourceSaver::save(path("c", form).c_str(), saved_resource), ERR_INVALID_PARAMETER);
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
				EXPECT_EQ(tmp.read(file("c", form)), before);
				let_go(chain);
			}
		}
	}
}

/* A resource with the path of a file p_form holds, of its class, holding
 * nothing: what a file names by that path once saved. */
RES stand_in(const Form &p_form, const std::string &p_path) {
	RES res = p_form.scene ? RES(memnew(PackedScene)) : RES(memnew(CycleProps));
	res->set_path(p_path.c_str());
	return res;
}

const Form &form_of(const char *p_ext) {
	for (const Form &form : FORMS) {
		if (std::string(form.ext) == p_ext)
			return form;
	}
	return FORMS[0];
}

/* Pairs of forms, the first file's and the second's. */
const char *const PAIRS[][2] = {
	{ "tres", "tres" },
	{ "tscn", "tscn" },
	{ "res", "res" },
	{ "scn", "scn" },
	{ "xml", "xml" },
	{ "xscn", "xscn" },
	{ "tres", "res" },
	{ "res", "xml" },
	{ "tscn", "xscn" },
};

TEST_F(ResourceCyclesTest, FilesThatHoldEachOtherAreSavedInNoFormAndKeepTheOldFiles) {
	for (const auto &pair : PAIRS) {
		const Form &a_form = form_of(pair[0]), &b_form = form_of(pair[1]);
		SCOPED_TRACE(std::string(pair[0]) + " with " + pair[1]);
		const std::string a_path = path("a", a_form), b_path = path("b", b_form);
		// The files as they stand: a holds b, which holds nothing back.
		Ref<CycleProps> a_held = memnew(CycleProps), b_held = memnew(CycleProps);
		RES b = top(b_form, b_held);
		b->set_path(b_path.c_str());
		a_held->set_meta("b", b);
		RES a = top(a_form, a_held);
		a->set_path(a_path.c_str());
		const std::string b_before = saved("b", b_form, b);
		const std::string a_before = saved("a", a_form, a);
		{
			// Held through another file without a cycle: a names b by its path.
			RES back = ResourceLoader::load(a_path.c_str(), "", true);
			ASSERT_TRUE(back.is_valid());
			Ref<CycleProps> held = back;
			if (a_form.scene) {
				Node *root = Ref<PackedScene>(back)->instance();
				ASSERT_TRUE(root);
				held = root->get_meta("held");
				memdelete(root);
			}
			ASSERT_TRUE(held.is_valid());
			EXPECT_EQ(RES(held->get_meta("b")), b); // the one in memory, by its path
		}

		// b comes to hold a: neither is saved, and both files stay.
		b_held->set_meta("a", a);
		if (b_form.scene) {
			// Packed again: the scene holds what its root's meta held when packed.
			b = top(b_form, b_held);
			b->set_path(b_path.c_str(), true);
			a_held->set_meta("b", b);
		}
		for (int i = 0; i < 2; i++) {
			const std::string &saved_path = i == 0 ? a_path : b_path;
			const std::string &other = i == 0 ? b_path : a_path;
			ReportCapture capture;
			EXPECT_EQ(ResourceSaver::save(saved_path.c_str(), i == 0 ? a : b), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself through other files, which would not load: " + saved_path + " -> " + other + " -> " + saved_path + "; it is not saved." }));
		}
		EXPECT_EQ(tmp.read(file("a", a_form)), a_before);
		EXPECT_EQ(tmp.read(file("b", b_form)), b_before);
		b_held->set_meta("a", Variant());
		a_held->set_meta("b", Variant());
	}
}

TEST_F(ResourceCyclesTest, FilesThatReferToEachOtherAreRefusedWithTheChain) {
	// No saver writes such files (the second save would follow the first
	// file back): each is saved beside a stand-in that only has the other's
	// path, under a name of its own, and then put in place.
	auto failure = [](const Form &p_referrer, const std::string &p_referrer_path, const std::string &p_path, const std::string &p_why) {
		if (p_referrer.family == TEXT)
			return std::vector<std::string>({ p_referrer_path + ":3 - Parse Error: [ext_resource] referenced resource at: " + p_path + " " + p_why });
		return std::vector<std::string>({ "\"" + p_referrer_path + "\" refers to \"" + p_path + "\": it " + p_why + ".", "Method/Function Failed, returning: error" });
	};
	const std::vector<std::string> failed_load = { "Condition ' err!=OK ' is true. returned: RES()", "Method/Function Failed, returning: RES()" };
	for (const auto &pair : PAIRS) {
		const Form &a_form = form_of(pair[0]), &b_form = form_of(pair[1]);
		const bool itself = pair[0] == pair[1]; // also: one file that refers to itself
		for (bool self : { false, true }) {
			if (self && !itself)
				continue;
			SCOPED_TRACE(std::string(pair[0]) + (self ? " referring to itself" : std::string(" with ") + pair[1]));
			const std::string a_path = path("a", a_form), b_path = self ? a_path : path("b", b_form);
			// The files of the pair before are gone: the saves here would follow their cycle.
			unlink(tmp.at(file("a", a_form)).c_str());
			unlink(tmp.at(file("b", b_form)).c_str());
			{
				Ref<CycleProps> a_held = memnew(CycleProps), b_held = memnew(CycleProps);
				a_held->set_meta("other", stand_in(b_form, b_path));
				b_held->set_meta("other", stand_in(a_form, a_path));
				saved("w", a_form, top(a_form, a_held));
				tmp.write(file("a", a_form), tmp.read(file("w", a_form)));
				if (!self) {
					saved("w", b_form, top(b_form, b_held));
					tmp.write(file("b", b_form), tmp.read(file("w", b_form)));
				}
			} // the stand-ins gone, their paths name the files

			Loaded loaded = load(a_path);
			EXPECT_FALSE(loaded.loaded);
			EXPECT_EQ(loaded.error, a_form.family == BINARY ? ERR_FILE_MISSING_DEPENDENCIES : ERR_FILE_CORRUPT);
			EXPECT_EQ(loaded.objects_left, 0);
			EXPECT_EQ(loaded.cached_left, 0);
			const std::string chain = self ? a_path + " -> " + a_path : a_path + " -> " + b_path + " -> " + a_path;
			const std::string why = "is in a cycle of files that refer to one another: " + chain;
			std::vector<std::string> reports = { "The files refer to one another in a cycle, which cannot load: " + chain + "." };
			auto add = [&reports](const std::vector<std::string> &p_lines) { reports.insert(reports.end(), p_lines.begin(), p_lines.end()); };
			if (!self) {
				add(failure(b_form, b_path, a_path, why));
				add(failed_load);
			}
			add(failure(a_form, a_path, b_path, why));
			add(failed_load);
			EXPECT_EQ(loaded.reports, reports);
		}
	}
}

TEST_F(ResourceCyclesTest, ChainsOfFilesPastTheLimitAreRefusedSayingSo) {
	// c000 names c001, which names c002 ... : c128 is one file past the limit
	// of files inside one another. One is saved, the others are made of it
	// (names of one length: the binary form stores their lengths).
	const int count = MAX_NESTING_DEPTH + 2;
	for (const char *ext : { "tres", "tscn", "res", "xml" }) {
		const Form &form = form_of(ext);
		SCOPED_TRACE(ext);
		auto stem = [](int p_i) {
			char name[8];
			snprintf(name, sizeof(name), "c%03d", p_i);
			return std::string(name);
		};
		auto at = [&](int p_i) { return path(stem(p_i).c_str(), form); };
		std::string first;
		{
			Ref<CycleProps> held = memnew(CycleProps);
			held->set_meta("next", stand_in(form, at(1)));
			first = saved(stem(0).c_str(), form, top(form, held));
		}
		for (int i = 1; i < count; i++) {
			std::string text = first;
			const std::string from = at(1), to = at(i + 1);
			for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
				text.replace(p, from.size(), to);
			tmp.write(file(stem(i).c_str(), form), text);
		}
		Loaded loaded = load(at(0));
		EXPECT_FALSE(loaded.loaded);
		EXPECT_EQ(loaded.objects_left, 0);
		EXPECT_EQ(loaded.cached_left, 0);
		ASSERT_FALSE(loaded.reports.empty());
		EXPECT_EQ(loaded.reports[0], "The files load inside one another deeper than the engine allows (128): " + at(0) + " -> " + at(1) + " -> ... -> " + at(127) + " -> " + at(128) + ".");
		// Each file above the one refused says why its reference failed.
		const std::string why = "is on a chain of files that load inside one another deeper than the engine allows (128)";
		int saying = 0;
		for (const std::string &report : loaded.reports)
			saying += report.find(why) != std::string::npos;
		EXPECT_EQ(saying, MAX_NESTING_DEPTH);
		EXPECT_TRUE(reported(loaded, form.family == TEXT ? at(127) + ":3 - Parse Error: [ext_resource] referenced resource at: " + at(128) + " " + why : "\"" + at(127) + "\" refers to \"" + at(128) + "\": it " + why + "."));
	}
}

TEST_F(ResourceCyclesTest, FilesOnDiskAndKeysThatLeadBackRefuseTheSaveSayingWhichFileClosesIt) {
	// A scene packed again is the same resource, holding what its root's
	// meta holds now.
	auto repack = [](const Form &p_form, const RES &p_file, const Ref<CycleProps> &p_held) {
		if (!p_form.scene)
			return;
		Node *root = memnew(Node);
		root->set_name("Root");
		root->set_meta("held", p_held);
		Ref<PackedScene>(p_file)->pack(root);
		memdelete(root);
	};
	for (const auto &pair : PAIRS) {
		const Form &c_form = form_of(pair[0]), &d_form = form_of(pair[1]);
		SCOPED_TRACE(std::string(pair[0]) + " with " + pair[1]);
		const std::string c_path = path("c", c_form), d_path = path("d", d_form);
		Ref<CycleProps> c_held = memnew(CycleProps), d_held = memnew(CycleProps);
		RES c = top(c_form, c_held), d = top(d_form, d_held);
		c->set_path(c_path.c_str());
		d->set_path(d_path.c_str());
		// d's file names c, as d held it when it was saved; d no longer does.
		d_held->set_meta("c", c);
		repack(d_form, d, d_held);
		saved("c", c_form, c);
		saved("d", d_form, d);
		d_held->set_meta("c", Variant());
		repack(d_form, d, d_held);
		c_held->set_meta("d", d);
		repack(c_form, c, c_held);
		const std::string c_before = tmp.read(file("c", c_form));
		{
			ReportCapture capture;
			EXPECT_EQ(ResourceSaver::save(c_path.c_str(), c), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself through other files, which would not load: " + c_path + " -> " + d_path + " -> " + c_path + ", where " + d_path + " names " + c_path + " on disk (save " + d_path + " first); it is not saved." }));
			EXPECT_EQ(tmp.read(file("c", c_form)), c_before);
		}
		// Saved first, d names c no more, and c saves.
		saved("d", d_form, d);
		saved("c", c_form, c);

		// A key naming a file, which the text and XML forms name by path,
		// is followed as any reference: c holds { d: 1 } and d holds c.
		Dictionary keyed;
		keyed[d] = 1;
		c_held->set_meta("d", Variant());
		c_held->set_meta("k", keyed);
		repack(c_form, c, c_held);
		d_held->set_meta("c", c);
		repack(d_form, d, d_held);
		for (int i = 0; i < 2; i++) {
			const std::string &saved_path = i == 0 ? c_path : d_path;
			const std::string &other = i == 0 ? d_path : c_path;
			ReportCapture capture;
			EXPECT_EQ(ResourceSaver::save(saved_path.c_str(), i == 0 ? c : d), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself through other files, which would not load: " + saved_path + " -> " + other + " -> " + saved_path + "; it is not saved." }));
		}
		c_held->set_meta("k", Variant());
		d_held->set_meta("c", Variant());
	}

	// The files the saved one names refer to one another on disk: f names
	// g, which names f (each written beside a stand-in of the other).
	for (const auto &pair : PAIRS) {
		const Form &f_form = form_of(pair[0]), &g_form = form_of(pair[1]);
		SCOPED_TRACE(std::string("a cycle on disk of ") + pair[0] + " and " + pair[1]);
		const std::string f_path = path("f", f_form), g_path = path("g", g_form);
		unlink(tmp.at(file("f", f_form)).c_str());
		unlink(tmp.at(file("g", g_form)).c_str());
		{
			Ref<CycleProps> names_g = memnew(CycleProps), names_f = memnew(CycleProps);
			names_g->set_meta("other", stand_in(g_form, g_path));
			saved("w", f_form, top(f_form, names_g));
			tmp.write(file("f", f_form), tmp.read(file("w", f_form)));
			names_f->set_meta("other", stand_in(f_form, f_path));
			saved("w", g_form, top(g_form, names_f));
			tmp.write(file("g", g_form), tmp.read(file("w", g_form)));
		}
		Ref<CycleProps> s_held = memnew(CycleProps);
		s_held->set_meta("f", stand_in(f_form, f_path));
		tmp.write(file("s", f_form), "old");
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("s", f_form).c_str(), top(f_form, s_held)), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The files the resource names refer to one another in a cycle, which would not load: " + path("s", f_form) + " -> " + f_path + " -> " + g_path + " -> " + f_path + ", where " + g_path + " names " + f_path + " on disk; it is not saved." }));
		EXPECT_EQ(tmp.read(file("s", f_form)), "old");
	}
}

TEST_F(ResourceCyclesTest, ChainsOfFilesDeeperThanALoadTakesAreNotSaved) {
	// c000 names c001, which names c002 ... on disk (made of one saved file,
	// names of one length: the binary form stores their lengths), or in
	// memory only; c000 is saved holding c001. A load takes 128 files inside
	// one another: 128 save (and load in a fresh process), 129 and 200 are
	// refused with the limit and the chain, and the old c000 stays.
	auto stem = [](int p_i) {
		char name[16];
		snprintf(name, sizeof(name), "c%03d", p_i);
		return std::string(name);
	};
	struct Row {
		int files;
		bool on_disk; // else the chain is in memory alone
	};
	const Row rows[] = { { 128, true }, { 129, true }, { 200, true }, { 129, false } };
	std::vector<std::string> loading; // the saved chains' first files, 128 files each
	for (const Form &form : FORMS) {
		auto at = [&](const std::string &p_folder, int p_i) { return "res://" + p_folder + "/" + stem(p_i) + "." + form.ext; };
		for (const Row &row : rows) {
			const std::string folder = std::string(form.ext) + std::to_string(row.files) + (row.on_disk ? "d" : "m");
			SCOPED_TRACE(folder);
			tmp.make_dir("project/" + folder);
			const std::string file0 = "project/" + folder + "/" + stem(0) + "." + form.ext;
			tmp.write(file0, "old");
			std::vector<Ref<CycleProps>> held;
			std::vector<RES> chain;
			if (row.on_disk) {
				// The template names c001; the last file names none.
				std::string names_next, names_none;
				{
					Ref<CycleProps> h = memnew(CycleProps);
					h->set_meta("next", stand_in(form, at(folder, 1)));
					names_next = saved("w", form, top(form, h));
					names_none = saved("w", form, top(form, memnew(CycleProps)));
				}
				for (int i = 1; i < row.files; i++) {
					std::string text = i + 1 < row.files ? names_next : names_none;
					const std::string from = at(folder, 1), to = at(folder, i + 1);
					for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
						text.replace(p, from.size(), to);
					tmp.write("project/" + folder + "/" + stem(i) + "." + form.ext, text);
				}
				chain.push_back(stand_in(form, at(folder, 1)));
			} else {
				for (int i = row.files - 1; i >= 1; i--) {
					Ref<CycleProps> h = memnew(CycleProps);
					if (!chain.empty())
						h->set_meta("next", chain.back());
					RES file = top(form, h);
					file->set_path(at(folder, i).c_str());
					held.push_back(h);
					chain.push_back(file);
				}
			}
			Ref<CycleProps> first = memnew(CycleProps);
			first->set_meta("next", chain.back());
			ReportCapture capture;
			const Error err = ResourceSaver::save(at(folder, 0).c_str(), top(form, first));
			if (row.files <= MAX_NESTING_DEPTH) {
				EXPECT_EQ(err, OK);
				EXPECT_TRUE(capture.empty()) << testing::PrintToString(capture.texts());
				loading.push_back(at(folder, 0));
			} else {
				EXPECT_EQ(err, ERR_INVALID_PARAMETER);
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The files would load inside one another deeper than the engine allows (128): " + at(folder, 0) + " -> " + at(folder, 1) + " -> ... -> " + at(folder, 127) + " -> " + at(folder, 128) + "; it is not saved." }));
				EXPECT_EQ(tmp.read(file0), "old");
			}
			let_go(held);
		}
	}
	ASSERT_EQ(loading.size(), 6u);

	EXPECT_IN_FRESH_PROCESS({
		ReportCapture quiet;
		for (const std::string &first : loading) {
			SCOPED_TRACE(first);
			int count = 0;
			RES file = ResourceLoader::load(first.c_str(), "", true);
			while (file.is_valid() && count < 1000) {
				count++;
				// A scene's root holds the resource that names the next file.
				Ref<PackedScene> scene = file;
				Node *root = scene.is_valid() ? scene->instance() : nullptr;
				Ref<CycleProps> held = root ? RES(root->get_meta("held")) : file;
				if (root)
					memdelete(root);
				file = held.is_valid() && held->has_meta("next") ? RES(held->get_meta("next")) : RES();
			}
			EXPECT_EQ(count, MAX_NESTING_DEPTH);
		}
	});
}

TEST_F(ResourceCyclesTest, ResourceHeldTwiceWithoutACycleSavesAndLoadsAsOne) {
	// The file's resource holds a and b; each holds c, in every way.
	for (const Form &form : FORMS) {
		for (const auto &h : HOLDERS) {
			if (h.holder == DICTIONARY_KEY && form.family != BINARY)
				continue; // those forms store no resource in a key
			SCOPED_TRACE(std::string(h.name) + ", " + form.ext);
			Ref<CycleProps> main = memnew(CycleProps), a = memnew(CycleProps), b = memnew(CycleProps), c = memnew(CycleProps);
			c->put("n", 7);
			hold(a, h.holder, c);
			hold(b, h.holder, c);
			main->put("a", a);
			main->put("b", b);
			saved("diamond", form, top(form, main));

			const int objects = ObjectDB::get_object_count();
			{
				ReportCapture capture;
				RES back = ResourceLoader::load(path("diamond", form).c_str(), "", true);
				ASSERT_TRUE(back.is_valid());
				EXPECT_TRUE(capture.empty());
				Ref<CycleProps> held = back;
				if (form.scene) {
					Node *root = Ref<PackedScene>(back)->instance();
					ASSERT_TRUE(root);
					held = root->get_meta("held");
					memdelete(root);
				}
				ASSERT_TRUE(held.is_valid());
				// What each of a and b holds, found as hold put it.
				auto inner = [&h](const Ref<CycleProps> &p_outer) -> RES {
					Variant v = h.holder == META ? p_outer->get_meta("held") : p_outer->value("held");
					switch (h.holder) {
						case ARRAY:
							return Array(Array(v)[1])[0];
						case DICTIONARY_VALUE:
							return Dictionary(v)["k"];
						case DICTIONARY_KEY:
							return Dictionary(v).keys()[0];
						default:
							return v;
					}
				};
				RES from_a = inner(held->value("a"));
				RES from_b = inner(held->value("b"));
				ASSERT_TRUE(from_a.is_valid());
				EXPECT_EQ(from_a, from_b);
				EXPECT_EQ(Ref<CycleProps>(from_a)->value("n"), Variant(7));
				EXPECT_NE(RES(held->value("a")), RES(held->value("b")));
			}
			EXPECT_EQ(ObjectDB::get_object_count(), objects);
		}
	}
}

} // namespace
