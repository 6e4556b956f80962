// The program's one window, mainWindow, with its twelve controls.
#pragma once

#include <QWidget>

#include "shell/browser_pane.h"
#include "window/handlers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace tovrel {

class MainWindow : public QWidget {
  public:
    // The window's caption and its client area (the outer 428 x 314 less a
    // 3-pixel fixed frame on every side and a 22-pixel caption).
    static constexpr int kClientWidth = 422;
    static constexpr int kClientHeight = 286;
    static constexpr int kOuterWidth = 428;
    static constexpr int kOuterHeight = 314;

    explicit MainWindow(WindowActions actions = {});

    QLineEdit* pageAddressBox() const { return pageAddressBox_; }
    QTextEdit* downloadAddressBox() const { return downloadAddressBox_; }
    QLineEdit* captchaBox() const { return captchaBox_; }
    BrowserPane* browserPane() const { return browserPane_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* pageAddressBox_ = nullptr;
    QTextEdit* downloadAddressBox_ = nullptr;
    QLineEdit* captchaBox_ = nullptr;
    BrowserPane* browserPane_ = nullptr;
    WindowActions actions_;
};

// The window's outer top-left corner on a screen: centred for the window's
// outer size, each quotient truncated.
QPoint startPosition(const QRect& screenGeometry);

}  // namespace tovrel
