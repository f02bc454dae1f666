// The text form beside RapidJSON and nlohmann::json: reading and writing a
// document of about 10 MB of mixed values (records of integers, reals, texts,
// booleans, nulls, vectors, colours, pool arrays and nested containers), from a
// string and from a file. The JSON peers get the same records, with vectors,
// colours and pool arrays as arrays of numbers. Rates are bytes of each side's
// own text per second; a ratio compares the times for the whole document.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/os/file_access.h"
#include "core/variant_parser.h"
#include "tests/support/temp_folder.h"

namespace {

// A lower bound, 10,485,760. The size is checked only after every 1000 records, so the finished
// document runs past it by up to that many records.
const size_t TARGET_BYTES = 10 * 1024 * 1024;

// One set of records in every form the rows need: the value to write, both texts to parse, and the
// paths of files holding those texts. It is built once by document() and only read afterwards.
struct Document {
	Variant value;
	String text; // the engine's
	std::string json;
	std::string text_path;
	std::string json_path;
};

// The folder is made on the first call and kept until the program exits, so every name handed out
// lies in the same place. Equal stems give equal paths, which the three writing rows rely on when
// they share "out".
std::string temp_path(const char *p_stem) {
	static const TempFolder folder("tarvo-bench-parser");
	return folder.at(p_stem);
}

/* One record, built as a value and as JSON. */
void add_record(std::mt19937 &p_rng, int p_id, Array &r_records, nlohmann::json &r_json) {
	std::uniform_real_distribution<float> real(-1000, 1000);
	// The first four words are plain. The last three hold quotes, a tab and a letter outside
	// ASCII, so the names make readers and writers handle escapes and multibyte characters.
	const char *words[] = { "alpha", "beta", "gamma", "delta", "a \"quoted\" word", "tab\there", "caf\u00e9" };

	// Each random value below is drawn once into a local and then stored on both sides; drawing it
	// twice would make the two documents differ. All draws come from one generator, so adding or
	// moving one changes every later value.
	Dictionary d;
	nlohmann::json j = nlohmann::json::object();
	d["id"] = p_id;
	j["id"] = p_id;
	String name = String::utf8(words[p_rng() % 7]) + itos(p_id);
	d["name"] = name;
	j["name"] = name.utf8().get_data();
	float score = real(p_rng);
	d["score"] = score;
	j["score"] = score;
	bool active = p_rng() % 2;
	d["active"] = active;
	j["active"] = active;
	// An empty Variant is the engine's null.
	d["extra"] = Variant();
	j["extra"] = nullptr;

	// C++ leaves the order of these three draws open, so compilers may assign them to x, y and z
	// differently. The JSON side reads from pos and therefore matches in any case.
	Vector3 pos(real(p_rng), real(p_rng), real(p_rng));
	d["pos"] = pos;
	j["pos"] = { pos.x, pos.y, pos.z };
	// Components are whole steps of 1/255, so 128 gives about 0.502, and alpha is always 1.
	Color color((p_rng() % 256) / 255.0f, (p_rng() % 256) / 255.0f, (p_rng() % 256) / 255.0f, 1);
	d["color"] = color;
	j["color"] = { color.r, color.g, color.b, color.a };

	// Pool arrays on one record in four: the engine keeps every pool array in
	// a table of 65536 blocks, which the document and its parsed copy share.
	Array ints;
	Array weights;
	nlohmann::json jints = nlohmann::json::array();
	nlohmann::json jweights = nlohmann::json::array();
	for (int i = 0; i < 8; i++) {
		int v = (int)(p_rng() % 100000);
		ints.push_back(v);
		jints.push_back(v);
		// A multiple of 1/8 from 0 to 124.875, which a float holds exactly, so the text of each
		// weight stays short.
		float w = (float)(p_rng() % 1000) / 8;
		weights.push_back(w);
		jweights.push_back(w);
	}
	// Wrapping ints in a Variant gives access to its conversion to a pool array, and the outer
	// Variant stores the result. By id modulo 4, 0 gets a pool array here and 2 gets one for the
	// weights, while 1 and 3 keep plain Arrays. The JSON side has the same numbers in every case.
	d["data"] = p_id % 4 == 0 ? Variant(Variant(ints).operator DVector<int>()) : Variant(ints);
	j["data"] = jints;
	d["weights"] = p_id % 4 == 2 ? Variant(Variant(weights).operator DVector<real_t>()) : Variant(weights);
	j["weights"] = jweights;

	Array tags;
	nlohmann::json jtags = nlohmann::json::array();
	for (int i = 0; i < 3; i++) {
		// The index stays below 4, so a tag is always one of the plain words and needs no
		// String::utf8.
		String tag = words[p_rng() % 4];
		tags.push_back(tag);
		jtags.push_back(tag.utf8().get_data());
	}
	Dictionary nested;
	Array list;
	list.push_back(1);
	list.push_back(2.5);
	list.push_back("x");
	nested["list"] = list;
	nested["tags"] = tags;
	d["nested"] = nested;
	// nlohmann::json turns a list into an object when every entry is a pair that starts with a
	// string, as here. The inner { 1, 2.5, "x" } does not fit that shape and becomes an array.
	j["nested"] = { { "list", { 1, 2.5, "x" } }, { "tags", jtags } };

	r_records.push_back(d);
	r_json.push_back(j);
}

// Builds the document on the first call and hands out the same one afterwards. Each row calls it
// before its timed loop, so the building time never enters a result, even when the library runs a
// function several times to settle on an iteration count.
const Document &document() {
	static Document doc = [] {
		Document d;
		// The fixed seed gives the same records in every run of the program.
		std::mt19937 rng(21);
		Array records;
		nlohmann::json json = nlohmann::json::array();
		// Records until the engine's text reaches the target size.
		size_t bytes = 0;
		for (int id = 0; bytes < TARGET_BYTES; id++) {
			add_record(rng, id, records, json);
			// True for ids 999, 1999 and so on. Measuring means writing out all records so far, so
			// doing it for each record would make the build time grow with the square of the
			// count. Until the first check bytes stays 0 and the loop goes on.
			if (id % 1000 == 999) {
				String text;
				VariantWriter::write_to_string(records, text);
				bytes = text.length();
			}
		}
		d.value = records;
		VariantWriter::write_to_string(records, d.text);
		d.json = json.dump();

		d.text_path = temp_path("text");
		d.json_path = temp_path("json");
		// The temporary stream closes at the end of the statement, so the file is complete before
		// any row opens it.
		std::ofstream(d.text_path, std::ios::binary) << d.text.utf8().get_data();
		std::ofstream(d.json_path, std::ios::binary) << d.json;
		return d;
	}();
	return doc;
}

// p_bytes is the size handled by one iteration. The cast keeps the product signed, like the
// iteration count.
void set_bytes(benchmark::State &state, size_t p_bytes) {
	state.SetBytesProcessed(state.iterations() * (int64_t)p_bytes);
}

/* Reading. */

void Parse_String_Engine(benchmark::State &state) {
	const Document &doc = document();
	for (auto _ : state) {
		// A new stream per iteration, because parsing reads it to its end.
		VariantParser::StreamString ss;
		ss.text = doc.text;
		Variant value;
		String message;
		int line = 0;
		Error err = VariantParser::parse(&ss, value, message, line, nullptr, VariantParser::ResourcePaths::project());
		// Marks the row as failed and ends the loop at its next check; the rest of this pass still
		// runs.
		if (err != OK)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(value);
	}
	set_bytes(state, doc.text.length());
}

void Parse_String_RapidJSON(benchmark::State &state) {
	const Document &doc = document();
	for (auto _ : state) {
		rapidjson::Document json;
		// Parse copies the strings and leaves its input alone. An in-place parse would write into
		// doc.json, which the other rows share.
		json.Parse(doc.json.c_str(), doc.json.size());
		if (json.HasParseError())
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc.json.size());
}

void Parse_String_Nlohmann(benchmark::State &state) {
	const Document &doc = document();
	for (auto _ : state) {
		// Throws on malformed text, so no error check follows as in the other two rows.
		nlohmann::json json = nlohmann::json::parse(doc.json);
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc.json.size());
}

void Parse_File_Engine(benchmark::State &state) {
	const Document &doc = document();
	String path = String::utf8(doc.text_path.c_str());
	for (auto _ : state) {
		// Opening and closing the file are part of the timed work in all three file rows.
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		VariantParser::StreamFile sf;
		sf.file = f;
		Variant value;
		String message;
		int line = 0;
		Error err = VariantParser::parse(&sf, value, message, line, nullptr, VariantParser::ResourcePaths::project());
		if (err != OK)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(value);
		// The stream holds only a bare pointer to the file, so f may be deleted only once parsing
		// is over.
		memdelete(f);
	}
	set_bytes(state, doc.text.length());
}

void Parse_File_RapidJSON(benchmark::State &state) {
	const Document &doc = document();
	// Static, so its 64 KiB stay off the stack and are reused. RapidJSON only borrows it, and it
	// must live as long as the stream.
	static char buffer[65536];
	for (auto _ : state) {
		FILE *f = fopen(doc.json_path.c_str(), "rb");
		rapidjson::FileReadStream is(f, buffer, sizeof(buffer));
		rapidjson::Document json;
		json.ParseStream(is);
		if (json.HasParseError())
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(json);
		fclose(f);
	}
	set_bytes(state, doc.json.size());
}

void Parse_File_Nlohmann(benchmark::State &state) {
	const Document &doc = document();
	for (auto _ : state) {
		std::ifstream in(doc.json_path, std::ios::binary);
		nlohmann::json json = nlohmann::json::parse(in);
		benchmark::DoNotOptimize(json);
	}
	set_bytes(state, doc.json.size());
}

/* Writing. */

void Write_String_Engine(benchmark::State &state) {
	const Document &doc = document();
	for (auto _ : state) {
		// Starts empty each time, so growing the text is part of the cost.
		String text;
		VariantWriter::write_to_string(doc.value, text);
		benchmark::DoNotOptimize(text.ptr());
	}
	set_bytes(state, doc.text.length());
}

void Write_String_RapidJSON(benchmark::State &state) {
	const Document &doc = document();
	rapidjson::Document json;
	// Parsed once, before the loop, so that only the writing is timed.
	json.Parse(doc.json.c_str(), doc.json.size());
	for (auto _ : state) {
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		json.Accept(writer);
		benchmark::DoNotOptimize(buffer.GetString());
	}
	// Based on the size of the shared JSON text, not of the output, whose reals RapidJSON may
	// print at a different length.
	set_bytes(state, doc.json.size());
}

void Write_String_Nlohmann(benchmark::State &state) {
	const Document &doc = document();
	nlohmann::json json = nlohmann::json::parse(doc.json);
	for (auto _ : state) {
		std::string text = json.dump();
		benchmark::DoNotOptimize(text.data());
	}
	set_bytes(state, doc.json.size());
}

// Receives the text piece by piece from VariantWriter::write, which passes on the file given as
// its third argument. Returning the file's error state tells the writer when a store has failed.
Error store_piece(void *p_file, const String &p_piece) {
	FileAccess *f = (FileAccess *)p_file;
	f->store_string(p_piece);
	return f->get_error();
}

void Write_File_Engine(benchmark::State &state) {
	const Document &doc = document();
	std::string out = temp_path("out");
	String path = String::utf8(out.c_str());
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::WRITE);
		VariantWriter::write(doc.value, store_piece, f, nullptr, nullptr);
		// Deleted inside the loop, so that finishing the file counts as part of writing it.
		memdelete(f);
	}
	// The three file writing rows use the same path, so each removes its output before the next
	// begins.
	unlink(out.c_str());
	set_bytes(state, doc.text.length());
}

void Write_File_RapidJSON(benchmark::State &state) {
	const Document &doc = document();
	rapidjson::Document json;
	json.Parse(doc.json.c_str(), doc.json.size());
	std::string out = temp_path("out");
	static char buffer[65536];
	for (auto _ : state) {
		FILE *f = fopen(out.c_str(), "wb");
		rapidjson::FileWriteStream os(f, buffer, sizeof(buffer));
		rapidjson::Writer<rapidjson::FileWriteStream> writer(os);
		// When the root value is complete, the writer flushes the stream, which moves what is left
		// in buffer to f. This has to happen before fclose.
		json.Accept(writer);
		fclose(f);
	}
	unlink(out.c_str());
	set_bytes(state, doc.json.size());
}

void Write_File_Nlohmann(benchmark::State &state) {
	const Document &doc = document();
	nlohmann::json json = nlohmann::json::parse(doc.json);
	std::string out = temp_path("out");
	for (auto _ : state) {
		// Declared inside the loop so that its destructor flushes and closes the file within the
		// timed pass.
		std::ofstream os(out, std::ios::binary);
		os << json;
	}
	unlink(out.c_str());
	set_bytes(state, doc.json.size());
}

} // namespace

// One iteration handles the whole document, so the times are shown in milliseconds.
BENCHMARK(Parse_String_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_String_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_String_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_File_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_File_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_File_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_String_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_String_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_String_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_File_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_File_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(Write_File_Nlohmann)->Unit(benchmark::kMillisecond);
