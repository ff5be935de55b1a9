/*
 * Sends card requests and routes each answer to the handler that asked. A request takes a fresh
 * id, files its handler under it in m_trackMap and is then sent; handleIqID() finds the id,
 * removes the entry and calls the handler. The mutex guards the map but is not held during a send
 * or a callback.
 */
#include "zkvcardmanager.h"

#include <gloox/clientbase.h>
#include <gloox/disco.h>
#include <gloox/error.h>
#include <gloox/iq.h>

namespace {
const std::string XMLNS_VCARD = "vcard-temp";
}

zkVCardManager::zkVCardManager(gloox::ClientBase *parent) : m_parent(parent)
{
    if (!m_parent)
        return;
    m_parent->registerIqHandler(this, zkVCard::ExtensionType);
    m_parent->disco()->addFeature(XMLNS_VCARD);
    m_parent->registerStanzaExtension(new zkVCard());
}

zkVCardManager::~zkVCardManager()
{
    // The client holds raw pointers to this object, so it must still exist here for them to be
    // withdrawn.
    if (m_parent) {
        m_parent->disco()->removeFeature(XMLNS_VCARD);
        m_parent->removeIqHandler(this, zkVCard::ExtensionType);
        m_parent->removeIDHandler(this);
    }
    std::lock_guard<std::mutex> guard(m_trackLock);
    m_trackMap.clear();
}

void zkVCardManager::fetchVCard(const gloox::JID &jid, zkVCardHandler *handler)
{
    if (!m_parent || !handler)
        return;
    const std::string id = m_parent->getID();
    gloox::IQ iq(gloox::IQ::Get, jid, id);
    iq.addExtension(new zkVCard());
    {
        // Filed before the send, so that an answer handled at once on another thread finds its
        // handler.
        std::lock_guard<std::mutex> guard(m_trackLock);
        m_trackMap[id] = handler;
    }
    m_parent->send(iq, this, zkVCardHandler::FetchVCard, false);
}

void zkVCardManager::storeVCard(zkVCard *vcard, zkVCardHandler *handler)
{
    // Returning here leaves the card with the caller, as no IQ has taken it.
    if (!m_parent || !handler)
        return;
    const std::string id = m_parent->getID();
    // The empty JID leaves the request unaddressed, which the server treats as meant for the
    // user's own account.
    gloox::IQ iq(gloox::IQ::Set, gloox::JID(), id);
    iq.addExtension(vcard); // freed with the IQ
    {
        std::lock_guard<std::mutex> guard(m_trackLock);
        m_trackMap[id] = handler;
    }
    m_parent->send(iq, this, zkVCardHandler::StoreVCard, false);
}

bool zkVCardManager::handleIq(const gloox::IQ &)
{
    // Nobody may ask this client for cards.
    return false;
}

void zkVCardManager::handleIqID(const gloox::IQ &iq, int context)
{
    zkVCardHandler *handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_trackLock);
        auto it = m_trackMap.find(iq.id());
        if (it == m_trackMap.end())
            return;
        handler = it->second;
        m_trackMap.erase(it);
    }
    // The lock is released: the handler may send the next request.
    const auto ctx = static_cast<zkVCardHandler::zkVCardContext>(context);
    // A successful store is reported as StanzaErrorUndefined, so a refusal without a condition
    // needs the different value StanzaErrorUndefinedCondition.
    switch (iq.subtype()) {
    case gloox::IQ::Result:
        if (ctx == zkVCardHandler::FetchVCard)
            handler->handleZKVCard(iq.from(), iq.findExtension<zkVCard>(zkVCard::ExtensionType));
        else
            handler->handleZKVCardResult(ctx, iq.from(), gloox::StanzaErrorUndefined);
        break;
    case gloox::IQ::Error: {
        const gloox::Error *error = iq.error();
        // An error answer without its condition is still a refusal.
        handler->handleZKVCardResult(ctx, iq.from(), error ? error->error() : gloox::StanzaErrorUndefinedCondition);
        break;
    }
    default:
        break;
    }
}
