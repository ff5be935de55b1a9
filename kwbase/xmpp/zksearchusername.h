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

class zkSearchUsernameHandler
{
public:
    virtual ~zkSearchUsernameHandler() {}
    virtual void handleSearchUsernameHandler(const gloox::Tag *tag) = 0;
};

// Asks the server for the user name that belongs to a nick name.
class zkSearchUsername : public gloox::IqHandler
{
public:
    static constexpr int ExtensionType = 82;

    class Query : public gloox::StanzaExtension
    {
    public:
        Query(const gloox::Tag *tag = nullptr);
        explicit Query(const std::string &nick);
        Query(const Query &other);
        ~Query() override;

        const std::string &filterString() const override;
        gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override { return new Query(tag); }
        gloox::Tag *tag() const override;
        gloox::StanzaExtension *clone() const override { return new Query(*this); }

        const gloox::Tag *element() const { return m_element; }

    private:
        const gloox::Tag *m_element = nullptr; // the answer element, valid while it is handled
        std::string m_nick;
        bool m_owned = false;                  // clones own a deep copy
    };

    explicit zkSearchUsername(gloox::ClientBase *parent);
    ~zkSearchUsername() override;

    void searchUsername(zkSearchUsernameHandler *handler, const std::string &nick);

    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

private:
    gloox::ClientBase *m_parent;
    std::map<std::string, zkSearchUsernameHandler *> m_pending;
    std::mutex m_pendingLock; // requests and answers may come from different threads
};
