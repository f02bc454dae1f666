[kx_resource type="VisualScript" load_steps=2 format=1]

[sub_resource type="VisualScriptFunction" id=1]

argument_count = 0
__meta__ = { "blob":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "self":SubResource( 1 ) }

[resource]

data = { "base_type":"Node", "functions":[ { "data_connections":[  ], "function_id":0, "name":"step", "nodes":[ 0, Vector2( 10, 20 ), SubResource( 1 ) ], "scroll":Vector2( 5, 6 ), "sequence_connections":[  ] } ], "signals":[  ], "variables":[  ] }
