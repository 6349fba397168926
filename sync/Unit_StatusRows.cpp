/*
 * Keeps one row per account by linear search: Update creates a row on the first report and
 * overwrites it afterwards, leaving its security and certificate alone.
 */
#include "Unit_StatusRows.h"

namespace ostrel {

void TStatusRows::Update(std::string_view Account, std::string_view Text, int Percent)
{
    bool Found = false;
    for (TStatusRow& R : Rows)
        if (R.Account == Account) {
            R.Text = std::string(Text);
            R.Percent = Percent;
            Found = true;
        }
    if (!Found)
        Rows.push_back({std::string(Account), std::string(Text), Percent});
}

// Without a row for Account nothing happens, so Update has to come first.
void TStatusRows::SetSecurity(std::string_view Account, TConnectionSecurity Security)
{
    for (TStatusRow& R : Rows)
        if (R.Account == Account)
            R.Security = Security;
}

void TStatusRows::SetCertificate(std::string_view Account, const TCertificateCheck& Certificate)
{
    for (TStatusRow& R : Rows)
        if (R.Account == Account)
            R.Certificate = Certificate;
}

}  // namespace ostrel
