/* Font: the base of the font resources. For now the class alone, which the
 * default theme keeps as its font; glyphs and drawing come with the fonts. */
#ifndef FONT_H
#define FONT_H

#include "core/resource.h"

class Font : public Resource {
	OBJ_TYPE(Font, Resource);
};

#endif // FONT_H
