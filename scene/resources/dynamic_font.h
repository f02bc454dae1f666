/* The loader of font files as dynamic-font data.
 * Until its reader lands it recognises no extension. */
#ifndef DYNAMIC_FONT_H
#define DYNAMIC_FONT_H

#include "scene/io/resource_format_stand_in.h"

class ResourceFormatLoaderDynamicFont : public ResourceFormatLoaderStandIn {};

#endif // DYNAMIC_FONT_H
