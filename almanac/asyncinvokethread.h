#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "phpvalue.h"

namespace phprpc {

class TPHPRPCCallback;
class TPHPRPCClient;

// One asynchronous call on a thread of its own, started by Create: the call
// runs there, then the callback is handed to the application's main thread
// and the thread waits until it has run. Nobody has to wait for the thread;
// the handle tells whether it has finished. The client is kept alive by the
// thread when it is shared, and waits for the call in its destructor when
// it is not.
class TAsyncInvokeThread {
public:
    static std::shared_ptr<TAsyncInvokeThread> Create(TPHPRPCClient &client, const std::string &funcName,
                                                      const TVariantDynArray &args,
                                                      std::shared_ptr<TPHPRPCCallback> callback, bool byRef,
                                                      int encryptMode);
    ~TAsyncInvokeThread();

    bool Finished() const { return m_finished.load(); }
    // Blocks until the thread has finished; not on the main thread while the
    // callback is still to run there.
    void WaitFor();

private:
    TAsyncInvokeThread() = default;
    void Execute();

    TPHPRPCClient *FClient = nullptr;
    std::shared_ptr<TPHPRPCClient> m_keepClient;
    std::string FFuncName;
    TVariantDynArray FArgs;
    std::shared_ptr<TPHPRPCCallback> FCallback;
    bool FByRef = false;
    int FEncryptMode = 0;

    std::atomic<bool> m_finished{false};
    std::mutex m_lock;
    std::condition_variable m_done;
};

} // namespace phprpc
