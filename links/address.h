// What of a decoded download link may reach the download-address box, the
// clipboard and a script reading tovrel-decode: the address free of control
// bytes, and for a wrapped link one a download manager fetches; shown in code
// page 936, and handed on in the form that requests the very bytes the link
// named. The window, tovrel-get and tovrel-decode all go through
// downloadAddress.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tovrel {

// Whether a decoded address is UTF-8 rather than code page 936: it is
// well-formed UTF-8 throughout and holds at least one character of three or
// four bytes. Two-byte UTF-8 sequences alone do not count, since a common
// code page 936 character often has exactly that shape (学习 is D1 A7 CF B0,
// well-formed UTF-8); a three- or four-byte sequence needs a lead byte from
// E0 to F4 that the most common hanzi (GB2312 rows B0 to D7) never have.
// bench/cp936_as_utf8.py measures it: of the 14.1 million names of two common
// hanzi, 3.3% are well-formed UTF-8 and none has a longer sequence; names of
// rare characters drawn at random from all of code page 936 are misread in
// 0.9% (two characters) to 0.05% (four).
bool isUtf8Address(TextView address);

// A wrapped link's decoded address in code page 936: a UTF-8 address (see
// isUtf8Address) converted, each character without a code page 936 form kept
// as its UTF-8 bytes percent-encoded; any other address unchanged.
Text addressInCodePage936(TextView address);

enum class AddressFault {
    none,
    // A byte below 0x20 or 0x7F: pasted into a terminal, a line break runs
    // what follows it, an escape sequence rewrites the screen.
    controlCharacter,
    // A wrapped link whose address is not one a download manager fetches
    // (javascript:, file:, ...).
    notADownloadScheme,
};

// Why an address may not be shown; none for one that may, and for the empty
// text. Only an address decoded out of a thunder, flashget or qqdl link must
// begin with "http://", "https://", "ftp://", "ed2k://" or "magnet:?"
// (letter case ignored); a plain link has passed by its first letters already.
AddressFault addressFault(TextView address, bool decodedFromWrappedLink);

// The line written to standard error when an address is not shown.
std::string_view faultMessage(AddressFault fault);

// The code page a link's own bytes are in: that of the page that carried it.
enum class LinkCoding { codePage936, utf8 };

// One address in its two forms, both empty when there is none.
struct DownloadAddress {
    // What the download-address box shows: code page 936, readable; a
    // character without a code page 936 form stays as its UTF-8 bytes
    // percent-encoded.
    Text shown;
    // What is handed on (the clipboard, tovrel-get's output): the bytes the
    // link named, before any conversion for showing, through uriEncoded. Every
    // downloader requests exactly these bytes.
    std::string fetchable;
};

// The address behind a link: decodeDownloadLink gives its bytes (a wrapped
// link's decoded payload, a plain link's own bytes in linkCoding). Shown: a
// wrapped link's through addressInCodePage936, a plain link's converted from
// UTF-8 when linkCoding says so. Both empty when addressFault finds a fault in
// what would be shown, which it reports on standard error in one line.
DownloadAddress downloadAddress(TextView link, LinkCoding linkCoding = LinkCoding::codePage936);

}  // namespace tovrel
