/* The set-up most KX suites share: a project folder as res://, the core
 * singletons and a fresh KX language for each test, taken down in reverse.
 * A suite that needs something between the project and the language (a
 * debugger attached before the language starts) calls the steps itself. */
#ifndef KX_PROJECT_FIXTURE_H
#define KX_PROJECT_FIXTURE_H

#include <gtest/gtest.h>

#include "core/register_core_types.h"
#include "modules/kxscript/kx_script.h"
#include "tests/core/os/fs_fixture.h"

class KXProjectTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	KXScriptLanguage *language = nullptr;

	void open_project() {
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
		register_core_singletons();
	}
	void start_language() {
		language = new KXScriptLanguage;
		language->init();
	}
	void stop_language() {
		delete language;
		language = nullptr;
	}
	void close_project() {
		delete globals;
		globals = nullptr;
	}

	void SetUp() override {
		open_project();
		start_language();
	}
	void TearDown() override {
		stop_language();
		close_project();
	}
};

#endif // KX_PROJECT_FIXTURE_H
