/* What the tab bar, colour picker and video player tests share: the tab
 * fixture's exact font, named boxes and drawing log, plus scenes loaded from
 * .tscn text written into a temporary project. */
#ifndef COMPOSITE_FIXTURE_H
#define COMPOSITE_FIXTURE_H

#include <memory>
#include <string>

#include "core/io/resource_loader.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/tab_fixture.h"
#include "tests/support/temp_folder.h"

class CompositeTest : public TabFixtureTest {
protected:
	std::unique_ptr<TempFolder> tmp;
	std::unique_ptr<TestGlobals> globals;

	void SetUp() override {
		TabFixtureTest::SetUp();
		tmp.reset(new TempFolder("tarvo-composite"));
		tmp->make_dir("project");
		globals.reset(new TestGlobals(tmp->str("project")));
	}
	void TearDown() override {
		globals.reset();
		tmp.reset();
		TabFixtureTest::TearDown();
	}
	/* Writes p_text as res://p_name, instances it under the root and answers
	 * the scene's root node (null when it does not load). */
	Node *load_scene(const std::string &p_text, const char *p_name = "scene.tscn") {
		tmp->write(std::string("project/") + p_name, p_text);
		Ref<PackedScene> packed = ResourceLoader::load(String("res://") + p_name, "", true);
		if (!packed.is_valid())
			return nullptr;
		Node *scene = packed->instance(false);
		if (scene)
			root()->add_child(scene);
		for (int i = 0; i < 4; i++)
			flush();
		return scene;
	}
};

#endif // COMPOSITE_FIXTURE_H
