/*
 * Opens game windows, each a process of its own, and tells later whether a process is one of them.
 * launch() first looks for a window to bring forward and only then has start() run the program,
 * after which the process is handed to the UI manager and entered in the list of games. The
 * arguments are a list whose places are fixed by GameLaunchMessage; the token leaves that list and
 * travels in the environment. Arguments come from mainAccountArguments() for the logged-in
 * account, or from requestArguments(), which checks the fields of a request against the known game
 * and account.
 */
#include "zkgamelauncher.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

#include "gamelaunchmessage.h"
#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvprocess.h"
#include "lvuilog.h"
#include "lvweb.h"
#include "zkgamewindowmessages.h"
#include "zkpeerdirectory.h"
#include "zkuimanager.h"

ZKGameLauncher *ZKGameLauncher::instance()
{
    // Made at the first call and never deleted, so it outlives whatever still uses it at exit.
    static ZKGameLauncher *launcher = new ZKGameLauncher(nullptr);
    return launcher;
}

ZKGameLauncher::ZKGameLauncher(QObject *parent)
    : QObject(parent)
{
}

ZKGameLauncher::Outcome ZKGameLauncher::launch(const QString &gameName, const QString &uid, const QString &subuid,
                                               QStringList arguments)
{
    // The first open window of this game and account without a game server.
    const QList<kw::Game> open = kw::getAlmanacByUidAndSubUid(gameName, uid, subuid);
    // Windows with both gid and sid set are skipped. The first other one decides the outcome: it
    // is brought forward, or, when its process has no window, WindowGone is returned and nothing
    // is started.
    for (const kw::Game &window : open) {
        if (!window.gid.isEmpty() && !window.sid.isEmpty())
            continue;
        if (kw::getWindowHandleByPid(static_cast<unsigned long>(window.pid)) == 0)
            return WindowGone;
        ZKGameWindowMessages::bringForward(window.pid);
        qCInfo(lvUi).noquote() << "game window brought forward:" << gameName << window.pid;
        return BroughtForward;
    }

    // Read before the field is blanked. The field stays in the list as an empty string, so the
    // ones after it keep their places.
    const QString token = arguments.value(GameLaunchMessage::Token);
    if (arguments.size() == GameLaunchMessage::FieldCount)
        arguments[GameLaunchMessage::Token] = QString();
    QProcess *process = start(arguments, token);
    if (!process)
        return NotStarted;

    ZKUIManager *manager = ZKUIManager::instance();
    manager->addProcess(process);
    connect(process, &QProcess::finished, manager, &ZKUIManager::slotRemoveProcess);
    kw::Game entry;
    // The id exists only once the process has started, which start() has waited for.
    entry.pid = int(process->processId());
    entry.id = gameName;
    entry.uid = uid;
    entry.subuid = subuid;
    // gid and sid are left unset: it is such an entry that the search above takes for a window to
    // bring forward.
    kw::writeAlmanac(entry);
    qCInfo(lvUi).noquote() << "game window started:" << gameName << entry.pid;
    emit gameWindowStarted(process->processId());
    return Started;
}

QProcess *ZKGameLauncher::start(const QStringList &arguments, const QString &token)
{
    // No parent: the UI manager's list holds it until it ends.
    auto *process = new QProcess();
    // By its full path beside the client, never through PATH.
    process->setProgram(kw::gameWindowProgram());
    process->setArguments(arguments);
    // Any local user can read a process's arguments, not its environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A process environment set here replaces the inherited one altogether, so the client's own is
    // copied first and the token added to the copy.
    environment.insert(QString::fromLatin1(GameLaunchMessage::TokenVariable), token);
    process->setProcessEnvironment(environment);
    // Nothing is left unread in a pipe: the window writes where the client does.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A read from standard input meets its end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // The XMPP socket and every other descriptor of the client stay here.
    process->setChildProcessModifier([] { lv::closeInheritedDescriptorsOnExec(); });
    process->start(QIODevice::ReadOnly);
    // Blocks the caller until the program runs, has failed to start, or StartWaitMs is over.
    if (!process->waitForStarted(StartWaitMs)) {
        qWarning("The game window %s did not start: %s", qPrintable(process->program()),
                 qPrintable(process->errorString()));
        // After a timeout the program may still be coming up, so it is ended and waited for before
        // its object goes. Nobody else knows the object yet, which is why it is deleted here.
        process->kill();
        process->waitForFinished(StartWaitMs);
        delete process;
        return nullptr;
    }
    return process;
}

ZKGameLauncher::Outcome ZKGameLauncher::launchMainAccount(const ZKAlmanac &game, const QString &uid,
                                                          const QString &token)
{
    if (!isLaunchable(game))
        return NotStarted;
    const QString serverName = QString::fromStdString(ZKPeerDirectory::instance()->getSelfCard().username);
    // The empty subuid stands for the main account in the search for open windows.
    return launch(game.name, uid, QString(), mainAccountArguments(game, uid, token, serverName));
}

QStringList ZKGameLauncher::mainAccountArguments(const ZKAlmanac &game, const QString &uid, const QString &token,
                                                 const QString &serverName)
{
    // The order has to match the GameLaunchMessage places, since launch() finds the token by its
    // index; requestArguments() builds its list in the same order.
    return {game.name, game.client_img, game.serverlist_url, uid, token, QString::fromLatin1(MainAccountKind),
            serverName, QString::fromLatin1(NoDisplayName)};
}

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        // The line and paragraph separators have Unicode categories of their own, so the test for
        // control characters alone would let them pass. An empty text gives false.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

// The request decides only the account kind, the subuid, the display name and, within limits, the
// page. Game name, picture, uid and token are the caller's own values, whatever the fields say.
// Any other mismatch than the page's gives nullopt.
std::optional<QStringList> ZKGameLauncher::requestArguments(const QStringList &fields, const ZKAlmanac &game,
                                                            const QString &uid, const QString &token)
{
    // The count is checked first, because the at() calls below need all places to exist.
    if (fields.size() != GameLaunchMessage::FieldCount || !isLaunchable(game) || uid.isEmpty())
        return std::nullopt;
    // Only for the account logged in here.
    if (fields.at(GameLaunchMessage::Uid) != uid)
        return std::nullopt;
    const QString kind = fields.at(GameLaunchMessage::AccountKind);
    // Nine digits at most, so toInt() cannot overflow: 999999999 is below 2147483647.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,9}$"));
    // Compared as a number, so `-01` is refused just like `-1`.
    if (!number.match(kind).hasMatch() || kind.toInt() == -1)
        return std::nullopt;
    // The alternate uid goes into the game's address: plain ASCII only.
    const QString subuid = fields.at(GameLaunchMessage::SubUid);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.@-]+$"));
    // An empty subuid is refused here, while the display name below may be empty.
    if (subuid.size() > MaxRequestFieldLength || !plain.match(subuid).hasMatch())
        return std::nullopt;
    const QString displayName = fields.at(GameLaunchMessage::DisplayName);
    if (displayName.size() > MaxRequestFieldLength || hasControlCharacters(displayName))
        return std::nullopt;
    // The game's sub-servers page as the window read it from the game page,
    // when it lies on the game's trusted origin; else the games list's own.
    const QString requested = fields.at(GameLaunchMessage::ServerListUrl);
    const QUrl requestedUrl(requested, QUrl::StrictMode);
    const bool trusted = !hasControlCharacters(requested) && requestedUrl.isValid()
        && lv::isTrustedOrigin(requestedUrl, QUrl(game.serverlist_url));
    // A page that fails the test does not refuse the request; the window then opens with the page
    // from the games list.
    const QString page = trusted ? requested : game.serverlist_url;
    return QStringList {game.name, game.client_img, page, uid, token, kind, subuid, displayName};
}

bool ZKGameLauncher::isLaunchable(const ZKAlmanac &game)
{
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl url(game.serverlist_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A web address with a host and a game name are both needed: an ftp address, or `http:` with
    // nothing behind it, is refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !game.name.isEmpty();
}

bool ZKGameLauncher::isOurGameWindow(qint64 pid)
{
    // The system may give the number of an ended process to another program, so being in the
    // manager's list is not enough: the process must also run the game window program now.
    return pid > 0 && ZKUIManager::instance()->gameWindowPids().contains(pid)
        && lv::processRunsProgram(pid, kw::gameWindowProgram());
}
