/*
 * Builds callback objects around one handler and later hands that handler the outcome of a call.
 * The New overloads here move the handler into the slot for its shape through WithHandler.
 * SetOutcome has to run before DoCallback, which passes the stored fields by reference to the
 * first filled slot.
 */
#include "phprpccallback.h"

namespace phprpc {

const TPHPClass &TPHPRPCCallback::StaticClass()
{
    static const TPHPClass cls("TPHPRPCCallback", &TPHPObject::StaticClass(),
                               TPHPClass::FactoryOf<TPHPRPCCallback>());
    return cls;
}

std::shared_ptr<TPHPRPCCallback> TPHPRPCCallback::New(TResultProc handler)
{
    return WithHandler(&TPHPRPCCallback::FResultProc, std::move(handler));
}

std::shared_ptr<TPHPRPCCallback> TPHPRPCCallback::New(TArgsProc handler)
{
    return WithHandler(&TPHPRPCCallback::FArgsProc, std::move(handler));
}

std::shared_ptr<TPHPRPCCallback> TPHPRPCCallback::New(TOutputProc handler)
{
    return WithHandler(&TPHPRPCCallback::FOutputProc, std::move(handler));
}

std::shared_ptr<TPHPRPCCallback> TPHPRPCCallback::New(TWarningProc handler)
{
    return WithHandler(&TPHPRPCCallback::FWarningProc, std::move(handler));
}

void TPHPRPCCallback::SetOutcome(TPHPValue result, TVariantDynArray args, std::string output,
                                 std::shared_ptr<TPHPRPCError> warning)
{
    FResult = std::move(result);
    FArgs = std::move(args);
    FOutput = std::move(output);
    FWarning = std::move(warning);
}

void TPHPRPCCallback::DoCallback()
{
    // The else-if chain runs one handler at most, and with no slot filled the outcome is simply
    // dropped.
    if (FResultProc)
        FResultProc(FResult);
    else if (FArgsProc)
        FArgsProc(FResult, FArgs);
    else if (FOutputProc)
        FOutputProc(FResult, FArgs, FOutput);
    else if (FWarningProc)
        FWarningProc(FResult, FArgs, FOutput, FWarning);
    else if (FResultMethod)
        FResultMethod(FResult);
    else if (FArgsMethod)
        FArgsMethod(FResult, FArgs);
    else if (FOutputMethod)
        FOutputMethod(FResult, FArgs, FOutput);
    else if (FWarningMethod)
        FWarningMethod(FResult, FArgs, FOutput, FWarning);
    // Released only after the handler returns, since it was given references to these fields; a
    // handler that needs the values later must copy them.
    FWarning.reset();
    FResult = TPHPValue();
    FArgs.clear();
}

} // namespace phprpc
