#pragma once

#include <QString>

// Every windowed program speaks Chinese throughout: Qt's own texts (standard
// buttons, message boxes, file and colour dialogs) from Debian's Qt
// translations, and the few captions of ours that our windows pass through
// translation.
namespace lv {

// Dates, numbers and sizes in Qt's own views (the file dialog's columns) are
// formatted by the system locale, which Qt reads from the environment while
// the application object is made. Call just before making it: Qt then reads
// a Chinese locale, while the C library keeps the user's.
void prepareChineseLocale();

// Installs both translations on the application and makes Chinese the
// default locale of every formatting; gives child processes the environment
// back that prepareChineseLocale found. Call once, after the application
// object exists and before the first window. False when Qt's Chinese file
// could not be loaded (the standard texts then stay English).
bool installChineseTranslations();

// Where Qt's Chinese file is looked for: QLibraryInfo's translations folder
// and "qtbase_zh_CN.qm".
QString qtChineseTranslationFile();

} // namespace lv
