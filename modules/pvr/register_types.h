/* The PVR image module's entry points, called by start-up in the module order:
 * the PVR texture loader and, through it, the PVRTC hooks of Image. */
#ifndef PVR_REGISTER_TYPES_H
#define PVR_REGISTER_TYPES_H

void register_pvr_types();
void unregister_pvr_types();

#endif // PVR_REGISTER_TYPES_H
