/* Portable bitmap files ("pbm", plain P1 and raw P4) as BitMap resources: a
 * white pixel (0 in the file) is a set bit, a black one (1) a clear bit. */
#ifndef BITMAP_LOADER_PBM_H
#define BITMAP_LOADER_PBM_H

#include "core/io/resource_loader.h"

class ResourceFormatPBM : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // BITMAP_LOADER_PBM_H
