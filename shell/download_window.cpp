/*
 * Connects the main window to download jobs. Ctrl+S and two entries on the download-address box's
 * menu build a DownloadOrder from the window, and each order gets a DownloadWindow that owns its
 * DownloadJob, is a child of the main window and is placed beside it. A timer in each progress
 * window copies the job's snapshot and redraws the labels, bar and buttons from that copy; closing
 * the window cancels the job. The main window finds its progress windows among its children, to
 * count running downloads and to ask before it closes.
 */
#include "shell/download_window.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>
#include <string>

#include "shell/input_hold.h"
#include "shell/main_window.h"

namespace tovrel {

namespace {

// The polling period of each progress window's timer: 200 ms gives five refreshes a second.
constexpr int kRefreshMs = 200;
constexpr int kWindowWidth = 420;

// The explicit length converts the whole string, so a null byte inside it does not cut the text
// short.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The file manager's own call that shows a file selected; false when no file
// manager answers it.
bool showItemInFileManager(const QString& file) {
    // Without a session bus there is no file manager to ask, and the caller falls back to opening
    // the folder.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // A blocking call with a 2000 ms limit; an error reply or a timeout is not a ReplyMessage, so
    // either gives false.
    return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// Only direct children are searched, which is where startDownload puts each progress window by
// making the main window its parent.
QList<DownloadWindow*> downloadWindows(const MainWindow& window) {
    // The class has no meta-object of its own: it is told by its type.
    QList<DownloadWindow*> windows;
    for (QObject* child : window.children())
        if (auto* progress = dynamic_cast<DownloadWindow*>(child)) windows << progress;
    return windows;
}

QString downloadsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty()) return folder;
    return QDir::home().filePath(QStringLiteral("Downloads"));
}

// A function-local static: built on first use, and tests can assign another chooser through the
// returned reference.
FolderChooser& folderChooser() {
    static FolderChooser chooser = [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QString::fromUtf8(kDownloadToCaption),
                                                 start);
    };
    return chooser;
}

FileShower& fileShower() {
    static FileShower shower = [](const QString& folder, const QString& file) {
        // A failed ShowItems falls back to opening the folder, without the file selected.
        if (!showItemInFileManager(file)) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return shower;
}

// The window flags list a title, a system menu and a close button, and no minimise or maximise
// hint. The job is created first because the members are initialised in declaration order, and
// job_ comes before the widgets.
DownloadWindow::DownloadWindow(DownloadOrder order, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      job_(std::make_unique<DownloadJob>(std::move(order))),
      bar_(new QProgressBar(this)),
      bytes_(new QLabel(this)),
      speed_(new QLabel(this)),
      timeLeft_(new QLabel(this)),
      status_(new QLabel(this)),
      cancel_(new QPushButton(QString::fromUtf8(kCancelCaption), this)),
      openFolder_(new QPushButton(QString::fromUtf8(kOpenFolderCaption), this)),
      close_(new QPushButton(QString::fromUtf8(kCloseCaption), this)) {
    setObjectName(QStringLiteral("downloadWindow"));
    // With this attribute the window and its job are destroyed once it is closed, so a pointer to
    // it must not be kept past close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    // The bar counts in permille: a snapshot with 437 ‰ fills 43.7 %.
    bar_->setRange(0, 1000);
    // The status quotes what a server named or said: shown as written, never
    // taken for markup (a label reads a line with a tag in it as rich text).
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(openFolder_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget :
         {static_cast<QWidget*>(bar_), static_cast<QWidget*>(bytes_), static_cast<QWidget*>(speed_),
          static_cast<QWidget*>(timeLeft_), static_cast<QWidget*>(status_)})
        layout->addWidget(widget);
    layout->addLayout(buttons);
    setMinimumWidth(kWindowWidth);

    // Both Cancel and Close go through close(), and therefore through closeEvent, which cancels
    // the job.
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // Uses the last snapshot drawn, so the folder and path are those that refresh saw.
    connect(openFolder_, &QPushButton::clicked, this,
            [this] { fileShower()(fromUtf8(shown_.folder), fromUtf8(shown_.path)); });
    // The timer is a child of the window, so it stops when the window is deleted.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DownloadWindow::refresh);
    timer->start(kRefreshMs);
    // Drawn once at once, so the window is not blank before the first tick.
    refresh();
    // Its buttons answer while the window's exchange holds the main window's
    // input: a download is none of those exchanges.
    winId();
    if (windowHandle() != nullptr) windowHandle()->setProperty(kInputNeverHeld, true);
}

DownloadWindow::~DownloadWindow() = default;

bool DownloadWindow::running() const {
    return job_->running();
}

void DownloadWindow::refresh() {
    shown_ = job_->snapshot();
    const ProgressTexts texts = progressTexts(shown_);
    setWindowTitle(fromUtf8(texts.title));
    // A negative permille means the total length is unknown; a range of 0 to 0 turns the bar into
    // a busy indicator.
    if (texts.permille < 0) {
        bar_->setRange(0, 0);  // busy: no length to measure against
    } else {
        bar_->setRange(0, 1000);
        bar_->setValue(texts.permille);
    }
    bytes_->setText(fromUtf8(texts.bytes));
    speed_->setText(fromUtf8(texts.speed));
    timeLeft_->setText(fromUtf8(texts.timeLeft));
    status_->setText(fromUtf8(texts.status));
    status_->setVisible(!texts.status.empty());
    // While running only Cancel shows. Once done, Open Folder and Close show. In any other state
    // (failed, cancelled) only Close shows.
    const bool running = shown_.state == DownloadState::running;
    const bool done = shown_.state == DownloadState::done;
    speed_->setVisible(running);
    timeLeft_->setVisible(running);
    cancel_->setVisible(running);
    openFolder_->setVisible(done);
    close_->setVisible(!running);
}

void DownloadWindow::closeEvent(QCloseEvent* event) {
    // Closing while it runs is Cancel: the transfer stops and the part goes.
    job_->cancel();
    QWidget::closeEvent(event);
}

namespace {

// Beside the main window (window/download_job.h's progressWindowPlace), on
// the work area of the main window's screen.
void placeBeside(const MainWindow& window, DownloadWindow& progress, int others) {
    // frameGeometry includes the title bar, so the place is measured from the main window's outer
    // edge.
    const QRect main = window.frameGeometry();
    const QSize size = progress.sizeHint().expandedTo(progress.minimumSize());
    const QScreen* screen = window.screen();
    // Without a screen the rectangle is invalid and room stays empty, so progressWindowPlace is
    // given no work area.
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect();
    std::optional<Rect> room;
    if (work.isValid()) room = Rect{work.x(), work.y(), work.width(), work.height()};
    const Point place = progressWindowPlace({main.x(), main.y(), main.width(), main.height()},
                                            {size.width(), size.height()}, room, others);
    progress.move(place.x, place.y);
}

}  // namespace

DownloadWindow* startDownload(MainWindow& window, const QString& folder) {
    // An empty folder means the Downloads folder: Ctrl+S and the menu's 下载 pass none.
    const QString into = folder.isEmpty() ? downloadsFolder() : folder;
    DownloadOrder order = downloadOrderFromWindow(into.toStdString());
    // An empty box gives an order with no address, and then no window is made.
    if (order.address.empty()) return nullptr;
    // Counted before the new window exists, so the first download gets 0 and the second gets 1
    // when it is placed.
    const auto others = static_cast<int>(downloadWindows(window).size());
    auto* progress = new DownloadWindow(std::move(order), &window);
    placeBeside(window, *progress, others);
    progress->show();
    return progress;
}

DownloadWindow* startDownloadTo(MainWindow& window) {
    // The chooser opens at the Downloads folder; cancelling it gives the empty text and no
    // download.
    const QString folder = folderChooser()(&window, downloadsFolder());
    if (folder.isEmpty()) return nullptr;
    return startDownload(window, folder);
}

QMenu* downloadAddressMenu(MainWindow& window) {
    // The caller owns the returned menu; addDownloadActions gives it WA_DeleteOnClose when it pops
    // it up.
    QMenu* menu = window.downloadAddressBox()->createStandardContextMenu();
    menu->addSeparator();
    QAction* download = menu->addAction(QString::fromUtf8(kDownloadCaption));
    QAction* downloadTo = menu->addAction(QString::fromUtf8(kDownloadToCaption));
    // Both entries are disabled while the box is empty, matching startDownload's refusal.
    const bool hasAddress = !window.downloadAddressBox()->toPlainText().isEmpty();
    download->setEnabled(hasAddress);
    downloadTo->setEnabled(hasAddress);
    // The main window is the connection's context, so the connections end when the main window is
    // destroyed.
    QObject::connect(download, &QAction::triggered, &window, [&window] { startDownload(window); });
    QObject::connect(downloadTo, &QAction::triggered, &window,
                     [&window] { startDownloadTo(window); });
    return menu;
}

void addDownloadActions(MainWindow& window) {
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
    // The shortcut works wherever the focus is inside the main window, not only in the box.
    save->setContext(Qt::WindowShortcut);
    QObject::connect(save, &QShortcut::activated, &window, [&window] { startDownload(window); });
    QTextEdit* box = window.downloadAddressBox();
    // The custom policy replaces the box's default menu with downloadAddressMenu.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, &window,
                     [&window, box](const QPoint& at) {
                         QMenu* menu = downloadAddressMenu(window);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         // A QTextEdit reports the menu position in its viewport's coordinates, so
                         // the point is mapped from the viewport.
                         menu->popup(box->viewport()->mapToGlobal(at));
                     });
}

int runningDownloads(const MainWindow& window) {
    int count = 0;
    for (const DownloadWindow* progress : downloadWindows(window))
        if (progress->running()) ++count;
    return count;
}

// No question is asked when nothing runs. On Yes every progress window is closed, finished ones
// included, and each close cancels its job. The default answer is No.
bool mayCloseWithDownloads(MainWindow& window) {
    const int count = runningDownloads(window);
    if (count == 0) return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        &window, window.windowTitle(), fromUtf8(downloadsRunningQuestion(count)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    for (DownloadWindow* progress : downloadWindows(window)) progress->close();
    return true;
}

}  // namespace tovrel
