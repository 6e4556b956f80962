/*
 * Cuts values out of received text. One form takes the span between a start marker and the first
 * end marker after it, with the quote word in the markers standing for a double quote. A second
 * form does the same with a byte search for UTF-8 text, and a third takes what follows a header
 * line's colon.
 */
#include "text/markers.h"

#include "text/walk.h"

namespace tovrel {

namespace {

// "#引号", written in markers where the page has a double quote.
constexpr TextView kQuoteWord = "#\xd2\xfd\xba\xc5";

}  // namespace

Text textBetween(TextView source, TextView startMarker, TextView endMarker, int startPosition,
                 bool caseSensitive) {
    // Both markers are rewritten before any search, so a marker written with the quote word
    // matches a double quote in source.
    const Text start = replaceSubtext(startMarker, kQuoteWord, "\"", true);
    const Text end = replaceSubtext(endMarker, kQuoteWord, "\"", true);
    const bool ignoreCase = !caseSensitive;

    const int first = findText(source, start, startPosition, ignoreCase);
    if (first == -1) return {};
    const int contentStart = first + textLength(start);
    const int last = findText(source, end, contentStart, ignoreCase);
    if (last == -1) return {};
    return midText(source, contentStart, last - contentStart);
}

Text utf8TextBetween(TextView source, TextView startMarker, TextView endMarker) {
    // Empty markers are refused at once, because the byte search reads the marker's first byte.
    if (startMarker.empty() || endMarker.empty()) return {};
    const std::size_t first = findAtByte(source, startMarker, 0, true);
    if (first == TextView::npos) return {};
    // The end search starts past the start marker, so the two never overlap: in "x=[5]" with
    // markers "[" and "]", first is 2, contentStart 3, last 4, giving "5".
    const std::size_t contentStart = first + startMarker.size();
    const std::size_t last = findAtByte(source, endMarker, contentStart, true);
    if (last == TextView::npos) return {};
    return Text(source.substr(contentStart, last - contentStart));
}

Text valueAfterColon(TextView line) {
    const int colon = findText(line, ":", 0, false);
    if (colon == -1) return {};
    return trimBothEnds(rightText(line, textLength(line) - colon));
}

}  // namespace tovrel
