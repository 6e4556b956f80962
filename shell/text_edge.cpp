#include "shell/text_edge.h"

#include "base/codepage.h"

namespace tovrel {

// The code page conversions map the user-defined and unassigned two-byte
// codes to the private-use characters themselves, as Windows does, so the
// edge only carries the text across.
QString textToQString(std::string_view text) {
    const std::string utf8 = ansiToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string qstringToText(const QString& string) {
    return utf8ToAnsi(string.toStdString());
}

}  // namespace tovrel
