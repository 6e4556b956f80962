// The form of an address that every downloader requests byte for byte, and
// the bytes an address's percent-escapes stand for.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

// bytes with every byte at or above 0x80, every control byte (below 0x20, and
// 0x7F), the space and the characters an address may not hold as they stand
// (" < > \ ^ ` { | }) percent-encoded, upper-case hexadecimal. Percent-escapes
// already there, the reserved characters and every other ASCII byte stay as
// they are, so encoding twice changes nothing.
std::string uriEncoded(std::string_view bytes);

// text with every "%" followed by two hexadecimal digits (either case)
// replaced by the byte they name; a "%" without two such digits stays as it
// is. The bytes that come out may be anything, a zero byte included.
std::string uriDecoded(std::string_view text);

}  // namespace tovrel
