// The program's one window, mainWindow, with its twelve controls: Qt's build
// of the window that window/definition.h describes.
#pragma once

#include <QWidget>

#include <array>

#include "shell/browser_pane.h"
#include "window/definition.h"
#include "window/handlers.h"

class QLineEdit;
class QTextEdit;

namespace tovrel {

class MainWindow : public QWidget {
  public:
    explicit MainWindow(WindowActions actions = {});

    // The control of a row of kControls; its object name is the row's name.
    QWidget* control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    QLineEdit* pageAddressBox() const;
    QTextEdit* downloadAddressBox() const;
    QLineEdit* captchaBox() const;
    BrowserPane* browserPane() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While downloads run, asks before it closes (shell/download_window.h).
    void closeEvent(QCloseEvent* event) override;

  private:
    std::array<QWidget*, kControlCount> controls_{};
    WindowActions actions_;
};

// The window's outer top-left corner on a screen (window/definition.h's
// startPosition).
QPoint startPosition(const QRect& screenGeometry);

}  // namespace tovrel
