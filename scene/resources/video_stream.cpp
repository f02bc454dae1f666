/* The video playback binds nothing for scripts: the video player drives it. */
#include "scene/resources/video_stream.h"

void VideoStreamPlayback::_bind_methods() {
}
