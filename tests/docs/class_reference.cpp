/* class_reference: writes the class reference (docs/classes) from the class
 * database as the tarvo executable fills it at start-up: INDEX.md and one
 * CLASS.md per registered class. Start-up runs through Main on the server OS
 * in an empty project of its own, so that nothing of a project reaches the
 * text. Classes, methods, signals and constants are sorted by name, so the
 * same build writes the same files; properties keep the order the class
 * lists them in. The database keeps no argument names or types: a method is
 * given by its argument count and the defaults of its last arguments.
 *
 *     class_reference OUTPUT_DIR
 */
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/variant_parser.h"
#include "main/main.h"
#include "platform/server/os_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A table cell: the pipe is the only character a cell cannot hold. */
std::string cell(const std::string &p_text) {
	std::string out;
	for (char c : p_text) {
		if (c == '|')
			out += "\\|";
		else if (c == '\n')
			out += ' ';
		else
			out += c;
	}
	return out;
}

/* Code text, in a span that its own backticks cannot end. */
std::string code(const std::string &p_text) {
	if (p_text.find('`') == std::string::npos)
		return "`" + p_text + "`";
	return "`` " + p_text + " ``";
}

std::string link(const std::string &p_class) {
	return "[" + p_class + "](" + p_class + ".md)";
}

/* A value as a project's text files write it. */
std::string value_text(const Variant &p_value) {
	String text;
	if (VariantWriter::write_to_string(p_value, text) != OK)
		text = p_value; // a kind the text format has no form for
	return utf8(text);
}

std::string type_text(Variant::Type p_type) {
	return p_type == Variant::NIL ? std::string("Variant") : utf8(Variant::get_type_name(p_type));
}

struct Method {
	std::string name;
	int arguments = 0;
	bool vararg = false;
	bool returns = false;
	std::vector<std::pair<int, std::string>> defaults; // (argument from 1, value)
};

struct Property {
	std::string name;
	std::string type;
	std::string setter;
	std::string getter;
	int index = -1; // >= 0: the first argument of the setter and getter
};

struct Signal {
	std::string name;
	std::vector<std::string> arguments; // "name: Type"
};

struct ClassDoc {
	std::string name;
	std::string base;
	bool creatable = false;
	std::vector<std::string> inherited_by;
	std::vector<Method> methods;
	std::vector<Property> properties;
	std::vector<Signal> signals;
	std::vector<std::pair<std::string, int>> constants;
};

std::vector<Method> read_methods(const StringName &p_class) {
	List<MethodInfo> list;
	ObjectTypeDB::get_method_list(p_class, &list, true);
	std::vector<Method> methods;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		MethodBind *bind = ObjectTypeDB::get_method(p_class, E->get().name);
		if (!bind)
			continue;
		Method m;
		m.name = utf8(E->get().name);
		m.arguments = bind->get_argument_count();
		m.vararg = bind->is_vararg();
		m.returns = bind->has_return();
		int first_default = m.arguments - bind->get_default_argument_count();
		for (int i = std::max(first_default, 0); i < m.arguments; i++)
			m.defaults.emplace_back(i + 1, value_text(bind->get_default_argument(i)));
		methods.push_back(m);
	}
	std::sort(methods.begin(), methods.end(), [](const Method &a, const Method &b) { return a.name < b.name; });
	return methods;
}

std::vector<Property> read_properties(const ObjectTypeDB::TypeInfo &p_info) {
	std::vector<Property> properties;
	for (const List<PropertyInfo>::Element *E = p_info.property_list.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		Property p;
		p.name = utf8(pi.name);
		p.type = type_text(pi.type);
		if (pi.hint == PROPERTY_HINT_RESOURCE_TYPE && pi.hint_string != "") {
			std::string resource = utf8(pi.hint_string);
			p.type += " (" + (ObjectTypeDB::type_exists(pi.hint_string) ? link(resource) : resource) + ")";
		} else if (pi.hint == PROPERTY_HINT_ENUM && pi.hint_string != "") {
			p.type += " (" + utf8(pi.hint_string.replace(",", ", ")) + ")";
		}
		if (const ObjectTypeDB::PropertySetGet *psg = p_info.property_setget.getptr(pi.name)) {
			p.setter = utf8(psg->setter);
			p.getter = utf8(psg->getter);
			p.index = psg->index;
		}
		properties.push_back(p);
	}
	return properties;
}

std::vector<Signal> read_signals(const StringName &p_class) {
	List<MethodInfo> list;
	ObjectTypeDB::get_signal_list(p_class, &list, true);
	std::vector<Signal> signals;
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		Signal s;
		s.name = utf8(E->get().name);
		for (const List<PropertyInfo>::Element *A = E->get().arguments.front(); A; A = A->next()) {
			std::string type = type_text(A->get().type);
			s.arguments.push_back(A->get().name == "" ? type : utf8(A->get().name) + ": " + type);
		}
		signals.push_back(s);
	}
	std::sort(signals.begin(), signals.end(), [](const Signal &a, const Signal &b) { return a.name < b.name; });
	return signals;
}

std::vector<std::pair<std::string, int>> read_constants(const StringName &p_class) {
	List<String> list;
	ObjectTypeDB::get_integer_constant_list(p_class, &list, true);
	std::vector<std::pair<std::string, int>> constants;
	for (const List<String>::Element *E = list.front(); E; E = E->next())
		constants.emplace_back(utf8(E->get()), ObjectTypeDB::get_integer_constant(p_class, E->get()));
	std::sort(constants.begin(), constants.end());
	return constants;
}

std::map<std::string, ClassDoc> read_classes() {
	List<StringName> names;
	ObjectTypeDB::get_type_list(&names);
	std::map<std::string, ClassDoc> classes;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		const StringName &name = E->get();
		const ObjectTypeDB::TypeInfo *info = ObjectTypeDB::types.getptr(name);
		if (!info)
			continue;
		ClassDoc &doc = classes[utf8(name)];
		doc.name = utf8(name);
		doc.base = utf8(info->inherits);
		doc.creatable = ObjectTypeDB::can_instance(name);
		doc.methods = read_methods(name);
		doc.properties = read_properties(*info);
		doc.signals = read_signals(name);
		doc.constants = read_constants(name);
	}
	for (auto &entry : classes) {
		auto base = classes.find(entry.second.base);
		if (base != classes.end())
			base->second.inherited_by.push_back(entry.first); // the map's order: sorted
	}
	return classes;
}

/* ------------------------------------------------------------ the pages */

const char *const REGENERATE = "Generated from the engine's class database by `tools/class_reference`; do not edit.";

/* A property's setter or getter; one that serves several properties takes
 * the property's index first. */
std::string accessor(const std::string &p_method, int p_index) {
	if (p_method.empty())
		return std::string();
	return p_index < 0 ? code(p_method) : code(p_method) + " (index " + std::to_string(p_index) + ")";
}

std::string class_page(const ClassDoc &p_doc, const std::map<std::string, ClassDoc> &p_classes) {
	std::string out = "# " + p_doc.name + "\n\n";
	if (p_doc.base != "") {
		out += "Inherits:";
		const char *sep = " ";
		for (std::string base = p_doc.base; base != "";) {
			out += sep + link(base);
			sep = " < ";
			auto next = p_classes.find(base);
			base = next == p_classes.end() ? std::string() : next->second.base;
		}
		out += "\n\n";
	}
	if (!p_doc.inherited_by.empty()) {
		out += "Inherited by:";
		const char *sep = " ";
		for (const std::string &child : p_doc.inherited_by) {
			out += sep + link(child);
			sep = ", ";
		}
		out += "\n\n";
	}
	if (!p_doc.creatable)
		out += "Not made by name: `" + p_doc.name + ".new()` reports an error and gives null (a base class, or an object the engine makes).\n\n";

	if (!p_doc.methods.empty()) {
		out += "## Methods\n\n| Method | Arguments | Defaults | Returns |\n|---|---|---|---|\n";
		for (const Method &m : p_doc.methods) {
			std::string arguments = std::to_string(m.arguments);
			if (m.vararg)
				arguments = m.arguments ? arguments + ", then any number" : "any number";
			std::string defaults;
			for (const auto &d : m.defaults)
				defaults += (defaults.empty() ? "" : ", ") + std::to_string(d.first) + ": " + code(d.second);
			out += "| " + code(m.name) + " | " + arguments + " | " + cell(defaults) + " | " + (m.returns ? "a value" : "nothing") + " |\n";
		}
		out += "\n";
	}
	if (!p_doc.properties.empty()) {
		out += "## Properties\n\n| Property | Type | Setter | Getter |\n|---|---|---|---|\n";
		for (const Property &p : p_doc.properties)
			out += "| " + code(p.name) + " | " + cell(p.type) + " | " + accessor(p.setter, p.index) + " | " + accessor(p.getter, p.index) + " |\n";
		out += "\n";
	}
	if (!p_doc.signals.empty()) {
		out += "## Signals\n\n";
		for (const Signal &s : p_doc.signals) {
			std::string arguments;
			for (const std::string &a : s.arguments)
				arguments += (arguments.empty() ? "" : ", ") + a;
			out += "- " + code(s.name + "(" + arguments + ")") + "\n";
		}
		out += "\n";
	}
	if (!p_doc.constants.empty()) {
		out += "## Constants\n\n| Constant | Value |\n|---|---|\n";
		for (const auto &c : p_doc.constants)
			out += "| " + code(c.first) + " | " + std::to_string(c.second) + " |\n";
		out += "\n";
	}
	out += std::string("---\n") + REGENERATE + "\n";
	return out;
}

std::string index_page(const std::map<std::string, ClassDoc> &p_classes) {
	std::string out = "# Class reference\n\n";
	out += "Every class the engine registers at start-up, with the members it declares\n"
	       "itself; a class also has those of its bases (\"Inherits\"). A script calls a\n"
	       "method by its name, reads and sets a property by its name (or through its\n"
	       "setter and getter) and connects to a signal by its name.\n\n"
	       "- Methods: the number of arguments, and the default values of the last ones\n"
	       "  (by position, from 1): a call may leave those out. The class database keeps\n"
	       "  no argument names or types and no return type, only whether a value is\n"
	       "  returned.\n"
	       "- Properties: in the order the class lists them, with the value type, the\n"
	       "  choices of an enumerated one (its value is the index) and the resource class\n"
	       "  of an object one. A setter or getter with an index serves several\n"
	       "  properties and takes the index as its first argument.\n"
	       "- Signals: the arguments as the class declares them.\n"
	       "- Constants: the class's integer constants, by name.\n\n"
	       "How a script lists the same at run time is in\n"
	       "[kxscript.md](../kxscript.md#engine-classes).\n\n";

	List<Globals::Singleton> singletons;
	Globals::get_singleton()->get_singletons(&singletons);
	std::vector<std::pair<std::string, std::string>> named;
	for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().ptr)
			named.emplace_back(utf8(E->get().name), utf8(E->get().ptr->get_type()));
	}
	std::sort(named.begin(), named.end());
	if (!named.empty()) {
		out += "## Singletons\n\nReached by name from any script.\n\n| Name | Class |\n|---|---|\n";
		for (const auto &s : named)
			out += "| " + code(s.first) + " | " + (p_classes.count(s.second) ? link(s.second) : s.second) + " |\n";
		out += "\n";
	}

	out += "## Classes\n\n| Class | Base |\n|---|---|\n";
	for (const auto &entry : p_classes)
		out += "| " + link(entry.first) + " | " + (entry.second.base.empty() ? "" : link(entry.second.base)) + " |\n";
	out += std::string("\n---\n") + REGENERATE + "\n";
	return out;
}

bool write_file(const std::filesystem::path &p_path, const std::string &p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		fprintf(stderr, "class_reference: cannot write %s\n", p_path.c_str());
		return false;
	}
	bool ok = fwrite(p_text.data(), 1, p_text.size(), f) == p_text.size();
	ok = fclose(f) == 0 && ok;
	if (!ok)
		fprintf(stderr, "class_reference: cannot write %s\n", p_path.c_str());
	return ok;
}

/* An empty project in a folder of its own under TMPDIR: start-up reads its
 * engine.cfg, and user:// is the folder itself. */
std::filesystem::path make_project() {
	const char *tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/class_reference.XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (!mkdtemp(name.data()))
		return std::filesystem::path();
	std::filesystem::path dir(name.data());
	if (!write_file(dir / "engine.cfg", "")) {
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
		return std::filesystem::path();
	}
	return dir;
}

} // namespace

int main(int argc, char *argv[]) {
	if (argc != 2) {
		fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
		return 2;
	}
	std::filesystem::path out_dir(argv[1]);
	std::error_code ec;
	std::filesystem::create_directories(out_dir, ec);
	if (ec) {
		fprintf(stderr, "class_reference: cannot make %s: %s\n", argv[1], ec.message().c_str());
		return 1;
	}
	std::filesystem::path project = make_project();
	if (project.empty()) {
		fprintf(stderr, "class_reference: cannot make a project folder in the temporary folder\n");
		return 1;
	}

	bool ok = true;
	{
		OS_Server os;
		std::string project_arg = project.string();
		char path_option[] = "-path";
		char *args[] = { path_option, project_arg.data() };
		if (Main::setup(argv[0], 2, args) != OK) {
			std::filesystem::remove_all(project, ec);
			return 1;
		}
		std::map<std::string, ClassDoc> classes = read_classes();
		ok = write_file(out_dir / "INDEX.md", index_page(classes));
		for (const auto &entry : classes)
			ok = ok && write_file(out_dir / (entry.first + ".md"), class_page(entry.second, classes));
		Main::cleanup();
	}
	std::filesystem::remove_all(project, ec);
	return ok ? 0 : 1;
}
