/*
 * Holds the work of the deleted-messages window that needs no widget: the texts for a row and for
 * the summary, the "Not spam" and restore steps, and the copying of a kept file. Restoring builds
 * on NotSpam, so a message is asked back only after its sender has been entered in the white list.
 * The functions keep no state of their own; lasting changes go to the shared state, the bin or the
 * target file.
 */
#include "Unit_DeletedLogic.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <limits>

#include "Unit_Ansi.h"
#include "Unit_DateTime.h"
#include "Unit_DropLogic.h"
#include "Unit_Evidence.h"
#include "Unit_Rounding.h"
#include "Unit_RunSummary.h"

namespace ostrel {

TDeletedRow DeletedRowTexts(const TBinEntry& Entry)
{
    const TDateParts D = DecodeDateTime(Entry.DeletedAt);
    TDeletedRow R;
    R.DeletedAt = QString::asprintf("%04d-%02d-%02d %02d:%02d", D.Year, D.Month, D.Day, D.Hour, D.Minute);
    R.From = FromAnsi(Entry.From);
    R.Subject = FromAnsi(Entry.Subject);
    // A message too small to round to a kilobyte is not shown as empty.
    const auto Kb = KiloBytes(Entry.Size);
    R.Size = Kb == 0 && Entry.Size > 0 ? QStringLiteral("<1") : QString::number(Kb);
    R.Account = FromAnsi(Entry.Account);
    R.Reason = QString::fromStdString(ReasonText(Entry.Reason, TranslatedText));
    // The mark is added to the finished reason text, so the window can measure its widest form
    // through this same function.
    if (Entry.Place.Restore)
        R.Reason = QCoreApplication::translate("DeletedLogic", "%1, to be restored").arg(R.Reason);
    R.Why = TranslatedReason(FromAnsi(Entry.Why));
    return R;
}

// A message that already waits for its restore does not count, so it cannot be requested a second
// time.
bool Restorable(const TBinEntry& Entry) { return Entry.Place.Known() && !Entry.Place.Restore; }

std::size_t RestoreToInbox(TSharedState& S, TRecycleBin& Bin, const std::vector<TBinEntry>& Entries)
{
    std::vector<std::string> Files;
    // The order of the test matters: NotSpam changes the rules and the opinion, so it must not run
    // for an entry that cannot be restored. An entry whose header cannot be read is left out of
    // the request.
    for (const TBinEntry& E : Entries)
        if (Restorable(E) && NotSpam(S, Bin, E))
            Files.push_back(E.File);
    return Bin.RequestRestore(Files);
}

QString HumanSize(std::int64_t Bytes)
{
    if (Bytes < 1024)
        return Bytes == 1 ? QCoreApplication::translate("DeletedLogic", "1 byte")
                          : QCoreApplication::translate("DeletedLogic", "%1 bytes").arg(Bytes);
    static constexpr std::array<const char*, 5> Units{
        QT_TRANSLATE_NOOP("DeletedLogic", "KB"), QT_TRANSLATE_NOOP("DeletedLogic", "MB"),
        QT_TRANSLATE_NOOP("DeletedLogic", "GB"), QT_TRANSLATE_NOOP("DeletedLogic", "TB"),
        QT_TRANSLATE_NOOP("DeletedLogic", "PB")};
    double Unit = 1024;
    std::size_t U = 0;
    // Sizes are counted in tenths of a unit to show one decimal: 1536 bytes give 15 tenths, shown
    // as 1.5 KB.
    std::int64_t Tenths = RoundHalfEven(double(Bytes) * 10 / Unit);
    // The limit of 10240 tenths is tested after rounding. 1048575 bytes round to 10240 tenths of a
    // KB and so become 1.0 MB instead of 1024.0 KB. Each step starts again from Bytes, so rounding
    // errors do not add up, and the last unit simply keeps growing.
    while (Tenths >= 10240 && U + 1 < Units.size()) {
        Unit *= 1024;
        ++U;
        Tenths = RoundHalfEven(double(Bytes) * 10 / Unit);
    }
    // The decimal separator is the language's, so the figure and its unit are one text.
    return QCoreApplication::translate("DeletedLogic", "%1.%2 %3")
        .arg(Tenths / 10)
        .arg(Tenths % 10)
        .arg(QCoreApplication::translate("DeletedLogic", Units[U]));
}

QString BinSummaryText(std::size_t Count, std::int64_t Bytes, const TBinSettings& Settings, bool Usable)
{
    QString Text = Count == 0   ? QCoreApplication::translate("DeletedLogic", "No deleted messages.")
                   : Count == 1 ? QCoreApplication::translate("DeletedLogic", "1 message, %1.").arg(HumanSize(Bytes))
                                : QCoreApplication::translate("DeletedLogic", "%1 messages, %2.")
                                      .arg(Count)
                                      .arg(HumanSize(Bytes));
    // The cases are tested in order: when keeping is switched off, the state of the folder is not
    // mentioned.
    if (!Settings.Enabled)
        return Text + " " + QCoreApplication::translate("DeletedLogic", "Deleted messages are no longer kept.");
    if (!Usable)
        return Text + " " +
               QCoreApplication::translate("DeletedLogic", "The folder for deleted messages cannot be used, so no "
                                                           "message is deleted from a server until it can.");
    const QString Days = Settings.KeepDays == 1
                             ? QCoreApplication::translate("DeletedLogic", "1 day")
                             : QCoreApplication::translate("DeletedLogic", "%1 days").arg(Settings.KeepDays);
    return Text + " " +
           QCoreApplication::translate("DeletedLogic", "Kept for %1, at most %2 MB; the oldest go first.")
               .arg(Days)
               .arg(Settings.MaxMegabytes);
}

bool NotSpam(TSharedState& S, const TRecycleBin& Bin, const TBinEntry& Entry)
{
    TMyMessage M;
    // Without a readable header there is no sender to enter, so the function returns before it
    // changes anything.
    if (!Bin.ReadHeader(Entry.File, M))
        return false;
    // The entry's 64-bit size is clamped to the message's 32-bit field: 3221225472 bytes become
    // 2147483647 instead of wrapping to a negative number.
    M.Size = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(Entry.Size, 0, std::numeric_limits<std::int32_t>::max()));
    EnterSenders(S, S.WhiteAddrList, M, Entry.Reason == TBinReason::Unsorted);
    // As a drop out of spam: the opinion learns it as wanted, and a reply to it is wanted.
    TeachOpinion(S, M, TTrained::Wanted);
    RememberKept(S, M);
    return true;
}

bool CopyKeptFile(const std::string& Source, const QString& Target)
{
    QFile In(QString::fromStdString(Source));
    if (Source.empty() || !In.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // copy leaves an existing file as it was.
    QSaveFile Out(Target);
    if (!Out.open(QIODevice::WriteOnly))
        return false;
    // Reading 1 MiB at a time keeps memory use small for large messages.
    constexpr qint64 Chunk = 1 << 20;
    while (!In.atEnd()) {
        const QByteArray Bytes = In.read(Chunk);
        if (Bytes.isEmpty() && In.error() != QFileDevice::NoError)
            break;
        if (Out.write(Bytes) != Bytes.size())
            break;
    }
    // Both ways out of the loop meet here, so a partial copy is discarded and not committed.
    if (In.error() != QFileDevice::NoError || Out.error() != QFileDevice::NoError) {
        Out.cancelWriting();
        return false;
    }
    return Out.commit();
}

QString SuggestedFileName(const TBinEntry& Entry)
{
    // Line breaks and runs of spaces become single spaces first, so they do not turn into
    // underscores: "Re: offer?" gives "Re_ offer_.eml".
    QString Name = FromAnsi(Entry.Subject).simplified();
    for (QChar& C : Name)
        if (C.unicode() < 0x20 || C.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(C))
            C = u'_';
    // A leading dot would hide the file.
    while (Name.startsWith(u'.'))
        Name.remove(0, 1);
    Name.truncate(100);
    // Cutting at 100 characters can leave a space at the end, so trimming comes after it.
    Name = Name.trimmed();
    // A subject of dots alone, such as "...", is empty by now and gives "message.eml".
    if (Name.isEmpty())
        Name = QStringLiteral("message");
    return Name + QStringLiteral(".eml");
}

}  // namespace ostrel
