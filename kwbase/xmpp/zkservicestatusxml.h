#pragma once

#include <map>
#include <mutex>
#include <string>

#include <gloox/iqhandler.h>
#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

namespace gloox {
class ClientBase;
}

class zkServiceStatusHandler
{
public:
    virtual ~zkServiceStatusHandler() {}
    virtual void handleServiceStatus(const gloox::Tag *tag) = 0;
};

// Asks the server for the presence of the customer-service accounts.
class zkServiceStatusXML : public gloox::IqHandler
{
public:
    static constexpr int ExtensionType = 81;

    class QueryStatus : public gloox::StanzaExtension
    {
    public:
        QueryStatus(const gloox::Tag *tag = nullptr);
        QueryStatus(const QueryStatus &other);
        ~QueryStatus() override;

        const std::string &filterString() const override;
        gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override { return new QueryStatus(tag); }
        gloox::Tag *tag() const override;
        gloox::StanzaExtension *clone() const override { return new QueryStatus(*this); }

        const gloox::Tag *element() const { return m_element; }

    private:
        const gloox::Tag *m_element = nullptr; // the answer element, valid while it is handled
        bool m_owned = false;                  // clones own a deep copy
    };

    explicit zkServiceStatusXML(gloox::ClientBase *parent);
    ~zkServiceStatusXML() override;

    void queryServiceStatus(zkServiceStatusHandler *handler);

    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

private:
    gloox::ClientBase *m_parent;
    std::map<std::string, zkServiceStatusHandler *> m_pending;
    std::mutex m_pendingLock; // requests and answers may come from different threads
};
