/*
 * Maps TOstrelSettings to the keys of an INI file and back. Loading begins with the defaults and
 * replaces each value whose key holds something usable, so a spoiled key costs only itself. Saving
 * lets QSettings change a scratch copy of the present file, whose finished bytes then replace the
 * real one. Keys that Write does not touch survive through that copy; the AuthServIds array
 * depends on this, being read here but not written. A key added to Write needs its reading side
 * too, or the next load and save would reset it to its default.
 */
#include "Unit_OstrelSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "Unit_DataFile.h"

namespace ostrel {
namespace {

// A value outside Low .. High is not clamped but replaced: with a range of 1 .. 3650, a stored
// 5000 gives Default, not 3650. Text that is no number leaves Ok false and ends the same way.
int IntIn(const QSettings& Ini, const char* Key, int Default, int Low, int High)
{
    bool Ok = false;
    const int V = Ini.value(Key, Default).toInt(&Ok);
    return Ok && V >= Low && V <= High ? V : Default;
}

// Reads the value as text, so that a word that is neither true nor false can be told apart and
// give Default; "yes", for one, counts as unknown here.
bool BoolOf(const QSettings& Ini, const char* Key, bool Default)
{
    const QVariant V = Ini.value(Key);
    if (!V.isValid())
        return Default;
    const QString T = V.toString().trimmed().toLower();
    if (T == "true" || T == "1")
        return true;
    if (T == "false" || T == "0")
        return false;
    return Default;
}

void Write(QSettings& Ini, const TOstrelSettings& S)
{
    Ini.setValue("RecycleBin/Enabled", S.Bin.Enabled);
    Ini.setValue("RecycleBin/KeepDays", S.Bin.KeepDays);
    Ini.setValue("RecycleBin/MaxMegabytes", S.Bin.MaxMegabytes);
    Ini.setValue("Checks/EveryMinutes", S.CheckMinutes);
    Ini.setValue("Checks/Notify", S.Notify == TNotifyWhen::BackgroundOnly ? QStringLiteral("background")
                                  : S.Notify == TNotifyWhen::Never    ? QStringLiteral("false")
                                                                      : QStringLiteral("true"));
    Ini.setValue("Checks/DeleteProgramMarks", S.BackgroundDeletesProgramMarks);
    Ini.setValue("Protection/KeepWantedOutOfSpam", S.KeepWantedOutOfSpam);
    Ini.setValue("Passwords/Keyring", S.KeyringPasswords);
    Ini.setValue("Passwords/TokensMarked", S.TokensMarked);
    // The array is removed first because writing a shorter one leaves the old entries beyond its
    // end in the file: going from three certificates to one would keep the keys of entries 2 and
    // 3. The other arrays below are cleared for the same reason.
    Ini.remove("TrustedCertificates");
    Ini.beginWriteArray("TrustedCertificates", static_cast<int>(S.TrustedCertificates.size()));
    for (int i = 0; i < static_cast<int>(S.TrustedCertificates.size()); ++i) {
        const TTrustedCertificate& T = S.TrustedCertificates[static_cast<std::size_t>(i)];
        Ini.setArrayIndex(i);
        // Account names are bytes in the lists' code page: Latin-1 carries them over unchanged.
        Ini.setValue("Account", QString::fromLatin1(T.Account.data(), static_cast<qsizetype>(T.Account.size())));
        Ini.setValue("Server", QString::fromLatin1(T.Server.data(), static_cast<qsizetype>(T.Server.size())));
        Ini.setValue("Port", T.Port);
        Ini.setValue("Sha256", QString::fromStdString(T.Fingerprint));
    }
    Ini.endArray();
    // Only what was set is written: a client ID the build has must not be pinned by an old settings file.
    const auto SetOrRemove = [&](const char* Key, const std::string& Value) {
        // An empty value has to remove its key, not just skip it: Ini starts from a copy of the
        // old file, where the earlier ID would otherwise stay.
        if (Value.empty())
            Ini.remove(Key);
        else
            Ini.setValue(Key, QString::fromStdString(Value));
    };
    SetOrRemove("OAuth2/MicrosoftClientId", S.ClientIds.Microsoft);
    SetOrRemove("OAuth2/GoogleClientId", S.ClientIds.Google);
    SetOrRemove("OAuth2/GoogleClientSecret", S.ClientIds.GoogleSecret);
    Ini.remove("SignIn");
    Ini.beginWriteArray("SignIn", static_cast<int>(S.SignIns.size()));
    for (int i = 0; i < static_cast<int>(S.SignIns.size()); ++i) {
        const TAccountSignIn& E = S.SignIns[static_cast<std::size_t>(i)];
        Ini.setArrayIndex(i);
        Ini.setValue("Account", QString::fromLatin1(E.Account.data(), static_cast<qsizetype>(E.Account.size())));
        Ini.setValue("Provider", QString::fromStdString(E.SignIn.Provider));
        // The pairs point at the strings instead of copying them. A field left out here reads back
        // as an empty string, and the removal above made sure that no old value stands in its
        // place.
        for (const auto& [Key, Value] : {std::pair{"AuthorizationUrl", &E.SignIn.AuthorizationUrl},
                                         std::pair{"TokenUrl", &E.SignIn.TokenUrl}, std::pair{"Scope", &E.SignIn.Scope},
                                         std::pair{"ClientId", &E.SignIn.ClientId}})
            if (!Value->empty())
                Ini.setValue(Key, QString::fromStdString(*Value));
    }
    Ini.endArray();
    Ini.remove("Protocol");
    Ini.beginWriteArray("Protocol", static_cast<int>(S.Protocols.size()));
    for (int i = 0; i < static_cast<int>(S.Protocols.size()); ++i) {
        const TAccountProtocol& E = S.Protocols[static_cast<std::size_t>(i)];
        Ini.setArrayIndex(i);
        Ini.setValue("Account", QString::fromLatin1(E.Account.data(), static_cast<qsizetype>(E.Account.size())));
        // The list holds IMAP accounts only, so the word is fixed; ReadProtocols drops an entry
        // with any other word.
        Ini.setValue("Protocol", QStringLiteral("IMAP"));
        if (!E.DeleteTo.empty())
            Ini.setValue("DeleteTo", QString::fromStdString(E.DeleteTo));
    }
    Ini.endArray();
    Ini.remove("Encryption");
    Ini.beginWriteArray("Encryption", static_cast<int>(S.Encryption.size()));
    for (int i = 0; i < static_cast<int>(S.Encryption.size()); ++i) {
        const TAccountEncryption& E = S.Encryption[static_cast<std::size_t>(i)];
        Ini.setArrayIndex(i);
        Ini.setValue("Account", QString::fromLatin1(E.Account.data(), static_cast<qsizetype>(E.Account.size())));
        Ini.setValue("Known", QString::fromStdString(EncryptionWord(E.Known)));
    }
    Ini.endArray();
}

// The array readers share one pattern: take the size, read each entry whole, keep it only if its
// required fields are there, and close the array. A dropped entry also leaves the file at the next
// save, since Write builds the arrays anew from these lists.
std::vector<TAccountProtocol> ReadProtocols(QSettings& Ini)
{
    std::vector<TAccountProtocol> List;
    const int Size = Ini.beginReadArray("Protocol");
    // Size comes from the array's own size key, not from counting entries, so the limit bounds the
    // loop when a damaged file claims a huge number.
    for (int i = 0; i < Size && i < 10000; ++i) {
        Ini.setArrayIndex(i);
        TAccountProtocol E;
        // Undoes the Latin-1 step in Write: byte 0xE9 was stored as the character U+00E9 and
        // becomes 0xE9 again. The name is not trimmed as other fields are, so it stays equal to
        // the account's name byte for byte.
        E.Account = Ini.value("Account").toString().toLatin1().toStdString();
        E.DeleteTo = Ini.value("DeleteTo").toString().toStdString();
        // Only what this version knows: anything else stays POP3, as an account without an entry.
        if (!E.Account.empty() && Ini.value("Protocol").toString().trimmed().compare("IMAP", Qt::CaseInsensitive) == 0)
            List.push_back(std::move(E));
    }
    // Closes the array's group; without it the keys read next would be looked up inside this
    // array.
    Ini.endArray();
    return List;
}

std::vector<TAccountEncryption> ReadEncryption(QSettings& Ini)
{
    std::vector<TAccountEncryption> List;
    const int Size = Ini.beginReadArray("Encryption");
    for (int i = 0; i < Size && i < 10000; ++i) {
        Ini.setArrayIndex(i);
        TAccountEncryption E;
        E.Account = Ini.value("Account").toString().toLatin1().toStdString();
        E.Known = EncryptionFromWord(Ini.value("Known").toString().trimmed().toStdString());
        // An entry that comes out as Unknown says no more than having none, so it is left out.
        if (!E.Account.empty() && E.Known != TEncryption::Unknown)
            List.push_back(std::move(E));
    }
    Ini.endArray();
    return List;
}

std::vector<TAccountSignIn> ReadSignIns(QSettings& Ini)
{
    std::vector<TAccountSignIn> List;
    const int Size = Ini.beginReadArray("SignIn");
    for (int i = 0; i < Size && i < 10000; ++i) {
        Ini.setArrayIndex(i);
        TAccountSignIn E;
        E.Account = Ini.value("Account").toString().toLatin1().toStdString();
        E.SignIn.Provider = Ini.value("Provider").toString().trimmed().toStdString();
        E.SignIn.AuthorizationUrl = Ini.value("AuthorizationUrl").toString().trimmed().toStdString();
        E.SignIn.TokenUrl = Ini.value("TokenUrl").toString().trimmed().toStdString();
        E.SignIn.Scope = Ini.value("Scope").toString().trimmed().toStdString();
        E.SignIn.ClientId = Ini.value("ClientId").toString().trimmed().toStdString();
        // Only the presence of a provider is checked, not whether its name is a known one; the
        // URLs, scope and client ID may be empty.
        if (!E.Account.empty() && !E.SignIn.Provider.empty())
            List.push_back(std::move(E));
    }
    Ini.endArray();
    return List;
}

std::vector<TTrustedCertificate> ReadTrusted(QSettings& Ini)
{
    std::vector<TTrustedCertificate> List;
    const int Size = Ini.beginReadArray("TrustedCertificates");
    for (int i = 0; i < Size && i < 10000; ++i) {
        Ini.setArrayIndex(i);
        TTrustedCertificate T;
        T.Account = Ini.value("Account").toString().toLatin1().toStdString();
        T.Server = Ini.value("Server").toString().toLatin1().toStdString();
        // A port that is missing, no number or above 65535 becomes 0, which the test below rejects
        // together with a stored 0.
        T.Port = IntIn(Ini, "Port", 0, 0, 65535);
        // Trimmed and put in upper case before IsFingerprint looks at it, so a fingerprint typed
        // in lower case takes the same form as the others.
        T.Fingerprint = Ini.value("Sha256").toString().trimmed().toUpper().toStdString();
        // A half-written or hand-mangled entry trusts nothing.
        if (!T.Account.empty() && !T.Server.empty() && T.Port > 0 && IsFingerprint(T.Fingerprint))
            List.push_back(std::move(T));
    }
    Ini.endArray();
    return List;
}

}  // namespace

// Nothing is put between the two parts, so DataDir must end with a slash: "home/" gives
// "home/Data/Ostrel.ini".
std::string OstrelSettingsPath(const std::string& DataDir) { return DataDir + "Data/Ostrel.ini"; }

TOstrelSettings LoadOstrelSettings(const std::string& DataDir, double Now)
{
    TOstrelSettings S;
    const std::string Path = OstrelSettingsPath(DataDir);
    if (!FileExists(Path))
        return S;
    // The bytes are not used; the read only tells whether the file can be read at all. One that
    // cannot gives the defaults and stays where it is, while one that can be read but not parsed
    // is moved aside below.
    const TFileBytes F = ReadWholeFile(Path);
    if (F.Status != TReadStatus::Read)
        return S;
    QSettings Ini(QString::fromStdString(Path), QSettings::IniFormat);
    if (Ini.status() != QSettings::NoError) {
        // Whatever the user had set is still in the file kept aside; the defaults go on from here.
        KeepDamagedAside(Path, Now);
        return S;
    }
    // A default-made record supplies the fallbacks, so the bin's defaults are stated in
    // TBinSettings alone.
    const TBinSettings D;
    S.Bin.Enabled = BoolOf(Ini, "RecycleBin/Enabled", D.Enabled);
    S.Bin.KeepDays = IntIn(Ini, "RecycleBin/KeepDays", D.KeepDays, 1, 3650);
    S.Bin.MaxMegabytes = IntIn(Ini, "RecycleBin/MaxMegabytes", D.MaxMegabytes, 1, 1048576);
    // 1440 minutes are one day. A larger number, such as 2000, falls back to 0 and so turns
    // background checks off.
    S.CheckMinutes = IntIn(Ini, "Checks/EveryMinutes", 0, 0, 1440);
    // The word "background" must be tested first: BoolOf does not know it and would return its
    // default, true, making it EveryRun.
    S.Notify = Ini.value("Checks/Notify").toString().trimmed().toLower() == "background" ? TNotifyWhen::BackgroundOnly
               : BoolOf(Ini, "Checks/Notify", true)                                    ? TNotifyWhen::EveryRun
                                                                                       : TNotifyWhen::Never;
    S.BackgroundDeletesProgramMarks = BoolOf(Ini, "Checks/DeleteProgramMarks", false);
    S.KeepWantedOutOfSpam = BoolOf(Ini, "Protection/KeepWantedOutOfSpam", true);
    // As this array is typed in by hand, note that its size key must be there too: without it
    // QSettings reports 0 entries and nothing is read.
    const int Ids = Ini.beginReadArray("AuthServIds");
    for (int i = 0; i < Ids && i < 1000; ++i) {
        Ini.setArrayIndex(i);
        std::string Account = Ini.value("Account").toString().toLatin1().toStdString();
        std::string Id = Ini.value("Id").toString().trimmed().toStdString();
        if (!Account.empty() && !Id.empty())
            S.AuthServIds.emplace_back(std::move(Account), std::move(Id));
    }
    Ini.endArray();
    S.KeyringPasswords = BoolOf(Ini, "Passwords/Keyring", true);
    S.TokensMarked = BoolOf(Ini, "Passwords/TokensMarked", false);
    S.TrustedCertificates = ReadTrusted(Ini);
    S.ClientIds.Microsoft = Ini.value("OAuth2/MicrosoftClientId").toString().trimmed().toStdString();
    S.ClientIds.Google = Ini.value("OAuth2/GoogleClientId").toString().trimmed().toStdString();
    S.ClientIds.GoogleSecret = Ini.value("OAuth2/GoogleClientSecret").toString().trimmed().toStdString();
    S.SignIns = ReadSignIns(Ini);
    S.Encryption = ReadEncryption(Ini);
    S.Protocols = ReadProtocols(Ini);
    return S;
}

// Every early return comes before the real file is touched; only WriteFileAtomic at the end
// replaces it.
bool SaveOstrelSettings(const std::string& DataDir, const TOstrelSettings& S)
{
    // QSettings writes the INI text; the file itself is replaced the way every data file is. Keys of
    // later versions that this one does not know are carried over.
    const std::string Path = OstrelSettingsPath(DataDir);
    // Made inside Data, which must therefore exist already. The folder and its contents are
    // deleted when Scratch goes out of scope, on failure as on success.
    QTemporaryDir Scratch(QString::fromStdString(DataDir + "Data/.ini-XXXXXX"));
    if (!Scratch.isValid())
        return false;
    const QString Temp = Scratch.filePath("Ostrel.ini");
    const TFileBytes Old = ReadWholeFile(Path);
    // Copy lives only in this block, because its end flushes and closes the file before QSettings
    // opens the same path. Without a readable old file, QSettings starts with an empty one.
    if (Old.Status == TReadStatus::Read) {
        QFile Copy(Temp);
        if (!Copy.open(QIODevice::WriteOnly) || Copy.write(Old.Bytes.data(), qint64(Old.Bytes.size())) != qint64(Old.Bytes.size()))
            return false;
    }
    {
        QSettings Ini(Temp, QSettings::IniFormat);
        if (Ini.status() != QSettings::NoError)
            Ini.clear();
        Write(Ini, S);
        // QSettings holds changes back in memory; sync writes them out now, and only after that
        // can status tell of a failed write.
        Ini.sync();
        if (Ini.status() != QSettings::NoError)
            return false;
    }
    const TFileBytes Made = ReadWholeFile(Temp.toStdString());
    return Made.Status == TReadStatus::Read && WriteFileAtomic(Path, Made.Bytes, 0600);
}

}  // namespace ostrel
