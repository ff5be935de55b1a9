#include "zkquerytoken.h"

#include <gloox/clientbase.h>
#include <gloox/iq.h>

#include "zkxmppnamespaces.h"

ZKQueryToken::Query::Query(const gloox::Tag *tag) : gloox::StanzaExtension(ExtensionType)
{
    // The answer's token is the <result/> inside <query/>; without it
    // nothing is kept, and the answer reaches no handler.
    if (tag && tag->name() == "query" && tag->xmlns() == kw::XMLNS_TOKENGET)
        m_element = tag->findChild("result");
}

ZKQueryToken::Query::Query(const Query &other)
    : gloox::StanzaExtension(ExtensionType)
{
    if (other.m_element) {
        m_element = other.m_element->clone();
        m_owned = true;
    }
}

ZKQueryToken::Query::~Query()
{
    if (m_owned)
        delete m_element;
}

const std::string &ZKQueryToken::Query::filterString() const
{
    static const std::string filter = "/iq/query[@xmlns='" + kw::XMLNS_TOKENGET + "']";
    return filter;
}

gloox::Tag *ZKQueryToken::Query::tag() const
{
    gloox::Tag *t = new gloox::Tag("query");
    t->setXmlns(kw::XMLNS_TOKENGET);
    return t;
}

ZKQueryToken::ZKQueryToken(gloox::ClientBase *parent) : m_parent(parent)
{
    if (!m_parent)
        return;
    m_parent->registerIqHandler(this, ExtensionType);
    m_parent->registerStanzaExtension(new Query());
}

ZKQueryToken::~ZKQueryToken()
{
    if (!m_parent)
        return;
    m_parent->removeIqHandler(this, ExtensionType);
    m_parent->removeIDHandler(this);
    m_parent->removeStanzaExtension(ExtensionType);
}

void ZKQueryToken::getToken(ZKTokenHandler *handler)
{
    if (!m_parent || !handler)
        return;
    const std::string id = m_parent->getID();
    gloox::IQ iq(gloox::IQ::Get, gloox::JID(), id);
    iq.addExtension(new Query());
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending[id] = handler;
    }
    m_parent->send(iq, this, 0, false);
}

bool ZKQueryToken::handleIq(const gloox::IQ &)
{
    return false;
}

void ZKQueryToken::handleIqID(const gloox::IQ &iq, int context)
{
    ZKTokenHandler *handler = nullptr;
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
        handler->handleToken(ext->element());
}
