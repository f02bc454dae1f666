/* The Opus audio stream module's entry points, called by start-up in the module order.
 * Empty until the module's classes are written. */
#ifndef OPUS_REGISTER_TYPES_H
#define OPUS_REGISTER_TYPES_H

void register_opus_types();
void unregister_opus_types();

#endif // OPUS_REGISTER_TYPES_H
