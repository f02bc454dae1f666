/* The rows of a list whose one flag is set (an item list's selected
 * entries, a menu's checked rows), kept beside the flags so that setting
 * the flag of one row alone costs the rows flagged, not every row. Made
 * from the flags at its first use and kept by every change of a flag that
 * goes through it; a change of the rows' order or number other than adding
 * an unflagged row at the end has it made again at its next use. */
#ifndef FLAGGED_ROWS_H
#define FLAGGED_ROWS_H

#include <unordered_set>

#include "core/vector.h"

template <class T, bool T::*FLAG>
class FlaggedRows {
	std::unordered_set<int> rows;
	bool kept = false;

	void _make(const Vector<T> &p_rows) {
		rows.clear();
		for (int i = 0; i < p_rows.size(); i++)
			if (p_rows[i].*FLAG)
				rows.insert(i);
		kept = true;
	}

public:
	/* Every write of the flag goes through here; p_idx is checked. */
	void set(Vector<T> &r_rows, int p_idx, bool p_value) {
		T &row = r_rows[p_idx];
		if (kept && row.*FLAG != p_value) {
			if (p_value)
				rows.insert(p_idx);
			else
				rows.erase(p_idx);
		}
		row.*FLAG = p_value;
	}
	/* The flag set on p_idx (checked) and cleared on every other row. */
	void only(Vector<T> &r_rows, int p_idx) {
		if (!kept)
			_make(r_rows);
		for (int i : rows)
			r_rows[i].*FLAG = false;
		rows.clear();
		r_rows[p_idx].*FLAG = true;
		rows.insert(p_idx);
	}
	/* The rows moved or went: the set is made again at its next use. */
	void forget() {
		rows.clear();
		kept = false;
	}
};

#endif // FLAGGED_ROWS_H
