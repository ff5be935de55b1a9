#pragma once

#include <QString>

namespace Ui {
class ZKChatFrame;
}

namespace kw {

// The chat form's buttons, drawn by pictures of the resources for their
// rest, hover and pressed (or checked) states, and its panels' colours and
// scroll bars.
void styleChatForm(Ui::ZKChatFrame *ui);
// The maximise button: "restore" pictures while the window is maximised.
QString chatMaximizeStyle(bool maximized);

} // namespace kw
