[kx_resource type="VisualScript" load_steps=7 format=1]

[sub_resource type="VisualScriptFunction" id=1]

argument_count = 11
argument/1/type = 0
argument/1/name = "a1"
argument/2/type = 0
argument/2/name = "a2"
argument/3/type = 0
argument/3/name = "a3"
argument/4/type = 0
argument/4/name = "a4"
argument/5/type = 0
argument/5/name = "a5"
argument/6/type = 0
argument/6/name = "a6"
argument/7/type = 0
argument/7/name = "a7"
argument/8/type = 0
argument/8/name = "a8"
argument/9/type = 0
argument/9/name = "a9"
argument/10/type = 0
argument/10/name = "a10"
argument/11/type = 0
argument/11/name = "a11"

[sub_resource type="TestVSReturn" id=2]

[sub_resource type="VisualScriptFunction" id=3]

[sub_resource type="TestVSAdd" id=4]

[sub_resource type="TestVSAdd" id=5]

[sub_resource type="TestVSAdd" id=6]

[sub_resource type="TestVSReturn" id=7]

[resource]

data = { "base_type":"Object", "functions":[ { "function_id":0, "name":"a", "nodes":[ 0, Vector2( 0, 0 ), SubResource( 1 ), 1, Vector2( 0, 0 ), SubResource( 2 ) ], "sequence_connections":[ 0, 0, 14 ], "data_connections":[  ] }, { "function_id":10, "name":"b", "nodes":[ 10, Vector2( 0, 0 ), SubResource( 3 ), 11, Vector2( 0, 0 ), SubResource( 4 ), 12, Vector2( 0, 0 ), SubResource( 5 ), 13, Vector2( 0, 0 ), SubResource( 6 ), 14, Vector2( 0, 0 ), SubResource( 7 ) ], "sequence_connections":[ 10, 0, 1 ], "data_connections":[ 11, 0, 12, 0, 12, 0, 13, 0, 13, 0, 14, 0 ] } ], "signals":[  ], "variables":[  ] }
