/* The PBM module's entry points, called by start-up in the module order: one
 * ResourceFormatPBM at the back of ResourceLoader's table while it is up. */
#ifndef PBM_REGISTER_TYPES_H
#define PBM_REGISTER_TYPES_H

void register_pbm_types();
void unregister_pbm_types();

#endif // PBM_REGISTER_TYPES_H
