#pragma once

#include <string>

#include <gloox/tag.h>

#include "zkcustomquery.h"

class ZKTokenHandler
{
public:
    virtual ~ZKTokenHandler() {}
    virtual void handleToken(const gloox::Tag *tag) = 0;
};

// Asks the server for a web token for the platform's pages and games.
class ZKQueryToken : public ZKCustomQuery
{
public:
    static constexpr int ExtensionType = 96;

    using Query = ZKCustomQueryExtension<ZKQueryToken>;

    explicit ZKQueryToken(gloox::ClientBase *parent);
    ~ZKQueryToken() override;

    void getToken(ZKTokenHandler *handler);

private:
    friend Query;
    static const ZKCustomQueryShape &shape();
};
