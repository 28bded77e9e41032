/*
 * Moves a message between mailboxes: the state is checked before anything changes, and a reply is
 * a second send with both ends swapped.
 */
#include "core/Message.h"

#include "core/Assert.h"
#include "core/MailBox.h"

void Message::Send(MailBox* from, MailBox* to)
{
    CORVA_VERIFY_MSG(state_ != State::Sent && state_ != State::Replied,
                     "Message::Send() state error");
    sender_ = from;
    receiver_ = to;
    state_ = State::Sent;
    to->Queue(this);
}

void Message::Reply()
{
    CORVA_VERIFY_MSG(state_ == State::Received, "Message::Reply() state error");
    Send(receiver_, sender_);
}
