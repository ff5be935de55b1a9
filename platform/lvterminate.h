#pragma once

#include <functional>

// A request to quit from outside (SIGTERM, as the setup engine sends before it
// replaces an installation's files) ends the program the way its own quit
// does, instead of killing it where it stands.
namespace lv {

// From now on SIGTERM calls `quit` on the application's thread (by default
// QCoreApplication::quit()). Call once, after the application object exists.
// False when the handler could not be installed (SIGTERM then keeps its
// default action).
bool quitOnTerminationSignal(std::function<void()> quit = {});

} // namespace lv
