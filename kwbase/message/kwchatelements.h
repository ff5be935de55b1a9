#pragma once

#include <list>
#include <string>

#include "zkmessage.h"

namespace gloox {
class Tag;
}

namespace kw {

// The elements of a chat message's custom extension, in the order peers read
// them: one "MessagePicture" (children "FileName" and "data") per picture of
// `msg.filenames` that has both a name and data, then "nick" (User Nickname
// namespace), "format" and "font" (family, size, italic, bold, underline,
// color). The caller hands them to ZKXmppThread::sendMsg, which takes the
// elements over, or deletes them itself.
std::list<gloox::Tag *> chatMessageElements(const ZKMessage &msg, const std::string &nick);

} // namespace kw
