[kx_resource type="VisualScript" load_steps=3 format=1]

[sub_resource type="VisualScriptFunction" id=1]

argument_count = 2
argument/1/type = 2
argument/1/name = "a"
argument/2/type = 4
argument/2/name = "b"
stack/size = 256
stack/stackless = false
rpc/mode = 0

[sub_resource type="VisualScriptFunction" id=2]

argument_count = 0
stack/stackless = true
rpc/mode = 1

[resource]

data = { "base_type":"Node", "functions":[ { "data_connections":[ 0, 0, 7, 0 ], "function_id":0, "name":"step", "nodes":[ 0, Vector2( 10, 20 ), SubResource( 1 ) ], "scroll":Vector2( 5, 6 ), "sequence_connections":[ 0, 0, 7 ] }, { "name":"other", "nodes":[ 7, Vector2( 1, 2 ), SubResource( 2 ) ] } ], "signals":[ { "arguments":[ "damage", 2, "where", 5 ], "name":"hit" } ], "variables":[ { "default_value":2.5, "export":true, "hint":0, "hint_string":"", "name":"speed", "type":3, "usage":7 } ] }
