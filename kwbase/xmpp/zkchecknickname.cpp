/*
 * Sends a nick name as the text of a "nickname" child and passes the answer's element to the
 * handler.
 */
#include "zkchecknickname.h"

#include "kwxmppnamespaces.h"

const ZKCustomQueryShape &zkCheckNickname::shape()
{
    // Static because payloads keep a reference to it.
    static const ZKCustomQueryShape shape(ExtensionType, kw::XMLNS_CHECKNAME, "query", "nickname");
    return shape;
}

zkCheckNickname::zkCheckNickname(gloox::ClientBase *parent) : ZKCustomQuery(parent, ExtensionType, new Query()) {}

zkCheckNickname::~zkCheckNickname() = default;

void zkCheckNickname::checkNickname(zkCheckNicknameHandler *handler, const std::string &nick)
{
    if (!handler)
        return;
    // The handler is held as a plain pointer and must outlive the request.
    ask(new Query(nick), [handler](const gloox::Tag *tag) { handler->handleCheckNicknameHandler(tag); });
}
