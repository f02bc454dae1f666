/* The PVR reader and the PVRTC hooks. The header's sizes are checked against
 * Image's limits and the data size against the bytes the file holds before
 * anything is sized. The decoder unpacks a 2 x 2 block neighbourhood into
 * fixed arrays on the stack and only again when the neighbourhood changes;
 * it refuses, once and before decoding, a block grid it cannot address. */
#include "modules/pvr/texture_loader_pvr.h"

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/pvr/pvrtc_block.h"
#include "modules/pvr/pvrtc_encoder.h"
#include "scene/resources/texture.h"

namespace {

// The header is thirteen 32-bit words, 13 * 4 = 52 bytes, and load reads them all in file order.
// The two flag bits lie above the low byte of the flags word, which holds the format code.
enum {
	PVR_HEADER_SIZE = 52,
	PVR_FLAG_HAS_ALPHA = 0x8000,
	PVR_FLAG_VERTICAL_FLIP = 0x10000,
};

// A row maps the low byte of the flags word to two formats; PVR_FLAG_HAS_ALPHA decides which one
// is used. Rows that name the same format twice ignore that flag.
struct PVRFormatCode {
	uint8_t code;
	Image::Format format;
	Image::Format format_with_alpha;
};

// Each code appears once. The search in load runs through the whole table, so if a code were
// repeated the later row would win.
const PVRFormatCode pvr_format_codes[] = {
	{ 0x0C, Image::FORMAT_PVRTC2, Image::FORMAT_PVRTC2_ALPHA },
	{ 0x18, Image::FORMAT_PVRTC2, Image::FORMAT_PVRTC2_ALPHA },
	{ 0x0D, Image::FORMAT_PVRTC4, Image::FORMAT_PVRTC4_ALPHA },
	{ 0x19, Image::FORMAT_PVRTC4, Image::FORMAT_PVRTC4_ALPHA },
	{ 0x16, Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE },
	{ 0x17, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_GRAYSCALE_ALPHA },
	{ 0x20, Image::FORMAT_BC1, Image::FORMAT_BC1 },
	{ 0x80, Image::FORMAT_BC1, Image::FORMAT_BC1 },
	{ 0x81, Image::FORMAT_BC1, Image::FORMAT_BC1 },
	{ 0x21, Image::FORMAT_BC2, Image::FORMAT_BC2 },
	{ 0x22, Image::FORMAT_BC2, Image::FORMAT_BC2 },
	{ 0x82, Image::FORMAT_BC2, Image::FORMAT_BC2 },
	{ 0x83, Image::FORMAT_BC2, Image::FORMAT_BC2 },
	{ 0x23, Image::FORMAT_BC3, Image::FORMAT_BC3 },
	{ 0x24, Image::FORMAT_BC3, Image::FORMAT_BC3 },
	{ 0x84, Image::FORMAT_BC3, Image::FORMAT_BC3 },
	{ 0x85, Image::FORMAT_BC3, Image::FORMAT_BC3 },
	{ 0x04, Image::FORMAT_RGB, Image::FORMAT_RGB },
	{ 0x15, Image::FORMAT_RGB, Image::FORMAT_RGB },
	{ 0x05, Image::FORMAT_RGBA, Image::FORMAT_RGBA },
	{ 0x12, Image::FORMAT_RGBA, Image::FORMAT_RGBA },
	{ 0x36, Image::FORMAT_ETC, Image::FORMAT_ETC },
};

} // namespace

RES ResourceFormatPVR::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// r_error is set ahead of the step that may fail: ERR_CANT_OPEN until the file is open,
	// ERR_FILE_CORRUPT until the texture exists, then OK. The early returns in between rely on
	// this and set nothing themselves.
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	Error err;
	FileAccessRef f(FileAccess::open(p_path, FileAccess::READ, &err));
	if (!f)
		return RES();
	ERR_FAIL_COND_V(err, RES());
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	uint32_t hsize = f->get_32();
	ERR_FAIL_COND_TEXT_V(hsize != PVR_HEADER_SIZE, "hsize!=52", RES());
	// Height is stored before width, so these two reads must not be swapped.
	uint32_t height = f->get_32();
	uint32_t width = f->get_32();
	uint32_t mipmaps = f->get_32();
	uint32_t flags = f->get_32();
	uint32_t surfsize = f->get_32();
	for (int i = 0; i < 5; i++)
		f->get_32(); // bits per pixel and the four masks
	// The fifth byte stays zero and terminates the four characters read, so that they can be
	// compared as a string.
	uint8_t pvrid[5] = {};
	f->get_buffer(pvrid, 4);
	ERR_FAIL_COND_TEXT_V(String((char *)pvrid) != "PVR!", "String((char*)pvrid)!=\"PVR!\"", RES());
	f->get_32(); // surface count

	ERR_FAIL_COND_V(width < 1 || width > Image::MAX_WIDTH || height < 1 || height > Image::MAX_HEIGHT, RES());
	// This runs after the side checks, so the level limit is computed only from sides already
	// within range.
	ERR_FAIL_COND_V(mipmaps > (uint32_t)Image::get_image_max_mipmaps(width, height), RES());
	// The data size is a field of its own: a short file may claim gigabytes.
	ERR_FAIL_COND_TEXT_V(surfsize == 0, "data.size()==0", RES());
	// The read position is just past the header here. A file of 1076 bytes has 1024 left, so a
	// claim of 1025 is refused before the array is sized.
	ERR_FAIL_COND_TEXT_V((uint64_t)surfsize > f->get_len() - f->get_pos(), "err!=OK", RES());

	DVector<uint8_t> data;
	data.resize(surfsize);
	{
		// The inner block ends the write access before the array is handed to Image.
		DVector<uint8_t>::Write w = data.write();
		int read = f->get_buffer(w.ptr(), surfsize);
		ERR_FAIL_COND_TEXT_V((uint32_t)read != surfsize, "err!=OK", RES());
	}

	const PVRFormatCode *code = nullptr;
	for (const PVRFormatCode &row : pvr_format_codes) {
		if (row.code == (flags & 0xFF))
			code = &row;
	}
	if (!code)
		ERR_FAIL_V(RES());
	// Flags of 0x800D select row 0x0D and FORMAT_PVRTC4_ALPHA; 0x000D selects the same row and
	// FORMAT_PVRTC4.
	Image::Format format = (flags & PVR_FLAG_HAS_ALPHA) ? code->format_with_alpha : code->format;

	// The data is never flipped; the flag is only shown.
	print_line("flip: " + itos(flags & PVR_FLAG_VERTICAL_FLIP));

	Image image(width, height, mipmaps, format, data);
	// An image that comes out empty ends the load with ERR_FILE_CORRUPT still in r_error.
	ERR_FAIL_COND_V(image.empty(), RES());

	Ref<ImageTexture> texture = memnew(ImageTexture);
	uint32_t texture_flags = Texture::FLAG_FILTER | Texture::FLAG_REPEAT;
	if (mipmaps)
		texture_flags |= Texture::FLAG_MIPMAPS;
	texture->create_from_image(image, texture_flags);
	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatPVR::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("pvr");
}

bool ResourceFormatPVR::handles_type(const String &p_type) const {
	return ObjectTypeDB::is_type(p_type, "Texture");
}

// The answer rests on the extension alone, in upper or lower case; the file is not opened.
String ResourceFormatPVR::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "pvr")
		return "Texture";
	return "";
}

// Both compression slots get the 4 bpp encoder, so a request for 2 bpp also yields FORMAT_PVRTC4
// or its alpha variant. Read the resulting format from the image, not from the request.
ResourceFormatPVR::ResourceFormatPVR() {
	Image::_image_decompress_pvrtc = _pvrtc_decompress;
	Image::_image_compress_pvrtc4_func = _compress_pvrtc4;
	Image::_image_compress_pvrtc2_func = _compress_pvrtc4;
}

/* Decoding. */

namespace {

// Zero needs its own test, because 0 & (0 - 1) is 0 and would pass as a power of two.
bool is_po2(unsigned int p_n) {
	return p_n && !(p_n & (p_n - 1));
}

// Weights of colour B in eighths, indexed by the stored two bits. With A = 100, B = 180 and weight
// 3 a channel becomes (800 + 240) >> 3 = 130. In the second table indices 1 and 2 both mean one
// half, and index 2 also makes the pixel transparent.
const int rep_vals0[4] = { 0, 3, 5, 8 };
const int rep_vals1[4] = { 0, 4, 4, 8 };

// Writes one block's modulation into its quarter of tables shared by four blocks; p_column and
// p_row are its corner there. Bits are used from the lowest up, row by row, and the 32 bits run
// out exactly at the last stored cell in each mode.
void unpack_modulations(const PVRTCBlock &p_block, bool p_two_bit, int p_values[8][16], int p_modes[8][16], int p_column, int p_row) {
	uint32_t bits = p_block.data[0];
	int mode = p_block.data[1] & 1;
	if (p_two_bit) {
		if (mode) {
			for (int y = 0; y < 4; y++) {
				for (int x = 0; x < 8; x++) {
					p_modes[y + p_row][x + p_column] = 1;
					// Only cells with x + y even are stored, 16 cells of two bits each. The others
					// keep whatever the table held before, so get_modulation_value must not read
					// their values.
					if (((x ^ y) & 1) == 0) {
						p_values[y + p_row][x + p_column] = bits & 3;
						bits >>= 2;
					}
				}
			}
		} else {
			for (int y = 0; y < 4; y++) {
				for (int x = 0; x < 8; x++) {
					p_modes[y + p_row][x + p_column] = 0;
					// One bit per cell is widened to index 0 or 3, which rep_vals0 turns into the
					// end weights 0 and 8.
					p_values[y + p_row][x + p_column] = (bits & 1) ? 3 : 0;
					bits >>= 1;
				}
			}
		}
	} else {
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 4; x++) {
				p_modes[y + p_row][x + p_column] = mode;
				p_values[y + p_row][x + p_column] = bits & 3;
				bits >>= 2;
			}
		}
	}
}

void get_modulation_value(int p_x, int p_y, bool p_two_bit, const int p_values[8][16], const int p_modes[8][16], int *r_modulation, bool *r_punch_through) {
	// Maps the pixel to its cell in the 2 x 2 block tables: rows 0, 1, 2, 3 become 4, 5, 2, 3. So
	// ly lies in 2 to 5, and lx in 2 to 5 or, for 2 bpp, in 4 to 11. That margin keeps the
	// neighbour reads below inside the tables.
	int ly = (p_y & 3) | ((~p_y & 2) << 1);
	int lx = p_two_bit ? ((p_x & 7) | ((~p_x & 4) << 1)) : ((p_x & 3) | ((~p_x & 2) << 1));
	*r_punch_through = false;
	if (p_modes[ly][lx] == 0) {
		*r_modulation = rep_vals0[p_values[ly][lx]];
	} else if (p_two_bit) {
		// Block corners sit at even offsets, so this parity matches the one used when unpacking.
		if (((lx + ly) & 1) == 0) {
			*r_modulation = rep_vals0[p_values[ly][lx]];
		} else {
			// A cell without a stored value takes the rounded mean of its four neighbours, which
			// have the other parity and are therefore filled in either mode. Weights 0, 3, 5 and 8
			// give (16 + 2) / 4 = 4.
			int sum = rep_vals0[p_values[ly - 1][lx]] + rep_vals0[p_values[ly + 1][lx]] + rep_vals0[p_values[ly][lx - 1]] + rep_vals0[p_values[ly][lx + 1]];
			*r_modulation = (sum + 2) / 4;
		}
	} else {
		*r_modulation = rep_vals1[p_values[ly][lx]];
		*r_punch_through = p_values[ly][lx] == 2;
	}
}

// The remainder of a negative number is negative in C++, hence the second modulo: -2 in a size of
// 16 wraps to 14, while clamping gives 0.
int wrap_or_clamp(int p_value, int p_size, bool p_tiled) {
	if (p_tiled)
		return (p_value % p_size + p_size) % p_size;
	return CLAMP(p_value, 0, p_size - 1);
}

} // namespace

// Interleaves the coordinates, y in the even bits and x in the odd ones, for as many bits as the
// shorter side has; the rest of the longer coordinate goes on top. In a grid 4 high and 8 wide, y
// = 1 and x = 6 give 9 from the low bits plus 1 << 4, so 25. A refused argument returns 0, which
// is also a valid index, so callers check the grid first.
unsigned int twiddle_uv(unsigned int p_height, unsigned int p_width, unsigned int p_y, unsigned int p_x) {
	ERR_FAIL_COND_V(p_y >= p_height, 0);
	ERR_FAIL_COND_V(p_x >= p_width, 0);
	ERR_FAIL_COND_V(!is_po2(p_height), 0);
	ERR_FAIL_COND_V(!is_po2(p_width), 0);

	unsigned int min_dimension = p_height < p_width ? p_height : p_width;
	unsigned int result = 0;
	unsigned int shift = 0;
	for (; (1u << shift) < min_dimension; shift++) {
		result |= ((p_y >> shift) & 1) << (2 * shift);
		result |= ((p_x >> shift) & 1) << (2 * shift + 1);
	}
	unsigned int longer = p_height < p_width ? p_x : p_y;
	result |= (longer >> shift) << (2 * shift);
	return result;
}

void decompress_pvrtc(const uint8_t *p_blocks, bool p_two_bit, int p_width, int p_height, bool p_tiled, uint8_t *p_dst) {
	const int block_width = p_two_bit ? 8 : 4;
	// A grid has at least 2 x 2 blocks, however small the level. _pvrtc_decompress computes the
	// same minimum when it checks the data size, so the two must change together.
	const int blocks_x = MAX(2, p_width / block_width);
	const int blocks_y = MAX(2, p_height / 4);

	int values[8][16] = {};
	int modes[8][16] = {};
	int colours[2][2][2][4] = {}; // [i][j][A or B][channel]
	// No block address has all bits set, so the first neighbourhood is always unpacked.
	unsigned int cached[4] = { ~0u, ~0u, ~0u, ~0u };
	// Along a row the blend of one colour is s * P + u * (Q - P), where P and
	// Q fold the vertical weight v into the left and right block pairs: the
	// same integers interpolate_colors computes, with P and Q made once per
	// neighbourhood and row instead of once per pixel.
	const int scale = p_two_bit ? 8 : 4;
	const int colour_shift = p_two_bit ? 2 : 1;
	const int alpha_shift = p_two_bit ? 1 : 0;
	int folded[2][2][4] = {}; // [A or B][P or Q][channel]

	for (int y = 0; y < p_height; y++) {
		// Blending runs between block centres, hence the shift by two rows. A height that is not a
		// multiple of 4 can point past the grid: with height 11, row 10 gives 8 / 4 = 2 although
		// there are two blocks, and the MIN brings it back to 1.
		int by = wrap_or_clamp(y - 2, p_height, p_tiled) / 4;
		by = MIN(by, blocks_y - 1);
		int by1 = p_tiled ? (by + 1) % blocks_y : MIN(by + 1, blocks_y - 1);
		const int v = ((y & 3) | ((~y & 2) << 1)) - 2;
		// Reset for every row because the folded values contain v, which changes with y even when
		// the blocks stay the same.
		int last_bx = -1;
		for (int x = 0; x < p_width; x++) {
			int bx = wrap_or_clamp(x - block_width / 2, p_width, p_tiled) / block_width;
			bx = MIN(bx, blocks_x - 1);
			if (bx != last_bx) {
				last_bx = bx;
				int bx1 = p_tiled ? (bx + 1) % blocks_x : MIN(bx + 1, blocks_x - 1);
				unsigned int addresses[4] = {
					twiddle_uv(blocks_y, blocks_x, by, bx),
					twiddle_uv(blocks_y, blocks_x, by, bx1),
					twiddle_uv(blocks_y, blocks_x, by1, bx),
					twiddle_uv(blocks_y, blocks_x, by1, bx1),
				};
				if (addresses[0] != cached[0] || addresses[1] != cached[1] || addresses[2] != cached[2] || addresses[3] != cached[3]) {
					for (int n = 0; n < 4; n++) {
						// n counts left to right, then down: n = 2 is the lower left block, i = 1
						// and j = 0. The same order fixes its place in the modulation tables.
						int i = n >> 1, j = n & 1;
						PVRTCBlock block = pvrtc_read_block(p_blocks, addresses[n]);
						pvrtc_unpack_colours(block, colours[i][j]);
						unpack_modulations(block, p_two_bit, values, modes, j * block_width, i * 4);
						cached[n] = addresses[n];
					}
				}
				for (int c = 0; c < 2; c++) {
					for (int k = 0; k < 4; k++) {
						folded[c][0][k] = 4 * colours[0][0][c][k] + v * (colours[1][0][c][k] - colours[0][0][c][k]);
						folded[c][1][k] = 4 * colours[0][1][c][k] + v * (colours[1][1][c][k] - colours[0][1][c][k]);
					}
				}
			}

			const int u = p_two_bit ? ((x & 7) | ((~x & 4) << 1)) - 4 : ((x & 3) | ((~x & 2) << 1)) - 2;
			int ab[2][4];
			for (int c = 0; c < 2; c++) {
				// The shifts bring both block sizes to the same scale. A full colour channel of 31
				// gives 31 * 4 * 4 = 496, halved to 248, plus 248 >> 5 = 7, so 255; full alpha of
				// 15 gives 240 + 15 = 255.
				for (int k = 0; k < 4; k++)
					ab[c][k] = scale * folded[c][0][k] + u * (folded[c][1][k] - folded[c][0][k]);
				for (int k = 0; k < 3; k++) {
					ab[c][k] >>= colour_shift;
					ab[c][k] += ab[c][k] >> 5;
				}
				ab[c][3] >>= alpha_shift;
				ab[c][3] += ab[c][3] >> 4;
			}
			int m;
			bool punch_through;
			get_modulation_value(x, y, p_two_bit, values, modes, &m, &punch_through);

			uint8_t *out = p_dst + ((size_t)y * p_width + x) * 4;
			for (int k = 0; k < 4; k++)
				out[k] = (uint8_t)((8 * ab[0][k] + m * (ab[1][k] - ab[0][k])) >> 3);
			// Only alpha is cleared; the colour channels keep the half-way blend.
			if (punch_through)
				out[3] = 0;
		}
	}
}

// Decodes the base level alone and replaces the image with RGBA pixels; smaller levels are
// generated anew if the source had them. A refused image is left as it was.
void _pvrtc_decompress(Image *p_img) {
	Image::Format format = p_img->get_format();
	ERR_FAIL_COND_TEXT(format != Image::FORMAT_PVRTC2 && format != Image::FORMAT_PVRTC2_ALPHA && format != Image::FORMAT_PVRTC4 && format != Image::FORMAT_PVRTC4_ALPHA,
	        "p_img->get_format()!=Image::FORMAT_PVRTC2 && p_img->get_format()!=Image::FORMAT_PVRTC2_ALPHA && p_img->get_format()!=Image::FORMAT_PVRTC4 && p_img->get_format()!=Image::FORMAT_PVRTC4_ALPHA");

	bool two_bit = format == Image::FORMAT_PVRTC2 || format == Image::FORMAT_PVRTC2_ALPHA;
	int width = p_img->get_width();
	int height = p_img->get_height();
	// The grid is addressed in twiddled order, which only a power-of-two
	// grid has, and a level smaller than the grid cannot hold it.
	unsigned int blocks_x = MAX(2, width / (two_bit ? 8 : 4));
	unsigned int blocks_y = MAX(2, height / 4);
	ERR_FAIL_COND(!is_po2(blocks_x) || !is_po2(blocks_y));
	DVector<uint8_t> data = p_img->get_data();
	// Each block takes 8 bytes: a 16 x 8 level at 4 bpp has 4 x 2 blocks and needs 64.
	ERR_FAIL_COND((int64_t)blocks_x * blocks_y * 8 > data.size());

	DVector<uint8_t> newdata;
	newdata.resize(width * height * 4);
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = newdata.write();
		// Edges are clamped, not tiled, as in pvrtc_encode_4bpp; the encoder's error estimates
		// hold only while both agree.
		decompress_pvrtc(r.ptr(), two_bit, width, height, false, w.ptr());
	}

	bool make_mipmaps = p_img->get_mipmaps() > 0;
	Image result(width, height, 0, Image::FORMAT_RGBA, newdata);
	if (make_mipmaps)
		result.generate_mipmaps();
	*p_img = result;
}

/* Compressing. */

void _compress_pvrtc4(Image *p_img) {
	// The work is done on a copy, and p_img is assigned only at the end, so a refusal leaves the
	// caller's image unchanged.
	ERR_FAIL_COND(p_img->empty());
	Image img = *p_img;

	bool make_mipmaps = false;
	// The encoder needs sides that are multiples of 8; 10 x 12 grows to 16 x 16. Whether there was
	// a chain is noted first, and it is rebuilt below if the resize left none.
	if (img.get_width() % 8 || img.get_height() % 8) {
		make_mipmaps = img.get_mipmaps() > 0;
		img.resize(img.get_width() + 8 - img.get_width() % 8, img.get_height() + 8 - img.get_height() % 8);
	}
	img.convert(Image::FORMAT_RGBA);
	// A compressed or custom source, or one that could not grow to whole
	// blocks, has no RGBA pixels to encode.
	ERR_FAIL_COND(img.get_format() != Image::FORMAT_RGBA);
	ERR_FAIL_COND(img.get_width() % 8 || img.get_height() % 8);
	if (img.get_mipmaps() == 0 && make_mipmaps)
		img.generate_mipmaps();

	Image::Format format = img.detect_alpha() ? Image::FORMAT_PVRTC4_ALPHA : Image::FORMAT_PVRTC4;
	Image new_img(img.get_width(), img.get_height(), true, format);
	// Every level of the new chain is encoded from the copy's level of the
	// same index, so the copy needs at least as many.
	if (img.get_mipmaps() < new_img.get_mipmaps())
		img.generate_mipmaps(-1, true);

	// Both arrays are fetched after the last change to the two images, so the level offsets asked
	// for in the loop fit them.
	DVector<uint8_t> data = new_img.get_data();
	DVector<uint8_t> source = img.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		DVector<uint8_t>::Read r = source.read();
		// The count excludes the base level, hence the <=.
		for (int n = 0; n <= new_img.get_mipmaps(); n++) {
			int ofs, size, mw, mh;
			img.get_mipmap_offset_size_and_dimensions(n, ofs, size, mw, mh);
			int dst_ofs, dst_size, dw, dh;
			new_img.get_mipmap_offset_size_and_dimensions(n, dst_ofs, dst_size, dw, dh);

			DVector<uint8_t> level;
			level.resize(size);
			{
				DVector<uint8_t>::Write lw = level.write();
				memcpy(lw.ptr(), r.ptr() + ofs, size);
			}
			Image bitmap(mw, mh, 0, Image::FORMAT_RGBA, level);
			// The PVRTC chain stops at 8 x 8, the RGBA one at 1 x 1: a
			// long thin level differs in size and is resampled to fit.
			if (mw != dw || mh != dh)
				bitmap.resize(dw, dh);
			DVector<uint8_t> pixels = bitmap.get_data();
			{
				DVector<uint8_t>::Write pw = pixels.write();
				uint8_t *p = pw.ptr();
				// The encoder reads blue first, so red and blue trade places in this level's
				// pixels before the call.
				for (int i = 0; i < dw * dh; i++)
					SWAP(p[i * 4], p[i * 4 + 2]);
				pvrtc_encode_4bpp(p, dw, dh, w.ptr() + dst_ofs);
			}
		}
	}

	*p_img = Image(new_img.get_width(), new_img.get_height(), new_img.get_mipmaps(), format, data);
}
