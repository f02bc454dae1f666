/* The loader of WAV files as sample resources.
 * Until its reader lands it recognises no extension. */
#ifndef RESOURCE_FORMAT_WAV_H
#define RESOURCE_FORMAT_WAV_H

#include "scene/io/resource_format_stand_in.h"

class ResourceFormatLoaderWAV : public ResourceFormatLoaderStandIn {};

#endif // RESOURCE_FORMAT_WAV_H
