// Datagram compression: every mode on both ends carries packets unchanged,
// mismatched ends drop what they cannot read and stay alive, the compressor
// callbacks keep to ENet's limits, and a datagram that would decompress past
// the limit (from a raw client's own compressor) is dropped by ENet.
#include <zlib.h>

#include "tests/modules/enet/enet_helpers.h"

namespace {

typedef NetworkedMultiplayerPeer NMP;
typedef NetworkedMultiplayerENet ENet;

/* Compressible but not trivial: a repeated text with a counter. */
std::string compressible(int p_serial, size_t p_size = 1000) {
	std::string s;
	while (s.size() < p_size)
		s += "position " + std::to_string(p_serial) + " velocity 0.25 0.5; ";
	s.resize(p_size);
	return s;
}

TEST(EnetCompression, EveryModeOnBothEndsCarriesPacketsUnchanged) {
	const ENet::CompressionMode modes[] = { ENet::COMPRESS_NONE, ENet::COMPRESS_RANGE_CODER, ENet::COMPRESS_FASTLZ, ENet::COMPRESS_ZLIB };
	for (ENet::CompressionMode mode : modes) {
		SCOPED_TRACE(mode);
		Game game;
		ASSERT_TRUE(game.start(2, mode));
		EXPECT_EQ(game.server->get_compression_mode(), mode);
		std::vector<std::string> sent;
		for (int i = 0; i < 20; i++) {
			sent.push_back(compressible(i, i == 19 ? 5000 : 40 + 50 * i));
			ASSERT_EQ(send_text(game.clients[0], 0, sent.back(), i % 2 ? NMP::TRANSFER_MODE_RELIABLE : NMP::TRANSFER_MODE_UNRELIABLE_ORDERED), OK);
		}
		ASSERT_EQ(send_text(game.clients[0], 0, "end"), OK);
		std::vector<Received> on_b, on_s;
		ASSERT_TRUE(pump(game.all(), {}, [&]() {
			for (const Received &r : drain(game.clients[1]))
				on_b.push_back(r);
			for (const Received &r : drain(game.server))
				on_s.push_back(r);
			return !on_b.empty() && on_b.back().bytes == "end" && !on_s.empty() && on_s.back().bytes == "end";
		}));
		// Loopback loses nothing; the reliable ones must be there in any case.
		for (const std::vector<Received> *got : { &on_b, &on_s }) {
			size_t next = 0;
			for (size_t k = 0; k + 1 < got->size(); k++) {
				while (next < sent.size() && sent[next] != (*got)[k].bytes)
					next++;
				EXPECT_LT(next, sent.size()) << "a packet arrived changed";
			}
			EXPECT_GE(got->size(), 11u);
		}
	}
}

/* Each end compresses with its own setting. A datagram one end compressed
 * and the other cannot read is dropped; nothing arrives changed, neither end
 * fails, and each can start a matching game afterwards. */
TEST(EnetCompression, MismatchedEndsDropWhatTheyCannotRead) {
	struct Row {
		ENet::CompressionMode server, client;
	} rows[] = {
		{ ENet::COMPRESS_FASTLZ, ENet::COMPRESS_NONE },
		{ ENet::COMPRESS_NONE, ENet::COMPRESS_ZLIB },
		{ ENet::COMPRESS_ZLIB, ENet::COMPRESS_FASTLZ },
		{ ENet::COMPRESS_RANGE_CODER, ENet::COMPRESS_ZLIB },
		{ ENet::COMPRESS_FASTLZ, ENet::COMPRESS_RANGE_CODER },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.server) + " " + std::to_string(row.client));
		ReportCapture reports; // the decoders report what does not decompress
		Ref<ENet> server = memnew(ENet), client = memnew(ENet);
		server->set_bind_ip(loopback());
		server->set_compression_mode(row.server);
		client->set_compression_mode(row.client);
		ASSERT_EQ(server->create_server(0), OK);
		ASSERT_EQ(client->create_client(loopback(), server_port(server)), OK);
		std::vector<std::string> sent_by_server, sent_by_client;
		std::vector<Received> on_s, on_c;
		pump(
		        { server.ptr(), client.ptr() }, {}, [&]() {
			        if (client->get_connection_status() == NMP::CONNECTION_CONNECTED && sent_by_client.size() < 20) {
				        sent_by_client.push_back(compressible((int)sent_by_client.size()));
				        send_text(client, 1, sent_by_client.back(), NMP::TRANSFER_MODE_UNRELIABLE);
			        }
			        if (server->get_available_packet_count() || client->get_available_packet_count()) {
				        for (const Received &r : drain(server))
					        on_s.push_back(r);
				        for (const Received &r : drain(client))
					        on_c.push_back(r);
			        }
			        if (sent_by_server.size() < 20 && client->get_connection_status() == NMP::CONNECTION_CONNECTED) {
				        int id = client->get_unique_id();
				        server->set_target_peer(id);
				        sent_by_server.push_back(compressible(100 + (int)sent_by_server.size()));
				        server->set_transfer_mode(NMP::TRANSFER_MODE_UNRELIABLE);
				        server->put_packet((const uint8_t *)sent_by_server.back().data(), (int)sent_by_server.back().size());
			        }
			        return false;
		        },
		        600);
		for (const Received &r : on_s)
			EXPECT_NE(std::find(sent_by_client.begin(), sent_by_client.end(), r.bytes), sent_by_client.end()) << "changed on the way";
		for (const Received &r : on_c)
			EXPECT_NE(std::find(sent_by_server.begin(), sent_by_server.end(), r.bytes), sent_by_server.end()) << "changed on the way";
		// What the server compressed does not reach a client that reads differently, and back.
		if (row.server != ENet::COMPRESS_NONE) {
			EXPECT_TRUE(on_c.empty());
		}
		if (row.client != ENet::COMPRESS_NONE) {
			EXPECT_TRUE(on_s.empty());
		}
		server->close_connection();
		client->close_connection();
		// Both still work.
		client->set_compression_mode(row.server);
		ASSERT_EQ(server->create_server(0), OK);
		ASSERT_EQ(client->create_client(loopback(), server_port(server)), OK);
		EXPECT_TRUE(pump({ server.ptr(), client.ptr() }, {}, [&]() { return client->get_connection_status() == NMP::CONNECTION_CONNECTED; }));
	}
}

/* The callbacks against ENet's limits, through the seam: guard bytes after
 * the limit stay untouched, and a result that would not fit answers 0. */
TEST(EnetCompression, CallbacksKeepToTheOutputLimit) {
	Ref<ENet> peer = memnew(ENet);
	const ENet::CompressionMode modes[] = { ENet::COMPRESS_FASTLZ, ENet::COMPRESS_ZLIB };
	for (ENet::CompressionMode mode : modes) {
		SCOPED_TRACE(mode);
		peer->set_compression_mode(mode);
		std::string text = compressible(7, 1200);
		// Given in three pieces, as ENet gives a datagram.
		ENetBuffer pieces[3] = { { (void *)text.data(), 100 }, { (void *)(text.data() + 100), 900 }, { (void *)(text.data() + 1000), 200 } };
		std::vector<uint8_t> packed(2000, 0xAB);
		size_t n = NetworkedMultiplayerENetSeam::compress(peer.ptr(), pieces, 3, text.size(), packed.data(), 1000);
		ASSERT_GT(n, 0u);
		ASSERT_LT(n, 1000u);
		EXPECT_EQ(packed[n + 500], 0xAB);
		// An output limit below the compressed size: ENet sends it as it is.
		EXPECT_EQ(NetworkedMultiplayerENetSeam::compress(peer.ptr(), pieces, 3, text.size(), packed.data(), n - 1), 0u);

		struct Case {
			size_t limit;
			size_t expected;
		} cases[] = { { text.size(), text.size() }, { text.size() + 100, text.size() }, { text.size() - 1, 0 }, { 10, 0 }, { 0, 0 } };
		for (const Case &c : cases) {
			SCOPED_TRACE(c.limit);
			ReportCapture reports;
			std::vector<uint8_t> out(c.limit + 64, 0xCD);
			size_t got = NetworkedMultiplayerENetSeam::decompress(peer.ptr(), packed.data(), n, out.data(), c.limit);
			EXPECT_EQ(got, c.expected);
			for (size_t k = c.limit; k < out.size(); k++)
				ASSERT_EQ(out[k], 0xCD) << "written past the limit at " << k;
			if (got) {
				EXPECT_EQ(std::string((const char *)out.data(), got), text);
			}
		}
		// Garbage does not decompress.
		uint8_t junk[64];
		for (int k = 0; k < 64; k++)
			junk[k] = (uint8_t)(k * 37 + 11);
		std::vector<uint8_t> big(4096);
		ReportCapture reports;
		EXPECT_EQ(NetworkedMultiplayerENetSeam::decompress(peer.ptr(), junk, sizeof(junk), big.data(), big.size()), 0u);
		if (mode != ENet::COMPRESS_FASTLZ)
			continue;
		// A short input: FastLZ's block holds 16 bytes, more than a limit of 5.
		ENetBuffer tiny = { (void *)"abc", 3 };
		uint8_t small[128];
		size_t m = NetworkedMultiplayerENetSeam::compress(peer.ptr(), &tiny, 1, 3, small, sizeof(small));
		ASSERT_GT(m, 0u);
		uint8_t out[8];
		memset(out, 0xEE, sizeof(out));
		EXPECT_EQ(NetworkedMultiplayerENetSeam::decompress(peer.ptr(), small, m, out, 5), 0u);
		for (int k = 0; k < 8; k++)
			EXPECT_EQ(out[k], 0xEE);
	}
	// Without a compressing mode the callbacks refuse.
	peer->set_compression_mode(ENet::COMPRESS_NONE);
	ENetBuffer piece = { (void *)"abcdefghijklmnopqrstuvwxyz", 26 };
	uint8_t out[128];
	ReportCapture reports;
	EXPECT_EQ(NetworkedMultiplayerENetSeam::compress(peer.ptr(), &piece, 1, 26, out, sizeof(out)), 0u);
	EXPECT_EQ(NetworkedMultiplayerENetSeam::decompress(peer.ptr(), out, 10, out, sizeof(out)), 0u);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: 0" }));
}

/* A raw client whose own zlib compressor replaces one datagram by a stream
 * that inflates to 64 KiB, beyond any datagram: the server's decompressor
 * answers 0, ENet drops the datagram, and later packets arrive. */
struct Bomber {
	bool armed = false;
	int fired = 0;

	static size_t compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
		Bomber *self = (Bomber *)context;
		std::vector<uint8_t> in;
		for (size_t i = 0; i < inBufferCount; i++)
			in.insert(in.end(), (const uint8_t *)inBuffers[i].data, (const uint8_t *)inBuffers[i].data + inBuffers[i].dataLength);
		in.resize(inLimit);
		if (self->armed) {
			self->armed = false;
			self->fired++;
			in.assign(65536, 0);
		}
		uLongf len = compressBound(in.size());
		std::vector<uint8_t> out(len);
		if (::compress(out.data(), &len, in.data(), in.size()) != Z_OK || len > outLimit)
			return 0;
		memcpy(outData, out.data(), len);
		return len;
	}
	static size_t decompress(void *, const enet_uint8 *inData, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
		uLongf len = outLimit;
		return uncompress(outData, &len, inData, inLimit) == Z_OK ? len : 0;
	}
	static void destroy(void *) {}
};

TEST(EnetCompression, ADatagramThatInflatesPastTheLimitIsDropped) {
	Game game;
	ASSERT_TRUE(game.start(0, ENet::COMPRESS_ZLIB));
	RawEnd raw;
	const uint32_t id = 4242;
	ASSERT_TRUE(raw.connect_to(server_port(game.server), id));
	Bomber bomber;
	ENetCompressor compressor = { &bomber, Bomber::compress, Bomber::decompress, Bomber::destroy };
	enet_host_compress(raw.host, &compressor);
	ASSERT_TRUE(pump(game.all(), { &raw }, [&]() { return game.log->has("S:peer_connected(4242)"); }));

	ReportCapture reports;
	bomber.armed = true;
	// Noise, so the datagram is larger than the bomb that replaces it.
	std::string noise(1000, '\0');
	for (size_t k = 0; k < noise.size(); k++)
		noise[k] = (char)((k * 2654435761u) >> 13);
	raw.send(raw.peer, 2, game_packet(id, 1, 2, "bomb" + noise), ENET_PACKET_FLAG_UNSEQUENCED);
	EXPECT_EQ(bomber.fired, 1);
	raw.send(raw.peer, 1, game_packet(id, 1, 1, "after"));
	std::vector<Received> got;
	ASSERT_TRUE(pump(game.all(), { &raw }, [&]() {
		for (const Received &r : drain(game.server))
			got.push_back(r);
		return !got.empty() && got.back().bytes == "after";
	}));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].from, 4242);
	EXPECT_FALSE(reports.empty()); // the inflater's report of the stream it refused
	EXPECT_EQ(game.server->get_connection_status(), NMP::CONNECTION_CONNECTED);
}

} // namespace
