#pragma once

#include <QString>

namespace Ui {
class ZKChatFrame;
}

// The chat form's look, kept out of the window's own source.
struct ZKChatFormStyle
{
    // The chat form's buttons, drawn by pictures of the resources for their
    // rest, hover and pressed (or checked) states, and its panels' colours and
    // scroll bars.
    static void apply(Ui::ZKChatFrame *ui);
    // The maximise button: "restore" pictures while the window is maximised.
    static QString maximizeButton(bool maximized);
};
