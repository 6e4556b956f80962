// Saving the file from the Windows window: Ctrl+S and the download-address
// box's menu entries 下载 and 下载到…, the Downloads folder (FOLDERID_Downloads),
// and a modeless progress window for each download (window/download_job.h
// does the work on a thread of its own; this window polls it on a timer and
// draws what it shows).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/definition.h"
#include "window/download_job.h"

namespace tovrel {

class MainWindow;

// The user's Downloads folder (UTF-8), made when it is missing; the empty
// text when the system names none. Nothing is remembered between runs.
std::string downloadsFolder();

// Asks for a folder with the system's chooser, starting at start (UTF-8);
// the empty text when none was chosen. Tests put another in its place.
using FolderChooser = std::function<std::string(HWND owner, const std::string& start)>;
FolderChooser& folderChooser();

// Shows a saved file (UTF-8 path) selected in Explorer. Tests put another in
// its place.
using FileShower = std::function<void(const std::string& file)>;
FileShower& fileShower();

// Asks the question before the window closes while downloads run; true for
// Yes. Tests put another in its place.
using CloseAsker = std::function<bool(HWND owner, const std::string& question)>;
CloseAsker& closeAsker();

// One download's progress window: its title names the file; a bar, the bytes
// so far and in all, the speed and the time left; Cancel while it runs; once
// done 打开文件夹 and 关闭; a failure in one line. Closing it while the
// download runs is Cancel. Activated, its first button shown has the
// keyboard, which Tab moves along the buttons shown. The window owns the
// job; the object lives until its window is destroyed.
class DownloadWindow {
  public:
    DownloadWindow(const DownloadWindow&) = delete;
    DownloadWindow& operator=(const DownloadWindow&) = delete;
    ~DownloadWindow();

    HWND handle() const { return window_; }
    bool running() const;
    DownloadJob& job() { return *job_; }
    // Draws the job's snapshot now (a timer does it five times a second).
    void refresh();
    // Draws snapshot as it is.
    void show(const DownloadSnapshot& snapshot);

    HWND bar() const { return bar_; }
    HWND bytesLabel() const { return bytes_; }
    HWND speedLabel() const { return speed_; }
    HWND timeLeftLabel() const { return timeLeft_; }
    HWND statusLabel() const { return status_; }
    HWND cancelButton() const { return cancel_; }
    HWND openFolderButton() const { return openFolder_; }
    HWND closeButton() const { return close_; }

  private:
    friend DownloadWindow* startDownload(MainWindow& window, const std::string& folder);
    explicit DownloadWindow(DownloadOrder order);
    bool create(HWND owner);
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layOut(bool running, bool done);
    // Gives the keyboard to the first button shown; false when none is.
    bool focusFirstButton();
    // Sizes the window, its font and its controls for a screen of dpi dots
    // an inch; at suggested's corner when given.
    void fitToScale(int dpi, const RECT* suggested);

    std::unique_ptr<DownloadJob> job_;
    DownloadSnapshot shown_;
    bool busy_ = false;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = kBaseDpi;
    HWND bar_ = nullptr;
    HWND bytes_ = nullptr;
    HWND speed_ = nullptr;
    HWND timeLeft_ = nullptr;
    HWND status_ = nullptr;
    HWND cancel_ = nullptr;
    HWND openFolder_ = nullptr;
    HWND close_ = nullptr;
};

// The command ids of the download-address box's menu.
enum DownloadAddressCommand : UINT {
    kUndoCommand = 1,
    kCutCommand,
    kCopyCommand,
    kPasteCommand,
    kDeleteCommand,
    kSelectAllCommand,
    kDownloadCommand,
    kDownloadToCommand,
};

// Gives the download-address box its menu: the edit control's own entries
// (撤销, 剪切, 复制, 粘贴, 删除, 全选), then 下载 and 下载到….
void addDownloadActions(MainWindow& window);
// The box's menu as it would be shown now; the caller destroys it.
HMENU downloadAddressMenu(MainWindow& window);
// Does what the menu's entry of id does.
void runDownloadAddressCommand(MainWindow& window, UINT id);
// Ctrl+S in the main window (message as taken from the queue) starts a
// download; true when the message was that key and is used up.
bool startDownloadOnKey(MainWindow& window, const MSG& message);
// Whether message goes to a progress window: its input is never held while a
// request of the main window waits.
bool isDownloadWindowMessage(const MSG& message);
// Tab and Shift+Tab in a progress window (message as taken from the queue)
// move the keyboard around the buttons shown; true when the message was that
// key and is used up. Space presses the focused button as buttons do
// themselves; Enter and Escape press none, as in the main window.
bool moveDownloadWindowFocusOnTab(const MSG& message);

// Starts a download of what the box shows into folder (the Downloads folder
// when empty), with its progress window; null when the box is empty.
DownloadWindow* startDownload(MainWindow& window, const std::string& folder = {});
// Asks for a folder first; null when none was chosen or the box is empty.
DownloadWindow* startDownloadTo(MainWindow& window);
// The progress windows open now.
std::vector<DownloadWindow*> downloadWindows();
// The downloads that still run.
int runningDownloads();
// Whether the main window may close: yes without running downloads; else
// after "N 个下载仍在进行。退出并取消它们？" answered Yes, which cancels them.
bool mayCloseWithDownloads(MainWindow& window);

}  // namespace tovrel
