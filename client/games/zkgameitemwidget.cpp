/*
 * Shows one game as an icon, a name and an optional mark, and starts it on a double click.
 * setData() stores copies of the game, uid and token and draws from them; the double click later
 * launches with whatever these copies hold then. The game's client_img may first be an address:
 * when its download is reported, the local path takes its place and the icon is drawn again.
 */
#include "zkgameitemwidget.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>

#include "ui_zkgameitemwidget.h"
#include "kwwidgethelpers.h"
#include "zkgamelauncher.h"

namespace {
const QString DefaultIcon = QStringLiteral(":/img/game/gameicon-default.png");
}

zkGameItemWidget::zkGameItemWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkGameItemWidget)
{
    ui->setupUi(this);
    ui->lbGameName->setStyleSheet(QStringLiteral("QLabel{border-style:none;color:#333333}"));
    // Game names come from the service: shown as text, never as markup.
    ui->lbGameName->setTextFormat(Qt::PlainText);
}

zkGameItemWidget::~zkGameItemWidget()
{
    delete ui;
}

void zkGameItemWidget::setData(ZKAlmanac game, QString uid, QString token, int iconState)
{
    m_game = game;
    m_uid = uid;
    m_token = token;
    QString icon = DefaultIcon;
    // An address that is not a local file yet falls back to the default icon, whatever iconState
    // says.
    if (iconState != -1 && QFileInfo(m_game.client_img).isFile())
        icon = m_game.client_img;
    showIcon(icon);
    ui->lbGameName->setText(m_game.name);
    // Played wins over recommended when both are set. With neither, the label is cleared, so a
    // widget filled a second time keeps no old mark.
    if (m_game.played)
        showMark(QStringLiteral(":/img/game/played.png"));
    else if (m_game.recommend)
        showMark(QStringLiteral(":/img/game/recommend.png"));
    else
        ui->lbData->clear();
}

void zkGameItemWidget::setToken(QString token)
{
    // Nothing is redrawn: the token matters only at the next double click.
    m_token = token;
}

void zkGameItemWidget::gameData(ZKAlmanac *game, QString *uid, QString *token)
{
    // Each pointer may be null when the caller does not want that value.
    if (game)
        *game = m_game;
    if (uid)
        *uid = m_uid;
    if (token)
        *token = m_token;
}

void zkGameItemWidget::slotUpdateGameIcon(QString src, QString dest)
{
    // Reports about other games' icons are passed over. Once client_img is the local path, a
    // repeated report for the old address no longer matches either.
    if (src != m_game.client_img)
        return;
    m_game.client_img = dest;
    showIcon(dest);
}

void zkGameItemWidget::showIcon(const QString &file)
{
    const QPixmap picture = kw::outsidePicture(file, QSize(IconSize, IconSize), kw::PictureFit::Fill);
    // Stretched to the square whatever its shape; a picture that could not be read empties the
    // label.
    ui->lbPhoto->setPixmap(picture.isNull() ? QPixmap()
                                            : picture.scaled(IconSize, IconSize, Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation));
}

void zkGameItemWidget::showMark(const QString &file)
{
    // The mark's label is smaller than the picture: shown whole, not cut.
    ui->lbData->setPixmap(markPixmap(file, ui->lbData->maximumSize()));
}

QPixmap zkGameItemWidget::markPixmap(const QString &file, const QSize &size)
{
    const QPixmap picture = kw::outsidePicture(file, size);
    // Keeps the proportions: a 40x20 picture for a 20x20 label becomes 20x10.
    return picture.isNull() ? picture : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void zkGameItemWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    ZKGameLauncher::instance()->launchMainAccount(m_game, m_uid, m_token);
    event->accept();
}
