// The XML resource loader beside libexpat and pugixml parsing the same file:
// a resource of about 10 MB heavy in packed arrays (a RawArray of 2 MiB,
// written as 4 MiB of hexadecimal digits, and an IntArray of 800,000 values).
// The engine loads it through ResourceLoader (uncached) from disk; the peers
// read the same file with fread and parse it, expat through its callbacks
// (the text handed over and summed), pugixml in place with a walk of the
// tree. The engine builds the packed arrays; the peers only tokenise.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>
#include <pugixml.hpp>

#include "core/globals.h"
#include "core/io/resource_format_xml.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "tests/support/temp_folder.h"

namespace {

const int RAW_SIZE = 2 * 1024 * 1024;
const int INT_COUNT = 800000;

/* A resource whose stored properties are whatever is put in. */
class XmlBenchRes : public Resource {
	OBJ_TYPE(XmlBenchRes, Resource);

public:
	// Names stay unique because put replaces before it appends; entries keep the order of first
	// insertion.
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
	// Names under "resource/" are refused, so they never enter props or the property list; every
	// other name is accepted, which lets a load restore properties that no one declared.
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

// A missing file, an empty one and a short read all give an empty string, so callers need a single
// check.
std::string read_file(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	// ftell returns -1 on failure; the test turns that into an empty string instead of a huge
	// size_t.
	out.resize(size > 0 ? (size_t)size : 0);
	if (!out.empty() && fread(&out[0], 1, out.size(), f) != out.size())
		out.clear();
	fclose(f);
	return out;
}

struct Project {
	BenchGlobals globals;
	explicit Project(const std::string &p_dir)
	    : globals(String::utf8(p_dir.c_str())) {}
};

/* The file, saved once into a temporary folder. */
struct Files {
	// Must stay declared before dir, whose initialiser reads folder.path.
	TempFolder folder{ "tarvo-bench-xml" };
	std::string dir = folder.path;
	std::string path;
	size_t size = 0;
	bool ok = false;

	Files() {
		path = dir + "/heavy.xml";
		ObjectTypeDB::register_type<XmlBenchRes>();
		Project project(dir);
		Ref<XmlBenchRes> res = memnew(XmlBenchRes);
		DVector<uint8_t> raw;
		raw.resize(RAW_SIZE);
		{
			// The inner block ends the Write access before raw is handed to put.
			DVector<uint8_t>::Write w = raw.write();
			// The cast keeps the low eight bits: 7, 138, then 269 - 256 = 13. As 131 is odd, each
			// run of 256 bytes holds every byte value once.
			for (int i = 0; i < RAW_SIZE; i++)
				w[i] = (uint8_t)(i * 131 + 7);
		}
		DVector<int> ints;
		ints.resize(INT_COUNT);
		{
			DVector<int>::Write w = ints.write();
			// The product needs 64 bits: 799,999 * 7919 is about 6.3 billion. Values run from
			// -500000 to at most 500002; i = 127 gives 1005713, remainder 5710, so -494290.
			for (int i = 0; i < INT_COUNT; i++)
				w[i] = (int)(((int64_t)i * 7919) % 1000003) - 500000;
		}
		res->put("raw", raw);
		res->put("ints", ints);
		res->put("name", "heavy");
		if (ResourceSaver::save("res://heavy.xml", res) != OK)
			return;
		// Reading the file back proves the save and gives the byte count that all three benchmarks
		// base their throughput on.
		size = read_file(path).size();
		ok = size > 0;
	}
};

Files &files() {
	// Built on the first call, ahead of that benchmark's timed loop, and kept for the rest; a
	// failed save is not retried.
	static Files f;
	return f;
}

void BM_XmlResourceLoad(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the file");
		return;
	}
	// Made after files() returns, when the Project used for saving is already gone, so the two
	// never overlap.
	Project project(f.dir);
	for (auto _ : state) {
		RES res = ResourceLoader::load("res://heavy.xml", "", true);
		if (res.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(res.ptr());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)f.size);
}
BENCHMARK(BM_XmlResourceLoad)->Unit(benchmark::kMillisecond);

std::string read_whole(const std::string &p_path, bool &r_ok) {
	std::string s = read_file(p_path);
	r_ok = !s.empty();
	return s;
}

void BM_ExpatParse(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the file");
		return;
	}
	for (auto _ : state) {
		bool ok;
		std::string doc = read_whole(f.path, ok);
		if (!ok) {
			state.SkipWithError("read failed");
			break;
		}
		size_t sink = 0;
		// An expat parser takes one document, so each pass creates and frees its own.
		XML_Parser p = XML_ParserCreate(nullptr);
		XML_SetUserData(p, &sink);
		XML_SetElementHandler(
		        p,
		        [](void *ud, const XML_Char *name, const XML_Char **attrs) {
			        size_t &s = *(size_t *)ud;
			        s += strlen(name);
			        // attrs is a flat, null-terminated list of name, value, name, value, so this
			        // counts both.
			        for (int i = 0; attrs[i]; i++)
				        s += strlen(attrs[i]);
		        },
		        [](void *ud, const XML_Char *name) { *(size_t *)ud += strlen(name); });
		// The text has no terminator and one run may arrive in several calls; a plain sum comes
		// out the same however it is split.
		XML_SetCharacterDataHandler(p, [](void *ud, const XML_Char *s, int len) {
			size_t &sum = *(size_t *)ud;
			for (int i = 0; i < len; i++)
				sum += (unsigned char)s[i];
		});
		if (XML_Parse(p, doc.data(), (int)doc.size(), 1) != XML_STATUS_OK)
			state.SkipWithError("expat failed");
		XML_ParserFree(p);
		benchmark::DoNotOptimize(sink);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)f.size);
}
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);

// Recurses once per tree level. Elements add the length of their name, other nodes that of their
// value, so strlen has to read all the text.
void walk_pugi(const pugi::xml_node &p_node, size_t &r_sink) {
	for (pugi::xml_node child = p_node.first_child(); child; child = child.next_sibling()) {
		r_sink += strlen(child.type() == pugi::node_element ? child.name() : child.value());
		for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
			r_sink += strlen(a.value());
		walk_pugi(child, r_sink);
	}
}

void BM_PugixmlParse(benchmark::State &state) {
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the file");
		return;
	}
	for (auto _ : state) {
		bool ok;
		std::string doc = read_whole(f.path, ok);
		if (!ok) {
			state.SkipWithError("read failed");
			break;
		}
		pugi::xml_document document;
		// Parsing in place overwrites doc and leaves the tree pointing into it, so doc is read
		// afresh each pass and declared before document to outlive it. parse_ws_pcdata keeps
		// whitespace-only text, which expat reports too.
		pugi::xml_parse_result result = document.load_buffer_inplace(&doc[0], doc.size(), pugi::parse_default | pugi::parse_ws_pcdata);
		if (!result) {
			state.SkipWithError("pugixml failed");
			break;
		}
		size_t sink = 0;
		walk_pugi(document, sink);
		benchmark::DoNotOptimize(sink);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)f.size);
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

} // namespace
