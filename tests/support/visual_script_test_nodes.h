/* Small visual-script node kinds for the interpreter's tests, benchmarks and
 * fuzz target: an adder and a comparison (data only), a counting loop that
 * pushes itself on the flow stack, an accumulator with working memory, member
 * get and set on the owner, a call back into the owner, a returner, a node
 * that answers a chosen step result, a failing node and a yielder. Settings
 * come from default input values, so stored scripts carry them. */
#ifndef VISUAL_SCRIPT_TEST_NODES_H
#define VISUAL_SCRIPT_TEST_NODES_H

#include <vector>

#include "core/object_type_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"

/* The shape every test node kind shares; the instance sees its owner. */
class TestVSNode : public VisualScriptNode {
	OBJ_TYPE(TestVSNode, VisualScriptNode);

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "in" + itos(p_idx)); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "out" + itos(p_idx)); }
	virtual String get_caption() const override { return get_type(); }
	virtual String get_text() const override { return get_type(); }
	virtual String get_category() const override { return "test"; }
};

/* Steps left before every test node fails ("Step budget exhausted."); below
 * 0, no bound. A harness that runs stored graphs sets it. */
inline int64_t &test_vs_step_budget() {
	static int64_t budget = -1;
	return budget;
}

template <class N>
class TestVSInstance : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int working_memory = 0;
	int (*run)(TestVSInstance *, const Variant **, Variant **, StartMode, Variant *, Variant::CallError &, String &) = nullptr;

	virtual int get_working_memory_size() const override { return working_memory; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		int64_t &budget = test_vs_step_budget();
		if (budget == 0) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			r_error_str = "Step budget exhausted.";
			return 0;
		}
		if (budget > 0)
			budget--;
		return run(this, p_inputs, p_outputs, p_start_mode, p_working_mem, r_error, r_error_str);
	}
};

#define TEST_VS_KIND(m_class, m_seq_out, m_seq_in, m_inputs, m_outputs, m_memory)                                    \
	class m_class : public TestVSNode {                                                                              \
		OBJ_TYPE(m_class, TestVSNode);                                                                               \
                                                                                                                     \
	public:                                                                                                          \
		static int run(TestVSInstance<m_class> *, const Variant **, Variant **, VisualScriptNodeInstance::StartMode, \
		        Variant *, Variant::CallError &, String &);                                                          \
		virtual int get_output_sequence_port_count() const override { return m_seq_out; }                            \
		virtual bool has_input_sequence_port() const override { return m_seq_in; }                                   \
		virtual int get_input_value_port_count() const override { return m_inputs; }                                 \
		virtual int get_output_value_port_count() const override { return m_outputs; }                               \
		virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override {                      \
			TestVSInstance<m_class> *i = memnew(TestVSInstance<m_class>);                                            \
			i->instance = p_instance;                                                                                \
			i->working_memory = m_memory;                                                                            \
			i->run = &m_class::run;                                                                                  \
			return i;                                                                                                \
		}                                                                                                            \
	};                                                                                                               \
	inline int m_class::run(TestVSInstance<m_class> *p_self, const Variant **p_in, Variant **p_out,                  \
	        VisualScriptNodeInstance::StartMode p_mode, Variant *p_mem, Variant::CallError &r_error, String &r_text)

// out0 = in0 + in1 (data only).
TEST_VS_KIND(TestVSAdd, 0, false, 2, 1, 0) {
	(void)p_self, (void)p_mode, (void)p_mem, (void)r_text;
	bool valid = true;
	Variant::evaluate(Variant::OP_ADD, *p_in[0], *p_in[1], *p_out[0], valid);
	if (!valid) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		r_text = "Cannot add.";
	}
	return 0;
}

// out0 = in0 < in1 (data only).
TEST_VS_KIND(TestVSLess, 0, false, 2, 1, 0) {
	(void)p_self, (void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	bool valid = true;
	Variant::evaluate(Variant::OP_LESS, *p_in[0], *p_in[1], *p_out[0], valid);
	return 0;
}

/* Loops while in0 is true: each round pushes itself and runs output 0 (the
 * body) with out0 = the round number from 0; then continues on output 1. */
TEST_VS_KIND(TestVSWhile, 2, true, 1, 1, 1) {
	(void)p_self, (void)r_error, (void)r_text;
	if (p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE)
		p_mem[0] = 0;
	if (!bool(*p_in[0]))
		return 1;
	*p_out[0] = p_mem[0];
	p_mem[0] = int64_t(p_mem[0]) + 1;
	return 0 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT;
}

/* Runs output 0 in0 times with out0 = the round number, then output 1. */
TEST_VS_KIND(TestVSLoop, 2, true, 1, 1, 1) {
	(void)p_self, (void)r_error, (void)r_text;
	if (p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE)
		p_mem[0] = 0;
	int64_t round = p_mem[0];
	if (round >= int64_t(*p_in[0]))
		return 1;
	*p_out[0] = round;
	p_mem[0] = round + 1;
	return 0 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT;
}

/* Keeps a running sum of in0 in its working memory; out0 = the sum. */
TEST_VS_KIND(TestVSAccumulate, 1, true, 1, 1, 1) {
	(void)p_self, (void)p_mode, (void)r_error, (void)r_text;
	bool valid = true;
	Variant sum;
	Variant::evaluate(Variant::OP_ADD, p_mem[0].get_type() == Variant::NIL ? Variant(0) : p_mem[0], *p_in[0], sum, valid);
	p_mem[0] = sum;
	*p_out[0] = sum;
	return 0;
}

// Sets the owner's member variable in0 to in1 (the script's own members only).
TEST_VS_KIND(TestVSSetMember, 1, true, 2, 0, 0) {
	(void)p_out, (void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	p_self->instance->set(String(*p_in[0]), *p_in[1]);
	return 0;
}

// out0 = the owner's member variable in0 (data only).
TEST_VS_KIND(TestVSGetMember, 0, false, 1, 1, 0) {
	(void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	*p_out[0] = Variant();
	p_self->instance->get(String(*p_in[0]), *p_out[0]);
	return 0;
}

/* out0 = the owner's script function in0 called with in1, through the
 * owner; a failed call gives NIL (the callee reported it). Only the script's
 * own functions are called, so a stored graph cannot free its owner. */
TEST_VS_KIND(TestVSCallOwner, 1, true, 2, 1, 0) {
	(void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	StringName method = String(*p_in[0]);
	*p_out[0] = Variant();
	if (!p_self->instance->has_method(method))
		return 0;
	const Variant *args[1] = { p_in[1] };
	Variant::CallError ce;
	*p_out[0] = p_self->instance->get_owner_object()->call(method, args, 1, ce);
	return 0;
}

// Ends the function returning in0.
TEST_VS_KIND(TestVSReturn, 0, true, 1, 0, 1) {
	(void)p_self, (void)p_out, (void)p_mode, (void)r_error, (void)r_text;
	p_mem[0] = *p_in[0];
	return VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT;
}

// Answers in0 as its step result (out of two sequence outputs).
TEST_VS_KIND(TestVSAnswer, 2, true, 1, 0, 0) {
	(void)p_self, (void)p_out, (void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	return int(int64_t(*p_in[0]));
}

/* Fails: with in0 0, METHOD_NOT_FOUND and the text in1; otherwise a bad
 * argument 2 expected INT, with no text. */
TEST_VS_KIND(TestVSFail, 1, true, 2, 0, 0) {
	(void)p_self, (void)p_out, (void)p_mode, (void)p_mem;
	if (int64_t(*p_in[0]) == 0) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		r_text = *p_in[1];
	} else {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 1;
		r_error.expected = Variant::INT;
	}
	return 0;
}

/* Yields: makes a function state, connects it to signal in1 of object in0
 * (when there is one) with binds in2; resumed, out0 = the values. */
TEST_VS_KIND(TestVSYield, 1, true, 3, 1, 1) {
	(void)p_self, (void)r_error, (void)r_text;
	if (p_mode == VisualScriptNodeInstance::START_MODE_RESUME_YIELD) {
		*p_out[0] = p_mem[0];
		return 0;
	}
	Ref<VisualScriptFunctionState> state = memnew(VisualScriptFunctionState);
	Object *target = *p_in[0];
	if (target)
		state->connect_to_signal(target, *p_in[1], *p_in[2]);
	p_mem[0] = state;
	return VisualScriptNodeInstance::STEP_YIELD_BIT;
}

/* out0 = resume() of the function state held in the owner's property in0. */
TEST_VS_KIND(TestVSResumeMember, 1, true, 1, 1, 0) {
	(void)p_mode, (void)p_mem, (void)r_error, (void)r_text;
	Variant held;
	p_self->instance->get(String(*p_in[0]), held);
	Object *state = held;
	*p_out[0] = state ? state->call("resume") : Variant();
	return 0;
}

#undef TEST_VS_KIND

/* Every kind above, registered with the class database. */
inline void register_test_visual_script_nodes() {
	ObjectTypeDB::register_abstract_type<TestVSNode>();
	ObjectTypeDB::register_type<TestVSAdd>();
	ObjectTypeDB::register_type<TestVSLess>();
	ObjectTypeDB::register_type<TestVSWhile>();
	ObjectTypeDB::register_type<TestVSLoop>();
	ObjectTypeDB::register_type<TestVSAccumulate>();
	ObjectTypeDB::register_type<TestVSSetMember>();
	ObjectTypeDB::register_type<TestVSGetMember>();
	ObjectTypeDB::register_type<TestVSCallOwner>();
	ObjectTypeDB::register_type<TestVSReturn>();
	ObjectTypeDB::register_type<TestVSAnswer>();
	ObjectTypeDB::register_type<TestVSFail>();
	ObjectTypeDB::register_type<TestVSYield>();
	ObjectTypeDB::register_type<TestVSResumeMember>();
}

/* One function of a script being built in a test: the entry node with the
 * given arguments, nodes added with their default inputs, and sequence and
 * data wires. A suite derives its own graph (D) to add the nodes it builds
 * often; the wiring calls answer D so they chain. */
template <class D>
struct TestVSGraph {
	Ref<VisualScript> vs;
	StringName name;
	int entry = -1;

	TestVSGraph(const Ref<VisualScript> &p_vs, const char *p_name, std::vector<const char *> p_args = {})
	    : vs(p_vs), name(p_name) {
		vs->add_function(name);
		Ref<VisualScriptFunction> f = Ref<VisualScriptFunction>(memnew(VisualScriptFunction));
		for (const char *a : p_args)
			f->add_argument(Variant::NIL, a);
		entry = add(f);
	}
	int add(Ref<VisualScriptNode> p_node, std::vector<Variant> p_defaults = {}) {
		int id = vs->get_available_id();
		vs->add_node(name, id, p_node);
		for (size_t i = 0; i < p_defaults.size(); i++)
			p_node->set_default_input_value(int(i), p_defaults[i]);
		return id;
	}
	D &seq(int p_from, int p_output, int p_to) {
		vs->sequence_connect(name, p_from, p_output, p_to);
		return static_cast<D &>(*this);
	}
	D &data(int p_from, int p_port, int p_to, int p_to_port) {
		vs->data_connect(name, p_from, p_port, p_to, p_to_port);
		return static_cast<D &>(*this);
	}
};

#endif // VISUAL_SCRIPT_TEST_NODES_H
