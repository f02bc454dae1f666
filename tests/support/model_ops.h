/* Random operations drawn by weight from a table, each applied to an engine
 * list and to a plain model of it (a vector of rows, a vector of children),
 * with a check of the two after every step: the test of a list that keeps
 * an index of its own beside the rows (the first row of an id, the rows
 * flagged, a sibling's neighbours), which must say what the rows say. */
#ifndef MODEL_OPS_H
#define MODEL_OPS_H

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

struct ModelOp {
	const char *name;
	int weight;
	std::function<void()> run; // on both, the engine's list and the model
};

/* Runs p_steps operations and p_check after each, under a trace that names
 * the step and the operation; stops at the first fatal failure. */
inline void run_model_ops(std::mt19937 &r_rng, const std::vector<ModelOp> &p_ops, int p_steps, const std::function<void()> &p_check) {
	int total = 0;
	for (const ModelOp &op : p_ops)
		total += op.weight;
	for (int step = 0; step < p_steps; step++) {
		int r = int(r_rng() % unsigned(total));
		const ModelOp *op = &p_ops.back();
		for (const ModelOp &o : p_ops) {
			if (r < o.weight) {
				op = &o;
				break;
			}
			r -= o.weight;
		}
		SCOPED_TRACE(std::string(op->name) + " at step " + std::to_string(step));
		op->run();
		p_check();
		if (::testing::Test::HasFatalFailure())
			return;
	}
}

#endif // MODEL_OPS_H
