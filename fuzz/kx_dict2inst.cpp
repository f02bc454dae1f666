// Arbitrary bytes decoded as a value (decode_variant) and handed to dict2inst
// in a small project of KX scripts, the way a save file or a peer's packet
// reaches it; a dictionary without "@path" is tried again naming a project
// script. A call either fails with NIL or a message, or makes an object of a
// project script (its file under "res://") that inst2dict turns back into a
// dictionary naming a project file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_script.h"

namespace {

class FuzzGlobals : public Globals {
public:
	explicit FuzzGlobals(const String &p_resource_path) { resource_path = p_resource_path; }
};

KXScriptLanguage *language = nullptr;
ResourceFormatLoaderKXScript *loader = nullptr;

void write_file(const std::string &p_path, const char *p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	fuzz_check(f != nullptr);
	fputs(p_text, f);
	fclose(f);
}

void set_up_project() {
	const std::string dir = "/dev/shm/tarvo-fuzz-dict2inst-" + std::to_string(getpid());
	mkdir(dir.c_str(), 0700);
	write_file(dir + "/base.kx", "var b = \"base\"\n");
	write_file(dir + "/s.kx", "extends \"res://base.kx\"\n"
	                          "var a = 1\n"
	                          "var g = 2 setget set_g\n"
	                          "func set_g(v):\n"
	                          "\tg = v\n"
	                          "class Outer:\n"
	                          "\tvar o\n"
	                          "\tclass Inner:\n"
	                          "\t\tvar x\n");
	write_file(dir + "/needs_args.kx", "func _init(a):\n\tpass\n");
	new FuzzGlobals(String::utf8(dir.c_str())); // lives for the whole run
	ObjectTypeDB::register_type<KXScript>();
	ObjectTypeDB::register_type<KXFunctionState>();
	ObjectTypeDB::register_type<KXNativeClass>();
	language = new KXScriptLanguage;
	language->init();
	loader = new ResourceFormatLoaderKXScript;
	ResourceLoader::add_resource_format_loader(loader);
}

void call(KXFunctions::Function p_func, const Variant &p_arg, Variant &r_ret, Variant::CallError &r_error) {
	const Variant *args[1] = { &p_arg };
	KXFunctions::call(p_func, args, 1, r_ret, r_error);
}

void try_dict2inst(const Variant &p_value) {
	Variant made;
	Variant::CallError err;
	call(KXFunctions::FUNC_DICT2INST, p_value, made, err);
	if (err.error != Variant::CallError::CALL_OK) {
		fuzz_check(made.get_type() == Variant::NIL || made.get_type() == Variant::STRING);
		return;
	}
	Object *obj = made;
	fuzz_check(obj != nullptr);
	ScriptInstance *si = obj->get_script_instance();
	fuzz_check(si != nullptr && si->get_language() == language);
	Ref<KXScript> script = si->get_script();
	fuzz_check(script.is_valid() && script->get_script_path().begins_with("res://"));

	Variant back;
	call(KXFunctions::FUNC_INST2DICT, made, back, err);
	fuzz_check(err.error == Variant::CallError::CALL_OK && back.get_type() == Variant::DICTIONARY);
	const Dictionary d = back;
	fuzz_check(String(d["@path"]).is_resource_file());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		set_up_project();
		return true;
	}();
	(void)ready;
	if (size > (1 << 16))
		return 0;

	Variant value;
	if (decode_variant(value, data, int(size), nullptr) != OK)
		return 0;
	try_dict2inst(value);
	if (value.get_type() == Variant::DICTIONARY) {
		Dictionary d = value;
		if (!d.has("@path")) {
			Dictionary named = d.copy();
			named["@path"] = "res://s.kx";
			try_dict2inst(named);
		}
	}
	return 0;
}
