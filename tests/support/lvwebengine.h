#pragma once

// Chromium refuses to start as root with its sandbox on. Tests that open web
// views (in their own process or in programs they start) turn the sandbox off
// then, and only then; the programs never do it themselves. Call before the
// first web view or child program.

#include <unistd.h>

#include <QtGlobal>

inline void allowWebEngineAsRoot()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
