#include "shell/browser_pane.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "links/captcha_image.h"
#include "window/definition.h"
#include "window/pane.h"

namespace tovrel {

namespace {

// Qt's image readers, and libpng beneath them, write what they find wrong
// with an image to standard error themselves; the one line the pane writes
// says it for them, so standard error leads nowhere while an image is
// decoded.
class StandardErrorQuiet {
  public:
    StandardErrorQuiet() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ != -1 && nowhere != -1) dup2(nowhere, STDERR_FILENO);
        if (nowhere != -1) close(nowhere);
    }
    ~StandardErrorQuiet() {
        std::fflush(stderr);
        if (saved_ == -1) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StandardErrorQuiet(const StandardErrorQuiet&) = delete;
    StandardErrorQuiet& operator=(const StandardErrorQuiet&) = delete;

  private:
    int saved_ = -1;
};

// The picture in bytes, or a null image with why set. A picture of more
// pixels than a captcha has is refused before its pixels are allocated.
QImage decodeImage(const std::string& bytes, std::string& why) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const StandardErrorQuiet quiet;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) why = captchaPixelsRefusal(size.width(), size.height());
    if (!why.empty()) return {};
    QImage image = reader.read();
    if (image.isNull()) why = "not an image";
    return image;
}

}  // namespace

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("browserPane"));
    setContentsMargins(1, 1, 1, 1);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
}

void BrowserPane::navigate(std::string_view address) {
    // The last captcha is not the one the next answer is checked against.
    image_ = QImage();
    update();
    const QPointer<BrowserPane> alive(this);
    loadIntoPane(
        address, [&alive] { return !alive.isNull(); },
        [this](const std::string& bytes) { return show(bytes); });
}

std::string BrowserPane::show(const std::string& bytes) {
    std::string why;
    QImage image = decodeImage(bytes, why);
    if (image.isNull()) return why;
    image_ = std::move(image);
    update();
    return {};
}

QRect BrowserPane::imageRect() const {
    if (image_.isNull()) return {};
    const QRect inside = contentsRect();
    const Rect place = imagePlace({inside.x(), inside.y(), inside.width(), inside.height()},
                                  image_.width(), image_.height());
    return {place.left, place.top, place.width, place.height};
}

void BrowserPane::paintEvent(QPaintEvent*) {
    const Colour page =
        controlDefinition(ControlId::browserPane).backgroundColour.value_or(Colour{});
    QPainter painter(this);
    painter.fillRect(rect(), QColor(page.red, page.green, page.blue));
    if (!image_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect(), image_);
    }
    painter.setPen(QPen(QColor(kBorderColour.red, kBorderColour.green, kBorderColour.blue), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BrowserPane::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// A link dropped onto the pane is shown as a navigation to it is; a picture
// file is read from disk and taken as the loader takes an answer.
void BrowserPane::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    const QUrl& url = urls.front();
    const std::string address = url.toEncoded().toStdString();
    if (!url.isLocalFile()) {
        navigate(address);
        return;
    }
    image_ = QImage();
    update();
    QFile file(url.toLocalFile());
    // One byte past the bound is enough to refuse a file that is too large.
    const QByteArray read = file.open(QIODevice::ReadOnly)
                                ? file.read(static_cast<qint64>(kMostCaptchaImageBytes) + 1)
                                : QByteArray();
    const std::string bytes = read.toStdString();
    const std::string refusal = captchaImageRefusal(bytes);
    if (!refusal.empty()) {
        reportCaptchaImageRefused(address, refusal);
        return;
    }
    showInPane(address, bytes, [this](const std::string& picture) { return show(picture); });
}

}  // namespace tovrel
