// The form of an address that every downloader requests byte for byte.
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

}  // namespace tovrel
