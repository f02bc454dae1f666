// PackedDataContainer against an independent Python packer written from the
// layout: the same bytes for random nested values, and Python-made hostile
// buffers read without reading outside them (ASan watches every read).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/packed_data_container.h"
#include "tests/core/io/json_helpers.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

// Compares the container with a Python script in both directions. One test packs 300 random
// Variants while describing the same values as tagged JSON, one per line, then has the script pack
// that text and compares the results as hex. The other has the script write 400 buffers as hex
// lines, sets each as the "__data__" property and drives size, getvar and iteration over it.
// Temporary files carry the data, and line order alone pairs a value with its result, so one value
// must never spread over two lines.
std::string peer_script() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string dir = env && *env ? env : ".";
	return dir + "/tests/core/packed_data_container_peer.py";
}

// Two digits make one byte, so "0aff" gives 10 and 255. A lone last digit is dropped, and an empty
// line gives an empty buffer.
std::vector<uint8_t> unhex(const std::string &p_hex) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2)
		out.push_back((uint8_t)std::stoi(p_hex.substr(i, 2), nullptr, 16));
	return out;
}

/* A random nested value, built as a Variant and described as tagged JSON. */
Variant random_value(std::mt19937 &rng, int p_depth, std::string &r_json) {
	// The two tables are read with one index and must stay parallel: the fifth text is raw UTF-8
	// for the Variant and an escape for the JSON.
	static const char *texts[] = { "a", "b", "name", "", "caf\xc3\xa9", "longer text" };
	static const char *texts_json[] = { "a", "b", "name", "", "caf\\u00e9", "longer text" };
	// At depth 4 only the four scalar kinds remain, which ends the recursion.
	int kind = rng() % (p_depth < 4 ? 7 : 4);
	switch (kind) {
		case 0: {
			int v = (int)rng();
			r_json += "{\"t\":\"int\",\"v\":" + std::to_string(v) + "}";
			return v;
		}
		case 1: {
			int t = rng() % 6;
			r_json += std::string("{\"t\":\"str\",\"v\":\"") + texts_json[t] + "\"}";
			return String::utf8(texts[t]);
		}
		case 2: {
			bool b = rng() % 2;
			r_json += std::string("{\"t\":\"bool\",\"v\":") + (b ? "true" : "false") + "}";
			return b;
		}
		case 3:
			r_json += "{\"t\":\"nil\"}";
			return Variant();
		case 4:
		case 5: {
			Array a;
			int n = rng() % 5;
			r_json += "{\"t\":\"list\",\"v\":[";
			for (int i = 0; i < n; i++) {
				if (i)
					r_json += ",";
				a.push_back(random_value(rng, p_depth + 1, r_json));
			}
			r_json += "]}";
			return a;
		}
		default: {
			Dictionary d;
			std::set<uint32_t> hashes;
			int n = rng() % 5;
			r_json += "{\"t\":\"dict\",\"v\":[";
			bool first = true;
			for (int i = 0; i < n; i++) {
				std::string key = "k" + std::to_string(rng() % 1000);
				String k = key.c_str();
				// A repeated key has a repeated hash and is dropped too; it would stand twice in
				// the JSON but once in the dictionary. Skipping before the comma keeps the JSON
				// well formed.
				if (!hashes.insert(k.hash()).second)
					continue; // the order within a run of equal hashes is free
				if (!first)
					r_json += ",";
				first = false;
				r_json += "[{\"t\":\"str\",\"v\":\"" + key + "\"},";
				d[k] = random_value(rng, p_depth + 1, r_json);
				r_json += "]";
			}
			r_json += "]}";
			return d;
		}
	}
}

std::vector<std::string> lines_of(const std::string &p_path) {
	std::ifstream in(p_path);
	std::vector<std::string> out;
	std::string line;
	while (std::getline(in, line))
		out.push_back(line);
	return out;
}

} // namespace

TEST(PackedDataContainerPeer, SameBytesAsThePythonPacker) {
	// The fixed seed gives the same values on each run, so a reported index can be found again.
	std::mt19937 rng(141);
	std::string json;
	std::vector<std::vector<uint8_t>> ours;
	for (int i = 0; i < 300; i++) {
		Variant v = random_value(rng, 0, json);
		json += "\n";
		Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
		ASSERT_EQ(pdc->pack(v), OK);
		DVector<uint8_t> data = pdc->get("__data__");
		DVector<uint8_t>::Read r = data.read();
		ours.push_back(std::vector<uint8_t>(r.ptr(), r.ptr() + data.size()));
	}
	json_test::TempFile values(json);
	json_test::TempFile packed("");
	std::string out;
	ASSERT_EQ(json_test::run({ "python3", peer_script(), "pack", values.path, packed.path }, out), 0) << out;
	std::vector<std::string> theirs = lines_of(packed.path);
	ASSERT_EQ(theirs.size(), ours.size());
	for (size_t i = 0; i < ours.size(); i++)
		EXPECT_EQ(hex_of(ours[i]), theirs[i]) << "value " << i;
}

TEST(PackedDataContainerPeer, HostileBuffersFromPython) {
	json_test::TempFile buffers("");
	std::string out;
	ASSERT_EQ(json_test::run({ "python3", peer_script(), "hostile", "7", "400", buffers.path }, out), 0) << out;
	std::vector<std::string> lines = lines_of(buffers.path);
	ASSERT_EQ(lines.size(), 400u);
	ReportCapture reports;
	for (const std::string &line : lines) {
		std::vector<uint8_t> bytes = unhex(line);
		// Exactly the bytes, so that ASan sees any read past them.
		DVector<uint8_t> data;
		data.resize(bytes.size());
		// An empty vector may have a null data(), which memcpy must not be given even for zero
		// bytes.
		if (!bytes.empty()) {
			DVector<uint8_t>::Write w = data.write();
			memcpy(w.ptr(), bytes.data(), bytes.size());
		}
		Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
		pdc->set("__data__", data);
		int size = pdc->size();
		bool valid;
		for (int i = -1; i < 6; i++)
			pdc->getvar(i, &valid);
		pdc->getvar("a", &valid);
		Variant self = pdc;
		Variant iter;
		if (self.iter_init(iter, valid)) {
			int steps = 0;
			do {
				Variant item = self.iter_get(iter, valid);
				// A nested container comes out as an object, so the reads go one level into it as
				// well.
				if (Object *obj = item) {
					obj->call("size");
					obj->getvar(0, &valid);
				}
			} while (self.iter_next(iter, valid) && ++steps < 64);
			// Iteration that starts must agree with a positive size. The step count above stops
			// the loop after 64 items, whatever length a buffer claims.
			EXPECT_GT(size, 0);
		}
	}
}
