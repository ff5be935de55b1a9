/*
 * Shows the settings window and saves what the user changes in it. loadSettings fills the pages
 * from the own card; OK and Apply pass through requestApply, which may wait for nickname answers,
 * to finishApply, which applies hot keys and sounds. The profile is then saved at once or after a
 * fresh card has arrived in slotGetVcard. saveSettings sends the card, and slotCardStored files it
 * locally once the server has accepted it. m_waitingApply, m_cardRequest and m_storesAwaited carry
 * the request from one step to the next, so their order of setting and clearing matters.
 */
#include "zksettingframe.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "zkheadphoto.h"
#include "lvautostart.h"
#include "lvconfig.h"
#include "qxtglobalshortcut.h"
#include "zkfriendsdatas.h"
#include "zkhotkeyapply.h"
#include "zkhotkeycapture.h"
#include "zkhotkeyfile.h"
#include "zklastphotofile.h"
#include "zkmessagemanager.h"
#include "zkprofilerules.h"
#include "zkquickreplysetwidget.h"
#include "zkregionlists.h"
#include "zksizeablewidgetfilter.h"
#include "zkuimanager.h"
#include "zkvoicefile.h"
#include "zkxmppthread.h"
#include "ui_zksettingframe.h"

namespace {

// Raw UTF-8, passed through kw::codec before each comparison with a box text. It has to equal the
// first entry of the country table, since fillRegions selects index 0 for it.
const char *const China = "中国";
// Said when the profile is not stored because the server has not given the
// own card it would be built on.
const char *const OwnCardUnknownText = "个人资料尚未取得,没有保存,请稍后再试.";

const QString SelectedMenuStyle =
    QStringLiteral("QPushButton{border:none;border-image:url(:/img/settings/left_select_click.png);}");
const QString UnselectedMenuStyle =
    QStringLiteral("QPushButton{border:none;background-color:transparent;}"
                   "QPushButton:hover{border:none;border-image:url(:/img/settings/left_select_hover.png);}");

const QString NickAvailableStyle =
    QStringLiteral("border-style:none;background-color:transparent;color:#6dbc12");
const QString NickTakenStyle = QStringLiteral("border-style:none;background-color:transparent;color:#ff0000");

const QString SoundOnStyle = QStringLiteral("QToolButton{border-image:url(:/img/settings/icon_setup_sound_open.png);}");
const QString SoundOffStyle = QStringLiteral("QToolButton{border-image:url(:/img/settings/icon_setup_sound_off.png);}");
// Background of a sound row while the mouse is over it.
const QColor SoundRowHover(QStringLiteral("#dff0f9"));

// Folder of the avatars the server's default pictures live in, relative to
// the static-file server.
const QString DefaultAvatarFolder = QStringLiteral("avatar/default/");

// The multi-argument arg() fills all places in one pass, so a "%" in a path is not expanded again.
// With stem ":/img/pub_btn/button_close_" and normal "normal" the resting picture is
// ":/img/pub_btn/button_close_normal.png"; the hover and pressed rules follow the same pattern.
QString imageButtonStyle(const QString &type, const QString &stem, const QString &normal, const QString &hover,
                         const QString &pressed)
{
    return QStringLiteral("%1{border:none;border-image:url(%2%3.png);}"
                          "%1:hover{border:none;border-image:url(%2%4.png);}"
                          "%1:pressed{border:none;border-image:url(%2%5.png);}")
        .arg(type, stem, normal, hover, pressed);
}

// A static inside the function gives every settings frame the same hook. While it is empty,
// showMessage opens a real message box.
std::function<void(const QString &, const QString &)> &messageBoxHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

// Two spellings count as one account when they lead to the same folder name, so the login record
// is matched by the same rule that names the account's folder.
bool sameAccount(const QString &a, const QString &b)
{
    return kw::accountFolderName(a) == kw::accountFolderName(b);
}

// Both ends are included: numbers(1, 3) gives "1", "2", "3". A last below first gives an empty
// list.
QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

ZKSettingFrame::ZKSettingFrame(QWidget *parent)
    : KWWidget(parent)
    , m_ui(new Ui::ZKSettingFrame)
{
    m_ui->setupUi(this);

    connectXmpp();
    // Emitted on the XMPP thread; runs here queued.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this, &ZKSettingFrame::slotGetVcard);
    setStyles();
    setWindowFlags(Qt::FramelessWindowHint);

    m_sizeableFilter = new ZKSizeableWidgetFilter(this);
    installEventFilter(m_sizeableFilter);
    ZKSizeableWidgetFilter::setWidgetBorder(this);
    m_sizeableFilter->setNinePara(35, 3, 3, 3, QStringLiteral(":/img/settings/setting_background.png"));

    connect(m_ui->close, &QToolButton::clicked, this, &ZKSettingFrame::on_pbCancel_clicked);
    connect(m_ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);

    // eventFilter tells these widgets apart by pointer, so a widget added there must be added here
    // as well. The casts give the braced list a single element type, which the loop needs to
    // compile.
    for (QWidget *watched : {static_cast<QWidget *>(m_ui->leExtractMsg), static_cast<QWidget *>(m_ui->leScreenShot),
                             static_cast<QWidget *>(m_ui->leHideAll), m_ui->widgetMsg, m_ui->widgetSys,
                             static_cast<QWidget *>(m_ui->tbMail), static_cast<QWidget *>(m_ui->tbMobile),
                             static_cast<QWidget *>(m_ui->teMood)})
        watched->installEventFilter(this);

    m_ui->leNick->setTextMargins(5, 0, 0, 0);
    setWindowTitle(kw::codec("我的设置"));
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    m_ui->lbAccount->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // 2 to 10 characters (with the form's limit), no leading "@", no blank
    // after the first character.
    m_ui->leNick->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[^@][^ ]{1,10}")), this));
    m_ui->tablePhoto->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_photoChoice = QStringLiteral("null");
    // Starts with the texts of the form, in the order extract, screenshot, hide. setShortcuts and
    // applyHotkeys index the list by that order, so the entries must not be rearranged.
    m_appliedHotkeys = {m_ui->leExtractMsg->text(), m_ui->leScreenShot->text(), m_ui->leHideAll->text()};
    m_nickWait = new QTimer(this);
    // Limits how long an Apply waits for nickname answers. requestApply starts the timer, and
    // slotNickCheckWaitOver goes on without the answer if it fires.
    m_nickWait->setSingleShot(true);
    m_nickWait->setInterval(NickCheckWaitMs);
    connect(m_nickWait, &QTimer::timeout, this, &ZKSettingFrame::slotNickCheckWaitOver);
    // Only the service staff keep quick replies.
    m_ui->widget_13->setVisible(zkFriendsDatas::datasInstance()->isCustomerLogined());

    // A box the user picks from counts as changed; so do the boxes its
    // choice refills.
    const QList<QList<QComboBox *>> chains = {{m_ui->cbAge},
                                               {m_ui->cbBirth_Month, m_ui->cbBirth_Day},
                                               {m_ui->cbBirth_Day},
                                               {m_ui->cbCountry, m_ui->cbProvince, m_ui->cbCity},
                                               {m_ui->cbProvince, m_ui->cbCity},
                                               {m_ui->cbCity}};
    for (const QList<QComboBox *> &chain : chains) {
        // activated comes only from a choice of the user, not from setCurrentIndex, so filling the
        // page marks nothing as changed. The lambda copies its chain because the list of chains is
        // gone when the constructor returns. Picking a country, for example, puts the country,
        // province and city boxes into m_touched.
        connect(chain.first(), &QComboBox::activated, this, [this, chain] {
            for (QComboBox *box : chain)
                m_touched.insert(box);
        });
    }
}

ZKSettingFrame::~ZKSettingFrame() = default;

void ZKSettingFrame::setStyles()
{
    m_ui->pbHotkeySet->setIcon(QIcon(QStringLiteral(":/img/settings/ico_menu_hotkey.png")));
    m_ui->pbVoiceInfo->setIcon(QIcon(QStringLiteral(":/img/settings/ico_menu_sound.png")));
    m_ui->pbMyInfo->setIcon(QIcon(QStringLiteral(":/img/main/ico_menu_info.png")));
    m_ui->pbSysSet->setIcon(QIcon(QStringLiteral(":/img/main/ico_menu_setup.png")));
    m_ui->pbMyInfo->setStyleSheet(SelectedMenuStyle);
    for (QPushButton *b : {m_ui->pbChangePhoto, m_ui->pbSysSet, m_ui->pbHotkeySet, m_ui->pbVoiceInfo})
        b->setStyleSheet(UnselectedMenuStyle);

    m_ui->leNick->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;border-image:url(:/img/settings/myinfo_nick_default.png)}"));
    m_ui->teMood->setStyleSheet(
        QStringLiteral("QPlainTextEdit{border:none;border-image:url(:/img/settings/myinfo_mood_default.png);}"));
    m_ui->close->setStyleSheet(imageButtonStyle(QStringLiteral("QToolButton"), QStringLiteral(":/img/pub_btn/button_close_"),
                                               QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("active")));
    m_ui->minimize->setStyleSheet(imageButtonStyle(QStringLiteral("QToolButton"), QStringLiteral(":/img/pub_btn/button_min_"),
                                                  QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("active")));
    const QString bottom = imageButtonStyle(QStringLiteral("QPushButton"), QStringLiteral(":/img/pub_btn/button_bottom_"),
                                            QStringLiteral("default"), QStringLiteral("hover"), QStringLiteral("click"));
    for (QPushButton *b : {m_ui->pbOk, m_ui->pbCancel, m_ui->pbApply})
        b->setStyleSheet(bottom);
    m_ui->tablePhoto->setStyleSheet(QStringLiteral("QTableWidget{border-style:none;background-color:transparent;}"));
    m_ui->tbMsgVoice->setStyleSheet(SoundOnStyle);
    m_ui->tbSysVoice->setStyleSheet(SoundOnStyle);
    kw::setWidgetPalette(m_ui->widgetKeybg, QStringLiteral(":/img/settings/label_setup_key_bg.png"));
    kw::setWidgetPalette(m_ui->widgetSoundBg, QStringLiteral(":/img/settings/label_setup_sound_bg.png"));
    m_ui->tbMail->setStyleSheet(imageButtonStyle(QStringLiteral("QToolButton"),
                                                QStringLiteral(":/img/settings/button_setup_mailedit_"),
                                                QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("active")));
    m_ui->tbMobile->setStyleSheet(imageButtonStyle(QStringLiteral("QToolButton"),
                                                  QStringLiteral(":/img/settings/button_setup_phoneedit_"),
                                                  QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("active")));
    // A sheet with rules cannot also hold bare declarations: the form's colour
    // and margin go into a rule of their own beside the indicator pictures.
    const QString indicators = QStringLiteral(
        "QCheckBox::indicator:unchecked{image:url(:img/login/checkbox-not-default.png);}"
        "QCheckBox::indicator:unchecked:hover{image:url(:img/login/checkbox-not-hover.png);}"
        "QCheckBox::indicator:checked{image:url(:img/login/checkbox-select-default.png);}"
        "QCheckBox::indicator:checked:hover{image:url(:img/login/checkbox-select-hover.png);}");
    // Reads the sheet that it then replaces. Run a second time, it would wrap the finished rules
    // in another QCheckBox rule, so setStyles is meant for one call, after setupUi.
    for (QCheckBox *c : {m_ui->ckbAuto, m_ui->ckbRunOpen, m_ui->ckbOpenNearGame})
        c->setStyleSheet(QStringLiteral("QCheckBox{%1}").arg(c->styleSheet()) + indicators);
    for (QComboBox *c : {m_ui->cbSex, m_ui->cbAge, m_ui->cbBirth_Month, m_ui->cbBirth_Day, m_ui->cbCountry, m_ui->cbProvince,
                         m_ui->cbCity}) {
        c->setStyleSheet(comboxStyle);
        c->view()->setStyleSheet(scrollBarVerStyleForComboBox);
    }
}

// Centres the dialog over this window, not over the screen: an 800 wide window and a 400 wide
// dialog give x = 200, which is then mapped to screen coordinates. exec returns only after the
// dialog has closed.
void ZKSettingFrame::execCentred(QDialog *dialog)
{
    const QPoint corner((width() - dialog->width()) / 2, (height() - dialog->height()) / 2);
    dialog->move(mapToGlobal(corner));
    dialog->exec();
}

// Keeps the path twice: m_photoPath follows the user's choice, while m_openedPhotoPath stays as
// the state Cancel goes back to. The token is kept for the web pages that openTokenPage opens.
void ZKSettingFrame::setPhotoAndToken(QString photoPath, QString token)
{
    m_photoPath = photoPath;
    m_openedPhotoPath = photoPath;
    m_ui->lbPhoto->setPixmap(ZKHeadPhoto::load(photoPath));
    m_token = token;
}

// Shows the large local picture of the own card's avatar. Only the label changes; the chosen path
// in m_photoPath stays as it is.
void ZKSettingFrame::updateHeadImg()
{
    QString small;
    QString large;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    datas->localHpPath(QString::fromStdString(datas->getSelfCard().avatar), small, large);
    m_ui->lbPhoto->setPixmap(ZKHeadPhoto::load(large));
}

// The loop restyles all five buttons, so the one selected before loses its mark without having to
// be remembered. A new page button has to join this list.
void ZKSettingFrame::selectPage(int index, QPushButton *selected)
{
    m_ui->stackedWidget->setCurrentIndex(index);
    for (QPushButton *b : {m_ui->pbChangePhoto, m_ui->pbMyInfo, m_ui->pbSysSet, m_ui->pbHotkeySet, m_ui->pbVoiceInfo})
        b->setStyleSheet(b == selected ? SelectedMenuStyle : UnselectedMenuStyle);
}

void ZKSettingFrame::on_pbChangePhoto_clicked()
{
    selectPage(PhotoPage, m_ui->pbChangePhoto);
    buildPhotoTable();
}

void ZKSettingFrame::on_pbMyInfo_clicked()
{
    selectPage(MyInfoPage, m_ui->pbMyInfo);
}

void ZKSettingFrame::on_pbSysSet_clicked()
{
    selectPage(SystemPage, m_ui->pbSysSet);
}

void ZKSettingFrame::on_pbHotkeySet_clicked()
{
    selectPage(HotkeyPage, m_ui->pbHotkeySet);
}

void ZKSettingFrame::on_pbVoiceInfo_clicked()
{
    selectPage(SoundPage, m_ui->pbVoiceInfo);
}

// Called from the constructor, from loadSettings and before each check or save.
// Qt::UniqueConnection makes the repeated calls add nothing; without it one nickname answer would
// run slotCheckNickname several times and count m_nickChecks down too far.
void ZKSettingFrame::connectXmpp()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    connect(xmpp, &ZKXmppThread::signalNicknameStatus, this, &ZKSettingFrame::slotCheckNickname, Qt::UniqueConnection);
    // Queued even from this thread: the answer may come before storeCard
    // has returned its number.
    connect(xmpp, &ZKXmppThread::signalCardStored, this, &ZKSettingFrame::slotCardStored,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Fills every box from the own card and forgets earlier user changes. Besides being called from
// outside, it runs again from slotGetVcard when the page was first filled before the server had
// given the card.
void ZKSettingFrame::loadSettings()
{
    const zkVCard card = zkFriendsDatas::datasInstance()->getSelfCard();
    m_pageFromUnknownCard = !zkFriendsDatas::datasInstance()->selfCardKnown();
    connectXmpp();
    m_touched.clear();
    on_pbMyInfo_clicked();

    m_ui->lbAccount->setText(QString::fromStdString(card.username) + QStringLiteral(" (")
                            + QString::fromStdString(card.uid) + QLatin1Char(')'));
    m_ui->leNick->setText(QString::fromStdString(card.nick_name));
    // requestApply compares the field with this text, so a nickname the user leaves alone causes
    // no check.
    m_checkedNick = m_ui->leNick->text();
    // A verdict of an earlier opening must not block Apply while unseen.
    m_ui->tbNick->hide();
    m_ui->tbNick->setText(QString());
    m_ui->tbNick->setIcon(QIcon());
    m_ui->teMood->setPlainText(QString::fromStdString(card.signature));

    m_ui->cbAge->clear();
    m_ui->cbAge->addItems(numbers(ZKProfileRules::FirstAge, ZKProfileRules::LastAge));
    // The day list always follows the month shown, also when the month does
    // not change.
    fillDays(m_ui->cbBirth_Month->currentText());
    // Only "2" selects the second entry; any other value, an empty one included, shows the first.
    // fillCardFromPage goes the other way with index + 1, so index 1 is saved as "2" and index 0
    // as "1".
    m_ui->cbSex->setCurrentIndex(card.sex == "2" ? 1 : 0);

    const kw::Birth birth = ZKProfileRules::birthOfCard(card.birthday);
    // A year of -1 means the card gives no usable birthday; the boxes then keep what they show,
    // and as they are not in m_touched, savedBirthday can tell that nobody chose those values.
    if (birth.year != -1) {
        const kw::Birth today = kw::dateToBirth(QDateTime::currentMSecsSinceEpoch() / 1000);
        m_ui->cbAge->setCurrentIndex(ZKProfileRules::ageIndex(birth, today));
        // The month goes before the day: a change of month refills the day list and puts it back
        // to its first entry, which would undo a day set earlier. March 15 becomes month index 2
        // and day index 14.
        m_ui->cbBirth_Month->setCurrentIndex(birth.month - 1);
        m_ui->cbBirth_Day->setCurrentIndex(birth.day - 1);
        m_ui->lbXing->setText(kw::GetConstellation(uint(birth.month), uint(birth.day)));
    }

    const QString mail = ZKProfileRules::maskedMail(QString::fromStdString(card.authemail));
    m_ui->lbMail->setText(mail);
    // A card without a mail address leaves an empty text, and the label is hidden instead of
    // standing blank. The mobile number below is treated alike.
    m_ui->lbMail->setVisible(!mail.isEmpty());
    const QString mobile = ZKProfileRules::maskedMobile(QString::fromStdString(card.authphone));
    m_ui->lbMobile->setText(mobile);
    m_ui->lbMobile->setVisible(!mobile.isEmpty());

    QString user;
    QString password;
    int remember = 0;
    int autoLogin = 0;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QString account = ownAccount(card);
    // The record is the last login's: another account's choice is not this one's.
    const bool ownRecord = mm->loadLoginInfo(user, password, remember, autoLogin) && sameAccount(user, account);
    m_ui->ckbAuto->setCheckState(ownRecord && autoLogin != 0 ? Qt::Checked : Qt::Unchecked);
    // Read from the autostart entry itself, so the box shows what is in force and not what was
    // last chosen here.
    m_ui->ckbRunOpen->setCheckState(lv::hasAutostartEntry() ? Qt::Checked : Qt::Unchecked);
    // The flag is kept under the account name with ReplaceAt applied. saveStartOptions writes it
    // under the same name; changing one side alone would lose the setting.
    const bool nearGame = mm->isOpenNearGame(kw::replaceStr(account, ReplaceAt));
    m_ui->ckbOpenNearGame->setCheckState(nearGame ? Qt::Checked : Qt::Unchecked);

    fillRegions(QString::fromStdString(card.country), QString::fromStdString(card.province),
                QString::fromStdString(card.city));
    updateHeadImg();
}

// Refilling drops the chosen day: the box falls back to "1", its first entry. Both steps also run
// on_cbBirth_Day_currentIndexChanged, so the sign is worked out again along the way.
void ZKSettingFrame::fillDays(const QString &monthText)
{
    m_ui->cbBirth_Day->clear();
    m_ui->cbBirth_Day->addItems(numbers(1, ZKProfileRules::daysInMonth(monthText)));
}

// Works from the shown texts. While the day list is being refilled its text is empty, toUInt gives
// 0, and GetConstellation is asked with day 0 until the new entries are in.
void ZKSettingFrame::showSign()
{
    m_ui->lbXing->setText(
        kw::GetConstellation(m_ui->cbBirth_Month->currentText().toUInt(), m_ui->cbBirth_Day->currentText().toUInt()));
}

// Finds the month by the index passed in. The days must be refilled first, so that the sign is
// taken from a day the new month has.
void ZKSettingFrame::on_cbBirth_Month_currentIndexChanged(int index)
{
    fillDays(m_ui->cbBirth_Month->itemText(index));
    showSign();
}

void ZKSettingFrame::on_cbBirth_Day_currentIndexChanged(int)
{
    showSign();
}

// Fills the three boxes from the card's texts. Clearing and filling a box also runs its
// currentIndexChanged slot, which refills the boxes depending on it, so the selections are made
// from the top down: country, province, city.
void ZKSettingFrame::fillRegions(const QString &country, const QString &province, const QString &city)
{
    ZKRegionLists::fillProvinceCityMap(m_provinceCityMap);
    const QStringList countries = ZKRegionLists::countries();
    m_ui->cbCountry->clear();
    m_ui->cbCountry->addItems(countries);
    if (country == kw::codec(China)) {
        fillProvinces();
        m_ui->cbProvince->show();
        m_ui->cbCity->show();
        m_ui->cbCountry->setCurrentIndex(0);
        m_ui->cbProvince->setCurrentIndex(
            ZKRegionLists::entryIndex(ZKRegionLists::provinces(m_provinceCityMap), province, 0));
        // Takes the province the box shows, not the card's. If the card names an unlisted
        // province, the first one is shown and its cities are listed, so the city is looked up in
        // the list really on display.
        const QString chosen = m_ui->cbProvince->currentText();
        // Needed even though the province slot fills the cities too: that slot does not run when
        // the selected index stays the same.
        fillCities(chosen);
        m_ui->cbCity->setCurrentIndex(
            ZKRegionLists::entryIndex(ZKRegionLists::cities(m_provinceCityMap, chosen), city, 0));
    } else {
        m_ui->cbProvince->hide();
        m_ui->cbCity->hide();
        // Without a known country the box shows the second entry, not China.
        m_ui->cbCountry->setCurrentIndex(ZKRegionLists::entryIndex(countries, country, 1));
    }
}

void ZKSettingFrame::fillProvinces()
{
    m_ui->cbProvince->clear();
    m_ui->cbProvince->addItems(ZKRegionLists::provinces(m_provinceCityMap));
}

void ZKSettingFrame::fillCities(const QString &province)
{
    m_ui->cbCity->clear();
    m_ui->cbCity->addItems(ZKRegionLists::cities(m_provinceCityMap, province));
}

// Reacts to the user's choice and to the refilling in fillRegions. During a clear the index is -1
// and the text empty, which takes the first branch and hides both boxes. For China the lists start
// again at the first province.
void ZKSettingFrame::on_cbCountry_currentIndexChanged(int index)
{
    if (m_ui->cbCountry->itemText(index) != kw::codec(China)) {
        m_ui->cbProvince->hide();
        m_ui->cbCity->hide();
        return;
    }
    m_ui->cbProvince->show();
    m_ui->cbCity->show();
    fillProvinces();
    if (m_ui->cbProvince->count() > 0)
        fillCities(m_ui->cbProvince->itemText(0));
}

// An index of -1, as during a clear, gives an empty text; that is no key of the map, so the city
// box is left empty.
void ZKSettingFrame::on_cbProvince_currentIndexChanged(int index)
{
    fillCities(m_ui->cbProvince->itemText(index));
}

void ZKSettingFrame::on_teMood_textChanged()
{
    QString text = m_ui->teMood->toPlainText();
    // Handed to cutSignature together with the text, since removing characters can shift the place
    // where the user was typing. Both are changed in place, and the return value tells whether
    // anything was cut.
    int cursor = m_ui->teMood->textCursor().position();
    if (!ZKProfileRules::cutSignature(text, cursor))
        return;
    // Putting the text back runs this handler once more, which then finds
    // nothing to cut.
    m_ui->teMood->setPlainText(text);
    // setPlainText puts the cursor at the start of the text. Without these steps a user typing at
    // the limit would go on writing in front of the signature.
    QTextCursor moved = m_ui->teMood->textCursor();
    moved.setPosition(cursor);
    m_ui->teMood->setTextCursor(moved);
}

// More than display: finishApply reads the text set here to decide whether a save is refused. The
// wording for a taken nickname must therefore stay the same in both methods.
void ZKSettingFrame::showNickState(bool available)
{
    m_ui->tbNick->setIcon(QIcon(available ? QStringLiteral(":/img/add/add_friend_confirm.png")
                                         : QStringLiteral(":/img/add/add_friend_reject.png")));
    m_ui->tbNick->setText(available ? kw::codec("昵称可用") : kw::codec("昵称被占用"));
    m_ui->tbNick->setStyleSheet(available ? NickAvailableStyle : NickTakenStyle);
    m_ui->tbNick->show();
}

// Runs when the field is finished and also straight from requestApply. It notes the text as
// checked and asks the server, except for the user's present nickname, which is shown as available
// without a question.
void ZKSettingFrame::on_leNick_editingFinished()
{
    m_checkedNick = m_ui->leNick->text();
    const std::string nick = m_checkedNick.toStdString();
    if (nick == zkFriendsDatas::datasInstance()->getSelfCard().nick_name) {
        showNickState(true);
        return;
    }
    connectXmpp();
    // Counts the answers still to come; slotCheckNickname takes one off for each. An Apply is held
    // back as long as this is above zero.
    ++m_nickChecks;
    ZKXmppThread::xmppInstance()->checkNickname(nick);
}

// Shows each answer as it comes, and with the last one lets a waiting Apply go on. After two
// checks the count is 2: the first answer leaves 1 and the save keeps waiting, the second leaves 0
// and finishApply runs with that verdict.
void ZKSettingFrame::slotCheckNickname(std::string status)
{
    showNickState(status != "error");
    // Answers come in the order of the checks: the last one is the verdict
    // on the nickname checked last.
    if (m_nickChecks > 0)
        --m_nickChecks;
    if (m_nickChecks == 0 && m_waitingApply != WaitNone) {
        // The wait is cleared before finishApply, which may open a message box. Its event loop can
        // deliver further answers, and a wait still set would then start the same Apply a second
        // time.
        const bool closeAfter = m_waitingApply == WaitOk;
        m_waitingApply = WaitNone;
        m_nickWait->stop();
        finishApply(closeAfter);
    }
}

// Runs when a waiting OK or Apply has not been released in time. Zeroing the count also keeps the
// next Apply from waiting for the same lost answers; if one arrives late after all, the check for
// a positive count in slotCheckNickname stops it from going below zero.
void ZKSettingFrame::slotNickCheckWaitOver()
{
    // No answer is coming; the indicator decides as it stands.
    m_nickChecks = 0;
    if (m_waitingApply == WaitNone)
        return;
    const bool closeAfter = m_waitingApply == WaitOk;
    m_waitingApply = WaitNone;
    finishApply(closeAfter);
}

void ZKSettingFrame::setNickCheckWaitForTesting(int ms)
{
    m_nickWait->setInterval(ms);
}

// Builds the address from the page, the own uid and the token given to setPhotoAndToken, which
// therefore has to be called before any of the links is used.
void ZKSettingFrame::openTokenPage(const QString &page)
{
    const std::string uid = zkFriendsDatas::datasInstance()->getSelfCard().uid;
    kw::openUrl(kw::tokenPageAddress(page, QString::fromStdString(uid), m_token));
}

void ZKSettingFrame::on_tbMail_clicked()
{
    openTokenPage(kw::URL_SAFE_CENTER);
}

void ZKSettingFrame::on_tbMobile_clicked()
{
    openTokenPage(kw::URL_SAFE_CENTER);
}

// Runs on every visit to the photo page and fills the grid anew. The cells hold the default
// pictures followed by one more for the custom avatar, so PhotoRows times PhotoColumns must be at
// least DefaultPhotoCount + 1.
void ZKSettingFrame::buildPhotoTable()
{
    QTableWidget *table = m_ui->tablePhoto;
    table->horizontalHeader()->hide();
    table->setMinimumWidth(PhotoColumns * PhotoCellSize);
    table->setMinimumHeight(PhotoRows * PhotoCellSize);
    table->setRowCount(PhotoRows);
    table->setColumnCount(PhotoColumns);
    for (int row = 0; row < PhotoRows; ++row)
        table->setRowHeight(row, PhotoCellSize);
    for (int column = 0; column < PhotoColumns; ++column)
        table->setColumnWidth(column, PhotoCellSize);
    for (int n = 1; n <= ZKProfileRules::DefaultPhotoCount + 1; ++n) {
        auto *label = new QLabel(this);
        label->setStyleSheet(QStringLiteral("margin:8px;"));
        label->setCursor(Qt::PointingHandCursor);
        label->setPixmap(QPixmap(ZKProfileRules::photoTablePicture(n)));
        // The table deletes the label the cell held before.
        table->setCellWidget((n - 1) / PhotoColumns, (n - 1) % PhotoColumns, label);
    }
}

void ZKSettingFrame::on_tablePhoto_cellClicked(int row, int column)
{
    // Cells after the last picture hold no widget, so the cast gives null and the click does
    // nothing.
    auto *label = qobject_cast<QLabel *>(m_ui->tablePhoto->cellWidget(row, column));
    if (!label)
        return;
    m_ui->lbPhoto->setPixmap(label->pixmap());
    // Reverses the placing in buildPhotoTable, where numbers start at 1. With five columns, number
    // 7 sits in row 1, column 1, and 1 * 5 + 1 + 1 gives 7 again.
    const int n = row * m_ui->tablePhoto->columnCount() + column + 1;
    if (n >= 1 && n <= ZKProfileRules::DefaultPhotoCount) {
        m_photoPath = ZKProfileRules::photoTablePicture(n);
        m_photoChoice = QStringLiteral("default");
    } else {
        // The cell after the default pictures opens the web page for custom avatars. m_photoPath
        // keeps its earlier value; the choice "custom" makes finishApply fetch the card before
        // saving.
        openTokenPage(kw::URL_CustomAvatar);
        m_photoChoice = QStringLiteral("custom");
    }
    ZKLastPhotoFile::setPhoto(QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username),
                              m_photoPath);
}

// Also serves the window's close button. It drops a waiting Apply, goes back to the photo the
// window was opened with and asks for the own card; slotGetVcard finishes the work after the
// window has closed.
void ZKSettingFrame::on_pbCancel_clicked()
{
    // Otherwise a nickname answer arriving later would save the edits just cancelled. m_nickChecks
    // is left alone, because the answers still on their way have to be counted off.
    m_waitingApply = WaitNone;
    m_nickWait->stop();
    m_ui->lbPhoto->setPixmap(ZKHeadPhoto::load(m_openedPhotoPath));
    // A photo chosen and then cancelled must not be stored by a later Apply.
    m_photoPath = m_openedPhotoPath;
    m_photoChoice = QStringLiteral("null");
    // Set before the fetch, so that slotGetVcard finds it when the card arrives. It also replaces
    // an "apply" still waiting for its card, which is then not saved.
    m_cardRequest = QStringLiteral("cancel");
    // The custom-avatar page may have changed the head photo meanwhile.
    const zkVCard own = zkFriendsDatas::datasInstance()->getSelfCard();
    ZKXmppThread::xmppInstance()->fetchCard(ownAccount(own).toStdString());
    close();
}

void ZKSettingFrame::on_pbOk_clicked()
{
    requestApply(true);
}

void ZKSettingFrame::on_pbApply_clicked()
{
    requestApply(false);
}

// Common start of OK and Apply. With no nickname answer outstanding it goes straight to
// finishApply; otherwise it records the kind of request in m_waitingApply and returns, and either
// slotCheckNickname or slotNickCheckWaitOver carries on.
void ZKSettingFrame::requestApply(bool closeAfter)
{
    // Offline no nickname can be checked: nothing waits for one.
    if (!ZKXmppThread::xmppInstance()->isOnline()) {
        finishApply(closeAfter);
        return;
    }
    // A nickname typed without finishing the field is checked now: the
    // buttons take no focus, so the field never reports it by itself.
    if (m_ui->leNick->text() != m_checkedNick && m_ui->leNick->hasAcceptableInput())
        on_leNick_editingFinished();
    if (m_nickChecks > 0) {
        // OK wins over Apply pressed meanwhile.
        if (m_waitingApply != WaitOk)
            m_waitingApply = closeAfter ? WaitOk : WaitApply;
        // A timer already running is not restarted, so pressing the buttons again does not prolong
        // the wait counted from the first press.
        if (!m_nickWait->isActive())
            m_nickWait->start();
        return;
    }
    finishApply(closeAfter);
}

// Does the saving once the nickname question is settled. Hot keys, sounds and start options are
// kept locally; the profile goes to the server, either at once for a chosen default picture or
// after the current card has been fetched.
void ZKSettingFrame::finishApply(bool closeAfter)
{
    // Refuses before anything is applied or written, and leaves the window open. The text was put
    // there by showNickState.
    if (m_ui->tbNick->text() == kw::codec("昵称被占用")) {
        showMessage(kw::codec("昵称被占用"));
        return;
    }
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const zkVCard own = datas->getSelfCard();
    const QString account = ownAccount(own);
    // A refused hot key does not stop the rest from being saved. The result is used only at the
    // end, where it keeps the window open after OK.
    const bool hotkeysApplied = applyHotkeys(account);
    ZKVoiceFile(account).save(m_msgVoice, m_sysVoice);

    // The card needs the server, and a card the server has given: the
    // options kept here are saved all the same, and the window stays open
    // with the profile's edits for a later Apply.
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    const bool online = xmpp->isOnline();
    // The profile is stored only when all three hold: the server can be reached, it has given the
    // own card, and the page was filled from that card. The last is asked separately because the
    // card may have become known after the page was filled.
    if (!online || !datas->selfCardKnown() || m_pageFromUnknownCard) {
        saveStartOptions(account);
        if (online)
            xmpp->requestOwnCard();
        showMessage(online ? kw::codec(OwnCardUnknownText) : kw::codec("未连接到服务器,个人资料没有保存,请稍后再试."));
        return;
    }

    // Both parts are needed: the choice tells that the user clicked a default picture, and a
    // number other than 0 that the path really is one. Otherwise the avatar of the fetched card is
    // kept.
    if (m_photoChoice == QLatin1String("default") && ZKProfileRules::chosenDefaultPhoto(m_photoPath) != 0) {
        // Handled at once: no card is awaited.
        m_cardRequest.clear();
        saveSettings(true);
    } else {
        // The custom-avatar page changes the card on the server: save on top
        // of the card the server holds now.
        m_cardRequest = QStringLiteral("apply");
        // The save goes on in slotGetVcard. After OK the window is closed by then, and its boxes
        // are still read for the new card, so the frame must not be destroyed on closing.
        ZKXmppThread::xmppInstance()->fetchCard(account.toStdString());
    }
    // A refused combination is for the user to change before the window goes.
    if (closeAfter && hotkeysApplied)
        close();
}

// Tries the texts of the page on the three shortcuts, then brings page and file in line with what
// each function holds afterwards. Returns false if a combination was refused.
bool ZKSettingFrame::applyHotkeys(const QString &account)
{
    // The three arrays and m_appliedHotkeys are read with the same index, so each has to list
    // extract, screenshot, hide in this order.
    QLineEdit *const fields[] = {m_ui->leExtractMsg, m_ui->leScreenShot, m_ui->leHideAll};
    QxtGlobalShortcut *const shortcuts[] = {m_extractMsgShortcut, m_screenShotShortcut, m_hideAllShortcut};
    const ZKHotkeyFile::Function functions[] = {ZKHotkeyFile::ExtractMsg, ZKHotkeyFile::ScreenShot,
                                                ZKHotkeyFile::HideAll};
    QList<ZKHotkeyApply::Row> rows;
    for (int i = 0; i < ZKHotkeyFile::FunctionCount; ++i)
        rows.append({shortcuts[i], m_appliedHotkeys.at(i), fields[i]->text()});
    QStringList refused;
    m_appliedHotkeys = ZKHotkeyApply::apply(rows, &refused);

    ZKHotkeyFile file(account);
    for (int i = 0; i < ZKHotkeyFile::FunctionCount; ++i) {
        // The page shows what the function holds; the file keeps it for the
        // next start.
        fields[i]->setText(m_appliedHotkeys.at(i));
        // Compared first, so the file is written only for functions whose stored text differs, for
        // instance when none was stored yet.
        if (file.storedText(functions[i]) != m_appliedHotkeys.at(i))
            file.setText(functions[i], m_appliedHotkeys.at(i));
    }
    if (refused.isEmpty())
        return true;
    // One message names all refused functions, joined by the Chinese enumeration comma.
    showMessage(kw::codec("热键%1无法使用,可能已被其他程序占用.").arg(refused.join(kw::codec("、"))));
    return false;
}

// Every notice of this window goes through here, so a test that has set the hook is not held up by
// a modal box.
void ZKSettingFrame::showMessage(const QString &text)
{
    const QString title = kw::codec("提示");
    if (messageBoxHook())
        messageBoxHook()(title, text);
    else
        QMessageBox::information(this, title, text);
}

// The hook is shared by all frames and stays until it is replaced; an empty function brings the
// real message boxes back.
void ZKSettingFrame::setMessageBoxForTesting(std::function<void(const QString &, const QString &)> box)
{
    messageBoxHook() = std::move(box);
}

// Called for every card that arrives. It drops those of other accounts, fills the page if it was
// still waiting for the own card, and then finishes what finishApply or on_pbCancel_clicked left
// in m_cardRequest.
void ZKSettingFrame::slotGetVcard(std::string user)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const zkVCard own = datas->getSelfCard();
    // The same replacement as for the stored settings is applied to the own name before the
    // comparison, which ignores upper and lower case.
    const QString ownName = kw::replaceStr(ownAccount(own), ReplaceAt);
    if (QString::fromStdString(user).compare(ownName, Qt::CaseInsensitive) != 0)
        return;
    // The card the page should have shown has come: shown now, so that a
    // later Apply stores the server's fields, not the stand-in's.
    if (m_pageFromUnknownCard && datas->selfCardKnown())
        loadSettings();
    // With no request open, the arrival is an ordinary update and nothing is saved.
    if (m_cardRequest.isEmpty())
        return;
    // The server's answer for the own account is filed as the own card.
    const zkVCard card = datas->getSelfCard();
    // Handled once: a later arrival of the own card must not save again.
    const QString request = m_cardRequest;
    m_cardRequest.clear();
    if (request == QLatin1String("apply")) {
        if (!card.avatar.empty()) {
            ZKUIManager::instance()->downloadHeadPhotos();
            datas->setSelfcard(card);
        }
        // False keeps the avatar of the card just received, which may have been changed on the
        // custom-avatar page since the window was opened.
        saveSettings(false);
    } else if (request == QLatin1String("cancel")) {
        ZKUIManager::instance()->downloadHeadPhotos();
        datas->setSelfcard(card);
        if (ZKProfileRules::defaultPhotoNumber(QString::fromStdString(card.avatar)) != 0)
            emit signalCardChanged();
    }
}

// Files, login records and card comparisons in this class all take the account name from here, so
// they agree on its form. ZKMessageManager decides the result from the card's user name.
QString ZKSettingFrame::ownAccount(const zkVCard &card) const
{
    return ZKMessageManager::mmInstance()->ownAccount(QString::fromStdString(card.username));
}

// Writes the page into m_card, which must already hold the own card: savedBirthday and savedRegion
// fall back on its old values for boxes that were not touched. Calling it on an empty card would
// lose them.
void ZKSettingFrame::fillCardFromPage()
{
    m_card.nick_name = m_ui->leNick->text().toStdString();
    m_card.signature = m_ui->teMood->toPlainText().toStdString();
    m_card.sex = std::to_string(m_ui->cbSex->currentIndex() + 1);

    ZKProfileRules::BirthdayChoice birth;
    birth.age = m_ui->cbAge->currentText();
    birth.month = m_ui->cbBirth_Month->currentText();
    birth.day = m_ui->cbBirth_Day->currentText();
    birth.ageTouched = m_touched.contains(m_ui->cbAge);
    // Month and day count as one choice, since changing the month refills the days.
    birth.dateTouched = m_touched.contains(m_ui->cbBirth_Month) || m_touched.contains(m_ui->cbBirth_Day);
    const kw::Birth today = kw::dateToBirth(QDateTime::currentMSecsSinceEpoch() / 1000);
    m_card.birthday = ZKProfileRules::savedBirthday(m_card.birthday, birth, today);

    ZKRegionLists::RegionChoice region;
    // The province and city boxes are read even while hidden. savedRegion drops their texts unless
    // the country to be saved is China.
    region.shown = {m_ui->cbCountry->currentText(), m_ui->cbProvince->currentText(), m_ui->cbCity->currentText()};
    region.countryTouched = m_touched.contains(m_ui->cbCountry);
    region.provinceTouched = m_touched.contains(m_ui->cbProvince);
    region.cityTouched = m_touched.contains(m_ui->cbCity);
    // A copy of the card's old region, taken before the three fields are overwritten below.
    const ZKRegionLists::Region card = {QString::fromStdString(m_card.country),
                                        QString::fromStdString(m_card.province),
                                        QString::fromStdString(m_card.city)};
    const ZKRegionLists::Region saved = ZKRegionLists::savedRegion(m_provinceCityMap, card, region);
    m_card.country = saved.country.toStdString();
    m_card.province = saved.province.toStdString();
    m_card.city = saved.city.toStdString();
}

// Builds the card from the page and sends it; defaultPhoto tells whether the chosen default
// picture replaces the avatar. The local own card stays unchanged until slotCardStored reports
// success.
void ZKSettingFrame::saveSettings(bool defaultPhoto)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    m_card = datas->getSelfCard();
    const QString account = ownAccount(m_card);
    // Asked again here because this also runs later, from slotGetVcard. The start options do not
    // depend on the card and are saved in any case.
    if (!datas->selfCardKnown()) {
        saveStartOptions(account);
        ZKXmppThread::xmppInstance()->requestOwnCard();
        showMessage(kw::codec(OwnCardUnknownText));
        return;
    }
    // A card saved for an account always names it.
    if (m_card.username.empty())
        m_card.username = account.toLower().toStdString();
    fillCardFromPage();

    // 0 stands for no default picture and leaves the card's avatar in place.
    const int photo = defaultPhoto ? ZKProfileRules::chosenDefaultPhoto(m_photoPath) : 0;
    const QString base = lv::staticBase();
    // Two versions are needed: this one goes to the server with a relative avatar path, while
    // m_card keeps the full address for local use. The copy is not deleted here; its pointer is
    // handed to storeCard.
    auto *stored = new zkVCard(m_card);
    if (photo != 0) {
        // Picture 3 gives "avatar/default/3_60.png" for the server, and the same path with the
        // static base in front for m_card.
        const QString relative = DefaultAvatarFolder + QStringLiteral("%1_60.png").arg(photo);
        stored->avatar = relative.toStdString();
        m_card.avatar = (base + relative).toStdString();
    } else {
        // The server keeps avatars relative to the static-file server; only
        // a leading base is taken off, an address elsewhere stays whole.
        const QString avatar = QString::fromStdString(stored->avatar);
        if (avatar.startsWith(base))
            stored->avatar = avatar.mid(base.size()).toStdString();
    }
    connectXmpp();
    // The own card changes once the server has it, not before.
    m_storesAwaited.insert(ZKXmppThread::xmppInstance()->storeCard(stored), m_card);
    // Chosen once, stored once: a later Apply does not store the picture
    // again over an avatar changed elsewhere meanwhile.
    m_photoChoice = QStringLiteral("null");
    saveStartOptions(account);
}

// Finishes a save. The number that storeCard returned finds the card that was sent, so several
// saves can be under way at once; an answer with a number not in m_storesAwaited is ignored.
void ZKSettingFrame::slotCardStored(quint64 request, bool stored)
{
    const auto it = m_storesAwaited.constFind(request);
    if (it == m_storesAwaited.constEnd())
        return;
    // Copied before the erase, which makes the iterator and the card it points to invalid.
    const zkVCard card = it.value();
    m_storesAwaited.erase(it);
    // The own card keeps its old values when the server refuses, and signalCardChanged is not
    // emitted. The entry is gone already, so nothing is tried again.
    if (!stored) {
        qWarning("The own card was not stored by the server.");
        return;
    }
    zkFriendsDatas::datasInstance()->setSelfcard(card);
    emit signalCardChanged();
}

// Kept for saveStartOptions, which needs them when the stored login record belongs to another
// account.
void ZKSettingFrame::setLogin(const QString &user, const QString &password)
{
    m_loginUser = user;
    m_loginPassword = password;
}

// Saves the three start options without the server, so finishApply and saveSettings can call it
// even when the profile cannot be stored.
void ZKSettingFrame::saveStartOptions(const QString &account)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    QString user;
    QString password;
    int remember = 0;
    int autoLogin = 0;
    if (mm->loadLoginInfo(user, password, remember, autoLogin) && sameAccount(user, account)) {
        // Automatic login brings the remember option with it: a record with both at 0 is saved
        // with both at Qt::Checked, which is 2. Switching it off clears only automatic login and
        // leaves the remember option as loaded.
        if (m_ui->ckbAuto->isChecked()) {
            remember = Qt::Checked;
            autoLogin = Qt::Checked;
        } else {
            autoLogin = Qt::Unchecked;
        }
        mm->saveLoginInfo(user, password, remember, autoLogin);
    } else if (m_ui->ckbAuto->isChecked() && !m_loginUser.isEmpty() && sameAccount(m_loginUser, account)) {
        // Another account logged in last: logging this one in by itself
        // makes the record this account's. Unchecked, another account's
        // record is left alone.
        mm->saveLoginInfo(m_loginUser, m_loginPassword, Qt::Checked, Qt::Checked);
    }

    mm->setOpenNearGame(kw::replaceStr(account, ReplaceAt), m_ui->ckbOpenNearGame->isChecked());

    // The entry is written again at each save with the program's present path, so an entry left
    // from another folder is corrected. A failure is only logged; loadSettings later shows whether
    // an entry exists.
    if (m_ui->ckbRunOpen->isChecked()) {
        QString error;
        if (!lv::writeAutostartEntry(QCoreApplication::applicationFilePath(), &error))
            qWarning("The autostart entry was not written: %s", qUtf8Printable(error));
    } else {
        lv::removeAutostartEntry();
    }
}

void ZKSettingFrame::on_pbQuickReply_clicked()
{
    // The editor can live on the stack because execCentred returns only when it is closed.
    ZKQuickReplySetWidget editor(nullptr);
    execCentred(&editor);
}

// Takes the three shortcuts that applyHotkeys works on, and shows the stored combinations. It has
// to run before the first Apply, which passes these pointers on.
void ZKSettingFrame::setShortcuts(QxtGlobalShortcut *extractMsg, QxtGlobalShortcut *screenShot,
                                  QxtGlobalShortcut *hideAll)
{
    m_extractMsgShortcut = extractMsg;
    m_screenShotShortcut = screenShot;
    m_hideAllShortcut = hideAll;
    const ZKHotkeyFile file(ownAccount(zkFriendsDatas::datasInstance()->getSelfCard()));
    const std::pair<ZKHotkeyFile::Function, QLineEdit *> rows[] = {{ZKHotkeyFile::ExtractMsg, m_ui->leExtractMsg},
                                                                   {ZKHotkeyFile::ScreenShot, m_ui->leScreenShot},
                                                                   {ZKHotkeyFile::HideAll, m_ui->leHideAll}};
    for (const auto &[function, field] : rows) {
        const QString stored = file.storedText(function);
        // A null text means nothing is stored for the function, and the field keeps the form's
        // text. An empty stored text is not null and would be shown.
        if (!stored.isNull())
            field->setText(stored);
        // What the friends window gave the function at its start.
        m_appliedHotkeys[function] = file.text(function);
    }
}

// Puts the pressed combination into the field only. The shortcut itself changes at the next OK or
// Apply, in applyHotkeys.
void ZKSettingFrame::captureHotkey(QLineEdit *field, const QKeyEvent *event)
{
    const QString text = ZKHotkeyCapture::textFor(event->key(), event->modifiers());
    if (text.isNull())
        return;
    // One combination is never given to two functions ("无" may be).
    if (text != kw::codec("无")) {
        // The field itself is among those compared; pressing its present combination again returns
        // here and changes nothing. A combination taken by another field is dropped without a
        // message.
        for (const QLineEdit *other : {m_ui->leExtractMsg, m_ui->leHideAll, m_ui->leScreenShot}) {
            if (other->text() == text)
                return;
        }
    }
    field->setText(text);
}

// Changes the window's state and both rows on the page. The file is written only by finishApply,
// so closing by Cancel leaves the stored setting alone.
void ZKSettingFrame::setVoice(bool msgVoice, bool sysVoice)
{
    m_msgVoice = msgVoice;
    m_sysVoice = sysVoice;
    showVoice(m_ui->tbMsgVoice, m_ui->lbMsgStatus, m_msgVoice);
    showVoice(m_ui->tbSysVoice, m_ui->lbSysStatus, m_sysVoice);
}

void ZKSettingFrame::showVoice(QToolButton *icon, QLabel *state, bool on)
{
    icon->setStyleSheet(on ? SoundOnStyle : SoundOffStyle);
    state->setText(on ? kw::codec("打开") : kw::codec("关闭"));
}

// The box works in reverse: checking it silences both sounds, unchecking it switches both on,
// whatever each row was set to before.
void ZKSettingFrame::on_cbAllVoice_stateChanged(int state)
{
    if (state == Qt::Checked)
        setVoice(false, false);
    else if (state == Qt::Unchecked)
        setVoice(true, true);
}

// Returning true keeps an event from the watched widget; events not handled here go on to
// KWWidget.
bool ZKSettingFrame::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_ui->leExtractMsg || watched == m_ui->leScreenShot || watched == m_ui->leHideAll) {
        // Hot keys are captured from the keys pressed, never typed.
        if (type == QEvent::KeyPress) {
            captureHotkey(static_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event));
            // Swallowed even when captureHotkey takes nothing from it, so a refused combination
            // does not end up as typed text.
            return true;
        }
    } else if (watched == m_ui->widgetMsg || watched == m_ui->widgetSys) {
        const bool msg = watched == m_ui->widgetMsg;
        if (type == QEvent::MouseButtonPress) {
            // A click flips the sound of its own row and passes the other through unchanged.
            if (msg)
                setVoice(!m_msgVoice, m_sysVoice);
            else
                setVoice(m_msgVoice, !m_sysVoice);
            return true;
        }
        if (type == QEvent::Enter || type == QEvent::Leave) {
            // The hover colour is set by hand on Enter and taken off again on Leave; a transparent
            // colour lets the background picture show through.
            kw::setWidgetPalette(static_cast<QWidget *>(watched),
                                 type == QEvent::Enter ? SoundRowHover : QColor(Qt::transparent));
            return true;
        }
    } else if (watched == m_ui->tbMail || watched == m_ui->tbMobile) {
        if (type == QEvent::Enter || type == QEvent::Leave) {
            setCursor(type == QEvent::Enter ? Qt::PointingHandCursor : Qt::ArrowCursor);
            return true;
        }
    } else if (watched == m_ui->teMood && type == QEvent::KeyPress) {
        // The signature is one paragraph.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true keeps the line break out of the text, while ignore() lets the key
            // travel on to the parent widgets. Pasted text does not pass here; it reaches
            // on_teMood_textChanged.
            event->ignore();
            return true;
        }
    }
    return KWWidget::eventFilter(watched, event);
}
