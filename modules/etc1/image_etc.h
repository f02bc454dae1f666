/* The ETC1 hooks of Image: compressing an image with power-of-two sides to
 * FORMAT_ETC (RGB, a full chain of levels) and decoding FORMAT_ETC to RGB. */
#ifndef IMAGE_ETC_H
#define IMAGE_ETC_H

class Image;

void _register_etc1_compress_func();
void _compress_etc(Image *p_img);
void _decompress_etc(Image *p_img);

#endif // IMAGE_ETC_H
