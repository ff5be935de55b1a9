/*
 * Looks for what would keep the browser view from starting. The sandbox rule for root is checked
 * first, then whether a helper program exists, and the first problem found is the one returned.
 * Both checks read the environment at the time of the call and keep nothing between calls.
 */
#include "browsercheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>

namespace {

// The helper Qt WebEngine starts for pages, where it looks for it: the
// variable alone when set, else Qt's helper folder, then the program's own.
QString helperProgram()
{
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    // A variable that is set but empty counts as unset, so the two folders are searched.
    const QStringList candidates = !fromEnvironment.isEmpty()
        ? QStringList { fromEnvironment }
        : QStringList { QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') + name,
                        QCoreApplication::applicationDirPath() + QLatin1Char('/') + name };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

bool sandboxTurnedOff()
{
    // This variable counts by being set, whatever its value; the flag must stand as a whole word
    // between spaces.
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(QLatin1String("--no-sandbox"));
}

} // namespace

BrowserStartProblem browserStartProblem()
{
    if (::geteuid() == 0 && !sandboxTurnedOff()) {
        return { QStringLiteral("running as root with the browser sandbox on (QTWEBENGINE_DISABLE_SANDBOX not set)"),
                 QStringLiteral("游戏浏览器不能以root身份在沙箱中运行。请以普通用户启动Lorvanet游戏中心。") };
    }
    if (helperProgram().isEmpty()) {
        // The same choice as in helperProgram(), so the log names the variable's path when that
        // alone was tried.
        const QString wanted = qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH")
            ? QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess")
            : qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
        return { QStringLiteral("the browser's helper program is missing: ") + wanted,
                 QStringLiteral("游戏浏览器的组件缺失，请重新安装Lorvanet游戏中心。") };
    }
    return {};
}
