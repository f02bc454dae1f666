[kx_resource type="VisualScript" load_steps=13 format=1]

[sub_resource type="VisualScriptFunction" id=1]

argument_count = 2
argument/1/type = 0
argument/1/name = "a"
argument/2/type = 0
argument/2/name = "b"
stack/size = 256
stack/stackless = false
rpc/mode = 0

[sub_resource type="TestVSAdd" id=2]

_default_input_values = [ 0, 0 ]

[sub_resource type="TestVSReturn" id=3]

_default_input_values = [ null ]

[sub_resource type="VisualScriptFunction" id=4]

argument_count = 1
argument/1/type = 0
argument/1/name = "n"
stack/size = 8
stack/stackless = false
rpc/mode = 0

[sub_resource type="TestVSLoop" id=5]

_default_input_values = [ 3 ]

[sub_resource type="TestVSAccumulate" id=6]

_default_input_values = [ 1 ]

[sub_resource type="TestVSReturn" id=7]

_default_input_values = [ null ]

[sub_resource type="VisualScriptFunction" id=8]

argument_count = 1
argument/1/type = 0
argument/1/name = "x"
stack/size = 256
stack/stackless = true
rpc/mode = 0

[sub_resource type="TestVSCallOwner" id=9]

_default_input_values = [ "deep", null ]

[sub_resource type="TestVSReturn" id=10]

_default_input_values = [ null ]

[sub_resource type="VisualScriptFunction" id=11]

argument_count = 0
stack/size = 256
stack/stackless = false
rpc/mode = 0

[sub_resource type="TestVSYield" id=12]

_default_input_values = [ null, "", [  ] ]

[resource]

data = { "base_type":"Object", "functions":[ { "data_connections":[ 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 2, 0 ], "function_id":0, "name":"sum", "nodes":[ 0, Vector2( 0, 0 ), SubResource( 1 ), 1, Vector2( 0, 0 ), SubResource( 2 ), 2, Vector2( 0, 0 ), SubResource( 3 ) ], "scroll":Vector2( 0, 0 ), "sequence_connections":[ 0, 0, 2 ] }, { "data_connections":[ 10, 0, 11, 0, 11, 0, 12, 0, 12, 0, 13, 0 ], "function_id":10, "name":"count", "nodes":[ 10, Vector2( 0, 0 ), SubResource( 4 ), 11, Vector2( 0, 0 ), SubResource( 5 ), 12, Vector2( 0, 0 ), SubResource( 6 ), 13, Vector2( 0, 0 ), SubResource( 7 ) ], "scroll":Vector2( 0, 0 ), "sequence_connections":[ 10, 0, 11, 11, 0, 12, 11, 1, 13 ] }, { "data_connections":[ 20, 0, 21, 1, 21, 0, 22, 0 ], "function_id":20, "name":"deep", "nodes":[ 20, Vector2( 0, 0 ), SubResource( 8 ), 21, Vector2( 0, 0 ), SubResource( 9 ), 22, Vector2( 0, 0 ), SubResource( 10 ) ], "scroll":Vector2( 0, 0 ), "sequence_connections":[ 20, 0, 21, 21, 0, 22 ] }, { "data_connections":[  ], "function_id":30, "name":"wait", "nodes":[ 30, Vector2( 0, 0 ), SubResource( 11 ), 31, Vector2( 0, 0 ), SubResource( 12 ) ], "scroll":Vector2( 0, 0 ), "sequence_connections":[ 30, 0, 31 ] } ], "signals":[  ], "variables":[ { "default_value":0, "export":false, "hint":0, "hint_string":"", "name":"total", "type":2, "usage":7 } ] }
