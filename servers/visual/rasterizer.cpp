/* The parts of the rasterizer that every implementation shares: the hooks a
 * back end without video memory or framebuffer choices leaves empty. */
#include "servers/visual/rasterizer.h"

void Rasterizer::flush_frame() {
}

void Rasterizer::reload_vram() {
}

void Rasterizer::set_force_16_bits_fbo(bool) {
}

Rasterizer::Rasterizer() {
}

Rasterizer::~Rasterizer() {
}
