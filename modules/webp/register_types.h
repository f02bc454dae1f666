/* The WebP image module's entry points, called by start-up in the module
 * order: one ImageLoaderWEBP in ImageLoader's table while the module is up. */
#ifndef WEBP_REGISTER_TYPES_H
#define WEBP_REGISTER_TYPES_H

void register_webp_types();
void unregister_webp_types();

#endif // WEBP_REGISTER_TYPES_H
