#include <QApplication>

#include "lvtranslations.h"
#include "tupdateform.h"

int main(int argc, char **argv)
{
    lv::prepareChineseLocale();
    QApplication app(argc, argv);
    lv::installChineseTranslations();
    TUpdateForm::configureApplication();

    // The main window is never shown; its creation runs the whole update, so
    // the program ends when it returns.
    TUpdateForm form;
    form.FormCreate(&form);
    return 0;
}
