#include "lvalmanaclibrary.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <string>
#include <vector>

#include "lvpaths.h"

namespace {

using Func2 = const char16_t *(*)(const char16_t *, const char16_t *);
using Func3 = const char16_t *(*)(const char16_t *, const char16_t *, const char16_t *);
using Func4 = const char16_t *(*)(const char16_t *, const char16_t *, const char16_t *, const char16_t *);

// Guards the library's one answer buffer across every instance and thread.
QMutex &answerLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

LvAlmanacLibrary::LvAlmanacLibrary(const QString &folder)
{
    const QString dir = folder.isEmpty() ? lv::appDir() : folder;
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
        m_error = QStringLiteral("the Almanac library's folder is not an absolute path: \"%1\"").arg(dir);
        return;
    }
    m_library.setFileName(QDir(dir).absoluteFilePath(QString::fromLatin1(FileName)));
    load();
}

void LvAlmanacLibrary::load()
{
    QMutexLocker locker(&answerLock());
    const bool loaded = m_library.load();
    m_error = loaded ? QString() : m_library.errorString();
    m_loaded = loaded;
}

std::optional<QString> LvAlmanacLibrary::callShared(const QString &folder, const char *name, const QStringList &args)
{
    // Never freed, so a call on another thread never finds its instance gone,
    // and no static destructor runs after Qt's own library registry is gone.
    // The table itself is never destroyed either, so they stay reachable.
    static QMutex lock;
    static auto *const libraries = new QHash<QString, LvAlmanacLibrary *>;
    LvAlmanacLibrary *library = nullptr;
    {
        QMutexLocker locker(&lock);
        LvAlmanacLibrary *&held = (*libraries)[folder];
        if (!held)
            held = new LvAlmanacLibrary(folder);
        else if (!held->isLoaded() && !held->m_library.fileName().isEmpty())
            held->load();
        library = held;
    }
    return library->call(name, args);
}

// The library stays loaded until the process ends: QLibrary's shared load
// count lets one thread close the library while another, which just found it
// loaded, resolves a name in it.
LvAlmanacLibrary::~LvAlmanacLibrary() = default;

std::optional<QString> LvAlmanacLibrary::call(const char *name, const QStringList &args) const
{
    if (!m_loaded)
        return std::nullopt;
    std::vector<std::u16string> a;
    a.reserve(args.size());
    for (const QString &s : args)
        a.push_back(s.toStdU16String());

    QMutexLocker locker(&answerLock());
    const char16_t *answer = nullptr;
    QFunctionPointer f = m_library.resolve(name);
    if (!f)
        return std::nullopt;
    switch (a.size()) {
    case 2:
        answer = reinterpret_cast<Func2>(f)(a[0].c_str(), a[1].c_str());
        break;
    case 3:
        answer = reinterpret_cast<Func3>(f)(a[0].c_str(), a[1].c_str(), a[2].c_str());
        break;
    case 4:
        answer = reinterpret_cast<Func4>(f)(a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str());
        break;
    default:
        return std::nullopt;
    }
    if (!answer)
        return std::nullopt;
    return QString::fromUtf16(answer);
}
