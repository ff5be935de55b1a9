#pragma once

#include <cstdlib>

#include <QGuiApplication>

// The application object the readers need (fonts, text documents), made once
// on the offscreen platform. The readers' warnings about bad input are
// expected by the thousand and dropped; a fatal message still ends the run.
inline void fuzzApplication()
{
    static const bool made = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtFatalMsg)
                std::abort();
        });
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        return true;
    }();
    (void)made;
}
