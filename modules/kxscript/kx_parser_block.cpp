/* The parser's statement level: blocks by indentation, local variables,
 * conditions, loops and the other statements, and the recovery after a
 * completion cursor. */
#include "modules/kxscript/kx_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/kxscript/kx_script.h"

/* Completion recovery. */

bool KXParser::_recover_from_completion() {
	// Only a parse for completion has a cursor to recover from: elsewhere the
	// marker is an ordinary token and its statement fails as any other.
	if (!for_completion || !completion_found)
		return false;
	// Skips the rest of the cursor's line but leaves the stopping token unread, so that a newline
	// still reaches the caller's loop and its indentation check.
	while (true) {
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_NEWLINE || token == KXTokenizer::TK_EOF || token == KXTokenizer::TK_ERROR)
			break;
		_advance();
	}
	completion_found = false;
	// Drops the error that the failed expression raised, unless the skipping itself stopped at a
	// tokenizer error. In that case the flag stays set and, although the result is true, the
	// calling loop ends at its own error_set test.
	error_set = _token() == KXTokenizer::TK_ERROR;
	// The failed expression may have stopped inside parentheses; what follows
	// the cursor's line is read at the top level again.
	parenthesis_depth = 0;
	return true;
}

/* Blocks and statements: indentation levels are the counts of tabs and spaces
 * that open a line, each counting one. */

bool KXParser::_end_statement() {
	KXTokenizer::Token token = _token();
	if (token == KXTokenizer::TK_SEMICOLON) {
		_advance();
		return true;
	}
	// A newline counts as an end but is not consumed: _parse_newline() has to see it to compare
	// the next line's indentation with the open levels.
	return token == KXTokenizer::TK_NEWLINE || token == KXTokenizer::TK_EOF;
}

// indent_levels is storage that grows (16, 32, 64 and so on), while indent_count says how many of
// its entries are open. Closing a level only lowers the count, so read the innermost level through
// the count and not through the size.
void KXParser::_push_indent(int p_indent) {
	if (unlikely(indent_count == indent_levels.size()))
		indent_levels.resize(MAX(16, indent_count * 2));
	indent_levels.set(indent_count++, p_indent);
}

// Opens the body that follows a header's colon and pushes its level; _parse_newline() later pops
// it. On false no level was pushed, and the callers add an error that names their own construct.
// p_block receives the nodes for blank lines and may be null, as it is for a class body.
bool KXParser::_enter_indent_block(BlockNode *p_block) {
	if (_token() != KXTokenizer::TK_COLON) {
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	_advance();
	if (_token() != KXTokenizer::TK_NEWLINE) {
		// The statements go on after the colon, on the same line.
		_push_indent(_innermost_indent() + 1);
		return true;
	}
	// Stops at the last of several newlines, because the indentation that counts is that of the
	// first line with content. The blank lines before it still get their nodes.
	while (_token() == KXTokenizer::TK_NEWLINE && tokenizer->get_token(1) == KXTokenizer::TK_NEWLINE) {
		if (p_block) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = _token_line();
			_append(p_block->statements, nl);
		}
		_advance();
	}
	// Read while the newline is still the current token; the advance comes after the level is
	// pushed.
	const int indent = tokenizer->get_token_line_indent();
	if (indent <= _innermost_indent()) {
		print_line("current: " + itos(_innermost_indent()) + " indent: " + itos(indent));
		print_line("less than current");
		return false;
	}
	_push_indent(indent);
	_advance();
	return true;
}

// Consumes a newline and adjusts the open levels. True means the current block goes on. False
// means either an error or that at least one level was closed, and callers tell the two apart by
// error_set.
bool KXParser::_parse_newline() {
	KXTokenizer::Token next = tokenizer->get_token(1);
	// A blank line, or a newline before the end of the file, says nothing about indentation and
	// closes no level.
	if (next == KXTokenizer::TK_EOF || next == KXTokenizer::TK_NEWLINE) {
		_advance();
		return true;
	}
	const int indent = tokenizer->get_token_line_indent();
	int current = _innermost_indent();
	if (indent > current) {
		_set_error("Unexpected indent.");
		return false;
	}
	if (indent == current) {
		_advance();
		return true;
	}
	// Closes levels until one equals the new indentation. With levels 0, 1, 2 and a next line at
	// 0, both 2 and 1 are popped at once; the block at 1 then notices the drop by its own level
	// test. With levels 0, 4 and a line at 2, popping 4 leaves 0, which is less than 2, so the
	// line matches nothing.
	while (true) {
		if (indent_count == 1) {
			_set_error("Invalid indent. BUG?");
			return false;
		}
		indent_count--;
		current = _innermost_indent();
		if (indent > current) {
			_set_error("Unindent does not match any outer indentation level.");
			return false;
		}
		if (indent == current) {
			_advance();
			return false;
		}
	}
}

// Parses a body into p_nested and puts the enclosing current_block back afterwards. The result
// tells only whether an error occurred: the dedent that ended the body may have closed the
// caller's level too, which the caller must check for itself.
bool KXParser::_parse_nested_block(BlockNode *p_nested, bool p_static, const char *p_error) {
	if (!_enter_indent_block(p_nested)) {
		_set_error(p_error);
		return false;
	}
	if (!_enter_nesting())
		return false;
	BlockNode *outer = current_block;
	current_block = p_nested;
	_parse_block(p_nested, p_static);
	current_block = outer;
	nesting.exit();
	return !error_set;
}

// A declaration yields two statements, a LocalVarNode and an assignment to the name. Without an
// initializer the assignment takes a fresh ConstantNode, so "var x" in a loop body still produces
// an assignment.
bool KXParser::_parse_local_var(BlockNode *p_block, bool p_static) {
	_advance();
	if (_token() != KXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected identifier for local variable name.");
		return false;
	}
	StringName name = tokenizer->get_token_identifier();
	_advance();
	BlockNode::Variable variable;
	variable.name = name;
	variable.line = _token_line();
	// The variable and its LocalVarNode are in the block before the initializer is parsed, so they
	// remain there when the expression fails at a completion cursor.
	p_block->variables.push_back(variable);

	LocalVarNode *local = alloc_node<LocalVarNode>();
	local->name = name;
	_append(p_block->statements, local);

	Node *value;
	if (_token() == KXTokenizer::TK_OP_ASSIGN) {
		_advance();
		value = _parse_and_reduce_expression(p_block, p_static, false, false);
		if (!value)
			return _recover_from_completion();
		// Set only for a written initializer. The same value node is then also the right operand
		// of the assignment below.
		local->assign = value;
	} else {
		ConstantNode *nil = alloc_node<ConstantNode>();
		value = nil;
	}
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = name;
	OperatorNode *assign = alloc_node<OperatorNode>();
	assign->op = OperatorNode::OP_ASSIGN;
	assign->arguments.set_operands(id, value);
	_append(p_block->statements, assign);

	if (!_end_statement()) {
		_set_error("Expected end of statement (var)");
		return false;
	}
	return true;
}

// p_level is the level of the block that holds the 'if'. An elif becomes a new CF_IF inside the
// previous branch's body_else, so "if a, elif b, else" turns into if a, else { if b, else { } },
// and latest points at the branch that takes the next else.
bool KXParser::_parse_if(BlockNode *p_block, bool p_static, int p_level) {
	_advance();
	Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
	if (!condition)
		return _recover_from_completion();
	ControlFlowNode *cf = alloc_node<ControlFlowNode>();
	cf->kind = ControlFlowNode::CF_IF;
	cf->arguments.push_back(condition);
	cf->body = alloc_node<BlockNode>();
	if (!_parse_nested_block(cf->body, p_static, "Expected intended block after 'if'"))
		return false;
	_append(p_block->statements, cf);

	ControlFlowNode *latest = cf;
	while (true) {
		while (_token() == KXTokenizer::TK_NEWLINE)
			_advance();
		// The dedent after the last body closed the enclosing block as well. Since false makes
		// _parse_block() return at once, the end line has to be recorded here.
		if (_innermost_indent() < p_level) {
			p_block->end_line = _token_line();
			return false;
		}
		KXTokenizer::Token token = _token();
		if (token == KXTokenizer::TK_KW_ELIF) {
			if (_innermost_indent() > p_level) {
				_set_error("Invalid indent");
				return false;
			}
			_advance();
			latest->body_else = alloc_node<BlockNode>();
			ControlFlowNode *elif = alloc_node<ControlFlowNode>();
			elif->kind = ControlFlowNode::CF_IF;
			Node *elif_condition = _parse_and_reduce_expression(p_block, p_static, false, false);
			if (!elif_condition)
				return _recover_from_completion();
			elif->arguments.push_back(elif_condition);
			_append(latest->body_else->statements, elif);
			elif->body = alloc_node<BlockNode>();
			if (!_parse_nested_block(elif->body, p_static, "Expected indented block after 'elif'"))
				return false;
			latest = elif;
		} else if (token == KXTokenizer::TK_KW_ELSE) {
			if (_innermost_indent() > p_level) {
				_set_error("Invalid indent");
				return false;
			}
			_advance();
			latest->body_else = alloc_node<BlockNode>();
			// Nothing can follow an else, so the chain ends here. If the enclosing level dropped
			// too, the loop in _parse_block() finds out by its level test.
			return _parse_nested_block(latest->body_else, p_static, "Expected indented block after 'else'");
		} else {
			return true;
		}
	}
}

// Reads statements until the level that was innermost on entry is closed, the file ends or an
// error is set. Nested bodies come back here through _parse_nested_block().
void KXParser::_parse_block(BlockNode *p_block, bool p_static) {
	const int level = _innermost_indent();
	while (true) {
		KXTokenizer::Token token = _token();
		if (error_set)
			return;
		if (_innermost_indent() < level) {
			p_block->end_line = _token_line();
			return;
		}
		// The newline that closed a nested body belongs to the block that continues after it.
		// Testing this after the level check makes sure that a block which was closed by the same
		// dedent does not take it.
		if (pending_newline != -1) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = pending_newline;
			_append(p_block->statements, nl);
			pending_newline = -1;
		}

		bool go_on = true;
		switch (token) {
			case KXTokenizer::TK_NEWLINE: {
				if (_parse_newline()) {
					NewLineNode *nl = alloc_node<NewLineNode>();
					nl->line = _token_line();
					_append(p_block->statements, nl);
					continue;
				}
				if (!error_set) {
					p_block->end_line = _token_line();
					pending_newline = _token_line();
				}
				return;
			}
			case KXTokenizer::TK_EOF:
				p_block->end_line = _token_line();
				return;
			case KXTokenizer::TK_ERROR:
				return;
			// No node is made for 'pass'. The token after it is checked first, and a newline is
			// left for the loop.
			case KXTokenizer::TK_KW_PASS: {
				KXTokenizer::Token next = tokenizer->get_token(1);
				if (next != KXTokenizer::TK_SEMICOLON && next != KXTokenizer::TK_NEWLINE && next != KXTokenizer::TK_EOF) {
					_set_error("Expected ';' or <NewLine>.");
					return;
				}
				_advance();
				if (_token() == KXTokenizer::TK_SEMICOLON)
					_advance();
			} break;
			case KXTokenizer::TK_KW_VAR:
				go_on = _parse_local_var(p_block, p_static);
				break;
			case KXTokenizer::TK_KW_IF: {
				// False also when the enclosing level dropped after the chain.
				go_on = _parse_if(p_block, p_static, level);
			} break;
			case KXTokenizer::TK_KW_FOR: {
				_advance();
				if (_token() != KXTokenizer::TK_IDENTIFIER) {
					_set_error("identifier expected after 'for'");
					return;
				}
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = tokenizer->get_token_identifier();
				_advance();
				if (_token() != KXTokenizer::TK_OP_IN) {
					_set_error("'in' expected after identifier");
					return;
				}
				_advance();
				Node *container = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!container) {
					go_on = _recover_from_completion();
					break;
				}
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_FOR;
				// The arguments of CF_FOR are ordered: first the loop identifier, then the
				// container.
				cf->arguments.push_back(id);
				cf->arguments.push_back(container);
				cf->body = alloc_node<BlockNode>();
				if (!_parse_nested_block(cf->body, p_static, "Expected indented block after 'for'"))
					return;
				_append(p_block->statements, cf);
			} break;
			case KXTokenizer::TK_KW_WHILE: {
				_advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!condition) {
					go_on = _recover_from_completion();
					break;
				}
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_WHILE;
				cf->arguments.push_back(condition);
				cf->body = alloc_node<BlockNode>();
				if (!_parse_nested_block(cf->body, p_static, "Expected indented block after 'while'"))
					return;
				_append(p_block->statements, cf);
			} break;
			case KXTokenizer::TK_KW_BREAK:
			case KXTokenizer::TK_KW_CONTINUE: {
				const bool is_break = token == KXTokenizer::TK_KW_BREAK;
				_advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = is_break ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
				_append(p_block->statements, cf);
				if (!_end_statement()) {
					_set_error(is_break ? "Expected end of statement (break)" : "Expected end of statement (continue)");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_RETURN: {
				_advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->kind = ControlFlowNode::CF_RETURN;
				KXTokenizer::Token next = _token();
				if (next == KXTokenizer::TK_SEMICOLON || next == KXTokenizer::TK_NEWLINE || next == KXTokenizer::TK_EOF) {
					_append(p_block->statements, cf);
					// Cannot fail after the test above; it is called to consume a semicolon. A
					// bare return is recognised by its empty arguments.
					_end_statement();
					break;
				}
				Node *value = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!value) {
					go_on = _recover_from_completion();
					break;
				}
				cf->arguments.push_back(value);
				_append(p_block->statements, cf);
				if (!_end_statement()) {
					_set_error("Expected end of statement after return expression.");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_ASSERT: {
				_advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static, false, false);
				if (!condition) {
					go_on = _recover_from_completion();
					break;
				}
				AssertNode *an = alloc_node<AssertNode>();
				an->condition = condition;
				_append(p_block->statements, an);
				if (!_end_statement()) {
					_set_error("Expected end of statement after assert.");
					return;
				}
			} break;
			case KXTokenizer::TK_KW_BREAKPOINT: {
				_advance();
				BreakpointNode *bn = alloc_node<BreakpointNode>();
				_append(p_block->statements, bn);
				if (!_end_statement()) {
					_set_error("Expected end of statement after breakpoint.");
					return;
				}
			} break;
			// An expression used as a statement. Unlike the other calls in this function, this one
			// passes true as the last argument.
			default: {
				Node *expr = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expr) {
					go_on = _recover_from_completion();
					break;
				}
				_append(p_block->statements, expr);
				if (!_end_statement()) {
					_set_error("Expected end of statement after expression.");
					return;
				}
			} break;
		}
		if (!go_on)
			return;
	}
}
