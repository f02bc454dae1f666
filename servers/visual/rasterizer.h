/* Rasterizer: what the visual server draws through. The headless build has
 * only the dummy one, so the interface holds no drawing operation yet. */
#ifndef RASTERIZER_H
#define RASTERIZER_H

class Rasterizer {
public:
	virtual ~Rasterizer() {}
};

#endif // RASTERIZER_H
