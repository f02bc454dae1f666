/* The PBM image module's entry points, called by start-up in the module order.
 * Empty until the module's classes are written. */
#ifndef PBM_REGISTER_TYPES_H
#define PBM_REGISTER_TYPES_H

void register_pbm_types();
void unregister_pbm_types();

#endif // PBM_REGISTER_TYPES_H
