// A space's query queue serves each object queued when its flush begins once:
// first the queue alone, with callbacks that queue, take out and free
// objects or free the space; then both servers, written once and run for 2D
// and 3D, with force-integration and monitor callbacks that take other
// objects out of their space, clear or give callbacks, and move a body to
// another space.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_common/queued_objects.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/report_capture.h"

namespace {

struct Queued;

/* The queue with the life watch of the space that would hold it. */
struct Holder {
	PhysicsQueuedObjects<Queued> queue;
	PhysicsLifeWatch life;
};

struct Queued {
	SelfList<Queued> link;
	int id;
	std::vector<int> *served;
	std::function<void()> action;

	void call_queries() {
		served->push_back(id);
		if (action) {
			std::function<void()> run = action;
			action = nullptr;
			run();
		}
	}
	Queued(int p_id, std::vector<int> *p_served)
	    : link(this), id(p_id), served(p_served) {}
};

/* Serves p_holder as a space's flush does; false once a call freed it. */
bool flush(Holder *p_holder) {
	PhysicsLifeCheck alive(p_holder->life);
	return p_holder->queue.serve(alive);
}

} // namespace

/* Four objects queued 0 to 3 (served 3 first: a queue serves its latest
 * first); the first one served acts on another. What each flush serves. */
TEST(PhysicsQueuedObjects, EachQueuedObjectIsServedOnce) {
	enum Act {
		NOTHING,
		QUEUE_SELF, // again, once served
		QUEUE_NEW, // object 4, not queued before
		TAKE_OUT, // an unreached one
		FREE, // an unreached one
		FREE_SPACE,
	};
	const struct {
		const char *name;
		Act act;
		int target;
		std::vector<int> first_flush;
		std::vector<int> second_flush;
	} rows[] = {
		{ "nothing", NOTHING, -1, { 3, 2, 1, 0 }, {} },
		{ "queues itself again", QUEUE_SELF, 3, { 3, 2, 1, 0 }, { 3 } },
		{ "queues an object not queued before", QUEUE_NEW, 4, { 3, 2, 1, 0 }, { 4 } },
		{ "takes out an unreached object", TAKE_OUT, 1, { 3, 2, 0 }, {} },
		{ "frees an unreached object", FREE, 0, { 3, 2, 1 }, {} },
		{ "frees the space", FREE_SPACE, -1, { 3 }, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		std::vector<int> served;
		Holder *holder = new Holder;
		std::unique_ptr<Queued> objects[5];
		for (int i = 0; i < 5; i++)
			objects[i] = std::make_unique<Queued>(i, &served);
		for (int i = 0; i < 4; i++)
			holder->queue.add(&objects[i]->link);
		objects[3]->action = [&]() {
			switch (row.act) {
				case NOTHING: break;
				case QUEUE_SELF:
				case QUEUE_NEW:
					// A queued object is never queued twice: the callers ask first.
					if (!objects[row.target]->link.in_list())
						holder->queue.add(&objects[row.target]->link);
					break;
				case TAKE_OUT: holder->queue.remove(&objects[row.target]->link); break;
				case FREE: objects[row.target].reset(); break;
				case FREE_SPACE:
					// As a space does, it takes its objects out before it goes.
					for (auto &o : objects) {
						if (o->link.in_list())
							holder->queue.remove(&o->link);
					}
					delete holder;
					holder = nullptr;
					break;
			}
		};
		EXPECT_EQ(flush(holder), row.act != FREE_SPACE);
		EXPECT_EQ(served, row.first_flush);
		served.clear();
		if (holder) {
			EXPECT_TRUE(flush(holder));
			EXPECT_EQ(served, row.second_flush);
			// Nothing waits after that.
			served.clear();
			EXPECT_TRUE(flush(holder));
			EXPECT_TRUE(served.empty());
		}
		// The objects go before the queue, taking their links out.
		for (auto &o : objects)
			o.reset();
		delete holder;
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	}
}

/* An object a call queues while another not yet reached waits keeps the
 * order: the waiting one is still served in this flush, the new one in the
 * next, and one queued by a call in a flush nested in the first is served
 * there once. */
TEST(PhysicsQueuedObjects, NestedFlushServesEachOnce) {
	std::vector<int> served;
	Holder holder;
	Queued a(0, &served), b(1, &served), c(2, &served);
	holder.queue.add(&a.link);
	holder.queue.add(&b.link);
	// b is served first; its call queues c and flushes again.
	b.action = [&]() {
		holder.queue.add(&c.link);
		flush(&holder);
	};
	EXPECT_TRUE(flush(&holder));
	EXPECT_EQ(served, (std::vector<int>{ 1, 2, 0 }));
	served.clear();
	EXPECT_TRUE(flush(&holder));
	EXPECT_TRUE(served.empty());
}

namespace {

struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	static constexpr const char *name = "Physics2DServer";
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	static constexpr const char *name = "PhysicsServer";
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(shape, 1.0);
		return shape;
	}
};

template <typename D>
struct QueuedObjectsBoth : ServerBoth<D> {
	using ServerBoth<D>::server;
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(QueuedObjectsBoth, Dims, DimNames);

} // namespace

/* Two bodies with force-integration callbacks, a third without, and two
 * areas monitoring them, all overlapping, stepped and flushed four frames.
 * In the acting frame the first body (or area, for the area rows) the flush
 * serves acts on the target, the other one of its kind or the one named,
 * before the flush reaches it. How often the target's receiver is called in
 * each frame; a body with a callback in the space is served once a frame,
 * never twice. */
TYPED_TEST(QueuedObjectsBoth, CallbacksThatChangeTheQueues) {
	enum {
		BODY_A,
		BODY_B,
		BODY_C, // no callback until one is given
		AREA_A,
		AREA_B,
		OBJECT_COUNT
	};
	enum Act {
		NOTHING,
		LEAVE_SPACE,
		CLEAR_CALLBACK,
		GIVE_CALLBACK,
		MOVE_SPACE, // to a second active space
	};
	const int OTHER = -1;
	const int FRAMES = 4;
	const struct {
		const char *name;
		bool area_acts;
		int frame; // the areas report the overlaps in the first frame
		Act act;
		int target;
		int target_calls[FRAMES];
	} rows[] = {
		{ "nothing", false, 0, NOTHING, OTHER, { 1, 1, 1, 1 } },
		{ "a body takes the other body out", false, 0, LEAVE_SPACE, OTHER, { 0, 0, 0, 0 } },
		{ "a body clears the other's callback", false, 0, CLEAR_CALLBACK, OTHER, { 0, 0, 0, 0 } },
		{ "a body gives the third one a callback", false, 0, GIVE_CALLBACK, BODY_C, { 0, 1, 1, 1 } },
		{ "a body moves the other to another space", false, 0, MOVE_SPACE, OTHER, { 0, 1, 1, 1 } },
		{ "a body takes an area out", false, 0, LEAVE_SPACE, AREA_A, { 0, 0, 0, 0 } },
		{ "an area takes the other area out", true, 0, LEAVE_SPACE, OTHER, { 0, 0, 0, 0 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID second_space = server->space_create();
		server->space_set_active(second_space, true);
		RID shape = TypeParam::ball(server);
		RID objects[OBJECT_COUNT];
		std::vector<int> log;
		CallReceiver *receivers[OBJECT_COUNT];
		int frame = 0;
		int target = -1;
		auto hook = [&](int p_id) {
			bool is_area = p_id >= AREA_A;
			if (target != -1 || frame != row.frame || is_area != row.area_acts)
				return;
			if (row.target != OTHER)
				target = row.target;
			else if (is_area)
				target = p_id == AREA_A ? AREA_B : AREA_A;
			else
				target = p_id == BODY_A ? BODY_B : BODY_A;
			RID t = objects[target];
			switch (row.act) {
				case NOTHING: break;
				case LEAVE_SPACE:
					if (target >= AREA_A)
						server->area_set_space(t, RID());
					else
						server->body_set_space(t, RID());
					break;
				case CLEAR_CALLBACK: server->body_set_force_integration_callback(t, nullptr, StringName()); break;
				case GIVE_CALLBACK: server->body_set_force_integration_callback(t, receivers[target], "on_call"); break;
				case MOVE_SPACE: server->body_set_space(t, second_space); break;
			}
		};
		for (int i = 0; i < OBJECT_COUNT; i++) {
			receivers[i] = memnew(CallReceiver);
			receivers[i]->action = [&log, hook, i]() {
				log.push_back(i);
				hook(i);
			};
			objects[i] = this->watched(i >= AREA_A, shape, space, i != BODY_C ? receivers[i] : nullptr);
		}
		for (frame = 0; frame < FRAMES; frame++) {
			SCOPED_TRACE(frame);
			log.clear();
			server->step(1.0f / 60);
			server->flush_queries();
			if (frame == row.frame) {
				ASSERT_NE(target, -1) << "nothing acted";
			}
			auto calls = [&](int p_id) { return int(std::count(log.begin(), log.end(), p_id)); };
			EXPECT_EQ(calls(target), row.target_calls[frame]);
			for (int i = BODY_A; i <= BODY_B; i++) {
				if (i != target) {
					EXPECT_EQ(calls(i), 1) << i;
				}
			}
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		for (int i = 0; i < OBJECT_COUNT; i++) {
			server->free(objects[i]);
			memdelete(receivers[i]);
		}
		server->free(shape);
		server->free(space);
		server->free(second_space);
	}
}
