// A script builds a fragment shader graph through the bound methods and
// constants, connects a colour constant to the output, and reads the graph's
// lists back; the test flushes the message queue between the two calls, as
// the main loop would, and the script reads the generated fragment code.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "modules/kxscript/kx_script.h"
#include "scene/resources/shader_graph.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

TEST_F(KXSceneTest, ScriptBuildsAShaderGraph) {
	tmp.write("project/check.kx", "static func build():\n"
	                              "\tvar g = MaterialShaderGraph.new()\n"
	                              "\tvar frag = ShaderGraph.SHADER_TYPE_FRAGMENT\n"
	                              "\tg.node_add(frag, ShaderGraph.NODE_RGB_CONST, 2)\n"
	                              "\tg.rgb_const_node_set_value(frag, 2, Color(1, 0.5, 0.25))\n"
	                              "\tg.node_add(frag, ShaderGraph.NODE_SCALAR_OP, 3)\n"
	                              "\tg.scalar_op_node_set_op(frag, 3.7, ShaderGraph.SCALAR_OP_MUL)\n"
	                              "\tvar err = g.connect_node(frag, 2, 0, 0, 0)\n"
	                              "\treturn [g, err, g.scalar_op_node_get_op(frag, 3)]\n"
	                              "static func read(g):\n"
	                              "\treturn [g.get_fragment_code(), g.get_node_list(1), g.get_node_connections(1).size()]\n");
	ReportCapture reports;
	Ref<KXScript> script = ResourceLoader::load("res://check.kx");
	ASSERT_TRUE(script.is_valid());
	Variant::CallError err;
	Array built = script->call("build", nullptr, 0, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(built.size(), 3);
	EXPECT_EQ(int(built[1]), OK);
	EXPECT_EQ(int(built[2]), ShaderGraph::SCALAR_OP_MUL);
	Ref<ShaderGraph> graph = built[0];
	ASSERT_TRUE(graph.is_valid());
	EXPECT_TRUE(graph->is_update_pending());

	MessageQueue::get_singleton()->flush();
	Variant arg = built[0];
	const Variant *args[] = { &arg };
	Variant read = script->call("read", args, 1, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	// The output node is visited right after the constant it reads.
	EXPECT_EQ(utf8_text(read), "[vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\n"
	                           "vec3 nd2sl0=vec3(1,0.5,0.25);\nfloat nd2sl1=1;\nDIFFUSE_OUT=nd2sl0;\nDIFFUSE=DIFFUSE_OUT;\n"
	                           "float nd3sl0def=0;\nfloat nd3sl1def=0;\nfloat nd3sl0=nd3sl0def*nd3sl1def;\n, [0, 1, 2, 3], 1]");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
