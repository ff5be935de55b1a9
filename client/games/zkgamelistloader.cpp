#include "zkgamelistloader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QVariant>

#include "lvalmanaclibrary.h"
#include "qjson.h"

namespace {

QString g_libraryFolder;

QJsonValue parseJson(const QString &answer)
{
    // The library hands back UTF-16: its UTF-8 form keeps Chinese names.
    // Read as JSON values, converted field by field: a list of thousands of
    // games never becomes a tree of variants.
    return QJson::parseValue(answer.toUtf8());
}

} // namespace

QList<ZKAlmanac> ZKGameListLoader::parseGames(const QString &answer)
{
    QList<ZKAlmanac> games;
    const QJsonArray apps = parseJson(answer).toObject().value(QStringLiteral("content")).toObject()
                                .value(QStringLiteral("app")).toArray();
    for (const QJsonValue element : apps) {
        const QJsonObject app = element.toObject();
        auto field = [&app](const char *name) { return app.value(QLatin1String(name)).toVariant(); };
        ZKAlmanac game;
        game.name = jsonText(field("name"));
        game.app_img = jsonText(field("app_img"));
        game.id = jsonText(field("id"));
        game.client_img = jsonText(field("client_img"));
        game.serverlist_url = jsonText(field("serverlist_url"));
        game.ico = jsonText(field("ico"));
        game.recommend = jsonTruth(field("recommend"));
        game.played = jsonTruth(field("played"));
        // Listed as the service sends it; an address the game window cannot
        // open is refused when the game is launched.
        games.append(game);
    }
    return games;
}

QString ZKGameListLoader::parseRecentGid(const QString &answer)
{
    const QJsonArray content = parseJson(answer).toObject().value(QStringLiteral("content")).toArray();
    if (content.isEmpty())
        return QString();
    return jsonText(content.first().toObject().value(QStringLiteral("gid")).toVariant());
}

void ZKGameListLoader::setLibraryFolderForTesting(const QString &folder)
{
    g_libraryFolder = folder;
}

// Lives on the almanac thread; its signal is the only way back, so a loader
// deleted meanwhile simply hears nothing.
class ZKAlmanacWorker : public QObject
{
    Q_OBJECT

signals:
    void answered(QList<ZKAlmanac> games, QString recentGid);
};

ZKGameListLoader::ZKGameListLoader(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread())
    , m_worker(new ZKAlmanacWorker())
{
    qRegisterMetaType<QList<ZKAlmanac>>();
    m_thread->setObjectName(QStringLiteral("almanac"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(static_cast<ZKAlmanacWorker *>(m_worker), &ZKAlmanacWorker::answered, this,
            [this](QList<ZKAlmanac> games, QString recentGid) {
                m_loading = false;
                emit gamesLoaded(games, recentGid);
                if (m_waiting && !m_loading) {
                    const Request next = *m_waiting;
                    m_waiting.reset();
                    start(next);
                }
            }, Qt::QueuedConnection);
    m_thread->start();
}

ZKGameListLoader::~ZKGameListLoader()
{
    // The thread ends after the call under way and then frees itself.
    m_thread->quit();
}

bool ZKGameListLoader::load(const QString &uid, const QString &token, bool withRecent)
{
    const Request request {uid, token, withRecent};
    if (m_loading) {
        m_waiting = request;
        return false;
    }
    start(request);
    return true;
}

void ZKGameListLoader::start(const Request &request)
{
    m_loading = true;
    const QString folder = g_libraryFolder;
    auto *worker = static_cast<ZKAlmanacWorker *>(m_worker);
    QMetaObject::invokeMethod(worker, [worker, request, folder] {
        const QStringList args {request.uid, request.token};
        const QList<ZKAlmanac> games =
            parseGames(LvAlmanacLibrary::callShared(folder, "GetAlmanac", args).value_or(QString()));
        QString recent;
        if (request.withRecent && !games.isEmpty())
            recent = parseRecentGid(LvAlmanacLibrary::callShared(folder, "GetRecentGame", args).value_or(QString()));
        emit worker->answered(games, recent);
    }, Qt::QueuedConnection);
}

#include "zkgamelistloader.moc"
