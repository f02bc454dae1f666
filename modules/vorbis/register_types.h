/* The Vorbis audio stream module's entry points, called by start-up in the module order.
 * It registers the stream loader and the stream class. */
#ifndef VORBIS_REGISTER_TYPES_H
#define VORBIS_REGISTER_TYPES_H

void register_vorbis_types();
void unregister_vorbis_types();

#endif // VORBIS_REGISTER_TYPES_H
