/* The Ogg container module's entry points, called by start-up in the module order.
 * They do nothing on purpose: the Ogg pages of Vorbis, Opus and Theora files are
 * read by libogg beneath each decoder library, so this module has nothing of its
 * own to register. */
#ifndef OGG_REGISTER_TYPES_H
#define OGG_REGISTER_TYPES_H

void register_ogg_types();
void unregister_ogg_types();

#endif // OGG_REGISTER_TYPES_H
