/* DirectDraw Surface files ("dds") with the classic header as textures:
 * DXT1/3/5 and ATI1/2 blocks kept as they are, uncompressed, 16-bit, grey
 * and 8-bit palette layouts rewritten into an Image format. */
#ifndef TEXTURE_LOADER_DDS_H
#define TEXTURE_LOADER_DDS_H

#include "core/io/resource_loader.h"

class ResourceFormatDDS : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	virtual ~ResourceFormatDDS() {}
};

#endif // TEXTURE_LOADER_DDS_H
