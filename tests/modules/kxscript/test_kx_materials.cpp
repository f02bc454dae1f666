// A script makes a fixed material, sets a parameter by its property name and
// reads it back through the method, and makes a shader whose code reads back
// from the headless visual server and whose material lists no uniforms of a
// server that reports none.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

TEST_F(KXSceneTest, ScriptSetsMaterialAndShaderProperties) {
	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar m = FixedMaterial.new()\n"
	                              "\tm.set(\"params/diffuse\", Color(1, 0, 0))\n"
	                              "\tm.set(\"params/specular_exp\", 12)\n"
	                              "\tvar s = MaterialShader.new()\n"
	                              "\ts.set_code(\"v;\", \"f;\", \"\")\n"
	                              "\tvar sm = ShaderMaterial.new()\n"
	                              "\tsm.set_shader(s)\n"
	                              "\treturn [m.get_parameter(FixedMaterial.PARAM_DIFFUSE), m.get_parameter(FixedMaterial.PARAM_SPECULAR_EXP), s.get_fragment_code(), sm.get_shader() == s, s.has_param(\"shader_param/x\")]\n");
	ReportCapture reports;
	EXPECT_EQ(check_result(), "[1,0,0,1, 12, f;, True, False]");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
