#include "asyncinvokethread.h"

#include <thread>

#include "mainthreadposter.h"
#include "phprpccallback.h"
#include "phprpcclient.h"

namespace phprpc {

std::shared_ptr<TAsyncInvokeThread> TAsyncInvokeThread::Create(TPHPRPCClient &client, const std::string &funcName,
                                                               const TVariantDynArray &args,
                                                               std::shared_ptr<TPHPRPCCallback> callback, bool byRef,
                                                               int encryptMode)
{
    std::shared_ptr<TAsyncInvokeThread> t(new TAsyncInvokeThread);
    t->FClient = &client;
    t->m_keepClient = std::dynamic_pointer_cast<TPHPRPCClient>(client.weak_from_this().lock());
    t->FFuncName = funcName;
    t->FArgs = args;
    t->FCallback = std::move(callback);
    t->FByRef = byRef;
    t->FEncryptMode = encryptMode;
    client.BeginAsyncCall();
    try {
        // The thread holds its own handle: nobody has to keep or join it.
        std::thread([t] { t->Execute(); }).detach();
    } catch (...) {
        client.EndAsyncCall();
        throw;
    }
    return t;
}

TAsyncInvokeThread::~TAsyncInvokeThread() = default;

void TAsyncInvokeThread::Execute()
{
    std::shared_ptr<THashMap> outcome;
    try {
        outcome = FClient->Invoke(FFuncName, FArgs, FByRef, FEncryptMode);
    } catch (...) {
        // Invoke turns its failures into the warning; only memory can fail here.
    }
    // The request is over: the client may go now, even before the callback.
    FClient->EndAsyncCall();
    FClient = nullptr;
    m_keepClient.reset();

    if (FCallback && outcome) {
        const TPHPValue warning = outcome->Get(TPHPValue(u"Warning"));
        const TPHPValue output = outcome->Get(TPHPValue(u"Output"));
        FCallback->SetOutcome(outcome->Get(TPHPValue(u"Result")), FArgs,
                              output.isEmpty() ? std::string() : output.ToString(),
                              warning.kind() == TPHPValue::Kind::Error ? warning.error() : nullptr);
        outcome.reset();
        std::shared_ptr<TPHPRPCCallback> callback = std::move(FCallback);
        try {
            Synchronize([callback] { callback->DoCallback(); });
        } catch (...) {
            // A handler that throws ends this thread's work, as it would end
            // any thread; there is nobody to tell.
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_finished = true;
    }
    m_done.notify_all();
}

void TAsyncInvokeThread::WaitFor()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [this] { return m_finished.load(); });
}

} // namespace phprpc
