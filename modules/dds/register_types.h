/* The DDS image module's entry points, called by start-up in the module order:
 * the DDS texture loader. */
#ifndef DDS_REGISTER_TYPES_H
#define DDS_REGISTER_TYPES_H

void register_dds_types();
void unregister_dds_types();

#endif // DDS_REGISTER_TYPES_H
