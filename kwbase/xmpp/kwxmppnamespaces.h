#pragma once

#include <string>

// Namespaces of the platform's own XMPP elements.
namespace kw {
inline const std::string XMLNS_NORMALSERVICE = "jabber:iq:normalservice";
inline const std::string XMLNS_SEARCH = "jabber:iq:search";
inline const std::string XMLNS_CHECKNAME = "jabber:iq:checkname";
inline const std::string XMLNS_TOKENGET = "jabber:iq:tokenget";
inline const std::string XMLNS_RECEIPT = "jabber:lorvareceipt";
inline const std::string XMLNS_MSGCUSTOM = "jabber:msgcustom";
} // namespace kw
