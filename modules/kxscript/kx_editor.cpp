/* The KX language's editor operations: validating a text and listing its
 * functions, finding a function's line, the new-script template and the
 * function stub, re-indenting with tabs, and the language's description
 * (extension, delimiters, public functions and constants). Every operation
 * is const in spirit and keeps nothing between calls. */
#include "modules/kxscript/kx_script.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/math_defs.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_tokenizer.h"

// Parses the text once and stops at the first failure, so a false result from the parser comes
// with a line, a column and a message. On success the three error outputs are left as the caller
// passed them, and r_functions is filled only when it is not null.
bool KXScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path, List<String> *r_functions) const {
	KXParser parser;
	if (parser.parse(p_script, p_path.get_base_dir(), true, p_path, false) != OK) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}

	const KXParser::Node *root = parser.get_parse_tree();
	ERR_FAIL_COND_V(!root, false);
	// The report names the check as written, without spaces around "!=".
	ERR_FAIL_COND_SQUEEZED_V(root->type != KXParser::Node::TYPE_CLASS, false);
	if (!r_functions)
		return true;

	// By declaration line; a later function on the same line replaces the earlier.
	const KXParser::ClassNode *cl = static_cast<const KXParser::ClassNode *>(root);
	Map<int, String> by_line;
	for (int i = 0; i < cl->functions.size(); i++)
		by_line[cl->functions[i]->line] = cl->functions[i]->name;
	for (int i = 0; i < cl->static_functions.size(); i++)
		by_line[cl->static_functions[i]->line] = cl->static_functions[i]->name;
	for (const Map<int, String>::Element *E = by_line.front(); E; E = E->next())
		r_functions->push_back(E->get() + ":" + itos(E->key()));
	return true;
}

// Scans tokens instead of parsing, so a function can be found in text that does not parse as a
// whole. A tokenizer error ends the search with -1, which hides any function after it.
int KXScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	KXTokenizerText tk;
	tk.set_code(p_code);
	// Starting at 0 lets a function on the very first line match, before any newline token has set
	// the indent.
	int indent = 0;
	while (true) {
		const KXTokenizer::Token token = tk.get_token();
		if (token == KXTokenizer::TK_NEWLINE)
			indent = tk.get_token_line_indent();
		if (token == KXTokenizer::TK_EOF || token == KXTokenizer::TK_ERROR)
			return -1;
		// Only unindented functions count, so a method of an indented inner class with the same
		// name is passed over. The identifier is read only after the lookahead is known to be one.
		if (indent == 0 && token == KXTokenizer::TK_KW_FUNC && tk.get_token(1) == KXTokenizer::TK_IDENTIFIER && String(tk.get_token_identifier(1)) == p_function)
			return tk.get_token_line();
		tk.advance();
	}
}

// Arguments come as "name:type" and only the name is kept: "_on_hit" with "body:Object" and
// "n:int" gives "func _on_hit( body, n ):", and with no arguments "func _on_hit():".
String KXScriptLanguage::make_function(const String &p_class, const String &p_name, const StringArray &p_args) const {
	(void)p_class;
	String text = "func " + p_name + "(";
	if (p_args.size()) {
		text += " ";
		for (int i = 0; i < p_args.size(); i++) {
			if (i > 0)
				text += ", ";
			text += p_args[i].get_slice(":", 0);
		}
		text += " ";
	}
	text += "):\n\tpass # replace with function body\n";
	return text;
}

Ref<Script> KXScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	(void)p_class_name;
	String text = String("extends %BASE%\n\n") +
	        "# class member variables go here, for example:\n" +
	        "# var a = 2\n" +
	        "# var b = \"textvar\"\n\n" +
	        "func _ready():\n" +
	        "\t# Called every time the node is added to the scene.\n" +
	        "\t# Initialization here\n" +
	        "\tpass\n";
	// The Ref keeps the new script alive until the caller holds it. Only its source text is set
	// here.
	Ref<KXScript> script = memnew(KXScript);
	script->set_source_code(text.replace("%BASE%", p_base_class_name));
	return script;
}

// The depth of a line is the number of widths on the stack, not its width, so uneven indentation
// still becomes one tab per level. Widths 0, 4, 8, 4 give 0, 1, 2 and 1 tabs.
void KXScriptLanguage::auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {
	Vector<String> lines = p_code.split("\n");
	Vector<int> widths; // the stack of indentation widths, innermost last

	for (int i = 0; i < lines.size(); i++) {
		const String &line = lines[i];
		// A tab and a space each count as one character of width.
		int width = 0;
		while (width < line.length() && (line[width] == ' ' || line[width] == '\t'))
			width++;
		const String content = line.strip_edges();
		// Blank and comment lines keep their text and leave the stack alone, so a comment at
		// column 0 does not close the block around it.
		if (content.length() == 0 || content.begins_with("#"))
			continue;

		const int top = widths.empty() ? 0 : widths[widths.size() - 1];
		if (width > top) {
			widths.push_back(width);
		} else if (width < top) {
			while (!widths.empty() && widths[widths.size() - 1] > width)
				widths.resize(widths.size() - 1);
			// A dedent to a width between two levels opens its own level: with 4 and 8 stacked,
			// width 6 drops 8 and pushes 6, giving two tabs.
			if (!widths.empty() && widths[widths.size() - 1] != width)
				widths.push_back(width);
		}

		// Earlier lines have already gone through the stack without being rewritten, so the first
		// rewritten line starts at the right depth.
		if (i >= p_from_line) {
			String rewritten;
			for (int j = 0; j < widths.size(); j++)
				rewritten += "\t";
			lines.ptr()[i] = rewritten + content;
		} else if (i > p_to_line) {
			break;
		}
	}

	String code;
	for (int i = 0; i < lines.size(); i++) {
		if (i > 0)
			code += "\n";
		code += lines[i];
	}
	p_code = code;
}

Error KXScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint) {
	(void)p_code;
	(void)p_base_path;
	(void)p_owner;
	(void)r_options;
	(void)r_call_hint;
	return OK;
}

Script *KXScriptLanguage::create_script() const {
	// A raw pointer with no Ref taken here; the caller has to take ownership.
	return memnew(KXScript);
}

bool KXScriptLanguage::has_named_classes() const {
	return false;
}

void KXScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("kx");
}

void KXScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("#");
	// The space separates the opening mark from the closing one; "#" above has no closing mark.
	p_delimiters->push_back("\"\"\" \"\"\"");
}

void KXScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
}

void KXScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	for (int i = 0; i < KXFunctions::FUNC_MAX; i++)
		p_functions->push_back(KXFunctions::get_info(KXFunctions::Function(i)));

	// This entry and the two after it are built by hand, following those read from KXFunctions.
	MethodInfo preload("preload:Resource", PropertyInfo(Variant::STRING, "path"));
	preload.return_value = PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_RESOURCE_TYPE, "Resource");
	p_functions->push_back(preload);

	MethodInfo yield("yield:KXFunctionState", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "signal"));
	yield.default_arguments.push_back((int)Variant::NIL);
	yield.default_arguments.push_back((int)Variant::STRING);
	p_functions->push_back(yield);

	p_functions->push_back(MethodInfo("assert", PropertyInfo(Variant::BOOL, "condition")));
}

void KXScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", Variant((double)Math_PI)));
}
