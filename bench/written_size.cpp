// Values whose written form is far larger than they are: n levels of arrays
// (or dictionaries), each holding the one before twice, are one container a
// level in memory and 2^n leaves written. Every writer of values at 20
// levels, which fit and are written, beside the same writer refusing 40
// levels, which it counts before it writes, and the count itself. The
// writers' peer is their own walk of a value of the same written size held
// once (20 levels built as a tree of copies), which no count can shorten.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/scene_setup.h"
#include "core/bind/core_bind_file.h"
#include "core/io/config_file.h"
#include "core/io/json.h"
#include "core/io/marshalls.h"
#include "core/io/resource_saver.h"
#include "core/io/stream_peer.h"
#include "core/io/written_size.h"
#include "core/variant_parser.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

std::string out_path(const char *p_file) {
	static const TempFolder folder("tarvo-bench-written-size");
	return folder.at(p_file);
}

/* A tree of p_levels levels whose containers are held once each. */
Variant tree(int p_levels) {
	if (p_levels == 0)
		return 1;
	Array a;
	a.push_back(tree(p_levels - 1));
	a.push_back(tree(p_levels - 1));
	return a;
}

enum Writer {
	VAR2STR,
	VAR2BYTES,
	STORE_VAR,
	PUT_VAR,
	JSON_PRINT,
	CONFIG_FILE,
	TRES,
	RES,
	XML,
	WRITER_COUNT
};

const char *const writer_names[WRITER_COUNT] = { "var2str", "var2bytes", "store_var", "put_var", "json", "cfg", "tres", "res", "xml" };

/* One write of p_value; OK when it was written. */
Error write(Writer p_writer, const Variant &p_value) {
	switch (p_writer) {
		case VAR2STR: {
			String text;
			return VariantWriter::write_to_string(p_value, text);
		}
		case VAR2BYTES: {
			DVector<uint8_t> bytes;
			return encode_variant_to_bytes(p_value, bytes);
		}
		case STORE_VAR: {
			Ref<_File> file = memnew(_File);
			file->open(String::utf8(out_path("v.bin").c_str()), _File::WRITE);
			file->store_var(p_value);
			Error err = file->get_len() > 8 ? OK : ERR_OUT_OF_MEMORY; // a refused value is a null
			file->close();
			return err;
		}
		case PUT_VAR: {
			Ref<StreamPeerBuffer> peer = memnew(StreamPeerBuffer);
			peer->put_var(p_value);
			return peer->get_size() > 8 ? OK : ERR_OUT_OF_MEMORY;
		}
		case JSON_PRINT: {
			Dictionary d;
			d["v"] = p_value;
			return JSON::print(d).empty() ? ERR_OUT_OF_MEMORY : OK;
		}
		case CONFIG_FILE: {
			Ref<ConfigFile> config = memnew(ConfigFile);
			config->set_value("s", "v", p_value);
			return config->save(String::utf8(out_path("v.cfg").c_str()));
		}
		default: {
			bench_scene_setup();
			Ref<Resource> res = memnew(Resource);
			res->set_meta("v", p_value);
			const char *ext = p_writer == TRES ? "v.tres" : p_writer == RES ? "v.res"
			                                                                : "v.xml";
			return ResourceSaver::save(String::utf8(out_path(ext).c_str()), res);
		}
	}
}

void Writes20Levels(benchmark::State &state) {
	Writer writer = Writer(state.range(0));
	Variant value = state.range(1) ? shared_diamond(20) : tree(20);
	state.SetLabel(std::string(writer_names[writer]) + (state.range(1) ? ", shared" : ", held once"));
	for (auto _ : state) {
		if (write(writer, value) != OK) {
			state.SkipWithError("not written");
			break;
		}
	}
}

void Refuses40Levels(benchmark::State &state) {
	Writer writer = Writer(state.range(0));
	Variant value = shared_diamond(40);
	state.SetLabel(writer_names[writer]);
	ReportCapture quiet;
	for (auto _ : state) {
		if (write(writer, value) == OK) {
			state.SkipWithError("written");
			break;
		}
	}
}

void Counts40Levels(benchmark::State &state) {
	Variant value = shared_diamond(40, state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(WrittenSize::of(value));
}

void writers(benchmark::internal::Benchmark *p_bench) {
	for (int w = 0; w < WRITER_COUNT; w++)
		p_bench->Arg(w);
}

void writers_both_ways(benchmark::internal::Benchmark *p_bench) {
	for (int w = 0; w < WRITER_COUNT; w++) {
		p_bench->Args({ w, 0 });
		p_bench->Args({ w, 1 });
	}
}

} // namespace

BENCHMARK(Writes20Levels)->Apply(writers_both_ways)->Unit(benchmark::kMillisecond);
BENCHMARK(Refuses40Levels)->Apply(writers)->Unit(benchmark::kMillisecond);
BENCHMARK(Counts40Levels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
