// A running SceneTree for a test: made and initialised in SetUp, with a
// message queue of the test's own when none is up, and taken down in
// TearDown once the queue has run.
#pragma once

#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

class SceneTreeFixture : public testing::Test {
public:
	SceneTree *tree = nullptr;

protected:
	MessageQueue *own_queue = nullptr;

	/* The test's own classes, registered after the scene's and before the
	 * tree is made. */
	virtual void register_test_types() {}

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		register_test_types();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
		if (own_queue)
			memdelete(own_queue);
	}

public:
	Node *root() { return tree->get_root(); }
};
