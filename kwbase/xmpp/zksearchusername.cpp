/*
 * Sends a nick in a custom query and hands the answer's tag to the caller's handler; without a
 * handler nothing is sent.
 */
#include "zksearchusername.h"

#include "kwxmppnamespaces.h"

const ZKCustomQueryShape &zkSearchUsername::shape()
{
    static const ZKCustomQueryShape shape(ExtensionType, kw::XMLNS_SEARCH, "result", "key");
    return shape;
}

zkSearchUsername::zkSearchUsername(gloox::ClientBase *parent) : ZKCustomQuery(parent, ExtensionType, new Query()) {}

zkSearchUsername::~zkSearchUsername() = default;

void zkSearchUsername::searchUsername(zkSearchUsernameHandler *handler, const std::string &nick)
{
    if (!handler)
        return;
    // The lambda holds a bare pointer, so the handler must outlive the pending answer.
    ask(new Query(nick), [handler](const gloox::Tag *tag) { handler->handleSearchUsernameHandler(tag); });
}
