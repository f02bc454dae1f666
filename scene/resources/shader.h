/* The loader of shader source files.
 * Until its reader lands it recognises no extension. */
#ifndef SHADER_H
#define SHADER_H

#include "scene/io/resource_format_stand_in.h"

class ResourceFormatLoaderShader : public ResourceFormatLoaderStandIn {};

#endif // SHADER_H
