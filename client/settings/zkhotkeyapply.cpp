#include "zkhotkeyapply.h"

#include "qxtglobalshortcut.h"
#include "zkhotkeyfile.h"

QStringList ZKHotkeyApply::apply(const QList<Row> &rows, QStringList *refused)
{
    // "无" holds no key on purpose: a shortcut given it reports no grab.
    const QString none = ZKHotkeyFile::defaultText(ZKHotkeyFile::ExtractMsg);
    const qsizetype count = rows.size();
    QList<bool> kept(count, false);

    // One after the other: a combination that another function gives up in
    // the same Apply moves between the two inside the process.
    for (qsizetype i = 0; i < count; ++i) {
        const Row &row = rows.at(i);
        if (!row.shortcut)
            continue;
        // An unchanged combination is taken again when the function does
        // not hold it (refused at the start while another program had it).
        if (row.wanted == row.former && (row.wanted == none || row.shortcut->isHeld()))
            continue;
        if (!row.shortcut->setShortcut(ZKHotkeyFile::sequence(row.wanted)) && row.wanted != none) {
            kept[i] = true;
            if (refused)
                refused->append(row.wanted);
        }
    }

    // A function keeping its combination keeps it from whichever function
    // took it meanwhile, and that one keeps its own in turn.
    for (bool grew = true; grew;) {
        grew = false;
        for (qsizetype i = 0; i < count; ++i) {
            if (kept.at(i) || rows.at(i).wanted == rows.at(i).former)
                continue;
            for (qsizetype j = 0; j < count; ++j) {
                if (kept.at(j) && rows.at(j).former == rows.at(i).wanted) {
                    kept[i] = true;
                    grew = true;
                    break;
                }
            }
        }
    }

    QStringList result;
    for (qsizetype i = 0; i < count; ++i) {
        const Row &row = rows.at(i);
        if (kept.at(i) && row.shortcut)
            row.shortcut->setShortcut(ZKHotkeyFile::sequence(row.former));
        result.append(kept.at(i) ? row.former : row.wanted);
    }
    return result;
}
