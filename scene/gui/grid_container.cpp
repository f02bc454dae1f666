/* The grid's two passes. Both consider the visible child controls, top-level
 * ones included; a column's and a row's size is the largest truncated child
 * minimum in it. Shares are truncated and not clamped below: a grid smaller
 * than its minimum shrinks its expanding cells. The tables are taken out of
 * the control while a pass runs, so a script called from a child's resize
 * may measure the grid again. */
#include "scene/gui/grid_container.h"

#include <utility>

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

Size2 GridContainer::_measure(Tables &r_tables, int p_hsep, int p_vsep) const {
	r_tables.cols.clear();
	r_tables.rows.clear();
	r_tables.cells.clear();
	auto grow = [](std::vector<Line> &r_table, int p_index, int p_size, bool p_expand) {
		if (p_index >= int(r_table.size())) {
			r_table.push_back({ p_size, p_expand });
			return;
		}
		Line &line = r_table[p_index];
		line.size = MAX(line.size, p_size);
		line.expand = line.expand || p_expand;
	};
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || !c->is_visible())
			continue;
		const int row = idx / columns;
		const int col = idx % columns;
		const Size2 ms = c->get_combined_minimum_size();
		grow(r_tables.cols, col, real_to_int32_saturate(ms.x), (c->get_h_size_flags() & SIZE_EXPAND) != 0);
		grow(r_tables.rows, row, real_to_int32_saturate(ms.y), (c->get_v_size_flags() & SIZE_EXPAND) != 0);
		r_tables.cells.push_back({ c, c->get_instance_ID(), col, row });
		idx++;
	}
	float w = 0, h = 0;
	for (const Line &l : r_tables.cols)
		w += float(l.size);
	for (const Line &l : r_tables.rows)
		h += float(l.size);
	const int max_col = MAX(int(r_tables.cols.size()) - 1, 0);
	const int max_row = MAX(int(r_tables.rows.size()) - 1, 0);
	return Size2(w + float(p_hsep) * float(max_col), h + float(p_vsep) * float(max_row));
}

Size2 GridContainer::get_minimum_size() const {
	Tables t;
	std::swap(t, spare);
	const Size2 ms = _measure(t, get_constant("hseparation"), get_constant("vseparation"));
	std::swap(t, spare);
	return ms;
}

void GridContainer::_resort() {
	const int hsep = get_constant("hseparation");
	const int vsep = get_constant("vseparation");
	const Size2 size = get_size();
	Tables t;
	std::swap(t, spare);
	const Size2 min = _measure(t, hsep, vsep);
	int expand_cols = 0, expand_rows = 0;
	for (const Line &l : t.cols)
		expand_cols += l.expand;
	for (const Line &l : t.rows)
		expand_rows += l.expand;
	const int col_share = expand_cols > 0 ? real_to_int32_saturate((size.width - min.width) / float(expand_cols)) : 0;
	const int row_share = expand_rows > 0 ? real_to_int32_saturate((size.height - min.height) / float(expand_rows)) : 0;

	int64_t x = 0, y = 0; // a separation of any size moves the cells after it
	for (const Cell &cell : t.cells) {
		Object *alive = ObjectDB::get_instance(cell.id);
		if (alive != cell.child || cell.child->get_parent() != this)
			continue;
		const Line &col = t.cols[cell.col];
		const Line &row = t.rows[cell.row];
		if (cell.col == 0) {
			x = 0;
			if (cell.row > 0) {
				const Line &above = t.rows[cell.row - 1];
				y += int64_t(above.size) + vsep + (above.expand ? row_share : 0);
			}
		}
		const int64_t w = int64_t(col.size) + (col.expand ? col_share : 0);
		const int64_t h = int64_t(row.size) + (row.expand ? row_share : 0);
		fit_child_in_rect(cell.child, Rect2(float(x), float(y), float(w), float(h)));
		x += int64_t(col.size) + hsep + (col.expand ? col_share : 0);
	}
	std::swap(t, spare);
}

void GridContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN)
		_resort();
}

void GridContainer::set_columns(int p_columns) {
	ERR_FAIL_COND_SQUEEZED(p_columns < 1);
	columns = p_columns;
	queue_sort();
	minimum_size_changed();
}

GridContainer::GridContainer() {
	set_stop_mouse(false);
}

void GridContainer::_bind_methods() {
	ObjectTypeDB::bind_method("set_columns", &GridContainer::set_columns);
	ObjectTypeDB::bind_method("get_columns", &GridContainer::get_columns);
	ObjectTypeDB::add_property("GridContainer", PropertyInfo(Variant::INT, "columns", PROPERTY_HINT_RANGE, "1,1024,1"), "set_columns", "get_columns");
}
