/* The YUV to RGBA conversions over planes sized exactly to what the layout
 * reads: the layout, the size (1..256 a side), the strides (padding and
 * direction) and the samples all come from the input. Nothing may be read
 * or written outside the buffers (the sanitizers watch), and every pixel's
 * alpha is 255. */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_core.h"
#include "modules/theora/yuv_to_rgba.h"

namespace {

struct SamplePlane {
	std::vector<uint8_t> bytes;
	const uint8_t *top = nullptr;
	int stride = 0;

	/* p_width x p_height samples, p_pad spare bytes a row, bottom-up when
	 * p_up; filled from p_samples, repeated. */
	void make(int p_width, int p_height, int p_pad, bool p_up, const uint8_t *p_samples, size_t p_count) {
		const int pitch = p_width + p_pad;
		bytes.resize((size_t)pitch * (p_height - 1) + p_width);
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = p_count ? p_samples[i % p_count] : (uint8_t)i;
		stride = p_up ? -pitch : pitch;
		top = p_up ? bytes.data() + (size_t)pitch * (p_height - 1) : bytes.data();
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 6)
		return 0;
	const int layout = p_data[0] % 3;
	const int width = p_data[1] + 1, height = p_data[2] + 1;
	const int luma_pad = p_data[3] & 31, chroma_pad = (p_data[3] >> 5) * 3;
	const bool luma_up = p_data[4] & 1, chroma_up = p_data[4] & 2;
	const int sx = layout == 2 ? 0 : 1, sy = layout == 0 ? 1 : 0;
	const int cw = (width + sx) >> sx, ch = (height + sy) >> sy;
	const uint8_t *samples = p_data + 5;
	const size_t count = p_size - 5;

	SamplePlane y, cb, cr;
	y.make(width, height, luma_pad, luma_up, samples, count);
	cb.make(cw, ch, chroma_pad, chroma_up, samples + count / 3, count - count / 3);
	cr.make(cw, ch, chroma_pad, chroma_up, samples + count / 2, count - count / 2);
	std::vector<uint8_t> out((size_t)width * height * 4);
	yuv_to_rgba_for(sx, sy)(y.top, cb.top, cr.top, y.stride, cb.stride, width, height, out.data());
	for (size_t i = 3; i < out.size(); i += 4)
		fuzz_check(out[i] == 255);
	return 0;
}
