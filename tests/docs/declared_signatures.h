/* declared_signatures: the signatures of the bound methods as the engine's
 * C++ declarations give them, read from the file tools/bound_signatures.py
 * writes, and their check against the class database, which keeps only a
 * binding's argument count, its defaults and whether it returns a value. A
 * default comes as the expression written, the Variant type the binding
 * makes of it and the values of that type's script constructor, made into
 * the value here so that it compares with the database's. */
#ifndef DECLARED_SIGNATURES_H
#define DECLARED_SIGNATURES_H

#include "core/variant.h"

#include <map>
#include <string>
#include <vector>

class MethodBind;

/* A type as scripts see it: a Variant type (NIL: any value), with the C++
 * enumeration an int is; or a class. */
struct DeclaredType {
	Variant::Type variant = Variant::NIL;
	std::string enumeration; // "IP_Address.AddrType"
	std::string class_name; // set for an object
};

struct DeclaredDefault {
	std::string expression; // as written in the binding
	Variant value; // what it makes
	std::string problem; // why it could not be made, else empty
};

struct DeclaredArgument {
	std::string name; // without `p_`; empty where the declaration names none
	DeclaredType type;
	bool has_default = false;
	DeclaredDefault default_value;
};

struct DeclaredMethod {
	std::string bound; // the binding's source line
	std::string declared; // the declaration's source line
	std::string unread; // why the method's declaration could not be read, else empty
	bool vararg = false; // arguments: the MethodInfo's, then any number
	std::vector<DeclaredArgument> arguments;
	std::vector<DeclaredDefault> surplus_defaults; // registered beyond the arguments, first
	bool returns = false;
	DeclaredType return_type;
};

/* By the class database's class name, then by method name. */
typedef std::map<std::string, std::map<std::string, DeclaredMethod>> DeclaredClasses;

/* A value as a project's text files write it (the pages' form of a default). */
std::string value_text(const Variant &p_value);

/* False, with r_error, when the file is missing or not the tool's form. */
bool read_declared_signatures(const std::string &p_path, DeclaredClasses &r_classes, std::string &r_error);

/* How a binding differs from its declaration, one text per difference. */
std::vector<std::string> binding_differences(const DeclaredMethod &p_declared, const MethodBind &p_bind);

#endif // DECLARED_SIGNATURES_H
