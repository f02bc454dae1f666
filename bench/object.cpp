// Objects beside plain C++: creation and deletion through memnew/memdelete
// (registration, post-initialise, pre-delete) against new/delete of a plain
// class; ObjectDB look-ups (1024 or 10^5 live objects, shuffled or in the
// order made) against a mutex-guarded std::unordered_map; Ref copies against
// std::shared_ptr on one and four threads; and the freed-object check a
// Variant makes on every use of its object, against std::weak_ptr::lock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/object.h"
#include "core/reference.h"

namespace {

class BenchObject : public Object {
	OBJ_TYPE(BenchObject, Object);

public:
	int value = 0;
};

class BenchRef : public Reference {
	OBJ_TYPE(BenchRef, Reference);

public:
	int value = 0;
};

// The plain peer: a virtual class of about the same job, without identity.
struct PlainObject {
	int value = 0;
	virtual ~PlainObject() {}
};

void Object_Create_Delete_Engine(benchmark::State &state) {
	for (auto _ : state) {
		BenchObject *o = memnew(BenchObject);
		benchmark::DoNotOptimize(o);
		memdelete(o);
	}
}
void Object_Create_Delete_Plain(benchmark::State &state) {
	for (auto _ : state) {
		PlainObject *o = new PlainObject;
		benchmark::DoNotOptimize(o);
		delete o;
	}
}

std::vector<uint32_t> shuffled(std::vector<uint32_t> p_ids) {
	std::mt19937 rng(7);
	std::shuffle(p_ids.begin(), p_ids.end(), rng);
	return p_ids;
}

/* Look-ups of range(0) live objects: shuffled, or (range(1) == 0) in the
 * order they were made, as a walk over a loaded scene asks for its nodes. */
void ObjectDB_Lookup_Engine(benchmark::State &state) {
	const size_t live = size_t(state.range(0));
	std::vector<Object *> objects;
	std::vector<uint32_t> ids;
	for (size_t i = 0; i < live; i++) {
		objects.push_back(memnew(BenchObject));
		ids.push_back(objects.back()->get_instance_ID());
	}
	if (state.range(1))
		ids = shuffled(ids);
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ObjectDB::get_instance(ids[i]));
		if (++i == live)
			i = 0;
	}
	for (Object *o : objects)
		memdelete(o);
}
void ObjectDB_Lookup_UnorderedMapMutex(benchmark::State &state) {
	const size_t live = size_t(state.range(0));
	std::unordered_map<uint32_t, PlainObject *> map;
	std::mutex mutex;
	std::vector<std::unique_ptr<PlainObject>> objects;
	std::vector<uint32_t> ids;
	for (size_t i = 0; i < live; i++) {
		objects.emplace_back(new PlainObject);
		map[uint32_t(i + 2)] = objects.back().get();
		ids.push_back(uint32_t(i + 2));
	}
	if (state.range(1))
		ids = shuffled(ids);
	size_t i = 0;
	for (auto _ : state) {
		PlainObject *found = nullptr;
		{
			std::lock_guard<std::mutex> guard(mutex);
			auto it = map.find(ids[i]);
			if (it != map.end())
				found = it->second;
		}
		benchmark::DoNotOptimize(found);
		if (++i == live)
			i = 0;
	}
}

void lookup_args(benchmark::internal::Benchmark *b) {
	b->Args({ 1024, 1 });
	b->Args({ 100000, 1 });
	b->Args({ 100000, 0 });
}

// A run of objects made and then freed in the order they were made, as a
// loaded tree of sub-resources is: the engine registers and unregisters each
// one in ObjectDB; the peer does the same with its mutex-guarded map. Both
// make and free the whole run each round.
constexpr int RUN_OBJECTS = 10000;

void ObjectDB_MakeAndFreeRun_Engine(benchmark::State &state) {
	std::vector<Object *> objects(RUN_OBJECTS);
	for (auto _ : state) {
		for (int i = 0; i < RUN_OBJECTS; i++)
			objects[i] = memnew(BenchObject);
		for (int i = 0; i < RUN_OBJECTS; i++)
			memdelete(objects[i]);
	}
	state.SetItemsProcessed(state.iterations() * RUN_OBJECTS);
}
void ObjectDB_MakeAndFreeRun_UnorderedMapMutex(benchmark::State &state) {
	std::unordered_map<uint32_t, PlainObject *> map;
	std::mutex mutex;
	uint32_t next_id = 2;
	std::vector<std::pair<uint32_t, PlainObject *>> objects(RUN_OBJECTS);
	for (auto _ : state) {
		for (int i = 0; i < RUN_OBJECTS; i++) {
			PlainObject *o = new PlainObject;
			std::lock_guard<std::mutex> guard(mutex);
			uint32_t id = next_id++;
			map[id] = o;
			objects[i] = { id, o };
		}
		for (int i = 0; i < RUN_OBJECTS; i++) {
			{
				std::lock_guard<std::mutex> guard(mutex);
				map.erase(objects[i].first);
			}
			delete objects[i].second;
		}
	}
	state.SetItemsProcessed(state.iterations() * RUN_OBJECTS);
}

// One object shared by every thread of a run, so threaded runs contend on its
// count; made before and released after each run, while the core is up.
Ref<BenchRef> shared_ref;
std::shared_ptr<PlainObject> shared_std;

void make_shared_objects(const benchmark::State &) {
	shared_ref.instance();
	shared_std = std::make_shared<PlainObject>();
}
void release_shared_objects(const benchmark::State &) {
	shared_ref.unref();
	shared_std.reset();
}

void Ref_Copy_Engine(benchmark::State &state) {
	const Ref<BenchRef> &source = shared_ref;
	for (auto _ : state) {
		Ref<BenchRef> copy = source;
		benchmark::DoNotOptimize(copy.ptr());
	}
}
void Ref_Copy_SharedPtr(benchmark::State &state) {
	const std::shared_ptr<PlainObject> &source = shared_std;
	for (auto _ : state) {
		std::shared_ptr<PlainObject> copy = source;
		benchmark::DoNotOptimize(copy.get());
	}
}

void Variant_ObjectCheck_Engine(benchmark::State &state) {
	BenchObject *o = memnew(BenchObject);
	Variant v(o);
	for (auto _ : state) {
		Object *live = v; // resolves the id: null once the object is gone
		benchmark::DoNotOptimize(live);
	}
	memdelete(o);
}
void Variant_ObjectCheck_WeakPtr(benchmark::State &state) {
	std::shared_ptr<PlainObject> owner = std::make_shared<PlainObject>();
	std::weak_ptr<PlainObject> weak = owner;
	for (auto _ : state) {
		std::shared_ptr<PlainObject> live = weak.lock();
		benchmark::DoNotOptimize(live.get());
	}
}

} // namespace

BENCHMARK(Object_Create_Delete_Engine);
BENCHMARK(Object_Create_Delete_Plain);
BENCHMARK(ObjectDB_Lookup_Engine)->Apply(lookup_args);
BENCHMARK(ObjectDB_Lookup_UnorderedMapMutex)->Apply(lookup_args);
BENCHMARK(ObjectDB_MakeAndFreeRun_Engine);
BENCHMARK(ObjectDB_MakeAndFreeRun_UnorderedMapMutex);
BENCHMARK(Ref_Copy_Engine)->Setup(make_shared_objects)->Teardown(release_shared_objects)->Threads(1)->Threads(4);
BENCHMARK(Ref_Copy_SharedPtr)->Setup(make_shared_objects)->Teardown(release_shared_objects)->Threads(1)->Threads(4);
BENCHMARK(Variant_ObjectCheck_Engine);
BENCHMARK(Variant_ObjectCheck_WeakPtr);
