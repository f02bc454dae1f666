// The binary resource format beside a raw fread of the same file and beside
// msgpack-cxx decoding an equivalent document, on two files of about 10 MB:
// A, a resource holding many small sub-resources (an int, a name, a Vector3
// and 64 reals each), and B, a resource holding one large RawArray. Loads go
// through ResourceLoader (uncached) into the binary loader; the peers read
// the whole file with fread, and msgpack reads its own file with fread and
// unpacks it into an object tree. Saves go through ResourceSaver into the
// binary saver, beside fwrite of the very bytes it wrote.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "core/globals.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "tests/support/temp_folder.h"

namespace {

const int ITEMS = 28000; // case A: sub-resources, about 10 MB in all
const int ITEM_REALS = 64;
const int RAW_SIZE = 10 * 1024 * 1024; // case B: bytes in the one RawArray

/* A resource whose stored properties are whatever is put in. */
class BenchRes : public Resource {
	OBJ_TYPE(BenchRes, Resource);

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

/* A project folder as res://, holding both files and the msgpack peers. */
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

float item_real(int p_item, int p_at) {
	return (float)((p_item * 31 + p_at * 7) % 1000) * 0.125f;
}

/* Case A: a root holding ITEMS sub-resources in an Array. */
RES build_many() {
	Ref<BenchRes> root = memnew(BenchRes);
	Array items;
	for (int i = 0; i < ITEMS; i++) {
		Ref<BenchRes> item = memnew(BenchRes);
		item->put("id", i);
		item->put("name", String("item_") + itos(i));
		item->put("position", Vector3(i * 0.5f, -i * 0.25f, 8.0f));
		DVector<real_t> reals;
		reals.resize(ITEM_REALS);
		{
			DVector<real_t>::Write w = reals.write();
			for (int k = 0; k < ITEM_REALS; k++)
				w[k] = item_real(i, k);
		}
		item->put("weights", reals);
		items.push_back(item);
	}
	root->put("items", items);
	return root;
}

DVector<uint8_t> make_raw() {
	DVector<uint8_t> bytes;
	bytes.resize(RAW_SIZE);
	DVector<uint8_t>::Write w = bytes.write();
	for (int i = 0; i < RAW_SIZE; i++)
		w[i] = (uint8_t)(i * 131 + 7);
	return bytes;
}

/* Case B: one RawArray. */
RES build_large() {
	Ref<BenchRes> big = memnew(BenchRes);
	big->put("data", make_raw());
	return big;
}

/* The project folder as res:// while a benchmark runs, with the saver's
 * line per save kept out of the report. */
struct Project {
	BenchGlobals globals;
	bool print_before;
	explicit Project(const std::string &p_dir)
	    : globals(String::utf8(p_dir.c_str())), print_before(_print_line_enabled) { _print_line_enabled = false; }
	~Project() { _print_line_enabled = print_before; }
};

/* Both files and both msgpack documents, saved once into a temporary
 * folder; no engine object outlives the benchmark that made it. */
struct Files {
	TempFolder folder{ "tarvo-bench-rfb" };
	std::string dir = folder.path;
	std::string many_bytes, large_bytes; // the saved files
	std::string many_msgpack_path, large_msgpack_path;
	bool ok = false;

	Files() {
		ObjectTypeDB::register_type<BenchRes>();
		Project project(dir);
		if (ResourceSaver::save("res://many.res", build_many()) != OK || ResourceSaver::save("res://large.res", build_large()) != OK)
			return;
		many_bytes = read_file(dir + "/many.res");
		large_bytes = read_file(dir + "/large.res");

		// The same documents in msgpack: an array of maps with the same keys
		// and values (the reals as msgpack floats), and a map holding one bin.
		msgpack::sbuffer sa;
		msgpack::packer<msgpack::sbuffer> pa(sa);
		pa.pack_map(1);
		pa.pack(std::string("items"));
		pa.pack_array(ITEMS);
		for (int i = 0; i < ITEMS; i++) {
			pa.pack_map(4);
			pa.pack(std::string("id"));
			pa.pack(i);
			pa.pack(std::string("name"));
			pa.pack(std::string("item_") + std::to_string(i));
			pa.pack(std::string("position"));
			pa.pack_array(3);
			pa.pack(i * 0.5f);
			pa.pack(-i * 0.25f);
			pa.pack(8.0f);
			pa.pack(std::string("weights"));
			pa.pack_array(ITEM_REALS);
			for (int k = 0; k < ITEM_REALS; k++)
				pa.pack(item_real(i, k));
		}
		many_msgpack_path = dir + "/many.msgpack";
		write_file(many_msgpack_path, std::string(sa.data(), sa.size()));

		msgpack::sbuffer sb;
		msgpack::packer<msgpack::sbuffer> pb(sb);
		pb.pack_map(1);
		pb.pack(std::string("data"));
		pb.pack_bin(RAW_SIZE);
		{
			DVector<uint8_t> bytes = make_raw();
			DVector<uint8_t>::Read r = bytes.read();
			pb.pack_bin_body((const char *)r.ptr(), RAW_SIZE);
		}
		large_msgpack_path = dir + "/large.msgpack";
		write_file(large_msgpack_path, std::string(sb.data(), sb.size()));
		fprintf(stderr, "case A: %zu bytes (msgpack %zu); case B: %zu bytes (msgpack %zu)\n", many_bytes.size(), sa.size(), large_bytes.size(), sb.size());
		ok = !many_bytes.empty() && !large_bytes.empty();
	}
};

Files &files() {
	static Files f;
	return f;
}

const char *res_path(bool p_large) {
	return p_large ? "res://large.res" : "res://many.res";
}

/* Resources built per load: the root and, in case A, every sub-resource. */
int64_t resources_per_load(bool p_large) {
	return p_large ? 1 : ITEMS + 1;
}

void BM_LoadEngine(benchmark::State &state) {
	const bool large = state.range(0) != 0;
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	Project project(f.dir);
	for (auto _ : state) {
		RES res = ResourceLoader::load(res_path(large), "", true);
		if (res.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(res.ptr());
	}
	state.counters["resources/s"] = benchmark::Counter((double)(state.iterations() * resources_per_load(large)), benchmark::Counter::kIsRate);
	state.SetBytesProcessed(state.iterations() * (int64_t)(large ? f.large_bytes.size() : f.many_bytes.size()));
}
BENCHMARK(BM_LoadEngine)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/* The whole file into a fresh buffer, as the loader must at least do. */
void fread_whole(const std::string &p_path, benchmark::State &state) {
	FILE *fp = fopen(p_path.c_str(), "rb");
	if (!fp) {
		state.SkipWithError("open failed");
		return;
	}
	fseek(fp, 0, SEEK_END);
	size_t size = (size_t)ftell(fp);
	fseek(fp, 0, SEEK_SET);
	std::unique_ptr<char[]> buf(new char[size]);
	size_t got = fread(buf.get(), 1, size, fp);
	fclose(fp);
	benchmark::DoNotOptimize(buf.get());
	if (got != size)
		state.SkipWithError("short read");
}

void BM_LoadFread(benchmark::State &state) {
	const bool large = state.range(0) != 0;
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	const std::string path = f.dir + (large ? "/large.res" : "/many.res");
	for (auto _ : state)
		fread_whole(path, state);
	state.SetBytesProcessed(state.iterations() * (int64_t)(large ? f.large_bytes.size() : f.many_bytes.size()));
}
BENCHMARK(BM_LoadFread)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadMsgpack(benchmark::State &state) {
	const bool large = state.range(0) != 0;
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	const std::string &path = large ? f.large_msgpack_path : f.many_msgpack_path;
	for (auto _ : state) {
		FILE *fp = fopen(path.c_str(), "rb");
		if (!fp) {
			state.SkipWithError("open failed");
			break;
		}
		fseek(fp, 0, SEEK_END);
		size_t size = (size_t)ftell(fp);
		fseek(fp, 0, SEEK_SET);
		std::unique_ptr<char[]> buf(new char[size]);
		size_t got = fread(buf.get(), 1, size, fp);
		fclose(fp);
		if (got != size) {
			state.SkipWithError("short read");
			break;
		}
		// Copies every str and bin out of the buffer, as a loaded resource
		// owns its data.
		msgpack::object_handle oh = msgpack::unpack(buf.get(), size, [](msgpack::type::object_type, std::size_t, void *) { return false; });
		benchmark::DoNotOptimize(oh.get().via.map.ptr);
	}
	state.counters["resources/s"] = benchmark::Counter((double)(state.iterations() * resources_per_load(large)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMsgpack)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveEngine(benchmark::State &state) {
	const bool large = state.range(0) != 0;
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	Project project(f.dir);
	RES res = large ? build_large() : build_many();
	for (auto _ : state) {
		if (ResourceSaver::save("res://out.res", res) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)(large ? f.large_bytes.size() : f.many_bytes.size()));
}
BENCHMARK(BM_SaveEngine)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveFwrite(benchmark::State &state) {
	const bool large = state.range(0) != 0;
	Files &f = files();
	if (!f.ok) {
		state.SkipWithError("could not write the files");
		return;
	}
	const std::string &bytes = large ? f.large_bytes : f.many_bytes;
	const std::string path = f.dir + "/out.bin";
	for (auto _ : state) {
		FILE *fp = fopen(path.c_str(), "wb");
		if (!fp || fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
			if (fp)
				fclose(fp);
			state.SkipWithError("write failed");
			break;
		}
		fclose(fp);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SaveFwrite)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
