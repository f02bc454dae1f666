/* Generated graphs of resources spread over files, for the savers' table
 * tests. Each file's resource (a Resource, or a PackedScene whose root node
 * holds the values) holds other files' resources in its meta: as a value, in
 * an array, as a dictionary's value or key, or through a script whose
 * preload names a file. A case saves every file once empty, then as the
 * graph first stands, then changes some in memory and saves some again, so
 * that files on disk fall out of step with memory. A model of memory and
 * disk beside it says which saves must be refused: exactly those after which
 * the files could not load together, a way back to the saved file (through
 * memory or disk) or a cycle among the files on disk that it reaches. The
 * caller brings the scene types up (and a script language for scripts) and
 * makes a Globals whose resource folder is the project folder given. */
#ifndef TESTS_SUPPORT_FILE_GRAPH_SAVES_H
#define TESTS_SUPPORT_FILE_GRAPH_SAVES_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "tests/support/report_capture.h"

namespace file_graph_saves {

/* How a file's resource holds what a link names. */
enum Hold {
	HOLD_META, // the meta's value itself
	HOLD_ARRAY, // [ 1, [ it ] ]
	HOLD_VALUE, // { "k": it }
	HOLD_KEY, // { it: "k" }
	HOLD_SCRIPT, // a script (the link's target is a script's number)
	HOLD_COUNT
};

inline const char *hold_name(Hold p_hold) {
	static const char *const NAMES[HOLD_COUNT] = { "meta", "array", "value", "key", "script" };
	return NAMES[p_hold];
}

struct Link {
	int to;
	Hold hold;
};

struct Case {
	std::string folder; // under the project folder
	std::vector<std::string> extensions; // a file's form
	std::vector<int> preloads; // a script's preloaded file, -1 for none
	std::vector<std::vector<Link>> first, second; // what each file holds, then after the change
	std::vector<int> first_saves, second_saves; // the files saved, in order
};

/* A small generator of its own: the cases are the same on every machine. */
class Draws {
	uint64_t state;

public:
	explicit Draws(uint64_t p_seed)
	    : state(p_seed * 0x9E3779B97F4A7C15ull + 1) {}
	uint32_t next() {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return uint32_t(state >> 16);
	}
	int below(int p_count) { return int(next() % uint32_t(p_count)); }
	bool chance(int p_percent) { return below(100) < p_percent; }
};

inline const std::vector<std::string> &forms() {
	static const std::vector<std::string> FORMS = { "tres", "res", "xml", "tscn", "scn", "xscn" };
	return FORMS;
}

inline bool is_scene(const std::string &p_extension) {
	return p_extension == "tscn" || p_extension == "scn" || p_extension == "xscn";
}

/* Case p_seed over p_files files of the form p_form ("mixed": each its own);
 * with p_scripts, some files hold scripts that preload files. */
inline Case make_case(uint64_t p_seed, int p_files, const std::string &p_form, bool p_scripts) {
	Draws draws(p_seed);
	Case c;
	c.folder = "g" + std::to_string(p_seed);
	for (int i = 0; i < p_files; i++)
		c.extensions.push_back(p_form == "mixed" ? forms()[draws.below((int)forms().size())] : p_form);
	const int scripts = p_scripts ? 1 + p_files / 4 : 0;
	for (int s = 0; s < scripts; s++)
		c.preloads.push_back(draws.chance(80) ? draws.below(p_files) : -1);
	auto links = [&](int p_file) {
		std::vector<Link> out;
		const int count = draws.below(4);
		for (int k = 0; k < count; k++) {
			Link link;
			link.hold = Hold(draws.below(scripts ? HOLD_COUNT : HOLD_SCRIPT));
			if (link.hold == HOLD_SCRIPT)
				link.to = draws.below(scripts);
			else if (p_file + 1 < p_files && draws.chance(75))
				link.to = p_file + 1 + draws.below(p_files - p_file - 1); // mostly onwards: few cycles
			else
				link.to = draws.below(p_files);
			out.push_back(link);
		}
		return out;
	};
	for (int i = 0; i < p_files; i++)
		c.first.push_back(links(i));
	c.second = c.first;
	for (int i = 0; i < p_files; i++) {
		if (draws.chance(35))
			c.second[i] = links(i);
	}
	for (int i = p_files - 1; i >= 0; i--)
		c.first_saves.push_back(i);
	for (int i = 0; i < p_files; i++) {
		int j = i + draws.below(p_files - i);
		std::swap(c.first_saves[i], c.first_saves[j]);
	}
	for (int i = 0; i < p_files; i++) {
		if (draws.chance(50))
			c.second_saves.push_back(draws.below(p_files));
	}
	return c;
}

/* The references among the files and scripts as the model has them:
 * files 0..n-1, then the scripts. */
class Model {
	const Case &c;
	std::vector<std::vector<Link>> memory, disk;

	int nodes() const { return int(c.extensions.size() + c.preloads.size()); }
	void targets(const std::vector<Link> &p_links, std::vector<int> &r_out) const {
		for (const Link &l : p_links)
			r_out.push_back(l.hold == HOLD_SCRIPT ? int(c.extensions.size()) + l.to : l.to);
	}
	/* What p_node names: the saved one its memory, a script its preload,
	 * another file its disk and (with p_memory) its memory. */
	std::vector<int> next(int p_node, int p_saved, bool p_memory) const {
		std::vector<int> out;
		const int files = int(c.extensions.size());
		if (p_node >= files) {
			if (c.preloads[p_node - files] >= 0)
				out.push_back(c.preloads[p_node - files]);
			return out;
		}
		if (p_node == p_saved || p_memory)
			targets(memory[p_node], out);
		if (p_node != p_saved)
			targets(disk[p_node], out);
		return out;
	}

public:
	explicit Model(const Case &p_case)
	    : c(p_case), memory(p_case.extensions.size()), disk(p_case.extensions.size()) {}

	void hold(int p_file, const std::vector<Link> &p_links) { memory[p_file] = p_links; }
	void saved(int p_file) { disk[p_file] = memory[p_file]; }
	const std::vector<Link> &on_disk(int p_file) const { return disk[p_file]; }

	/* Whether saving p_file must be refused. */
	bool refuses(int p_file) const {
		// A way back, through what the files hold in memory or on disk.
		std::vector<bool> seen(nodes(), false);
		std::vector<int> stack = next(p_file, p_file, true);
		while (!stack.empty()) {
			int n = stack.back();
			stack.pop_back();
			if (n == p_file)
				return true;
			if (seen[n])
				continue;
			seen[n] = true;
			for (int m : next(n, p_file, true))
				stack.push_back(m);
		}
		// A cycle among the files as they would stand on disk.
		std::vector<int> state(nodes(), 0); // 1 on the path, 2 done
		struct Step {
			int node;
			std::vector<int> next;
			size_t at;
		};
		std::vector<Step> path;
		for (int start : next(p_file, p_file, false)) {
			if (state[start])
				continue;
			path.push_back({ start, next(start, p_file, false), 0 });
			state[start] = 1;
			while (!path.empty()) {
				Step &top = path.back();
				if (top.at == top.next.size()) {
					state[top.node] = 2;
					path.pop_back();
					continue;
				}
				int to = top.next[top.at++];
				if (state[to] == 1)
					return true;
				if (state[to] == 0) {
					state[to] = 1;
					path.push_back({ to, next(to, p_file, false), 0 });
				}
			}
		}
		return false;
	}
};

inline std::string file_name(const Case &p_case, int p_file) {
	return "f" + std::to_string(p_file) + "." + p_case.extensions[p_file];
}
inline std::string script_name(int p_script) {
	return "s" + std::to_string(p_script) + ".kx";
}
inline std::string res_path(const Case &p_case, const std::string &p_name) {
	return "res://" + p_case.folder + "/" + p_name;
}

/* What a file holds, as its links say and as a load gives it back: "e0:key>f3.tres ...". */
inline std::string digest_of(const Case &p_case, const std::vector<Link> &p_links) {
	std::string text;
	for (size_t k = 0; k < p_links.size(); k++) {
		const Link &l = p_links[k];
		text += "e" + std::to_string(k) + ":" + hold_name(l.hold) + ">" + (l.hold == HOLD_SCRIPT ? script_name(l.to) : file_name(p_case, l.to)) + " ";
	}
	return text;
}

/* The same of a loaded file; what it cannot make out is named so. */
inline std::string loaded_digest(const std::string &p_path) {
	RES res = ResourceLoader::load(p_path.c_str(), "", true);
	if (res.is_null())
		return "(does not load)";
	Object *holder = res.ptr();
	Node *root = nullptr;
	Ref<PackedScene> scene = res;
	if (scene.is_valid()) {
		root = scene->instance();
		if (!root)
			return "(does not instance)";
		holder = root;
	}
	auto name_of = [](const Variant &p_value, bool &r_script) -> std::string {
		RES r = p_value;
		r_script = false;
		if (r.is_null())
			return "(null)";
		Ref<Script> script = r;
		if (script.is_valid()) {
			r_script = true;
			if (!script->can_instance())
				return "(script that does not compile)";
		}
		std::string path = r->get_path().utf8().get_data();
		return path.substr(path.rfind('/') + 1);
	};
	std::string text;
	for (int k = 0; holder->has_meta("e" + itos(k)); k++) {
		Variant v = holder->get_meta("e" + itos(k));
		std::string hold, name;
		bool script = false;
		if (v.get_type() == Variant::OBJECT) {
			name = name_of(v, script);
			hold = script ? "script" : "meta";
		} else if (v.get_type() == Variant::ARRAY) {
			Array a = v;
			hold = "array";
			name = a.size() == 2 && a[1].get_type() == Variant::ARRAY && Array(a[1]).size() == 1 ? name_of(Array(a[1])[0], script) : "(another array)";
		} else if (v.get_type() == Variant::DICTIONARY) {
			Dictionary d = v;
			Array keys = d.keys();
			bool by_key = keys.size() == 1 && keys[0].get_type() == Variant::OBJECT;
			hold = by_key ? "key" : "value";
			name = keys.size() != 1 ? "(another dictionary)" : by_key ? name_of(keys[0], script)
			                                                          : name_of(d["k"], script);
		} else {
			hold = "(another value)";
		}
		text += "e" + std::to_string(k) + ":" + hold + ">" + name + " ";
	}
	if (root)
		memdelete(root);
	return text;
}

/* What a run of the cases found. */
struct Saves {
	int saves = 0;
	int refused = 0;
	std::vector<std::string> failures;
	std::vector<std::pair<std::string, std::string>> expected; // each file on disk, with what it must load as
};

/* Runs p_case's saves in the project folder p_project (as a path of the
 * system), checking each against the model, and adds each file to
 * r_run.expected. What it made is let go at the end, cycles broken, so
 * that no resource of the case stays in memory. */
inline void run_case(const Case &p_case, const std::string &p_project, Saves &r_run) {
	const std::string folder = p_project + "/" + p_case.folder;
	::mkdir(folder.c_str(), 0775);
	const int files = int(p_case.extensions.size());
	std::vector<RES> resources(files);
	std::vector<RES> scripts;
	Model model(p_case);
	auto fail = [&](const std::string &p_what) { r_run.failures.push_back(p_case.folder + ": " + p_what); };
	auto bytes_of = [&](int p_file) {
		std::ifstream in(folder + "/" + file_name(p_case, p_file), std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	};
	auto target = [&](const Link &p_link) { return p_link.hold == HOLD_SCRIPT ? scripts[p_link.to] : resources[p_link.to]; };
	auto hold = [&](int p_file, const std::vector<Link> &p_links) {
		model.hold(p_file, p_links);
		Object *holder = nullptr;
		Node *root = nullptr;
		if (is_scene(p_case.extensions[p_file])) {
			root = memnew(Node);
			root->set_name("Root");
			holder = root;
		} else {
			holder = resources[p_file].ptr();
			for (int k = 0; holder->has_meta("e" + itos(k)); k++)
				holder->set_meta("e" + itos(k), Variant());
		}
		holder->set_meta("id", p_file);
		for (size_t k = 0; k < p_links.size(); k++) {
			const RES held = target(p_links[k]);
			Variant value;
			switch (p_links[k].hold) {
				case HOLD_ARRAY: {
					Array inner;
					inner.push_back(held);
					Array outer;
					outer.push_back(1);
					outer.push_back(inner);
					value = outer;
				} break;
				case HOLD_VALUE: {
					Dictionary d;
					d["k"] = held;
					value = d;
				} break;
				case HOLD_KEY: {
					Dictionary d;
					d[held] = "k";
					value = d;
				} break;
				default:
					value = held;
			}
			holder->set_meta("e" + itos(int(k)), value);
		}
		if (root) {
			Ref<PackedScene>(resources[p_file])->pack(root);
			memdelete(root);
		}
	};
	auto save = [&](int p_file) {
		const bool refuse = model.refuses(p_file);
		const std::string before = bytes_of(p_file);
		Error err;
		std::vector<std::string> reports;
		{
			ReportCapture capture;
			err = ResourceSaver::save(res_path(p_case, file_name(p_case, p_file)).c_str(), resources[p_file]);
			reports = capture.texts();
		}
		r_run.saves++;
		if (err != OK) {
			r_run.refused++;
			if (!refuse)
				fail("saving " + file_name(p_case, p_file) + " was refused (" + (reports.empty() ? std::string("no report") : reports[0]) + "), where the files would load together");
			if (bytes_of(p_file) != before)
				fail("the refused save of " + file_name(p_case, p_file) + " changed the file");
			return;
		}
		if (refuse)
			fail("saving " + file_name(p_case, p_file) + " returned 0, where the files would not load together");
		model.saved(p_file);
	};

	// Every file is there before the graph is saved, holding nothing: the
	// bytes of one empty file of its form, saved once.
	for (int i = 0; i < files; i++) {
		const std::string &extension = p_case.extensions[i];
		const std::string empty_name = "empty." + extension;
		std::ifstream empty(p_project + "/" + empty_name, std::ios::binary);
		if (!empty) {
			RES holder = is_scene(extension) ? RES(memnew(PackedScene)) : RES(memnew(Resource));
			if (is_scene(extension)) {
				Node *root = memnew(Node);
				root->set_name("Root");
				Ref<PackedScene>(holder)->pack(root);
				memdelete(root);
			}
			if (ResourceSaver::save(("res://" + empty_name).c_str(), holder) != OK)
				fail("the empty " + extension + " file is not saved");
			empty.open(p_project + "/" + empty_name, std::ios::binary);
		}
		std::ofstream(folder + "/" + file_name(p_case, i), std::ios::binary) << empty.rdbuf();
		resources[i] = is_scene(extension) ? RES(memnew(PackedScene)) : RES(memnew(Resource));
		resources[i]->set_path(res_path(p_case, file_name(p_case, i)).c_str());
	}
	for (size_t s = 0; s < p_case.preloads.size(); s++) {
		const std::string path = folder + "/" + script_name(int(s));
		std::ofstream out(path, std::ios::binary);
		out << "extends Reference\n";
		if (p_case.preloads[s] >= 0)
			out << "const D = preload(\"" << res_path(p_case, file_name(p_case, p_case.preloads[s])) << "\")\n";
		out.close();
		scripts.push_back(ResourceLoader::load(res_path(p_case, script_name(int(s))).c_str()));
		if (scripts.back().is_null())
			fail("the script " + script_name(int(s)) + " does not load");
	}
	if (!r_run.failures.empty())
		return;
	for (int i = 0; i < files; i++)
		hold(i, p_case.first[i]);
	for (int i : p_case.first_saves)
		save(i);
	for (int i = 0; i < files; i++) {
		if (digest_of(p_case, p_case.second[i]) != digest_of(p_case, p_case.first[i]))
			hold(i, p_case.second[i]);
	}
	for (int i : p_case.second_saves)
		save(i);

	for (int i = 0; i < files; i++)
		r_run.expected.push_back({ res_path(p_case, file_name(p_case, i)), digest_of(p_case, model.on_disk(i)) });
	// Let go: each holder's values first, as they may make cycles.
	for (int i = 0; i < files; i++) {
		if (is_scene(p_case.extensions[i]))
			Ref<PackedScene>(resources[i])->replace_state(Ref<SceneState>(memnew(SceneState)));
		else
			hold(i, std::vector<Link>());
	}
	resources.clear();
	scripts.clear();
}

/* The run's saves as the model has them, with both outcomes met. */
inline void expect_saves_as_modelled(const Saves &p_run) {
	EXPECT_EQ(p_run.failures, std::vector<std::string>());
	EXPECT_GT(p_run.refused, p_run.saves / 20);
	EXPECT_GT(p_run.saves - p_run.refused, p_run.saves / 2);
}

/* Each file on disk loads whole, as its last save left it. */
inline void expect_files_load(const Saves &p_run) {
	ReportCapture quiet;
	for (const auto &file : p_run.expected)
		EXPECT_EQ(loaded_digest(file.first), file.second) << file.first;
}

} // namespace file_graph_saves

#endif // TESTS_SUPPORT_FILE_GRAPH_SAVES_H
