/* The ETC1 block codec behind the ETC1 hooks: one 4 x 4 block of RGBA pixels
 * (rows top first, 4 bytes a pixel) to its 8 bytes and back. Blocks are
 * big-endian 64-bit words: base colours in individual (4:4) or differential
 * (5 + signed 3) mode, two 3-bit intensity tables, the diff and flip bits,
 * then the two bit planes of the pixels' modifier indices, column by column. */
#ifndef ETC1_CODEC_H
#define ETC1_CODEC_H

#include <cstdint>

namespace etc1 {

/* Fills the clamp table the encoder and decoder share; call once before
 * either is used (registration does). */
void pack_block_init();

/* Packs 16 pixels into p_block: both modes, both flips and all tables for
 * each half's mean colour, keeping the least squared RGB error, which it
 * returns. Alpha is not looked at. */
uint32_t pack_block(uint8_t p_block[8], const uint8_t p_pixels[64]);

/* Unpacks 8 bytes into 16 pixels; alpha is set to 255. */
void unpack_block(const uint8_t p_block[8], uint8_t p_pixels[64]);

} // namespace etc1

#endif // ETC1_CODEC_H
