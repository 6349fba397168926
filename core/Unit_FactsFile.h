// Data/Facts.dat: what Ostrel keeps of each stored message beyond the message store and its reason:
// whose mark it carries, its Message-ID, and the evidence that it is wanted.
//
// A side file, like the reasons, so that Messages.dat keeps the bytes every version reads. Text, one
// message a line:
//
//   Ostrel facts 2
//   <account> TAB <uid> TAB <marks> TAB <message-id> TAB <evidence> TAB <detail>
//             TAB <list-id> TAB <trained> TAB <cites> TAB <tokens>
//
// <marks> is "u" for a mark the user set, "-" otherwise; <evidence> is "-", "reply", "organisation",
// "list" or "opinion", followed by "+" when the evidence kept the message out of spam. <trained> is "w"
// or "s" when the second opinion learned the message as wanted or spam, "-" otherwise; <cites> the
// Message-IDs it cites, separated by blanks; <tokens> its tokens as 8 hex digits separated by blanks.
// An empty value is written "-". Fields are escaped as in the reasons file. Files of the first version
// (the first six fields, first line "Ostrel facts 1") are read too. Only messages with something to keep get a line. A file whose first line is not the one above
// is kept aside as damaged; a line that does not read is skipped. A message without a line (one stored
// before this file existed) has no user mark: its mark counts as the program's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view FactsFile = "Data/Facts.dat";

std::string EncodeFacts(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends);
// The lines of L's messages from First up to Last, as the file holds them after its first line (see
// AppendReasonLines).
void AppendFactLines(std::string& Out, const TMessageList& L, std::size_t First, std::size_t Last);
// Gives the messages of the lists the facts Bytes has for their account and UID (the first line of a
// key counts). False when the first line is not the file's own.
bool DecodeFacts(std::string_view Bytes, TMessageList* const* Lists, std::size_t Count);

// Reads the file into the previous-run lists, where FileToMesLists put the stored messages.
void FileToFacts(TSharedState& S);

}  // namespace ostrel
