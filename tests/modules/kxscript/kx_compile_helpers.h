/* What the compiler tests share: a source compiled into a fresh script, the
 * code of a compiled function as readable lines (opcodes by name, addresses
 * decoded), and a loader of .kx files that parses and compiles them into
 * scripts, standing in for the language's own until that exists. */
#ifndef KX_COMPILE_HELPERS_H
#define KX_COMPILE_HELPERS_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/os/thread.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_test_helpers.h"

struct KXCompileResult {
	Ref<KXScript> script;
	Error parse_error = OK;
	Error error = OK;
	std::string text; // the compiler's first error, or the parser's
	int line = -1;
	int column = -1;
};

/* Parses and compiles p_source into p_script (a fresh one when null); the
 * script path, when given, is what relative paths resolve against. */
inline KXCompileResult kx_compile(const std::string &p_source, const String &p_path = String(), Ref<KXScript> p_script = Ref<KXScript>(), bool p_keep_state = false) {
	KXCompileResult r;
	r.script = p_script.is_valid() ? p_script : Ref<KXScript>(memnew(KXScript));
	if (p_path != "")
		r.script->set_script_path(p_path);
	KXParser parser;
	r.parse_error = parser.parse(String::utf8(p_source.c_str()), p_path.get_base_dir(), false, p_path);
	if (r.parse_error != OK) {
		r.text = utf8_text(parser.get_error());
		r.line = parser.get_error_line();
		r.column = parser.get_error_column();
		return r;
	}
	KXCompiler compiler;
	r.error = compiler.compile(&parser, r.script.ptr(), p_keep_state);
	r.text = utf8_text(compiler.get_error());
	r.line = compiler.get_error_line();
	r.column = compiler.get_error_column();
	return r;
}

/* Attaches an instance of p_script to p_owner as the script's instancing
 * does (members sized, attached), then runs the initializer. */
inline KXInstance *kx_attach(Object *p_owner, const Ref<KXScript> &p_script) {
	KXInstance *instance = memnew(KXInstance);
	instance->setup(p_owner, p_script);
	p_owner->set_script_instance(instance);
	if (p_script->get_initializer()) {
		Variant::CallError err;
		p_script->get_initializer()->call(instance, nullptr, 0, err);
	}
	return instance;
}

inline const char *kx_opcode_name(int p_opcode) {
	return p_opcode >= 0 && p_opcode < KXFunction::OPCODE_MAX ? KXFunction::OPCODE_INFO[p_opcode].name : "?";
}

/* An address as text: self, class, member:N, cconst:NAME, constN:TYPE VALUE
 * (N the constant's index), stack:N, var:N, global:NAME, nil. */
inline std::string kx_address_text(const KXFunction *p_function, int p_address) {
	const int index = KXFunction::get_address_index(p_address);
	switch (KXFunction::get_address_type(p_address)) {
		case KXFunction::ADDR_TYPE_SELF: return index ? "self?" : "self";
		case KXFunction::ADDR_TYPE_CLASS: return index ? "class?" : "class";
		case KXFunction::ADDR_TYPE_MEMBER: return "member:" + std::to_string(index);
		case KXFunction::ADDR_TYPE_CLASS_CONSTANT: return "cconst:" + utf8_text(String(p_function->get_global_name(index)));
		case KXFunction::ADDR_TYPE_LOCAL_CONSTANT: return "const" + std::to_string(index) + ":" + constant_text(p_function->get_constant(index));
		case KXFunction::ADDR_TYPE_STACK: return "stack:" + std::to_string(index);
		case KXFunction::ADDR_TYPE_STACK_VARIABLE: return "var:" + std::to_string(index);
		case KXFunction::ADDR_TYPE_GLOBAL: {
			const KXScriptLanguage *language = KXScriptLanguage::get_singleton();
			if (language) {
				for (const Map<StringName, int>::Element *E = language->get_global_map().front(); E; E = E->next()) {
					if (E->get() == index)
						return "global:" + utf8_text(String(E->key()));
				}
			}
			return "global:" + std::to_string(index);
		}
		case KXFunction::ADDR_TYPE_NIL: return index ? "nil?" : "nil";
		default: return "bad:" + std::to_string(p_address);
	}
}

/* One line per instruction: "position OPCODE operands". Names print as
 * 'name', jump targets as @position, counts as #n. */
inline std::vector<std::string> kx_disassemble(const KXFunction *p_function) {
	std::vector<std::string> lines;
	const int32_t *code = p_function->get_code();
	const int size = p_function->get_code_size();
	int ip = 0;
	while (ip < size) {
		const int words = KXFunction::get_instruction_size(code + ip, size - ip);
		if (words < 1) {
			lines.push_back(std::to_string(ip) + " BAD");
			break;
		}
		const int32_t *w = code + ip;
		std::string line = std::to_string(ip) + " " + kx_opcode_name(w[0]);
		auto addr = [&](int p_at) { line += " " + kx_address_text(p_function, w[p_at]); };
		auto name = [&](int p_at) { line += " '" + utf8_text(String(p_function->get_global_name(w[p_at]))) + "'"; };
		auto target = [&](int p_at) { line += " @" + std::to_string(w[p_at]); };
		auto count = [&](int p_at) { line += " #" + std::to_string(w[p_at]); };
		switch (w[0]) {
			case KXFunction::OPCODE_OPERATOR:
				line += " " + utf8_text(Variant::get_operator_name(Variant::Operator(w[1])));
				addr(2), addr(3), addr(4);
				break;
			case KXFunction::OPCODE_EXTENDS_TEST:
			case KXFunction::OPCODE_SET:
			case KXFunction::OPCODE_GET:
				addr(1), addr(2), addr(3);
				break;
			case KXFunction::OPCODE_SET_NAMED:
			case KXFunction::OPCODE_GET_NAMED:
				addr(1), name(2), addr(3);
				break;
			case KXFunction::OPCODE_ASSIGN:
			case KXFunction::OPCODE_YIELD_SIGNAL:
				addr(1), addr(2);
				break;
			case KXFunction::OPCODE_ASSIGN_TRUE:
			case KXFunction::OPCODE_ASSIGN_FALSE:
			case KXFunction::OPCODE_YIELD_RESUME:
			case KXFunction::OPCODE_RETURN:
			case KXFunction::OPCODE_ASSERT:
				addr(1);
				break;
			case KXFunction::OPCODE_CONSTRUCT:
				line += " " + utf8_text(Variant::get_type_name(Variant::Type(w[1])));
				count(2);
				for (int i = 3; i < words; i++)
					addr(i);
				break;
			case KXFunction::OPCODE_CALL_BUILT_IN:
				line += std::string(" ") + KXFunctions::get_func_name(KXFunctions::Function(w[1]));
				count(2);
				for (int i = 3; i < words; i++)
					addr(i);
				break;
			case KXFunction::OPCODE_CALL_SELF_BASE:
				name(1), count(2);
				for (int i = 3; i < words; i++)
					addr(i);
				break;
			case KXFunction::OPCODE_CONSTRUCT_ARRAY:
			case KXFunction::OPCODE_CONSTRUCT_DICTIONARY:
				count(1);
				for (int i = 2; i < words; i++)
					addr(i);
				break;
			case KXFunction::OPCODE_CALL:
			case KXFunction::OPCODE_CALL_RETURN:
				count(1), addr(2), name(3);
				for (int i = 4; i < words; i++)
					addr(i);
				break;
			case KXFunction::OPCODE_JUMP:
				target(1);
				break;
			case KXFunction::OPCODE_JUMP_IF:
			case KXFunction::OPCODE_JUMP_IF_NOT:
				addr(1), target(2);
				break;
			case KXFunction::OPCODE_ITERATE_BEGIN:
			case KXFunction::OPCODE_ITERATE:
				addr(1), addr(2), target(3), addr(4);
				break;
			case KXFunction::OPCODE_LINE:
				line += " " + std::to_string(w[1]);
				break;
			default:
				break;
		}
		lines.push_back(line);
		ip += words;
	}
	return lines;
}

/* Reads .kx files into scripts: the script enters the resource cache under
 * its path before it compiles, so a script that reaches itself through its
 * base finds itself still compiling. Loads from outside the project are
 * refused: they never make script classes. The first error of each path's
 * last compilation is kept. */
class KXTestLoader : public ResourceFormatLoader {
public:
	std::map<std::string, KXCompileResult> results;

	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		if (r_error)
			*r_error = ERR_FILE_CANT_OPEN;
		if (ResourceLoader::is_load_restricted())
			return RES();
		const String path = p_original_path != "" ? p_original_path : p_path;
		if (!FileAccess::exists(p_path))
			return RES();
		const Vector<uint8_t> bytes = FileAccess::get_file_as_array(p_path);
		std::string source(reinterpret_cast<const char *>(bytes.ptr()), bytes.size());
		Ref<KXScript> script = memnew(KXScript);
		script->set_script_path(path);
		script->set_path(path);
		KXCompileResult r = kx_compile(source, path, script);
		if (r.error == OK && r.parse_error == OK) {
			for (const Map<StringName, Ref<KXScript>>::Element *E = script->get_subclasses().front(); E; E = E->next())
				KXScript::_set_subclass_path(const_cast<KXScript *>(E->get().ptr()), path);
		}
		r.script = Ref<KXScript>();
		results[utf8_text(path)] = r;
		if (r_error)
			*r_error = OK;
		return script;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("kx"); }
	bool handles_type(const String &p_type) const override { return p_type == "Script" || p_type == "KXScript"; }
	String get_resource_type(const String &p_path) const override { return p_path.extension().to_lower() == "kx" ? "KXScript" : ""; }
};

/* One script call for a thread of its own: p_method of the host's script
 * instance with (first, second, rounds), and what it returned. */
struct KXThreadCall {
	Object *host = nullptr;
	Variant first;
	Variant second;
	int rounds = 0;
	StringName method;
	Variant result;
};

/* Runs the calls at once, each on a thread of its own, and waits for all. */
inline void kx_call_on_threads(KXThreadCall *p_calls, int p_count) {
	auto body = [](void *p_call) {
		KXThreadCall *c = static_cast<KXThreadCall *>(p_call);
		const Variant rounds = c->rounds;
		const Variant *args[3] = { &c->first, &c->second, &rounds };
		Variant::CallError err;
		c->result = c->host->get_script_instance()->call(c->method, args, 3, err);
	};
	std::vector<Thread *> threads;
	for (int i = 0; i < p_count; i++)
		threads.push_back(Thread::create(body, &p_calls[i]));
	for (Thread *t : threads) {
		ASSERT_NE(t, nullptr);
		Thread::wait_to_finish(t);
		memdelete(t);
	}
}

#endif // KX_COMPILE_HELPERS_H
