#pragma once

// Points every per-user folder of the programs at a fresh temporary folder, so
// a test never touches the real user's files. Create it before the first use
// of any work-folder path (the message manager keeps the folder it saw first).

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class LvTestEnv
{
public:
    LvTestEnv()
    {
        root = dir.path();
        set("XDG_DATA_HOME", root + QStringLiteral("/data"));
        set("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
        set("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
        QDir().mkpath(root + QStringLiteral("/run"));
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (qEnvironmentVariableIsEmpty("LORVANET_PLATFORM_INI"))
            set("LORVANET_PLATFORM_INI", root + QStringLiteral("/platform.ini"));
    }

    QString workFolder() const { return root + QStringLiteral("/data/lorvanet"); }

    static void set(const char *name, const QString &value) { qputenv(name, value.toUtf8()); }

    QTemporaryDir dir;
    QString root;
};

// main() of a widget test whose folders are set before the application object
// exists (it reads them at start); the test reaches them through `envPointer`.
#define LVTEST_MAIN_WITH_ENV(TestClass, envPointer) \
    int main(int argc, char **argv) \
    { \
        LvTestEnv env; \
        envPointer = &env; \
        QApplication app(argc, argv); \
        TestClass t; \
        return QTest::qExec(&t, argc, argv); \
    }
