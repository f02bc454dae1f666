/* Makes the message queue refuse the update an object asks for, as it does
 * at the end of a runaway flush: inside one flush, updates of a filler are
 * queued until the queue refuses one (past the flush's bound of updates and
 * the queue's size), and then p_ask makes the object ask for its own. The
 * flush's printing and reports are kept out of the log. */
#ifndef UPDATE_REFUSAL_H
#define UPDATE_REFUSAL_H

#include <functional>
#include <string>

#include "core/message_queue.h"
#include "core/object.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

class UpdateFiller : public Object {
	OBJ_TYPE(UpdateFiller, Object);

public:
	enum {
		NOTIFICATION_FILL = 30001,
		NOTIFICATION_NOTHING = 30002
	};
	std::function<void()> ask;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_FILL)
			return;
		MessageQueue *mq = MessageQueue::get_singleton();
		while (mq->push_update_notification(this, NOTIFICATION_NOTHING) == OK) {
		}
		ask();
	}
};

/* How many messages the queue refused after the filler's first: those p_ask
 * asked for. */
inline int ask_for_an_update_the_queue_refuses(const std::function<void()> &p_ask) {
	UpdateFiller *filler = memnew(UpdateFiller);
	filler->ask = p_ask;
	PrintCapture printed; // the first refusal prints the queue's contents
	ReportCapture reports;
	MessageQueue::get_singleton()->push_update_notification(filler, UpdateFiller::NOTIFICATION_FILL);
	MessageQueue::get_singleton()->flush();
	memdelete(filler);
	const std::string full = "The message queue was full: ";
	for (const Report &report : reports.reports) {
		if (report.error.compare(0, full.size(), full) == 0)
			return std::stoi(report.error.substr(full.size())) - 1;
	}
	return -1; // nothing refused: the filler never filled the queue
}

#endif // UPDATE_REFUSAL_H
