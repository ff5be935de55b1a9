#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace lvtest {

// A desktop for the tests of placement and maximising: openbox on the test's
// X display with a panel along the bottom edge that keeps PanelHeight pixels,
// so the work area ends above it. Openbox stops with the object.
class OpenboxDesk
{
public:
    static constexpr int PanelHeight = 40;
    static constexpr int WaitMs = 10000;

    OpenboxDesk();
    ~OpenboxDesk();

    // Starts openbox and the panel; false (with the reason) when the work
    // area did not follow.
    bool start(QString *why);

    static QRect workArea();
    // Openbox names itself on the root before it has finished starting and
    // drops a map request that comes in between: such a window is shown again.
    static bool showManaged(QWidget *w);
    static QString xprop(const QStringList &args);

private:
    QProcess m_wm;
    std::unique_ptr<QWidget> m_panel;
};

} // namespace lvtest
