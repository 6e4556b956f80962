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

#include <algorithm>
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
    // The focus when clicked; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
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

// Qt paints the pane where its place in the window, scaled to the screen and
// rounded, falls (at 150 % a pane at x 5 starts at 7.5, its pixels at 8),
// while the pane's painter starts at the unrounded corner: the page, the
// border and the image are laid on those whole pixels.
QRect BrowserPane::devicePixels() const {
    const qreal ratio = devicePixelRatioF();
    const QPointF corner = QPointF(pos()) * ratio;
    return {QPoint(qRound(corner.x()), qRound(corner.y())),
            QSize(qRound(width() * ratio), qRound(height() * ratio))};
}

QRectF BrowserPane::toPainter(const QRect& device) const {
    return QRectF(device).translated(-QPointF(pos()) * devicePixelRatioF());
}

QRectF BrowserPane::deviceImageRect() const {
    if (image_.isNull()) return {};
    const QRect inside = devicePixels().adjusted(1, 1, -1, -1);
    const Rect place =
        imagePlace({inside.x(), inside.y(), inside.width(), inside.height()}, image_.width(),
                   image_.height(), qRound(kBaseDpi * devicePixelRatioF()));
    return toPainter({place.left, place.top, place.width, place.height});
}

QRect BrowserPane::imageRect() const {
    const qreal ratio = devicePixelRatioF();
    const QRectF device = deviceImageRect();
    return QRectF(device.topLeft() / ratio, device.size() / ratio).toRect();
}

void BrowserPane::paintEvent(QPaintEvent*) {
    const Colour page =
        controlDefinition(ControlId::browserPane).backgroundColour.value_or(Colour{});
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    // In the screen's pixels from here on.
    painter.scale(1 / ratio, 1 / ratio);
    const QRectF area = toPainter(devicePixels());
    painter.fillRect(area, QColor(page.red, page.green, page.blue));
    if (!image_.isNull()) {
        // At its size scaled to the screen, as the Windows pane draws it,
        // blended smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(deviceImageRect(), image_);
    }
    // The border: a pixel at 100 %, as wide as the window's other lines at a
    // larger scale.
    const qreal line = std::max<qreal>(1, qRound(ratio));
    const QColor border(kBorderColour.red, kBorderColour.green, kBorderColour.blue);
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), line), border);
    painter.fillRect(QRectF(area.left(), area.bottom() - line, area.width(), line), border);
    painter.fillRect(QRectF(area.left(), area.top(), line, area.height()), border);
    painter.fillRect(QRectF(area.right() - line, area.top(), line, area.height()), border);
}

// A drop of files or links (text/uri-list), or of text that may be one.
void BrowserPane::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

// The drop's first item goes to window/pane.h's dropOntoPane: a picture file
// is read from disk and taken as the loader takes an answer, a link loaded as
// a navigation is, anything else refused with one line; the pane keeps what
// it showed unless a picture replaces it.
void BrowserPane::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() && !data->hasText()) return;
    event->acceptProposedAction();
    PaneDrop drop;
    QString path;
    if (urls.isEmpty()) {
        drop.name = data->text().trimmed().toStdString();
    } else if (urls.front().isLocalFile()) {
        path = urls.front().toLocalFile();
        drop = {true, path.toStdString()};
    } else {
        drop.name = urls.front().toEncoded().toStdString();
    }
    const QPointer<BrowserPane> alive(this);
    dropOntoPane(
        drop,
        [&path](std::size_t most) -> std::optional<std::string> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            const QByteArray read = file.read(static_cast<qint64>(most));
            if (file.error() != QFileDevice::NoError) return std::nullopt;
            return read.toStdString();
        },
        [&alive] { return !alive.isNull(); },
        [this](const std::string& bytes) { return show(bytes); });
}

}  // namespace tovrel
