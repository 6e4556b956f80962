// Saving the file from the Qt window: Ctrl+S and the download-address box's
// menu entries 下载 and 下载到…, the Downloads folder, and a modeless progress
// window for each download (window/download_job.h does the work on a thread
// of its own; this window polls it and draws what it shows).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "window/download_job.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace tovrel {

class MainWindow;

// The user's Downloads folder: the XDG download folder, or HOME/Downloads
// where none is set. Nothing is remembered between runs.
QString downloadsFolder();

// Asks for a folder with the system's chooser, starting at start; the empty
// text when none was chosen. Tests put another in its place.
using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;
FolderChooser& folderChooser();

// Shows a saved file selected in the file manager (its ShowItems call on the
// session bus), or opens its folder where no file manager answers. Tests put
// another in its place.
using FileShower = std::function<void(const QString& folder, const QString& file)>;
FileShower& fileShower();

// One download's progress window: its title names the file; a bar, the bytes
// so far and in all, the speed and the time left; Cancel while it runs; once
// done 打开文件夹 and 关闭; a failure in one line. Closing it while the
// download runs is Cancel. It deletes itself once closed.
class DownloadWindow final : public QWidget {
  public:
    DownloadWindow(DownloadOrder order, QWidget* parent);
    ~DownloadWindow() override;

    bool running() const;
    DownloadJob& job() { return *job_; }
    // Draws the job's snapshot now (a timer does it five times a second).
    void refresh();

    QProgressBar* bar() const { return bar_; }
    QLabel* bytesLabel() const { return bytes_; }
    QLabel* speedLabel() const { return speed_; }
    QLabel* timeLeftLabel() const { return timeLeft_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* closeButton() const { return close_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<DownloadJob> job_;
    DownloadSnapshot shown_;
    QProgressBar* bar_;
    QLabel* bytes_;
    QLabel* speed_;
    QLabel* timeLeft_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* openFolder_;
    QPushButton* close_;
};

// Gives window Ctrl+S and the download-address box's menu with 下载 and
// 下载到… beside the toolkit's own entries.
void addDownloadActions(MainWindow& window);
// The box's menu as it is shown: the toolkit's entries, then the two.
QMenu* downloadAddressMenu(MainWindow& window);
// Starts a download of what the box shows into folder (the Downloads folder
// when empty), with its progress window; null when the box is empty.
DownloadWindow* startDownload(MainWindow& window, const QString& folder = {});
// Asks for a folder first; null when none was chosen or the box is empty.
DownloadWindow* startDownloadTo(MainWindow& window);
// The window's progress windows.
QList<DownloadWindow*> downloadWindows(const MainWindow& window);
// The window's downloads that still run.
int runningDownloads(const MainWindow& window);
// Whether the window may close: yes without running downloads; else after
// "N 个下载仍在进行。退出并取消它们？" answered Yes, which cancels them.
bool mayCloseWithDownloads(MainWindow& window);

}  // namespace tovrel
