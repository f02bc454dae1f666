/* The inverse kinematics module's entry points, called by start-up in the module order.
 * Registers the InverseKinematics node. */
#ifndef IK_REGISTER_TYPES_H
#define IK_REGISTER_TYPES_H

void register_ik_types();
void unregister_ik_types();

#endif // IK_REGISTER_TYPES_H
