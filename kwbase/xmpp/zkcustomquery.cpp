/*
 * Carries a query from request to answer over a gloox client. ask() stores the callback under a
 * new id and sends the request; gloox parses the answer with the registered prototype, and
 * handleIqID matches the id, removes the entry and calls the callback. Without a client, requests
 * are dropped.
 */
#include "zkcustomquery.h"

#include <gloox/clientbase.h>
#include <gloox/iq.h>

// With the name "query" and the namespace "jabber:iq:checkname" the filter reads
// /iq/query[@xmlns='jabber:iq:checkname'].
ZKCustomQueryShape::ZKCustomQueryShape(int type, const std::string &xmlns, const std::string &answerName,
                                       const std::string &requestChild, const std::string &answerChild)
    : type(type)
    , xmlns(xmlns)
    , answerName(answerName)
    , requestChild(requestChild)
    , answerChild(answerChild)
    , filter("/iq/" + answerName + "[@xmlns='" + xmlns + "']")
{
}

// The element is borrowed from the parsed stanza, not copied. It stays null for a prototype built
// without a tag, for a wrong name or namespace, and for a missing answer child.
ZKCustomQueryPayload::ZKCustomQueryPayload(const ZKCustomQueryShape &shape, const gloox::Tag *tag)
    : gloox::StanzaExtension(shape.type)
    , m_shape(shape)
{
    if (!tag || tag->name() != shape.answerName || tag->xmlns() != shape.xmlns)
        return;
    m_element = shape.answerChild.empty() ? tag : tag->findChild(shape.answerChild);
}

ZKCustomQueryPayload::ZKCustomQueryPayload(const ZKCustomQueryShape &shape, const std::string &text)
    : gloox::StanzaExtension(shape.type)
    , m_shape(shape)
    , m_text(text)
{
}

// The copy may outlive the stanza its source points into, so it clones the element and owns the
// clone.
ZKCustomQueryPayload::ZKCustomQueryPayload(const ZKCustomQueryPayload &other)
    : gloox::StanzaExtension(other.m_shape.type)
    , m_shape(other.m_shape)
    , m_text(other.m_text)
{
    if (other.m_element) {
        m_element = other.m_element->clone();
        m_owned = true;
    }
}

ZKCustomQueryPayload::~ZKCustomQueryPayload()
{
    if (m_owned)
        delete m_element;
}

// The caller owns the result; the child attaches itself to its parent and is deleted with it.
gloox::Tag *ZKCustomQueryPayload::tag() const
{
    gloox::Tag *t = new gloox::Tag("query");
    t->setXmlns(m_shape.xmlns);
    if (!m_shape.requestChild.empty())
        new gloox::Tag(t, m_shape.requestChild, m_text);
    return t;
}

ZKCustomQuery::ZKCustomQuery(gloox::ClientBase *parent, int type, gloox::StanzaExtension *prototype)
    : m_parent(parent)
    , m_type(type)
{
    if (!m_parent) {
        delete prototype;
        return;
    }
    m_parent->registerIqHandler(this, m_type);
    m_parent->registerStanzaExtension(prototype);
}

ZKCustomQuery::~ZKCustomQuery()
{
    if (!m_parent)
        return;
    // Both registrations go, so that a late answer does not call a destroyed object.
    m_parent->removeIqHandler(this, m_type);
    m_parent->removeIDHandler(this);
    m_parent->removeStanzaExtension(m_type);
}

void ZKCustomQuery::ask(gloox::StanzaExtension *payload, Answer answer)
{
    if (!m_parent) {
        delete payload;
        return;
    }
    const std::string id = m_parent->getID();
    gloox::IQ iq(gloox::IQ::Get, gloox::JID(), id);
    iq.addExtension(payload);
    {
        // Stored before sending, because the answer may arrive on another thread before send()
        // returns.
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending[id] = std::move(answer);
    }
    m_parent->send(iq, this, 0, false);
}

bool ZKCustomQuery::handleIq(const gloox::IQ &iq)
{
    // gloox stops tracking an id at the first answer that carries it; when
    // that was one refused below, the server's own answer arrives here.
    if (iq.subtype() != gloox::IQ::Result && iq.subtype() != gloox::IQ::Error)
        return false;
    handleIqID(iq, 0);
    return true;
}

bool ZKCustomQuery::fromServer(const gloox::IQ &iq) const
{
    const gloox::JID &from = iq.from();
    if (from.full().empty())
        return true;
    // For an account on the domain "chat", a bare "chat" passes; the same domain with a user name
    // or a resource does not.
    return from.username().empty() && from.resource().empty() && !from.server().empty()
        && from.server() == m_parent->jid().server();
}

void ZKCustomQuery::handleIqID(const gloox::IQ &iq, int context)
{
    // The platform's queries are answered by the server itself; an answer
    // from anyone else (a peer who guessed the id) is no answer, and the
    // request still waits for the real one.
    if (!fromServer(iq))
        return;
    // The callback is moved out and runs after the lock is released, so it may call ask() itself
    // without a deadlock.
    Answer answer;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        auto it = m_pending.find(iq.id());
        if (it == m_pending.end())
            return;
        answer = std::move(it->second);
        // Removed before the result is examined: an error also ends the request, and a second
        // answer with this id finds nothing.
        m_pending.erase(it);
    }
    if (iq.subtype() != gloox::IQ::Result || context != 0)
        return;
    const auto *ext = iq.findExtension<ZKCustomQueryPayload>(m_type);
    if (ext && ext->element())
        answer(ext->element());
}
