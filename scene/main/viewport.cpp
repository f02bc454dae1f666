/* The viewport node; its worlds and routing grow here. */
#include "scene/main/viewport.h"

Viewport::Viewport() {}

Viewport::~Viewport() {}
