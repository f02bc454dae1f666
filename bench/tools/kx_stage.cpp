/* One stage of the KX front end on one file, as a process of its own, for
 * the whole-process benchmarks beside the Lua compiler:
 *   kx_stage tokenize FILE.kx        scans the text to its end
 *   kx_stage read FILE.kxc           loads a compiled token file
 *   kx_stage compile FILE.kx OUT     writes the compiled token file of a text
 *   kx_stage expressions FILE.kx     parses and folds one statement-level
 *                                    expression per line, to the end
 *   kx_stage script FILE.kx          parses a whole script from its text
 *   kx_stage script_compiled FILE.kxc
 *                                    parses a whole script from its
 *                                    compiled token file
 *   kx_stage front_end FILE.kx       parses a whole script from its text and
 *                                    compiles it into a script's tables
 *                                    and functions (never run)
 * The exit code is 0 when the stage succeeded. */
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/bench_files.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "modules/kxscript/kx_tokenizer.h"
#include "scene/register_scene_types.h"
#include "tests/support/core_setup.h"
#include "tests/support/test_os.h"

namespace {

class OS_Stage : public OS_Test {};

int run(int argc, char **argv) {
	if (argc < 3)
		return 2;
	std::vector<char> bytes;
	if (!read_file(argv[2], bytes))
		return 2;

	if (!strcmp(argv[1], "expressions")) {
		String source;
		if (source.parse_utf8(bytes.data(), (int)bytes.size()))
			return 1;
		KXParser parser;
		KXParser::ExpressionContext context;
		context.allow_assign = true;
		Vector<KXParser::Node *> roots;
		KXTokenizer::Token end = KXTokenizer::TK_EMPTY;
		if (parser.parse_expressions(source, context, roots, &end) != OK || end != KXTokenizer::TK_EOF) {
			fprintf(stderr, "%d: %s\n", parser.get_error_line(), parser.get_error().utf8().get_data());
			return 1;
		}
		return 0;
	}
	if (!strcmp(argv[1], "script")) {
		String source;
		if (source.parse_utf8(bytes.data(), (int)bytes.size()))
			return 1;
		KXParser parser;
		if (parser.parse(source) != OK) {
			fprintf(stderr, "%d: %s\n", parser.get_error_line(), parser.get_error().utf8().get_data());
			return 1;
		}
		return 0;
	}
	if (!strcmp(argv[1], "front_end")) {
		String source;
		if (source.parse_utf8(bytes.data(), (int)bytes.size()))
			return 1;
		// The engine classes a script may extend, and the names it sees.
		register_scene_types();
		int result = 0;
		{
			KXScriptLanguage language;
			language.init();
			KXParser parser;
			if (parser.parse(source) != OK) {
				fprintf(stderr, "%d: %s\n", parser.get_error_line(), parser.get_error().utf8().get_data());
				result = 1;
			} else {
				Ref<KXScript> script = memnew(KXScript);
				KXCompiler compiler;
				if (compiler.compile(&parser, script.ptr()) != OK) {
					fprintf(stderr, "%d: %s\n", compiler.get_error_line(), compiler.get_error().utf8().get_data());
					result = 1;
				}
			}
		}
		unregister_scene_types();
		return result;
	}
	if (!strcmp(argv[1], "script_compiled")) {
		Vector<uint8_t> file;
		file.resize((int)bytes.size());
		memcpy(file.ptr(), bytes.data(), bytes.size());
		KXParser parser;
		if (parser.parse_bytecode(file) != OK) {
			fprintf(stderr, "%d: %s\n", parser.get_error_line(), parser.get_error().utf8().get_data());
			return 1;
		}
		return 0;
	}
	if (!strcmp(argv[1], "tokenize") || !strcmp(argv[1], "compile")) {
		String source;
		if (source.parse_utf8(bytes.data(), (int)bytes.size()))
			return 1;
		if (!strcmp(argv[1], "compile")) {
			if (argc < 4)
				return 2;
			Vector<uint8_t> file = KXTokenizerBuffer::parse_code_string(source);
			FILE *f = file.size() ? fopen(argv[3], "wb") : nullptr;
			if (!f)
				return 1;
			fwrite(file.ptr(), 1, file.size(), f);
			fclose(f);
			return 0;
		}
		KXTokenizerText tk;
		tk.set_code(source);
		while (true) {
			KXTokenizer::Token t = tk.get_token();
			if (t == KXTokenizer::TK_EOF)
				return 0;
			if (t == KXTokenizer::TK_ERROR)
				return 1;
			tk.advance();
		}
	}
	if (!strcmp(argv[1], "read")) {
		KXTokenizerBuffer buffer;
		return buffer.set_code_buffer((const uint8_t *)bytes.data(), (int)bytes.size()) == OK ? 0 : 1;
	}
	return 2;
}

} // namespace

int main(int argc, char **argv) {
	OS_Stage os;
	core_setup(&os);
	int result = run(argc, argv);
	core_teardown(&os);
	return result;
}
