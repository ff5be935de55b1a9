#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// libAlmanac.so, loaded by absolute path from one folder (the program's own
// by default), never through the library search path. Its eight exports share
// one answer buffer, so every call in the process goes through one lock and
// the answer is copied before the lock is released. A call blocks for up to
// the transport's time-outs: keep it off the GUI thread.
class LvAlmanacLibrary
{
public:
    static constexpr const char *FileName = "libAlmanac.so";

    // An empty folder means the program's own folder; a relative one is refused.
    explicit LvAlmanacLibrary(const QString &folder = QString());
    ~LvAlmanacLibrary();

    LvAlmanacLibrary(const LvAlmanacLibrary &) = delete;
    LvAlmanacLibrary &operator=(const LvAlmanacLibrary &) = delete;

    bool isLoaded() const { return m_loaded; }

    // `call` on the one instance of `folder` kept for the whole process (an
    // empty folder is the program's own). A library that failed to load is
    // tried again at the next call.
    static std::optional<QString> callShared(const QString &folder, const char *name, const QStringList &args);
    QString filePath() const { return m_library.fileName(); }
    QString errorString() const { return m_error; }

    // Calls export `name` with two to four arguments and returns its answer
    // (JSON, or "number:message" for a failed call). Nothing when the library
    // or the export is missing, the argument count fits no export, or the
    // library returned no text.
    std::optional<QString> call(const char *name, const QStringList &args) const;

private:
    void load();

    mutable QLibrary m_library;
    std::atomic<bool> m_loaded{false};
    QString m_error;
};
