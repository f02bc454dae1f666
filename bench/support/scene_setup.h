#pragma once

/* The scene layer as the scene benchmarks need it, brought up once for the
 * process and kept for it: the software servers (viewports and canvas items
 * reach them), the scene types and a message queue. Safe to call from every
 * benchmark's own setup. */
void bench_scene_setup();
