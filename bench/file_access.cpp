// FileAccess beside stdio: sequential reads and writes of 64 MiB in 4 KiB and
// 1-byte steps (getc and putc, locked and unlocked, for the bytes), and reading
// a large text file line by line. The files live in
// one temporary folder, removed at exit; reads come from the page cache.
// Beside them, one small ConfigFile save in an empty folder and in one of
// 50,000 files, as a server saves its players: the save that follows others
// there, and the first save there in a run; and 100,000 saves, each into a
// folder of its own, with the memory the process holds after 10,000 and
// after 100,000 of them.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/memory_footprint.h"
#include "core/io/config_file.h"
#include "core/os/file_access.h"
#include "tests/support/temp_folder.h"

namespace {

const size_t DATA_SIZE = 64 * 1024 * 1024;
const size_t BLOCK = 4096;

std::string folder;

const std::string &bench_folder() {
	if (folder.empty()) {
		static const TempFolder temp("tarvo-bench-file-access");
		folder = temp.path;

		std::vector<unsigned char> block(BLOCK);
		FILE *f = fopen((folder + "/data").c_str(), "wb");
		for (size_t done = 0; done < DATA_SIZE; done += BLOCK) {
			for (size_t i = 0; i < BLOCK; i++)
				block[i] = (unsigned char)(done / BLOCK + i * 31);
			fwrite(block.data(), 1, BLOCK, f);
		}
		fclose(f);

		// Lines of 0 to 120 characters, about 64 MiB of them.
		f = fopen((folder + "/text").c_str(), "wb");
		std::string line;
		for (size_t written = 0, n = 0; written < DATA_SIZE; n++) {
			line.assign((n * 7919) % 121, (char)('a' + n % 26));
			line += '\n';
			fwrite(line.data(), 1, line.size(), f);
			written += line.size();
		}
		fclose(f);
	}
	return folder;
}

String path_of(const char *p_name) {
	return String::utf8((bench_folder() + "/" + p_name).c_str());
}

std::string std_path_of(const char *p_name) {
	return bench_folder() + "/" + p_name;
}

/* Each read and write body is written once, over FileAccess and stdio alike;
 * these two are where the interfaces differ. The path is made before the
 * timed loop, the file opened and closed inside it. */
struct EngineFile {
	String path;
	FileAccess *f = nullptr;

	explicit EngineFile(const char *p_name)
	    : path(path_of(p_name)) {}
	void open(bool p_write) { f = FileAccess::open(path, p_write ? FileAccess::WRITE : FileAccess::READ); }
	void close() { memdelete(f); }
	size_t read(uint8_t *p_buf, size_t p_len) {
		int got = f->get_buffer(p_buf, (int)p_len);
		return got > 0 ? (size_t)got : 0;
	}
	uint8_t read_byte() { return f->get_8(); }
	void write(const uint8_t *p_buf, size_t p_len) { f->store_buffer(p_buf, (int)p_len); }
	void write_byte(uint8_t p_byte) { f->store_8(p_byte); }
};

struct StdioFile {
	std::string path;
	FILE *f = nullptr;

	explicit StdioFile(const char *p_name)
	    : path(std_path_of(p_name)) {}
	void open(bool p_write) { f = fopen(path.c_str(), p_write ? "wb" : "rb"); }
	void close() { fclose(f); }
	size_t read(uint8_t *p_buf, size_t p_len) { return fread(p_buf, 1, p_len, f); }
	uint8_t read_byte() {
		int b = getc(f);
		return b == EOF ? 0 : (uint8_t)b;
	}
	void write(const uint8_t *p_buf, size_t p_len) { fwrite(p_buf, 1, p_len, f); }
	void write_byte(uint8_t p_byte) { putc(p_byte, f); }
};

/* The same without the stream's lock, as the engine's handle reads and writes. */
struct StdioUnlockedFile : public StdioFile {
	explicit StdioUnlockedFile(const char *p_name)
	    : StdioFile(p_name) {}
	uint8_t read_byte() {
		int b = getc_unlocked(f);
		return b == EOF ? 0 : (uint8_t)b;
	}
	void write_byte(uint8_t p_byte) { putc_unlocked(p_byte, f); }
};

template <class F>
void read_4k(benchmark::State &state) {
	F file("data");
	std::vector<uint8_t> buf(BLOCK);
	for (auto _ : state) {
		file.open(false);
		size_t total = 0;
		size_t got;
		while ((got = file.read(buf.data(), BLOCK)) > 0)
			total += got;
		file.close();
		benchmark::DoNotOptimize(total);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}
void BM_FileAccess_Read4K(benchmark::State &state) {
	read_4k<EngineFile>(state);
}
void BM_Stdio_Read4K(benchmark::State &state) {
	read_4k<StdioFile>(state);
}

template <class F>
void read_1(benchmark::State &state) {
	F file("data");
	for (auto _ : state) {
		file.open(false);
		uint32_t sum = 0;
		for (size_t i = 0; i < DATA_SIZE; i++)
			sum += file.read_byte();
		file.close();
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}
void BM_FileAccess_Read1(benchmark::State &state) {
	read_1<EngineFile>(state);
}
void BM_Stdio_Read1(benchmark::State &state) {
	read_1<StdioFile>(state);
}
void BM_StdioUnlocked_Read1(benchmark::State &state) {
	read_1<StdioUnlockedFile>(state);
}

template <class F>
void write_4k(benchmark::State &state) {
	F file("out");
	std::vector<uint8_t> buf(BLOCK, 0x5a);
	for (auto _ : state) {
		file.open(true);
		for (size_t done = 0; done < DATA_SIZE; done += BLOCK)
			file.write(buf.data(), BLOCK);
		file.close();
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}
void BM_FileAccess_Write4K(benchmark::State &state) {
	write_4k<EngineFile>(state);
}
void BM_Stdio_Write4K(benchmark::State &state) {
	write_4k<StdioFile>(state);
}

template <class F>
void write_1(benchmark::State &state) {
	F file("out");
	for (auto _ : state) {
		file.open(true);
		for (size_t i = 0; i < DATA_SIZE; i++)
			file.write_byte((uint8_t)i);
		file.close();
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}
void BM_FileAccess_Write1(benchmark::State &state) {
	write_1<EngineFile>(state);
}
void BM_Stdio_Write1(benchmark::State &state) {
	write_1<StdioFile>(state);
}
void BM_StdioUnlocked_Write1(benchmark::State &state) {
	write_1<StdioUnlockedFile>(state);
}

void BM_FileAccess_GetLine(benchmark::State &state) {
	String path = path_of("text");
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		size_t chars = 0;
		while (!f->eof_reached())
			chars += f->get_line().length();
		memdelete(f);
		benchmark::DoNotOptimize(chars);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

/* getline over the text file each iteration: every line's bytes and length
 * (its line feed dropped when p_drop_feed) go to p_line, which returns the
 * characters it counts. */
template <class F>
void stdio_lines(benchmark::State &state, bool p_drop_feed, F p_line) {
	std::string path = std_path_of("text");
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		char *line = nullptr;
		size_t cap = 0;
		ssize_t len;
		size_t chars = 0;
		while ((len = getline(&line, &cap, f)) >= 0) {
			if (p_drop_feed && len && line[len - 1] == '\n')
				len--;
			chars += p_line(line, len);
		}
		free(line);
		fclose(f);
		benchmark::DoNotOptimize(chars);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_Stdio_GetLine(benchmark::State &state) {
	stdio_lines(state, false, [](const char *, ssize_t p_len) { return (size_t)p_len; });
}

/* getline, then a text of its own for each line (widened, as the engine's
 * lines are characters), which the engine's get_line also makes. */
void BM_Stdio_GetLineAsText(benchmark::State &state) {
	stdio_lines(state, true, [](const char *p_line, ssize_t p_len) {
		std::u32string text(p_line, p_line + p_len);
		return text.size();
	});
}

/* getline, then an engine String for each line, sized once and widened as
 * ASCII: what the text alone costs the engine (its allocation through the
 * pool, the widening, the counted release), without the file handle's calls
 * or the checks for NULs, carriage returns and UTF-8. */
void BM_Stdio_GetLineAsString(benchmark::State &state) {
	stdio_lines(state, true, [](const char *p_line, ssize_t p_len) {
		String text;
		if (p_len > 0 && text.resize((int)p_len + 1) == OK) {
			CharType *w = text.ptr();
			for (ssize_t i = 0; i < p_len; i++)
				w[i] = (unsigned char)p_line[i];
			w[p_len] = 0;
		}
		return (size_t)text.length();
	});
}

/* A folder of p_files small files beside the one that is saved, made once a run. */
const std::string &save_folder(int p_files) {
	static const TempFolder empty("tarvo-bench-save-empty");
	static std::string full;
	if (p_files == 0)
		return empty.path;
	if (full.empty()) {
		static const TempFolder temp("tarvo-bench-save-full");
		for (int i = 0; i < p_files; i++) {
			FILE *f = fopen(temp.at("player_" + std::to_string(i) + ".cfg").c_str(), "wb");
			fputs("[player]\n\nlevel=1\n", f);
			fclose(f);
		}
		full = temp.path;
	}
	return full;
}

Ref<ConfigFile> player_config() {
	Ref<ConfigFile> config = memnew(ConfigFile);
	config->set_value("player", "name", "saved");
	config->set_value("player", "level", 12);
	return config;
}

void BM_ConfigFile_SaveInFolder(benchmark::State &state) {
	const String path = String::utf8((save_folder((int)state.range(0)) + "/player.cfg").c_str());
	Ref<ConfigFile> config = player_config();
	config->save(path); // the folder's first save of the run comes before the timed ones
	for (auto _ : state) {
		if (config->save(path) != OK)
			state.SkipWithError("the save failed");
	}
}

/* The first save in a folder in a run: the folder is renamed before each,
 * so that the run has not saved there yet. */
void BM_ConfigFile_FirstSaveInFolder(benchmark::State &state) {
	const std::string folder = save_folder((int)state.range(0));
	Ref<ConfigFile> config = player_config();
	std::string now = folder;
	static int renamed = 0; // new names in every repetition too
	for (auto _ : state) {
		state.PauseTiming();
		std::string next = folder + "-" + std::to_string(++renamed);
		rename(now.c_str(), next.c_str());
		now = next;
		const String path = String::utf8((now + "/player.cfg").c_str());
		state.ResumeTiming();
		if (config->save(path) != OK)
			state.SkipWithError("the save failed");
	}
	rename(now.c_str(), folder.c_str());
}

/* A server that keeps a folder per player: each save goes into a folder no
 * save went into before (made untimed just before it), so each is that
 * folder's first. The memory the process holds must not grow with the
 * folders once the early ones are behind it. */
void BM_ConfigFile_SaveInNewFolders(benchmark::State &state) {
	const int SAVES_EARLY = 10000, SAVES_LATE = 100000;
	Ref<ConfigFile> config = player_config();
	for (auto _ : state) {
		state.PauseTiming();
		TempFolder root("tarvo-bench-save-folders");
		MemoryFootprint early, late;
		int failed = 0;
		state.ResumeTiming();
		for (int i = 1; i <= SAVES_LATE; i++) {
			state.PauseTiming();
			const std::string folder = root.at(std::to_string(i));
			mkdir(folder.c_str(), 0775);
			const String path = String::utf8((folder + "/player.cfg").c_str());
			state.ResumeTiming();
			failed += config->save(path) == OK ? 0 : 1;
			if (i == SAVES_EARLY) {
				state.PauseTiming();
				early = memory_footprint();
				state.ResumeTiming();
			}
		}
		state.PauseTiming();
		late = memory_footprint();
		state.ResumeTiming();
		if (failed)
			state.SkipWithError("a save failed");
		state.counters["in_use_10k_kib"] = early.in_use_kib;
		state.counters["in_use_100k_kib"] = late.in_use_kib;
		state.counters["rss_10k_kib"] = early.rss_kib;
		state.counters["rss_100k_kib"] = late.rss_kib;
		state.counters["rss_growth_kib"] = late.rss_kib - early.rss_kib;
	}
	state.SetItemsProcessed(state.iterations() * SAVES_LATE);
}

} // namespace

BENCHMARK(BM_FileAccess_Read4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Read4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Read1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Read1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioUnlocked_Read1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Write4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Write4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Write1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Write1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioUnlocked_Write1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_GetLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_GetLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_GetLineAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_GetLineAsString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFile_SaveInFolder)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConfigFile_FirstSaveInFolder)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ConfigFile_SaveInNewFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
