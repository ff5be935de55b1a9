/*
 * Sets up and feeds the two local servers an updater talks to in a test. start() has to succeed
 * first, because it makes the key pairs, writes the public halves to files and starts the servers
 * whose addresses writePlatformIni() records. The publish and set calls then decide what an update
 * check finds. waitForMarker() closes the loop by reading what a stubPackage() script wrote when
 * it ran.
 */
#include "updatesite.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QTest>

#include "lvconfig.h"
#include "lvsignature.h"

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    // Until commit() the data sits in a temporary file, so a failed open or a short write leaves
    // nothing new at `path`.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

bool UpdateSite::start()
{
    QByteArray pub, strangerPub;
    if (!lv::generatePackageKeyPair(&m_private, &pub) || !lv::generatePackageKeyPair(&m_strangerPrivate, &strangerPub))
        return false;
    if (!writeFile(publicKeyFile(), pub) || !writeFile(strangerKeyFile(), strangerPub))
        return false;
    return m_http.start() && m_rpc.start();
}

bool UpdateSite::writePlatformIni(const QString &path, const QString &keyFile) const
{
    // QSettings keeps the keys of an existing file, so a public key from an earlier call would
    // survive an empty `keyFile`.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QLatin1String(lv::keys::RpcHost), m_rpc.base());
    ini.setValue(QLatin1String(lv::keys::UpdateHost), m_http.url(QString()));
    if (!keyFile.isEmpty())
        ini.setValue(QLatin1String(lv::keys::SetupPublicKey), keyFile);
    // Writes now, so that status() can still report a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void UpdateSite::publishUpdateIni(const QString &version, const QString &forceUpdate, const QString &downloadUrl)
{
    QByteArray text = "[update]\n";
    // A null string leaves its line out, while an empty one writes "version=" with no value.
    if (!version.isNull())
        text += "version=" + version.toUtf8() + "\n";
    if (!forceUpdate.isNull())
        text += "forceUpdate=" + forceUpdate.toUtf8() + "\n";
    if (!downloadUrl.isNull())
        text += "downloadUrl=" + downloadUrl.toUtf8() + "\n";
    publishUpdateIniText(text);
}

void UpdateSite::publishUpdateIniText(const QByteArray &text)
{
    m_http.putFile(QStringLiteral("update.ini"), text);
}

void UpdateSite::setRpcVersion(const QJsonValue &version, const QJsonValue &forceUpdate, const QJsonValue &downloadUrl)
{
    QJsonObject answer;
    // Undefined leaves the member out; a JSON null is sent as null.
    if (!version.isUndefined())
        answer.insert(QStringLiteral("version"), version);
    if (!forceUpdate.isUndefined())
        answer.insert(QStringLiteral("forceUpdate"), forceUpdate);
    if (!downloadUrl.isUndefined())
        answer.insert(QStringLiteral("downloadUrl"), downloadUrl);
    m_rpc.setData(QStringLiteral("version"), answer);
}

void UpdateSite::setLoginImage(const QJsonValue &url, const QJsonValue &beginTime, const QJsonValue &endTime)
{
    m_rpc.setData(QStringLiteral("login_image"),
                  QJsonObject{{QStringLiteral("url"), url},
                              {QStringLiteral("beginTime"), beginTime},
                              {QStringLiteral("endTime"), endTime}});
}

QString UpdateSite::publishPackage(const QString &name, const QByteArray &package, const QString &signedVersion,
                                   const QByteArray &key)
{
    const QString address = m_http.putFile(QStringLiteral("pkg/") + name, package);
    m_http.putFile(QStringLiteral("pkg/") + name + QStringLiteral(".sig"),
                   lv::signPackage(key, signedVersion, package));
    return address;
}

QByteArray UpdateSite::stubPackage(const QString &marker)
{
    const QByteArray quoted = "'" + marker.toUtf8() + "'";
    // The rename makes the marker appear with its content complete, as waitForMarker() looks for
    // its existence alone. Arguments "a" and "b" give the lines a and b.
    return "#!/bin/sh\n"
           "# Stand-in setup package: records how it was started.\n"
           "printf '%s\\n' \"$@\" > " + quoted + ".tmp && mv " + quoted + ".tmp " + quoted + "\n";
}

QStringList UpdateSite::waitForMarker(const QString &marker, int ms)
{
    QDeadlineTimer deadline(ms);
    // qWait() runs the event loop between looks, so work in this thread goes on.
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QTest::qWait(50);
    QFile f(marker);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Skips the empty piece after the last newline, and with it any empty argument.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
