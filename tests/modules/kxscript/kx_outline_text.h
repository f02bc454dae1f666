/* Whole-script trees of KXParser as indented text, one line per item, for
 * comparing with a table row: classes with their flags, extends and end line;
 * signals, constants, members with their PropertyInfo, the initializers;
 * functions with arguments, defaults and line; blocks with their statements,
 * new-line markers ("nl N") and end lines. Expressions print as kx_tree_text
 * prints them. */
#ifndef KX_OUTLINE_TEXT_H
#define KX_OUTLINE_TEXT_H

#include <string>

#include "tests/modules/kxscript/kx_tree_text.h"

// Turns a parsed script into indented text by walking its tree downwards. kx_outline starts at the
// root class, the class function hands function bodies to the block function, and blocks hand
// their statements on one by one. Statements and blocks call each other, because a control-flow
// statement holds blocks of its own, so the block function has to be declared ahead of both. They
// all append finished lines to the same string, which makes the order of the calls the order of
// the text.
inline void kx_outline_block(const KXParser::BlockNode *p_block, int p_depth, std::string &r_out);

// Two spaces per level, so depth 2 gives four. The depth must not be negative, since it is cast to
// an unsigned size; callers start at 0 and only add.
inline std::string kx_outline_pad(int p_depth) {
	return std::string((size_t)p_depth * 2, ' ');
}

inline void kx_outline_statement(const KXParser::Node *p_node, int p_depth, std::string &r_out) {
	typedef KXParser K;
	const std::string pad = kx_outline_pad(p_depth);
	switch (p_node->type) {
		case K::Node::TYPE_NEWLINE:
			r_out += pad + "nl " + std::to_string(p_node->line) + "\n";
			break;
		case K::Node::TYPE_LOCAL_VAR: {
			const K::LocalVarNode *local = static_cast<const K::LocalVarNode *>(p_node);
			r_out += pad + "local " + utf8_text(local->name) + (local->assign ? " " + kx_tree_text(local->assign) : "") + "\n";
		} break;
		case K::Node::TYPE_ASSERT:
			r_out += pad + "assert " + kx_tree_text(static_cast<const K::AssertNode *>(p_node)->condition) + "\n";
			break;
		case K::Node::TYPE_BREAKPOINT:
			r_out += pad + "breakpoint\n";
			break;
		case K::Node::TYPE_CONTROL_FLOW: {
			const K::ControlFlowNode *cf = static_cast<const K::ControlFlowNode *>(p_node);
			// The kind indexes this table directly, so the order here has to match the parser's
			// enumeration: kind 4 prints "break".
			static const char *kinds[] = { "if", "for", "while", "?", "break", "continue", "return" };
			std::string line = pad + kinds[cf->kind];
			for (int i = 0; i < cf->arguments.size(); i++)
				line += " " + kx_tree_text(cf->arguments[i]);
			r_out += line + "\n";
			// Either body may be null. The "else" line keeps the statement's own indentation,
			// which ties it to its "if" when several are nested.
			if (cf->body)
				kx_outline_block(cf->body, p_depth + 1, r_out);
			if (cf->body_else) {
				r_out += pad + "else\n";
				kx_outline_block(cf->body_else, p_depth + 1, r_out);
			}
		} break;
		default:
			r_out += pad + kx_tree_text(p_node) + "\n";
			break;
	}
}

inline void kx_outline_block(const KXParser::BlockNode *p_block, int p_depth, std::string &r_out) {
	// Collected first because the variables go on the block's header line, as in "block end 7 vars
	// a@3 b@5"; without variables it is just "block end 7".
	std::string vars;
	for (int i = 0; i < p_block->variables.size(); i++)
		vars += " " + utf8_text(p_block->variables[i].name) + "@" + std::to_string(p_block->variables[i].line);
	r_out += kx_outline_pad(p_depth) + "block end " + std::to_string(p_block->end_line) + (vars.empty() ? "" : " vars" + vars) + "\n";
	for (const KXParser::NodeList<KXParser::Node *>::Element *e = p_block->statements.front(); e; e = e->next())
		kx_outline_statement(e->get(), p_depth + 1, r_out);
}

// Items come out grouped by kind, not in source order, so expected text has to follow the order of
// the loops below. Inner classes come last, one level deeper.
inline void kx_outline_class(const KXParser::ClassNode *p_class, int p_depth, std::string &r_out) {
	typedef KXParser K;
	const std::string pad = kx_outline_pad(p_depth);
	std::string head = pad + "class";
	if (p_class->name != StringName())
		head += " " + utf8_text(p_class->name);
	if (p_class->tool)
		head += " tool";
	if (p_class->extends_used) {
		head += " extends";
		if (p_class->extends_path != StringName())
			head += " '" + utf8_text(p_class->extends_path) + "'";
		// Names after the first are joined with dots, so a path and two names give "extends 'a.kx'
		// B.C".
		for (int i = 0; i < p_class->extends_class.size(); i++)
			head += (i ? "." : " ") + utf8_text(p_class->extends_class[i]);
	}
	r_out += head + " end " + std::to_string(p_class->end_line) + "\n";
	const std::string in = kx_outline_pad(p_depth + 1);
	for (int i = 0; i < p_class->signals.size(); i++) {
		std::string s = in + "signal " + utf8_text(p_class->signals[i].name) + "(";
		for (int j = 0; j < p_class->signals[i].arguments.size(); j++)
			s += (j ? " " : "") + utf8_text(p_class->signals[i].arguments[j]);
		r_out += s + ")\n";
	}
	for (int i = 0; i < p_class->constant_expressions.size(); i++)
		r_out += in + "const " + utf8_text(p_class->constant_expressions[i].identifier) + " " + kx_tree_text(p_class->constant_expressions[i].expression) + "\n";
	for (int i = 0; i < p_class->members.size(); i++) {
		const K::ClassNode::Member &m = p_class->members[i];
		std::string s = in + "var " + utf8_text(m.identifier) + " line " + std::to_string(m.line);
		const PropertyInfo &pi = m.export_info;
		// Type, hint and usage print as plain numbers, and empty strings keep their quotes so that
		// each field stays in its place.
		s += " info(" + std::to_string(pi.type) + " '" + utf8_text(pi.name) + "' " + std::to_string(pi.hint) + " '" + utf8_text(pi.hint_string) + "' " + std::to_string(pi.usage) + ")";
		if (m.setter != StringName())
			s += " set " + utf8_text(m.setter);
		if (m.getter != StringName())
			s += " get " + utf8_text(m.getter);
		if (m.rpc_mode)
			s += " rpc " + std::to_string(m.rpc_mode);
		r_out += s + "\n";
	}
	// Both initializer blocks must exist, even if empty, as their statement lists are read
	// directly.
	for (const K::NodeList<K::Node *>::Element *e = p_class->initializer->statements.front(); e; e = e->next())
		r_out += in + "init " + kx_tree_text(e->get()) + "\n";
	for (const K::NodeList<K::Node *>::Element *e = p_class->ready_initializer->statements.front(); e; e = e->next())
		r_out += in + "ready " + kx_tree_text(e->get()) + "\n";
	// The first pass takes the ordinary functions, the second the static ones. The word "static"
	// comes from the function's own flag, so a function put in the wrong list shows up in the
	// text.
	for (int list = 0; list < 2; list++) {
		const Vector<K::FunctionNode *> &functions = list ? p_class->static_functions : p_class->functions;
		for (int i = 0; i < functions.size(); i++) {
			const K::FunctionNode *f = functions[i];
			std::string s = in + (f->is_static ? "static func " : "func ") + utf8_text(f->name) + "(";
			for (int j = 0; j < f->arguments.size(); j++)
				s += (j ? " " : "") + utf8_text(f->arguments[j]);
			s += ")";
			for (int j = 0; j < f->default_values.size(); j++)
				s += " " + kx_tree_text(f->default_values[j]);
			s += " line " + std::to_string(f->line);
			if (f->rpc_mode)
				s += " rpc " + std::to_string(f->rpc_mode);
			r_out += s + "\n";
			// The function's line already sits at depth + 1, so its body goes to depth + 2.
			kx_outline_block(f->body, p_depth + 2, r_out);
		}
	}
	for (int i = 0; i < p_class->inner_classes.size(); i++)
		kx_outline_class(p_class->inner_classes[i], p_depth + 1, r_out);
}

inline std::string kx_outline(const KXParser &p_parser) {
	const KXParser::Node *root = p_parser.get_parse_tree();
	// Checked before the cast below, which is valid only for a class node.
	if (!root || root->type != KXParser::Node::TYPE_CLASS)
		return "<no class>";
	std::string out;
	kx_outline_class(static_cast<const KXParser::ClassNode *>(root), 0, out);
	return out;
}

#endif // KX_OUTLINE_TEXT_H
