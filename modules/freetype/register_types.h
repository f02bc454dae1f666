/* The FreeType module's entry points, called by start-up in the module order.
 * Dynamic fonts register their classes elsewhere: both points are empty. */
#ifndef FREETYPE_REGISTER_TYPES_H
#define FREETYPE_REGISTER_TYPES_H

void register_freetype_types();
void unregister_freetype_types();

#endif // FREETYPE_REGISTER_TYPES_H
