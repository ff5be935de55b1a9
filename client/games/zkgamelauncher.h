#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "zkalmanac.h"

class QProcess;

// The one launch rule of the client's three launchers (a games-list entry,
// the recent game, a game window's launch request): bring forward an open
// window of that game and account in which no game server was entered yet,
// else start a new game window. No widgets; one per process, GUI thread.
class ZKGameLauncher : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        BroughtForward, // "pid:" went to an open window
        Started,        // a new game window runs
        WindowGone,     // the open window ended meanwhile: nothing done
        NotStarted      // the program could not be started
    };

    // Account kind of the logged-in account on the command line.
    static constexpr const char *MainAccountKind = "-1";
    // Argument 8 of a main-account window.
    static constexpr const char *NoDisplayName = "none";
    // How long a start may take before it counts as failed.
    static constexpr int StartWaitMs = 10000;
    // Longest alternate uid and display name a launch request may carry.
    static constexpr int MaxRequestFieldLength = 128;

    static ZKGameLauncher *instance();

    // The rule. `arguments` are the window's eight command-line values with
    // the token as the fifth: it goes into the child's environment, and the
    // fifth argument stays empty.
    Outcome launch(const QString &gameName, const QString &uid, const QString &subuid, QStringList arguments);
    // A games-list game for the logged-in account.
    Outcome launchMainAccount(const ZKAlmanac &game, const QString &uid, const QString &token);

    // The eight values of a main-account window; `serverName` is the client's
    // local server (the own card's user name).
    static QStringList mainAccountArguments(const ZKAlmanac &game, const QString &uid, const QString &token,
                                            const QString &serverName);
    // The eight values for a launch request's `fields`: name, icon, uid and
    // token from `game` and the client's own `uid` and `token`; the address
    // from the request when it lies on the trusted origin of the game's page
    // (its sub-servers page), else the game's own; kind, alternate uid and
    // display name from the request. Nothing when the
    // request does not fit: another uid than the own, a kind that is no
    // number or is the main account's, an empty or odd alternate uid, control
    // characters or over-long values.
    static std::optional<QStringList> requestArguments(const QStringList &fields, const ZKAlmanac &game,
                                                        const QString &uid, const QString &token);
    // Only games whose server-list page is an http or https address are
    // listed and launched.
    static bool isLaunchable(const ZKAlmanac &game);
    // `pid` is a game window this client started and still runs our game
    // program.
    static bool isOurGameWindow(qint64 pid);

signals:
    void gameWindowStarted(qint64 pid);

private:
    explicit ZKGameLauncher(QObject *parent = nullptr);
    QProcess *start(const QStringList &arguments, const QString &token);
};
