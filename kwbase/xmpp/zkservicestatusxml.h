/*
 * Declares a parameterless query whose answer reaches the caller through a handler interface.
 */
#pragma once

#include <string>

#include <gloox/tag.h>

#include "zkcustomquery.h"

class zkServiceStatusHandler
{
public:
    virtual ~zkServiceStatusHandler() {}
    virtual void handleServiceStatus(const gloox::Tag *tag) = 0;
};

// Asks the server for the presence of the customer-service accounts.
class zkServiceStatusXML : public ZKCustomQuery
{
public:
    // gloox tells extensions apart by this number, so no other extension registered on the same
    // client may use it.
    static constexpr int ExtensionType = 81;

    using QueryStatus = ZKCustomQueryExtension<zkServiceStatusXML>;

    explicit zkServiceStatusXML(gloox::ClientBase *parent);
    ~zkServiceStatusXML() override;

    void queryServiceStatus(zkServiceStatusHandler *handler);

private:
    // shape() is private, so the extension template can reach it only as a friend.
    friend QueryStatus;
    static const ZKCustomQueryShape &shape();
};
