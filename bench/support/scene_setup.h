#pragma once

#include "core/math/math_2d.h"

class SceneTree;

/* The scene layer as the scene benchmarks need it, brought up once for the
 * process and kept until the benchmark entry takes it down: the software
 * servers (viewports and canvas items reach them), the scene types and a
 * message queue. Safe to call from every benchmark's own setup. */
void bench_scene_setup();
/* Takes the scene layer down again; the benchmark entry calls it before the
 * core goes. Does nothing when the scene layer was never brought up. */
void bench_scene_teardown();
/* A running tree (its init done) for the process, made at the first call
 * after bringing the scene layer up, with its root viewport given p_root_rect
 * when that has an area, and kept: later calls answer the same tree. */
SceneTree *bench_running_tree(const Rect2 &p_root_rect = Rect2());
