// JSON beside RapidJSON (DOM) and nlohmann::json, over the same UTF-8 bytes in
// memory: two generated documents (records of nested objects with escaped
// texts; arrays of numbers: integers, three-decimal values and doubles at
// full precision, a third each), at 1 and 10 MB. Reading: the engine's time
// includes decoding the bytes into a String, and every side frees what it
// built inside the loop. Writing: each side prints the document it read into
// its own text (the engine's a String, the peers' a std::string of UTF-8).
// Rates are bytes of the input document per second.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/io/json.h"

namespace {

// Each benchmark takes a document kind and a size in megabytes, and asks document() for the
// matching entry before its timed loop. The first request generates the text and has all three
// libraries read it; later requests reuse the bytes and the trees. The Parse rows then read the
// bytes again on every iteration, while the Print rows write from the stored trees. The enum
// values double as the first array index there and as the "numbers" argument in row names, so 0 is
// objects and 1 is numbers.
enum Kind {
	OBJECTS,
	NUMBERS,
};

const char *const words[] = { "alpha", "beta", "gamma", "delta", "a \\\"quoted\\\" word", "tab\\there", "line\\nbreak",
	"caf\xC3\xA9", "back\\\\slash", "\\u00e9t\\u00e9", "emoji \\ud83d\\ude00", "plain text of some length" };

void add_record(std::mt19937 &p_rng, int p_id, std::string &r_out) {
	r_out += "{\"id\":" + std::to_string(p_id);
	r_out += ",\"name\":\"";
	r_out += words[p_rng() % 12];
	r_out += " " + std::to_string(p_rng() % 1000) + "\"";
	r_out += ",\"active\":";
	r_out += p_rng() % 2 ? "true" : "false";
	r_out += ",\"extra\":null,\"tags\":[";
	// Gives 0 to 3 tags, so empty arrays occur too.
	int tags = (int)(p_rng() % 4);
	for (int i = 0; i < tags; i++) {
		r_out += i ? ",\"" : "\"";
		r_out += words[p_rng() % 12];
		r_out += "\"";
	}
	r_out += "],\"owner\":{\"name\":\"";
	r_out += words[p_rng() % 12];
	r_out += "\",\"address\":{\"street\":\"";
	r_out += words[p_rng() % 12];
	r_out += "\",\"city\":\"";
	r_out += words[p_rng() % 12];
	r_out += "\",\"zip\":\"" + std::to_string(10000 + p_rng() % 90000) + "\"}}";
	r_out += ",\"description\":\"";
	// One to four parts; the separator is left out after the last.
	int parts = 1 + (int)(p_rng() % 4);
	for (int i = 0; i < parts; i++) {
		r_out += words[p_rng() % 12];
		r_out += i + 1 < parts ? ", " : "";
	}
	r_out += "\"}";
}

void add_number(std::mt19937 &p_rng, std::string &r_out) {
	char buf[40];
	switch (p_rng() % 3) {
		case 0:
			// The remainder runs from 0 to 2000000, so the integers span -1000000 to 1000000
			// inclusive.
			r_out += std::to_string((int)(p_rng() % 2000001) - 1000000);
			break;
		case 1:
			snprintf(buf, sizeof(buf), "%.3f", std::uniform_real_distribution<double>(-1000, 1000)(p_rng));
			r_out += buf;
			break;
		default: {
			double v = std::uniform_real_distribution<double>(-180, 180)(p_rng);
			// Without a format or precision, to_chars writes the shortest text that reads back as
			// the same double. It adds no terminating zero, hence the append up to r.ptr.
			std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
			r_out.append(buf, r.ptr);
		} break;
	}
}

// p_bytes is a minimum: the size is tested before each element, so the text overshoots by part of
// the last one and the closing brackets. The fixed seed repeats the same random sequence for every
// run and size.
std::string generate(Kind p_kind, size_t p_bytes) {
	std::mt19937 rng(29);
	std::string out = p_kind == OBJECTS ? "{\"records\":[" : "{\"series\":[";
	bool first = true;
	for (int id = 0; out.size() < p_bytes; id++) {
		if (!first)
			out += ",";
		first = false;
		if (p_kind == OBJECTS) {
			add_record(rng, id, out);
		} else {
			out += "[";
			// 64 numbers form one inner array, and the size is tested again only after a whole
			// array.
			for (int i = 0; i < 64; i++) {
				if (i)
					out += ",";
				add_number(rng, out);
			}
			out += "]";
		}
	}
	out += "]}";
	return out;
}

struct Document {
	std::string bytes;
	Dictionary engine;
	rapidjson::Document rapid;
	nlohmann::json nlohmann;
};

Document &document(int p_kind, int p_megabytes) {
	// The second index is the megabyte count itself, so 10 is the largest size that fits; a larger
	// one in documents() needs a larger array.
	static Document docs[2][11];
	Document &d = docs[p_kind][p_megabytes];
	// Empty bytes mark an entry not built yet; generate() returns at least the opening and closing
	// text.
	if (d.bytes.empty()) {
		// The shift makes binary megabytes: 10 becomes 10485760 bytes.
		d.bytes = generate((Kind)p_kind, (size_t)p_megabytes << 20);
		String text;
		text.parse_utf8(d.bytes.data(), (int)d.bytes.size());
		String message;
		int line = 0;
		if (JSON::parse(text, d.engine, message, line) != OK)
			abort();
		d.rapid.Parse(d.bytes.data(), d.bytes.size());
		if (d.rapid.HasParseError())
			abort();
		d.nlohmann = nlohmann::json::parse(d.bytes);
	}
	return d;
}

// Called after the loop, when the iteration count is final. Print rows also count the input's
// bytes, not those they write, so all rows of one document share a scale.
void set_bytes(benchmark::State &state, const Document &p_doc) {
	state.SetBytesProcessed(state.iterations() * (int64_t)p_doc.bytes.size());
}

void Parse_Engine(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		String text;
		text.parse_utf8(doc.bytes.data(), (int)doc.bytes.size());
		Dictionary d;
		String message;
		int line = 0;
		if (JSON::parse(text, d, message, line) != OK)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(d);
	}
	set_bytes(state, doc);
}

void Parse_RapidJSON(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		// A new document per iteration keeps its allocator's setup and release inside the measured
		// time.
		rapidjson::Document json;
		json.Parse(doc.bytes.data(), doc.bytes.size());
		if (json.HasParseError())
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc);
}

void Parse_RapidJSON_FullPrecision(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		rapidjson::Document json;
		// RapidJSON's default number conversion trades exact rounding for speed; this flag asks
		// for the correctly rounded double.
		json.Parse<rapidjson::kParseFullPrecisionFlag>(doc.bytes.data(), doc.bytes.size());
		if (json.HasParseError())
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc);
}

void Parse_Nlohmann(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		// parse() reports bad input by throwing, so there is no error result to test.
		nlohmann::json json = nlohmann::json::parse(doc.bytes);
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc);
}

/* Only the decoding into a String: the part of Parse_Engine that is not the
 * reader's. */
void Parse_Engine_DecodeOnly(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		String text;
		text.parse_utf8(doc.bytes.data(), (int)doc.bytes.size());
		benchmark::DoNotOptimize(text);
	}
	set_bytes(state, doc);
}

void Print_Engine(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		String text = JSON::print(doc.engine);
		benchmark::DoNotOptimize(text);
	}
	set_bytes(state, doc);
}

/* Printing and encoding the text as UTF-8, as the peers' texts are. */
void Print_Engine_UTF8(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		CharString text = JSON::print(doc.engine).utf8();
		benchmark::DoNotOptimize(text);
	}
	set_bytes(state, doc);
}

void Print_RapidJSON(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		// A new buffer each time, so its growth is measured as it is for the other writers' texts.
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		doc.rapid.Accept(writer);
		benchmark::DoNotOptimize(buffer.GetString());
	}
	set_bytes(state, doc);
}

void Print_Nlohmann(benchmark::State &state) {
	const Document &doc = document((int)state.range(0), (int)state.range(1));
	for (auto _ : state) {
		// dump() without arguments writes compact text with no indentation.
		std::string text = doc.nlohmann.dump();
		benchmark::DoNotOptimize(text);
	}
	set_bytes(state, doc);
}

// Registers four rows per benchmark: (0, 1), (0, 10), (1, 1) and (1, 10). The order of each pair
// must match range(0) and range(1) as the benchmarks read them.
void documents(benchmark::internal::Benchmark *b) {
	b->ArgNames({ "numbers", "MB" });
	for (int kind : { OBJECTS, NUMBERS }) {
		for (int mb : { 1, 10 })
			b->Args({ kind, mb });
	}
	b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Parse_Engine)->Apply(documents);
BENCHMARK(Parse_Engine_DecodeOnly)->Apply(documents);
BENCHMARK(Parse_RapidJSON)->Apply(documents);
BENCHMARK(Parse_RapidJSON_FullPrecision)->Apply(documents);
BENCHMARK(Parse_Nlohmann)->Apply(documents);
BENCHMARK(Print_Engine)->Apply(documents);
BENCHMARK(Print_Engine_UTF8)->Apply(documents);
BENCHMARK(Print_RapidJSON)->Apply(documents);
BENCHMARK(Print_Nlohmann)->Apply(documents);
