/* Range: a control holding one number between a minimum and a maximum, with
 * a step and a page. The numbers live in a Shared record that several ranges
 * may use at once; every change made through any of them is signalled by all
 * of them that are inside the tree, in ascending address order. The value
 * never exceeds max - page and never falls below min, and no stored field is
 * ever NaN or infinite. */
#ifndef RANGE_H
#define RANGE_H

#include <set>

#include "scene/gui/control.h"

class Range : public Control {
	OBJ_TYPE(Range, Control);

	struct Shared {
		double value = 1;
		double min = 0;
		double max = 100;
		double step = 1;
		double page = 0;
		bool exp_edit = false;
		std::set<Range *> ranges;
		int emitting = 0; // walks in progress: the last range leaving defers the free

		/* Calls p_call on each member inside the tree, in order; a member
		 * that leaves or is freed on the way is skipped. */
		template <class F>
		void each_in_tree(F p_call);
		void emit_value_changed();
		void emit_changed(const char *p_what);
	};

	Shared *shared = nullptr;
	bool rounded_values = false;

	void _ref_shared(Shared *p_shared);
	void _unref_shared();
	void _share(Node *p_range);
	void _value_changed_notify();
	void _changed_notify(const char *p_what = "");

protected:
	virtual void _value_changed(double p_value) { (void)p_value; }
	static void _bind_methods();

public:
	double get_val() const { return shared->value; }
	double get_min() const { return shared->min; }
	double get_max() const { return shared->max; }
	double get_step() const { return shared->step; }
	double get_page() const { return shared->page; }
	double get_unit_value() const;

	void set_val(double p_val);
	void set_min(double p_min);
	void set_max(double p_max);
	void set_step(double p_step);
	void set_page(double p_page);
	void set_unit_value(double p_value);

	void set_rounded_values(bool p_enable) { rounded_values = p_enable; }
	bool is_rounded_values() const { return rounded_values; }
	void set_exp_unit_value(bool p_enable) { shared->exp_edit = p_enable; }
	bool is_unit_value_exp() const { return shared->exp_edit; }

	void share(Range *p_range);
	void unshare();

	Range();
	~Range();
};

#endif // RANGE_H
