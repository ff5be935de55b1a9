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

class zkCheckNicknameHandler
{
public:
    virtual ~zkCheckNicknameHandler() {}
    virtual void handleCheckNicknameHandler(const gloox::Tag *tag) = 0;
};

// Asks the server whether a nick name is still free.
class zkCheckNickname : public gloox::IqHandler
{
public:
    static constexpr int ExtensionType = 83;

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

    explicit zkCheckNickname(gloox::ClientBase *parent);
    ~zkCheckNickname() override;

    void checkNickname(zkCheckNicknameHandler *handler, const std::string &nick);

    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &iq, int context) override;

private:
    gloox::ClientBase *m_parent;
    std::map<std::string, zkCheckNicknameHandler *> m_pending;
    std::mutex m_pendingLock; // requests and answers may come from different threads
};
