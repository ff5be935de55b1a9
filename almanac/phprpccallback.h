#pragma once

#include <functional>
#include <memory>
#include <string>

#include "phpobject.h"
#include "phprpcerror.h"

namespace phprpc {

// The receiver of an asynchronous call's outcome. Exactly one handler is set,
// by the New used: a plain function (or lambda) or a method bound to an
// object, each taking Result; Result and Args; Result, Args and Output; or
// Result, Args, Output and Warning. It runs on the application's main thread
// (see IMainThreadPoster). Passed as the last argument of a named call on a
// client (also followed by the by-reference flag, or by the flag and the
// encrypt mode), it turns the call asynchronous.
class TPHPRPCCallback : public TPHPObject {
public:
    using TResultProc = std::function<void(const TPHPValue &result)>;
    using TArgsProc = std::function<void(const TPHPValue &result, const TVariantDynArray &args)>;
    using TOutputProc =
        std::function<void(const TPHPValue &result, const TVariantDynArray &args, const std::string &output)>;
    using TWarningProc = std::function<void(const TPHPValue &result, const TVariantDynArray &args,
                                            const std::string &output,
                                            const std::shared_ptr<TPHPRPCError> &warning)>;

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    TPHPRPCCallback() = default;

    static std::shared_ptr<TPHPRPCCallback> New(TResultProc handler);
    static std::shared_ptr<TPHPRPCCallback> New(TArgsProc handler);
    static std::shared_ptr<TPHPRPCCallback> New(TOutputProc handler);
    static std::shared_ptr<TPHPRPCCallback> New(TWarningProc handler);

    template <class C>
    static std::shared_ptr<TPHPRPCCallback> New(C *object, void (C::*method)(const TPHPValue &))
    {
        return WithHandler<TResultProc>(&TPHPRPCCallback::FResultMethod,
                                        [object, method](const TPHPValue &r) { (object->*method)(r); });
    }
    template <class C>
    static std::shared_ptr<TPHPRPCCallback> New(C *object,
                                                void (C::*method)(const TPHPValue &, const TVariantDynArray &))
    {
        return WithHandler<TArgsProc>(&TPHPRPCCallback::FArgsMethod,
                                      [object, method](const TPHPValue &r, const TVariantDynArray &a) {
                                          (object->*method)(r, a);
                                      });
    }
    template <class C>
    static std::shared_ptr<TPHPRPCCallback> New(C *object, void (C::*method)(const TPHPValue &, const TVariantDynArray &,
                                                                            const std::string &))
    {
        return WithHandler<TOutputProc>(
            &TPHPRPCCallback::FOutputMethod,
            [object, method](const TPHPValue &r, const TVariantDynArray &a, const std::string &o) {
                (object->*method)(r, a, o);
            });
    }
    template <class C>
    static std::shared_ptr<TPHPRPCCallback>
    New(C *object, void (C::*method)(const TPHPValue &, const TVariantDynArray &, const std::string &,
                                     const std::shared_ptr<TPHPRPCError> &))
    {
        return WithHandler<TWarningProc>(&TPHPRPCCallback::FWarningMethod,
                                         [object, method](const TPHPValue &r, const TVariantDynArray &a,
                                                          const std::string &o, const std::shared_ptr<TPHPRPCError> &w) {
                                             (object->*method)(r, a, o, w);
                                         });
    }

    // The call's outcome, filled in before the handler runs.
    void SetOutcome(TPHPValue result, TVariantDynArray args, std::string output,
                    std::shared_ptr<TPHPRPCError> warning);
    const TPHPValue &Result() const { return FResult; }
    const TVariantDynArray &Args() const { return FArgs; }
    const std::string &Output() const { return FOutput; }
    const std::shared_ptr<TPHPRPCError> &Warning() const { return FWarning; }

    // Calls the handler that is set (plain functions by shape first, then
    // methods by shape) with as much of the outcome as it takes, then lets
    // go of the outcome.
    void DoCallback();

private:
    // A new callback with `handler` in `slot`.
    template <class F>
    static std::shared_ptr<TPHPRPCCallback> WithHandler(F TPHPRPCCallback::*slot, F handler)
    {
        auto cb = std::make_shared<TPHPRPCCallback>();
        (*cb).*slot = std::move(handler);
        return cb;
    }

    TPHPValue FResult;
    TVariantDynArray FArgs;
    std::string FOutput;
    std::shared_ptr<TPHPRPCError> FWarning;
    TResultProc FResultProc;
    TArgsProc FArgsProc;
    TOutputProc FOutputProc;
    TWarningProc FWarningProc;
    TResultProc FResultMethod;
    TArgsProc FArgsMethod;
    TOutputProc FOutputMethod;
    TWarningProc FWarningMethod;
};

} // namespace phprpc
