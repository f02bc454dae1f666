#pragma once

/* The scene layer as the scene benchmarks need it, brought up once for the
 * process and kept until the benchmark entry takes it down: the software
 * servers (viewports and canvas items reach them), the scene types and a
 * message queue. Safe to call from every benchmark's own setup. */
void bench_scene_setup();
/* Takes the scene layer down again; the benchmark entry calls it before the
 * core goes. Does nothing when the scene layer was never brought up. */
void bench_scene_teardown();
