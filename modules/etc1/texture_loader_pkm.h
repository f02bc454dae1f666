/* PKM files ("pkm"): one level of ETC1 blocks behind a 16-byte big-endian
 * header, loaded as a texture whose image keeps the blocks (FORMAT_ETC). */
#ifndef TEXTURE_LOADER_PKM_H
#define TEXTURE_LOADER_PKM_H

#include "core/io/resource_loader.h"

class ResourceFormatPKM : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	virtual ~ResourceFormatPKM() {}
};

#endif // TEXTURE_LOADER_PKM_H
