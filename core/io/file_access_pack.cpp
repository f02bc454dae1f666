/* The pack registry's index. */
#include "core/io/file_access_pack.h"

#include <cstring>

#include <openssl/evp.h>

PackedData *PackedData::singleton = nullptr;

PackedData::PathMD5::PathMD5(const String &p_path) {
	CharString cs = p_path.utf8();
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int len = 0;
	if (!EVP_Digest(cs.get_data(), cs.length(), digest, &len, EVP_md5(), nullptr) || len != 16)
		return;
	for (int i = 7; i >= 0; i--) {
		first_half = (first_half << 8) | digest[i];
		second_half = (second_half << 8) | digest[i + 8];
	}
}

void PackedData::add_pack_source(PackSource *p_source) {
	if (p_source)
		sources.push_back(p_source);
}

Error PackedData::add_pack(const String &p_path) {
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path))
			return OK;
	}
	return ERR_FILE_UNRECOGNIZED;
}

void PackedData::add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
        const uint8_t *p_md5, PackSource *p_source) {
	PackedFile pf;
	pf.pack_path = p_pack_path;
	pf.offset = p_offset;
	pf.size = p_size;
	if (p_md5)
		memcpy(pf.md5, p_md5, 16);
	pf.source = p_source;
	// The pack loaded last wins.
	file_index[PathMD5(p_path)] = pf;
}

FileAccess *PackedData::open_packed_file(const String &p_path) {
	Map<PathMD5, PackedFile>::Element *E = file_index.find(PathMD5(p_path));
	if (!E || E->get().offset == 0 || !E->get().source)
		return nullptr;
	return E->get().source->get_file(p_path, &E->get());
}

bool PackedData::has_packed_file(const String &p_path) const {
	return file_index.has(PathMD5(p_path));
}

PackedData::PackedData() {
	singleton = this;
}

PackedData::~PackedData() {
	for (int i = 0; i < sources.size(); i++)
		memdelete(sources[i]);
	singleton = nullptr;
}
