// The shipped translation files, read as the build reads them: every text translated, into Russian,
// with what the program fills in and the keys a person presses kept.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

#include "LatinWords.h"

using namespace ostrel::test;

namespace {

// Flattens each .ts file into a list of messages and compares every source text with its
// translation. Placeholders must match as a set with repeats, accelerators by number, and no
// English word may remain in the Russian. The list of files comes from the OSTREL_TS_FILES macro.
struct TMessage {
    QString Context;
    QString Source;
    QString Translation;
    QString Type;  // "unfinished", "vanished", "obsolete" or empty for a finished one
};

std::vector<TMessage> ReadTs(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    QXmlStreamReader Xml(&File);
    std::vector<TMessage> Out;
    QString Context;
    while (!Xml.atEnd()) {
        if (!Xml.readNext() || !Xml.isStartElement())
            continue;
        // A context's name precedes its messages, so the last name read applies to each message
        // until the next one.
        if (Xml.name() == u"name")
            Context = Xml.readElementText();
        else if (Xml.name() == u"message")
            Out.push_back({Context, {}, {}, {}});
        else if (Xml.name() == u"source" && !Out.empty())
            Out.back().Source = Xml.readElementText();
        else if (Xml.name() == u"translation" && !Out.empty()) {
            // The attributes must be read first, because readElementText moves the reader on to
            // the closing tag.
            Out.back().Type = Xml.attributes().value("type").toString();
            Out.back().Translation = Xml.readElementText();
        }
    }
    // atEnd is also true after a parse error, so without this check a broken file would look like
    // a short one.
    EXPECT_FALSE(Xml.hasError()) << Path.toStdString() << ": " << Xml.errorString().toStdString();
    return Out;
}

QStringList Placeholders(const QString& Text)
{
    static const QRegularExpression Arg("%L?[0-9]+");
    QStringList Out;
    for (auto It = Arg.globalMatch(Text); It.hasNext();)
        Out << It.next().captured();
    // Russian may need another word order: "%1 of %2" and a translation with %2 first both give
    // %1, %2 once sorted.
    Out.sort();
    return Out;
}

// "&File" marks F as the key; "&&" is an ampersand, "& " a lone one.
int Accelerators(const QString& Text)
{
    int N = 0;
    for (qsizetype I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] != '&')
            continue;
        // Skipping the second ampersand keeps "A&&B" at 0; otherwise the "&B" in it would count as
        // a key.
        if (Text[I + 1] == '&')
            ++I;
        else if (!Text[I + 1].isSpace())
            ++N;
    }
    return N;
}

const QStringList& TsFiles()
{
    static const QStringList Files = QString(OSTREL_TS_FILES).split('|', Qt::SkipEmptyParts);
    return Files;
}

}  // namespace

TEST(TranslationFiles, EveryTextIsTranslatedIntoRussianKeepingWhatIsFilledIn)
{
    ASSERT_FALSE(TsFiles().isEmpty());
    std::size_t Total = 0;
    for (const QString& Path : TsFiles()) {
        const std::vector<TMessage> Messages = ReadTs(Path);
        EXPECT_GT(Messages.size(), 20u) << Path.toStdString();
        Total += Messages.size();
        for (const TMessage& M : Messages) {
            const std::string Where = (M.Context + ": \"" + M.Source + "\"").toStdString();
            EXPECT_TRUE(M.Type.isEmpty()) << Where << " is " << M.Type.toStdString();
            EXPECT_FALSE(M.Translation.trimmed().isEmpty()) << Where;
            EXPECT_EQ(Placeholders(M.Source), Placeholders(M.Translation)) << Where;
            // Only the counts are compared, since the key's letter changes with the language.
            EXPECT_EQ(Accelerators(M.Source), Accelerators(M.Translation)) << Where;
            EXPECT_EQ(EnglishWordsIn(M.Translation), QStringList()) << Where << " -> \""
                                                                     << M.Translation.toStdString() << "\"";
        }
    }
    // Together with the minimum per file, this keeps the test from passing on files that were read
    // as nearly empty.
    EXPECT_GT(Total, 200u);
}
