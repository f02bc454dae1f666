[kx_resource type="VisualScript" format=1]

[resource]

data = { "base_type":"Object" }
