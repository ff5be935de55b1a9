/*
 * Builds the class record of the error object once, on first use, with its two published fields,
 * and creates instances through MakeOwned, which takes the owner ahead of the constructor's
 * arguments.
 */
#include "phprpcerror.h"

namespace phprpc {

const TPHPClass &TPHPRPCError::StaticClass()
{
    static const TPHPClass cls("TPHPRPCError", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TPHPRPCError>(),
                               {TPHPPropInfo::Field("Number", &TPHPRPCError::Number),
                                TPHPPropInfo::Field("Message", &TPHPRPCError::Message)});
    return cls;
}

std::shared_ptr<TPHPRPCError> TPHPRPCError::New(std::int32_t number, std::string message, TPHPObject *owner)
{
    return MakeOwned<TPHPRPCError>(owner, number, std::move(message));
}

} // namespace phprpc
