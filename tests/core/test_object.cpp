// Object life cycle and ObjectDB, the registration macro's chains, and the
// property and method descriptions with their Dictionary forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/object.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/translation.h"
#include "tests/core/object_fixture.h"
#include "tests/core/script_stubs.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {
// Reaches the id counter, to replay the states a long run moves it through.
struct IdCounter : public ObjectDB {
	static uint32_t value() { return instance_counter; }
	static void set(uint32_t p_value) { instance_counter = p_value; }
};

// Records printed lines while it lives.
struct PrintCapture {
	PrintHandlerList entry;
	std::vector<std::string> lines;

	static void _print(void *p_self, const String &p_string) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_string.utf8().get_data());
	}
	PrintCapture() {
		entry.printfunc = _print;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
};

// Tells whether PREDELETE still finds it registered; can refuse deletion.
class Watched : public Object {
	OBJ_TYPE(Watched, Object);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE) {
			count_at_predelete = ObjectDB::get_object_count();
			if (refuse)
				cancel_delete();
		}
	}

public:
	static inline int count_at_predelete = -1;
	bool refuse = false;
};

// Carries a script instance from its constructor, so the instance hears POSTINITIALIZE.
class Scripted : public ChainLeaf {
	OBJ_TYPE(Scripted, ChainLeaf);

public:
	StubInstance *instance;
	Scripted() {
		instance = memnew(StubInstance);
		instance->log = &chain_log;
		set_script_instance(instance);
	}
};
} // namespace

TEST(ObjectDB, IdsStartAtTwoAndAreNeverHandedOutTwice) {
	EXPECT_IN_FRESH_PROCESS({
		// Start-up's registration made the script-facing singletons: the first
		// of them took id 2, and ids go on from the counter.
		ASSERT_NE(ObjectDB::get_instance(2), nullptr) << "the process's first object";
		uint32_t start = IdCounter::value();
		int count = ObjectDB::get_object_count();
		Object *first = memnew(Object);
		EXPECT_EQ(first->get_instance_ID(), start + 1);
		Object *second = memnew(Object);
		memdelete(second); // deleted at once: its id is still used up
		Object *third = memnew(Object);
		EXPECT_EQ(third->get_instance_ID(), start + 3);

		EXPECT_EQ(ObjectDB::get_instance(start + 1), first);
		EXPECT_EQ(ObjectDB::get_instance(start + 2), nullptr);
		EXPECT_EQ(ObjectDB::get_instance(start + 3), third);
		EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
		EXPECT_EQ(ObjectDB::get_instance(12345), nullptr);
		EXPECT_EQ(ObjectDB::get_object_count(), count + 2);

		memdelete(first);
		memdelete(third);
		EXPECT_EQ(ObjectDB::get_instance(start + 1), nullptr);
		EXPECT_EQ(ObjectDB::get_object_count(), count);
	});
}

TEST(ObjectDB, CountDropsWhenDeletionCompletesAndARefusedDeletionKeepsTheObject) {
	int count = ObjectDB::get_object_count(); // what other tests keep alive
	Watched *w = memnew(Watched);
	uint32_t id = w->get_instance_ID();
	EXPECT_EQ(ObjectDB::get_object_count(), count + 1);

	w->refuse = true;
	memdelete(w);
	EXPECT_EQ(Watched::count_at_predelete, count + 1);
	EXPECT_EQ(ObjectDB::get_instance(id), w); // kept: still registered and usable
	EXPECT_EQ(w->get_type_name(), "Watched");

	w->refuse = false;
	memdelete(w);
	EXPECT_EQ(Watched::count_at_predelete, count + 1); // PREDELETE still found it registered
	EXPECT_EQ(ObjectDB::get_object_count(), count);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ObjectDB, RegisteringARegisteredObjectIsRefused) {
	Object *obj = memnew(Object);
	ReportCapture capture;
	EXPECT_EQ(ObjectDB::add_instance(obj), 0u);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_object->get_instance_ID()!=0 ' is true. returned: 0" }));
	EXPECT_EQ(capture.last().function, "add_instance");
	EXPECT_EQ(capture.last().file, "core/object.cpp");
	EXPECT_EQ(ObjectDB::get_instance(obj->get_instance_ID()), obj);
	memdelete(obj);
}

TEST(ObjectDB, AWrappedCounterSkipsZeroAndLiveIdsAndSaysSo) {
	// The warning comes once per process: only the first wrap of a run says it.
	static bool warned = false;
	uint32_t saved = IdCounter::value();
	Object *live = memnew(Object); // alive across the wrap
	uint32_t live_id = live->get_instance_ID();

	IdCounter::set(0xFFFFFFFEu);
	ReportCapture capture;
	Object *last = memnew(Object);
	EXPECT_EQ(last->get_instance_ID(), 0xFFFFFFFFu);
	EXPECT_TRUE(capture.empty());

	Object *one = memnew(Object); // 0 is never an id
	EXPECT_EQ(one->get_instance_ID(), 1u);
	IdCounter::set(live_id - 1);
	Object *next = memnew(Object); // the live id is still taken
	EXPECT_EQ(next->get_instance_ID(), live_id + 1);
	EXPECT_EQ(ObjectDB::get_instance(live_id), live);

	if (!warned) {
		ASSERT_EQ(capture.count(), 1u); // once per run, not per id
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		EXPECT_EQ(capture.last().error, "ObjectDB instance ids wrapped around: ids of freed objects may be handed out again.");
		warned = true;
	} else {
		EXPECT_TRUE(capture.empty());
	}

	for (Object *o : { live, last, one, next })
		memdelete(o);
	IdCounter::set(MAX(saved, live_id + 1));
}

// Consecutive ids freed in every order the registry meets: in creation
// order (a loaded tree freed as it was made), backwards and shuffled. Every
// object still alive stays found, every freed one is gone. Freeing must walk
// a few slots a removal in every order, counted by the registry: with ids
// placed in one unbroken run, each removal walked the rest of it (n^2 / 2
// steps). bench_object times the same frees.
TEST(ObjectDB, RunsOfConsecutiveIdsAreFreedInAnyOrderInLinearTime) {
	const int n = 1 << 16;
	const int STEPS_PER_REMOVAL = 1;
	enum Order { FORWARD,
		BACKWARD,
		SHUFFLED };
	for (Order order : { FORWARD, BACKWARD, SHUFFLED }) {
		SCOPED_TRACE(order);
		int count = ObjectDB::get_object_count();
		std::vector<Object *> made(n);
		for (int i = 0; i < n; i++)
			made[i] = memnew(Object);
		std::vector<uint32_t> ids(n);
		for (int i = 0; i < n; i++) {
			ids[i] = made[i]->get_instance_ID();
			if (i > 0) {
				ASSERT_EQ(ids[i], ids[i - 1] + 1);
			}
		}
		std::vector<int> sequence(n);
		for (int i = 0; i < n; i++)
			sequence[i] = order == BACKWARD ? n - 1 - i : i;
		if (order == SHUFFLED) {
			uint32_t seed = 12345;
			for (int i = n - 1; i > 0; i--) {
				seed = seed * 1664525u + 1013904223u;
				std::swap(sequence[i], sequence[(seed >> 8) % (uint32_t)(i + 1)]);
			}
		}
		std::vector<bool> freed(n, false);
		uint64_t steps_before = ObjectDB::get_removal_steps();
		for (int i = 0; i < n; i++) {
			memdelete(made[sequence[i]]);
			freed[sequence[i]] = true;
		}
		uint64_t steps = ObjectDB::get_removal_steps() - steps_before;
		EXPECT_EQ(ObjectDB::get_object_count(), count);
		for (int i = 0; i < n; i++)
			ASSERT_EQ(ObjectDB::get_instance(ids[i]), nullptr) << i;
		// Under a slot walked a removal; one unbroken run would walk n^2 / 2.
		EXPECT_LT(steps, (uint64_t)STEPS_PER_REMOVAL * n) << steps;

		// Halves: every other object freed, the rest still found by id.
		for (int i = 0; i < n; i++) {
			made[i] = memnew(Object);
			ids[i] = made[i]->get_instance_ID();
		}
		for (int i = 0; i < n; i += 2)
			memdelete(made[sequence[i]]);
		for (int i = 0; i < n; i++) {
			int k = sequence[i];
			ASSERT_EQ(ObjectDB::get_instance(ids[k]), i % 2 ? made[k] : nullptr) << i;
		}
		for (int i = 1; i < n; i += 2)
			memdelete(made[sequence[i]]);
		EXPECT_EQ(ObjectDB::get_object_count(), count);
	}
}

namespace {
// Ids this far apart share their slot in every table the tests grow: the
// registry looks an id up at the id modulo its table's size, a power of two.
constexpr uint32_t SAME_SLOT = 1u << 24;

// The next object made gets p_id; the counter only ever moves forward here.
void next_id_is(uint32_t p_id) {
	ASSERT_GT(p_id, IdCounter::value());
	IdCounter::set(p_id - 1);
}

// Puts the counter back where the test found it when the test's objects are
// all gone (no id it handed out is live, so none can be handed out twice).
struct CounterRestore {
	uint32_t saved = IdCounter::value();
	int count = ObjectDB::get_object_count();
	~CounterRestore() {
		if (ObjectDB::get_object_count() == count)
			IdCounter::set(saved);
	}
};

// Frees the objects in a fixed shuffled order.
void free_shuffled(std::vector<Object *> p_objects, uint32_t p_seed) {
	for (size_t i = p_objects.size(); i > 1; i--) {
		p_seed = p_seed * 1664525u + 1013904223u;
		std::swap(p_objects[i - 1], p_objects[(p_seed >> 8) % i]);
	}
	for (Object *o : p_objects)
		memdelete(o);
}
} // namespace

TEST(ObjectDB, AFreedIdAnswersNullEvenOnceItsSlotIsTakenAgain) {
	CounterRestore restore;
	Object *first = memnew(Object);
	uint32_t first_id = first->get_instance_ID();
	memdelete(first);
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);

	next_id_is(first_id + SAME_SLOT);
	Object *second = memnew(Object);
	ASSERT_EQ(second->get_instance_ID(), first_id + SAME_SLOT);
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr) << "the old id found the object now in its slot";
	EXPECT_EQ(ObjectDB::get_instance(first_id + SAME_SLOT), second);
	EXPECT_EQ(ObjectDB::get_instance(first_id + 2 * SAME_SLOT), nullptr); // not handed out yet
	memdelete(second);
	EXPECT_EQ(ObjectDB::get_instance(first_id + SAME_SLOT), nullptr);
}

// Runs of live objects whose ids lie a stride apart, so that later runs find
// their slots held by earlier ones in some or all of the tables the registry
// grows through: every live one is found by its id and no freed one, while
// runs are freed in between and the freed slots are taken again.
TEST(ObjectDB, IdsWhoseSlotALiveIdHoldsAreFoundUntilFreed) {
	CounterRestore restore;
	const int n = 1000;
	for (uint32_t stride : { 1u << 10, 1u << 12, 1u << 16, SAME_SLOT }) {
		SCOPED_TRACE(stride);
		int count = ObjectDB::get_object_count();
		uint32_t base = IdCounter::value() + 1;
		std::vector<std::vector<Object *>> runs(4);
		std::vector<std::vector<uint32_t>> ids(4);
		auto make_run = [&](int p_run) {
			next_id_is(base + (uint32_t)p_run * stride);
			for (int i = 0; i < n; i++) {
				runs[p_run].push_back(memnew(Object));
				ids[p_run].push_back(runs[p_run].back()->get_instance_ID());
				ASSERT_EQ(ids[p_run].back(), base + (uint32_t)p_run * stride + (uint32_t)i);
			}
		};
		auto check = [&](const std::vector<bool> &p_live) {
			for (int r = 0; r < 4; r++) {
				for (int i = 0; i < (int)ids[r].size(); i++) {
					ASSERT_EQ(ObjectDB::get_instance(ids[r][i]), p_live[r] ? runs[r][i] : nullptr) << "run " << r << ", object " << i;
				}
			}
		};
		for (int r = 0; r < 3; r++)
			make_run(r);
		check({ true, true, true, false });
		EXPECT_EQ(ObjectDB::get_object_count(), count + 3 * n);

		free_shuffled(runs[1], stride);
		check({ true, false, true, false });
		make_run(3); // the slots run 1 left, and those runs 0 and 2 hold
		check({ true, false, true, true });
		free_shuffled(runs[0], 1);
		free_shuffled(runs[3], 2);
		check({ false, false, true, false });
		free_shuffled(runs[2], 3);
		check({ false, false, false, false });
		EXPECT_EQ(ObjectDB::get_object_count(), count);
	}
}

// Threads make and free objects at once, some ids in slots that long-lived
// objects hold and the tables growing meanwhile, while another thread keeps
// looking the long-lived ones up. Each thread finds its live objects and
// none of its freed ones; no id is handed out twice.
TEST(ObjectDB, ThreadsMakingAndFreeingObjectsAtOnceFindTheirOwn) {
	CounterRestore restore;
	const int HELD = 300, THREADS = 4, ROUNDS = 3, PER_ROUND = 2000;
	int count = ObjectDB::get_object_count();
	std::vector<Object *> held;
	std::vector<uint32_t> held_ids;
	for (int i = 0; i < HELD; i++) {
		held.push_back(memnew(Object));
		held_ids.push_back(held.back()->get_instance_ID());
	}
	next_id_is(held_ids[0] + SAME_SLOT);

	std::atomic<int> wrong{ 0 };
	std::atomic<bool> done{ false };
	std::thread reader([&] {
		while (!done.load()) {
			for (int i = 0; i < HELD; i++) {
				if (ObjectDB::get_instance(held_ids[i]) != held[i])
					wrong++;
			}
		}
	});
	std::vector<std::vector<uint32_t>> handed_out(THREADS);
	std::vector<std::thread> workers;
	for (int t = 0; t < THREADS; t++) {
		workers.emplace_back([&, t] {
			for (int round = 0; round < ROUNDS; round++) {
				std::vector<Object *> made;
				std::vector<uint32_t> ids;
				for (int i = 0; i < PER_ROUND; i++) {
					made.push_back(memnew(Object));
					ids.push_back(made.back()->get_instance_ID());
					if (ObjectDB::get_instance(ids.back()) != made.back())
						wrong++;
				}
				for (int i = 0; i < PER_ROUND; i += 2)
					memdelete(made[i]);
				for (int i = 0; i < PER_ROUND; i++) {
					if (ObjectDB::get_instance(ids[i]) != (i % 2 ? made[i] : nullptr))
						wrong++;
				}
				for (int i = 1; i < PER_ROUND; i += 2)
					memdelete(made[i]);
				for (int i = 0; i < PER_ROUND; i++) {
					if (ObjectDB::get_instance(ids[i]) != nullptr)
						wrong++;
				}
				handed_out[t].insert(handed_out[t].end(), ids.begin(), ids.end());
			}
		});
	}
	for (std::thread &w : workers)
		w.join();
	done = true;
	reader.join();

	EXPECT_EQ(wrong.load(), 0);
	std::vector<uint32_t> all;
	for (const std::vector<uint32_t> &ids : handed_out)
		all.insert(all.end(), ids.begin(), ids.end());
	std::sort(all.begin(), all.end());
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
	EXPECT_EQ(all.size(), (size_t)(THREADS * ROUNDS * PER_ROUND));
	for (Object *o : held)
		memdelete(o);
	EXPECT_EQ(ObjectDB::get_object_count(), count);
}

TEST(ObjectDB, DebugObjectsVisitsEveryLiveObjectOnce) {
	std::vector<Object *> made = { memnew(Object), memnew(Object), memnew(Object) };
	static std::vector<Object *> seen;
	seen.clear();
	int count = ObjectDB::get_object_count();
	ObjectDB::debug_objects([](Object *p_object) { seen.push_back(p_object); });
	EXPECT_EQ((int)seen.size(), count);
	// Besides these three, what start-up keeps alive.
	seen.erase(std::remove_if(seen.begin(), seen.end(), [&](Object *p_object) { return std::find(made.begin(), made.end(), p_object) == made.end(); }), seen.end());
	std::sort(seen.begin(), seen.end());
	std::sort(made.begin(), made.end());
	EXPECT_EQ(seen, made);
	for (Object *o : made)
		memdelete(o);
}

TEST(ObjectDB, LeakReportIsAWarningAloneUnlessVerbose) {
	// Emptying the object database unlists every object of the process: in a
	// run of its own, so that the tests after it find start-up's objects.
	EXPECT_IN_FRESH_PROCESS({
		Object *leaked = memnew(ChainLeaf);
		PrintCapture printed;
		{
			ReportCapture capture;
			ObjectDB::cleanup();
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().error, "ObjectDB Instances still exist!");
			EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
			EXPECT_EQ(capture.last().function, "cleanup");
		}
		EXPECT_TRUE(printed.lines.empty());
		EXPECT_EQ(ObjectDB::get_object_count(), 0); // emptied, the object left alone
		EXPECT_EQ(ObjectDB::get_instance(leaked->get_instance_ID()), nullptr);
		memdelete(leaked); // its removal finds nothing and says nothing

		ReportCapture capture;
		ObjectDB::cleanup();
		EXPECT_TRUE(capture.empty()); // nothing left: no warning
	});
}

TEST(ObjectDB, VerboseLeakReportNamesResourcesWithoutAskingTheirScripts) {
	// Emptying the object database unlists every object of the process: in a
	// run of its own, so that the tests after it find start-up's objects.
	EXPECT_IN_FRESH_PROCESS({
		test_os()->set_verbose(true);
		std::vector<std::string> script_log;

		Object *plain = memnew(ChainLeaf);
		Resource *res = memnew(Resource);
		res->set_name("brick");
		res->set_path("res://brick.tres");
		StubInstance *instance = memnew(StubInstance);
		instance->log = &script_log;
		res->set_script_instance(instance); // its language is gone by the time the report runs

		PrintCapture printed;
		{
			ReportCapture capture;
			ObjectDB::cleanup();
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "ObjectDB Instances still exist!" }));
		}
		test_os()->set_verbose(false);

		std::vector<std::string> expected = {
			"Leaked Instance: ChainLeaf:" + std::to_string(plain->get_instance_ID()),
			"Leaked Instance: Resource:" + std::to_string(res->get_instance_ID()) + " - Resource Name: brick Path: res://brick.tres",
		};
		// Start-up's singletons are reported too; only these two are checked.
		std::vector<std::string> ours;
		for (const std::string &line : printed.lines) {
			if (line.rfind("Leaked Instance: ChainLeaf:", 0) == 0 || line.rfind("Leaked Instance: Resource:", 0) == 0)
				ours.push_back(line);
		}
		std::sort(ours.begin(), ours.end());
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(ours, expected);
		EXPECT_TRUE(std::none_of(script_log.begin(), script_log.end(), [](const std::string &p_entry) { return p_entry.rfind("call", 0) == 0; }));

		memdelete(plain);
		memdelete(res);
	});
}

TEST(Object, NotificationsReachTheChainInOrderThenTheScriptInstance) {
	chain_log.clear();
	Scripted *obj = memnew(Scripted);
	EXPECT_EQ(chain_log, std::vector<std::string>({ "ChainBase 0", "ChainLeaf 0", "script 0" }));

	chain_log.clear();
	obj->notification(7, false);
	obj->notification(8, true);
	EXPECT_EQ(chain_log, std::vector<std::string>({ "ChainBase 7", "ChainLeaf 7", "script 7", "ChainLeaf 8", "ChainBase 8", "script 8" }));

	chain_log.clear();
	memdelete(obj);
	EXPECT_EQ(chain_log, std::vector<std::string>({ "ChainLeaf 1", "ChainBase 1", "script 1", "instance deleted" }));
}

TEST(Object, ObjectsMadeWithoutMemnewAreRegisteredButNeverInitialised) {
	EXPECT_IN_FRESH_PROCESS({
		int count = ObjectDB::get_object_count(); // what start-up keeps alive
		chain_log.clear();
		{
			ChainLeaf local;
			EXPECT_NE(local.get_instance_ID(), 0u);
			EXPECT_EQ(ObjectDB::get_instance(local.get_instance_ID()), &local);
			EXPECT_EQ(local.get_type_name(), "ChainLeaf"); // through the virtual, no cached pointer
			EXPECT_FALSE(ObjectTypeDB::type_exists("ChainLeaf")); // no post-initialise, no registration
		}
		EXPECT_TRUE(chain_log.empty());
		EXPECT_EQ(ObjectDB::get_object_count(), count);
	});
}

TEST(Object, TextsPassThroughTheTranslationServerOnlyWhenAllowed) {
	Object *obj = memnew(Object);
	EXPECT_EQ(obj->tr("Quit"), "Quit"); // no server
	TranslationServer *server = memnew(TranslationServer);
	EXPECT_EQ(obj->tr("Quit"), "Quit");
	obj->set_message_translation(false);
	EXPECT_FALSE(obj->can_translate_messages());
	EXPECT_EQ(obj->XL_MESSAGE("Quit"), "Quit");
	memdelete(server);
	memdelete(obj);
}

TEST(Object, FlagsAndChangeReceptors) {
	Object *obj = memnew(Object);
	EXPECT_FALSE(obj->is_blocking_signals());
	obj->set_block_signals(true);
	EXPECT_TRUE(obj->is_blocking_signals());
	EXPECT_TRUE(obj->can_translate_messages());
	EXPECT_FALSE(obj->is_queued_for_deletion());
	obj->add_change_receptor(obj);
	obj->remove_change_receptor(obj);
	obj->remove_change_receptor(obj); // absent: nothing happens
	EXPECT_EQ(obj->get_type(), "Object");
	EXPECT_EQ(obj->get_save_type(), "Object");
	memdelete(obj);
}

TEST(TypeRegistration, SetsGoFromTheMostBasicClassAndGetsFromTheMostDerived) {
	struct Row {
		bool write;
		const char *name;
		std::vector<std::string> asked;
		bool accepted;
		const char *read; // what a read answers
	};
	const Row rows[] = {
		{ true, "shared", { "ChainBase set" }, true, "" },
		{ true, "leaf_only", { "ChainBase set", "ChainLeaf set" }, true, "" },
		{ true, "nobody", { "ChainBase set", "ChainLeaf set" }, false, "" },
		{ false, "shared", { "ChainLeaf get" }, true, "from leaf" },
		{ false, "base_only", { "ChainLeaf get", "ChainBase get" }, true, "from base" },
		{ false, "nobody", { "ChainLeaf get", "ChainBase get" }, false, "" },
	};
	ChainLeaf *leaf = memnew(ChainLeaf);
	for (const Row &row : rows) {
		chain_log.clear();
		Variant value;
		bool accepted = row.write ? leaf->chain_set(row.name, 1) : leaf->chain_get(row.name, value);
		EXPECT_EQ(chain_log, row.asked) << row.name; // the handler-less middle adds no second base call
		EXPECT_EQ(accepted, row.accepted) << row.name;
		if (!row.write && row.accepted) {
			EXPECT_EQ(value.get_type(), Variant::STRING) << row.name;
		}
	}
	memdelete(leaf);
}

TEST(TypeRegistration, PropertyListHasACategoryPerLevelAndTheReversedFlagTurnsItRound) {
	ChainLeaf *leaf = memnew(ChainLeaf);
	// A property of the leaf's class record, to show each level lists its own and validates it.
	ObjectTypeDB::types.getptr("ChainLeaf")->property_list.push_back(PropertyInfo(Variant::REAL, "registered"));

	auto describe = [&](bool p_reversed) {
		List<PropertyInfo> list;
		leaf->chain_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const PropertyInfo &pi = E->get();
			std::string entry = pi.usage == PROPERTY_USAGE_CATEGORY ? "[" + std::string(pi.name.utf8().get_data()) + "]" : pi.name.utf8().get_data();
			if (pi.hint_string.length())
				entry += " (" + std::string(pi.hint_string.utf8().get_data()) + ")";
			out.push_back(entry);
		}
		return out;
	};
	EXPECT_EQ(describe(false), std::vector<std::string>({ "[ChainBase]", "base_dynamic", "[ChainMiddle]", "[ChainLeaf]", "registered (validated by leaf)", "leaf_dynamic" }));
	EXPECT_EQ(describe(true), std::vector<std::string>({ "[ChainLeaf]", "registered (validated by leaf)", "leaf_dynamic", "[ChainMiddle]", "[ChainBase]", "base_dynamic" }));
	List<PropertyInfo> &own = ObjectTypeDB::types.getptr("ChainLeaf")->property_list;
	own.erase(own.back());
	memdelete(leaf);
}

TEST(TypeRegistration, ClassTestsWalkTheInheritedNames) {
	ChainLeaf *leaf = memnew(ChainLeaf);
	Object *obj = leaf;
	const std::pair<const char *, bool> rows[] = {
		{ "ChainLeaf", true },
		{ "ChainMiddle", true },
		{ "ChainBase", true },
		{ "Object", true },
		{ "Reference", false },
		{ "chainleaf", false },
		{ "", false },
	};
	for (const auto &row : rows)
		EXPECT_EQ(obj->is_type(row.first), row.second) << row.first;

	EXPECT_TRUE(obj->is_type_ptr(ChainMiddle::get_type_ptr_static()));
	EXPECT_TRUE(obj->is_type_ptr(Object::get_type_ptr_static()));
	EXPECT_FALSE(obj->is_type_ptr(Watched::get_type_ptr_static()));
	EXPECT_EQ(obj->cast_to<ChainMiddle>(), static_cast<ChainMiddle *>(leaf));
	EXPECT_EQ(obj->cast_to<Watched>(), nullptr);
	EXPECT_EQ(obj->get_type(), "ChainLeaf");
	EXPECT_EQ(ChainLeaf::get_parent_type_static(), "ChainMiddle");

	List<String> inheritance;
	ChainLeaf::get_inheritance_list_static(&inheritance);
	ASSERT_EQ(inheritance.size(), 4);
	EXPECT_EQ(inheritance.front()->get(), "Object");
	EXPECT_EQ(inheritance.back()->get(), "ChainLeaf");
	memdelete(leaf);
}

TEST(TypeRegistration, TheFirstInstanceRegistersTheChainOnceParentsFirst) {
	EXPECT_IN_FRESH_PROCESS({
		ASSERT_FALSE(ObjectTypeDB::type_exists("ChainMiddle"));
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE); // as after start-up
		ChainLeaf *a = memnew(ChainLeaf);
		ChainLeaf *b = memnew(ChainLeaf);
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_CORE);

		EXPECT_EQ(ObjectTypeDB::type_inherits_from("ChainLeaf"), "ChainMiddle");
		EXPECT_EQ(ObjectTypeDB::type_inherits_from("ChainMiddle"), "ChainBase");
		EXPECT_EQ(ObjectTypeDB::type_inherits_from("ChainBase"), "Object");
		EXPECT_EQ(ObjectTypeDB::type_inherits_from("Object"), "");
		EXPECT_EQ(ObjectTypeDB::types.getptr("ChainLeaf")->inherits_ptr, ObjectTypeDB::types.getptr("ChainMiddle"));
		EXPECT_EQ(ObjectTypeDB::get_api_type("ChainLeaf"), ObjectTypeDB::API_NONE);
		// Once per class, and only for the classes that declare their own.
		EXPECT_EQ(chain_base_binds, 1);
		EXPECT_EQ(chain_leaf_binds, 1);
		EXPECT_FALSE(ObjectTypeDB::can_instance("ChainLeaf")); // registered, not creatable by name
		memdelete(a);
		memdelete(b);
	});
}

TEST(PropertyInfo, DictionaryFormsRoundTrip) {
	PropertyInfo pi(Variant::REAL, "speed", PROPERTY_HINT_RANGE, "0,10,0.5", PROPERTY_USAGE_DEFAULT_INTL);
	Dictionary d = pi;
	EXPECT_EQ(d.size(), 5);
	EXPECT_EQ(String(d["name"]), "speed");
	EXPECT_EQ(d["type"].get_type(), Variant::INT);
	EXPECT_EQ(int(d["type"]), (int)Variant::REAL);
	EXPECT_EQ(int(d["hint"]), (int)PROPERTY_HINT_RANGE);
	EXPECT_EQ(String(d["hint_string"]), "0,10,0.5");
	EXPECT_EQ(int(d["usage"]), 71);

	PropertyInfo back = PropertyInfo::from_dict(d);
	EXPECT_EQ(back.type, Variant::REAL);
	EXPECT_EQ(back.name, "speed");
	EXPECT_EQ(back.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(back.hint_string, "0,10,0.5");
	EXPECT_EQ(back.usage, 71u);

	PropertyInfo empty = PropertyInfo::from_dict(Dictionary());
	EXPECT_EQ(empty.type, Variant::NIL);
	EXPECT_EQ(empty.name, "");
	EXPECT_EQ(empty.hint, PROPERTY_HINT_NONE);
	EXPECT_EQ(empty.hint_string, "");
	EXPECT_EQ(empty.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);

	Dictionary real_type;
	real_type["type"] = 4.0; // a number read from a file
	EXPECT_EQ(PropertyInfo::from_dict(real_type).type, Variant::STRING);
}

TEST(PropertyInfo, ATypeOutsideTheVariantTypesReadsAsNil) {
	const std::pair<int, Variant::Type> rows[] = {
		{ 0, Variant::NIL },
		{ 28, Variant::COLOR_ARRAY },
		{ 29, Variant::NIL },
		{ -1, Variant::NIL },
		{ 1000000, Variant::NIL },
	};
	for (const auto &row : rows) {
		Dictionary d;
		d["type"] = row.first;
		d["name"] = "kept";
		ReportCapture capture;
		PropertyInfo pi = PropertyInfo::from_dict(d);
		EXPECT_EQ(pi.type, row.second) << row.first;
		EXPECT_EQ(pi.name, "kept") << row.first; // the other keys are still read
		bool in_range = row.first >= 0 && row.first < Variant::VARIANT_MAX;
		EXPECT_EQ(capture.count(), in_range ? 0u : 1u) << row.first;
		if (!in_range) {
			EXPECT_EQ(capture.last().error, "Invalid property type " + std::to_string(row.first) + ", read as Nil.");
		}
	}
}

TEST(MethodInfo, DictionaryFormKeepsEverythingButTheId) {
	MethodInfo mi(Variant::BOOL, "move", PropertyInfo(Variant::VECTOR2, "to"), PropertyInfo(Variant::REAL, "speed", PROPERTY_HINT_RANGE, "0,1", PROPERTY_USAGE_STORAGE));
	mi.default_arguments.push_back(1.5);
	mi.flags = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
	mi.id = 42;

	Dictionary d = mi;
	EXPECT_EQ(d.size(), 6);
	EXPECT_EQ(int(d["id"]), 42);
	Array args = d["args"];
	EXPECT_EQ(args.size(), 2);
	EXPECT_EQ(d["return"].get_type(), Variant::DICTIONARY);

	MethodInfo back = MethodInfo::from_dict(d);
	EXPECT_EQ(back.name, "move");
	EXPECT_EQ(back.id, 0);
	EXPECT_EQ(back.flags, 9u);
	EXPECT_EQ(back.return_value.type, Variant::BOOL);
	ASSERT_EQ(back.arguments.size(), 2);
	EXPECT_EQ(back.arguments.front()->get().name, "to");
	EXPECT_EQ(back.arguments.front()->get().type, Variant::VECTOR2);
	const PropertyInfo &speed = back.arguments.back()->get();
	EXPECT_EQ(speed.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(speed.hint_string, "0,1");
	EXPECT_EQ(speed.usage, (uint32_t)PROPERTY_USAGE_STORAGE);
	ASSERT_EQ(back.default_arguments.size(), 1);
	EXPECT_EQ(double(back.default_arguments[0]), 1.5);
}

TEST(MethodInfo, ConstructorsAndDefaults) {
	MethodInfo plain;
	EXPECT_EQ(plain.flags, (uint32_t)METHOD_FLAG_NORMAL);
	EXPECT_EQ(plain.id, 0);
	EXPECT_EQ(plain.return_value.type, Variant::NIL);
	EXPECT_EQ(plain.return_value.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);

	MethodInfo five("f", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::INT, "b"), PropertyInfo(Variant::INT, "c"), PropertyInfo(Variant::INT, "d"), PropertyInfo(Variant::INT, "e"));
	EXPECT_EQ(five.arguments.size(), 5);
	EXPECT_EQ(five.arguments.back()->get().name, "e");
	EXPECT_EQ(MethodInfo(Variant::STRING).return_value.type, Variant::STRING);
	EXPECT_EQ(MethodInfo(Variant::INT, "g").name, "g");

	List<PropertyInfo> none;
	EXPECT_EQ(convert_property_list(&none).size(), 0);
}
