// Translations beside std::unordered_map<std::string, std::string>: 10^6
// TranslationServer::translate calls (one per benchmark iteration) with five
// translations of 5 000 messages loaded (the current locale's, another
// variant of its language and three other languages), against one lookup in
// a map of the same 5 000 messages; and PHashTranslation::get_message over a
// packed catalogue of 50 000 messages, against the same lookup in a map of
// 50 000, the found text copied out as the packed form decodes its text.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/compressed_translation.h"
#include "core/translation.h"

namespace {

std::string source_text(int p_i) {
	return "Message number " + std::to_string(p_i) + " of the catalogue";
}

std::string translated_text(int p_i, const char *p_locale) {
	return std::string("Nachricht ") + p_locale + " " + std::to_string(p_i * 7919 % 100003) + " des Katalogs";
}

struct ServerSet {
	TranslationServer *server = nullptr;
	std::vector<StringName> messages;
	std::unordered_map<std::string, std::string> peer;
	std::vector<std::string> peer_keys;
};

ServerSet &server_set() {
	static ServerSet s;
	if (s.server)
		return s;
	const int count = 5000;
	s.server = memnew(TranslationServer);
	s.server->set_locale("de");
	for (const char *locale : { "fr", "de_AT", "es", "de", "it" }) {
		Ref<Translation> t = memnew(Translation);
		t->set_locale(locale);
		for (int i = 0; i < count; i++)
			t->add_message(String::utf8(source_text(i).c_str()), String::utf8(translated_text(i, locale).c_str()));
		s.server->add_translation(t);
	}
	for (int i = 0; i < count; i++) {
		s.messages.push_back(StringName(String::utf8(source_text(i).c_str())));
		s.peer[source_text(i)] = translated_text(i, "de");
		s.peer_keys.push_back(source_text(i));
	}
	return s;
}

void BM_Translate_Engine(benchmark::State &state) {
	ServerSet &s = server_set();
	size_t i = 0;
	for (auto _ : state) {
		StringName answer = s.server->translate(s.messages[i]);
		benchmark::DoNotOptimize(answer);
		if (++i == s.messages.size())
			i = 0;
	}
}
BENCHMARK(BM_Translate_Engine)->Iterations(1000000);

void BM_Translate_UnorderedMap(benchmark::State &state) {
	ServerSet &s = server_set();
	size_t i = 0;
	for (auto _ : state) {
		auto it = s.peer.find(s.peer_keys[i]);
		benchmark::DoNotOptimize(it);
		if (++i == s.peer_keys.size())
			i = 0;
	}
}
BENCHMARK(BM_Translate_UnorderedMap)->Iterations(1000000);

/* A packed catalogue, built here as any producer of the form must: one slot
 * per message, each bucket with a seed under which its key hashes differ;
 * texts stored as plain UTF-8. */
struct PackedSet {
	Ref<PHashTranslation> packed;
	std::vector<StringName> messages;
	std::unordered_map<std::string, std::string> peer;
	std::vector<std::string> peer_keys;
};

uint32_t text_hash(uint32_t p_seed, const std::string &p_text) {
	return PHashTranslation::hash(p_seed, (const uint8_t *)p_text.data(), (int)p_text.size());
}

PackedSet &packed_set() {
	static PackedSet s;
	if (s.packed.is_valid())
		return s;
	const int count = 50000;
	const uint32_t slots = count;
	std::vector<std::vector<int>> buckets(slots);
	for (int i = 0; i < count; i++)
		buckets[text_hash(0, source_text(i)) % slots].push_back(i);
	DVector<int> hash_table, bucket_table;
	DVector<uint8_t> strings;
	for (const std::vector<int> &b : buckets) {
		if (b.empty()) {
			hash_table.push_back(-1);
			continue;
		}
		uint32_t seed = 0;
		while (true) {
			std::vector<uint32_t> keys;
			for (int m : b)
				keys.push_back(text_hash(seed, source_text(m)));
			bool distinct = true;
			for (size_t a = 0; a < keys.size() && distinct; a++)
				for (size_t c = a + 1; c < keys.size(); c++)
					distinct = distinct && keys[a] != keys[c];
			if (distinct)
				break;
			seed++;
		}
		hash_table.push_back(bucket_table.size());
		bucket_table.push_back((int)b.size());
		bucket_table.push_back((int)seed);
		for (int m : b) {
			std::string text = translated_text(m, "xx");
			bucket_table.push_back((int)text_hash(seed, source_text(m)));
			bucket_table.push_back(strings.size());
			bucket_table.push_back((int)text.size());
			bucket_table.push_back((int)text.size());
			for (char c : text)
				strings.push_back((uint8_t)c);
		}
	}
	s.packed = Ref<PHashTranslation>(memnew(PHashTranslation));
	s.packed->set("hash_table", hash_table);
	s.packed->set("bucket_table", bucket_table);
	s.packed->set("strings", strings);
	for (int i = 0; i < count; i++) {
		s.messages.push_back(StringName(String::utf8(source_text(i).c_str())));
		s.peer[source_text(i)] = translated_text(i, "xx");
		s.peer_keys.push_back(source_text(i));
	}
	return s;
}

void BM_PHashGetMessage_Engine(benchmark::State &state) {
	PackedSet &s = packed_set();
	size_t i = 0;
	for (auto _ : state) {
		StringName answer = s.packed->get_message(s.messages[i]);
		benchmark::DoNotOptimize(answer);
		if (++i == s.messages.size())
			i = 0;
	}
}
BENCHMARK(BM_PHashGetMessage_Engine)->Iterations(1000000);

void BM_PHashGetMessage_UnorderedMap(benchmark::State &state) {
	PackedSet &s = packed_set();
	size_t i = 0;
	for (auto _ : state) {
		auto it = s.peer.find(s.peer_keys[i]);
		std::string answer = it->second;
		benchmark::DoNotOptimize(answer);
		if (++i == s.peer_keys.size())
			i = 0;
	}
}
BENCHMARK(BM_PHashGetMessage_UnorderedMap)->Iterations(1000000);

} // namespace
