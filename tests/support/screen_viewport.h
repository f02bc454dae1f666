/* A viewport shown on screen 0 at a given size: what the visual server's
 * tests, benchmarks and fuzz targets draw their canvases and scenarios
 * through. */
#ifndef SCREEN_VIEWPORT_H
#define SCREEN_VIEWPORT_H

#include "servers/visual_server.h"

inline RID make_screen_viewport(VisualServer *p_server, int p_width = 100, int p_height = 100) {
	RID viewport = p_server->viewport_create();
	VisualServer::ViewportRect rect;
	rect.width = p_width;
	rect.height = p_height;
	p_server->viewport_set_rect(viewport, rect);
	p_server->viewport_attach_to_screen(viewport, 0);
	return viewport;
}

#endif // SCREEN_VIEWPORT_H
