/* What the tests of packs, compressed and encrypted files share: byte
 * strings, running the outside peers (the Python peer script, zip, unzip,
 * openssl) and a pack registry that lives for one test, over a project
 * folder of its own. */
#ifndef FILE_LAYERS_HELPERS_H
#define FILE_LAYERS_HELPERS_H

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"

namespace file_layers {

inline std::string source_dir() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	if (env && *env)
		return env;
	std::string dir = ".";
	for (int i = 0; i < 6; i++) {
		if (access((dir + "/tests/core/io/file_layers_peer.py").c_str(), R_OK) == 0)
			return dir;
		dir += "/..";
	}
	return ".";
}

struct CommandResult {
	int status = -1;
	std::string out;
};

/* Runs a command in p_folder (the test's own when empty); its standard
 * output and error together. */
inline CommandResult run(const std::vector<std::string> &p_argv, const std::string &p_folder = std::string()) {
	PeerOptions options;
	options.merge_errors = true;
	options.folder = p_folder;
	const PeerResult r = run_peer(p_argv, options);
	CommandResult out;
	out.status = r.exit_code;
	out.out = r.out;
	return out;
}

/* The Python peer with its arguments, words separated by spaces. */
inline CommandResult peer(const std::string &p_args) {
	std::vector<std::string> argv = { "python3", source_dir() + "/tests/core/io/file_layers_peer.py" };
	for (const std::string &w : peer_words(p_args))
		argv.push_back(w);
	return run(argv);
}

inline std::string hex(const std::string &p_bytes) {
	static const char *digits = "0123456789abcdef";
	std::string out;
	for (unsigned char c : p_bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

inline std::string utf8(const String &p_text) {
	CharString cs = p_text.utf8();
	return std::string(cs.get_data(), cs.length());
}

inline String str(const std::string &p_text) {
	return String::utf8(p_text.c_str(), (int)p_text.size());
}

inline std::string md5_hex(const std::string &p_bytes) {
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int len = 0;
	EVP_Digest(p_bytes.data(), p_bytes.size(), digest, &len, EVP_md5(), nullptr);
	return utf8(String::md5(digest));
}

/* Bytes of several kinds: text, resource-like records, zeros and noise. */
inline std::string sample_bytes(size_t p_size, unsigned p_seed, int p_kind) {
	std::mt19937 rng(p_seed);
	std::string out;
	out.reserve(p_size);
	static const char *words[] = { "node", "position", "Vector3(", "0.5, ", "[sub_resource ", "id=", "\n", "name=\"", "script", "\t" };
	while (out.size() < p_size) {
		switch (p_kind) {
			case 0: out += words[rng() % 10]; break;
			case 1: {
				uint32_t v = rng() % 64;
				out.append((const char *)&v, 4);
				out += "\x01\x00\x00\x00";
			} break;
			case 2: out += '\0'; break;
			default: out += (char)(rng() & 0xFF); break;
		}
	}
	out.resize(p_size);
	return out;
}

/* Everything the handle reads from its position on, by get_buffer in steps of p_step. */
inline std::string read_rest(FileAccess *p_f, int p_step = 4096) {
	std::string out;
	std::string buf(p_step, '\0');
	while (true) {
		int got = p_f->get_buffer((uint8_t *)&buf[0], p_step);
		if (got <= 0)
			break;
		out.append(buf.data(), got);
		if (got < p_step)
			break;
	}
	return out;
}

/* A pack registry for one test, with the ZIP source second as start-up adds
 * it, over a project folder ("res://") of its own. */
class PackScope {
public:
	TempFolder tmp;
	TestGlobals globals;
	PackedData *packs = nullptr;

	PackScope()
	    : globals(tmp.str()) {
		packs = memnew(PackedData);
		packs->add_pack_source(memnew(ZipArchive));
	}
	~PackScope() { memdelete(packs); }
};

/* Records every line printed while it lives. */
class PrintCapture {
	PrintHandlerList handler;

	static void _print(void *p_self, const String &p_line) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(utf8(p_line));
	}

public:
	std::vector<std::string> lines;

	PrintCapture() {
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

} // namespace file_layers

#endif // FILE_LAYERS_HELPERS_H
