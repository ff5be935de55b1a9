/*
 * Ends the program, or warns and returns false, when an object is used off its own thread. A null
 * object passes the check.
 */
#include "kwthreadcheck.h"

#include <QObject>
#include <QThread>
#include <QtGlobal>

namespace kw {

namespace {

bool checksAreFatal()
{
#ifndef NDEBUG
    return true;
#else
    // Read once; an empty value counts as unset.
    static const bool fatal = !qEnvironmentVariableIsEmpty("LORVANET_THREAD_CHECKS");
    return fatal;
#endif
}

} // namespace

bool onObjectThread(const QObject *object, const char *what)
{
    if (!object || object->thread() == QThread::currentThread())
        return true;
    if (checksAreFatal())
        qFatal("%s read off its own thread", what);
    qWarning("%s read off its own thread; skipped", what);
    return false;
}

} // namespace kw
