#include "Unit_Language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace ostrel {

namespace {

// Built into the program by the build, from the .ts files beside the sources.
constexpr const char* OwnTranslations = ":/i18n";

bool Install(QCoreApplication& App, const QLocale& Locale, const QString& Name, const QString& Dir)
{
    auto* Translator = new QTranslator(&App);
    if (!Translator->load(Locale, Name, "_", Dir) || !QCoreApplication::installTranslator(Translator)) {
        delete Translator;
        return false;
    }
    return true;
}

}  // namespace

bool InstallTranslations(QCoreApplication& App, const QLocale& Locale)
{
    // The English texts are the source: a translation file for English would only be a copy, and a
    // stray one must not replace them.
    if (Locale.language() == QLocale::English || Locale.language() == QLocale::C)
        return false;
    if (!Install(App, Locale, "ostrel", OwnTranslations))
        return false;
    // Without Qt's own, the message boxes' buttons stay English; the windows still read well.
    Install(App, Locale, "qtbase", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return true;
}

QString LocalizedPage(const QString& Dir, const QString& FileName, const QLocale& Locale)
{
    const QFileInfo Name(FileName);
    const QString Base = Name.completeBaseName();
    const QString Suffix = Name.suffix().isEmpty() ? QString() : "." + Name.suffix();
    if (Locale.language() != QLocale::English && Locale.language() != QLocale::C) {
        for (QString Language : Locale.uiLanguages()) {
            Language.replace('-', '_');
            // "ru_RU" first, then "ru" for a page written for every country of the language.
            for (const QString& Tag : {Language, Language.section('_', 0, 0)}) {
                const QString Page = Dir + "/" + Base + "_" + Tag + Suffix;
                if (QFileInfo(Page).isFile())
                    return Page;
            }
        }
    }
    return Dir + "/" + FileName;
}

}  // namespace ostrel
