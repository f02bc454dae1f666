/* The JPEG image module's entry points, called by start-up in the module
 * order: one ImageLoaderJPG in ImageLoader's table while the module is up. */
#ifndef JPG_REGISTER_TYPES_H
#define JPG_REGISTER_TYPES_H

void register_jpg_types();
void unregister_jpg_types();

#endif // JPG_REGISTER_TYPES_H
