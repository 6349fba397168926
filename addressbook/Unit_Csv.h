// Address books exported as comma-separated values: Outlook, Thunderbird, Google, Apple, Yahoo and
// every spreadsheet a user keeps addresses in.
#pragma once

#include <QByteArray>

#include <vector>

#include "Unit_Contacts.h"

namespace ostrel {

// Quoting as RFC 4180 has it (and as spreadsheets write it); the separator is the comma, semicolon or
// tab that the header row holds most of. The header row decides which columns hold addresses (see
// IsAddressColumn) and which the name. One contact per non-empty address cell, row by row; a cell may
// hold several addresses joined by " ::: " as Google writes them. *IsCsv is false, and nothing is
// returned, when no header names an address column.
std::vector<TContact> ReadCsv(QByteArray Bytes, bool* IsCsv);

// Whether a column with this header holds mail addresses: one of its words (split at anything but a
// letter or digit) is "mail" or "email" or ends in "email" ("E-mail 2 Address", "Primary Email",
// "mozillaSecondEmail", Google's "E-mail 1 - Value"), and none of its words describes the address
// rather than being it ("E-mail Type", "E-mail Display Name", Google's "E-mail 1 - Label").
// "Mailing Address" is a postal address and does not count.
bool IsAddressColumn(const QString& Header);

}  // namespace ostrel
