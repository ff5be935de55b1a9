#pragma once

#include <cstdint>
#include <memory>
#include <string>

#define PHPRPC_VALUE_ONLY
#include "phpvalue.h"
#undef PHPRPC_VALUE_ONLY
#include "phpobject.h"

namespace phprpc {

// An error of a call: the server's number and text, an HTTP status and its
// reason, or 1 and the message of a failure on our side. The message is UTF-8.
// Its class alias is "PHPRPC_Error"; Number and Message are published.
class TPHPRPCError : public TPHPObject {
public:
    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    TPHPRPCError() = default;
    TPHPRPCError(std::int32_t number, std::string message)
        : Number(number), Message(std::move(message)) {}
    static std::shared_ptr<TPHPRPCError> New(std::int32_t number, std::string message,
                                             TPHPObject *owner = nullptr);

    // "number:message".
    std::string ToString() const override { return std::to_string(Number) + ":" + Message; }

    std::int32_t Number = 0;
    std::string Message;
};

} // namespace phprpc
