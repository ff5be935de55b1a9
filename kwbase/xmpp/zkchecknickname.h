/*
 * Declares the nick name query and the interface that receives its answer.
 */
#pragma once

#include <string>

#include <gloox/tag.h>

#include "zkcustomquery.h"

class zkCheckNicknameHandler
{
public:
    virtual ~zkCheckNicknameHandler() {}
    // The tag is valid only during the call; clone it to keep it. Errors do not arrive here.
    virtual void handleCheckNicknameHandler(const gloox::Tag *tag) = 0;
};

// Asks the server whether a nick name is still free.
class zkCheckNickname : public ZKCustomQuery
{
public:
    // Must differ from the type of every other extension registered with the client.
    static constexpr int ExtensionType = 83;

    using Query = ZKCustomQueryExtension<zkCheckNickname>;

    explicit zkCheckNickname(gloox::ClientBase *parent);
    ~zkCheckNickname() override;

    void checkNickname(zkCheckNicknameHandler *handler, const std::string &nick);

private:
    friend Query;
    static const ZKCustomQueryShape &shape();
};
