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

class ZKTokenHandler
{
public:
    virtual ~ZKTokenHandler() {}
    virtual void handleToken(const gloox::Tag *tag) = 0;
};

// Asks the server for a web token for the platform's pages and games.
class ZKQueryToken : public gloox::IqHandler
{
public:
    static constexpr int ExtensionType = 96;

    class Query : public gloox::StanzaExtension
    {
    public:
        Query(const gloox::Tag *tag = nullptr);
        Query(const Query &other);
        ~Query() override;

        const std::string &filterString() const override;
        gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override { return new Query(tag); }
        gloox::Tag *tag() const override;
        gloox::StanzaExtension *clone() const override { return new Query(*this); }

        const gloox::Tag *element() const { return m_element; }

    private:
        const gloox::Tag *m_element = nullptr; // the answer element, valid while it is handled
        bool m_owned = false;                  // clones own a deep copy
    };

    explicit ZKQueryToken(gloox::ClientBase *parent);
    ~ZKQueryToken() override;

    void getToken(ZKTokenHandler *handler);

    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

private:
    gloox::ClientBase *m_parent;
    std::map<std::string, ZKTokenHandler *> m_pending;
    std::mutex m_pendingLock; // requests and answers may come from different threads
};
