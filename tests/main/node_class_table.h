/* The node classes a script can make and every notification code a class
 * names, from the class database of an engine started in a child run of the
 * test (with TARVO_NOTIFICATION_SWEEP_FULL set, every code below 100 as
 * well, where the classes' own unnamed ones lie). Call from a test's body:
 * the child run is the test itself, up to the table. */
#ifndef NODE_CLASS_TABLE_H
#define NODE_CLASS_TABLE_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "tests/main/script_run.h"
#include "tests/main/startup_fixture.h"

const char *const NODE_CLASS_TABLE_PATH = "TARVO_NODE_CLASS_TABLE";

/* The table's lines: "class NAME" for each node class a script can make,
 * "code N" for each code. */
inline void write_node_class_table(const char *p_path) {
	OS_ServerTest os;
	ASSERT_EQ(startup_setup({ "-path", startup_fixture("empty_project") }), OK);
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	std::set<int> codes;
	for (int code = 0; getenv("TARVO_NOTIFICATION_SWEEP_FULL") && code < 100; code++)
		codes.insert(code);
	std::set<std::string> classes;
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		List<String> constants;
		ObjectTypeDB::get_integer_constant_list(E->get(), &constants, true);
		for (const List<String>::Element *C = constants.front(); C; C = C->next()) {
			if (C->get().begins_with("NOTIFICATION_"))
				codes.insert(ObjectTypeDB::get_integer_constant(E->get(), C->get()));
		}
		if (ObjectTypeDB::is_type(E->get(), "Node") && ObjectTypeDB::can_instance(E->get()))
			classes.insert(String(E->get()).utf8().get_data());
	}
	std::ofstream table(p_path);
	for (const std::string &name : classes)
		table << "class " << name << "\n";
	for (int code : codes)
		table << "code " << code << "\n";
}

/* The table, written by a child run into a temporary folder of the test's. */
inline void read_node_class_table(std::vector<std::string> &r_classes, std::vector<std::string> &r_codes) {
	std::unique_ptr<TempFolder> folder;
	if (!getenv(NODE_CLASS_TABLE_PATH)) { // the child run finds the parent's
		folder.reset(new TempFolder("tarvo-node-class-table"));
		setenv(NODE_CLASS_TABLE_PATH, folder->at("table").c_str(), 1);
	}
	EXPECT_IN_BARE_PROCESS({ write_node_class_table(getenv(NODE_CLASS_TABLE_PATH)); });
	std::ifstream table(getenv(NODE_CLASS_TABLE_PATH));
	std::string kind, value;
	while (table >> kind >> value)
		(kind == "class" ? r_classes : r_codes).push_back(value);
	unsetenv(NODE_CLASS_TABLE_PATH);
}

/* p_items joined by ", ". */
inline std::string joined(const std::vector<std::string> &p_items) {
	std::string out;
	for (const std::string &item : p_items)
		out += (out.empty() ? "" : ", ") + item;
	return out;
}

/* p_script with its %TYPES% (the classes by name, as a script writes them)
 * and %NAMES% (the same as texts) given. */
inline std::string with_node_classes(std::string p_script, const std::vector<std::string> &p_classes) {
	p_script.replace(p_script.find("%TYPES%"), 7, joined(p_classes));
	std::vector<std::string> names;
	for (const std::string &name : p_classes)
		names.push_back("\"" + name + "\"");
	p_script.replace(p_script.find("%NAMES%"), 7, joined(names));
	return p_script;
}

/* A sweep's project run by the tarvo executable: it ends on its own with
 * exit code 3, no sanitizer reporting on the way; what it printed. */
inline ScriptRunOutput run_node_class_sweep(const TempFolder &p_project) {
	const ProcessResult r = run_tarvo({ "-path", p_project.path, "-s", "main.kx" }, p_project.path, 0, SIGTERM, 300);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 3);
	EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos);
	EXPECT_EQ(r.out.find("runtime error"), std::string::npos);
	return ScriptRunOutput(r.out);
}

#endif // NODE_CLASS_TABLE_H
