/*
 * Finds child widgets by object name and reads their state for the contacts tests, and builds the
 * cards they pass in. Where a child is missing, text gives a marker with its name, shown gives
 * false and page gives -1, so a comparison fails readably; label and button hand back the null
 * pointer itself.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include "zkvcard.h"

namespace contactstest {

inline QLabel *label(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name));
}

inline QString text(QWidget *w, const char *name)
{
    QLabel *l = label(w, name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

inline QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

// isVisibleTo asks whether the child would show if w did, so the answer holds even while w itself
// is hidden.
inline bool shown(QWidget *w, const char *name)
{
    QWidget *child = w->findChild<QWidget *>(QLatin1String(name));
    return child && child->isVisibleTo(w);
}

inline int page(QWidget *w, const char *stack)
{
    auto *s = w->findChild<QStackedWidget *>(QLatin1String(stack));
    return s ? s->currentIndex() : -1;
}

inline zkVCard card(const std::string &username, const std::string &nick, const std::string &sex = "1",
                    const std::string &birthday = std::string(), const std::string &country = std::string(),
                    const std::string &province = std::string(), const std::string &city = std::string())
{
    zkVCard c;
    c.username = username;
    c.nick_name = nick;
    c.uid = "1001";
    c.sex = sex;
    c.birthday = birthday;
    c.country = country;
    c.province = province;
    c.city = city;
    return c;
}

} // namespace contactstest
