/* declared_signatures: reads tools/bound_signatures.py's file and compares
 * each declaration with the binding the class database holds. The file is
 * read whole and parsed by the engine's JSON reader, whose numbers are
 * floats: the Variant type numbers and an int's constructor value are
 * turned back to whole numbers here. */
#include "tests/docs/declared_signatures.h"

#include "core/io/json.h"
#include "core/method_bind.h"
#include "core/variant_parser.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// The temporary that utf8() makes lives until the end of the full expression, so the returned
// std::string has copied the bytes before they go.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// A missing key and a value of another type both give nullptr, so callers need one test for the
// two. The pointer leads into the dictionary's own storage and holds only while that dictionary is
// kept unchanged.
const Variant *member(const Dictionary &p_object, const char *p_key, Variant::Type p_type) {
	const Variant *value = p_object.getptr(String(p_key));
	return value && value->get_type() == p_type ? value : nullptr;
}

std::string text_member(const Dictionary &p_object, const char *p_key) {
	const Variant *value = member(p_object, p_key, Variant::STRING);
	return value ? utf8(*value) : std::string();
}

bool flag_member(const Dictionary &p_object, const char *p_key) {
	const Variant *value = member(p_object, p_key, Variant::BOOL);
	return value && bool(*value);
}

// A "class" string wins over a "variant" number when both are given. On false r_type is left as it
// came.
bool read_type(const Variant &p_value, DeclaredType &r_type) {
	if (p_value.get_type() != Variant::DICTIONARY)
		return false;
	const Dictionary type = p_value;
	if (const Variant *name = member(type, "class", Variant::STRING)) {
		r_type.variant = Variant::OBJECT;
		r_type.class_name = utf8(*name);
		return true;
	}
	const Variant *number = member(type, "variant", Variant::REAL);
	// The range is tested on the double, before the cast, so a number below 0 or from VARIANT_MAX
	// up never becomes a Variant::Type. A fraction is dropped: 4.7 gives 4.
	if (!number || double(*number) < 0 || double(*number) >= Variant::VARIANT_MAX)
		return false;
	r_type.variant = Variant::Type(int(double(*number)));
	r_type.enumeration = text_member(type, "enum");
	return true;
}

/* The value made as the binding makes it: the type's script constructor on
 * the values given, none for the type's default. */
void make_default(const Dictionary &p_default, DeclaredDefault &r_default) {
	// Stored before anything can fail, because binding_differences quotes the expression beside
	// the problem.
	r_default.expression = text_member(p_default, "expression");
	const Variant *number = member(p_default, "variant", Variant::REAL);
	const Variant *values = member(p_default, "args", Variant::ARRAY);
	// A default that cannot be made does not fail the file. The reason stays in `problem` and
	// comes out later as one difference of that method.
	if (!number || !values || double(*number) < 0 || double(*number) >= Variant::VARIANT_MAX) {
		r_default.problem = "no type or values to make it from";
		return;
	}
	const Variant::Type type = Variant::Type(int(double(*number)));
	Array args = *values;
	if (type == Variant::NIL) {
		r_default.value = Variant();
		return;
	}
	// A null object is still of type OBJECT, and same_value refuses values of different types, so
	// it must not be made as a plain nil.
	if (type == Variant::OBJECT && args.empty()) {
		r_default.value = Variant((Object *)nullptr);
		return;
	}
	if (type == Variant::INT && args.size() == 1 && args[0].get_type() == Variant::REAL) {
		// A whole number of the file; a C++ integer keeps its low 32 bits.
		const double whole = args[0];
		// 9.2e18 lies just under 2^63, about 9.223e18. Casting a double outside int64_t's range is
		// undefined, so larger values are refused first.
		if (std::fabs(whole) < 9.2e18)
			r_default.value = Variant(int64_t(whole));
		else
			r_default.problem = "an integer out of range";
		return;
	}
	// These pointers lead into `args`, which must stay alive and unresized until construct has
	// returned.
	std::vector<const Variant *> pointers;
	for (int i = 0; i < args.size(); i++)
		pointers.push_back(&args[i]);
	Variant::CallError error;
	r_default.value = Variant::construct(type, pointers.empty() ? nullptr : pointers.data(), (int)pointers.size(), error);
	if (error.error != Variant::CallError::CALL_OK)
		r_default.problem = "no constructor of " + utf8(Variant::get_type_name(type)) + " takes those " + std::to_string(args.size()) + " values";
}

// Each path that returns false also fills r_error. The caller looks only at that text and drops
// the result, so a new failure path must set it too.
bool read_method(const Dictionary &p_method, DeclaredMethod &r_method, std::string &r_error) {
	r_method.bound = text_member(p_method, "bound");
	r_method.declared = text_member(p_method, "declared");
	r_method.unread = text_member(p_method, "unread");
	r_method.vararg = flag_member(p_method, "vararg");
	// With a reason in `unread` the arguments and the result are not asked for, and the method
	// still counts as read.
	if (!r_method.unread.empty())
		return true;
	const Variant *arguments = member(p_method, "args", Variant::ARRAY);
	if (!arguments) {
		r_error = "no arguments";
		return false;
	}
	const Array list = *arguments;
	for (int i = 0; i < list.size(); i++) {
		if (list[i].get_type() != Variant::DICTIONARY) {
			r_error = "argument " + std::to_string(i + 1) + " is not an object";
			return false;
		}
		const Dictionary a = list[i];
		DeclaredArgument argument;
		argument.name = text_member(a, "name");
		const Variant *type = a.getptr(String("type"));
		if (!type || !read_type(*type, argument.type)) {
			r_error = "argument " + std::to_string(i + 1) + " has no type";
			return false;
		}
		// A "default" that is absent or not an object leaves has_default false, which
		// binding_differences takes as an argument without one.
		if (const Variant *given = member(a, "default", Variant::DICTIONARY)) {
			argument.has_default = true;
			make_default(*given, argument.default_value);
		}
		r_method.arguments.push_back(argument);
	}
	if (const Variant *surplus = member(p_method, "surplus_defaults", Variant::ARRAY)) {
		const Array defaults = *surplus;
		for (int i = 0; i < defaults.size(); i++) {
			DeclaredDefault d;
			if (defaults[i].get_type() == Variant::DICTIONARY)
				make_default(defaults[i], d);
			else
				d.problem = "not an object";
			r_method.surplus_defaults.push_back(d);
		}
	}
	// The key's presence alone decides that the method returns something; its value must then be a
	// readable type or the method is refused.
	if (const Variant *returned = p_method.getptr(String("return"))) {
		r_method.returns = true;
		if (!read_type(*returned, r_method.return_type)) {
			r_error = "a result with no type";
			return false;
		}
	}
	return true;
}

// Types are compared first, so an int 1 and a real 1.0 differ even though their numbers agree.
bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	if (p_a.get_type() == Variant::REAL) {
		// The file's decimal text need not give the double back bit for bit.
		const double a = p_a;
		const double b = p_b;
		// The tolerance is absolute up to 1 and relative above it: 0.5 allows a gap of 1e-6, 1000
		// a gap of 1e-3.
		return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
	}
	return p_a == p_b;
}

} // namespace

std::string value_text(const Variant &p_value) {
	String text;
	if (VariantWriter::write_to_string(p_value, text) != OK)
		text = p_value; // a kind the text format has no form for
	return utf8(text);
}

bool read_declared_signatures(const std::string &p_path, DeclaredClasses &r_classes, std::string &r_error) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream read;
	read << in.rdbuf();
	// A failed open leaves its flag on `in`, so the one test after the read is enough to catch it.
	if (!in) {
		r_error = p_path + ": cannot be read (tools/bound_signatures.py writes it)";
		return false;
	}
	const std::string bytes = read.str();
	Dictionary root;
	String message;
	int line = 0;
	if (JSON::parse(String::utf8(bytes.data(), (int)bytes.size()), root, message, line) != OK) {
		r_error = p_path + ":" + std::to_string(line + 1) + ": " + utf8(message);
		return false;
	}
	const Variant *classes = member(root, "classes", Variant::DICTIONARY);
	if (!classes) {
		r_error = p_path + ": no \"classes\" object";
		return false;
	}
	const Dictionary by_class = *classes;
	bool ok = true;
	by_class.for_each([&](const Variant &p_class, const Variant &p_methods) {
		if (p_methods.get_type() != Variant::DICTIONARY) {
			r_error = p_path + ": the class " + utf8(p_class) + " is not an object";
			return ok = false;
		}
		const Dictionary methods = p_methods;
		// Indexing creates the class's entry even when it has no methods. What was stored before
		// an error stays in r_classes, so callers must go by the result.
		std::map<std::string, DeclaredMethod> &into = r_classes[utf8(p_class)];
		methods.for_each([&](const Variant &p_name, const Variant &p_method) {
			std::string problem;
			DeclaredMethod method;
			if (p_method.get_type() != Variant::DICTIONARY)
				problem = "not an object";
			else
				read_method(p_method, method, problem);
			if (!problem.empty()) {
				r_error = p_path + ": " + utf8(p_class) + "." + utf8(p_name) + ": " + problem;
				return ok = false;
			}
			into[utf8(p_name)] = method;
			return true;
		});
		// The inner lambda's false reaches only the inner for_each; `ok` carries the failure on to
		// the outer one and to the caller.
		return ok;
	});
	return ok;
}

std::vector<std::string> binding_differences(const DeclaredMethod &p_declared, const MethodBind &p_bind) {
	std::vector<std::string> out;
	if (!p_declared.unread.empty())
		return out; // nothing to compare: the page says why
	if (p_bind.is_vararg() != p_declared.vararg)
		out.push_back(p_bind.is_vararg() ? "the class database's binding takes any number of arguments, the declaration a fixed number" : "the declaration takes any number of arguments, the class database's binding a fixed number");
	const int count = (int)p_declared.arguments.size();
	if (p_bind.get_argument_count() != count)
		out.push_back("the class database counts " + std::to_string(p_bind.get_argument_count()) + " arguments, the declaration " + std::to_string(count));
	if (p_bind.has_return() != p_declared.returns)
		out.push_back(p_bind.has_return() ? "the class database's binding returns a value, the declaration nothing" : "the declaration returns a value, the class database's binding nothing");

	// Last argument first, as the database keeps them, then the surplus.
	std::vector<std::pair<std::string, const DeclaredDefault *>> declared;
	int first_default = count;
	// Walks back over the unbroken run of defaults at the end. For (a, b = 1, c = 2) it goes from
	// 3 to 1, so b and c are the ones paired with the database.
	while (first_default > 0 && p_declared.arguments[first_default - 1].has_default)
		first_default--;
	// A default before that run is reported here and kept out of `declared`, so it takes no part
	// in the pairing below.
	for (int i = 0; i < first_default; i++) {
		if (p_declared.arguments[i].has_default)
			out.push_back("argument " + std::to_string(i + 1) + " has a default before arguments that have none");
	}
	// The order must match the held list index by index: for (a, b = 1, c = 2) entry 0 is argument
	// 3's default and entry 1 is argument 2's.
	for (int i = count - 1; i >= first_default; i--)
		declared.emplace_back("argument " + std::to_string(i + 1) + "'s default", &p_declared.arguments[i].default_value);
	for (int i = (int)p_declared.surplus_defaults.size() - 1; i >= 0; i--)
		declared.emplace_back("a default beyond the arguments", &p_declared.surplus_defaults[i]);
	const Vector<Variant> held = p_bind.get_default_arguments();
	// With unequal counts the pairs would no longer belong together, so the comparison ends at
	// this one difference.
	if (held.size() != (int)declared.size()) {
		out.push_back("the class database holds " + std::to_string(held.size()) + " defaults, the declaration gives " + std::to_string(declared.size()));
		return out;
	}
	for (int i = 0; i < held.size(); i++) {
		const DeclaredDefault &d = *declared[i].second;
		// A default with a problem may have no usable value, so the problem is reported and the
		// comparison skipped.
		if (!d.problem.empty())
			out.push_back(declared[i].first + " `" + d.expression + "`: " + d.problem);
		else if (!same_value(held[i], d.value))
			out.push_back(declared[i].first + ": the class database holds `" + value_text(held[i]) + "` (" + utf8(Variant::get_type_name(held[i].get_type())) + "), `" + d.expression + "` makes `" + value_text(d.value) + "` (" + utf8(Variant::get_type_name(d.value.get_type())) + ")");
	}
	return out;
}
