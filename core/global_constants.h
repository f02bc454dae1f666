/* GlobalConstants: the fixed table of named integers that scripts see as
 * global names (margins, key codes, mouse and joystick buttons, error codes,
 * property hints and usages, method flags, value types). Rows never move:
 * saved visual scripts store their indexes. The table is immutable static
 * data, readable from any thread. */
#ifndef GLOBAL_CONSTANTS_H
#define GLOBAL_CONSTANTS_H

class GlobalConstants {
public:
	static int get_global_constant_count();
	/* An index outside the table reports and reads as "" and 0. */
	static const char *get_global_constant_name(int p_idx);
	static int get_global_constant_value(int p_idx);
};

#endif // GLOBAL_CONSTANTS_H
