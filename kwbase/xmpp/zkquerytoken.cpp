#include "zkquerytoken.h"

#include "kwxmppnamespaces.h"

// The answer's token is the <result/> inside <query/>; without it the
// answer reaches no handler.
const ZKCustomQueryShape &ZKQueryToken::shape()
{
    static const ZKCustomQueryShape shape(ExtensionType, kw::XMLNS_TOKENGET, "query", "", "result");
    return shape;
}

ZKQueryToken::ZKQueryToken(gloox::ClientBase *parent) : ZKCustomQuery(parent, ExtensionType, new Query()) {}

ZKQueryToken::~ZKQueryToken() = default;

void ZKQueryToken::getToken(ZKTokenHandler *handler)
{
    if (!handler)
        return;
    ask(new Query(), [handler](const gloox::Tag *tag) { handler->handleToken(tag); });
}
