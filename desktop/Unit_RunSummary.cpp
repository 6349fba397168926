/*
 * Counts what a mail check brought and puts it into words, in English for the command line and in
 * the user's language for the window. HeldMessages has to be taken before a run, since CountNew
 * afterwards treats as new whatever is missing from it; the counts then feed ReviewText, CheckLine
 * and LastCheckText. Translation of a finished status works backwards: the English text is matched
 * against known sentences, its parts are translated in turn, and the translated sentence is filled
 * with them. Text that matches no sentence is shown as it is.
 */
#include "Unit_RunSummary.h"

#include <QCoreApplication>

#include <cstdio>

#include "Unit_CharClass.h"
#include "Unit_DateTime.h"
#include "Unit_NewMailText.h"
#include "Unit_Pop3.h"
#include "Unit_Reasons.h"
#include "Unit_ThreadMail.h"

namespace ostrel {
namespace {

// The zero byte keeps the two parts apart: without it account "a" with UID "bc" and account "ab"
// with UID "c" would share one key. The account is needed because two mailboxes may use the same
// UID.
std::string Key(const TMyMessage& M) { return M.Account + '\0' + M.UID; }

// The command line's line after the account's name, one sentence added at a time to the status.
constexpr const char* NothingNewAfter = QT_TRANSLATE_NOOP("RunSummary", "%1; nothing new");
constexpr const char* NewAfter = QT_TRANSLATE_NOOP("RunSummary", "%1; %2 new: %3");
constexpr const char* KeptOutAfter = QT_TRANSLATE_NOOP("RunSummary", "%1; %2 kept out of spam");
constexpr const char* WaitingAfter = QT_TRANSLATE_NOOP("RunSummary", "%1; %2 wait for review");

// QT_TRANSLATE_NOOP only marks a text for the translators. The constants stay English, and
// TranslatedText looks them up when they are used.
constexpr const char* KeptOutOfSpam = QT_TRANSLATE_NOOP("RunSummary", "%1 kept out of spam");
constexpr const char* WaitForYourReview = QT_TRANSLATE_NOOP("RunSummary", "%1 in spam wait for your review");
constexpr const char* KeptOutAndWaiting =
    QT_TRANSLATE_NOOP("RunSummary", "%1 kept out of spam, %2 in spam wait for your review");
constexpr const char* LastCheck = QT_TRANSLATE_NOOP("RunSummary", "Last check %1: %2");
constexpr const char* NothingNew = QT_TRANSLATE_NOOP("RunSummary", "nothing new");
// What a failure says after "Failed: ", for the short form of a notification.
constexpr const char* FailedBecause = QT_TRANSLATE_NOOP("RunSummary", "Failed: %1");

// What the command line's line adds to a status, then the statuses: 'S' another of these, 'N' a number,
// 'P' the new mail's parts (NewMailPartSentences joined by ", "). The additions first, as in
// StatusSentences.
std::vector<TSentence> MakeRowSentences()
{
    // The letters follow the placeholders in order: in "SNP", %1 is a status, %2 a number and %3
    // the new mail's parts. A changed sentence needs its letters changed with it.
    std::vector<TSentence> All = {
        {"RunSummary", NothingNewAfter, "S"},
        {"RunSummary", NewAfter, "SNP"},
        {"RunSummary", KeptOutAfter, "SN"},
        {"RunSummary", WaitingAfter, "SN"},
    };
    // Both calls must refer to one and the same list, or the two iterators would not form a range.
    All.insert(All.end(), StatusSentences().begin(), StatusSentences().end());
    return All;
}

// The new mail's parts joined by ", ", each told again; false when one is none of them.
bool RetellNewParts(std::string_view Text, std::string& Told)
{
    // Told grows piece by piece, so after a false return it may hold only some of the parts.
    Told.clear();
    return EveryPiece(Text, ", ", [&Told](std::string_view Piece) {
        std::string Part;
        // The only values accepted inside a part are numbers, which are copied unchanged.
        if (!Retell(Piece, NewMailPartSentences(), TranslatedText,
                    [](char, std::string_view P, std::string& T) { return IsNumber(P) && (T = P, true); }, Part))
            return false;
        Told += (Told.empty() ? "" : ", ") + Part;
        return true;
    });
}

// Declared ahead because RetellRowPart and RetoldRow call each other.
std::string RetoldRow(std::string_view Text);

// Translates one placeholder's text according to its letter; false means that the text does not
// fit, so the sentence was not the right one.
bool RetellRowPart(char Kind, std::string_view Part, std::string& Told)
{
    switch (Kind) {
    case 'N':
        Told = Part;
        return IsNumber(Part);
    // A status may itself carry an addition. "Done; nothing new; 3 wait for review" is first split
    // into "Done; nothing new" and 3, then the former into "Done". This case does not fail, as
    // RetoldRow returns unknown text unchanged.
    case 'S':
        Told = RetoldRow(Part);
        return true;
    case 'R':
        return RetellCertificateReason(Part, TranslatedText, Told);
    case 'P':
        return RetellNewParts(Part, Told);
    default:
        break;
    }
    Told = Part;
    return true;
}

std::string RetoldRow(std::string_view Text)
{
    // Built once, at the first call. The additions are held in English and TranslatedText is asked
    // anew each time, so their wording follows the language in use.
    static const std::vector<TSentence> Sentences = MakeRowSentences();
    std::string Told;
    return Retell(Text, Sentences, TranslatedText, RetellRowPart, Told) ? Told : std::string(Text);
}

}  // namespace

// Qt returns Source itself when no translation is found, so the result is then the English text.
std::string TranslatedText(const char* Context, const char* Source)
{
    return QCoreApplication::translate(Context, Source).toStdString();
}

std::string TranslatedCertificateReason(std::string_view Reason)
{
    std::string Told;
    RetellCertificateReason(Reason, TranslatedText, Told);
    return Told;
}

QString TranslatedStatus(const QString& Text) { return QString::fromStdString(RetoldRow(Text.toStdString())); }

QString TranslatedReason(const QString& Reason)
{
    return QString::fromStdString(RetoldReason(Reason.toStdString(), TranslatedText));
}

// The Prev lists count as well, so a message found only there is not taken for new when it turns
// up in a current list again.
std::unordered_set<std::string> HeldMessages(const TSharedState& S)
{
    std::unordered_set<std::string> Held;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends, &S.PrevUnsorted,
                                  &S.PrevSpam, &S.PrevFriends})
        for (const auto& M : *L)
            Held.insert(Key(*M));
    return Held;
}

// A null Account counts the messages of all accounts.
TNewCounts CountNew(const TSharedState& S, const std::unordered_set<std::string>& Before, const std::string* Account)
{
    TNewCounts N;
    const auto Count = [&](const TMessageList& L, int& Into) {
        for (const auto& M : L) {
            if (Account && M->Account != *Account)
                continue;
            const bool New = Before.count(Key(*M)) == 0;
            Into += New;
            // Kept-out messages are counted in whichever of the three lists they lie, but only new
            // ones.
            N.KeptOut += New && M->Evidence.KeptOut;
        }
    };
    Count(S.MesListSpam, N.Spam);
    Count(S.MesListUnsorted, N.Unsorted);
    Count(S.MesListFriends, N.Friends);
    // Unlike the other counts, Waiting includes messages held before: with two old and one new
    // spam message marked by the program, Spam is 1 and Waiting is 3.
    for (const auto& M : S.MesListSpam)
        N.Waiting += (!Account || M->Account == *Account) && M->DelIt && !M->UserMarked;
    return N;
}

std::string ReviewText(const TNewCounts& New)
{
    const std::string KeptOut = std::to_string(New.KeptOut), Waiting = std::to_string(New.Waiting);
    // When both counts are above zero they share one sentence, so this case must come before the
    // single ones. With 2 and 5 the English reads "2 kept out of spam, 5 in spam wait for your
    // review".
    if (New.KeptOut > 0 && New.Waiting > 0)
        return FilledIn(TranslatedText("RunSummary", KeptOutAndWaiting), {KeptOut, Waiting});
    if (New.KeptOut > 0)
        return FilledIn(TranslatedText("RunSummary", KeptOutOfSpam), {KeptOut});
    if (New.Waiting > 0)
        return FilledIn(TranslatedText("RunSummary", WaitForYourReview), {Waiting});
    return {};
}

// Uses the English sentences without translating them, the form that RetoldRow can recognise. Each
// addition takes the line so far as its %1, so the order here decides the nesting.
std::string CheckLine(const std::string& Account, const std::string& Status, const TNewCounts& New)
{
    const std::string Parts = NewMailParts(New.Spam, New.Unsorted, New.Friends);
    std::string Line = Parts.empty() ? FilledIn(NothingNewAfter, {Status})
                                     : FilledIn(NewAfter, {Status, std::to_string(New.Total()), Parts});
    if (New.KeptOut > 0)
        Line = FilledIn(KeptOutAfter, {Line, std::to_string(New.KeptOut)});
    if (New.Waiting > 0)
        Line = FilledIn(WaitingAfter, {Line, std::to_string(New.Waiting)});
    return Account + ": " + Line;
}

std::string LastCheckText(double At, const TNewCounts& New)
{
    const TDateParts P = DecodeDateTime(At);
    char Time[16];
    std::snprintf(Time, sizeof Time, "%02d:%02d", P.Hour, P.Minute);
    const std::string Text = NewMailNotificationText(New.Spam, New.Unsorted, New.Friends);
    // The notification's text starts with the program's name, which the tooltip already shows.
    const std::string Prefix = "Ostrel: ";
    // The prefix is cut only where the text begins with it, as rfind from position 0 checks no
    // other place; any other text is kept whole.
    const std::string What = Text.empty()                 ? TranslatedText("RunSummary", NothingNew)
                             : Text.rfind(Prefix, 0) == 0 ? Text.substr(Prefix.size())
                                                          : Text;
    return FilledIn(TranslatedText("RunSummary", LastCheck), {Time, What});
}

// Joins the failed rows as "account: text", separated by "; ", and returns an empty string when no
// row failed. FromBytes decides how the rows' bytes become characters.
QString TranslatedFailures(const std::vector<TStatusRow>& Rows, QString (*FromBytes)(std::string_view), bool Short)
{
    // Only the part of "Failed: %1" before the failure is dropped, as the English drops "Failed: ".
    const QString Failed = QCoreApplication::translate("RunSummary", FailedBecause).section(QStringLiteral("%1"), 0, 0);
    QString Text;
    for (const TStatusRow& R : Rows) {
        // Tested on the English text, since a translated status need not begin with this word.
        if (!R.Text.starts_with("Failed"))
            continue;
        QString Said = TranslatedStatus(FromBytes(R.Text));
        // In English, Failed is "Failed: ", so "Failed: timeout" becomes "timeout". Where a
        // translation puts %1 first, Failed is empty and the sentence stays whole.
        if (Short && R.Text.starts_with("Failed: ") && !Failed.isEmpty() && Said.startsWith(Failed))
            Said.remove(0, Failed.size());
        if (!Text.isEmpty())
            Text += QStringLiteral("; ");
        Text += FromBytes(R.Account) + QStringLiteral(": ") + Said;
    }
    return Text;
}

}  // namespace ostrel
