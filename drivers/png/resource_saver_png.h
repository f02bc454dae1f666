/* The PNG texture saver, registered with the resource saver by the core driver
 * types. Textures and the PNG codec come later; until then it accepts no
 * resource. */
#ifndef RESOURCE_SAVER_PNG_H
#define RESOURCE_SAVER_PNG_H

#include "core/io/resource_saver.h"

class ResourceSaverPNG : public ResourceFormatSaver {
public:
	virtual Error save(const String &, const RES &, uint32_t) override { return ERR_UNAVAILABLE; }
	virtual bool recognize(const RES &) const override { return false; }
	virtual void get_recognized_extensions(const RES &, List<String> *) const override {}

	ResourceSaverPNG() {}
};

#endif // RESOURCE_SAVER_PNG_H
