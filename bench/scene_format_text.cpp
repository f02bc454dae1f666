// The text resource format beside nlohmann-json on the same content: S, a
// generated scene of 10 000 nodes with 5 properties each, 200 sub-resources
// and 50 external resources, and R, a resource holding one real array of
// 10^6 elements. Loads go through ResourceLoader (uncached) from the disk and
// from a KXPC pack (written by PCKPacker), and the binary format's load of the
// same scene is measured beside them; the peer reads the JSON file with fread
// and parses it into a DOM. Saves go through ResourceSaver beside the DOM's
// dump written with fwrite. Last, memory: a file whose sub-resource holds a
// 200,000-character string and itself, in each form, loaded from 1,000 paths
// and dropped each time, beside its twin without the self-reference. Then
// a chain of 100,000 resources, each holding the next, saved and loaded in
// each form, the save of a resource naming 2,000 files of their own, in
// memory only and on disk too, and the save of one naming one file of 50 to
// 2,000 resources.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/globals.h"
#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/resources/packed_scene.h"
#include "tests/support/resource_cycle_files.h"
#include "tests/support/temp_folder.h"

namespace {

const int NODES = 10000;
const int SUBS = 200;
const int EXTS = 50;
const int REALS = 1000000;

/* A resource whose stored properties are whatever is put in. */
class TextBenchRes : public Resource {
	OBJ_TYPE(TextBenchRes, Resource);

public:
	std::vector<std::pair<StringName, Variant>> props;

	void put(const StringName &p_name, const Variant &p_value) {
		for (auto &p : props) {
			if (p.first == p_name) {
				p.second = p_value;
				return;
			}
		}
		props.emplace_back(p_name, p_value);
	}

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (String(p_name).begins_with("resource/"))
			return false;
		put(p_name, p_value);
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		for (const auto &p : props) {
			if (p.first == p_name) {
				r_ret = p.second;
				return true;
			}
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (const auto &p : props)
			p_list->push_back(PropertyInfo(p.second.get_type(), p.first));
	}
	static void _bind_methods() {}
};

class BenchGlobals : public Globals {
public:
	explicit BenchGlobals(const String &p_resource_path) { resource_path = p_resource_path; }
};

std::string read_file(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	out.resize(size > 0 ? (size_t)size : 0);
	if (!out.empty() && fread(&out[0], 1, out.size(), f) != out.size())
		out.clear();
	fclose(f);
	return out;
}

void write_file(const std::string &p_path, const std::string &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return;
	fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

float real_at(int p_i) {
	return (float)((p_i * 37) % 10007) * 0.0625f;
}

/* The project folder as res:// while a benchmark runs. */
struct Project {
	BenchGlobals globals;
	bool print_before;
	explicit Project(const std::string &p_dir)
	    : globals(String::utf8(p_dir.c_str())), print_before(_print_line_enabled) { _print_line_enabled = false; }
	~Project() { _print_line_enabled = print_before; }
};

/* The scene: node i has "a" (int), "b" (real), "c" (string), "d" (Vector2)
 * and "e", a sub-resource (even nodes) or an external resource (odd ones). */
Ref<PackedScene> build_scene(const std::vector<RES> &p_ext, nlohmann::json &r_json) {
	std::vector<Ref<TextBenchRes>> subs;
	nlohmann::json jsubs = nlohmann::json::array();
	for (int i = 0; i < SUBS; i++) {
		Ref<TextBenchRes> s = memnew(TextBenchRes);
		s->put("id", i);
		s->put("label", String("sub_") + itos(i));
		subs.push_back(s);
		jsubs.push_back({ { "type", "TextBenchRes" }, { "id", i + 1 }, { "props", { { "id", i }, { "label", "sub_" + std::to_string(i) } } } });
	}
	nlohmann::json jext = nlohmann::json::array();
	for (int i = 0; i < EXTS; i++)
		jext.push_back({ { "path", "res://ext/e" + std::to_string(i) + ".tres" }, { "type", "TextBenchRes" }, { "id", i + 1 } });

	Ref<SceneState> st = memnew(SceneState);
	nlohmann::json jnodes = nlohmann::json::array();
	st->add_node(-1, -1, st->add_name("Node2D"), st->add_name("Root"), -1);
	jnodes.push_back({ { "name", "Root" }, { "type", "Node2D" } });
	for (int i = 1; i < NODES; i++) {
		int n = st->add_node(st->add_node_path(NodePath(".")), 0, st->add_name("Node2D"), st->add_name("N" + itos(i)), -1);
		st->add_node_property(n, st->add_name("a"), st->add_value(i));
		st->add_node_property(n, st->add_name("b"), st->add_value(i * 0.25));
		st->add_node_property(n, st->add_name("c"), st->add_value(String("text_") + itos(i)));
		st->add_node_property(n, st->add_name("d"), st->add_value(Vector2(i, -i)));
		RES ref = (i & 1) ? p_ext[i % EXTS] : RES(subs[i % SUBS]);
		st->add_node_property(n, st->add_name("e"), st->add_value(ref));
		nlohmann::json props = { { "a", i }, { "b", i * 0.25 }, { "c", "text_" + std::to_string(i) }, { "d", { (double)i, (double)-i } },
			{ "e", (i & 1) ? nlohmann::json{ { "ext", i % EXTS + 1 } } : nlohmann::json{ { "sub", i % SUBS + 1 } } } };
		jnodes.push_back({ { "name", "N" + std::to_string(i) }, { "type", "Node2D" }, { "parent", "." }, { "props", props } });
	}
	r_json = { { "ext_resources", jext }, { "sub_resources", jsubs }, { "nodes", jnodes } };
	Ref<PackedScene> ps = memnew(PackedScene);
	ps->replace_state(st);
	return ps;
}

RES build_reals(nlohmann::json &r_json) {
	DVector<real_t> reals;
	reals.resize(REALS);
	nlohmann::json arr = nlohmann::json::array();
	{
		DVector<real_t>::Write w = reals.write();
		for (int i = 0; i < REALS; i++) {
			w[i] = real_at(i);
			arr.push_back(real_at(i));
		}
	}
	Ref<TextBenchRes> res = memnew(TextBenchRes);
	res->put("data", reals);
	r_json = { { "type", "TextBenchRes" }, { "data", arr } };
	return res;
}

/* Every file, written once into a temporary project folder, and the pack. */
struct Files {
	TempFolder folder{ "tarvo-bench-sft" };
	std::string dir = folder.path;
	size_t scene_bytes = 0, reals_bytes = 0;
	PackedData *packs = nullptr;
	bool ok = false;

	Files() {
		mkdir((dir + "/ext").c_str(), 0755);
		bench_scene_setup();
		ObjectTypeDB::register_type<TextBenchRes>();
		Project project(dir);
		{
			std::vector<RES> ext;
			for (int i = 0; i < EXTS; i++) {
				Ref<TextBenchRes> e = memnew(TextBenchRes);
				e->put("n", i);
				String path = "res://ext/e" + itos(i) + ".tres";
				if (ResourceSaver::save(path, e) != OK)
					return;
				e->set_path(path);
				ext.push_back(e);
			}
			nlohmann::json js, jr;
			Ref<PackedScene> scene = build_scene(ext, js);
			RES reals = build_reals(jr);
			if (ResourceSaver::save("res://scene.tscn", scene) != OK || ResourceSaver::save("res://scene.scn", scene) != OK || ResourceSaver::save("res://reals.tres", reals) != OK)
				return;
			// The binary loader reads ".res" for every type; its saver names a scene ".scn".
			write_file(dir + "/scene_bin.res", read_file(dir + "/scene.scn"));
			write_file(dir + "/scene.json", js.dump());
			write_file(dir + "/reals.json", jr.dump());
		}
		scene_bytes = read_file(dir + "/scene.tscn").size();
		reals_bytes = read_file(dir + "/reals.tres").size();

		// The same files in a pack, under res://packed/.
		Ref<PCKPacker> packer = memnew(PCKPacker);
		if (packer->pck_start(String::utf8((dir + "/bench.pck").c_str()), 0) != OK)
			return;
		packer->add_file("res://packed/scene.tscn", String::utf8((dir + "/scene.tscn").c_str()));
		packer->add_file("res://packed/reals.tres", String::utf8((dir + "/reals.tres").c_str()));
		if (packer->flush(false) != OK)
			return;
		packs = memnew(PackedData); // lives for the whole run
		if (packs->add_pack(String::utf8((dir + "/bench.pck").c_str())) != OK)
			return;
		fprintf(stderr, "scene: %zu bytes (json %zu); reals: %zu bytes (json %zu)\n", scene_bytes, read_file(dir + "/scene.json").size(), reals_bytes, read_file(dir + "/reals.json").size());
		ok = scene_bytes && reals_bytes;
	}
};

Files &files() {
	static Files f;
	return f;
}

/* Arg 0: the scene, 1: the real array. */
const char *text_path(int p_which, bool p_packed) {
	if (p_which == 0)
		return p_packed ? "res://packed/scene.tscn" : "res://scene.tscn";
	return p_packed ? "res://packed/reals.tres" : "res://reals.tres";
}

void load_text(benchmark::State &state, bool p_packed) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	Project project(f.dir);
	const int which = (int)state.range(0);
	for (auto _ : state) {
		RES res = ResourceLoader::load(text_path(which, p_packed), "", true);
		if (res.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(res.ptr());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)(which == 0 ? f.scene_bytes : f.reals_bytes));
}

void BM_TextLoadDisk(benchmark::State &state) {
	load_text(state, false);
}
BENCHMARK(BM_TextLoadDisk)->ArgName("reals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextLoadPack(benchmark::State &state) {
	load_text(state, true);
}
BENCHMARK(BM_TextLoadPack)->ArgName("reals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BinaryLoadScene(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	Project project(f.dir);
	for (auto _ : state) {
		RES res = ResourceLoader::load("res://scene_bin.res", "", true);
		if (res.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(res.ptr());
	}
}
BENCHMARK(BM_BinaryLoadScene)->Unit(benchmark::kMillisecond);

void BM_JsonParse(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	const std::string path = f.dir + (state.range(0) == 0 ? "/scene.json" : "/reals.json");
	for (auto _ : state) {
		std::string text = read_file(path);
		nlohmann::json doc = nlohmann::json::parse(text);
		benchmark::DoNotOptimize(doc.size());
	}
}
BENCHMARK(BM_JsonParse)->ArgName("reals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextSaveScene(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	Project project(f.dir);
	RES scene = ResourceLoader::load("res://scene.tscn", "", true);
	if (scene.is_null()) {
		state.SkipWithError("load failed");
		return;
	}
	for (auto _ : state) {
		if (ResourceSaver::save("res://out.tscn", scene) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)f.scene_bytes);
}
BENCHMARK(BM_TextSaveScene)->Unit(benchmark::kMillisecond);

void BM_JsonDumpScene(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	nlohmann::json doc = nlohmann::json::parse(read_file(f.dir + "/scene.json"));
	const std::string path = f.dir + "/out.json";
	for (auto _ : state) {
		std::string text = doc.dump();
		write_file(path, text);
		benchmark::DoNotOptimize(text.data());
	}
}
BENCHMARK(BM_JsonDumpScene)->Unit(benchmark::kMillisecond);

/* ------------------------------------------ files that refer to themselves */

const int SELF_LOADS = 1000;
const int SELF_BLOB = 200000;
const char *const SELF_FORMS[] = { "tres", "res", "xml" };

/* A figure of /proc/self/status, in KiB. */
long status_kib(const char *p_field) {
	FILE *f = fopen("/proc/self/status", "r");
	if (!f)
		return -1;
	char line[256];
	long kib = -1;
	const size_t len = strlen(p_field);
	while (fgets(line, sizeof(line), f)) {
		if (strncmp(line, p_field, len) == 0) {
			kib = atol(line + len);
			break;
		}
	}
	fclose(f);
	return kib;
}

/* Arg 0: the form (tres, res, xml); arg 1: 1 for the file whose sub-resource
 * holds itself in its meta, 0 for its twin that holds another. Each of the
 * 1,000 loads is of another path (links to the one file), as a server reads
 * its players' files, so that no load finds the one before in the cache. */
void BM_SelfReferringLoads(benchmark::State &state) {
	const std::string form = SELF_FORMS[state.range(0)];
	const bool self = state.range(1);
	TempFolder folder("tarvo-bench-self");
	mkdir((folder.path + "/copies").c_str(), 0755);
	bench_scene_setup();
	ObjectTypeDB::register_type<TextBenchRes>();
	Project project(folder.path);
	{
		// Saved without the cycle: the main resource holds a (id 2), whose
		// meta holds b (id 1); turned, a holds itself instead.
		Ref<TextBenchRes> main = memnew(TextBenchRes), a = memnew(TextBenchRes), b = memnew(TextBenchRes);
		b->put("n", 1);
		String blob;
		blob.resize(SELF_BLOB + 1);
		for (int i = 0; i < SELF_BLOB; i++)
			blob.ptr()[i] = 'x';
		blob.ptr()[SELF_BLOB] = 0;
		a->put("blob", blob);
		a->set_meta("held", b);
		main->put("a", a);
		if (ResourceSaver::save(String("res://self.") + form.c_str(), main) != OK) {
			state.SkipWithError("could not save the file");
			return;
		}
	}
	const std::string saved = read_file(folder.path + "/self." + form);
	int turned = 0;
	const std::string file = resource_cycle_files::turned(resource_cycle_files::family_of(form), saved, 1, 2, "TextBenchRes", &turned);
	if (!turned) {
		state.SkipWithError("no reference to turn");
		return;
	}
	write_file(folder.path + "/self." + form, self ? file : saved);
	std::vector<String> paths;
	for (int i = 0; i < SELF_LOADS; i++) {
		std::string name = "copies/self_" + std::to_string(i) + "." + form;
		folder.link(folder.path + "/self." + form, name);
		paths.push_back(String::utf8(("res://" + name).c_str()));
	}

	long rss_before = 0, rss_after = 0;
	int objects_left = 0, cached_left = 0, loaded = 0;
	for (auto _ : state) {
		rss_before = status_kib("VmRSS:");
		const int objects = ObjectDB::get_object_count();
		const int cached = ResourceCache::get_cached_resource_count();
		loaded = 0;
		bool errors = _print_error_enabled;
		_print_error_enabled = false; // a refusal is reported 1,000 times
		for (const String &path : paths) {
			RES res = ResourceLoader::load(path, "", true);
			loaded += res.is_valid();
		}
		_print_error_enabled = errors;
		rss_after = status_kib("VmRSS:");
		objects_left = ObjectDB::get_object_count() - objects;
		cached_left = ResourceCache::get_cached_resource_count() - cached;
	}
	state.counters["loaded"] = loaded;
	state.counters["rss_growth_mib"] = (rss_after - rss_before) / 1024.0;
	state.counters["objects_left"] = objects_left;
	state.counters["cached_left"] = cached_left;
	state.counters["file_kib"] = file.size() / 1024.0;
}
BENCHMARK(BM_SelfReferringLoads)->ArgNames({ "form", "self" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })->Iterations(1)->Unit(benchmark::kMillisecond);

/* ----------------------------------- chains of resources and files they name */

const int CHAIN = 100000;
const char *const CHAIN_FORMS[] = { "tres", "res", "xml" };

/* CHAIN resources, each holding the next; the first is returned. */
Ref<TextBenchRes> make_chain() {
	Ref<TextBenchRes> first = memnew(TextBenchRes);
	first->put("n", 0);
	for (int i = 1; i < CHAIN; i++) {
		Ref<TextBenchRes> r = memnew(TextBenchRes);
		r->put("n", i);
		r->put("next", first);
		first = r;
	}
	return first;
}

/* A save of p_chain to p_path with its reports held back (a refusal would
 * print one a round); false with the bench's error when it is refused. */
bool save_chain(benchmark::State &state, const String &p_path, const Ref<TextBenchRes> &p_chain) {
	bool errors = _print_error_enabled;
	_print_error_enabled = false;
	Error err = ResourceSaver::save(p_path, p_chain);
	_print_error_enabled = errors;
	if (err != OK)
		state.SkipWithError("the save was refused");
	return err == OK;
}

/* Arg 0: the form (tres, res, xml). One save of the chain a round. */
void BM_ChainSave(benchmark::State &state) {
	const String path = String("res://chain.") + CHAIN_FORMS[state.range(0)];
	TempFolder folder("tarvo-bench-chain");
	bench_scene_setup();
	ObjectTypeDB::register_type<TextBenchRes>();
	Project project(folder.path);
	Ref<TextBenchRes> chain = make_chain();
	for (auto _ : state) {
		if (!save_chain(state, path, chain))
			break;
	}
}
BENCHMARK(BM_ChainSave)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

/* Arg 0: the form. One load of the saved chain a round, dropped. */
void BM_ChainLoad(benchmark::State &state) {
	const String path = String("res://chain.") + CHAIN_FORMS[state.range(0)];
	TempFolder folder("tarvo-bench-chain");
	bench_scene_setup();
	ObjectTypeDB::register_type<TextBenchRes>();
	Project project(folder.path);
	if (!save_chain(state, path, make_chain()))
		return;
	for (auto _ : state) {
		RES res = ResourceLoader::load(path, "", true);
		if (res.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(res.ptr());
	}
}
BENCHMARK(BM_ChainLoad)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const int NAMED_FILES = 2000;
const int STORED_IN_EACH = 10;

/* A resource naming NAMED_FILES resources with files of their own, each of
 * which holds STORED_IN_EACH resources of its own (an int and a string each)
 * in an Array, saved as text: what the saved file stores is the references;
 * what its save looks at, in memory, is everything they hold, and with
 * on_disk, their files as well, which are saved first. */
void BM_SaveNamingFiles(benchmark::State &state) {
	TempFolder folder("tarvo-bench-named");
	mkdir((folder.path + "/named").c_str(), 0755);
	bench_scene_setup();
	ObjectTypeDB::register_type<TextBenchRes>();
	Project project(folder.path);
	const bool on_disk = state.range(0);
	Ref<TextBenchRes> main = memnew(TextBenchRes);
	Array named;
	for (int i = 0; i < NAMED_FILES; i++) {
		Ref<TextBenchRes> file = memnew(TextBenchRes);
		file->set_path("res://named/f" + itos(i) + ".tres");
		Array stored;
		for (int j = 0; j < STORED_IN_EACH; j++) {
			Ref<TextBenchRes> r = memnew(TextBenchRes);
			r->put("n", j);
			r->put("label", String("stored_") + itos(j));
			stored.push_back(r);
		}
		file->put("stored", stored);
		if (on_disk && ResourceSaver::save(file->get_path(), file) != OK) {
			state.SkipWithError("a named file was not saved");
			return;
		}
		named.push_back(file);
	}
	main->put("named", named);
	for (auto _ : state) {
		if (ResourceSaver::save("res://naming.tres", main) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
}
BENCHMARK(BM_SaveNamingFiles)->ArgName("on_disk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/* A small resource naming one file of its own that holds `subresources`
 * resources inside it (an int each), saved once and loaded, as a server
 * holds a file its players' files share: each save of the small one looks
 * at what that file names, in memory and on disk. */
void BM_SaveNamingAFile(benchmark::State &state) {
	TempFolder folder("tarvo-bench-shared");
	bench_scene_setup();
	Project project(folder.path);
	Ref<Resource> shared = memnew(Resource);
	Array held;
	for (int i = 0; i < state.range(0); i++) {
		Ref<Resource> r = memnew(Resource);
		r->set_meta("n", i);
		held.push_back(r);
	}
	shared->set_meta("held", held);
	if (ResourceSaver::save("res://shared.tres", shared) != OK) {
		state.SkipWithError("the shared file was not saved");
		return;
	}
	Ref<Resource> small = memnew(Resource);
	small->set_meta("shared", ResourceLoader::load("res://shared.tres"));
	for (auto _ : state) {
		if (ResourceSaver::save("res://player.tres", small) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
}
BENCHMARK(BM_SaveNamingAFile)->ArgName("subresources")->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
