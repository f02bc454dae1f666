/* The scene's own deferred calls of each node (a redraw, a draw-order sort,
 * a layout, a minimum-size update), made for many nodes at once: they wait
 * in one batch, which one message of the queue runs, each in the order
 * asked, so that a walk over a tree of any size asks for one message's room
 * in the queue. A call asked while its batch runs joins it, at its end:
 * the batch runs where its message lies in the queue, and ends once no call
 * is left in it. Any thread may ask. */
#ifndef DEFERRED_BATCH_H
#define DEFERRED_BATCH_H

#include "core/error_list.h"

class Object;
class StringName;

typedef void (*DeferredBatchCall)(Object *p_object);

/* Queues p_call for p_object in the open batch, opening one (and queueing
 * its message) when none is open. Fails, and makes nothing of the call, when
 * the queue has no room for a new batch's message. As with a message of its
 * own, the call is not made once p_object is freed or its deletion is put
 * off. p_method is the bound method p_call stands for: a call made in the
 * frame of a batch that ran too long (calls that keep asking for one
 * another) queues it in a message of its own. */
Error deferred_batch_push(Object *p_object, DeferredBatchCall p_call, const StringName &p_method);

#endif // DEFERRED_BATCH_H
