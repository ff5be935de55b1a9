/*
 * Makes these types known by the names queued signals spell them with, hence one string type under
 * two names.
 */
#include "kwmetatypes.h"

#include "userdata.h"
#include "zkmessage.h"
#include "zkvcard.h"

namespace kw {

void registerMetaTypes()
{
    qRegisterMetaType<zkVCard>("zkVCard");
    qRegisterMetaType<gloox::ConnectionError>("ConnectionError");
    qRegisterMetaType<UserData>("UserData");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::string>("string");
    qRegisterMetaType<MapStrToStr>("MapStrToStr");
    qRegisterMetaType<ZKMessage>("ZKMessage");
}

} // namespace kw
