// Long chains of counted values, each link holding the next: the time to
// drop one of 10^4, 10^5 and 10^6 links (engine References by handle,
// shared Arrays, Dictionaries, and References, Arrays and Dictionaries in
// turn), the chain built outside the timing, beside a std::shared_ptr list
// whose destructor unlinks its successors in a loop (a plain shared_ptr list
// recurses once a link and crashes long before 10^6); and the time to build
// and drop one, which grows linearly with its length.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/reference.h"
#include "core/variant.h"

namespace {

class BenchLink : public Reference {
	OBJ_TYPE(BenchLink, Reference);

public:
	Ref<BenchLink> next;
	Variant held;
};

Variant references(int p_links) {
	Ref<BenchLink> head;
	for (int i = 0; i < p_links; i++) {
		Ref<BenchLink> link = memnew(BenchLink);
		link->next = head;
		head = link;
	}
	return head;
}

Variant arrays(int p_links) {
	Variant v;
	for (int i = 0; i < p_links; i++) {
		Array a(true);
		a.push_back(v);
		v = a;
	}
	return v;
}

Variant dictionaries(int p_links) {
	Variant v;
	for (int i = 0; i < p_links; i++) {
		Dictionary d;
		d["next"] = v;
		v = d;
	}
	return v;
}

Variant mixed(int p_links) {
	Variant v;
	for (int i = 0; i < p_links; i++) {
		if (i % 3 == 0) {
			Ref<BenchLink> link = memnew(BenchLink);
			link->held = v;
			v = link;
		} else if (i % 3 == 1) {
			Array a(true);
			a.push_back(v);
			v = a;
		} else {
			Dictionary d;
			d["next"] = v;
			v = d;
		}
	}
	return v;
}

template <Variant (*BUILD)(int)>
void BM_Drop(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		Variant head = BUILD(int(state.range(0)));
		state.ResumeTiming();
		head = Variant();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <Variant (*BUILD)(int)>
void BM_BuildAndDrop(benchmark::State &state) {
	for (auto _ : state) {
		Variant head = BUILD(int(state.range(0)));
		benchmark::DoNotOptimize(head);
	}
	state.SetComplexityN(state.range(0));
}

// The peer: what a C++ programmer writes so that a long list can be freed.
struct PeerLink {
	std::shared_ptr<PeerLink> next;
	~PeerLink() {
		std::shared_ptr<PeerLink> n = std::move(next);
		while (n && n.use_count() == 1)
			n = std::move(n->next);
	}
};

void BM_Drop_SharedPtr(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		std::shared_ptr<PeerLink> head;
		for (int i = 0; i < state.range(0); i++) {
			std::shared_ptr<PeerLink> link = std::make_shared<PeerLink>();
			link->next = std::move(head);
			head = std::move(link);
		}
		state.ResumeTiming();
		head.reset();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK_TEMPLATE(BM_Drop, references)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Drop, arrays)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Drop, dictionaries)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Drop, mixed)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drop_SharedPtr)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BuildAndDrop, references)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_BuildAndDrop, mixed)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
