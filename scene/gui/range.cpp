/* The value arithmetic and the shared record's join and leave rules. A
 * degenerate span (max = min, or an exponential form whose logarithms are
 * not finite) answers a unit value of 0 rather than a NaN that would reach
 * every grabber and bar drawn from it. */
#include "scene/gui/range.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

// Zero gives minus infinity and a negative number gives NaN, so callers keep to a positive minimum
// and test the result with isfinite.
static double _log2(double p_x) {
	return std::log(p_x) / std::log(2.0);
}

template <class F>
void Range::Shared::each_in_tree(F p_call) {
	// Handlers may make ranges join, leave or go: walk a snapshot.
	Range *local[8];
	// Up to eight ranges are copied to the stack; only larger groups pay for an allocation.
	std::vector<Range *> many;
	Range **list = local;
	const size_t count = ranges.size();
	if (count > 8) {
		many.assign(ranges.begin(), ranges.end());
		list = many.data();
	} else {
		std::copy(ranges.begin(), ranges.end(), local);
	}
	// While this count is above zero, _unref_shared leaves an empty record alone, so a handler
	// that frees the last range does not free the record under the loop. It is a count because a
	// handler may set a value and start a nested walk.
	emitting++;
	for (size_t i = 0; i < count; i++) {
		Range *r = list[i];
		// Membership is tested before r is used, since an earlier handler may have deleted it. The
		// first entry needs no test: no handler has run yet.
		if ((i == 0 || ranges.count(r)) && r->is_inside_tree())
			p_call(r);
	}
	emitting--;
	// The outermost walk frees a record that everyone left on the way. Nothing may touch a member
	// after this.
	if (ranges.empty() && emitting == 0)
		memdelete(this);
}

void Range::Shared::emit_value_changed() {
	each_in_tree([](Range *r) { r->_value_changed_notify(); });
}

void Range::Shared::emit_changed(const char *p_what) {
	each_in_tree([p_what](Range *r) { r->_changed_notify(p_what); });
}

// The virtual hook runs before the signal, and the value is read again for the signal, so a change
// made by the hook is what listeners receive.
void Range::_value_changed_notify() {
	static const StringName value_changed = "value_changed";
	_value_changed(shared->value);
	emit_signal(value_changed, shared->value);
	update();
}

void Range::_changed_notify(const char *p_what) {
	(void)p_what;
	emit_signal(SceneStringNames::get_singleton()->changed, shared->value);
	update();
}

// Rounding comes before clamping, so a limit wins over a whole number: with max 9.5 and no page,
// 9.7 rounds to 10 and is stored as 9.5. The step is not applied here. An unchanged value returns
// without a signal.
void Range::set_val(double p_val) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_val), "!Math::is_finite(p_val)");
	if (rounded_values)
		p_val = Math::round(p_val);
	const double top = shared->max - shared->page;
	if (!(p_val <= top))
		p_val = top;
	// The minimum is tested last and so wins when the page is larger than the span: min 0, max 10
	// and page 20 give a top of -10, and the value becomes 0.
	if (p_val < shared->min)
		p_val = shared->min;
	if (shared->value == p_val)
		return;
	shared->value = p_val;
	shared->emit_value_changed();
}

void Range::set_min(double p_min) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_min), "!Math::is_finite(p_min)");
	shared->min = p_min;
	// Passing the old value through set_val fits it to the new limit: a value of 5 becomes 10 when
	// the minimum rises to 10. value_changed is then sent before changed.
	set_val(shared->value);
	shared->emit_changed("range/min");
}

void Range::set_max(double p_max) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_max), "!Math::is_finite(p_max)");
	shared->max = p_max;
	set_val(shared->value);
	shared->emit_changed("range/max");
}

void Range::set_page(double p_page) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_page), "!Math::is_finite(p_page)");
	shared->page = p_page;
	set_val(shared->value);
	shared->emit_changed("range/page");
}

void Range::set_step(double p_step) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_step), "!Math::is_finite(p_step)");
	shared->step = p_step;
	// The stored value is not snapped to the new step; the step takes effect in set_unit_value.
	shared->emit_changed("range/step");
}

// The span runs to max, not to max - page, so 0 to 100 with a page of 20 tops out at 0.8. In
// exponential form 4 between 1 and 16 gives 2 / 4 = 0.5; a minimum of zero or less uses the linear
// form, as it has no logarithm.
double Range::get_unit_value() const {
	const Shared &s = *shared;
	if (s.exp_edit && s.min > 0) {
		if (s.max <= 0 || s.max == s.min)
			return 0;
		const double span = _log2(s.max) - _log2(s.min);
		const double r = (_log2(s.value) - _log2(s.min)) / span;
		return std::isfinite(r) ? r : 0;
	}
	if (s.max == s.min)
		return 0;
	return (s.value - s.min) / (s.max - s.min);
}

void Range::set_unit_value(double p_value) {
	ERR_FAIL_COND_TEXT(!std::isfinite(p_value), "!Math::is_finite(p_value)");
	const Shared &s = *shared;
	if (s.exp_edit && s.min > 0) {
		// The inverse of the exponential branch of get_unit_value: 0.5 between 1 and 16 gives 2 to
		// the power 2, or 4. No step is applied on this path.
		const double v = std::pow(2.0, _log2(s.min) + p_value * (_log2(s.max) - _log2(s.min)));
		set_val(std::isfinite(v) ? v : s.min);
		return;
	}
	double d = p_value * (s.max - s.min);
	// The distance from the minimum is snapped, not the value itself: from 3 to 103 with step 5,
	// 0.33 gives 33, snapped to 35, and so 38. A step of zero or less turns snapping off.
	if (s.step > 0)
		d = Math::round(d / s.step) * s.step;
	const double v = s.min + d;
	set_val(std::isfinite(v) ? v : s.min);
}

void Range::_ref_shared(Shared *p_shared) {
	// Without this test, a range sharing with itself would leave its record first, and as the last
	// member free what it is about to join.
	if (shared == p_shared)
		return;
	_unref_shared();
	shared = p_shared;
	shared->ranges.insert(this);
}

void Range::_unref_shared() {
	if (!shared)
		return;
	shared->ranges.erase(this);
	// If a walk is in progress, each_in_tree frees the record when it ends.
	if (shared->ranges.empty() && shared->emitting == 0)
		memdelete(shared);
	shared = nullptr;
}

void Range::_share(Node *p_range) {
	Range *r = p_range ? p_range->cast_to<Range>() : nullptr;
	ERR_FAIL_COND(!r);
	share(r);
}

// The given range joins this one's record and drops its own numbers, while its former partners
// keep theirs. Only the newcomer signals, because nothing changed for the ranges already here.
void Range::share(Range *p_range) {
	ERR_FAIL_NULL(p_range);
	p_range->_ref_shared(shared);
	p_range->_changed_notify();
	p_range->_value_changed_notify();
}

void Range::unshare() {
	// The numbers are copied before leaving, since leaving may free the old record. The member set
	// and the walk count stay behind, as they describe the old record. No signal is needed: the
	// values are equal.
	Shared *copy = memnew(Shared);
	copy->value = shared->value;
	copy->min = shared->min;
	copy->max = shared->max;
	copy->step = shared->step;
	copy->page = shared->page;
	copy->exp_edit = shared->exp_edit;
	_unref_shared();
	_ref_shared(copy);
}

Range::Range() {
	_ref_shared(memnew(Shared));
}

Range::~Range() {
	_unref_shared();
}

void Range::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("get_val", &Range::get_val);
	DB::bind_method("get_value", &Range::get_val);
	DB::bind_method("get_min", &Range::get_min);
	DB::bind_method("get_max", &Range::get_max);
	DB::bind_method("get_step", &Range::get_step);
	DB::bind_method("get_page", &Range::get_page);
	DB::bind_method("get_unit_value", &Range::get_unit_value);
	DB::bind_method("set_val", &Range::set_val);
	DB::bind_method("set_value", &Range::set_val);
	DB::bind_method("set_min", &Range::set_min);
	DB::bind_method("set_max", &Range::set_max);
	DB::bind_method("set_step", &Range::set_step);
	DB::bind_method("set_page", &Range::set_page);
	DB::bind_method("set_unit_value", &Range::set_unit_value);
	DB::bind_method("set_rounded_values", &Range::set_rounded_values);
	DB::bind_method("is_rounded_values", &Range::is_rounded_values);
	DB::bind_method("set_exp_unit_value", &Range::set_exp_unit_value);
	DB::bind_method("is_unit_value_exp", &Range::is_unit_value_exp);
	DB::bind_method("share", &Range::_share);
	DB::bind_method("unshare", &Range::unshare);

	DB::add_signal("Range", MethodInfo("value_changed", PropertyInfo(Variant::REAL, "value")));
	DB::add_signal("Range", MethodInfo("changed"));

	DB::add_property("Range", PropertyInfo(Variant::REAL, "range/min"), "set_min", "get_min");
	DB::add_property("Range", PropertyInfo(Variant::REAL, "range/max"), "set_max", "get_max");
	DB::add_property("Range", PropertyInfo(Variant::REAL, "range/step"), "set_step", "get_step");
	DB::add_property("Range", PropertyInfo(Variant::REAL, "range/page"), "set_page", "get_page");
	DB::add_property("Range", PropertyInfo(Variant::REAL, "range/value"), "set_val", "get_val");
	DB::add_property("Range", PropertyInfo(Variant::BOOL, "range/exp_edit"), "set_exp_unit_value", "is_unit_value_exp");
	DB::add_property("Range", PropertyInfo(Variant::BOOL, "range/rounded"), "set_rounded_values", "is_rounded_values");
}
