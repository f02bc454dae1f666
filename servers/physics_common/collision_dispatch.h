/* The pair dispatch of the 2D and the 3D separating-axis solvers: one pair
 * function per two convex shape kinds, in a square table whose first row and
 * column are the first convex kind, filled on and above the diagonal (a
 * caller puts the pair in type order first). Each solver builds one table per
 * variant of its pair functions and keeps a plain and a margin table apiece. */
#ifndef COLLISION_DISPATCH_H
#define COLLISION_DISPATCH_H

template <class Func, int FirstKind, int KindCount>
struct ConvexPairTable {
	Func pairs[KindCount][KindCount];

	// Null for a kind outside the table and for a pair out of type order.
	constexpr Func find(int p_type_A, int p_type_B) const {
		const int row = p_type_A - FirstKind;
		const int column = p_type_B - FirstKind;
		if (row < 0 || column < row || column >= KindCount)
			return nullptr;
		return pairs[row][column];
	}
};

// The margin table tests the extra axes a grown shape needs; a pair with no
// margin on either side takes the plain one.
template <class Table>
struct ConvexPairTables {
	Table plain;
	Table margin;

	template <class Real>
	constexpr const Table &select(Real p_margin_A, Real p_margin_B) const {
		return (p_margin_A != 0 || p_margin_B != 0) ? margin : plain;
	}
};

#endif // COLLISION_DISPATCH_H
