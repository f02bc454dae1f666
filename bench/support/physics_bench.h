#pragma once

/* Pieces the physics benchmarks share: a server with one active space that
 * frees what it made, and the p95 of timed steps. Header only, so that each
 * benchmark takes just the server it links. */

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/os/memory.h"
#include "core/rid.h"
#include "core/variant.h"

/* A server of type S (2D or 3D) with one active space; the shapes and bodies
 * it made, and the space, are freed with it in reverse order. */
template <class S>
struct ServerSpace {
	S *server;
	RID space;
	std::vector<RID> owned;

	ServerSpace() {
		server = memnew(S);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
	}
	~ServerSpace() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	ServerSpace(const ServerSpace &) = delete;
	ServerSpace &operator=(const ServerSpace &) = delete;

	RID keep(RID p_rid) {
		owned.push_back(p_rid);
		return p_rid;
	}
	RID shape(typename S::ShapeType p_type, const Variant &p_data) {
		RID s = keep(server->shape_create(p_type));
		server->shape_set_data(s, p_data);
		return s;
	}
	/* A body at p_transform in the space, with p_shape when it is valid. */
	template <class T>
	RID body(typename S::BodyMode p_mode, RID p_shape, const T &p_transform) {
		RID b = keep(server->body_create(p_mode));
		if (p_shape.is_valid())
			server->body_add_shape(b, p_shape);
		server->body_set_state(b, S::BODY_STATE_TRANSFORM, p_transform);
		server->body_set_space(b, space);
		return b;
	}
	/* One frame as the main loop runs it. */
	void frame(float p_step) {
		server->sync();
		server->flush_queries();
		server->step(p_step);
	}
	auto *query() { return server->space_get_direct_state(space); }
};

/* Times p_step once per benchmark iteration; the p95 of the step times in
 * ms goes to the counter "p95_ms". */
template <class F>
void time_steps_p95(benchmark::State &state, F p_step) {
	std::vector<double> times;
	for (auto _ : state) {
		auto begin = std::chrono::steady_clock::now();
		p_step();
		times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
	}
	std::sort(times.begin(), times.end());
	state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

/* Builds, in a server of type S, p_count shapes at p_place(i) (a placement)
 * as the shapes of one static body (p_one_body) or as static bodies of one
 * shape each, then frees them all with the space. */
template <class S, class F>
void build_static_shapes(typename S::ShapeType p_type, const Variant &p_data, int p_count, bool p_one_body, F p_place) {
	ServerSpace<S> w;
	RID shape = w.shape(p_type, p_data);
	if (p_one_body) {
		RID body = w.body(S::BODY_MODE_STATIC, RID(), p_place(-1));
		for (int i = 0; i < p_count; i++)
			w.server->body_add_shape(body, shape, p_place(i));
	} else {
		for (int i = 0; i < p_count; i++)
			w.body(S::BODY_MODE_STATIC, shape, p_place(i));
	}
}
