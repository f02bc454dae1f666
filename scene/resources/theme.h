/* The loader of theme text files.
 * Until its reader lands it recognises no extension. */
#ifndef THEME_H
#define THEME_H

#include "scene/io/resource_format_stand_in.h"

class ResourceFormatLoaderTheme : public ResourceFormatLoaderStandIn {};

#endif // THEME_H
