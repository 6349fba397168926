// vCard files (versions 2.1, 3.0 and 4.0), as phones, Google, Apple, Outlook, Thunderbird and Evolution
// write them.
#pragma once

#include <QByteArray>

#include <vector>

#include "Unit_Contacts.h"

namespace ostrel {

// One contact for every EMAIL of every card, in file order, named by the card's FN or else by its N
// ("Given Family"). Cards nested in another card (2.1 AGENT) are skipped; a card cut off at the end of
// the file still counts. Text without cards gives nothing.
std::vector<TContact> ReadVCards(QByteArray Bytes);

}  // namespace ostrel
