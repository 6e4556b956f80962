/*
 * Converts between code page 936 bytes and QString by going through UTF-16 with base/codepage.h's
 * conversions, each way.
 */
#include "shell/text_edge.h"

#include <QStringView>

#include "base/codepage.h"

namespace tovrel {

QString textToQString(std::string_view text) {
    const std::u16string units = ansiToUtf16(text);
    // The explicit length keeps embedded NUL characters.
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

std::string qstringToText(const QString& string) {
    const QStringView units(string);
    return utf16ToAnsi(std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
}

}  // namespace tovrel
