// The browser pane: the captcha image on a white page inside a plain
// one-pixel border. It is given only the captcha image's address; the image
// is loaded by the core's loader through the process-wide cookie store
// (window/pane.h), and decoded with Qt's image readers.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <string_view>

namespace tovrel {

class BrowserPane : public QWidget {
  public:
    explicit BrowserPane(QWidget* parent);

    // Empties the pane, loads the image at address and shows it, before it
    // returns: the window is kept alive while the request waits. A failed
    // load, or an answer that is no image, leaves the pane empty with one line
    // on standard error.
    void navigate(std::string_view address);

    // The image shown; a null image while the pane is empty.
    const QImage& image() const { return image_; }
    // Where the image is drawn inside the border (window/definition.h's
    // imagePlace at the screen's scale), in the pane's pixels and in the
    // screen's (device) pixels from the pane's painter's origin. An empty
    // rectangle while the pane is empty.
    QRect imageRect() const;
    QRectF deviceImageRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The screen's pixels the pane covers, in the window.
    QRect devicePixels() const;
    // A rectangle of the window's device pixels from the origin of the
    // pane's painter in device pixels.
    QRectF toPainter(const QRect& device) const;
    // Shows bytes the loader took (or a dropped file's) when Qt decodes them
    // as an image within the captcha's bound, giving the empty text; else
    // gives why the pane stays empty.
    std::string show(const std::string& bytes);

    QImage image_;
};

}  // namespace tovrel
