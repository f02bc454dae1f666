/* What the tests written once for the 2D and the 3D physics server share: a
 * fixture with the server of the dimension made and finished as start-up
 * does (a test may finish it itself and clear the pointer), a receiver of
 * the servers' callbacks, and the names of the typed suites' dimensions. A
 * dimension names its server type as Server, and itself as name and
 * server_name. */
#ifndef TESTS_SERVER_BOTH_FIXTURE_H
#define TESTS_SERVER_BOTH_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/object.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"

template <typename D>
struct ServerBoth : testing::Test {
	typename D::Server *server = nullptr;
	void SetUp() override {
		server = memnew(typename D::Server);
		server->init();
	}
	void TearDown() override {
		if (!server) // a test that finished the server itself
			return;
		server->finish();
		memdelete(server);
	}

	/* An area monitoring, or a rigid body with a force-integration callback,
	 * of one shape in p_space, calling p_receiver's "on_call" (a body
	 * without a receiver has no callback). */
	RID watched(bool p_area, RID p_shape, RID p_space, Object *p_receiver) {
		RID object;
		if (p_area) {
			object = server->area_create();
			server->area_add_shape(object, p_shape);
			server->area_set_monitor_callback(object, p_receiver, "on_call");
			server->area_set_space(object, p_space);
		} else {
			object = server->body_create(D::PS::BODY_MODE_RIGID);
			server->body_add_shape(object, p_shape);
			if (p_receiver)
				server->body_set_force_integration_callback(object, p_receiver, "on_call");
			server->body_set_space(object, p_space);
		}
		return object;
	}
};

/* Counts each call of "on_call" (when given a count) and then runs what the
 * test asks of it. */
class CallReceiver : public Object {
	OBJ_TYPE(CallReceiver, Object);

	Variant _on_call(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		if (calls)
			(*calls)++;
		if (action)
			action();
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_call";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_call", &CallReceiver::_on_call, mi);
	}

public:
	int *calls = nullptr;
	std::function<void()> action;
};

/* Each dimension's suite by the dimension's name. */
struct DimNames {
	template <typename D>
	static std::string GetName(int) { return D::name; }
};

/* Each dimension's suite by its server's name. */
struct ServerNames {
	template <typename D>
	static std::string GetName(int) { return D::server_name; }
};

#endif // TESTS_SERVER_BOTH_FIXTURE_H
