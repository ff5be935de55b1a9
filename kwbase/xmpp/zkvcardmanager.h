#pragma once

#include <map>
#include <mutex>
#include <string>

#include <gloox/iqhandler.h>
#include <gloox/jid.h>

#include "zkvcard.h"

namespace gloox {
class ClientBase;
}

// Receives fetched cards and the outcome of card requests.
class zkVCardHandler
{
public:
    enum zkVCardContext { FetchVCard = 0, StoreVCard = 1 };

    virtual ~zkVCardHandler() {}
    // A fetched card; null when the answer held none.
    virtual void handleZKVCard(const gloox::JID &jid, const zkVCard *vcard) = 0;
    // A store request was answered, or a request failed.
    virtual void handleZKVCardResult(zkVCardContext context, const gloox::JID &jid,
                                     gloox::StanzaError se = gloox::StanzaErrorUndefined) = 0;
};

// Fetches cards from the server and publishes the user's own card.
class zkVCardManager : public gloox::IqHandler
{
public:
    explicit zkVCardManager(gloox::ClientBase *parent);
    ~zkVCardManager() override;

    void fetchVCard(const gloox::JID &jid, zkVCardHandler *handler);
    // Takes `vcard` over once the request is sent.
    void storeVCard(zkVCard *vcard, zkVCardHandler *handler);

    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

private:
    gloox::ClientBase *m_parent;
    std::map<std::string, zkVCardHandler *> m_trackMap;
    std::mutex m_trackLock; // requests and answers may come from different threads
};
