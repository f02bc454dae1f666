/* Tween's records and their stepping. */
#include "scene/animation/tween.h"
