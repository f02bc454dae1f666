// Packs and file layers beside their peers:
//   opening and closing 10 000 of the paths of a 50 000-entry "KXPC" pack,
//   beside a std::unordered_map<std::string> lookup and a disk open (FileAccess
//   on the pack file, seeked to the entry) of the same file;
//   reading a 16 MiB entry through its view in 4 KiB get_buffer steps and byte
//   by byte, beside FileAccessUnix on the same bytes of the pack file;
//   reading every entry of a ZIP archive through the pack registry, beside raw
//   minizip opening each entry on a handle of its own (the same contract), and
//   beside one handle walking all entries, for scale;
//   opening a 16 MiB "KXEC" file, beside reading it, EVP AES-256-ECB and MD5.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/io/file_access_encrypted.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "tests/support/temp_folder.h"

namespace {

std::string folder;

// The first call creates the folder and caches its path; later calls only join names. The
// TempFolder is a function static, so it outlives the benchmark runs.
std::string at(const char *p_name) {
	if (folder.empty()) {
		static const TempFolder temp("tarvo-bench-packs");
		folder = temp.path;
	}
	return folder + "/" + p_name;
}

const int PACK_ENTRIES = 50000;
const int OPENED = 10000;
const size_t BIG = 16 * 1024 * 1024;

std::string entry_path(int p_i) {
	char buf[64];
	snprintf(buf, sizeof(buf), "res://assets/dir%03d/texture_%05d.res", p_i % 500, p_i);
	return buf;
}

struct PackFixture {
	PackedData *packs = nullptr;
	// Maps a path to its absolute offset in the pack file and its size, in bytes.
	std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> peer_index;
	uint64_t big_offset = 0;
	std::vector<std::string> opened; // the 10 000 paths opened, in a shuffled order

	// The index stores absolute offsets, and the data starts after the index, so a first pass sums
	// the index size before a second pass writes the entries.
	PackFixture() {
		// The pack: 50 000 entries of 64 bytes, then one of 16 MiB.
		std::string index, data;
		uint32_t count = PACK_ENTRIES + 1;
		std::vector<std::string> paths;
		for (int i = 0; i < PACK_ENTRIES; i++)
			paths.push_back(entry_path(i));
		paths.push_back("res://big.bin");
		// 4 bytes for the count, then per entry 4 for the path length, the path itself, and 32
		// fixed bytes: 8 offset, 8 size, 16 zeros. Here that is 4 + 50000 * 73 + 49 = 3,650,053,
		// so the first entry's data starts at 84 + 3,650,053 = 3,650,137. Any change to the fields
		// appended below must change this sum too, or the offsets point at the wrong bytes.
		uint64_t index_size = 4;
		for (const std::string &p : paths)
			index_size += 4 + p.size() + 32;
		uint64_t ofs = 84 + index_size;
		std::string header = "KXPC";
		header.append(80, '\0');
		// Integers are appended as they lie in memory, so the file takes the byte order of the
		// machine running the benchmark.
		index.append((const char *)&count, 4);
		for (size_t i = 0; i < paths.size(); i++) {
			uint32_t sl = (uint32_t)paths[i].size();
			uint64_t size = i < (size_t)PACK_ENTRIES ? 64 : BIG;
			index.append((const char *)&sl, 4);
			index += paths[i];
			index.append((const char *)&ofs, 8);
			index.append((const char *)&size, 8);
			index.append(16, '\0');
			peer_index[paths[i]] = { ofs, size };
			if (i == (size_t)PACK_ENTRIES)
				big_offset = ofs;
			ofs += size;
		}
		FILE *f = fopen(at("big.pck").c_str(), "wb");
		fwrite(header.data(), 1, header.size(), f);
		fwrite(index.data(), 1, index.size(), f);
		// Data must follow in index order, small entries first and the big one last, since the
		// offsets were handed out that way.
		std::vector<uint8_t> small(64, 7);
		for (int i = 0; i < PACK_ENTRIES; i++)
			fwrite(small.data(), 1, 64, f);
		// i * 131 alone repeats every 256 bytes, which would make all 4 KiB blocks equal; adding i
		// >> 12 shifts the values from one block to the next.
		std::vector<uint8_t> big(BIG);
		for (size_t i = 0; i < BIG; i++)
			big[i] = (uint8_t)(i * 131 + (i >> 12));
		fwrite(big.data(), 1, BIG, f);
		// Closing flushes the buffered tail to disk, so it has to come before add_pack opens the
		// file.
		fclose(f);

		packs = memnew(PackedData);
		// The ZIP source is registered here although this pack does not need it: ZipFixture later
		// adds its archive to the same registry.
		packs->add_pack_source(memnew(ZipArchive));
		if (packs->add_pack(String::utf8(at("big.pck").c_str())) != OK)
			abort();
		// The fixed seed repeats the same choice in every run. Paths are drawn with replacement,
		// so one may occur twice, and the modulo leaves out the 16 MiB entry at index 50000.
		std::mt19937 rng(5);
		for (int i = 0; i < OPENED; i++)
			opened.push_back(entry_path((int)(rng() % PACK_ENTRIES)));
	}
};

PackFixture &pack() {
	static PackFixture *fixture = new PackFixture; // lives for the whole run
	return *fixture;
}

void BM_PackOpenClose(benchmark::State &state) {
	PackFixture &p = pack();
	// Converted to String ahead of the loop, so that the timing covers the open and the delete but
	// not the UTF-8 decoding.
	std::vector<String> paths;
	for (const std::string &s : p.opened)
		paths.push_back(String::utf8(s.c_str()));
	for (auto _ : state) {
		for (const String &path : paths) {
			FileAccess *f = FileAccess::open(path, FileAccess::READ);
			benchmark::DoNotOptimize(f);
			memdelete(f);
		}
	}
	state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_PackOpenClose)->Unit(benchmark::kMillisecond);

void BM_PackOpenClose_MapAndDiskPeer(benchmark::State &state) {
	PackFixture &p = pack();
	String pack_path = String::utf8(at("big.pck").c_str());
	for (auto _ : state) {
		for (const std::string &path : p.opened) {
			// The result needs no end() check: every path in opened comes from entry_path with an
			// index below PACK_ENTRIES, and all of those were put into peer_index.
			auto it = p.peer_index.find(path);
			FileAccess *f = FileAccess::open(pack_path, FileAccess::READ);
			f->seek(it->second.first);
			benchmark::DoNotOptimize(f);
			memdelete(f);
		}
	}
	state.SetItemsProcessed(state.iterations() * p.opened.size());
}
BENCHMARK(BM_PackOpenClose_MapAndDiskPeer)->Unit(benchmark::kMillisecond);

/* The view, or FileAccessUnix on the pack file at the same bytes. */
FileAccess *open_view_or_file(bool p_view) {
	PackFixture &p = pack();
	if (p_view)
		return FileAccess::open("res://big.bin", FileAccess::READ);
	FileAccess *f = FileAccess::open(String::utf8(at("big.pck").c_str()), FileAccess::READ);
	f->seek(p.big_offset);
	return f;
}

void BM_ViewGetBuffer(benchmark::State &state, bool p_view) {
	FileAccess *f = open_view_or_file(p_view);
	std::vector<uint8_t> buf(4096);
	// The starting position depends on the source: for the pack file it is the entry's offset,
	// 6,850,137. Rewinding to the saved value lets one loop serve both cases.
	uint64_t start = f->get_pos();
	for (auto _ : state) {
		f->seek(start);
		size_t total = 0;
		// Counts to BIG and does not wait for the end of the file; a full pass takes 4096 calls of
		// 4096 bytes.
		while (total < BIG) {
			int got = f->get_buffer(buf.data(), 4096);
			// Without this a failed or empty read would leave total unchanged and the loop would
			// not end.
			if (got <= 0)
				break;
			total += got;
		}
		if (total != BIG)
			state.SkipWithError("short read");
	}
	memdelete(f);
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK_CAPTURE(BM_ViewGetBuffer, view, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewGetBuffer, unix_peer, false)->Unit(benchmark::kMillisecond);

void BM_ViewGet8(benchmark::State &state, bool p_view) {
	FileAccess *f = open_view_or_file(p_view);
	uint64_t start = f->get_pos();
	for (auto _ : state) {
		f->seek(start);
		// The sum gives the bytes a use, so the reads cannot be dropped. It may wrap, which is
		// well defined for unsigned values.
		uint32_t sum = 0;
		for (size_t i = 0; i < BIG; i++)
			sum += f->get_8();
		benchmark::DoNotOptimize(sum);
	}
	memdelete(f);
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK_CAPTURE(BM_ViewGet8, view, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewGet8, unix_peer, false)->Unit(benchmark::kMillisecond);

/* ------------------------------------------------------------------- ZIP */

const int ZIP_ENTRIES = 2000;

// Index 123 gives "scenes/part03/item_0123.tscn".
std::string zip_name(int p_i) {
	char buf[64];
	snprintf(buf, sizeof(buf), "scenes/part%02d/item_%04d.tscn", p_i % 40, p_i);
	return buf;
}

struct ZipFixture {
	std::vector<String> paths;
	size_t bytes = 0;
	ZipFixture() {
		std::string archive = at("many.zip");
		zipFile zf = zipOpen64(archive.c_str(), 0);
		std::mt19937 rng(9);
		static const char *words[] = { "[node name=\"", "\" type=\"Spatial\"", " parent=\".\"]\n", "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, ", "0.5", ", 2 )\n" };
		for (int i = 0; i < ZIP_ENTRIES; i++) {
			std::string text;
			// The target is 2000 to 31999 bytes, but whole fragments are appended until it is
			// reached, so the text can run slightly over. That is why bytes adds text.size() and
			// not size.
			size_t size = 2000 + rng() % 30000;
			while (text.size() < size)
				text += words[rng() % 6];
			zip_fileinfo zi = {};
			zipOpenNewFileInZip64(zf, zip_name(i).c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
			zipWriteInFileInZip(zf, text.data(), (unsigned)text.size());
			zipCloseFileInZip(zf);
			bytes += text.size();
			paths.push_back(String::utf8(("res://" + zip_name(i)).c_str()));
		}
		// Writes the central directory, without which the archive cannot be listed; it must
		// precede add_pack.
		zipClose(zf, nullptr);
		PackFixture &p = pack(); // the registry the ZIP source belongs to
		if (p.packs->add_pack(String::utf8(archive.c_str())) != OK)
			abort();
	}
};

ZipFixture &zips() {
	static ZipFixture *fixture = new ZipFixture;
	return *fixture;
}

void BM_ZipEveryEntry(benchmark::State &state) {
	ZipFixture &z = zips();
	std::vector<uint8_t> buf(65536);
	for (auto _ : state) {
		size_t total = 0;
		for (const String &path : z.paths) {
			FileAccess *f = FileAccess::open(path, FileAccess::READ);
			int got;
			// An entry fits in the 64 KiB buffer, but the loop still reads until nothing is
			// returned, so reaching the end of the entry is part of the cost.
			while ((got = f->get_buffer(buf.data(), (int)buf.size())) > 0)
				total += got;
			memdelete(f);
		}
		if (total != z.bytes)
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed(state.iterations() * z.bytes);
}
BENCHMARK(BM_ZipEveryEntry)->Unit(benchmark::kMillisecond);

void BM_ZipEveryEntry_MinizipHandlePerEntryPeer(benchmark::State &state) {
	ZipFixture &z = zips();
	std::string archive = at("many.zip");
	// Collected before timing, so the peer jumps straight to an entry and pays for no search by
	// name. The inner loop still opens and closes a handle per entry.
	std::vector<unz64_file_pos> positions;
	{
		unzFile uf = unzOpen64(archive.c_str());
		unzGoToFirstFile(uf);
		do {
			unz64_file_pos pos;
			unzGetFilePos64(uf, &pos);
			positions.push_back(pos);
		} while (unzGoToNextFile(uf) == UNZ_OK);
		unzClose(uf);
	}
	std::vector<uint8_t> buf(65536);
	for (auto _ : state) {
		size_t total = 0;
		for (unz64_file_pos &pos : positions) {
			unzFile uf = unzOpen64(archive.c_str());
			unzGoToFilePos64(uf, &pos);
			unzOpenCurrentFile(uf);
			int got;
			while ((got = unzReadCurrentFile(uf, buf.data(), (unsigned)buf.size())) > 0)
				total += got;
			unzCloseCurrentFile(uf);
			unzClose(uf);
		}
		if (total != z.bytes)
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed(state.iterations() * z.bytes);
}
BENCHMARK(BM_ZipEveryEntry_MinizipHandlePerEntryPeer)->Unit(benchmark::kMillisecond);

void BM_ZipEveryEntry_MinizipOneHandleScale(benchmark::State &state) {
	ZipFixture &z = zips();
	std::string archive = at("many.zip");
	std::vector<uint8_t> buf(65536);
	for (auto _ : state) {
		size_t total = 0;
		unzFile uf = unzOpen64(archive.c_str());
		unzGoToFirstFile(uf);
		// Entries are visited in central directory order on one handle, which leaves out the
		// repeated archive opening that the per-entry peer pays for.
		do {
			unzOpenCurrentFile(uf);
			int got;
			while ((got = unzReadCurrentFile(uf, buf.data(), (unsigned)buf.size())) > 0)
				total += got;
			unzCloseCurrentFile(uf);
		} while (unzGoToNextFile(uf) == UNZ_OK);
		unzClose(uf);
		if (total != z.bytes)
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed(state.iterations() * z.bytes);
}
BENCHMARK(BM_ZipEveryEntry_MinizipOneHandleScale)->Unit(benchmark::kMillisecond);

/* ------------------------------------------------------------------ KXEC */

const uint8_t KEY[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 };

// Writes the file on the first call and returns the cached path afterwards. The close comes before
// the path is handed out, so readers find a finished file.
const std::string &kxec_file() {
	static std::string path;
	if (path.empty()) {
		path = at("big.kxec");
		FileAccess *base = FileAccess::open(String::utf8(path.c_str()), FileAccess::WRITE);
		Vector<uint8_t> key;
		key.resize(32);
		memcpy(key.ptr(), KEY, 32);
		FileAccessEncrypted fe;
		fe.open_and_parse(base, key, FileAccessEncrypted::MODE_WRITE);
		std::vector<uint8_t> data(BIG);
		for (size_t i = 0; i < BIG; i++)
			data[i] = (uint8_t)(i * 7);
		fe.store_buffer(data.data(), (int)BIG);
		fe.close();
	}
	return path;
}

void BM_KxecOpen(benchmark::State &state) {
	String path = String::utf8(kxec_file().c_str());
	Vector<uint8_t> key;
	key.resize(32);
	memcpy(key.ptr(), KEY, 32);
	// The flag is global, so its earlier value is put back after the loop for the benchmarks that
	// follow.
	bool saved = _print_line_enabled;
	_print_line_enabled = false; // the reader prints its magic and mode
	for (auto _ : state) {
		FileAccess *base = FileAccess::open(path, FileAccess::READ);
		FileAccessEncrypted fe;
		if (fe.open_and_parse(base, key, FileAccessEncrypted::MODE_READ) != OK)
			state.SkipWithError("open failed");
		benchmark::DoNotOptimize(fe.get_len());
	}
	_print_line_enabled = saved;
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK(BM_KxecOpen)->Unit(benchmark::kMillisecond);

void BM_KxecOpen_EvpAndMd5Peer(benchmark::State &state) {
	const std::string &path = kxec_file();
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		uint8_t header[32];
		if (fread(header, 1, 32, f) != 32)
			state.SkipWithError("short read");
		std::vector<uint8_t> data(BIG);
		if (fread(data.data(), 1, BIG, f) != BIG)
			state.SkipWithError("short read");
		fclose(f);
		EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
		int len = 0;
		EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, KEY, nullptr);
		// BIG is a multiple of the 16-byte AES block, so the data carries no padding. With padding
		// off, DecryptUpdate delivers all of it and no final call is needed; decrypting in place
		// is allowed because input and output start at the same address.
		EVP_CIPHER_CTX_set_padding(ctx, 0);
		EVP_DecryptUpdate(ctx, data.data(), &len, data.data(), (int)BIG);
		EVP_CIPHER_CTX_free(ctx);
		unsigned char digest[16];
		unsigned int dlen = 0;
		EVP_Digest(data.data(), BIG, digest, &dlen, EVP_md5(), nullptr);
		// The digest of the decrypted bytes is held at bytes 8 to 23 of the 32-byte header.
		if (memcmp(digest, header + 8, 16) != 0)
			state.SkipWithError("digest mismatch");
	}
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK(BM_KxecOpen_EvpAndMd5Peer)->Unit(benchmark::kMillisecond);

} // namespace
