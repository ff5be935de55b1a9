#pragma once

#include <QObject>
#include <QString>

// A control of the settings window by its object name; a name the form
// lacks stops the test at once.
template <class T>
T *settingControl(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
