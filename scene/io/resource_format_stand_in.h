/* The common form of the scene formats whose readers have not landed: a
 * loader that recognises no extension and handles no type, so that the
 * loader table holds its entries in their final order while no file ever
 * reaches them. Each owner replaces its stand-in with the real reader. */
#ifndef RESOURCE_FORMAT_STAND_IN_H
#define RESOURCE_FORMAT_STAND_IN_H

#include "core/io/resource_loader.h"

class ResourceFormatLoaderStandIn : public ResourceFormatLoader {
public:
	void get_recognized_extensions(List<String> *p_extensions) const override { (void)p_extensions; }
	bool handles_type(const String &p_type) const override {
		(void)p_type;
		return false;
	}
	String get_resource_type(const String &p_path) const override {
		(void)p_path;
		return String();
	}
};

#endif // RESOURCE_FORMAT_STAND_IN_H
