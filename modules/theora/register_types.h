/* The Theora video stream module's entry points, called by start-up in the module order.
 * It registers the stream loader and the stream class. */
#ifndef THEORA_REGISTER_TYPES_H
#define THEORA_REGISTER_TYPES_H

void register_theora_types();
void unregister_theora_types();

#endif // THEORA_REGISTER_TYPES_H
