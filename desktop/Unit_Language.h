// The language of the windows: the desktop's locale picks Ostrel's translation and Qt's own (the
// standard buttons of message boxes, the edit boxes' menus). English is the source and needs neither.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace ostrel {

// Installs the translations that exist for Locale's languages, owned by App. Returns whether
// Ostrel's own was found (false for English, the C locale and languages without one).
bool InstallTranslations(QCoreApplication& App, const QLocale& Locale);

// FileName ("Help.html") in Locale's language where Dir holds one ("Help_ru.html"), else FileName
// itself, as a path in Dir. Dir may be ":", the program's resources (the pictures with words in them).
QString LocalizedPage(const QString& Dir, const QString& FileName, const QLocale& Locale);

}  // namespace ostrel
