// The binary value encoding beside msgpack-cxx on the same data: an RPC-sized
// argument list (an int, a real, a short text, a Vector3 and a small array),
// a 1,000-entry dictionary of texts to ints (on msgpack's side from a vector
// and, like for like, from a std::unordered_map), and a 1 MiB byte array. Encoding
// is the engine's two passes (measure, then write into a buffer kept between
// rounds) against msgpack's packer into a cleared sbuffer; "write only" is the
// second pass alone, "encode once" the one walk into a kept buffer. Decoding builds the engine's values against msgpack's
// unpack into a fresh object tree. Then PacketPeerStream framing over an
// in-memory stream against writing and reading the same frames by hand.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"

namespace {

/* The three data sets, built once for both sides. */
struct Data {
	Variant rpc;
	Variant dictionary;
	Variant raw;

	Data() {
		Array args;
		args.push_back(42);
		args.push_back(3.25);
		args.push_back("move_to");
		args.push_back(Vector3(1.5f, -2.0f, 8.25f));
		Array small;
		small.push_back(1);
		small.push_back(2);
		small.push_back(3);
		args.push_back(small);
		rpc = args;

		Dictionary d;
		for (int i = 0; i < 1000; i++)
			d[String("key_") + itos(i)] = i;
		dictionary = d;

		DVector<uint8_t> bytes;
		bytes.resize(1 << 20);
		{
			DVector<uint8_t>::Write w = bytes.write();
			for (int i = 0; i < (1 << 20); i++)
				w[i] = (uint8_t)(i * 131 + 7);
		}
		raw = bytes;
	}
};

const Data &data() {
	static Data d;
	return d;
}

/* msgpack's side of the same three sets. The argument list is packed from a
 * tuple built once, as the engine encodes an Array built once: packed from
 * literals, the compiler would pick each value's form at compile time. */
using RpcArgs = std::tuple<int, float, std::string, std::array<float, 3>, std::vector<int>>;

const RpcArgs &peer_rpc() {
	static RpcArgs args(42, 3.25f, "move_to", { { 1.5f, -2.0f, 8.25f } }, { 1, 2, 3 });
	return args;
}

void pack_rpc(msgpack::packer<msgpack::sbuffer> &p_pk) {
	p_pk.pack(peer_rpc());
}

const std::vector<std::string> &peer_keys() {
	static std::vector<std::string> keys = [] {
		std::vector<std::string> k;
		for (int i = 0; i < 1000; i++)
			k.push_back("key_" + std::to_string(i));
		return k;
	}();
	return keys;
}

void pack_dictionary(msgpack::packer<msgpack::sbuffer> &p_pk) {
	const std::vector<std::string> &keys = peer_keys();
	p_pk.pack_map((uint32_t)keys.size());
	for (size_t i = 0; i < keys.size(); i++) {
		p_pk.pack(keys[i]);
		p_pk.pack((int)i);
	}
}

/* The same entries in a hash table, walked as the engine walks its own: the
 * like-for-like peer of the engine's dictionary (the vector above is laid out
 * in one run, which no hash table is). */
const std::unordered_map<std::string, int> &peer_map() {
	static std::unordered_map<std::string, int> map = [] {
		std::unordered_map<std::string, int> m;
		for (int i = 0; i < 1000; i++)
			m["key_" + std::to_string(i)] = i;
		return m;
	}();
	return map;
}

void pack_map(msgpack::packer<msgpack::sbuffer> &p_pk) {
	const std::unordered_map<std::string, int> &map = peer_map();
	p_pk.pack_map((uint32_t)map.size());
	for (const auto &entry : map) {
		p_pk.pack(entry.first);
		p_pk.pack(entry.second);
	}
}

const std::vector<char> &peer_raw() {
	static std::vector<char> raw = [] {
		std::vector<char> r(1 << 20);
		for (int i = 0; i < (1 << 20); i++)
			r[i] = (char)(i * 131 + 7);
		return r;
	}();
	return raw;
}

void pack_raw(msgpack::packer<msgpack::sbuffer> &p_pk) {
	const std::vector<char> &raw = peer_raw();
	p_pk.pack_bin((uint32_t)raw.size());
	p_pk.pack_bin_body(raw.data(), (uint32_t)raw.size());
}

const Variant &engine_value(int p_set) {
	return p_set == 0 ? data().rpc : p_set == 1 ? data().dictionary
	                                            : data().raw;
}

// 3: the dictionary's entries from a std::unordered_map (encoding only).
void (*const peer_packers[4])(msgpack::packer<msgpack::sbuffer> &) = { pack_rpc, pack_dictionary, pack_raw, pack_map };

void Engine_Encode(benchmark::State &state) {
	const Variant &value = engine_value(state.range(0));
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		int len = 0;
		encode_variant(value, nullptr, len);
		if ((int)buffer.size() < len)
			buffer.resize(len);
		encode_variant(value, buffer.data(), len);
		benchmark::DoNotOptimize(buffer.data());
	}
	int len = 0;
	encode_variant(value, nullptr, len);
	state.SetBytesProcessed(state.iterations() * len);
}

void Engine_WriteOnly(benchmark::State &state) {
	const Variant &value = engine_value(state.range(0));
	int len = 0;
	encode_variant(value, nullptr, len);
	std::vector<uint8_t> buffer(len);
	for (auto _ : state) {
		encode_variant(value, buffer.data(), len);
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * len);
}

/* One walk into a buffer kept from round to round, grown and written again
 * only when short (as PacketPeer::put_var does): msgpack's sbuffer use. */
void Engine_EncodeOnce(benchmark::State &state) {
	const Variant &value = engine_value(state.range(0));
	std::vector<uint8_t> buffer;
	int len = 0;
	for (auto _ : state) {
		encode_variant_bounded(value, buffer.data(), (int)buffer.size(), len);
		if ((int)buffer.size() < len) {
			buffer.resize(len);
			encode_variant_bounded(value, buffer.data(), len, len);
		}
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * len);
}

void Msgpack_Encode(benchmark::State &state) {
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> pk(&buffer);
	auto pack = peer_packers[state.range(0)];
	for (auto _ : state) {
		buffer.clear();
		pack(pk);
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * buffer.size());
}

void Engine_Decode(benchmark::State &state) {
	const Variant &value = engine_value(state.range(0));
	int len = 0;
	encode_variant(value, nullptr, len);
	std::vector<uint8_t> buffer(len);
	encode_variant(value, buffer.data(), len);
	for (auto _ : state) {
		Variant out;
		decode_variant(out, buffer.data(), len);
		benchmark::DoNotOptimize(out);
	}
	state.SetBytesProcessed(state.iterations() * len);
}

void Msgpack_Decode(benchmark::State &state) {
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> pk(&buffer);
	peer_packers[state.range(0)](pk);
	for (auto _ : state) {
		msgpack::object_handle oh = msgpack::unpack(buffer.data(), buffer.size());
		benchmark::DoNotOptimize(oh.get());
	}
	state.SetBytesProcessed(state.iterations() * buffer.size());
}

/* The dictionary unpacked and then taken into a std::unordered_map of owned
 * texts: the peer that does the decoder's whole work (every key copied out
 * and hashed into a table the caller keeps), where msgpack::unpack alone
 * leaves the entries in its zone, neither hashed nor owned. */
void Msgpack_DecodeToMap(benchmark::State &state) {
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> pk(&buffer);
	pack_dictionary(pk);
	for (auto _ : state) {
		msgpack::object_handle oh = msgpack::unpack(buffer.data(), buffer.size());
		std::unordered_map<std::string, int> map = oh.get().as<std::unordered_map<std::string, int>>();
		benchmark::DoNotOptimize(map);
	}
	state.SetBytesProcessed(state.iterations() * buffer.size());
}

/* The argument list unpacked and then taken into the tuple of owned values:
 * the peer of the decoder's whole work (the text and the small array owned
 * by the result), where msgpack::unpack alone leaves them in its zone. */
void Msgpack_DecodeToValues(benchmark::State &state) {
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> pk(&buffer);
	pack_rpc(pk);
	for (auto _ : state) {
		msgpack::object_handle oh = msgpack::unpack(buffer.data(), buffer.size());
		RpcArgs args = oh.get().as<RpcArgs>();
		benchmark::DoNotOptimize(args);
	}
	state.SetBytesProcessed(state.iterations() * buffer.size());
}

/* One direction of an in-memory connection. */
struct Channel {
	std::vector<uint8_t> bytes;
	size_t read_pos = 0;
};

/* One end of an in-memory connection: writes go to the other end's reads. */
class PipeEnd : public StreamPeer {
public:
	Channel *in = nullptr;
	Channel *out = nullptr;

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		if (out->read_pos == out->bytes.size()) {
			out->bytes.clear();
			out->read_pos = 0;
		}
		out->bytes.insert(out->bytes.end(), p_data, p_data + p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		size_t n = MIN((size_t)p_bytes, in->bytes.size() - in->read_pos);
		memcpy(p_buffer, in->bytes.data() + in->read_pos, n);
		in->read_pos += n;
		r_received = (int)n;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int received;
		get_partial_data(p_buffer, p_bytes, received);
		return received == p_bytes ? OK : ERR_UNAVAILABLE;
	}
	int get_available_bytes() const override { return (int)(in->bytes.size() - in->read_pos); }
};

/* Both ends of one connection. */
struct Pipe {
	Channel a_to_b, b_to_a;
	Ref<PipeEnd> a, b;
	Pipe() {
		a = Ref<PipeEnd>(memnew(PipeEnd));
		b = Ref<PipeEnd>(memnew(PipeEnd));
		a->out = b->in = &a_to_b;
		b->out = a->in = &b_to_a;
	}
};

const int FRAMES_PER_ROUND = 16;

/* 16 frames of range(0) bytes each way: sent, then counted and taken. */
void Engine_PacketStream(benchmark::State &state) {
	int size = (int)state.range(0);
	Pipe pipe;
	Ref<PacketPeerStream> sender, receiver;
	sender.instance();
	receiver.instance();
	sender->set_stream_peer(pipe.a);
	receiver->set_stream_peer(pipe.b);
	std::vector<uint8_t> payload(size, 0x5a);
	for (auto _ : state) {
		for (int i = 0; i < FRAMES_PER_ROUND; i++)
			sender->put_packet(payload.data(), size);
		int taken = 0;
		while (receiver->get_available_packet_count() > 0) {
			const uint8_t *buf;
			int len;
			receiver->get_packet(&buf, len);
			benchmark::DoNotOptimize(buf);
			taken++;
		}
		if (taken != FRAMES_PER_ROUND)
			state.SkipWithError("frames lost");
	}
	state.SetBytesProcessed(state.iterations() * FRAMES_PER_ROUND * (size + 4));
}

/* The same frames written and read by hand over the same stream. */
void Raw_PacketStream(benchmark::State &state) {
	int size = (int)state.range(0);
	Pipe pipe;
	std::vector<uint8_t> frame(size + 4, 0x5a);
	encode_uint32((uint32_t)size, frame.data());
	std::vector<uint8_t> in(size);
	for (auto _ : state) {
		for (int i = 0; i < FRAMES_PER_ROUND; i++)
			pipe.a->put_data(frame.data(), size + 4);
		int taken = 0;
		uint8_t header[4];
		int got;
		while (pipe.b->get_available_bytes() >= 4) {
			pipe.b->get_partial_data(header, 4, got);
			uint32_t len = decode_uint32(header);
			pipe.b->get_partial_data(in.data(), (int)len, got);
			benchmark::DoNotOptimize(in.data());
			taken++;
		}
		if (taken != FRAMES_PER_ROUND)
			state.SkipWithError("frames lost");
	}
	state.SetBytesProcessed(state.iterations() * FRAMES_PER_ROUND * (size + 4));
}

} // namespace

// 0: RPC arguments, 1: dictionary of 1,000 entries, 2: 1 MiB byte array.
BENCHMARK(Engine_Encode)->DenseRange(0, 2);
BENCHMARK(Engine_WriteOnly)->DenseRange(0, 2);
BENCHMARK(Engine_EncodeOnce)->DenseRange(0, 2);
BENCHMARK(Msgpack_Encode)->DenseRange(0, 3);
BENCHMARK(Engine_Decode)->DenseRange(0, 2);
BENCHMARK(Msgpack_Decode)->DenseRange(0, 2);
BENCHMARK(Msgpack_DecodeToMap);
BENCHMARK(Msgpack_DecodeToValues);
BENCHMARK(Engine_PacketStream)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(Raw_PacketStream)->Arg(64)->Arg(1024)->Arg(16384);
