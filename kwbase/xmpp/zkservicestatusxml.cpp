/*
 * Sends a query without parameters and passes the answer's tag to the handler; a null handler
 * sends nothing.
 */
#include "zkservicestatusxml.h"

#include "kwxmppnamespaces.h"

const ZKCustomQueryShape &zkServiceStatusXML::shape()
{
    static const ZKCustomQueryShape shape(ExtensionType, kw::XMLNS_NORMALSERVICE, "query");
    return shape;
}

zkServiceStatusXML::zkServiceStatusXML(gloox::ClientBase *parent) : ZKCustomQuery(parent, ExtensionType, new QueryStatus()) {}

zkServiceStatusXML::~zkServiceStatusXML() = default;

void zkServiceStatusXML::queryServiceStatus(zkServiceStatusHandler *handler)
{
    if (!handler)
        return;
    // Only the pointer is captured: the handler must stay alive until the answer can no longer
    // arrive.
    ask(new QueryStatus(), [handler](const gloox::Tag *tag) { handler->handleServiceStatus(tag); });
}
