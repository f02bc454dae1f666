/* The scene area's start-up and shut-down hooks: its classes enter the class
 * database here, in the engine's fixed order, as they come to exist. */
#ifndef REGISTER_SCENE_TYPES_H
#define REGISTER_SCENE_TYPES_H

void register_scene_types();
void unregister_scene_types();

#endif // REGISTER_SCENE_TYPES_H
