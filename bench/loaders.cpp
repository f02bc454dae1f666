// The resource loader front and two of the smaller readers beside peers
// doing the same work:
// - ResourceLoader::load of a cached path in a project (the path made local,
//   "*" checked, the cache asked) beside a std::unordered_map<std::string, shared_ptr>
//   lookup under a std::mutex;
// - XMLParser walking a generated 10 MB document node by node, each node's
//   name or text and attributes taken, beside libexpat's callbacks and
//   pugixml's in-place parse and walk of the same bytes;
// - ConfigFile::load of a 10,000-key file in a process of its own
//   (config_file_stage) beside Python's configparser reading the same file,
//   whole-process time, start-up included on both sides.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <expat.h>
#include <pugixml.hpp>

#include "core/globals.h"
#include "core/io/config_file.h"
#include "core/io/resource_loader.h"
#include "core/io/xml_parser.h"
#include "tests/support/temp_folder.h"

// Registers nine benchmarks in three groups, where the rows of a group run on one shared input or
// on inputs built by the same rule. The XML document and the settings file come from functions
// that build them on the first call and keep them in a static, and each benchmark asks for its
// input ahead of its timed loop, so the building is not measured. Lengths and pointers go to
// DoNotOptimize so the lookups and walks cannot be discarded as dead code. Rows that start a
// process check its result and stop with an error when it is not zero.
extern char **environ;

namespace {

/* ------------------------------------------------------------ cached loads */

const int RESOURCES = 1000;

struct PlainResource {
	std::string path;
};

/* A project, as start-up makes one: loads then localise their paths. */
class BenchGlobals : public Globals {
public:
	// Sets the inherited resource_path directly, so the temporary folder becomes the project root
	// without a settings file being read here.
	explicit BenchGlobals(const String &p_resource_path) { resource_path = p_resource_path; }
};

void BM_ResourceLoaderCached(benchmark::State &state) {
	TempFolder folder("tarvo-bench-project"); // never written: the loads are cache hits
	BenchGlobals *project = new BenchGlobals(folder.str());
	std::vector<Ref<Resource>> held;
	std::vector<String> paths;
	for (int i = 0; i < RESOURCES; i++) {
		char path[64];
		// The index is part of the name, so all 1000 paths differ: i = 101 gives
		// lvl_01/item_00101.tres.
		snprintf(path, sizeof(path), "res://game/assets/lvl_%02d/item_%05d.tres", i % 100, i);
		Ref<Resource> r;
		r.instance();
		r->set_path(path);
		// Keeps a reference for the whole run. Without it the resource would lose its last holder
		// here at the end of each pass, and the folder has no file to load it from again.
		held.push_back(r);
		paths.push_back(path);
	}
	int at = 0;
	for (auto _ : state) {
		RES res = ResourceLoader::load(paths[at]);
		benchmark::DoNotOptimize(res.ptr());
		// 379 shares no factor with 1000, so the walk goes 0, 379, 758, 137 and so on, and visits
		// every path once before any repeats. The map benchmark uses the same step to get the same
		// access order.
		at = (at + 379) % RESOURCES;
	}
	// The resources are let go while the project still exists; keep this ahead of the delete.
	held.clear();
	delete project;
}
BENCHMARK(BM_ResourceLoaderCached);

void BM_UnorderedMapUnderMutex(benchmark::State &state) {
	std::unordered_map<std::string, std::shared_ptr<PlainResource>> peer;
	std::mutex lock;
	std::vector<std::string> paths;
	for (int i = 0; i < RESOURCES; i++) {
		char path[64];
		snprintf(path, sizeof(path), "res://game/assets/lvl_%02d/item_%05d.tres", i % 100, i);
		paths.push_back(path);
		peer[path] = std::make_shared<PlainResource>(PlainResource{ path });
	}
	int at = 0;
	for (auto _ : state) {
		// Declared outside the locked block, so the pointer is copied under the mutex but released
		// after it is unlocked.
		std::shared_ptr<PlainResource> res;
		{
			std::lock_guard<std::mutex> guard(lock);
			auto it = peer.find(paths[at]);
			if (it != peer.end())
				res = it->second;
		}
		benchmark::DoNotOptimize(res.get());
		at = (at + 379) % RESOURCES;
	}
}
BENCHMARK(BM_UnorderedMapUnderMutex);

/* ------------------------------------------------------------ XML node rate */

/* About 10 MB: a scene-like tree of elements with attributes, text, comments
 * and an entity now and then. */
const std::string &xml_document() {
	static std::string doc = [] {
		std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene version=\"2\">\n";
		// The size is tested before a whole node is added, so the document ends slightly above
		// 10,000,000 bytes and is always well formed.
		for (int i = 0; d.size() < 10 * 1000 * 1000; i++) {
			std::string n = std::to_string(i);
			d += "\t<node name=\"node_" + n + "\" type=\"Spatial\" parent=\".\">\n";
			d += "\t\t<int name=\"layer\">" + std::to_string(i % 32) + "</int>\n";
			d += "\t\t<real name=\"speed\">" + std::to_string(i * 0.25) + "</real>\n";
			d += "\t\t<string name=\"label\">Item &amp; thing " + n + "</string>\n";
			if (i % 10 == 0)
				d += "\t\t<!-- group " + n + " -->\n";
			d += "\t\t<vector3 name=\"pos\" x=\"1.5\" y=\"2\" z=\"-3\"/>\n";
			d += "\t</node>\n";
		}
		d += "</scene>\n";
		return d;
	}();
	return doc;
}

void BM_XMLParserNodes(benchmark::State &state) {
	const std::string &doc = xml_document();
	Vector<uint8_t> bytes;
	bytes.resize((int)doc.size());
	memcpy(bytes.ptr(), doc.data(), doc.size());
	// Runs on over all iterations, since SetItemsProcessed wants the total and not a count per
	// round.
	int64_t nodes = 0;
	for (auto _ : state) {
		Ref<XMLParser> parser = memnew(XMLParser);
		parser->open_buffer(bytes);
		size_t sink = 0;
		while (parser->read() == OK) {
			if (parser->get_node_type() == XMLParser::NODE_TEXT)
				sink += parser->get_node_data().length();
			else
				sink += parser->get_node_name().length();
			for (int i = 0; i < parser->get_attribute_count(); i++)
				sink += parser->get_attribute_value(i).length();
			nodes++;
		}
		benchmark::DoNotOptimize(sink);
	}
	state.SetItemsProcessed(nodes);
	state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_XMLParserNodes)->Unit(benchmark::kMillisecond);

// Expat hands its callbacks one void pointer, so both tallies travel together through it. The
// handlers capture nothing, which lets them convert to plain C function pointers.
struct ExpatCount {
	int64_t nodes = 0;
	size_t sink = 0;
};

// Nodes are counted per callback: an element counts at its start and again at its end, and one
// text may arrive in several pieces, as around an entity. The pugixml walk counts an element once,
// so item rates are not the same measure, while byte rates share one document size.
void BM_ExpatNodes(benchmark::State &state) {
	const std::string &doc = xml_document();
	int64_t nodes = 0;
	for (auto _ : state) {
		ExpatCount count;
		XML_Parser p = XML_ParserCreate(nullptr);
		XML_SetUserData(p, &count);
		XML_SetElementHandler(
		        p,
		        [](void *ud, const XML_Char *name, const XML_Char **attrs) {
			        ExpatCount *c = static_cast<ExpatCount *>(ud);
			        c->nodes++;
			        c->sink += strlen(name);
			        // The array alternates names and values and ends with a null, so the step is
			        // two and i + 1 is the value.
			        for (int i = 0; attrs[i]; i += 2)
				        c->sink += strlen(attrs[i + 1]);
		        },
		        [](void *ud, const XML_Char *name) {
			        ExpatCount *c = static_cast<ExpatCount *>(ud);
			        c->nodes++;
			        c->sink += strlen(name);
		        });
		XML_SetCharacterDataHandler(p, [](void *ud, const XML_Char *s, int len) {
			ExpatCount *c = static_cast<ExpatCount *>(ud);
			c->nodes++;
			// The piece is not null-terminated, so its length comes from len. Testing the first
			// byte makes the handler read the text itself: a piece of 5 characters adds 6.
			c->sink += size_t(len) + (s[0] != 0);
		});
		XML_SetCommentHandler(p, [](void *ud, const XML_Char *data) {
			ExpatCount *c = static_cast<ExpatCount *>(ud);
			c->nodes++;
			c->sink += strlen(data);
		});
		// The final 1 marks this buffer as the last, so expat also reports a document that is cut
		// short.
		if (XML_Parse(p, doc.data(), (int)doc.size(), 1) != XML_STATUS_OK)
			state.SkipWithError("expat failed");
		XML_ParserFree(p);
		nodes += count.nodes;
		benchmark::DoNotOptimize(count.sink);
	}
	state.SetItemsProcessed(nodes);
	state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_ExpatNodes)->Unit(benchmark::kMillisecond);

// Goes depth first and adds to the caller's totals; the node passed in is not counted itself.
// Recursion is as deep as the tree, here four levels: scene, node, property, text.
void walk_pugi(const pugi::xml_node &p_node, int64_t &r_nodes, size_t &r_sink) {
	for (pugi::xml_node child = p_node.first_child(); child; child = child.next_sibling()) {
		r_nodes++;
		// Elements carry a name, text and comments a value. Pugixml returns an empty string, not
		// null, for an absent one, so strlen can take either.
		r_sink += strlen(child.type() == pugi::node_element ? child.name() : child.value());
		for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
			r_sink += strlen(a.value());
		walk_pugi(child, r_nodes, r_sink);
	}
}

void BM_PugixmlNodes(benchmark::State &state) {
	const std::string &doc = xml_document();
	int64_t nodes = 0;
	for (auto _ : state) {
		pugi::xml_document document;
		// load_buffer parses a copy of its own, which leaves the shared document intact for the
		// next round. Comments and whitespace-only text are off by default and are asked for here
		// so that those nodes are built too.
		pugi::xml_parse_result result = document.load_buffer(doc.data(), doc.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata);
		if (!result)
			state.SkipWithError("pugixml failed");
		size_t sink = 0;
		walk_pugi(document, nodes, sink);
		benchmark::DoNotOptimize(sink);
	}
	state.SetItemsProcessed(nodes);
	state.SetBytesProcessed(state.iterations() * (int64_t)doc.size());
}
BENCHMARK(BM_PugixmlNodes)->Unit(benchmark::kMillisecond);

/* ---------------------------------------------------- settings-file loads */

/* 100 sections of 100 keys: integers, reals, booleans and quoted strings,
 * which both readers take (configparser keeps the quotes as text). */
const std::string &config_path() {
	static std::string path = [] {
		// Static, so the folder object lasts until the program exits and not just until this
		// lambda returns; three benchmarks use the path.
		static const TempFolder folder("tarvo-bench-config");
		std::string p = folder.at("settings.cfg");
		FILE *f = fopen(p.c_str(), "wb");
		if (!f)
			return std::string();
		for (int s = 0; s < 100; s++) {
			fprintf(f, "%s[section_%03d]\n\n", s ? "\n" : "", s);
			for (int k = 0; k < 100; k++) {
				// In section 3 this gives key_004=3004, key_005=5.25, key_006=false and
				// key_007="value 7 of section 3".
				switch (k % 4) {
					case 0: fprintf(f, "key_%03d=%d\n", k, s * 1000 + k); break;
					case 1: fprintf(f, "key_%03d=%d.25\n", k, k); break;
					case 2: fprintf(f, "key_%03d=%s\n", k, k % 8 == 2 ? "true" : "false"); break;
					default: fprintf(f, "key_%03d=\"value %d of section %d\"\n", k, k, s); break;
				}
			}
		}
		fclose(f);
		return p;
	}();
	return path;
}

void BM_ConfigFileLoadProcess(benchmark::State &state) {
	const std::string &path = config_path();
	for (auto _ : state) {
		if (run_process({ CONFIG_FILE_STAGE_PATH, path }) != 0) {
			state.SkipWithError("config_file_stage failed");
			return;
		}
	}
}
// The work happens in a child process, so wall time is used; this process's CPU time would hardly
// include it.
BENCHMARK(BM_ConfigFileLoadProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConfigParserProcess(benchmark::State &state) {
	const std::string &path = config_path();
	// read() skips a file it cannot open and returns the list of those it parsed, so the script
	// checks both that list and the 100 sections. With -c, sys.argv[1] is the first argument after
	// the script.
	const char *script = "import configparser, sys\n"
	                     "c = configparser.ConfigParser(interpolation=None)\n"
	                     "sys.exit(0 if c.read(sys.argv[1]) and len(c.sections()) == 100 else 1)\n";
	for (auto _ : state) {
		if (run_process({ "/usr/bin/python3", "-c", script, path }) != 0) {
			state.SkipWithError("configparser failed");
			return;
		}
	}
}
BENCHMARK(BM_ConfigParserProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load alone, in this process: what the whole-process rows spend beyond start-up.
void BM_ConfigFileLoad(benchmark::State &state) {
	String path = String::utf8(config_path().c_str());
	for (auto _ : state) {
		// A new object each round, so no load meets keys left by an earlier one; creating and
		// freeing it is part of the time.
		Ref<ConfigFile> config = memnew(ConfigFile);
		if (config->load(path) != OK) {
			state.SkipWithError("the file did not load");
			return;
		}
	}
}
BENCHMARK(BM_ConfigFileLoad)->Unit(benchmark::kMillisecond);

} // namespace
