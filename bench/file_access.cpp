// FileAccess beside stdio: sequential reads and writes of 64 MiB in 4 KiB and
// 1-byte steps, and reading a large text file line by line. The files live in
// one temporary folder, removed at exit; reads come from the page cache.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/os/file_access.h"

namespace {

const size_t DATA_SIZE = 64 * 1024 * 1024;
const size_t BLOCK = 4096;

std::string folder;

void remove_folder() {
	for (const char *name : { "data", "text", "out" })
		unlink((folder + "/" + name).c_str());
	rmdir(folder.c_str());
}

const std::string &bench_folder() {
	if (folder.empty()) {
		char tmpl[] = "/tmp/tarvo-bench-XXXXXX";
		folder = mkdtemp(tmpl);
		atexit(remove_folder);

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

void BM_FileAccess_Read4K(benchmark::State &state) {
	String path = path_of("data");
	std::vector<uint8_t> buf(BLOCK);
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		size_t total = 0;
		int got;
		while ((got = f->get_buffer(buf.data(), BLOCK)) > 0)
			total += got;
		memdelete(f);
		benchmark::DoNotOptimize(total);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_Stdio_Read4K(benchmark::State &state) {
	std::string path = std_path_of("data");
	std::vector<uint8_t> buf(BLOCK);
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		size_t total = 0;
		size_t got;
		while ((got = fread(buf.data(), 1, BLOCK, f)) > 0)
			total += got;
		fclose(f);
		benchmark::DoNotOptimize(total);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_FileAccess_Read1(benchmark::State &state) {
	String path = path_of("data");
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		uint32_t sum = 0;
		for (size_t i = 0; i < DATA_SIZE; i++)
			sum += f->get_8();
		memdelete(f);
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_Stdio_Read1(benchmark::State &state) {
	std::string path = std_path_of("data");
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		uint32_t sum = 0;
		unsigned char b;
		for (size_t i = 0; i < DATA_SIZE; i++) {
			if (fread(&b, 1, 1, f) == 1)
				sum += b;
		}
		fclose(f);
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_FileAccess_Write4K(benchmark::State &state) {
	String path = path_of("out");
	std::vector<uint8_t> buf(BLOCK, 0x5a);
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::WRITE);
		for (size_t done = 0; done < DATA_SIZE; done += BLOCK)
			f->store_buffer(buf.data(), BLOCK);
		memdelete(f);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_Stdio_Write4K(benchmark::State &state) {
	std::string path = std_path_of("out");
	std::vector<uint8_t> buf(BLOCK, 0x5a);
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "wb");
		for (size_t done = 0; done < DATA_SIZE; done += BLOCK)
			fwrite(buf.data(), 1, BLOCK, f);
		fclose(f);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_FileAccess_Write1(benchmark::State &state) {
	String path = path_of("out");
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::WRITE);
		for (size_t i = 0; i < DATA_SIZE; i++)
			f->store_8((uint8_t)i);
		memdelete(f);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

void BM_Stdio_Write1(benchmark::State &state) {
	std::string path = std_path_of("out");
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "wb");
		for (size_t i = 0; i < DATA_SIZE; i++) {
			unsigned char b = (unsigned char)i;
			fwrite(&b, 1, 1, f);
		}
		fclose(f);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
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

void BM_Stdio_GetLine(benchmark::State &state) {
	std::string path = std_path_of("text");
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		char *line = nullptr;
		size_t cap = 0;
		ssize_t len;
		size_t chars = 0;
		while ((len = getline(&line, &cap, f)) >= 0)
			chars += len;
		free(line);
		fclose(f);
		benchmark::DoNotOptimize(chars);
	}
	state.SetBytesProcessed(state.iterations() * DATA_SIZE);
}

} // namespace

BENCHMARK(BM_FileAccess_Read4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Read4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Read1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Read1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Write4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Write4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_Write1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_Write1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAccess_GetLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio_GetLine)->Unit(benchmark::kMillisecond);
