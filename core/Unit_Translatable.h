// The texts a user reads, as the layers without Qt write them: in English, each marked for the
// translators, and told in the user's language only where a window or a notification shows them.
// What these layers keep, write to files or hand to a script stays English.
#pragma once

#include <string>

// Qt's own mark, for the layers that do not include Qt: lupdate finds the text, the compiler sees only
// the text. Spelled as Qt spells it, so that a file that includes Qt as well sees one definition.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace ostrel {

// Source (a text marked in Context) in the user's language, as UTF-8. The layers with Qt pass one
// (TranslatedText, Unit_RunSummary); null means English, the source itself.
using TTranslate = std::string (*)(const char* Context, const char* Source);

}  // namespace ostrel
