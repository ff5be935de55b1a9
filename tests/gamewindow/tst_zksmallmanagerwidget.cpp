/*
 * Drives the account window and its rows through child widgets found by object name, and checks
 * the outcome in the widgets, in the service's call log and in the bytes sent to a local socket.
 * Before each test init() seeds the accounts and then empties the log, so call counts start at
 * zero. Tests that need service data go through loadFromService(), while others hand a list
 * straight to setAccounts(). Answers to calls are awaited with the QTRY macros, which keep the
 * event loop running; a plain check straight after a click sees the state before such an answer is
 * handled.
 */
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include "gamelaunchmessage.h"
#include "lvconfig.h"
#include "lvpaths.h"
#include "lvweb.h"
#include "lvtestenv.h"
#include "accountseed.h"
#include "rpcservice.h"
#include "widgetshot.h"
#include "zkaccountcalls.h"
#include "zksmallitemwidget.h"
#include "zksmallmanagerwidget.h"

namespace {

// Builds a list entry without the service. The tests pass "parent" or "child" as the level, and
// bound = false gives an account that has to be verified again before it can enter. Fields not set
// here keep the defaults of AccountEntry.
AccountEntry account(const QString &level, const QString &user, const QString &note, const QString &uid,
                     bool bound)
{
    AccountEntry e;
    e.level = level;
    e.username = user;
    e.note = note;
    e.uid = uid;
    e.bind_status = bound;
    return e;
}

// The search covers all descendants, and qFatal ends the run on a miss, so callers use the result
// without a null check. Names such as "pbBegin" or "leNote" exist once per row, so pass the row as
// parent for those; searching from the window would give just one of the matches.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Uses isHidden() rather than isVisible(), because a child of a window that was never shown is not
// visible even when nothing hid it. The result covers the widget's own flag alone: a child inside
// a hidden container still counts as shown.
bool shown(QWidget *parent, const char *name)
{
    return !child<QWidget>(parent, name)->isHidden();
}

// Reads one launch request: the bytes a connection carried until its sender
// closed. The sender lives on this thread, so the wait keeps the event loop going.
QByteArray receiveOne(QLocalServer &server)
{
    // No connection within five seconds gives an empty array, which the callers then pass to
    // GameLaunchMessage::parse.
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000))
        return QByteArray();
    QLocalSocket *socket = server.nextPendingConnection();
    QByteArray bytes;
    // Data is collected on each poll, since a request may arrive in several pieces; the end of the
    // message is the sender closing, not a length.
    const bool closed = QTest::qWaitFor([&] {
        bytes += socket->readAll();
        return socket->state() != QLocalSocket::ConnectedState;
    }, 5000);
    if (!closed)
        qWarning("the sender did not close its connection");
    // Picks up bytes that came in between the last read in the loop and the change of state, and
    // whatever is there after a timeout.
    bytes += socket->readAll();
    // The server is the socket's parent and would delete it later; deleting it here ends the
    // connection before the test goes on.
    delete socket;
    return bytes;
}

} // namespace

// The assistant window and its rows against the local RPC service (through
// the real Almanac library), and the launch request against a plain server.
class TestZKSmallManagerWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void viewsOfALoadedList_data();
    void viewsOfALoadedList();
    void addingTakesTheRightPasswordAndACheckCodeAfterThreeFailures();
    void shortUserNameIsRefusedWithoutACall();
    void expiredAccountIsVerifiedAgain();
    void chineseNoteIsStored();
    void refusedNoteChangePutsTheOldNoteBack_data();
    void refusedNoteChangePutsTheOldNoteBack();
    void confirmedDeleteRemovesThePressedRow();
    void refusedDeleteKeepsTheRow_data();
    void refusedDeleteKeepsTheRow();
    void deletingTheLastRowShowsThePicture();
    void editModeTogglesEveryRow();
    void enterSendsTheLaunchRequest_data();
    void enterSendsTheLaunchRequest();
    void unusableServerNamesGetNothing_data();
    void unusableServerNamesGetNothing();
    void expiredRowAsksForVerificationInsteadOfLaunching();
    void registrationLinkOpensTheRegisterPage();
    void windowIsDraggedByItsLabels();
    void pictures();

private:
    // The window for account 500 with the service's list on show.
    void loadFromService(ZKSmallManagerWidget &window, const QString &uid = QStringLiteral("500"));
    ZKSmallItemWidget *rowOf(ZKSmallManagerWidget &window, const QString &user);
    QStringList serviceNotes(const QString &uid);
    int callsOf(const QString &function);

    // Declared before the service so that it is built first and destroyed last: the service's
    // platform settings are set up under this environment's root.
    LvTestEnv m_env;
    RpcService m_service;
};

// A failure here makes Qt Test skip the test functions, so none of them runs against a service
// that did not start.
void TestZKSmallManagerWidget::initTestCase()
{
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
    QVERIFY(m_service.usePlatformIni(m_env.root));
}

// Faults left by the previous test are cleared before seeding, so they cannot disturb it. The log
// is emptied last, so anything the seeding wrote there is not counted by a test.
void TestZKSmallManagerWidget::init()
{
    m_service.clearFaults();
    seedAccounts(m_service);
    m_service.clearLog();
}

void TestZKSmallManagerWidget::cleanup()
{
    // Calls still under way would reach the service during the next test.
    QThreadPool::globalInstance()->waitForDone();
}

// Starts with an empty list and lets refreshList() fetch the real one. The wait has two stages
// because the logged call shows that the service was reached, not that the window has handled the
// answer; leaving NoAccounts shows that. The uid therefore needs at least one bound account, or
// the second wait times out. A failed check returns from this helper only, and the calling test
// carries on.
void TestZKSmallManagerWidget::loadFromService(ZKSmallManagerWidget &window, const QString &uid)
{
    window.setGameTitle(QStringLiteral("仙侠传说"), QString());
    window.setAccounts(QStringLiteral("http://127.0.0.1:1/servers.html"), uid, QStringLiteral("tok"), {});
    const int before = callsOf("get_account");
    window.refreshList();
    QTRY_COMPARE(callsOf("get_account"), before + 1);
    QTRY_VERIFY(window.mode() != ZKSmallManagerWidget::NoAccounts);
}

// Gives null when no row has the user name. Look the row up again after a list reload instead of
// keeping the pointer, since the reload may replace the row widgets.
ZKSmallItemWidget *TestZKSmallManagerWidget::rowOf(ZKSmallManagerWidget &window, const QString &user)
{
    for (ZKSmallItemWidget *row : window.rowsForTesting()) {
        if (row->entry().username == user)
            return row;
    }
    return nullptr;
}

// Asks the service itself instead of reading the window, so it shows what was stored. An entry
// reads like "alt001=仓库", and one without a note ends in the equals sign. Its fetch is separate
// from the window's, so tests that look at the log read it with that in mind.
QStringList TestZKSmallManagerWidget::serviceNotes(const QString &uid)
{
    QStringList notes;
    for (const AccountEntry &e : ZKAccountCalls::fetch(uid, QStringLiteral("tok")).list)
        notes << e.username + QLatin1Char('=') + e.note;
    return notes;
}

int TestZKSmallManagerWidget::callsOf(const QString &function)
{
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const QJsonObject &call : RpcService::steps(m_service.log(), "call"))
        n += call.value("func").toString() == function;
    return n;
}

// Modes are 0 for an empty list, 1 for a lone main account and 2 for the remaining lists. The two
// rows with a single entry differ in level and get different modes, so the choice between 1 and 2
// does not rest on the number of entries.
void TestZKSmallManagerWidget::viewsOfALoadedList_data()
{
    QTest::addColumn<QList<AccountEntry>>("list");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("addShown");
    QTest::addColumn<bool>("editShown");
    QTest::addColumn<bool>("subnoteShown");

    const AccountEntry parent = account("parent", "main01", "", "500", true);
    const AccountEntry childA = account("child", "alt001", "仓库", "501", true);
    const AccountEntry childB = account("child", "alt002", "", "502", false);
    QTest::newRow("no accounts") << QList<AccountEntry>{} << 0 << "page" << true << false << false;
    QTest::newRow("a single main account") << QList<AccountEntry>{parent} << 1 << "page_2" << false << false << true;
    QTest::newRow("a single alternate") << QList<AccountEntry>{childA} << 2 << "page_2" << true << true << false;
    QTest::newRow("main and alternates") << QList<AccountEntry>{parent, childA, childB} << 2 << "page_2" << true
                                         << true << false;
}

void TestZKSmallManagerWidget::viewsOfALoadedList()
{
    QFETCH(QList<AccountEntry>, list);
    QFETCH(int, mode);
    QFETCH(QString, page);
    QFETCH(bool, addShown);
    QFETCH(bool, editShown);
    QFETCH(bool, subnoteShown);

    ZKSmallManagerWidget window;
    // The list is given directly, so the view is settled when this returns and the checks below
    // need no waiting.
    window.setAccounts(QString(), QStringLiteral("500"), QStringLiteral("tok"), list);
    QCOMPARE(window.mode(), mode);
    QCOMPARE(child<QStackedWidget>(&window, "stackedWidget")->currentWidget()->objectName(), page);
    QCOMPARE(window.rowsForTesting().size(), list.size());
    QCOMPARE(shown(&window, "pbSwitch"), addShown);
    QCOMPARE(shown(&window, "setting"), editShown);
    QCOMPARE(shown(&window, "lbSubnote"), subnoteShown);
    QVERIFY(!shown(&window, "userWidget"));
    QCOMPARE(window.height(), 252);
    // A single main account: the add form does not open.
    child<QPushButton>(&window, "pbSwitch")->click();
    // click() works on a hidden button as long as it is enabled, so in mode 1 hiding pbSwitch is
    // not by itself enough to keep the form closed.
    QCOMPARE(shown(&window, "userWidget"), mode != 1);
}

// Walks one form through three refusals by the service, a refusal made locally because of the
// check code, and a success. The window height follows the form: 252 for the list, 361 with the
// form open and 389 once the check code is asked for.
void TestZKSmallManagerWidget::addingTakesTheRightPasswordAndACheckCodeAfterThreeFailures()
{
    ZKSmallManagerWidget window;
    loadFromService(window);
    QCOMPARE(window.rowsForTesting().size(), 2);
    child<QPushButton>(&window, "pbSwitch")->click();
    QVERIFY(shown(&window, "userWidget") && shown(&window, "pbAdd"));
    QCOMPARE(window.height(), 361);
    QVERIFY(!shown(&window, "widget_2"));

    auto *user = child<QLineEdit>(&window, "lbUser");
    auto *pass = child<QLineEdit>(&window, "lePass");
    auto *info = child<QLabel>(&window, "lbInfo");
    auto *code = child<QLineEdit>(&window, "leCheckNum");
    auto *lcd = child<QLCDNumber>(&window, "lcdNumber");
    auto *add = child<QPushButton>(&window, "pbAdd");
    user->setText("free03");
    pass->setText("wrongpass");
    // Each pass waits for the count before clicking again, so the calls never overlap. The message
    // and widget_2 are checked without waiting, which requires the window to update them no later
    // than the count. widget_2 stays hidden after failures 1 and 2 and appears at 3.
    for (int failure = 1; failure <= 3; ++failure) {
        add->click();
        QTRY_COMPARE(window.failCount(), failure);
        QCOMPARE(info->text(), QStringLiteral("账号或密码错误"));
        QCOMPARE(shown(&window, "widget_2"), failure == 3);
    }
    QCOMPARE(window.height(), 389);
    QCOMPARE(user->text(), QStringLiteral("free03"));

    // A wrong check code is refused here, without a call or a new code.
    const int shownCode = lcd->intValue();
    // Adding one gives a number that differs from the shown code, and the remainder keeps it
    // within six digits: 123456 becomes 123457, and 999999 becomes 0.
    code->setText(QString::number((shownCode + 1) % 1000000));
    add->click();
    QCOMPARE(info->text(), QStringLiteral("请输入正确的验证码"));
    QCOMPARE(window.failCount(), 3);
    QCOMPARE(lcd->intValue(), shownCode);

    // The code read earlier is still valid because the refusal above did not replace it. The
    // password is corrected in the same step, so this attempt passes both checks.
    code->setText(QString::number(shownCode));
    pass->setText("freepass");
    add->click();
    QTRY_COMPARE(window.failCount(), 0);
    QCOMPARE(info->text(), QStringLiteral("绑定成功"));
    // The row count gets its own wait because the longer list can arrive after the success
    // message. The seeded account starts with two rows, and free03 makes three.
    QTRY_COMPARE(window.rowsForTesting().size(), 3);
    QVERIFY(rowOf(window, "free03"));
    QVERIFY(window.isListView());
    QCOMPARE(window.height(), 252);
    // Three refusals and one success reached the service, with five values each.
    QCOMPARE(callsOf("bind_account"), 4);
    for (const QJsonObject &call : RpcService::steps(m_service.log(), "call")) {
        if (call.value("func").toString() == "bind_account")
            QCOMPARE(call.value("args").toArray().size(), 5);
    }

    // The count starts again: the code is asked for only after three new failures.
    child<QPushButton>(&window, "pbSwitch")->click();
    QVERIFY(!shown(&window, "widget_2"));
}

// The name has five characters, one fewer than names such as free03 that other tests use
// successfully. The password is the right one for free03, and the refusal does not count as a
// failure, so short names do not bring up the check code.
void TestZKSmallManagerWidget::shortUserNameIsRefusedWithoutACall()
{
    ZKSmallManagerWidget window;
    loadFromService(window);
    child<QPushButton>(&window, "pbSwitch")->click();
    child<QLineEdit>(&window, "lbUser")->setText("abcde");
    child<QLineEdit>(&window, "lePass")->setText("freepass");
    child<QPushButton>(&window, "pbAdd")->click();
    QCOMPARE(child<QLabel>(&window, "lbInfo")->text(), QStringLiteral("请输入正确的用户名和密码"));
    QCOMPARE(window.failCount(), 0);
    // The refusal is made before any call could start.
    QCOMPARE(callsOf("bind_account"), 0);
}

void TestZKSmallManagerWidget::expiredAccountIsVerifiedAgain()
{
    ZKSmallManagerWidget window;
    loadFromService(window);
    // alt002 is seeded with bind_status false, which its row marks with lbCanuse; alt001 is bound
    // and serves as the counterpart.
    ZKSmallItemWidget *expired = rowOf(window, "alt002");
    QVERIFY(expired);
    QVERIFY(shown(expired, "lbCanuse"));
    QVERIFY(!shown(rowOf(window, "alt001"), "lbCanuse"));

    // Typed before the form opens, to show that opening it for verification fills in the user name
    // but leaves the password field alone. The same text then serves as the wrong password for the
    // first attempt.
    child<QLineEdit>(&window, "lePass")->setText("typed-before");
    child<QPushButton>(expired, "pbBegin")->click();
    QVERIFY(shown(&window, "userWidget") && shown(&window, "pbVerify"));
    QVERIFY(!shown(&window, "pbAdd") && !shown(&window, "pbSwitch"));
    QCOMPARE(child<QLineEdit>(&window, "lbUser")->text(), QStringLiteral("alt002"));
    QCOMPARE(child<QLineEdit>(&window, "lePass")->text(), QStringLiteral("typed-before"));
    QCOMPARE(child<QLabel>(&window, "lbInfo")->text(), QStringLiteral("密码已过期,请重新验证"));
    QCOMPARE(window.height(), 389);

    child<QPushButton>(&window, "pbVerify")->click();
    QTRY_COMPARE(child<QLabel>(&window, "lbInfo")->text(), QStringLiteral("账号或密码错误"));
    QVERIFY(shown(&window, "userWidget"));

    child<QLineEdit>(&window, "lePass")->setText("altpass2");
    child<QPushButton>(&window, "pbVerify")->click();
    QTRY_COMPARE(child<QLabel>(&window, "lbInfo")->text(), QStringLiteral("验证成功"));
    QTRY_VERIFY(window.isListView());
    // The row is looked up on each try, because the list may be rebuilt while this waits; the
    // first half guards against a moment without the row. The new bind_status comes with the
    // reloaded list, so it can lag behind the success message.
    QTRY_VERIFY(rowOf(window, "alt002") && rowOf(window, "alt002")->entry().bind_status);
    QVERIFY(!shown(rowOf(window, "alt002"), "lbCanuse"));
    QCOMPARE(callsOf("re_bind_account"), 2);
}

void TestZKSmallManagerWidget::chineseNoteIsStored()
{
    // Answers with raw UTF-8: the Chinese note comes back whole.
    m_service.setFaults(QJsonObject{{"result", "utf8json"}});
    ZKSmallManagerWidget window;
    loadFromService(window);
    // Checking the button switches the rows to edit mode, which makes the note field writable.
    child<QToolButton>(&window, "setting")->setChecked(true);
    ZKSmallItemWidget *row = rowOf(window, "alt001");
    auto *note = child<QLineEdit>(row, "leNote");
    QCOMPARE(note->text(), QStringLiteral("仓库"));
    QVERIFY(!note->isReadOnly());
    note->setText(QStringLiteral("打金号·二区"));
    // setText() does not emit editingFinished, so the slot is called by name. The name is resolved
    // at run time: after a rename this line still compiles, the call merely fails with a warning,
    // and the waits below time out.
    QMetaObject::invokeMethod(row, "on_leNote_editingFinished");
    QTRY_COMPARE(callsOf("edit_note"), 1);
    // The call can be in the log before the stored note has changed, so the stored value is polled
    // as well.
    QTRY_VERIFY(serviceNotes("500").contains(QStringLiteral("alt001=打金号·二区")));
    // Counted after the polling above, so fetches made by serviceNotes() are not mistaken for the
    // window's own refresh.
    const int fetches = callsOf("get_account");
    window.refreshList();
    QTRY_COMPARE(callsOf("get_account"), fetches + 1);
    // The row may be missing for a moment while the list is rebuilt; an empty string then keeps
    // the wait going instead of passing a null parent to child().
    QTRY_COMPARE(rowOf(window, "alt001") ? child<QLineEdit>(rowOf(window, "alt001"), "leNote")->text() : QString(),
                 QStringLiteral("打金号·二区"));
}

void TestZKSmallManagerWidget::refusedNoteChangePutsTheOldNoteBack_data()
{
    // The cause column that the test fetches comes from addBreakRows, since nothing else here adds
    // it. The text is specific to this test, while the helper is shared with the delete test.
    addBreakRows("refused: the service no longer binds the account");
}

void TestZKSmallManagerWidget::refusedNoteChangePutsTheOldNoteBack()
{
    QFETCH(QString, cause);
    ZKSmallManagerWidget window;
    loadFromService(window);
    // Changes are broken after the list has loaded, so the load succeeds and the failure falls on
    // the note change alone.
    breakChanges(m_service, cause);
    child<QToolButton>(&window, "setting")->setChecked(true);
    ZKSmallItemWidget *row = rowOf(window, "alt001");
    auto *note = child<QLineEdit>(row, "leNote");
    note->setText(QStringLiteral("新的备注"));
    QMetaObject::invokeMethod(row, "on_leNote_editingFinished");
    // The entry takes the new note at once, before the answer is handled. When the change fails,
    // both the field and the entry have to return to the old note, which the next two checks
    // cover.
    QCOMPARE(row->entry().note, QStringLiteral("新的备注"));
    QTRY_COMPARE(note->text(), QStringLiteral("仓库"));
    QCOMPARE(row->entry().note, QStringLiteral("仓库"));
}

// The row to delete must be the one whose button was pressed, not the one under the cursor. The
// cursor is placed on alt001 while alt002 is deleted, so code that looked at the cursor position
// would remove the wrong row.
void TestZKSmallManagerWidget::confirmedDeleteRemovesThePressedRow()
{
    ZKSmallManagerWidget window;
    loadFromService(window);
    window.show();
    child<QToolButton>(&window, "setting")->setChecked(true);
    ZKSmallItemWidget *first = rowOf(window, "alt001");
    ZKSmallItemWidget *second = rowOf(window, "alt002");
    // The cursor rests on the first row while the second row's button is pressed.
    QCursor::setPos(first->mapToGlobal(first->rect().center()));
    auto *button = child<QToolButton>(second, "tbDelete");
    QVERIFY(shown(second, "tbDelete"));
    button->click();
    // The button is disabled as soon as it is pressed, so a second press cannot start another
    // delete while the first is under way.
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE(window.rowsForTesting().size(), 1);
    QCOMPARE(window.rowsForTesting().first()->entry().username, QStringLiteral("alt001"));
    // The log is read before serviceNotes() makes its own fetch; otherwise the last entry need not
    // be the delete. The arguments are the main account's uid, the user name and the token, in
    // that order.
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    QCOMPARE(calls.last().value("func").toString(), QStringLiteral("delete_account"));
    QCOMPARE(calls.last().value("args").toVariant().toStringList(), (QStringList{"500", "alt002", "tok"}));
    QCOMPARE(serviceNotes("500"), QStringList{"alt001=仓库"});
}

void TestZKSmallManagerWidget::refusedDeleteKeepsTheRow_data()
{
    addBreakRows("refused: already unbound");
}

void TestZKSmallManagerWidget::refusedDeleteKeepsTheRow()
{
    QFETCH(QString, cause);
    ZKSmallManagerWidget window;
    loadFromService(window);
    // The list has to load before changes are broken, or there would be no row to press.
    breakChanges(m_service, cause);
    child<QToolButton>(&window, "setting")->setChecked(true);
    auto *button = child<QToolButton>(rowOf(window, "alt001"), "tbDelete");
    button->click();
    QVERIFY(!button->isEnabled());
    // The answer came once the button takes presses again.
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(window.rowsForTesting().size(), 2);
    QVERIFY(!RpcService::steps(m_service.log(), "call").isEmpty());
}

void TestZKSmallManagerWidget::deletingTheLastRowShowsThePicture()
{
    // Replaces the seeded bindings with a single one before the window loads, so one delete
    // empties the list.
    m_service.setData("bindings", QJsonObject{
        {"500", QJsonArray{QJsonObject{{"uid", "501"}, {"note", ""}, {"bind_status", true}}}}});
    ZKSmallManagerWidget window;
    loadFromService(window);
    QCOMPARE(window.rowsForTesting().size(), 1);
    child<QToolButton>(&window, "setting")->setChecked(true);
    child<QToolButton>(window.rowsForTesting().first(), "tbDelete")->click();
    QTRY_COMPARE(window.rowsForTesting().size(), 0);
    QCOMPARE(child<QStackedWidget>(&window, "stackedWidget")->currentWidget()->objectName(), QStringLiteral("page"));
    // Edit mode has to end by itself here: with no rows left the setting button is hidden, so the
    // user could not switch the mode off with it.
    QVERIFY(!child<QToolButton>(&window, "setting")->isChecked());
    QVERIFY(!shown(&window, "setting"));
    QVERIFY(shown(&window, "pbSwitch"));
    QVERIFY(!shown(&window, "pbSave"));
    QVERIFY(serviceNotes("500").isEmpty());
}

void TestZKSmallManagerWidget::editModeTogglesEveryRow()
{
    ZKSmallManagerWidget window;
    window.setAccounts(QString(), "500", "tok",
                       {account("parent", "main01", "", "500", true), account("child", "alt001", "", "501", true)});
    ZKSmallItemWidget *parentRow = window.rowsForTesting().at(0);
    ZKSmallItemWidget *childRow = window.rowsForTesting().at(1);
    // Outside edit mode the two kinds of row start out differently: the main account's row offers
    // delete, the alternate's row offers entry.
    QVERIFY(shown(parentRow, "tbDelete") && !shown(parentRow, "pbBegin"));
    QCOMPARE(child<QLabel>(parentRow, "lbType")->toolTip(), QStringLiteral("大号"));
    QVERIFY(!shown(childRow, "tbDelete") && shown(childRow, "pbBegin"));
    QCOMPARE(child<QLabel>(childRow, "lbType")->toolTip(), QStringLiteral("小号"));
    // With an empty note the field shows the user name instead.
    QCOMPARE(child<QLineEdit>(childRow, "leNote")->text(), QStringLiteral("alt001"));

    child<QToolButton>(&window, "setting")->setChecked(true);
    QVERIFY(shown(&window, "pbSave"));
    QVERIFY(shown(childRow, "tbDelete") && !child<QLineEdit>(childRow, "leNote")->isReadOnly());
    // pbSave leaves edit mode by unchecking the setting button, so the button and the rows stay in
    // step.
    child<QPushButton>(&window, "pbSave")->click();
    QVERIFY(!child<QToolButton>(&window, "setting")->isChecked());
    QVERIFY(!shown(&window, "pbSave"));
    // Leaving edit mode shows "进入" on every row, the main account's included.
    QVERIFY(shown(parentRow, "pbBegin") && !shown(parentRow, "tbDelete"));
    QVERIFY(child<QLineEdit>(childRow, "leNote")->isReadOnly());
}

// The display name in the request is the note, or the user name when the note is empty, so "" with
// alt001 gives "alt001".
void TestZKSmallManagerWidget::enterSendsTheLaunchRequest_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("with a note") << "打金号" << "打金号";
    QTest::newRow("without a note: the user name") << "" << "alt001";
}

void TestZKSmallManagerWidget::enterSendsTheLaunchRequest()
{
    QFETCH(QString, note);
    QFETCH(QString, displayName);
    QLocalServer client;
    // The server must be listening before the row is clicked, and under the same name that the
    // window gets through setServerName(), or the request has nowhere to go.
    QVERIFY(client.listen(lv::localServerPath("main01")));
    ZKSmallManagerWidget window;
    window.setServerName("main01");
    window.setGameTitle("仙侠传说", "/opt/games/icon.png");
    // The address carries a query and the token a non-ASCII character, to check that both come
    // through the message unchanged.
    window.setAccounts("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001", "500", "tok-本",
                       {account("child", "alt001", note, "501", true)});
    child<QPushButton>(window.rowsForTesting().first(), "pbBegin")->click();
    const std::optional<QStringList> fields = GameLaunchMessage::parse(receiveOne(client));
    // A timeout or a malformed message leaves no fields, so this check must come before the
    // dereference below.
    QVERIFY(fields.has_value());
    // The order is part of the message: title, icon path, server list address, main uid, token,
    // "2", the alternate's uid and the display name.
    QCOMPARE(*fields, (QStringList{"仙侠传说", "/opt/games/icon.png",
                                   "http://127.0.0.1:8080/games/1001/servers.html?gameid=1001", "500", "tok-本", "2",
                                   "501", displayName}));
}

void TestZKSmallManagerWidget::unusableServerNamesGetNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a path") << "../main01";
    QTest::newRow("a slash") << "run/main01";
    QTest::newRow("the socket folder") << ".";
    QTest::newRow("the folder above") << "..";
    QTest::newRow("empty") << "";
}

// Uses a row on its own, without a window. The account is bound and the context filled in, so the
// server name is what makes launch() return false. The names are ones that could lead out of the
// socket folder or name no socket in it.
void TestZKSmallManagerWidget::unusableServerNamesGetNothing()
{
    QFETCH(QString, name);
    ZKSmallItemWidget row;
    row.setContext("500", "http://127.0.0.1:8080/s.html", "仙侠传说", "", "tok");
    row.setData(account("child", "alt001", "", "501", true), name);
    QVERIFY(!row.launch());
}

void TestZKSmallManagerWidget::expiredRowAsksForVerificationInsteadOfLaunching()
{
    QLocalServer client;
    QVERIFY(client.listen(lv::localServerPath("main01")));
    ZKSmallManagerWidget window;
    window.setServerName("main01");
    window.setAccounts(QString(), "500", "tok",
                       {account("child", "alt002", "", "502", false), account("child", "alt001", "", "501", true)});
    child<QPushButton>(window.rowsForTesting().at(0), "pbBegin")->click();
    QCOMPARE(child<QLineEdit>(&window, "lbUser")->text(), QStringLiteral("alt002"));
    QVERIFY(shown(&window, "pbVerify"));
    // The next request the server sees is the bound row's: the expired one sent none.
    child<QPushButton>(window.rowsForTesting().at(1), "pbBegin")->click();
    // Pending connections come out in order of arrival, so a request from the first row would be
    // received here first and carry 502 instead of 501.
    const std::optional<QStringList> fields = GameLaunchMessage::parse(receiveOne(client));
    QVERIFY(fields.has_value());
    QCOMPARE(fields->at(GameLaunchMessage::SubUid), QStringLiteral("501"));
}

void TestZKSmallManagerWidget::registrationLinkOpensTheRegisterPage()
{
    QStringList opened;
    // The replacement opener records addresses instead of starting a browser. It holds a reference
    // to the local list, so it must not stay installed after this function ends.
    lv::setWebOpenerForTesting([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    ZKSmallManagerWidget window;
    QLabel *link = child<QLabel>(&window, "lbReg");
    // The right button goes first and must open nothing: the final check expects exactly one
    // address for the two presses.
    for (Qt::MouseButton button : { Qt::RightButton, Qt::LeftButton }) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(link, &press);
    }
    // Reset before the comparison, because a failing QCOMPARE returns at once and would leave the
    // opener with a dangling reference.
    lv::setWebOpenerForTesting({});
    QCOMPARE(opened, QStringList{lv::setting(QLatin1String(lv::keys::RegisterHost))
                                 + QStringLiteral("/register.html?client=1.0.1")});
}

void TestZKSmallManagerWidget::windowIsDraggedByItsLabels()
{
    ZKSmallManagerWidget window;
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read after the window is exposed, since the window system may place it somewhere other than
    // the requested point.
    const QPoint start = window.pos();
    QLabel *title = child<QLabel>(&window, "lbName");
    const QPointF inLabel(3, 3);
    const QPointF global = title->mapToGlobal(inLabel);
    QMouseEvent press(QEvent::MouseButtonPress, inLabel, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    // The press went to the label, but the move goes to the window, so its local position is
    // converted to window coordinates. The global position shifts by (40, 25), and the window has
    // to shift by the same amount.
    QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(global + QPointF(40, 25)), global + QPointF(40, 25),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTRY_COMPARE(window.pos(), start + QPoint(40, 25));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), global + QPointF(40, 25), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    // A move after the release, with no button held, must leave the window where it is; this
    // catches a drag that was not ended.
    QMouseEvent after(QEvent::MouseMove, QPointF(0, 0), global + QPointF(90, 90), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &after);
    QCOMPARE(window.pos(), start + QPoint(40, 25));
}

// Saves a picture of each main state and checks just that a result came back, not what the picture
// shows. The states build on each other: edit mode is left before the unbound third row opens the
// verify form, and that form is closed before the list is emptied.
void TestZKSmallManagerWidget::pictures()
{
    ZKSmallManagerWidget window;
    window.setGameTitle("仙侠传说", QString());
    window.setAccounts(QString(), "500", "tok",
                       {account("parent", "main01", "", "500", true), account("child", "alt001", "仓库号", "501", true),
                        account("child", "alt002", "", "502", false)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!lvtest::saveWidgetShot(&window, "smallmanager-list").isEmpty());
    child<QToolButton>(&window, "setting")->setChecked(true);
    QVERIFY(!lvtest::saveWidgetShot(&window, "smallmanager-edit").isEmpty());
    child<QPushButton>(&window, "pbSave")->click();
    child<QPushButton>(window.rowsForTesting().at(2), "pbBegin")->click();
    QVERIFY(!lvtest::saveWidgetShot(&window, "smallmanager-verify").isEmpty());
    child<QPushButton>(&window, "pbCancelorReturn")->click();
    window.setAccounts(QString(), "500", "tok", {});
    QVERIFY(!lvtest::saveWidgetShot(&window, "smallmanager-empty").isEmpty());
}

// Provides main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestZKSmallManagerWidget)
#include "tst_zksmallmanagerwidget.moc"
