/* Scene resources reached from KX code: a colour ramp and a curve made by
 * class name, edited and read through their bound methods. */
#include <gtest/gtest.h>

#include <string>

#include "core/object_type_db.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXSceneResourcesTest : public KXProjectTest {
protected:
	// The language learns the class names when it starts.
	void SetUp() override {
		open_project();
		kx_register_script_types();
		ObjectTypeDB::register_type<ColorRamp>();
		ObjectTypeDB::register_type<Curve2D>();
		start_language();
	}

	/* Runs the static function f of p_source and gives its result as text. */
	std::string run(const std::string &p_source) {
		KXCompileResult c = kx_compile(p_source, "res://resources.kx");
		EXPECT_EQ(c.error, OK) << c.text;
		if (c.script.is_null() || !c.script->is_valid())
			return "<no script>";
		ReportCapture reports;
		Variant::CallError err;
		Variant result = c.script->call("f", nullptr, 0, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		return utf8_text(result);
	}
};

TEST_F(KXSceneResourcesTest, ColorRampFromScript) {
	EXPECT_EQ(run("static func f():\n\treturn ColorRamp.new().interpolate(0.5)\n"), "0.5,0.5,0.5,1");
	EXPECT_EQ(run("static func f():\n"
	              "\tvar r = ColorRamp.new()\n"
	              "\tr.add_point(0.5, Color(1, 0, 0))\n"
	              "\tr.set_color(3, Color(0, 0, 1))\n"
	              "\treturn [r.interpolate(0.75), r.get_point_count(), r.get_offsets()]\n"),
	        "[1,0.5,0.5,1, 4, [0, 0, 0.5, 1]]");
}

TEST_F(KXSceneResourcesTest, CurveFromScript) {
	EXPECT_EQ(run("static func f():\n"
	              "\tvar c = Curve2D.new()\n"
	              "\tc.add_point(Vector2(0, 0))\n"
	              "\tc.add_point(Vector2(3, 0))\n"
	              "\treturn [c.get_baked_length(), c.interpolate_baked(1.5), c.tesselate().size()]\n"),
	        "[3, (1.5, 0), 2]");
}

} // namespace
