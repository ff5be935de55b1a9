#include "zkservicestatusxml.h"

#include <gloox/clientbase.h>
#include <gloox/iq.h>

#include "zkxmppnamespaces.h"

zkServiceStatusXML::QueryStatus::QueryStatus(const gloox::Tag *tag) : gloox::StanzaExtension(ExtensionType)
{
    if (tag && tag->name() == "query" && tag->xmlns() == kw::XMLNS_NORMALSERVICE)
        m_element = tag;
}

zkServiceStatusXML::QueryStatus::QueryStatus(const QueryStatus &other)
    : gloox::StanzaExtension(ExtensionType)
{
    if (other.m_element) {
        m_element = other.m_element->clone();
        m_owned = true;
    }
}

zkServiceStatusXML::QueryStatus::~QueryStatus()
{
    if (m_owned)
        delete m_element;
}

const std::string &zkServiceStatusXML::QueryStatus::filterString() const
{
    static const std::string filter = "/iq/query[@xmlns='" + kw::XMLNS_NORMALSERVICE + "']";
    return filter;
}

gloox::Tag *zkServiceStatusXML::QueryStatus::tag() const
{
    gloox::Tag *t = new gloox::Tag("query");
    t->setXmlns(kw::XMLNS_NORMALSERVICE);
    return t;
}

zkServiceStatusXML::zkServiceStatusXML(gloox::ClientBase *parent) : m_parent(parent)
{
    if (!m_parent)
        return;
    m_parent->registerIqHandler(this, ExtensionType);
    m_parent->registerStanzaExtension(new QueryStatus());
}

zkServiceStatusXML::~zkServiceStatusXML()
{
    if (!m_parent)
        return;
    m_parent->removeIqHandler(this, ExtensionType);
    m_parent->removeIDHandler(this);
    m_parent->removeStanzaExtension(ExtensionType);
}

void zkServiceStatusXML::queryServiceStatus(zkServiceStatusHandler *handler)
{
    if (!m_parent || !handler)
        return;
    const std::string id = m_parent->getID();
    gloox::IQ iq(gloox::IQ::Get, gloox::JID(), id);
    iq.addExtension(new QueryStatus());
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending[id] = handler;
    }
    m_parent->send(iq, this, 0, false);
}

bool zkServiceStatusXML::handleIq(const gloox::IQ &)
{
    return false;
}

void zkServiceStatusXML::handleIqID(const gloox::IQ &iq, int context)
{
    zkServiceStatusHandler *handler = nullptr;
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
    const auto *ext = iq.findExtension<QueryStatus>(ExtensionType);
    if (ext && ext->element())
        handler->handleServiceStatus(ext->element());
}
