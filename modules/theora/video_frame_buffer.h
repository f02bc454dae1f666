/* The RGBA pictures a video playback puts into its texture: two buffers used
 * in turn, so that the one written is never the one the texture still holds
 * (writing that one would first copy it, a whole picture each time). Each
 * keeps its storage from picture to picture while the size stays. */
#ifndef VIDEO_FRAME_BUFFER_H
#define VIDEO_FRAME_BUFFER_H

#include "core/dvector.h"
#include "core/image.h"
#include "scene/resources/texture.h"

class VideoFrameBuffer {
	DVector<uint8_t> pictures[2];
	int next = 0;

public:
	/* p_fill(pixels) writes a p_width x p_height picture into the buffer's
	 * turn and the picture goes to p_texture; nothing happens when the
	 * buffer cannot be had. */
	template <class FILL>
	void show(int p_width, int p_height, FILL p_fill, ImageTexture *p_texture) {
		DVector<uint8_t> &data = pictures[next];
		if (data.resize(p_width * p_height * 4) != OK)
			return;
		{
			DVector<uint8_t>::Write w = data.write();
			if (!w.ptr())
				return;
			p_fill(w.ptr());
		}
		p_texture->set_data(Image(p_width, p_height, 0, Image::FORMAT_RGBA, data));
		next ^= 1;
	}
};

#endif // VIDEO_FRAME_BUFFER_H
