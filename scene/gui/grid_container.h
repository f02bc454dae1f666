/* GridContainer: its visible child controls in a table of `columns` columns,
 * row by row in child order. A column is as wide as its widest child, a row
 * as tall as its tallest; what the container has beyond that goes in equal
 * truncated shares to the columns and rows holding an expanding child, the
 * remainder left empty at the right and bottom. Nothing is kept between
 * layouts but the column count. */
#ifndef GRID_CONTAINER_H
#define GRID_CONTAINER_H

#include <vector>

#include "scene/gui/container.h"

class GridContainer : public Container {
	OBJ_TYPE(GridContainer, Container);

	int columns = 1;

	/* One layout's tables, kept only so that a pass allocates nothing. */
	struct Line {
		int size;
		bool expand;
	};
	struct Cell {
		Control *child;
		uint32_t id; // a script answering a resize may free a later child
		int col;
		int row;
	};
	struct Tables {
		std::vector<Line> cols;
		std::vector<Line> rows;
		std::vector<Cell> cells;
	};
	mutable Tables spare;

	/* The first pass over the children, into r_tables; answers the minimum
	 * extent with the separations. */
	Size2 _measure(Tables &r_tables, int p_hsep, int p_vsep) const;
	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_columns(int p_columns);
	int get_columns() const { return columns; }

	Size2 get_minimum_size() const override;

	GridContainer();
};

#endif // GRID_CONTAINER_H
