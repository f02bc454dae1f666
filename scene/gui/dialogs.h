/* Dialogs. For now only what start-up sets on them: whether the accept
 * dialog puts OK after Cancel, as the platform's own dialogs do. */
#ifndef DIALOGS_H
#define DIALOGS_H

class AcceptDialog {
	static bool swap_ok_cancel;

public:
	static void set_swap_ok_cancel(bool p_swap) { swap_ok_cancel = p_swap; }
	static bool get_swap_ok_cancel() { return swap_ok_cancel; }
};

#endif // DIALOGS_H
