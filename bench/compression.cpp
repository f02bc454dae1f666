// Buffer compression and compressed files beside their peers, on one mixed
// corpus of 4 MiB: text, resource-like records, zeros and noise, a quarter
// each, in 4 KiB blocks (what compressed files and packets use, FastLZ level
// 1) and in 256 KiB blocks (level 2).
//   FastLZ both ways beside liblzf, with LZ4's fast mode and zlib level 1 for scale;
//   the Deflate mode beside one-shot zlib (compress2 / uncompress);
//   KCMP reading in 64 KiB get_buffer steps beside decompressing the same blocks.
#include <benchmark/benchmark.h>

#include <liblzf/lzf.h>
#include <lz4.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/compression.h"
#include "core/io/file_access_compressed.h"
#include "tests/support/temp_folder.h"

namespace {

// Measures compression speed and ratio for several codecs on one generated corpus, then reading of
// a compressed file against decompressing equal blocks in memory. compress_block and
// decompress_block hide the codec differences behind one signature, using a negative size for a
// block stored raw. BM_Compress calls the first directly; the decompression benchmarks prepare
// their input through compress_all before timing starts. The loops step by whole blocks, so the
// block size must divide the corpus size, as 4096 and 262144 do.
const size_t CORPUS = 4 * 1024 * 1024;

const std::vector<uint8_t> &corpus() {
	static std::vector<uint8_t> data;
	// Filled on the first call and left unchanged afterwards, so references to it and pointers
	// into it stay valid. The fixed seed gives every codec the same bytes.
	if (data.empty()) {
		std::mt19937 rng(1234);
		static const char *words[] = { "node", "position", "Vector3(", "0.5, ", "[sub_resource ", "id=", "\n", "name=\"", "script", "\t" };
		const size_t quarter = 4096 * 4;
		while (data.size() < CORPUS) {
			// The kind changes every 16 KiB: offset 49152 gives 3, noise, and 65536 wraps back to
			// 0, text. A 4 KiB block therefore holds a single kind, while a 256 KiB block holds
			// four full rounds.
			int kind = (int)(data.size() / quarter) % 4;
			size_t end = data.size() + quarter;
			while (data.size() < end) {
				switch (kind) {
					case 0: {
						const char *w = words[rng() % 10];
						data.insert(data.end(), w, w + strlen(w));
					} break;
					case 1: {
						// An 8-byte record: a varying number below 64, then a constant 1. The
						// repeated zero bytes and constant field give the codecs matches to find.
						uint32_t rec[2] = { (uint32_t)(rng() % 64), 1 };
						data.insert(data.end(), (uint8_t *)rec, (uint8_t *)rec + 8);
					} break;
					case 2: data.push_back(0); break;
					default: data.push_back((uint8_t)rng()); break;
				}
			}
			// The last word can run past the end of its stretch; cutting it back keeps offsets on
			// 16 KiB steps, on which the kind calculation relies.
			data.resize(end);
		}
		data.resize(CORPUS);
	}
	return data;
}

enum Codec {
	CODEC_FASTLZ,
	CODEC_LZF,
	CODEC_LZ4,
	CODEC_ZLIB1,
	CODEC_DEFLATE_MODE,
	CODEC_ZLIB_DEFAULT,
};

int bound(Codec p_codec, int p_n) {
	switch (p_codec) {
		case CODEC_FASTLZ: return Compression::get_max_compressed_buffer_size(p_n, Compression::MODE_FASTLZ);
		// Room for LZF's literal headers on data that does not shrink: 4096 gives 4096 + 256 + 64
		// = 4416.
		case CODEC_LZF: return p_n + p_n / 16 + 64;
		case CODEC_LZ4: return LZ4_compressBound(p_n);
		default: return (int)compressBound(p_n);
	}
}

int compress_block(Codec p_codec, const uint8_t *p_src, int p_n, uint8_t *p_dst, int p_cap) {
	switch (p_codec) {
		// This call takes no capacity, so p_dst must have been sized with bound() for the same
		// codec and length.
		case CODEC_FASTLZ: return Compression::compress(p_dst, p_src, p_n, Compression::MODE_FASTLZ);
		case CODEC_LZF: {
			int n = (int)lzf_compress(p_src, p_n, p_dst, p_cap);
			if (n == 0) { // incompressible: LZF leaves the block to its caller, stored
				memcpy(p_dst, p_src, p_n);
				// The negative length marks a raw copy: -4096 means 4096 stored bytes.
				// decompress_block tests the sign, and the callers take the absolute value when
				// adding up sizes.
				return -p_n;
			}
			return n;
		}
		case CODEC_LZ4: return LZ4_compress_default((const char *)p_src, (char *)p_dst, p_n, p_cap);
		case CODEC_ZLIB1:
		case CODEC_ZLIB_DEFAULT: {
			// len goes in as the capacity of p_dst and comes back as the number of bytes written.
			uLongf len = p_cap;
			compress2(p_dst, &len, p_src, p_n, p_codec == CODEC_ZLIB1 ? 1 : Z_DEFAULT_COMPRESSION);
			return (int)len;
		}
		case CODEC_DEFLATE_MODE: return Compression::compress(p_dst, p_src, p_n, Compression::MODE_DEFLATE);
	}
	return -1;
}

int decompress_block(Codec p_codec, const uint8_t *p_src, int p_n, uint8_t *p_dst, int p_out) {
	switch (p_codec) {
		case CODEC_FASTLZ: return Compression::decompress(p_dst, p_out, p_src, p_n, Compression::MODE_FASTLZ);
		case CODEC_LZF:
			if (p_n < 0) {
				memcpy(p_dst, p_src, -p_n);
				return -p_n;
			}
			return (int)lzf_decompress(p_src, p_n, p_dst, p_out);
		case CODEC_LZ4: return LZ4_decompress_safe((const char *)p_src, (char *)p_dst, p_n, p_out);
		case CODEC_ZLIB1:
		case CODEC_ZLIB_DEFAULT: {
			// Here len goes in as the room in p_dst and comes back as the decompressed size.
			uLongf len = p_out;
			uncompress(p_dst, &len, p_src, p_n);
			return (int)len;
		}
		case CODEC_DEFLATE_MODE: return Compression::decompress(p_dst, p_out, p_src, p_n, Compression::MODE_DEFLATE);
	}
	return -1;
}

struct Compressed {
	// blocks[i] keeps its full bound() capacity, so the number of valid bytes is in sizes[i], not
	// in the vector's size. A negative entry is a raw block.
	std::vector<std::vector<uint8_t>> blocks;
	std::vector<int> sizes;
	size_t total = 0;
};

Compressed compress_all(Codec p_codec, int p_block) {
	const std::vector<uint8_t> &src = corpus();
	Compressed c;
	for (size_t at = 0; at < src.size(); at += p_block) {
		std::vector<uint8_t> out(bound(p_codec, p_block));
		int n = compress_block(p_codec, src.data() + at, p_block, out.data(), (int)out.size());
		c.sizes.push_back(n);
		c.total += n < 0 ? -n : n;
		c.blocks.push_back(out);
	}
	return c;
}

void BM_Compress(benchmark::State &state, Codec p_codec) {
	const std::vector<uint8_t> &src = corpus();
	int block = (int)state.range(0);
	std::vector<uint8_t> out(bound(p_codec, block));
	size_t total = 0;
	for (auto _ : state) {
		// Reset for each pass, so the ratio after the loop describes one pass over the corpus: 1
		// MiB out of 4 MiB reads as 25.
		total = 0;
		for (size_t at = 0; at < src.size(); at += block) {
			int n = compress_block(p_codec, src.data() + at, block, out.data(), (int)out.size());
			total += n < 0 ? -n : n;
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetBytesProcessed(state.iterations() * src.size());
	state.counters["ratio%"] = 100.0 * total / src.size();
}

void BM_Decompress(benchmark::State &state, Codec p_codec) {
	int block = (int)state.range(0);
	Compressed c = compress_all(p_codec, block);
	std::vector<uint8_t> out(block);
	for (auto _ : state) {
		size_t total = 0;
		for (size_t i = 0; i < c.blocks.size(); i++)
			total += decompress_block(p_codec, c.blocks[i].data(), c.sizes[i], out.data(), block);
		// The block results must add up to the corpus size, which catches error returns and short
		// blocks. The contents are not compared.
		if (total != corpus().size())
			state.SkipWithError("a block did not decompress");
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(state.iterations() * corpus().size());
}

// Registers both directions for a codec at the two block sizes. Six uses below give 24 benchmarks.
#define CODEC_PAIR(m_name, m_codec)                                                                         \
	BENCHMARK_CAPTURE(BM_Compress, m_name, m_codec)->Arg(4096)->Arg(262144)->Unit(benchmark::kMillisecond); \
	BENCHMARK_CAPTURE(BM_Decompress, m_name, m_codec)->Arg(4096)->Arg(262144)->Unit(benchmark::kMillisecond);

CODEC_PAIR(fastlz, CODEC_FASTLZ)
CODEC_PAIR(lzf_peer, CODEC_LZF)
CODEC_PAIR(lz4_scale, CODEC_LZ4)
CODEC_PAIR(zlib1_scale, CODEC_ZLIB1)
CODEC_PAIR(deflate_mode, CODEC_DEFLATE_MODE)
CODEC_PAIR(zlib_one_shot_peer, CODEC_ZLIB_DEFAULT)

/* ---------------------------------------------------------- KCMP reading */

std::string folder;

String kcmp_file(Compression::Mode p_mode) {
	if (folder.empty()) {
		// Static, so the directory outlives this call and stays until the program exits; folder is
		// then non-empty and the block is not entered again.
		static const TempFolder temp("tarvo-bench-kcmp");
		folder = temp.path;
	}
	std::string name = folder + (p_mode == Compression::MODE_FASTLZ ? "/fastlz.kcmp" : "/deflate.kcmp");
	// The file for a mode is written on first use and found on disk by later calls, so repeated
	// runs of a benchmark do not compress the corpus again.
	if (access(name.c_str(), R_OK) != 0) {
		FileAccessCompressed fc;
		// Configured before opening, with the same magic and 4096-byte blocks that BM_KcmpRead
		// uses. BM_KcmpRawBlocks also cuts at 4096, which keeps the comparison like for like.
		fc.configure("KCMP", p_mode, 4096);
		fc.reopen(String::utf8(name.c_str()), FileAccess::WRITE);
		fc.store_buffer(corpus().data(), (int)corpus().size());
		fc.close();
	}
	return String::utf8(name.c_str());
}

void BM_KcmpRead(benchmark::State &state, Compression::Mode p_mode) {
	// Called before the loop, so creating the file is not timed.
	String path = kcmp_file(p_mode);
	std::vector<uint8_t> buf(65536);
	for (auto _ : state) {
		// Each iteration opens the file anew, so the cost of opening is included and reading
		// starts from the beginning.
		FileAccessCompressed fc;
		fc.configure("KCMP", p_mode, 4096);
		fc.reopen(path, FileAccess::READ);
		size_t total = 0;
		int got;
		// 4 MiB in 64 KiB steps takes 64 full reads, each spanning 16 blocks; the next one returns
		// nothing and ends the loop.
		while ((got = fc.get_buffer(buf.data(), (int)buf.size())) > 0)
			total += got;
		if (total != corpus().size())
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed(state.iterations() * corpus().size());
}

/* The same blocks in memory, decompressed by the codec itself: fastlz_decompress,
 * or zlib's uncompress for the Deflate blocks. */
void BM_KcmpRawBlocks(benchmark::State &state, Compression::Mode p_mode) {
	// The blocks are made by the engine's own modes, so the compressed data matches the mode under
	// test; decompression below then goes straight to the library.
	Codec codec = p_mode == Compression::MODE_FASTLZ ? CODEC_FASTLZ : CODEC_DEFLATE_MODE;
	Compressed c = compress_all(codec, 4096);
	std::vector<uint8_t> out(4096);
	for (auto _ : state) {
		size_t total = 0;
		for (size_t i = 0; i < c.blocks.size(); i++) {
			// FastLZ is called without the Compression wrapper. Deflate blocks go through the zlib
			// branch of decompress_block, which works because uncompress reads the zlib stream
			// whatever level wrote it.
			if (p_mode == Compression::MODE_FASTLZ)
				total += fastlz_decompress(c.blocks[i].data(), c.sizes[i], out.data(), 4096);
			else
				total += decompress_block(CODEC_ZLIB_DEFAULT, c.blocks[i].data(), c.sizes[i], out.data(), 4096);
		}
		if (total != corpus().size())
			state.SkipWithError("a block did not decompress");
	}
	state.SetBytesProcessed(state.iterations() * corpus().size());
}

// Each file read is registered next to its in-memory peer, so the gap between neighbouring rows
// shows what the file layer adds.
BENCHMARK_CAPTURE(BM_KcmpRead, fastlz, Compression::MODE_FASTLZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KcmpRawBlocks, fastlz_peer, Compression::MODE_FASTLZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KcmpRead, deflate, Compression::MODE_DEFLATE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KcmpRawBlocks, deflate_peer, Compression::MODE_DEFLATE)->Unit(benchmark::kMillisecond);

} // namespace
