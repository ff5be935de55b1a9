#pragma once

#include <string>

#include <gloox/tag.h>

#include "zkcustomquery.h"

class zkSearchUsernameHandler
{
public:
    virtual ~zkSearchUsernameHandler() {}
    virtual void handleSearchUsernameHandler(const gloox::Tag *tag) = 0;
};

// Asks the server for the user name that belongs to a nick name.
class zkSearchUsername : public ZKCustomQuery
{
public:
    static constexpr int ExtensionType = 82;

    using Query = ZKCustomQueryExtension<zkSearchUsername>;

    explicit zkSearchUsername(gloox::ClientBase *parent);
    ~zkSearchUsername() override;

    void searchUsername(zkSearchUsernameHandler *handler, const std::string &nick);

private:
    friend Query;
    static const ZKCustomQueryShape &shape();
};
