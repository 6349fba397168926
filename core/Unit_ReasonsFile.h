// Data/Reasons.dat: why each stored message is in its list, kept beside the message store.
//
// A side file rather than a new field of Messages.dat, so that the store stays readable by every
// earlier version. Text, one message a line:
//
//   Ostrel reasons 1
//   <account> TAB <uid> TAB <reason>
//
// with "\" written as "\\", and tab, CR and LF as "\t", "\r" and "\n". Only messages with a reason get
// a line. A file whose first line is not the one above is not ours (or is damaged) and is kept aside
// as every damaged data file is; a line that does not read is skipped, so one bad line costs one
// reason and nothing else.
#pragma once

#include <map>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view ReasonsFile = "Data/Reasons.dat";

// Account name and UID: a UID is only unique within its account's mailbox.
using TReasonKey = std::pair<std::string, std::string>;
using TReasonTable = std::map<TReasonKey, std::string>;

std::string EncodeReasons(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends);
// The lines of L's messages from First up to Last, as the file holds them after its first line: a
// save encodes runs of messages side by side. EncodeReasons({}, {}, {}) is the first line alone.
void AppendReasonLines(std::string& Out, const TMessageList& L, std::size_t First, std::size_t Last);
// Adds the lines of Bytes to Table; of lines with the same key the first counts. False when the first
// line is not the file's own; lines that do not read are skipped without making the file damaged.
bool DecodeReasons(std::string_view Bytes, TReasonTable& Table);
// Gives every message of L the reason Table has for its account and UID, if any.
void ApplyReasons(const TReasonTable& Table, TMessageList& L);

// Reads the file into the previous-run lists, where FileToMesLists put the stored messages.
void FileToReasons(TSharedState& S);

}  // namespace ostrel
