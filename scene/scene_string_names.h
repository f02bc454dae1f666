/* SceneStringNames: the names scene classes use over and over (signals they
 * emit, script callbacks they make, properties they set by name), interned
 * once at scene registration so that no use builds a name from text. Created
 * first by register_scene_types and destroyed last by unregister_scene_types. */
#ifndef SCENE_STRING_NAMES_H
#define SCENE_STRING_NAMES_H

#include "core/os/memory.h"
#include "core/path_db.h"
#include "core/string_db.h"

// Gathers the shared names as public members of one heap object, so a caller fetches the instance
// once and reads a field instead of constructing a StringName from a literal. Creation,
// destruction and the constructor are private, which leaves the object's lifetime to the two
// befriended registration functions. Fields may be read only between create() and free(). They are
// not const, so an assignment to one would change that name for every user of the instance.
class SceneStringNames {
	friend void register_scene_types();
	friend void unregister_scene_types();

	// Set by create() and put back to null by free().
	static SceneStringNames *singleton;

	// Must run once per lifetime: a second call before free() would overwrite the pointer and lose
	// the first instance.
	static void create() { singleton = memnew(SceneStringNames); }
	static void free() {
		memdelete(singleton);
		// Cleared so that a late get_singleton() yields null rather than the address of the
		// deleted object.
		singleton = nullptr;
	}

	SceneStringNames();

public:
	// Neither creates the instance nor checks for it, so a caller that dereferences the result
	// must run after create() and before free().
	_FORCE_INLINE_ static SceneStringNames *get_singleton() { return singleton; }

	enum {
		// Sizes mesh_materials, so its valid indices run from 0 to 31.
		MAX_MATERIALS_FOR_MESH = 32
	};

	StringName resized;
	StringName dot;
	StringName doubledot;
	StringName draw;
	StringName hide;
	StringName visibility_changed;
	StringName input_event;
	// Differs from input_event by the underscore alone. Both have the same type, so swapping the
	// two members of such a pair still compiles.
	StringName _input_event;
	StringName item_rect_changed;
	StringName shader_shader;
	StringName shader_unshaded;
	StringName shader_shading_mode;
	StringName enter_tree;
	StringName exit_tree;
	StringName size_flags_changed;
	StringName minimum_size_changed;
	StringName sleeping_state_changed;
	StringName idle;
	StringName iteration;
	StringName update;
	StringName updated;
	StringName line_separation;
	StringName mouse_enter;
	StringName mouse_exit;
	StringName focus_enter;
	StringName focus_exit;
	StringName sort_children;
	StringName finished;
	StringName animation_changed;
	StringName animation_started;
	StringName body_enter_shape;
	StringName body_enter;
	StringName body_exit_shape;
	StringName body_exit;
	StringName area_enter_shape;
	StringName area_exit_shape;
	StringName _body_inout;
	StringName _area_inout;
	StringName _get_gizmo_geometry;
	StringName _can_gizmo_scale;
	StringName _fixed_process;
	StringName _process;
	StringName _enter_world;
	StringName _exit_world;
	StringName _enter_tree;
	StringName _exit_tree;
	StringName _draw;
	StringName _update_callback;
	StringName _sort_children;
	StringName _raise_self;
	StringName _ready;
	StringName _pressed;
	StringName _toggled;
	StringName _update_scroll;
	StringName _camera_moved;
	StringName _make_current;
	StringName _update_xform;
	StringName _proxgroup_add;
	StringName _proxgroup_remove;
	StringName grouped;
	StringName ungrouped;
	StringName has_point;
	StringName get_drag_data;
	StringName can_drop_data;
	StringName drop_data;
	StringName enter_screen;
	StringName exit_screen;
	StringName enter_viewport;
	StringName exit_viewport;
	StringName enter_camera;
	StringName exit_camera;
	StringName _body_enter_tree;
	StringName _body_exit_tree;
	StringName _area_enter_tree;
	StringName _area_exit_tree;
	StringName changed;
	StringName _shader_changed;
	StringName _spatial_editor_group;
	StringName _request_gizmo;
	StringName offset;
	StringName unit_offset;
	StringName rotation_mode;
	StringName rotate;
	StringName v_offset;
	StringName h_offset;
	StringName transform_pos;
	StringName transform_rot;
	StringName transform_scale;
	StringName _update_remote;
	StringName _update_pairs;
	StringName area_enter;
	StringName area_exit;
	StringName get_minimum_size;
	StringName play_play;
	StringName _im_update;
	StringName _queue_update;
	StringName baked_light_changed;
	StringName _baked_light_changed;
	StringName _mouse_enter;
	StringName _mouse_exit;
	StringName frame_changed;
	StringName playback_speed;
	StringName playback_active;
	StringName autoplay;
	StringName blend_times;
	StringName speed;
	StringName playback_repeat;
	StringName tween_start;
	StringName tween_step;
	StringName tween_complete;
	// The one member that is a NodePath instead of a StringName.
	NodePath path_pp;
	// The trailing underscore is needed because default is a C++ keyword.
	StringName default_;
	StringName node_configuration_warning_changed;
	// One name per material index, looked up by position. An index must be checked against
	// MAX_MATERIALS_FOR_MESH first: 31 is the last entry, and 32 already lies outside the array.
	StringName mesh_materials[MAX_MATERIALS_FOR_MESH];
	StringName _mesh_changed;
	StringName modal_close;
	StringName size_changed;
	StringName _size_changed;
	StringName _update_minimum_size;
	StringName _theme_changed;
	StringName _font_changed;
	StringName queue_sort;
	StringName _child_minsize_changed;
};

#endif // SCENE_STRING_NAMES_H
