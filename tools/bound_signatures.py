#!/usr/bin/python3
"""Reads the signature of every method the engine binds for scripts from the
engine's own C++ declarations, for the class reference.

    bound_signatures.py [-j JOBS] COMPILE_COMMANDS OUTPUT_JSON

The class database keeps no argument names or types; the declarations do.
Each source of the build (COMPILE_COMMANDS, CMake's export) that binds
methods is parsed once with libclang (Debian's python3-clang), several at a
time, its headers without their function bodies, and each binding is
followed to the member function it names, whose first declaration gives the
arguments' names (without `p_`) and types. The binding forms: ObjectTypeDB's
binders (FORMS), given the member pointer itself, a local holding it or a
cast that picks an overload; a helper that hands its own name and method
parameters on to a binder (VisualServer's `_bind_op`), its defaults being
the arguments after the method; a template that binds members of its class
parameter (the visual-script property nodes' `_bind_shared<T>`, through
locals), read for each class a call gives it. A vararg binding's arguments
are those of its MethodInfo: made in the call, or a local made and added to
by the statements before it.

Types are given as scripts see them: the int type for every integer and
enumeration, with the enumeration's name; float; an object pointer or
`Ref<T>` as its class; Variant as any value; every other type as the Variant
type its Variant constructor makes (read from core/variant.cpp and the own
conversions of classes such as BSP_Tree, so that `DVector<real_t>` is the
float array and `Vector<Plane>` an Array, as the engine converts them). A
default is given by its expression, the Variant type the binding makes of
it and the values it is made from (the arguments of that type's script
constructor; none for a default-made value), which the reference program
compares with the default the class database holds.

The output:
  {"classes": {CLASS: {METHOD: {"form", "bound", "declared", "args": [{"name",
   "type", "default"?}], "surplus_defaults"?, "return"?, "vararg"?}}},
   "forms": {FORM: COUNT}, "unread": [...], "seconds": S}
by the class the binding registers under (its member pointer's class),
where a type is {"variant": N}, {"variant": N, "enum": "Class.Enum"} or
{"class": NAME} and a default {"expression", "variant": N, "args": [...]}.
A binding whose method names no declaration to read has "unread", the
reason, instead of arguments; "unread" lists them all. Sources under tests/,
bench/ and fuzz/ bind no engine classes and are not read. A construct the
tool cannot read fails it, naming the source line.
"""

import argparse
import ast
import json
import multiprocessing
import os
import re
import shlex
import sys
import time
from ctypes import c_double, c_int, c_longlong, c_uint, c_ulonglong, c_void_p

try:
    import clang.cindex as ci
except ImportError:
    sys.exit("bound_signatures.py needs libclang's Python bindings: Debian's python3-clang, "
             "under /usr/bin/python3 (tools/setup --all installs it)")

K = ci.CursorKind
T = ci.TypeKind

# ObjectTypeDB's binders: the positions of the name text and of the method
# (a member pointer, or create_method_bind() around one), and how the
# defaults are passed: "each" (every argument after `at` is one), "array" (a
# pointer to an array, null for none) or "vector" (a Vector<Variant>). A
# vararg binding's arguments are its MethodInfo at "info".
FORMS = {
    "bind_method": {"name": 0, "method": 1, "defaults": ("each", 2)},
    "bind_methodfi": {"name": 2, "method": 1, "defaults": ("array", 3)},
    "bind_vararg_method": {"name": 1, "method": 2, "info": 3, "defaults": ("vector", 4)},
}

# Sources that bind no engine class.
NOT_ENGINE = ("tests/", "bench/", "fuzz/", "build/")

# A source that binds methods names one of these.
BINDS = re.compile(r"\b(_bind_methods|bind_method|bind_methodfi|bind_vararg_method)\b")

# The source of the Variant constructors that say which type a C++ type makes.
VARIANT_SOURCE = "core/variant.cpp"

# A source that defines a class's own conversion to a Variant (BSP_Tree's to
# a Dictionary), which says the type of that class's values.
CONVERTS = re.compile(r"::operator Variant\(\)")

# A source's headers are parsed first, as a preamble, without their function
# bodies, and the source itself whole: its bindings are read from its bodies.
# The Variant source is read whole, for the inline constructors of its header.
PARSE_OPTIONS = (ci.TranslationUnit.PARSE_PRECOMPILED_PREAMBLE | ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES
                 | 0x100  # CXTranslationUnit_CreatePreambleOnFirstParse
                 | 0x800)  # CXTranslationUnit_LimitSkipFunctionBodiesToPreamble

INTEGERS = {T.CHAR_S, T.SCHAR, T.UCHAR, T.CHAR_U, T.WCHAR, T.CHAR16, T.CHAR32, T.SHORT, T.USHORT, T.INT, T.UINT,
            T.LONG, T.ULONG, T.LONGLONG, T.ULONGLONG}
FLOATS = {T.FLOAT, T.DOUBLE}


class Unreadable(Exception):
    """A construct the tool does not read; the message names it and its line."""


# ------------------------------------------------------------ libclang


_evaluation = None


def _lib():
    """libclang's constant evaluation, which cindex does not wrap."""
    global _evaluation
    if _evaluation is None:
        lib = ci.conf.lib
        for name, args, result in (
                ("clang_Cursor_Evaluate", [ci.Cursor], c_void_p),
                ("clang_EvalResult_getKind", [c_void_p], c_int),
                ("clang_EvalResult_isUnsignedInt", [c_void_p], c_uint),
                ("clang_EvalResult_getAsLongLong", [c_void_p], c_longlong),
                ("clang_EvalResult_getAsUnsigned", [c_void_p], c_ulonglong),
                ("clang_EvalResult_getAsDouble", [c_void_p], c_double),
                ("clang_EvalResult_dispose", [c_void_p], None),
                ("clang_getSpecializedCursorTemplate", [ci.Cursor], ci.Cursor)):
            function = getattr(lib, name)
            function.argtypes = args
            function.restype = result
        _evaluation = lib
    return _evaluation


EVAL_INT, EVAL_FLOAT = 1, 2


def string_literal(cursor):
    """The text of a string literal, or None."""
    text = cursor.spelling
    if not re.fullmatch(r'(?:u8)?"(?:[^"\\]|\\.)*"', text):
        return None
    return ast.literal_eval(text[text.index('"'):])


def evaluate(cursor):
    """The constant value of a number or a string literal, or None."""
    if cursor.kind == K.STRING_LITERAL:
        return string_literal(cursor)
    kind = cursor.type.get_canonical().kind
    if kind not in INTEGERS and kind not in FLOATS and kind not in (T.BOOL, T.ENUM):
        return None  # libclang would answer for a construction's first argument
    lib = _lib()
    result = lib.clang_Cursor_Evaluate(cursor)
    if not result:
        return None
    try:
        kind = lib.clang_EvalResult_getKind(result)
        if kind == EVAL_INT and cursor.type.get_canonical().kind == T.BOOL:
            return bool(lib.clang_EvalResult_getAsLongLong(result))
        if kind == EVAL_INT:
            if lib.clang_EvalResult_isUnsignedInt(result):
                return lib.clang_EvalResult_getAsUnsigned(result)
            return lib.clang_EvalResult_getAsLongLong(result)
        if kind == EVAL_FLOAT:
            return lib.clang_EvalResult_getAsDouble(result)
        return None
    finally:
        lib.clang_EvalResult_dispose(result)


def kids(cursor):
    """The children that are expressions or declarations, not type names."""
    return [c for c in cursor.get_children() if c.kind not in (K.TYPE_REF, K.TEMPLATE_REF, K.NAMESPACE_REF)]


def strip(cursor):
    """The expression under implicit conversions and parentheses."""
    while cursor.kind in (K.UNEXPOSED_EXPR, K.PAREN_EXPR):
        inner = kids(cursor)
        if len(inner) != 1:
            break
        cursor = inner[0]
    return cursor


def expression_text(cursor):
    """An expression as written, or "(from a macro)" for one a macro writes
    (whose extent is the whole use of the macro)."""
    tokens = [t.spelling for t in cursor.get_tokens()]
    if len(tokens) > 32 or any(t in (";", "#", "##") for t in tokens):
        return "(from a macro)"
    text = ""
    for t in tokens:
        if text and ((re.match(r"\w", t) and re.search(r"\w$", text)) or text.endswith(",")):
            text += " "
        text += t
    return text


def constructor_of(cursor, class_name):
    """The constructor of class_name a call or conversion runs, or None."""
    ref = cursor.referenced
    if cursor.kind in (K.CALL_EXPR, K.UNEXPOSED_EXPR) and ref is not None and ref.kind == K.CONSTRUCTOR and \
            ref.semantic_parent is not None and ref.semantic_parent.spelling == class_name:
        return ref
    return None


def parameters(function):
    return [p for p in function.get_children() if p.kind == K.PARM_DECL]


def call_arguments(call):
    """A call's arguments, without the expression that names the callee."""
    args = list(call.get_arguments())
    if args or not kids(call):
        return args
    if call.referenced is not None and call.referenced.kind == K.CONSTRUCTOR:
        return kids(call)
    return kids(call)[1:]


def written_arguments(call):
    """The arguments a call writes, without the callee's own defaults."""
    start, end = call.extent.start.offset, call.extent.end.offset
    return [a for a in call_arguments(call)
            if a.extent.start.file is not None and start <= a.extent.start.offset <= end]


def initializer(var):
    """A variable's initializing expression, or None."""
    inits = kids(var)
    return inits[-1] if inits else None


def follow(cursor):
    """The expression, or the initializer of the local or constant it names."""
    for _ in range(8):
        cursor = strip(cursor)
        ref = cursor.referenced
        if cursor.kind == K.DECL_REF_EXPR and ref is not None and ref.kind == K.VAR_DECL and initializer(ref):
            cursor = initializer(ref)
            continue
        break
    return cursor


def qualified_name(decl):
    """Class.Enum: a declaration's name with its enclosing classes; "" when anonymous."""
    if not decl.spelling or "(unnamed" in decl.spelling or "(anonymous" in decl.spelling:
        return ""
    parts = [decl.spelling]
    parent = decl.semantic_parent
    while parent is not None and parent.kind in (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE):
        parts.insert(0, parent.spelling)
        parent = parent.semantic_parent
    return ".".join(parts)


# ------------------------------------------------------------ types


def value_type(t):
    """The type without reference: the one a value converts to."""
    if t.kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE):
        t = t.get_pointee()
    return t


def cxx_key(t):
    """A type's canonical spelling without const: a key of the Variant table."""
    return re.sub(r"\bconst\s+|\s+const\b", "", value_type(t).get_canonical().spelling).strip()


def is_object_class(decl):
    """Whether a class is Object or derives from it."""
    stack = [decl]
    for _ in range(256):
        if not stack:
            return False
        d = stack.pop()
        d = d.get_definition() or d
        if d.spelling == "Object" and d.semantic_parent.kind == K.TRANSLATION_UNIT:
            return True
        stack += [c.type.get_declaration() for c in d.get_children() if c.kind == K.CXX_BASE_SPECIFIER]
    return False


class Types:
    """C++ types as scripts see them. A type that only the Variant table
    answers stays {"cxx": spelling} until the main process, which holds the
    table, resolves it."""

    def __init__(self, variant_enum):
        self.enum = variant_enum  # Variant::Type's enumerators by name

    def script_type(self, t):
        c = value_type(t).get_canonical()
        if c.kind == T.BOOL:
            return {"variant": self.enum["BOOL"]}
        if c.kind in INTEGERS:
            return {"variant": self.enum["INT"]}
        if c.kind in FLOATS:
            return {"variant": self.enum["REAL"]}
        if c.kind == T.ENUM:
            name = qualified_name(c.get_declaration())
            return {"variant": self.enum["INT"], "enum": name} if name else {"variant": self.enum["INT"]}
        if c.kind == T.POINTER:
            pointee = c.get_pointee().get_declaration()
            if pointee.kind in (K.CLASS_DECL, K.STRUCT_DECL) and is_object_class(pointee):
                return {"class": pointee.spelling}
        if c.kind == T.RECORD:
            decl = c.get_declaration()
            if decl.spelling == "Variant":
                return {"variant": self.enum["NIL"]}
            if decl.spelling == "Ref" and c.get_num_template_arguments() == 1:
                return {"class": c.get_template_argument_type(0).get_declaration().spelling}
        return {"cxx": cxx_key(t)}


def find_variant(tu):
    for c in tu.cursor.get_children():
        if c.kind == K.CLASS_DECL and c.spelling == "Variant" and c.is_definition():
            return c
    raise Unreadable(f"{tu.spelling}: Variant is not defined")


def variant_enum(variant):
    for c in variant.get_children():
        if c.kind == K.ENUM_DECL and c.spelling == "Type":
            return {e.spelling: e.enum_value for e in c.get_children() if e.kind == K.ENUM_CONSTANT_DECL}
    raise Unreadable("Variant::Type is not declared")


def variant_table(tu, variant, enum):
    """Per C++ type a Variant is made from, the Variant type made: each
    one-argument constructor's `type(X)` or `type = X`, or `_init_object`
    (an object)."""
    constructors = [c for c in variant.get_children() if c.kind == K.CONSTRUCTOR and c.is_definition()]
    constructors += [c for c in tu.cursor.get_children()
                     if c.kind == K.CONSTRUCTOR and c.is_definition() and c.semantic_parent == variant]
    table = {}
    for ctor in constructors:
        params = parameters(ctor)
        if len(params) != 1 or cxx_key(params[0].type) == "Variant":
            continue
        for d in ctor.walk_preorder():
            ref = d.referenced
            if d.kind == K.DECL_REF_EXPR and ref is not None and ref.kind == K.ENUM_CONSTANT_DECL and \
                    ref.semantic_parent.spelling == "Type" and d.spelling in enum:
                table.setdefault(cxx_key(params[0].type), enum[d.spelling])
                break
            if d.kind == K.CALL_EXPR and d.spelling == "_init_object":
                table.setdefault(cxx_key(params[0].type), enum["OBJECT"])
                break
    if not table:
        raise Unreadable(f"{tu.spelling}: no Variant constructor says what it makes")
    return table


def own_conversions(tu, path):
    """Per class whose own `operator Variant()` this source defines, the
    type of what it returns ({"cxx": ...}, resolved by the Variant table)."""
    out = {}
    for c in tu.cursor.get_children():
        if c.kind != K.CONVERSION_FUNCTION or not c.is_definition() or c.location.file is None or \
                c.location.file.name != path or c.spelling != "operator Variant":
            continue
        for r in c.walk_preorder():
            if r.kind != K.RETURN_STMT or not kids(r):
                continue
            value = kids(r)[0]
            while cxx_key(value.type) == "Variant" and len(kids(value)) == 1:
                value = kids(value)[0]
            if cxx_key(value.type) != "Variant":
                out[cxx_key(c.semantic_parent.type)] = cxx_key(value.type)
                break
    return out


# ------------------------------------------------------------ defaults


def default_value(expr, types, where):
    """{"expression", "variant", "args"} of a default argument: the Variant
    type the binding makes of it and the values it is made from. The type
    is the one the Variant constructor run makes ({"cxx": ...}, for the main
    process to resolve; {"nil": true} for Variant()); where the conversion
    is not written out (an element of an initializer list), the one of the
    value's own type."""
    text = expression_text(expr)
    cur = expr
    for _ in range(32):
        cur = follow(cur)
        if cxx_key(cur.type) != "Variant":
            made = types.script_type(cur.type)
            if "class" in made:
                made = {"object": True}
            return {"expression": text, "variant": made, "args": made_from(cur, text, where)}
        ctor = constructor_of(cur, "Variant")
        if ctor is not None:
            params = parameters(ctor)
            if not params:
                return {"expression": text, "variant": {"nil": True}, "args": []}
            args = call_arguments(cur)
            if cxx_key(params[0].type) != "Variant":
                return {"expression": text, "variant": {"cxx": cxx_key(params[0].type)},
                        "args": made_from(args[0], text, where)}
            cur = args[0]  # a copy of a Variant made inside
            continue
        ref = cur.referenced
        if cur.kind == K.CALL_EXPR and ref is not None and ref.kind == K.CONVERSION_FUNCTION:
            # An object's own conversion (Ref<T>): the object it holds.
            holder = kids(kids(cur)[0]) if kids(cur) else []
            return {"expression": text, "variant": {"object": True}, "args": made_from(holder[0], text, where) if holder else []}
        inner = kids(cur)
        if len(inner) != 1:
            break
        cur = inner[0]  # a cast or conversion around the value
    raise Unreadable(f"{where}: the default {text} is not made into a Variant")


def made_from(expr, text, where):
    """The values a default is made from: [value] for a constant (number,
    text), the arguments of its constructor, or [] for one made by default."""
    cur = expr
    for _ in range(32):
        cur = follow(cur)
        value = evaluate(cur)
        if value is not None:
            return [value]
        if cur.kind == K.CXX_NULL_PTR_LITERAL_EXPR:
            return []
        ref = cur.referenced
        if cur.kind == K.CALL_EXPR and ref is not None and ref.kind == K.CONSTRUCTOR:
            args = written_arguments(cur)
            params = parameters(ref)
            if not args:
                return []
            if len(args) == 1 and len(params) == 1 and cxx_key(params[0].type) in (cxx_key(cur.type), "char *"):
                cur = args[0]  # a copy, or a text's conversion
                continue
            values = []
            for a in args:
                v = evaluate(follow(a))
                if v is None:
                    raise Unreadable(f"{where}: the default {text}: {expression_text(a)} is not a constant")
                values.append(v)
            return values
        inner = kids(cur)
        if len(inner) == 1:
            cur = inner[0]
            continue
        break
    raise Unreadable(f"{where}: the default {text} is neither a constant nor a construction")


def constant_text(expr):
    """The text a name argument holds (a literal, perhaps converted), or None."""
    cur = expr
    for _ in range(8):
        cur = follow(cur)
        value = evaluate(cur)
        if isinstance(value, str):
            return value
        inner = kids(cur)
        if len(inner) != 1:
            return None
        cur = inner[0]
    return None


# ------------------------------------------------------------ one source


def binder(call):
    """The ObjectTypeDB binder a call runs, or None. In a template the call
    may name the binder's overloads only, by name."""
    ref = call.referenced
    if ref is not None:
        if ref.spelling in FORMS and ref.semantic_parent is not None and ref.semantic_parent.spelling == "ObjectTypeDB":
            return ref.spelling
        return None
    callee = kids(call)[0] if kids(call) else None
    if callee is None or callee.kind != K.DECL_REF_EXPR:
        return None
    parts = [c for c in callee.get_children()]
    named = [c.spelling for c in parts if c.kind == K.OVERLOADED_DECL_REF]
    scope = [c.referenced.spelling for c in parts if c.kind == K.TYPE_REF and c.referenced is not None]
    if named and named[0] in FORMS and scope == ["ObjectTypeDB"]:
        return named[0]
    return None


def without_create_method_bind(arg):
    """The method create_method_bind(method) is given, else arg itself."""
    cur = strip(arg)
    if cur.kind == K.CALL_EXPR:
        callee = kids(cur)[0] if kids(cur) else None
        named = cur.spelling or (callee is not None and
                                 next((c.spelling for c in callee.walk_preorder() if c.spelling), ""))
        args = call_arguments(cur)
        if named == "create_method_bind" and len(args) == 1:
            return strip(args[0])
    return cur


def dependent_member(arg, substitution):
    """(class, method) of a method argument in a template, `&T::name` (or a
    local holding it) with T one of the substitution's parameters: the
    method is looked up by name in T's class and its bases, the overload by
    the local's declared member pointer type. (None, None) for another form."""
    cur = without_create_method_bind(arg)
    declared = None
    for _ in range(8):
        cur = strip(cur)
        ref = cur.referenced
        if cur.kind == K.DECL_REF_EXPR and ref is not None and ref.kind == K.VAR_DECL and initializer(ref):
            declared = ref.type
            cur = initializer(ref)
            continue
        break
    if cur.kind != K.UNARY_OPERATOR:
        return None, None
    tokens = [t.spelling for t in cur.get_tokens()]
    if len(tokens) != 4 or tokens[0] != "&" or tokens[2] != "::" or tokens[1] not in substitution:
        return None, None
    klass = substitution[tokens[1]]
    candidates = methods_named(klass, tokens[3])
    if declared is not None and declared.kind == T.MEMBERPOINTER and len(candidates) > 1:
        wanted = [cxx_key(a) for a in declared.get_pointee().argument_types()]
        candidates = [m for m in candidates if [cxx_key(p.type) for p in parameters(m)] == wanted]
    if len(candidates) != 1:
        return klass.spelling, None
    return klass.spelling, candidates[0]


def methods_named(klass, name):
    """The member functions of that name a class has: its own, else those of
    the nearest base that declares the name."""
    stack = [klass]
    for _ in range(64):
        if not stack:
            break
        d = stack.pop(0)
        d = d.get_definition() or d
        own = [c for c in d.get_children() if c.kind == K.CXX_METHOD and c.spelling == name]
        if own:
            return own
        stack += [c.type.get_declaration() for c in d.get_children() if c.kind == K.CXX_BASE_SPECIFIER]
    return []


def bound_member(arg):
    """(class, method) of a binding's method argument: the class its member
    pointer type names, under which the binding is registered, and the
    member function it points to (None when it names none: a pointer read
    from elsewhere). Through create_method_bind(), casts that pick an
    overload and locals holding the pointer."""
    cur = without_create_method_bind(arg)
    t = cur.type.get_canonical()
    klass = t.get_class_type().get_declaration().spelling if t.kind == T.MEMBERPOINTER else None
    for _ in range(16):
        cur = follow(cur)
        if cur.kind == K.UNARY_OPERATOR and len(kids(cur)) == 1:
            ref = strip(kids(cur)[0])
            if ref.kind == K.DECL_REF_EXPR and ref.referenced is not None and ref.referenced.kind == K.CXX_METHOD:
                return klass or ref.referenced.semantic_parent.spelling, ref.referenced
            break
        # A cast's children hold its type's parameters before the value.
        inner = [c for c in kids(cur) if c.kind.is_expression()]
        if cur.kind not in (K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR) or not inner:
            break
        cur = inner[-1]
    return klass, None


def parameter_index(arg, function):
    """Which of function's parameters arg passes on (also inside create_method_bind()), or None."""
    cur = without_create_method_bind(arg)
    if cur.kind == K.DECL_REF_EXPR and cur.referenced is not None and cur.referenced.kind == K.PARM_DECL:
        for i, p in enumerate(parameters(function)):
            if p == cur.referenced:
                return i
    return None


def argument_name(param):
    """The name without `p_`; "" where the declaration gives none."""
    name = param.spelling
    return name[2:] if name.startswith("p_") else name


class Source:
    """The bindings of one parsed source."""

    def __init__(self, tu, path, types, source_dir):
        self.tu = tu
        self.path = path
        self.types = types
        self.source_dir = source_dir
        self.helpers = {}  # USR -> (form, name parameter, method parameter)
        self.templates = {}  # USR -> (template, its binder calls)
        self.bindings = []  # (class, method, record)
        self.errors = []

    def relative(self, path):
        return os.path.relpath(path, self.source_dir)

    def at(self, cursor):
        return f"{self.relative(cursor.location.file.name)}:{cursor.location.line}"

    def functions(self, cursor=None):
        """The function definitions of this source (not of its headers)."""
        for c in (cursor or self.tu.cursor).get_children():
            if c.location.file is None or c.location.file.name != self.path:
                continue
            if c.kind in (K.NAMESPACE, K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE):
                yield from self.functions(c)
            elif c.kind in (K.FUNCTION_DECL, K.FUNCTION_TEMPLATE, K.CXX_METHOD) and c.is_definition():
                yield c

    def read(self):
        functions = list(self.functions())
        calls = {f.get_usr(): [c for c in f.walk_preorder() if c.kind == K.CALL_EXPR] for f in functions}
        # A helper hands its own name and method parameters on to a binder.
        for f in functions:
            for call in calls[f.get_usr()]:
                form = binder(call)
                args = call_arguments(call)
                if not form or len(args) <= max(FORMS[form]["name"], FORMS[form]["method"]):
                    continue
                name = parameter_index(args[FORMS[form]["name"]], f)
                method = parameter_index(args[FORMS[form]["method"]], f)
                if name is not None and method is not None:
                    self.helpers[f.get_usr()] = (f.spelling, name, method)
        # A template that binds members of its class parameter (the property
        # nodes' shared bindings): read at each call, for the class given.
        for f in functions:
            if f.kind == K.FUNCTION_TEMPLATE and f.get_usr() not in self.helpers and \
                    any(binder(c) for c in calls[f.get_usr()]):
                self.templates[f.get_usr()] = (f, [c for c in calls[f.get_usr()] if binder(c)])
        for f in functions:
            if f.get_usr() in self.helpers or f.get_usr() in self.templates:
                continue
            for call in calls[f.get_usr()]:
                try:
                    self.read_call(call, f)
                except Unreadable as e:
                    self.errors.append(str(e))

    def template_of(self, call):
        """The binding template a call instantiates, with its parameters'
        classes as the call gives them (`_bind_shared<VisualScriptPropertySet>`)."""
        ref = call.referenced
        template = _lib().clang_getSpecializedCursorTemplate(ref) if ref is not None else None
        if template is None or template.kind.is_invalid() or template.get_usr() not in self.templates:
            return None
        function, binder_calls = self.templates[template.get_usr()]
        parameters_of = [c.spelling for c in function.get_children() if c.kind == K.TEMPLATE_TYPE_PARAMETER]
        callee = kids(call)[0] if kids(call) else None
        given = [c.referenced for c in strip(callee).get_children() if c.kind == K.TYPE_REF and c.referenced is not None] if callee else []
        if len(given) != len(parameters_of):
            raise Unreadable(f"{self.at(call)}: {function.spelling} without its class written as its template argument")
        return function, binder_calls, dict(zip(parameters_of, given))

    def helper_of(self, call):
        ref = call.referenced
        if ref is None:
            return None
        if ref.get_usr() in self.helpers:
            return self.helpers[ref.get_usr()]
        template = _lib().clang_getSpecializedCursorTemplate(ref)
        if template is not None and not template.kind.is_invalid() and template.get_usr() in self.helpers:
            return self.helpers[template.get_usr()]
        return None

    def read_call(self, call, function):
        form = binder(call)
        if form:
            self.read_binding(call, function, form, FORMS[form])
            return
        helper = self.helper_of(call)
        if helper is not None:
            spec = {"name": helper[1], "method": helper[2], "defaults": ("each", helper[2] + 1)}
            self.read_binding(call, function, "helper " + helper[0], spec)
            return
        template = self.template_of(call)
        if template is not None:
            body, binder_calls, substitution = template
            for c in binder_calls:
                self.read_binding(c, body, "template " + body.spelling, FORMS[binder(c)], substitution, self.at(call))

    def read_binding(self, call, function, form, spec, substitution=None, instantiated=None):
        """One binding: call's name and method arguments at spec's positions.
        In a template, substitution gives its parameters' classes and
        instantiated the line that instantiates it."""
        where = self.at(call) + (f" (for {instantiated})" if instantiated else "")
        args = written_arguments(call)
        if len(args) <= max(spec["name"], spec["method"]):
            raise Unreadable(f"{where}: {form} with {len(args)} arguments")
        text = constant_text(args[spec["name"]])
        if text is None:
            raise Unreadable(f"{where}: the bound name {expression_text(args[spec['name']])} is not a constant text")
        name = text.split(":", 1)[0]
        record = {"form": form, "bound": where}
        klass, method = bound_member(args[spec["method"]])
        if method is None and substitution:
            klass, method = dependent_member(args[spec["method"]], substitution)
        if method is None:
            record["unread"] = f"{expression_text(args[spec['method']])} names no member function"
            self.bindings.append((klass, name, record))
            return
        declaration = method.canonical
        record["declared"] = self.at(declaration)
        signature = f"{where}: {method.semantic_parent.spelling}::{method.spelling}"
        if "info" in spec:
            record["vararg"] = True
            record["args"] = self.method_info(args[spec["info"]], call, function, signature) if len(args) > spec["info"] else []
            if len(args) > spec["defaults"][1]:
                raise Unreadable(f"{signature}: a vararg binding's defaults")
        else:
            # The first declaration names the arguments; the definition, where
            # this source has it, those the declaration leaves unnamed.
            definition = parameters(method.get_definition() or method)
            record["args"] = []
            for i, p in enumerate(parameters(declaration)):
                named = p if p.spelling or i >= len(definition) else definition[i]
                record["args"].append({"name": argument_name(named), "type": self.types.script_type(p.type)})
            defaults = self.default_expressions(spec["defaults"], args, signature)
            # Defaults beyond the arguments are kept as registered, first.
            surplus = max(len(defaults) - len(record["args"]), 0)
            if surplus:
                record["surplus_defaults"] = [default_value(d, self.types, signature) for d in defaults[:surplus]]
            first = len(record["args"]) - (len(defaults) - surplus)
            for i, d in enumerate(defaults[surplus:]):
                record["args"][first + i]["default"] = default_value(d, self.types, signature)
        if method.result_type.kind != T.VOID:
            record["return"] = self.types.script_type(method.result_type)
        self.bindings.append((klass, name, record))

    def default_expressions(self, spec, args, where):
        kind, at = spec
        rest = args[at:]
        if kind == "each":
            out = []
            for a in rest:
                if not a.type.get_canonical().spelling.startswith("std::initializer_list<"):
                    out.append(a)
                    continue
                # A braced list: its elements, none for {}.
                lists = [c for c in a.walk_preorder() if c.kind == K.INIT_LIST_EXPR]
                out += kids(lists[0]) if lists else []
            return out
        if kind == "array":
            if rest and (strip(rest[0]).kind == K.CXX_NULL_PTR_LITERAL_EXPR or evaluate(strip(rest[0])) == 0):
                return []
            raise Unreadable(f"{where}: defaults passed as an array")
        if rest:
            raise Unreadable(f"{where}: defaults passed as a Vector")
        return []

    def method_info(self, arg, call, function, where):
        """The arguments of a vararg binding's MethodInfo: made in the call,
        or a local made and added to (arguments.push_back, push_front) by
        the statements of the function before the call."""
        cur = strip(arg)
        if not (cur.kind == K.DECL_REF_EXPR and cur.referenced is not None and cur.referenced.kind == K.VAR_DECL):
            return self.info_arguments(cur, where)
        var = cur.referenced
        arguments = self.info_arguments(initializer(var), where) if initializer(var) else []
        before = call.extent.start.offset
        for c in function.walk_preorder():
            if c.kind != K.CALL_EXPR or c.spelling not in ("push_back", "push_front") or c.extent.start.offset >= before:
                continue
            target = kids(c)[0] if kids(c) else None
            if target is None or not self.is_arguments_of(target, var):
                continue
            added = call_arguments(c)
            if len(added) != 1:
                raise Unreadable(f"{where}: a MethodInfo's {c.spelling} of {len(added)} values")
            info = self.property_info(added[0], where)
            if c.spelling == "push_back":
                arguments.append(info)
            else:
                arguments.insert(0, info)
        return arguments

    @staticmethod
    def is_arguments_of(target, var):
        for c in target.walk_preorder():
            if c.kind == K.MEMBER_REF_EXPR and c.spelling == "arguments":
                base = kids(c)
                if base and strip(base[0]).kind == K.DECL_REF_EXPR and strip(base[0]).referenced == var:
                    return True
        return False

    def info_arguments(self, expr, where):
        """The PropertyInfos a MethodInfo(...) is made with."""
        out = []
        for c in expr.walk_preorder():
            ctor = constructor_of(c, "PropertyInfo")
            if ctor is not None and parameters(ctor) and c.kind == K.CALL_EXPR:
                out.append(self.property_info(c, where))
        return out

    @staticmethod
    def property_info(expr, where):
        """{"name", "type"} of PropertyInfo(Variant::TYPE, "name", ...)."""
        for c in expr.walk_preorder():
            ctor = constructor_of(c, "PropertyInfo")
            args = call_arguments(c) if ctor is not None else []
            if len(args) >= 2:
                t = evaluate(follow(args[0]))
                name = constant_text(args[1])
                if isinstance(t, int) and isinstance(name, str):
                    return {"name": name, "type": {"variant": t}}
        raise Unreadable(f"{where}: the MethodInfo argument {expression_text(expr)}")


# ------------------------------------------------------------ the build


def compile_arguments(entry):
    """What of a compile command shapes the parse: include folders,
    definitions, the standard, forced includes."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    i = 1
    while i < len(words):
        w = words[i]
        if w in ("-I", "-isystem", "-iquote", "-D", "-U", "-include") and i + 1 < len(words):
            out += [w, words[i + 1]]
            i += 2
            continue
        if w.startswith(("-I", "-isystem", "-iquote", "-D", "-U", "-std=")):
            out.append(w)
        i += 1
    return out + ["-Wno-everything"]


def source_path(entry):
    return os.path.normpath(os.path.join(entry["directory"], entry["file"]))


def read_source(job):
    """What one worker gives back for one source: its bindings, the Variant
    table (the Variant source) or the own conversions a source defines."""
    entry, source_dir, kind = job
    started = time.time()
    path = source_path(entry)
    tu = ci.Index.create().parse(path, compile_arguments(entry), options=0 if kind == "variant" else PARSE_OPTIONS)
    failures = [f"{d.location.file}:{d.location.line}: {d.spelling}" for d in tu.diagnostics
                if d.severity >= ci.Diagnostic.Error]
    if failures:
        return {"path": path, "errors": [f"{path} does not parse: " + "; ".join(failures[:3])]}
    try:
        variant = find_variant(tu)
        enum = variant_enum(variant)
        if kind == "variant":
            return {"path": path, "enum": enum, "table": variant_table(tu, variant, enum), "seconds": time.time() - started}
        if kind == "conversion":
            return {"path": path, "conversions": own_conversions(tu, path), "seconds": time.time() - started}
        source = Source(tu, path, Types(enum), source_dir)
        source.read()
    except Unreadable as e:
        return {"path": path, "errors": [str(e)]}
    return {"path": path, "bindings": source.bindings, "errors": source.errors, "seconds": time.time() - started}


def engine_sources(commands, source_dir):
    """The jobs: the Variant source, the sources of own conversions to a
    Variant and the engine's sources that bind methods, one a source."""
    chosen = {}
    for entry in commands:
        path = source_path(entry)
        rel = os.path.relpath(path, source_dir)
        if rel.startswith("..") or rel.startswith(NOT_ENGINE) or rel in chosen:
            continue
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        if rel == VARIANT_SOURCE:
            chosen[rel] = (entry, "variant")
        elif CONVERTS.search(text):
            chosen[rel] = (entry, "conversion")
        if BINDS.search(text):
            chosen.setdefault(rel + " binds", (entry, "bindings"))
    return [chosen[k] for k in sorted(chosen, key=lambda k: (chosen[k][1] != "variant", k))]


class Resolver:
    """Turns {"cxx": ...} and {"nil": true} into Variant type numbers."""

    def __init__(self, table, enum):
        self.table = table
        self.enum = enum
        self.errors = []

    def type(self, t, where):
        if "cxx" not in t:
            return t
        if t["cxx"] in self.table:
            return {"variant": self.table[t["cxx"]]}
        self.errors.append(f"{where}: no Variant is made from the C++ type {t['cxx']}")
        return t

    def variant(self, v, where):
        if v.get("nil"):
            return self.enum["NIL"]
        if v.get("object"):
            return self.enum["OBJECT"]
        return self.type(v, where).get("variant", -1)

    def record(self, record):
        where = record["bound"]
        for d in record.get("surplus_defaults", []):
            d["variant"] = self.variant(d["variant"], f"{where}: a surplus default")
        for a in record.get("args", []):
            a["type"] = self.type(a["type"], f"{where}: argument {a['name']}")
            if "default" in a:
                a["default"]["variant"] = self.variant(a["default"]["variant"], f"{where}: the default of {a['name']}")
        if "return" in record:
            record["return"] = self.type(record["return"], f"{where}: the result")


def collect(results):
    """The output document and the problems found, from the workers' results."""
    errors = []
    for r in results:
        errors += r.get("errors", [])
    variant = results[0]
    if "table" not in variant:
        return None, errors
    table = dict(variant["table"])
    for r in results:
        for klass, returned in r.get("conversions", {}).items():
            if returned in variant["table"]:
                table.setdefault(klass, variant["table"][returned])
            else:
                errors.append(f"{r['path']}: {klass}'s conversion returns a {returned}, which makes no Variant type")
    resolver = Resolver(table, variant["enum"])
    classes, forms, unread = {}, {}, []
    for r in results[1:]:
        for klass, name, record in r.get("bindings", []):
            forms[record["form"]] = forms.get(record["form"], 0) + 1
            if "unread" in record:
                unread.append(f"{record['bound']}: {klass}.{name}: {record['unread']}")
            else:
                resolver.record(record)
            methods = classes.setdefault(klass, {})
            if name in methods and methods[name]["bound"] != record["bound"]:
                errors.append(f"{record['bound']}: {klass}.{name} is bound a second time (first at {methods[name]['bound']})")
            methods[name] = record
    errors += resolver.errors
    document = {"classes": {k: dict(sorted(v.items())) for k, v in sorted(classes.items())},
                "forms": dict(sorted(forms.items())), "unread": sorted(unread)}
    return document, errors


def main(argv=None):
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[3].strip())
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the engine's source folder (default: this tool's)")
    parser.add_argument("compile_commands")
    parser.add_argument("output")
    args = parser.parse_args(argv)
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    started = time.time()
    source_dir = os.path.abspath(args.source_dir)
    try:
        with open(args.compile_commands, encoding="utf-8") as f:
            commands = json.load(f)
    except (OSError, ValueError) as e:
        print(f"bound_signatures: {args.compile_commands}: {e} (CMake writes it when it configures the build)", file=sys.stderr)
        return 1
    jobs = [(entry, source_dir, kind) for entry, kind in engine_sources(commands, source_dir)]
    if not jobs or jobs[0][2] != "variant":
        print(f"bound_signatures: {args.compile_commands} does not compile {VARIANT_SOURCE}", file=sys.stderr)
        return 1
    sources = [j for j in jobs if j[2] == "bindings"]
    with multiprocessing.Pool(min(args.jobs, len(jobs))) as pool:
        results = pool.map(read_source, jobs, chunksize=1)
    document, errors = collect(results)
    if errors:
        print("\n".join(dict.fromkeys(errors)), file=sys.stderr)
        print(f"bound_signatures: {len(errors)} problem(s) reading the bindings (tools/bound_signatures.py)", file=sys.stderr)
        return 1
    document["seconds"] = round(time.time() - started, 1)
    temporary = args.output + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=1)
        f.write("\n")
    os.replace(temporary, args.output)
    count = sum(document["forms"].values())
    slowest = max(results, key=lambda r: r.get("seconds", 0))
    print(f"bound_signatures: {count} bindings in {len(document['classes'])} classes from {len(sources)} sources, "
          f"{document['seconds']}s with {args.jobs} jobs (slowest source "
          f"{os.path.relpath(slowest['path'], source_dir)}, {slowest.get('seconds', 0):.1f}s); "
          + ", ".join(f"{k}: {v}" for k, v in document["forms"].items())
          + (f"; {len(document['unread'])} without a declaration to read" if document["unread"] else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
