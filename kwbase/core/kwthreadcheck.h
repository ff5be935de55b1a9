#pragma once

class QObject;

namespace kw {

// True when the caller runs on the thread `object` lives on. Otherwise `what`
// is reported: fatal in debug builds and wherever LORVANET_THREAD_CHECKS is
// set (the tests set it), a warning elsewhere; the caller then must not touch
// the object.
bool onObjectThread(const QObject *object, const char *what);

} // namespace kw
