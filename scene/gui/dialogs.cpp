/* Dialogs: the process-wide button order of the accept dialog. */
#include "scene/gui/dialogs.h"

bool AcceptDialog::swap_ok_cancel = false;
