#include "zkfirstrunnotice.h"

#include <QGuiApplication>
#include <QScreen>

#include "lvsettingsfile.h"
#include "stpushdata.h"
#include "zkpushmsgtypewidget.h"

namespace ZKFirstRunNotice {

void showOnce(const QString &settingsDir)
{
    lv::SettingsFile file(settingsDir + QStringLiteral("/noticemsgwinlogin.ini"));
    if (file->value(QStringLiteral("PopupGameWinSetting")).toBool())
        return;
    file->setValue(QStringLiteral("PopupGameWinSetting"), true);
    file.save();
    QScreen *screen = QGuiApplication::primaryScreen();
    ZKPushmsgTypeWidget *notice = make(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    notice->show();
    notice->activateWindow();
}

ZKPushmsgTypeWidget *make(const QRect &workArea)
{
    auto *notice = new ZKPushmsgTypeWidget(nullptr);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
    notice->setPopupMode(true);
    STPushData data;
    data.type = QStringLiteral("Lorvanet游戏中心");
    data.DisplayStyle = QStringLiteral("3");
    data.content = QStringLiteral("支持当前游戏窗体全屏化和还原(f11)");
    notice->setPushData(data);
    notice->setGeometry(ZKPushmsgTypeWidget::popupGeometry(workArea));
    notice->setObjectName(QStringLiteral("firstRunNotice"));
    return notice;
}

} // namespace ZKFirstRunNotice
