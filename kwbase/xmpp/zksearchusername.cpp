#include "zksearchusername.h"

#include <gloox/clientbase.h>
#include <gloox/iq.h>

#include "zkxmppnamespaces.h"

zkSearchUsername::Query::Query(const gloox::Tag *tag) : gloox::StanzaExtension(ExtensionType)
{
    if (tag && tag->name() == "result" && tag->xmlns() == kw::XMLNS_SEARCH)
        m_element = tag;
}

zkSearchUsername::Query::Query(const std::string &nick) : gloox::StanzaExtension(ExtensionType), m_nick(nick) {}

zkSearchUsername::Query::Query(const Query &other)
    : gloox::StanzaExtension(ExtensionType)
    , m_nick(other.m_nick)
{
    if (other.m_element) {
        m_element = other.m_element->clone();
        m_owned = true;
    }
}

zkSearchUsername::Query::~Query()
{
    if (m_owned)
        delete m_element;
}

const std::string &zkSearchUsername::Query::filterString() const
{
    static const std::string filter = "/iq/result[@xmlns='" + kw::XMLNS_SEARCH + "']";
    return filter;
}

gloox::Tag *zkSearchUsername::Query::tag() const
{
    gloox::Tag *t = new gloox::Tag("query");
    t->setXmlns(kw::XMLNS_SEARCH);
    new gloox::Tag(t, "key", m_nick);
    return t;
}

zkSearchUsername::zkSearchUsername(gloox::ClientBase *parent) : m_parent(parent)
{
    if (!m_parent)
        return;
    m_parent->registerIqHandler(this, ExtensionType);
    m_parent->registerStanzaExtension(new Query());
}

zkSearchUsername::~zkSearchUsername()
{
    if (!m_parent)
        return;
    m_parent->removeIqHandler(this, ExtensionType);
    m_parent->removeIDHandler(this);
    m_parent->removeStanzaExtension(ExtensionType);
}

void zkSearchUsername::searchUsername(zkSearchUsernameHandler *handler, const std::string &nick)
{
    if (!m_parent || !handler)
        return;
    const std::string id = m_parent->getID();
    gloox::IQ iq(gloox::IQ::Get, gloox::JID(), id);
    iq.addExtension(new Query(nick));
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending[id] = handler;
    }
    m_parent->send(iq, this, 0, false);
}

bool zkSearchUsername::handleIq(const gloox::IQ &)
{
    return false;
}

void zkSearchUsername::handleIqID(const gloox::IQ &iq, int context)
{
    zkSearchUsernameHandler *handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        auto it = m_pending.find(iq.id());
        if (it == m_pending.end())
            return;
        handler = it->second;
        m_pending.erase(it);
    }
    if (iq.subtype() != gloox::IQ::Result || context != 0)
        return;
    // An answer without the expected element raises nothing.
    const auto *ext = iq.findExtension<Query>(ExtensionType);
    if (ext && ext->element())
        handler->handleSearchUsernameHandler(ext->element());
}
