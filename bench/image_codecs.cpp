// PNG decoding and lossless packing beside libpng's own simplified API and
// stb_image, on the same bytes: a 2048 x 2048 RGBA photo-like picture, a
// 1024 x 1024 palette picture and a 256 x 256 grey-and-alpha picture. The
// engine decodes through ImageLoaderPNG's memory hook into an Image; libpng's
// simplified reader decodes into a buffer in the file's own layout (indexes
// and colour map for the palette picture); stb_image expands the palette to
// RGB. Packing is the engine's "PNG " blob beside png_image_write_to_memory in
// the layout the engine writes (the palette picture as RGB). Rates are pixels
// per second.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "core/image.h"
#include "drivers/png/image_loader_png.h"

namespace {

enum Picture {
	PHOTO_RGBA, // 2048 x 2048
	PALETTE, // 1024 x 1024, 256 colours
	GREY_ALPHA, // 256 x 256
};

struct Sample {
	int side = 0;
	Image image; // what the engine packs
	std::vector<uint8_t> png; // the file every decoder reads
	png_uint_32 simplified_format = 0; // libpng's layout of the file's pixels
	std::vector<uint8_t> pack_pixels; // what libpng packs, in the engine's layout
	png_uint_32 pack_format = 0;
};

Image image_of(int p_side, Image::Format p_format, const std::vector<uint8_t> &p_bytes) {
	DVector<uint8_t> d;
	d.resize((int)p_bytes.size());
	{
		DVector<uint8_t>::Write w = d.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	return Image(p_side, p_side, 0, p_format, d);
}

std::vector<uint8_t> write_png(png_image &p_image, const void *p_pixels, const void *p_colormap) {
	png_alloc_size_t size = 0;
	png_image_write_get_memory_size(p_image, size, 0, p_pixels, 0, p_colormap);
	std::vector<uint8_t> out(size);
	png_image_write_to_memory(&p_image, out.data(), &size, 0, p_pixels, 0, p_colormap);
	out.resize(size);
	return out;
}

Sample make_sample(Picture p_picture) {
	Sample s;
	std::mt19937 rng(9 + p_picture);
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (p_picture == PHOTO_RGBA) {
		// Smooth gradients with noise, as a photograph or a painted texture has.
		s.side = 2048;
		std::vector<uint8_t> b((size_t)s.side * s.side * 4);
		for (int y = 0; y < s.side; y++)
			for (int x = 0; x < s.side; x++)
				for (int c = 0; c < 4; c++)
					b[((size_t)y * s.side + x) * 4 + c] = (uint8_t)((x * (c + 1) + y * (4 - c)) / 16 + rng() % 16);
		image.width = image.height = s.side;
		image.format = s.simplified_format = s.pack_format = PNG_FORMAT_RGBA;
		s.png = write_png(image, b.data(), nullptr);
		s.image = image_of(s.side, Image::FORMAT_RGBA, b);
		s.pack_pixels = b;
	} else if (p_picture == PALETTE) {
		// Flat regions of a few hundred colours, as pixel art or a map has.
		s.side = 1024;
		std::vector<uint8_t> index((size_t)s.side * s.side);
		for (int y = 0; y < s.side; y++)
			for (int x = 0; x < s.side; x++)
				index[(size_t)y * s.side + x] = (uint8_t)(((x / 16) * 7 + (y / 16) * 13 + (rng() % 64 == 0)) & 255);
		std::vector<uint8_t> colormap(768);
		for (int i = 0; i < 768; i++)
			colormap[i] = (uint8_t)(i * 37 + i / 3);
		image.width = image.height = s.side;
		image.format = s.simplified_format = PNG_FORMAT_RGB_COLORMAP;
		image.colormap_entries = 256;
		s.png = write_png(image, index.data(), colormap.data());
		std::vector<uint8_t> indexed = index;
		indexed.insert(indexed.end(), colormap.begin(), colormap.end());
		s.image = image_of(s.side, Image::FORMAT_INDEXED, indexed);
		s.pack_pixels.resize((size_t)s.side * s.side * 3);
		for (size_t i = 0; i < index.size(); i++)
			memcpy(&s.pack_pixels[i * 3], &colormap[index[i] * 3], 3);
		s.pack_format = PNG_FORMAT_RGB;
	} else {
		s.side = 256;
		std::vector<uint8_t> b((size_t)s.side * s.side * 2);
		for (int y = 0; y < s.side; y++)
			for (int x = 0; x < s.side; x++) {
				b[((size_t)y * s.side + x) * 2] = (uint8_t)((x + y) / 2 + rng() % 8);
				b[((size_t)y * s.side + x) * 2 + 1] = (uint8_t)(x < 128 ? 255 : y);
			}
		image.width = image.height = s.side;
		image.format = s.simplified_format = s.pack_format = PNG_FORMAT_GA;
		s.png = write_png(image, b.data(), nullptr);
		s.image = image_of(s.side, Image::FORMAT_GRAYSCALE_ALPHA, b);
		s.pack_pixels = b;
	}
	return s;
}

const Sample &sample(int p_picture) {
	static Sample samples[3] = { make_sample(PHOTO_RGBA), make_sample(PALETTE), make_sample(GREY_ALPHA) };
	return samples[p_picture];
}

void set_rate(benchmark::State &state, const Sample &p_sample) {
	state.SetItemsProcessed(state.iterations() * (int64_t)p_sample.side * p_sample.side);
}

void Decode_Engine(benchmark::State &state) {
	static ImageLoaderPNG loader; // installs the hooks
	const Sample &s = sample((int)state.range(0));
	for (auto _ : state) {
		Image image((const uint8_t *)s.png.data(), (int)s.png.size());
		if (image.get_width() != s.side)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(image.get_data().read().ptr());
	}
	set_rate(state, s);
}

void Decode_LibpngSimplified(benchmark::State &state) {
	const Sample &s = sample((int)state.range(0));
	std::vector<uint8_t> colormap(768);
	for (auto _ : state) {
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		png_image_begin_read_from_memory(&image, s.png.data(), s.png.size());
		image.format = s.simplified_format;
		std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image)); // a fresh buffer, as the engine's Image has
		if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap.data()))
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(pixels.data());
	}
	set_rate(state, s);
}

void Decode_Stb(benchmark::State &state) {
	const Sample &s = sample((int)state.range(0));
	for (auto _ : state) {
		int w = 0, h = 0, n = 0;
		stbi_uc *pixels = stbi_load_from_memory(s.png.data(), (int)s.png.size(), &w, &h, &n, 0);
		if (!pixels)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(pixels);
		stbi_image_free(pixels);
	}
	set_rate(state, s);
}

void Pack_Engine(benchmark::State &state) {
	const Sample &s = sample((int)state.range(0));
	for (auto _ : state) {
		DVector<uint8_t> blob = _lossless_pack_png(s.image);
		if (blob.size() < 8)
			state.SkipWithError("pack failed");
		benchmark::DoNotOptimize(blob.read().ptr());
	}
	set_rate(state, s);
}

void Pack_LibpngSimplified(benchmark::State &state) {
	const Sample &s = sample((int)state.range(0));
	std::vector<uint8_t> out(s.pack_pixels.size() + 65536);
	for (auto _ : state) {
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		image.width = image.height = s.side;
		image.format = s.pack_format;
		png_alloc_size_t size = out.size();
		if (!png_image_write_to_memory(&image, out.data(), &size, 0, s.pack_pixels.data(), 0, nullptr))
			state.SkipWithError("pack failed");
		benchmark::DoNotOptimize(out.data());
	}
	set_rate(state, s);
}

// Argument: the picture (0 RGBA photo, 1 palette, 2 grey and alpha).
BENCHMARK(Decode_Engine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_LibpngSimplified)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Stb)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Pack_Engine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Pack_LibpngSimplified)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
