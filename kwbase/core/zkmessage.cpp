/*
 * Gives a new message -1 as its id, the Unset type, black text and the unread state.
 */
#include "zkmessage.h"

ZKMessage::ZKMessage()
    : id(-1)
    , type(-1)
    , color("#000000")
    , isread(false)
{
}

ZKMessage::ZKMessage(const ZKMessage &other) = default;
ZKMessage &ZKMessage::operator=(const ZKMessage &other) = default;
ZKMessage::~ZKMessage() = default;
