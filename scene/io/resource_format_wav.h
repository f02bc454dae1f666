/* The loader of RIFF/WAVE files of uncompressed PCM as Sample resources:
 * 8-bit values become signed bytes, 16-, 24- and 32-bit values their top 16
 * bits, and the first loop of a "smpl" chunk the Sample's loop. Sizes read
 * from the file never size memory beyond the bytes the file holds. */
#ifndef RESOURCE_FORMAT_WAV_H
#define RESOURCE_FORMAT_WAV_H

#include "core/io/resource_loader.h"

class ResourceFormatLoaderWAV : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // RESOURCE_FORMAT_WAV_H
