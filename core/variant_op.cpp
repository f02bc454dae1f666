/* The operators of values, the truth value and the comparisons built on them. */
#include "core/variant.h"

#include "core/object.h"

static const char *const _op_names[Variant::OP_MAX] = {
	"==",
	"!=",
	"<",
	"<=",
	">",
	">=",
	"+",
	"-",
	"*",
	"/",
	"- (negation)",
	"+ (positive)",
	"%",
	"..",
	"<<",
	">>",
	"&",
	"|",
	"^",
	"~",
	"and",
	"or",
	"xor",
	"not",
	"in",
};

String Variant::get_operator_name(Operator p_op) {
	ERR_FAIL_INDEX_V(p_op, OP_MAX, "");
	return _op_names[p_op];
}

bool Variant::booleanize(bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case NIL:
			return false;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int != 0;
		case REAL:
			return _data._real != 0;
		case STRING:
			return !_get<String>()->empty();
		case NODE_PATH:
			return !_get<NodePath>()->is_empty();
		case _RID:
			return _get<RID>()->get_id() != 0;
		case OBJECT:
			return _get_live_object() != nullptr;
		default:
			r_valid = false;
			return false;
	}
}

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	(void)p_op;
	(void)p_a;
	(void)p_b;
	(void)r_ret;
	r_valid = false;
}

bool Variant::in(const Variant &p_value, bool *r_valid) const {
	(void)p_value;
	if (r_valid)
		*r_valid = false;
	return false;
}

bool Variant::operator==(const Variant &p_variant) const {
	if (type != p_variant.type)
		return false;
	bool v;
	Variant r;
	evaluate(OP_EQUAL, *this, p_variant, r, v);
	return r;
}

bool Variant::operator!=(const Variant &p_variant) const {
	if (type != p_variant.type)
		return true;
	bool v;
	Variant r;
	evaluate(OP_NOT_EQUAL, *this, p_variant, r, v);
	return r;
}

bool Variant::operator<(const Variant &p_variant) const {
	if (type != p_variant.type)
		return type < p_variant.type;
	bool v;
	Variant r;
	evaluate(OP_LESS, *this, p_variant, r, v);
	return r;
}

uint32_t Variant::hash() const {
	return 0;
}

bool Variant::is_zero() const {
	return type == NIL;
}

bool Variant::is_one() const {
	return type == NIL;
}

Variant::operator String() const {
	return String();
}
