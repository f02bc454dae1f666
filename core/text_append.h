/* Appending to a text that is written out whole: an append that found no
 * room leaves the text as it was (String::operator+= reports nothing), so a
 * writer that would otherwise store a cut text asks here. */
#ifndef TEXT_APPEND_H
#define TEXT_APPEND_H

#include "core/ustring.h"

/* p_piece after r_text; false when there was no room for it, or p_piece
 * itself is empty where the caller's pieces never are (p_never_empty: an
 * empty piece is one that could not be made). */
inline bool append_whole(String &r_text, const String &p_piece, bool p_never_empty = true) {
	if (p_piece.empty())
		return !p_never_empty;
	int64_t wanted = (int64_t)r_text.length() + p_piece.length();
	r_text += p_piece;
	return r_text.length() == wanted;
}

#endif // TEXT_APPEND_H
