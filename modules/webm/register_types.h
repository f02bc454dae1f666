/* The WebM video stream module's entry points, called by start-up in the module order.
 * It registers the stream loader and the stream class. */
#ifndef WEBM_REGISTER_TYPES_H
#define WEBM_REGISTER_TYPES_H

void register_webm_types();
void unregister_webm_types();

#endif // WEBM_REGISTER_TYPES_H
