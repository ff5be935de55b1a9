#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <gloox/iqhandler.h>
#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

namespace gloox {
class ClientBase;
}

// What tells the platform's own queries apart: every one is an IQ get of a
// <query/> in its namespace, optionally with one child carrying a text, and
// its answer is found by name and namespace.
struct ZKCustomQueryShape
{
    ZKCustomQueryShape(int type, const std::string &xmlns, const std::string &answerName,
                       const std::string &requestChild = std::string(),
                       const std::string &answerChild = std::string());

    int type;
    std::string xmlns;
    std::string answerName;   // the element the server answers with
    std::string requestChild; // child carrying the request's text; empty: none
    std::string answerChild;  // the part of the answer handed on; empty: the whole element
    std::string filter;
};

// The payload of one query, in both directions. The answer element is kept
// only while the answer is handled; copies keep a deep copy of it.
class ZKCustomQueryPayload : public gloox::StanzaExtension
{
public:
    ZKCustomQueryPayload(const ZKCustomQueryShape &shape, const gloox::Tag *tag);
    ZKCustomQueryPayload(const ZKCustomQueryShape &shape, const std::string &text);
    ZKCustomQueryPayload(const ZKCustomQueryPayload &other);
    ~ZKCustomQueryPayload() override;
    ZKCustomQueryPayload &operator=(const ZKCustomQueryPayload &) = delete;

    const std::string &filterString() const override { return m_shape.filter; }
    gloox::Tag *tag() const override;

    const gloox::Tag *element() const { return m_element; }

private:
    const ZKCustomQueryShape &m_shape;
    const gloox::Tag *m_element = nullptr;
    std::string m_text;
    bool m_owned = false;
};

// The payload type of the query class `Owner`, whose static `shape()` says
// what it looks like.
template <typename Owner>
class ZKCustomQueryExtension : public ZKCustomQueryPayload
{
public:
    ZKCustomQueryExtension(const gloox::Tag *tag = nullptr) : ZKCustomQueryPayload(Owner::shape(), tag) {}
    explicit ZKCustomQueryExtension(const std::string &text) : ZKCustomQueryPayload(Owner::shape(), text) {}

    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override
    {
        return new ZKCustomQueryExtension(tag);
    }
    gloox::StanzaExtension *clone() const override { return new ZKCustomQueryExtension(*this); }
};

// The round trip of one kind of query: registers its payload, sends the
// request and hands the answer's element to whoever asked. An error answer,
// or one without the expected element, reaches nobody.
class ZKCustomQuery : public gloox::IqHandler
{
public:
    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

protected:
    using Answer = std::function<void(const gloox::Tag *)>;

    // Takes ownership of `prototype`, the payload gloox parses answers with.
    ZKCustomQuery(gloox::ClientBase *parent, int type, gloox::StanzaExtension *prototype);
    ~ZKCustomQuery() override;

    // Sends `payload` (always taken over) unless there is no connection.
    void ask(gloox::StanzaExtension *payload, Answer answer);

private:
    // No `from`, or the bare domain of the account.
    bool fromServer(const gloox::IQ &iq) const;

    gloox::ClientBase *m_parent;
    int m_type;
    std::map<std::string, Answer> m_pending;
    std::mutex m_pendingLock; // requests and answers may come from different threads
};
