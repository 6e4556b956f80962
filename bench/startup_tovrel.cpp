// The window program itself, reporting its first paint. It takes tovrel's
// command line (--service-host) and reads commands from standard input, for
// the memory comparison: "get SHARE_URL" pastes the address into the page
// address box and presses Get; once the Get is over it prints "pane WxH" with
// the size of the image the pane shows ("pane 0x0" when it shows none).
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/first_paint.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "window/command_line.h"

namespace {

tovrel::MainWindow* theWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<tovrel::MainWindow*>(top)) return window;
    return nullptr;
}

void runCommand(const std::string& line) {
    tovrel::MainWindow* window = theWindow();
    if (window == nullptr || !line.starts_with("get ")) return;
    window->pageAddressBox()->setText(QString::fromStdString(line.substr(4)));
    window->findChild<QPushButton*>(QStringLiteral("getButton"))->click();
    const QImage& image = window->browserPane()->image();
    std::printf("pane %dx%d\n", image.width(), image.height());
    std::fflush(stdout);
}

void readCommands() {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        static std::string pending;
        char block[512];
        const ssize_t count = read(STDIN_FILENO, block, sizeof block);
        if (count <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending.append(block, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            runCommand(line);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const tovrel::CommandLineOutcome outcome = tovrel::readCommandLine(argc, argv, stdout, stderr);
    if (!outcome.openWindow) return outcome.exitStatus;
    tovrel::bench::reportFirstPaint();
    qAddPreRoutine(readCommands);
    return tovrel::runApplication(argv[0]);
}
