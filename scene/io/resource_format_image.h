/* The loader of image files as texture resources.
 * Until its reader lands it recognises no extension. */
#ifndef RESOURCE_FORMAT_IMAGE_H
#define RESOURCE_FORMAT_IMAGE_H

#include "scene/io/resource_format_stand_in.h"

class ResourceFormatLoaderImage : public ResourceFormatLoaderStandIn {};

#endif // RESOURCE_FORMAT_IMAGE_H
