/* The Opus audio stream module's entry points, called by start-up in the module order.
 * It registers the stream loader and the stream class. */
#ifndef OPUS_REGISTER_TYPES_H
#define OPUS_REGISTER_TYPES_H

void register_opus_types();
void unregister_opus_types();

#endif // OPUS_REGISTER_TYPES_H
