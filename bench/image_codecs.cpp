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
#define STBI_ONLY_JPEG // the JPEG decode peer of the block at the end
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

// JPEG, WebP and PNG saving. JPEG: a 2048 x 2048 photo-like picture coded by
// TurboJPEG at quality 90 with 4:2:0 sampling, baseline and progressive,
// decoded by ImageLoaderJPG's decoder into an RGBA Image, by TurboJPEG's
// tjDecompress2 into a fresh RGBA buffer and by stb_image to four channels.
// WebP: the same picture with an alpha ramp coded lossy at quality 75, decoded
// by the engine's lossy unpacker (the blob binary resources hold) and by
// WebPDecodeRGBA. PNG saving: the 2048 x 2048 RGBA photo of the block above
// written by ResourceSaverPNG::save_image and by png_image_write_to_file, each
// to a file of its own. Rates are pixels per second.
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "drivers/png/resource_saver_png.h"
#include "modules/jpg/image_loader_jpegd.h"
#include "modules/webp/image_loader_webp.h"
#include "tests/support/temp_folder.h"

namespace {

const int CODEC_SIDE = 2048;

std::vector<uint8_t> photo_rgba(bool p_alpha) {
	std::mt19937 rng(17);
	std::vector<uint8_t> b((size_t)CODEC_SIDE * CODEC_SIDE * 4);
	for (int y = 0; y < CODEC_SIDE; y++)
		for (int x = 0; x < CODEC_SIDE; x++) {
			uint8_t *p = &b[((size_t)y * CODEC_SIDE + x) * 4];
			p[0] = (uint8_t)((x + y) / 16 + rng() % 12);
			p[1] = (uint8_t)(x / 8 + rng() % 12);
			p[2] = (uint8_t)(y / 8 + rng() % 12);
			p[3] = p_alpha ? (uint8_t)(x / 8) : 255;
		}
	return b;
}

std::vector<uint8_t> jpeg_sample(bool p_progressive) {
	std::vector<uint8_t> pixels = photo_rgba(false);
	tjhandle handle = tjInitCompress();
	unsigned char *out = nullptr;
	unsigned long size = 0;
	tjCompress2(handle, pixels.data(), CODEC_SIDE, 0, CODEC_SIDE, TJPF_RGBA, &out, &size, TJSAMP_420, 90, p_progressive ? TJFLAG_PROGRESSIVE : 0);
	std::vector<uint8_t> jpeg(out, out + size);
	tjFree(out);
	tjDestroy(handle);
	return jpeg;
}

const std::vector<uint8_t> &jpeg_bytes(int p_progressive) {
	static const std::vector<uint8_t> samples[2] = { jpeg_sample(false), jpeg_sample(true) };
	return samples[p_progressive];
}

void set_codec_rate(benchmark::State &state) {
	state.SetItemsProcessed(state.iterations() * (int64_t)CODEC_SIDE * CODEC_SIDE);
}

void DecodeJPEG_Engine(benchmark::State &state) {
	const std::vector<uint8_t> &jpeg = jpeg_bytes((int)state.range(0));
	for (auto _ : state) {
		Image image;
		if (jpeg_load_image_from_buffer(&image, jpeg.data(), (int)jpeg.size()) != OK)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(image.get_data().read().ptr());
	}
	set_codec_rate(state);
}

void DecodeJPEG_TurboJPEG(benchmark::State &state) {
	const std::vector<uint8_t> &jpeg = jpeg_bytes((int)state.range(0));
	tjhandle handle = tjInitDecompress();
	for (auto _ : state) {
		int width = 0, height = 0, sampling = 0, colorspace = 0;
		tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &sampling, &colorspace);
		std::vector<uint8_t> pixels((size_t)width * height * 4); // a fresh buffer, as the engine's Image has
		if (tjDecompress2(handle, jpeg.data(), jpeg.size(), pixels.data(), width, 0, height, TJPF_RGBA, 0) != 0)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(pixels.data());
	}
	tjDestroy(handle);
	set_codec_rate(state);
}

void DecodeJPEG_Stb(benchmark::State &state) {
	const std::vector<uint8_t> &jpeg = jpeg_bytes((int)state.range(0));
	for (auto _ : state) {
		int w = 0, h = 0, n = 0;
		stbi_uc *pixels = stbi_load_from_memory(jpeg.data(), (int)jpeg.size(), &w, &h, &n, 4);
		if (!pixels)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(pixels);
		stbi_image_free(pixels);
	}
	set_codec_rate(state);
}

const std::vector<uint8_t> &webp_bytes() {
	static const std::vector<uint8_t> webp = [] {
		std::vector<uint8_t> pixels = photo_rgba(true);
		uint8_t *out = nullptr;
		size_t size = WebPEncodeRGBA(pixels.data(), CODEC_SIDE, CODEC_SIDE, CODEC_SIDE * 4, 75, &out);
		std::vector<uint8_t> bytes(out, out + size);
		WebPFree(out);
		return bytes;
	}();
	return webp;
}

void DecodeWebP_Engine(benchmark::State &state) {
	static ImageLoaderWEBP loader; // installs the lossy hooks
	const std::vector<uint8_t> &webp = webp_bytes();
	DVector<uint8_t> blob;
	blob.resize((int)webp.size() + 4);
	{
		DVector<uint8_t>::Write w = blob.write();
		memcpy(w.ptr(), "WEBP", 4);
		memcpy(w.ptr() + 4, webp.data(), webp.size());
	}
	for (auto _ : state) {
		Image image = Image::lossy_unpacker(blob);
		if (image.get_width() != CODEC_SIDE)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(image.get_data().read().ptr());
	}
	set_codec_rate(state);
}

void DecodeWebP_Libwebp(benchmark::State &state) {
	const std::vector<uint8_t> &webp = webp_bytes();
	for (auto _ : state) {
		int width = 0, height = 0;
		uint8_t *pixels = WebPDecodeRGBA(webp.data(), webp.size(), &width, &height);
		if (!pixels)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(pixels);
		WebPFree(pixels);
	}
	set_codec_rate(state);
}

TempFolder &save_folder() {
	static TempFolder folder("bench-png-save");
	return folder;
}

void SavePNG_Engine(benchmark::State &state) {
	const Sample &s = sample(PHOTO_RGBA);
	String path = save_folder().str("engine.png");
	for (auto _ : state) {
		Image image = s.image;
		if (ResourceSaverPNG::save_image(path, image) != OK)
			state.SkipWithError("save failed");
	}
	set_codec_rate(state);
}

void SavePNG_LibpngSimplified(benchmark::State &state) {
	const Sample &s = sample(PHOTO_RGBA);
	std::string path = save_folder().at("libpng.png");
	for (auto _ : state) {
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		image.width = image.height = s.side;
		image.format = PNG_FORMAT_RGBA;
		if (!png_image_write_to_file(&image, path.c_str(), 0, s.pack_pixels.data(), 0, nullptr))
			state.SkipWithError("save failed");
	}
	set_codec_rate(state);
}

// Argument: 0 baseline, 1 progressive.
BENCHMARK(DecodeJPEG_Engine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeJPEG_TurboJPEG)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeJPEG_Stb)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWebP_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWebP_Libwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePNG_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePNG_LibpngSimplified)->Unit(benchmark::kMillisecond);

} // namespace

// Block-compressed textures. ETC1: a 1024 x 1024 photo-like RGB picture
// encoded by Image::compress(COMPRESS_ETC) (which also builds and encodes the
// mipmap chain, a third more pixels) and by libETC1's etc1_encode_image (the
// largest level only), and the peer's blocks decoded by Image::decompress and
// by etc1_decode_image. PVRTC: a 1024 x 1024 4 bpp picture made by our
// encoder, decoded by decompress_pvrtc and by a per-pixel decoder written
// here that unpacks the four neighbouring blocks for every pixel. DDS: a
// 4096 x 4096 BGR565 file with its full chain loaded by ResourceFormatDDS as
// a texture, against fread of the file and a plain expansion loop to RGB.
#include <android/ETC1/etc1.h>

#include <cstdio>

#include "bench/support/scene_setup.h"
#include "modules/dds/texture_loader_dds.h"
#include "modules/etc1/image_etc.h"
#include "modules/pvr/pvrtc_block.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "scene/resources/texture.h"

namespace {

const int BLOCK_SIDE = 1024;
const int DDS_SIDE = 4096;

std::vector<uint8_t> photo_rgb(int p_side) {
	std::mt19937 rng(29);
	std::vector<uint8_t> b((size_t)p_side * p_side * 3);
	for (int y = 0; y < p_side; y++)
		for (int x = 0; x < p_side; x++) {
			uint8_t *p = &b[((size_t)y * p_side + x) * 3];
			bool disc = (x - p_side * 0.6) * (x - p_side * 0.6) + (y - p_side * 0.4) * (y - p_side * 0.4) < p_side * p_side * 0.05;
			p[0] = (uint8_t)(disc ? 220 : (x + y) / 16 + rng() % 12);
			p[1] = (uint8_t)(disc ? 150 - x / 16 : x / 8 + rng() % 12);
			p[2] = (uint8_t)(disc ? 40 : y / 8 + rng() % 12);
		}
	return b;
}

Image rgb_image(const std::vector<uint8_t> &p_pixels, int p_side) {
	DVector<uint8_t> data;
	data.resize(p_pixels.size());
	memcpy(data.write().ptr(), p_pixels.data(), p_pixels.size());
	return Image(p_side, p_side, 0, Image::FORMAT_RGB, data);
}

struct ETC1Fixture {
	std::vector<uint8_t> pixels = photo_rgb(BLOCK_SIDE);
	std::vector<uint8_t> blocks;
	ETC1Fixture() {
		_register_etc1_compress_func();
		blocks.resize(etc1_get_encoded_data_size(BLOCK_SIDE, BLOCK_SIDE));
		etc1_encode_image(pixels.data(), BLOCK_SIDE, BLOCK_SIDE, 3, BLOCK_SIDE * 3, blocks.data());
	}
};

ETC1Fixture &etc1_fixture() {
	static ETC1Fixture fixture;
	return fixture;
}

void ETC1Decode_Engine(benchmark::State &state) {
	ETC1Fixture &f = etc1_fixture();
	DVector<uint8_t> data;
	data.resize(f.blocks.size());
	memcpy(data.write().ptr(), f.blocks.data(), f.blocks.size());
	Image source(BLOCK_SIDE, BLOCK_SIDE, 0, Image::FORMAT_ETC, data);
	for (auto _ : state) {
		Image image = source;
		image.decompress();
		benchmark::DoNotOptimize(image.get_data().size());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

void ETC1Decode_LibETC1(benchmark::State &state) {
	ETC1Fixture &f = etc1_fixture();
	for (auto _ : state) {
		std::vector<uint8_t> out((size_t)BLOCK_SIDE * BLOCK_SIDE * 3);
		etc1_decode_image(f.blocks.data(), out.data(), BLOCK_SIDE, BLOCK_SIDE, 3, BLOCK_SIDE * 3);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

void ETC1Encode_Engine(benchmark::State &state) {
	Image source = rgb_image(etc1_fixture().pixels, BLOCK_SIDE);
	for (auto _ : state) {
		Image image = source;
		image.compress(Image::COMPRESS_ETC);
		benchmark::DoNotOptimize(image.get_data().size());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

void ETC1Encode_LibETC1(benchmark::State &state) {
	ETC1Fixture &f = etc1_fixture();
	for (auto _ : state) {
		std::vector<uint8_t> out(f.blocks.size());
		etc1_encode_image(f.pixels.data(), BLOCK_SIDE, BLOCK_SIDE, 3, BLOCK_SIDE * 3, out.data());
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

const std::vector<uint8_t> &pvrtc_blocks() {
	static std::vector<uint8_t> blocks = [] {
		ResourceFormatPVR installs_hooks;
		Image image = rgb_image(photo_rgb(BLOCK_SIDE), BLOCK_SIDE);
		image.compress(Image::COMPRESS_PVRTC4);
		DVector<uint8_t> data = image.get_data();
		return std::vector<uint8_t>(data.read().ptr(), data.read().ptr() + BLOCK_SIDE * BLOCK_SIDE / 2);
	}();
	return blocks;
}

/* Four-bit, opaque-or-translucent, unwrapped: every pixel unpacks its four
 * blocks afresh. */
void decode_pvrtc_per_pixel(const uint8_t *p_blocks, int p_width, int p_height, uint8_t *p_dst) {
	static const int weights[2][4] = { { 0, 3, 5, 8 }, { 0, 4, 4, 8 } };
	const int blocks_x = p_width / 4, blocks_y = p_height / 4;
	for (int y = 0; y < p_height; y++) {
		int by = CLAMP(y - 2, 0, p_height - 1) / 4, by1 = MIN(by + 1, blocks_y - 1);
		for (int x = 0; x < p_width; x++) {
			int bx = CLAMP(x - 2, 0, p_width - 1) / 4, bx1 = MIN(bx + 1, blocks_x - 1);
			PVRTCBlock b[4] = {
				pvrtc_read_block(p_blocks, twiddle_uv(blocks_y, blocks_x, by, bx)),
				pvrtc_read_block(p_blocks, twiddle_uv(blocks_y, blocks_x, by, bx1)),
				pvrtc_read_block(p_blocks, twiddle_uv(blocks_y, blocks_x, by1, bx)),
				pvrtc_read_block(p_blocks, twiddle_uv(blocks_y, blocks_x, by1, bx1)),
			};
			int c[4][2][4];
			for (int i = 0; i < 4; i++)
				pvrtc_unpack_colours(b[i], c[i]);
			int a[4], bb[4];
			interpolate_colors(c[0][0], c[1][0], c[2][0], c[3][0], false, x, y, a);
			interpolate_colors(c[0][1], c[1][1], c[2][1], c[3][1], false, x, y, bb);
			int ly = (y & 3) | ((~y & 2) << 1), lx = (x & 3) | ((~x & 2) << 1);
			const PVRTCBlock &own = b[(ly >= 4 ? 2 : 0) + (lx >= 4 ? 1 : 0)];
			int value = (own.data[0] >> (2 * ((ly & 3) * 4 + (lx & 3)))) & 3;
			int mode = own.data[1] & 1;
			int m = weights[mode][value];
			uint8_t *out = p_dst + ((size_t)y * p_width + x) * 4;
			for (int k = 0; k < 4; k++)
				out[k] = (uint8_t)((8 * a[k] + m * (bb[k] - a[k])) >> 3);
			if (mode && value == 2)
				out[3] = 0;
		}
	}
}

void PVRTCDecode_Engine(benchmark::State &state) {
	const std::vector<uint8_t> &blocks = pvrtc_blocks();
	std::vector<uint8_t> out((size_t)BLOCK_SIDE * BLOCK_SIDE * 4);
	for (auto _ : state) {
		decompress_pvrtc(blocks.data(), false, BLOCK_SIDE, BLOCK_SIDE, false, out.data());
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

void PVRTCDecode_PerPixel(benchmark::State &state) {
	const std::vector<uint8_t> &blocks = pvrtc_blocks();
	std::vector<uint8_t> out((size_t)BLOCK_SIDE * BLOCK_SIDE * 4);
	for (auto _ : state) {
		decode_pvrtc_per_pixel(blocks.data(), BLOCK_SIDE, BLOCK_SIDE, out.data());
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * BLOCK_SIDE * BLOCK_SIDE);
}

/* A BGR565 DDS file with the full chain, written once for the process. */
struct DDSFile {
	TempFolder folder{ "bench-dds" };
	std::string path = folder.at("big.dds");
	size_t pixels = 0;
	DDSFile() {
		std::string h(128, '\0');
		auto put = [&h](int p_offset, uint32_t p_value) { memcpy(&h[p_offset], &p_value, 4); };
		memcpy(&h[0], "DDS ", 4);
		put(4, 124);
		put(8, 0x1 | 0x1000 | 0x20000);
		put(12, DDS_SIDE);
		put(16, DDS_SIDE);
		put(28, 13);
		put(76, 32);
		put(80, 0x40);
		put(88, 16);
		put(92, 0xF800);
		put(96, 0x7E0);
		put(100, 0x1F);
		for (int side = DDS_SIDE; side >= 1; side /= 2)
			pixels += (size_t)side * side;
		std::vector<uint8_t> body(pixels * 2);
		std::mt19937 rng(5);
		for (uint8_t &b : body)
			b = (uint8_t)rng();
		FILE *f = fopen(path.c_str(), "wb");
		fwrite(h.data(), 1, h.size(), f);
		fwrite(body.data(), 1, body.size(), f);
		fclose(f);
	}
};

DDSFile &dds_file() {
	static DDSFile file;
	return file;
}

void DDSLoad_Engine(benchmark::State &state) {
	bench_scene_setup();
	DDSFile &file = dds_file();
	ResourceFormatDDS loader;
	for (auto _ : state) {
		Ref<ImageTexture> texture = loader.load(String::utf8(file.path.c_str()));
		benchmark::DoNotOptimize(texture.ptr());
	}
	state.SetItemsProcessed(state.iterations() * file.pixels);
}

void DDSLoad_FreadExpand(benchmark::State &state) {
	DDSFile &file = dds_file();
	for (auto _ : state) {
		std::vector<uint8_t> stored(file.pixels * 2);
		FILE *f = fopen(file.path.c_str(), "rb");
		fseek(f, 128, SEEK_SET);
		size_t read = fread(stored.data(), 1, stored.size(), f);
		fclose(f);
		std::vector<uint8_t> rgb(file.pixels * 3);
		for (size_t i = 0; i < read / 2; i++) {
			uint16_t v = stored[i * 2] | (stored[i * 2 + 1] << 8);
			rgb[i * 3] = (uint8_t)((v >> 11) << 3);
			rgb[i * 3 + 1] = (uint8_t)(((v >> 5) & 63) << 2);
			rgb[i * 3 + 2] = (uint8_t)((v & 31) << 3);
		}
		benchmark::DoNotOptimize(rgb.data());
	}
	state.SetItemsProcessed(state.iterations() * file.pixels);
}

BENCHMARK(ETC1Decode_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(ETC1Decode_LibETC1)->Unit(benchmark::kMillisecond);
BENCHMARK(ETC1Encode_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(ETC1Encode_LibETC1)->Unit(benchmark::kMillisecond);
BENCHMARK(PVRTCDecode_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(PVRTCDecode_PerPixel)->Unit(benchmark::kMillisecond);
BENCHMARK(DDSLoad_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(DDSLoad_FreadExpand)->Unit(benchmark::kMillisecond);

} // namespace
