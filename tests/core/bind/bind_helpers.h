/* What the tests of the script-facing classes share: calls through the bound
 * methods by name, as a script makes them, byte and text conversions, and a
 * Python run for the outside peers (its program given as text). */
#ifndef BIND_HELPERS_H
#define BIND_HELPERS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/variant.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

inline std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A call by name through the class database, checked to be a valid call. */
inline Variant call_bound(Object *p_object, const char *p_method, const std::vector<Variant> &p_args = {}) {
	std::vector<const Variant *> args;
	for (const Variant &v : p_args)
		args.push_back(&v);
	Variant::CallError err;
	Variant ret = p_object->call(p_method, args.empty() ? nullptr : args.data(), (int)args.size(), err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << p_method;
	return ret;
}

inline std::vector<uint8_t> bytes_of(const ByteArray &p_array) {
	std::vector<uint8_t> out(p_array.size());
	ByteArray::Read r = p_array.read();
	for (int i = 0; i < p_array.size(); i++)
		out[i] = r[i];
	return out;
}

struct PythonRun {
	int status = -1;
	std::string out; // standard output and standard error
};

/* Runs the program with python3 and the arguments given. */
inline PythonRun run_python(const std::string &p_program, const std::vector<std::string> &p_args = {}) {
	PythonRun run;
	TempFolder folder("tarvo-peer");
	folder.write("peer.py", p_program);

	std::vector<std::string> argv = { "python3", folder.at("peer.py") };
	argv.insert(argv.end(), p_args.begin(), p_args.end());
	PeerResult result = run_peer_merged(argv);
	run.status = result.exit_code;
	run.out = result.out;
	return run;
}

#endif // BIND_HELPERS_H
