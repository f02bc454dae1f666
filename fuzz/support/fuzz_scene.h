/* The scene level for fuzz targets that build nodes: the core, the software
 * servers and the scene types, brought up once and taken down at exit in the
 * order start-up uses (scene types, then servers, then the core), so that
 * nothing the servers hold outlives the core's memory pools. */
#ifndef FUZZ_SCENE_H
#define FUZZ_SCENE_H

void fuzz_scene_up();

#endif // FUZZ_SCENE_H
