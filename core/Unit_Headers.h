// Header blocks: read the fields the program sorts by, and write the block the message store keeps.
//
// The same parser reads what a POP3 server returns for "TOP n 0" and what the store wrote, so it has to
// survive anything a hostile server sends and still read our own output back byte for byte. All text is
// Windows-1251 bytes; nothing here converts between character sets. Pure functions: safe on any number
// of worker threads at once.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_MyMessage.h"

namespace ostrel {

// Hard limits on what one header block may cost. A server decides what it sends us, so every size that
// grows with its input is capped here.
struct THeaderLimits {
    std::size_t MaxBlockBytes = 1 << 20;    // bytes of a header block looked at; the rest is ignored
    std::size_t MaxFieldBytes = 64 * 1024;  // bytes of one unfolded field value kept; the rest is cut off
    std::size_t MaxAddresses = 1000;        // addresses kept per address list; further ones are dropped
    std::size_t MaxCites = 100;             // Message-IDs kept of In-Reply-To and References together
    std::size_t MaxAuthResults = 16;        // Authentication-Results fields kept, the topmost ones
};

// A Message-ID longer than this is no Message-ID (a header line holds at most 998 bytes): it is ignored.
inline constexpr std::size_t MaxMessageIdBytes = 996;

enum THeaderLimitHit : unsigned {
    HeaderWithinLimits = 0,
    HeaderBlockCut = 1,      // the header section went on past MaxBlockBytes
    HeaderFieldCut = 2,      // a field the program reads held more than MaxFieldBytes
    HeaderAddressesCut = 4,  // Reply-To, To or Cc held more than MaxAddresses entries
};

// Fills From, Sender, ReplyTo, Recipients (To), CCList, Subject and Organization of Msg from a header
// block (clears them first; leaves UID, Size, DelIt, Account, SubjectText and BccList alone), and the
// facts that tell wanted mail: MessageId, Cites (In-Reply-To first, then References from the newest
// back) and AuthResults (topmost first). Never fails on content: returns which limits cut something,
// as a bit set of THeaderLimitHit.
unsigned ParseHeaderBlock(std::string_view Block, TMyMessage& Msg, const THeaderLimits& Limits = {});

// The block the message store keeps: the header fields, an empty line, no body and a last line ".",
// every line ended by CR LF. ParseHeaderBlock with WrittenBlockLimits reads every field back exactly as
// Msg holds it.
std::string WriteHeaderBlock(const TMyMessage& Msg);
// The same appended to Out: a store of many messages is written through one buffer.
void AppendHeaderBlock(std::string& Out, const TMyMessage& Msg);

// For reading back a block of our own. Written as encoded words, a value the parser kept whole can grow
// past MaxFieldBytes, and a block past MaxBlockBytes, so sizes are not cut here; the caller holds the
// whole block already. The address limit stays: no record read from a server holds more.
inline constexpr THeaderLimits WrittenBlockLimits{.MaxBlockBytes = std::numeric_limits<std::size_t>::max(),
                                                  .MaxFieldBytes = std::numeric_limits<std::size_t>::max()};

// The entries of an address-list field value (unfolded). At most MaxAddresses entries are returned;
// *Cut, when given, tells whether further entries were dropped.
TEmailAddressList ParseAddressList(std::string_view Value, std::size_t MaxAddresses = 1000,
                                   bool* Cut = nullptr);

// The Message-IDs of a Message-ID, In-Reply-To or References value, in order, without their angle
// brackets: "<" up to the next ">", with no blank, "<" or control byte between and at most
// MaxMessageIdBytes long. Anything else (an unbalanced "<", an empty "<>", comments, words) is skipped.
// At most Max are appended to Out.
void ParseMessageIds(std::string_view Value, std::vector<std::string>& Out, std::size_t Max = 1000);

// Text with RFC 2047 encoded words in ISO-* and WINDOWS-* character sets replaced by their raw bytes;
// words in any other character set, and words that do not decode, stay exactly as they stand.
std::string DecodeEncodedWords(std::string_view Text);

}  // namespace ostrel
