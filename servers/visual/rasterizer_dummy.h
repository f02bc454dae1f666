/* RasterizerDummy: the rasterizer of the headless build. It draws nothing. */
#ifndef RASTERIZER_DUMMY_H
#define RASTERIZER_DUMMY_H

#include "servers/visual/rasterizer.h"

class RasterizerDummy : public Rasterizer {
public:
	RasterizerDummy() {}
	~RasterizerDummy() override {}
};

#endif // RASTERIZER_DUMMY_H
