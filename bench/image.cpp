// Image resampling beside stb_image_resize on one 2048 x 2048 RGBA picture:
// bilinear and cubic resizes (down to 1536 and up to 2560 on each side) and a
// full mipmap chain. Rates are source pixels per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include "core/image.h"

namespace {

// Resamples one generated picture with the engine and with stb_image_resize, so both sides start
// from the same bytes. The picture is made on first use and kept; the resize pairs share a body
// per library and differ only in the filter passed in. Resizes allocate their output in every
// round, while the mipmap runs prepare their storage before timing.
const int SIDE = 2048;

const std::vector<uint8_t> &source_bytes() {
	static std::vector<uint8_t> bytes = [] {
		// Smooth gradients with noise, as a photograph or a painted texture has.
		std::mt19937 rng(9);
		std::vector<uint8_t> b((size_t)SIDE * SIDE * 4);
		// The sum exceeds a byte and wraps: at x = y = 2047 the gradient is 10235 / 16 = 639,
		// stored as 127 before noise of 0 to 15 is added. The fixed seed repeats the same picture
		// in each run.
		for (int y = 0; y < SIDE; y++)
			for (int x = 0; x < SIDE; x++)
				for (int c = 0; c < 4; c++)
					b[((size_t)y * SIDE + x) * 4 + c] = (uint8_t)((x * (c + 1) + y * (4 - c)) / 16 + rng() % 16);
		return b;
	}();
	return bytes;
}

Image source_image() {
	const std::vector<uint8_t> &b = source_bytes();
	DVector<uint8_t> d;
	d.resize((int)b.size());
	{
		// The inner braces end the write access before d is passed to the Image.
		DVector<uint8_t>::Write w = d.write();
		memcpy(w.ptr(), b.data(), b.size());
	}
	return Image(SIDE, SIDE, 0, Image::FORMAT_RGBA, d);
}

// Counts 4,194,304 source pixels per round whatever the output size, so rates for 1536 and 2560
// stand for different amounts of written pixels (2,359,296 and 6,553,600).
void set_rate(benchmark::State &state) {
	state.SetItemsProcessed(state.iterations() * (int64_t)SIDE * SIDE);
}

void Resize_Engine(benchmark::State &state, Image::Interpolation p_interp) {
	Image src = source_image();
	int side = (int)state.range(0);
	for (auto _ : state) {
		Image img = src.resized(side, side, p_interp);
		benchmark::DoNotOptimize(img.get_data().read().ptr());
	}
	set_rate(state);
}

void Resize_Stb(benchmark::State &state, stbir_filter p_filter) {
	const std::vector<uint8_t> &src = source_bytes();
	int side = (int)state.range(0);
	for (auto _ : state) {
		std::vector<uint8_t> out((size_t)side * side * 4); // the engine's new image is zero-filled too
		// Zero strides mean tightly packed rows. With no alpha channel named and a linear colour
		// space, stb filters all four channels alike, with no alpha weighting or sRGB conversion.
		stbir_resize_uint8_generic(src.data(), SIDE, SIDE, 0, out.data(), side, side, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
		        STBIR_EDGE_CLAMP, p_filter, STBIR_COLORSPACE_LINEAR, nullptr);
		benchmark::DoNotOptimize(out.data());
	}
	set_rate(state);
}

void Bilinear_Engine(benchmark::State &state) {
	Resize_Engine(state, Image::INTERPOLATE_BILINEAR);
}
// The triangle filter equals bilinear filtering when enlarging; when shrinking, stb widens it to
// cover the source pixels, so the 1536 case reads more of them per output pixel.
void Bilinear_Stb(benchmark::State &state) {
	Resize_Stb(state, STBIR_FILTER_TRIANGLE);
}
void Cubic_Engine(benchmark::State &state) {
	Resize_Engine(state, Image::INTERPOLATE_CUBIC);
}
void Cubic_Stb(benchmark::State &state) {
	Resize_Stb(state, STBIR_FILTER_CATMULLROM);
}

// The chain is built once outside the loop; each round rebuilds every level.
void Mipmaps_Engine(benchmark::State &state) {
	Image img = source_image();
	img.generate_mipmaps();
	for (auto _ : state) {
		img.generate_mipmaps();
		benchmark::DoNotOptimize(img.get_data().read().ptr());
	}
	set_rate(state);
}

void Mipmaps_Stb(benchmark::State &state) {
	const std::vector<uint8_t> &src = source_bytes();
	std::vector<std::vector<uint8_t>> levels;
	// Allocates 11 levels, from 1024 down to 1 on a side, 1,398,101 pixels in all.
	for (int side = SIDE / 2; side >= 1; side /= 2)
		levels.emplace_back((size_t)side * side * 4);
	for (auto _ : state) {
		const uint8_t *prev = src.data();
		int prev_side = SIDE;
		// Each level is reduced from the one before it, so the order from largest to smallest
		// matters, and prev_side / 2 must follow the same halving that sized the buffers.
		for (std::vector<uint8_t> &level : levels) {
			int side = prev_side / 2;
			stbir_resize_uint8_generic(prev, prev_side, prev_side, 0, level.data(), side, side, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
			        STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
			prev = level.data();
			prev_side = side;
		}
		benchmark::DoNotOptimize(levels.back().data());
	}
	set_rate(state);
}

} // namespace

// The argument is the output side length, read through state.range(0).
BENCHMARK(Bilinear_Engine)->Arg(1536)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(Bilinear_Stb)->Arg(1536)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(Cubic_Engine)->Arg(1536)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(Cubic_Stb)->Arg(1536)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(Mipmaps_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Mipmaps_Stb)->Unit(benchmark::kMillisecond);
