// Saving the file from the Qt window in-process: the download-address box's
// menu with the toolkit's entries and 下载, 下载到…; the folder chooser; Ctrl+S;
// the progress window's texts and states (running, done, failed) against a
// scripted server; closing it stops the download; the close question.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "http/platform.h"
#include "shell/download_window.h"
#include "shell/main_window.h"
#include "shell/qt_screen.h"
#include "tests/support/scripted_server.h"

using namespace tovrel;
using After = fakes::ScriptedServer::After;

// Qt Test runs init before each slot and cleanup after it, so every slot gets a fresh main window
// and screen port. The scripted server and the temporary HOME are set up once in initTestCase. A
// slot with a _data companion runs once for each row that companion adds.
class DownloadWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuHasTheToolkitsEntriesAndTheTwo();
    void downloadsFolderIsTheXdgOne();
    void folderChooser();
    void ctrlSSavesIntoTheDownloadsFolder();
    void progressWindowStates_data();
    void progressWindowStates();
    void closingTheProgressWindowCancels();
    void closingTheMainWindowAsks_data();
    void closingTheMainWindowAsks();

  private:
    QString address(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.plainPort()).arg(path);
    }
    void showAddress(const QString& path) {
        window_->downloadAddressBox()->setPlainText(address(path));
    }
    // Waits until the progress window's job is over and it has drawn that.
    static bool waitUntilOver(DownloadWindow* progress) {
        // qWaitFor keeps the event loop running for up to 10 s. refresh is called even after a
        // timeout, so the checks read what the window shows at that moment.
        const bool over = QTest::qWaitFor([progress] { return !progress->running(); }, 10000);
        progress->refresh();
        return over;
    }

    fakes::ScriptedServer server_;
    QTemporaryDir home_;
    MainWindow* window_ = nullptr;
    // Made over window_ in init, and deleted before the window in cleanup.
    QtScreenPort* backend_ = nullptr;
};

void DownloadWindowTest::initTestCase() {
    QVERIFY(home_.isValid());
    // A fresh home without user-dirs.dirs: the Downloads folder is HOME/Downloads.
    qputenv("HOME", home_.path().toUtf8());
    // Pointing the config folder into the temporary home means the only user-dirs.dirs ever read
    // is the one downloadsFolderIsTheXdgOne writes.
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    QVERIFY(server_.start());
    // Without this, closing the main window or a progress window could end the application in the
    // middle of the run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void DownloadWindowTest::init() {
    QVERIFY(server_.reset());
    // Each test starts with no Downloads folder, so the checks for a saved file and for a folder
    // that was never created see only this test's files.
    QDir(downloadsFolder()).removeRecursively();
    window_ = new MainWindow();
    backend_ = new QtScreenPort(window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // Tries to activate the window up to 100 times, 20 ms apart (about 2 s), so the key clicks
    // reach it. If it never becomes active, the loop simply ends.
    for (int tries = 0; tries < 100 && !window_->isActiveWindow(); ++tries) {
        window_->activateWindow();
        QTest::qWait(20);
    }
}

void DownloadWindowTest::cleanup() {
    // The screen port goes before the window it was made on. resetSettingsForTesting undoes the
    // timeouts a test may have set.
    delete backend_;
    delete window_;
    backend_ = nullptr;
    window_ = nullptr;
    net::resetSettingsForTesting();
}

void DownloadWindowTest::menuHasTheToolkitsEntriesAndTheTwo() {
    // Runs once with an empty box and once with an address. The two entries of our own must be
    // enabled only in the second case.
    for (const bool filled : {false, true}) {
        window_->downloadAddressBox()->setPlainText(filled ? address("/a.bin") : QString());
        // The caller owns the returned menu; the unique_ptr deletes it at the end of each pass.
        std::unique_ptr<QMenu> menu(downloadAddressMenu(*window_));
        QStringList texts;
        QList<bool> enabled;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            texts << action->text();
            enabled << action->isEnabled();
        }
        // The toolkit's own entries first (Copy and Select All among them),
        // ours last.
        QVERIFY(texts.size() > 2);
        QVERIFY2(texts.filter(QStringLiteral("&Copy")).size() == 1, qPrintable(texts.join('|')));
        QVERIFY2(texts.filter(QStringLiteral("Select All")).size() == 1,
                 qPrintable(texts.join('|')));
        // mid(size - 2) takes the last two entries, the only place our own entries may sit.
        QCOMPARE(texts.mid(texts.size() - 2),
                 (QStringList{QStringLiteral("下载"), QStringLiteral("下载到…")}));
        QCOMPARE(enabled.mid(enabled.size() - 2), (QList<bool>{filled, filled}));
    }
}

void DownloadWindowTest::downloadsFolderIsTheXdgOne() {
    // With no user-dirs.dirs, the folder is HOME/Downloads. Once the file names XDG_DOWNLOAD_DIR
    // with $HOME, $HOME is replaced by the temporary home.
    QCOMPARE(downloadsFolder(), home_.path() + "/Downloads");
    QDir(home_.path()).mkpath(".config");
    QFile dirs(home_.path() + "/.config/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    dirs.close();
    QCOMPARE(downloadsFolder(), home_.path() + "/下载");
    // The file is removed so that later tests go back to HOME/Downloads.
    QFile::remove(dirs.fileName());
}

// 下载到… asks the chooser, which starts at the Downloads folder; no folder
// chosen is no download; a chosen one gets the file.
void DownloadWindowTest::folderChooser() {
    // folderChooser() returns a settable function. The system one is kept here and put back after
    // the download.
    const FolderChooser system = tovrel::folderChooser();
    QStringList starts;
    QString answer;
    // The fake records each starting folder. It answers only when the parent is the main window,
    // and an empty answer stands for "no folder chosen".
    tovrel::folderChooser() = [&](QWidget* parent, const QString& start) {
        starts << start;
        return parent == window_ ? answer : QString();
    };
    showAddress("/chosen.bin");
    // answer is still empty here, so no progress window is made.
    QCOMPARE(startDownloadTo(*window_), nullptr);
    QTemporaryDir chosen;
    answer = chosen.path();
    QVERIFY(server_.queue("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"));
    DownloadWindow* progress = startDownloadTo(*window_);
    QVERIFY(progress != nullptr);
    QVERIFY(waitUntilOver(progress));
    tovrel::folderChooser() = system;
    // Both calls start at the Downloads folder, including the first one that produced nothing.
    QCOMPARE(starts, (QStringList{downloadsFolder(), downloadsFolder()}));
    QFile saved(chosen.path() + "/chosen.bin");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("abc"));
    // init removed the Downloads folder, so finding it still absent shows the file went only to
    // the chosen folder.
    QVERIFY(!QDir(downloadsFolder()).exists());
}

void DownloadWindowTest::ctrlSSavesIntoTheDownloadsFolder() {
    // An empty box downloads nothing.
    window_->downloadAddressBox()->clear();
    // With the box empty, Ctrl+S makes no progress window.
    QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(downloadWindows(*window_).isEmpty());
    QVERIFY(server_.queue("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nbytes"));
    showAddress("/s.bin");
    window_->pageAddressBox()->setFocus();
    // The shortcut works while the page-address box has focus, and the 's' never reaches that box
    // (checked at the end).
    QTest::keyClick(window_->pageAddressBox(), Qt::Key_S, Qt::ControlModifier);
    // Exactly one progress window is expected for this one key press.
    const auto made = downloadWindows(*window_);
    QCOMPARE(made.size(), 1);
    QVERIFY(waitUntilOver(made.front()));
    QFile saved(downloadsFolder() + "/s.bin");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("bytes"));
    QCOMPARE(window_->pageAddressBox()->text(), QString());  // no "s" typed
}

// Columns: the server's raw answer; whether the server stalls after sending it; then the expected
// title, bytes text, status text, visible buttons and bar value. The bar value scales received
// against total to 0–1000.
void DownloadWindowTest::progressWindowStates_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("bar");
    // The server announces 4000 bytes, sends 1000, then stalls, so the job stays running. 4000 /
    // 1024 ≈ 3.9 shows as 3.9 KB, and 1000 of 4000 puts the bar at 250.
    QTest::newRow("running") << QByteArray(
                                    "HTTP/1.1 200 OK\r\nETag: \"r\"\r\n"
                                    "Content-Length: 4000\r\n\r\n") +
                                    QByteArray(1000, 'r')
                             << true << "run.bin"
                             << "已下载 1000 B / 3.9 KB" << QString() << QStringList{"取消"} << 250;
    // The name from Content-Disposition, not the path run.bin, becomes both the title and the
    // saved file's name. The bar is full at 1000.
    QTest::newRow("done") << QByteArray(
                                 "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
                                 "filename=\"报告.txt\"\r\nContent-Length: 2\r\n\r\nok")
                          << false << "报告.txt"
                          << "已下载 2 B / 2 B"
                          << "已保存到 " + downloadsFolder() + "/报告.txt"
                          << QStringList{"打开文件夹", "关闭"} << 1000;
    // A 404 leaves no name, so the title is 下载. With no total known, the bytes text shows only 0
    // B, and the status quotes the server's status line.
    QTest::newRow("failed") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                            << false << "下载"
                            << "已下载 0 B"
                            << "下载失败：服务器回答 HTTP/1.1 404 Not Found" << QStringList{"关闭"}
                            << 0;
    // What a server names or says is shown as it is written, never as markup
    // (a label takes a line with a tag in it for rich text).
    const QString tag = QStringLiteral("<img src=x width=3000 height=2000>");
    QTest::newRow("done, a tag for a name")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"") +
               tag.toUtf8() + "z.txt\"\r\nContent-Length: 2\r\n\r\nok"
        << false << tag + "z.txt"
        << "已下载 2 B / 2 B"
        << "已保存到 " + downloadsFolder() + "/" + tag + "z.txt"
        << QStringList{"打开文件夹", "关闭"} << 1000;
    QTest::newRow("failed, a tag in the status line")
        << QByteArray("HTTP/1.1 404 <b>Not</b> ") + tag.toUtf8() + "\r\nContent-Length: 0\r\n\r\n"
        << false << "下载"
        << "已下载 0 B"
        << "下载失败：服务器回答 HTTP/1.1 404 <b>Not</b> " + tag << QStringList{"关闭"} << 0;
}

void DownloadWindowTest::progressWindowStates() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, stall);
    QFETCH(QString, title);
    QFETCH(QString, bytes);
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    QFETCH(int, bar);
    // These timeouts stay in force until cleanup calls resetSettingsForTesting.
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    // After::stall leaves the connection open after the answer, so the job keeps running.
    // After::close ends it.
    QVERIFY(server_.queue(std::string(answer.constData(), answer.size()),
                          stall ? After::stall : After::close));
    showAddress(QStringLiteral("/run.bin"));
    DownloadWindow* progress = startDownload(*window_);
    QVERIFY(progress != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    if (stall) {
        // A running job never finishes on its own, so the test waits for the snapshot to report
        // exactly the 1000 bytes sent, then redraws.
        QVERIFY(QTest::qWaitFor([progress] { return progress->job().snapshot().bytes == 1000; },
                                10000));
        progress->refresh();
    } else {
        QVERIFY(waitUntilOver(progress));
    }
    QCOMPARE(progress->windowTitle(), title);
    QCOMPARE(progress->bytesLabel()->text(), bytes);
    QCOMPARE(progress->statusLabel()->text(), status);
    // The status label is shown only when it has text, which is never in the running row.
    QCOMPARE(progress->statusLabel()->isVisible(), !status.isEmpty());
    // The texts as written: the status as wide as its characters at most,
    // the window no wider than the screen.
    QVERIFY2(progress->statusLabel()->sizeHint().width() <=
                 progress->statusLabel()->fontMetrics().horizontalAdvance(status) + 20,
             qPrintable(QString::number(progress->statusLabel()->sizeHint().width())));
    QVERIFY2(progress->frameGeometry().width() <= progress->screen()->geometry().width(),
             qPrintable(QString::number(progress->frameGeometry().width())));
    // The speed and time-left labels are visible only while running, but their texts keep their
    // prefixes in every state.
    QCOMPARE(progress->speedLabel()->isVisible(), stall);
    QCOMPARE(progress->timeLeftLabel()->isVisible(), stall);
    QVERIFY(progress->speedLabel()->text().startsWith("速度 "));
    QVERIFY(progress->timeLeftLabel()->text().startsWith("剩余时间 "));
    QCOMPARE(progress->bar()->value(), bar);
    // A modeless window lets the main window go on taking the typing below.
    QVERIFY(!progress->isModal());
    QStringList shown;
    for (QPushButton* button :
         {progress->cancelButton(), progress->openFolderButton(), progress->closeButton()})
        if (button->isVisible()) shown << button->text();
    QCOMPARE(shown, buttons);
    // The main window goes on taking input while the download runs.
    QTest::keyClicks(window_->pageAddressBox(), "typed");
    QCOMPARE(window_->pageAddressBox()->text(), QStringLiteral("typed"));

    // Only finished rows offer 打开文件夹. The shower is replaced by a recorder so the click opens
    // nothing, and it is restored at once.
    if (buttons.contains("打开文件夹")) {
        const FileShower system = fileShower();
        QStringList shownFiles;
        fileShower() = [&](const QString& folder, const QString& file) {
            shownFiles << folder << file;
        };
        QTest::mouseClick(progress->openFolderButton(), Qt::LeftButton);
        fileShower() = system;
        QCOMPARE(shownFiles, (QStringList{downloadsFolder(), downloadsFolder() + "/" + title}));
    }
    // The QPointer turns null once the window is deleted. Cancel (while running) or Close (once
    // over) must destroy it within 5 s.
    QPointer<DownloadWindow> gone(progress);
    QTest::mouseClick(stall ? progress->cancelButton() : progress->closeButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&gone] { return gone.isNull(); }, 5000));
}

void DownloadWindowTest::closingTheProgressWindowCancels() {
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    // The server announces 100 bytes, sends 3, then stalls.
    QVERIFY(server_.queue("HTTP/1.1 200 OK\r\nETag: \"c\"\r\nContent-Length: 100\r\n\r\nabc",
                          After::stall));
    showAddress("/closed.bin");
    QPointer<DownloadWindow> progress = startDownload(*window_);
    QVERIFY(progress);
    QVERIFY(QTest::qWaitFor([&progress] { return progress->job().snapshot().bytes == 3; }, 10000));
    // While running, the data goes to a .part file beside the target name.
    QVERIFY(QFile::exists(downloadsFolder() + "/closed.bin.part"));
    // Closing the window, not the cancel button, must delete it and remove the .part file, leaving
    // the folder with no files.
    progress->close();
    QVERIFY(QTest::qWaitFor([&progress] { return progress.isNull(); }, 5000));
    QCOMPARE(QDir(downloadsFolder()).entryList(QDir::Files), QStringList());
}

void DownloadWindowTest::closingTheMainWindowAsks_data() {
    // Rows: how many stalled downloads to start, and whether the question is answered Yes.
    QTest::addColumn<int>("running");
    QTest::addColumn<bool>("yes");
    QTest::newRow("none running: no question") << 0 << false;
    QTest::newRow("two running, No") << 2 << false;
    QTest::newRow("one running, Yes") << 1 << true;
}

void DownloadWindowTest::closingTheMainWindowAsks() {
    QFETCH(int, running);
    QFETCH(bool, yes);
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    QList<QPointer<DownloadWindow>> started;
    // Each download waits for its one byte before the next starts, so all of them count as running
    // when the window is closed.
    for (int i = 0; i < running; ++i) {
        QVERIFY(server_.queue("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nx", After::stall));
        showAddress(QStringLiteral("/held%1.bin").arg(i));
        started << startDownload(*window_);
        QVERIFY(
            QTest::qWaitFor([&] { return started.back()->job().snapshot().bytes == 1; }, 10000));
    }
    QCOMPARE(runningDownloads(*window_), running);
    QString asked;
    // Answers the question once it is up, inside its own loop.
    QTimer answerer;
    answerer.setInterval(20);
    // window_->close() blocks while the question is up, so this timer fires inside the message
    // box's own loop. Because asked is set on the first answer, it clicks only once.
    connect(&answerer, &QTimer::timeout, this, [&asked, yes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !asked.isEmpty()) return;
        asked = box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    answerer.start();
    // close returns whether the window accepted closing. It returns true without asking when
    // nothing runs.
    const bool closed = window_->close();
    answerer.stop();
    // The count is part of the question, e.g. 2 gives "2 个下载仍在进行。退出并取消它们？".
    QCOMPARE(asked, running == 0
                        ? QString()
                        : QStringLiteral("%1 个下载仍在进行。退出并取消它们？").arg(running));
    QCOMPARE(closed, running == 0 || yes);
    // Yes cancels them: each stops within moments.
    QTRY_COMPARE_WITH_TIMEOUT(runningDownloads(*window_), yes || running == 0 ? 0 : running, 2000);
    // Windows still open after No are closed, which cancels their downloads. The QPointer skips
    // any already deleted.
    for (const auto& progress : started)
        if (progress) progress->close();
    // Nothing of a cancelled download is left.
    QVERIFY(QTest::qWaitFor(
        [this] { return QDir(downloadsFolder()).entryList(QDir::Files).isEmpty(); }, 5000));
}

// QTEST_MAIN builds the QApplication and runs the slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(DownloadWindowTest)
#include "download_window_test.moc"
