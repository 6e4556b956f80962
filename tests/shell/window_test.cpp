// The window in-process: the control table row by row, the handlers driven by
// real key and mouse events, the shell operations on the Qt backend, the
// window kept alive while a request waits, and the program's start-up and
// shut-down in child processes. Runs on an X server (Xvfb), whose clipboard
// and screen the tests read.
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "http/cookie_store.h"
#include "http/cookie_store_backend.h"
#include "links/captcha_image.h"
#include "links/screen.h"
#include "shell/application.h"
#include "shell/browser_pane.h"
#include "shell/main_window.h"
#include "shell/qt_screen.h"
#include "shell/text_edge.h"
#include "text/text.h"
#include "window/definition.h"
#include "window/handlers.h"

// The window's Get and Enter, recorded here in place of the real exchanges.
namespace {
int fetchCalls = 0;
int submitCalls = 0;
std::function<void()> duringFetch;
std::function<void()> duringSubmit;

tovrel::WindowActions recordingActions() {
    tovrel::WindowActions actions;
    actions.get = [] {
        ++fetchCalls;
        if (duringFetch) duringFetch();
    };
    actions.enter = [] {
        ++submitCalls;
        if (duringSubmit) duringSubmit();
    };
    return actions;
}
}  // namespace

using namespace tovrel;

namespace {

// A text holding every single byte 01-80 and every two-byte code of code page 936.
std::string everyCode() {
    std::string all;
    for (int byte = 1; byte <= 0x80; ++byte) all += static_cast<char>(byte);
    for (int lead = 0x81; lead <= 0xfe; ++lead)
        for (int trail = 0x40; trail <= 0xfe; ++trail)
            if (trail != 0x7f) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
    return all;
}

// Chinese arrives through the input method, as a committed string.
void typeChinese(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

QPoint centre(QWidget* widget) {
    return widget->mapTo(widget->window(), widget->rect().center());
}

// Waits as the request routine does while the network is silent: gives the
// window its turn every 10 ms until done() holds or the port gives false (the
// request is abandoned), for at most 10 s. True when abandoned.
bool waitLikeARequest(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (!keepAliveWhileWaiting()) return true;
        if (done()) return false;
        QThread::msleep(10);
    }
    return false;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The real clipboard is the X server's; on another platform (run by hand) the
// clipboard cases are skipped.
bool onDesktopClipboard() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Standard error, caught in a file while the catcher lives.
class StderrCaught {
  public:
    StderrCaught() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCaught() { text(); }
    StderrCaught(const StderrCaught&) = delete;
    StderrCaught& operator=(const StderrCaught&) = delete;
    // What was written; the first call ends the catching.
    std::string text() {
        if (saved_ != -1) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            for (int c; (c = std::fgetc(file_)) != EOF;) caught_ += static_cast<char>(c);
            std::fclose(file_);
        }
        return caught_;
    }

  private:
    std::FILE* file_;
    int saved_;
    std::string caught_;
};

// An HTTP server on 127.0.0.1 in this thread: it answers each request with
// the next queued body (status 200, Content-Type given), after a delay when
// asked, and keeps the requests' bytes. It runs while the window's events do,
// so while a request of the window waits.
class ImageServer {
  public:
    ImageServer() {
        server_.listen(QHostAddress::LocalHost);
        answerRequests();
    }
    void queue(const QByteArray& body, const char* type = "image/png", int delayMs = 0) {
        answers_.push_back({body, type, delayMs});
    }
    std::string address(const char* path = "/randcodeV2.php?fid=1&key=k") const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    QList<QByteArray> requests;

  private:
    struct Answer {
        QByteArray body;
        QByteArray type;
        int delayMs;
    };
    void answerRequests() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            auto* request = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n") || answers_.isEmpty()) return;
                requests.push_back(*request);
                delete request;
                const Answer next = answers_.takeFirst();
                QTimer::singleShot(next.delayMs, socket, [socket, next] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + next.type +
                                  "\r\nContent-Length: " + QByteArray::number(next.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + next.body);
                    socket->disconnectFromHost();
                });
            });
        });
    }
    QTcpServer server_;
    QList<Answer> answers_;
};

// A picture of the given size in one colour, with a white top-left pixel, as
// a PNG.
QByteArray png(QSize size, QColor colour = QColor(200, 30, 40)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks carry.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Runs this test program again as a child in one of the modes below.
constexpr const char* kChildMode = "TOVREL_WINDOW_TEST_CHILD";

// The window as the screen shows it at its scale (a child run with
// QT_SCALE_FACTOR): the scale, the client area in device pixels, a 160 x 59
// picture dropped onto the pane, as drawn (its size in device pixels, and
// whether it is drawn smoothly: its one-pixel stripes blended into greys
// rather than repeated), and whether the pane's border shows on all sides.
void reportScaled(tovrel::MainWindow* window) {
    QImage picture(160, 59, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool frame = x == 0 || y == 0 || x == 159 || y == 58;
            picture.setPixel(x, y, frame || x % 2 == 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stripes.png"));
    picture.save(path, "PNG");
    tovrel::BrowserPane* pane = window->browserPane();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(pane->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &enter);
    QDropEvent drop(QPointF(pane->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &drop);
    pane->repaint();
    QTest::qWait(200);
    const qreal scale = window->devicePixelRatioF();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    // The pane's inside in device pixels, a pixel in from its border.
    const QRect inside(QPointF(pane->geometry().topLeft() * scale).toPoint() + QPoint(2, 2),
                       QPointF(pane->geometry().bottomRight() * scale).toPoint() - QPoint(2, 2));
    QRect drawn;
    int greys = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            if (grey == 255) continue;
            drawn |= QRect(x, y, 1, 1);
            greys += grey > 40 && grey < 215;
        }
    // The pane's border on its four sides, where the pane's pixels begin and
    // end on the screen (its place scaled, rounded).
    const QRect area(QPointF(QPointF(pane->pos()) * scale).toPoint(),
                     QSizeF(QSizeF(pane->size()) * scale).toSize());
    const QPoint middle = area.center();
    const bool border = qGray(shot.pixel(area.left(), middle.y())) < 40 &&
                        qGray(shot.pixel(area.right(), middle.y())) < 40 &&
                        qGray(shot.pixel(middle.x(), area.top())) < 40 &&
                        qGray(shot.pixel(middle.x(), area.bottom())) < 40;
    std::printf("scaled: %g, window %dx%d, image %dx%d, smooth %d, border %d\n", scale,
                shot.width(), shot.height(), drawn.width(), drawn.height(),
                greys > drawn.width() * 10, border);
    std::fflush(stdout);
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  public:
    static void initMain();

  private slots:
    void init();
    void cleanup();
    void controlTable_data();
    void controlTable();
    void heitiIsDrawnBold();
    void clicksFocusControlsButNotLabels();
    void getAndClearButtons();
    void copyButton();
    void captchaKeys_data();
    void captchaKeys();
    void enterElsewhereSubmitsNothing();
    void codePageRoundTrip_data();
    void codePageRoundTrip();
    void edgeMapsKnownCharacters();
    void typedTextReadsAsCodePage936();
    void paneShowsTheImage_data();
    void paneShowsTheImage();
    void secondNavigationReplacesTheImage();
    void refusedAnswerLeavesThePaneEmpty_data();
    void refusedAnswerLeavesThePaneEmpty();
    void paneLoadKeepsTheWindowAlive();
    void dropsOntoThePane_data();
    void dropsOntoThePane();
    void tabOrder();
    void ctrlASelectsAll();
    void spacePressesTheFocusedButton();
    void focusShows();
    void clipboard();
    void waitPaintsAndHoldsInput();
    void closeDuringWait();
    void boxDuringWaitTakesInput();
    void lifecycle_data();
    void lifecycle();

  private:
    template <class T>
    T* control(const char* name) {
        auto* widget = window_->findChild<T*>(QLatin1String(name));
        if (widget == nullptr) qFatal("no control %s", name);
        return widget;
    }
    void clickAt(QWidget* widget, QPoint inWidget) {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window_, inWidget));
    }

    MainWindow* window_ = nullptr;
    QtScreenPort* backend_ = nullptr;
};

void WindowTest::initMain() {
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr) return;
    // A child runs the real start-up and reports on stdout what it saw.
    static std::string childMode = mode;
    std::atexit([] {
        // Runs after the exit step, which was registered later.
        std::printf("exit step runs: %d, session values empty: %d\n", exitStepRuns(),
                    currentFileId.empty() && currentKey.empty());
        std::fflush(stdout);
    });
    qAddPreRoutine([] {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    std::printf("box: %s | %d | %d | %s\n", qPrintable(box->windowTitle()),
                                box->icon() == QMessageBox::Critical,
                                static_cast<int>(box->buttons().size()),
                                qPrintable(box->text().replace('\n', "\\n")));
                    std::fflush(stdout);
                    box->button(QMessageBox::Ok)->click();
                    return;
                }
                auto* window = dynamic_cast<MainWindow*>(top);
                if (window == nullptr || !window->isVisible()) continue;
                poll->stop();
                if (childMode == "scaled") {
                    reportScaled(window);
                    window->close();
                } else if (childMode == "close") {
                    currentFileId = "file";
                    currentKey = "key";
                    window->close();
                } else if (childMode == "nested") {
                    // Enter in the captcha box; the submission pumps events
                    // while a click on Clear and the window's close wait.
                    window->pageAddressBox()->setText(QStringLiteral("x"));
                    duringSubmit = [window] {
                        auto* clear =
                            window->findChild<QPushButton*>(QStringLiteral("clearButton"));
                        QMetaObject::invokeMethod(clear, "click", Qt::QueuedConnection);
                        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
                        QElapsedTimer pumping;
                        pumping.start();
                        processEvents();
                        std::printf("nested: cleared %d, gone %d, quick %d\n",
                                    getControlText(Control::pageAddressBox).empty(),
                                    !window->isVisible(), pumping.elapsed() < 5000);
                        // The outer handler's late write, after the window has gone.
                        setControlText(Control::downloadAddressBox, "late");
                    };
                    onCaptchaKeyReleased(13, 0, recordingActions());
                } else {
                    // Keep polling for the box; read past the array once.
                    poll->start();
                    static bool readOnce = false;
                    if (readOnce) continue;
                    readOnce = true;
                    // From its own event, so that this poll goes on meanwhile.
                    QTimer::singleShot(0, [] {
                        TextArray empty;
                        (void)empty.member(1);
                    });
                }
            }
        });
        poll->start(20);
    });
    std::exit(runApplication("window_test", recordingActions()));
}

void WindowTest::init() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fetchCalls = submitCalls = 0;
    duringFetch = duringSubmit = nullptr;
    currentFileId.clear();
    currentKey.clear();
    window_ = new MainWindow(recordingActions());
    backend_ = new QtScreenPort(window_);
    window_->move(startPosition(QGuiApplication::primaryScreen()->geometry()));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // With no window manager, activation can take a moment.
    for (int tries = 0; tries < 100 && !window_->isActiveWindow(); ++tries) {
        window_->activateWindow();
        QTest::qWait(20);
    }
    QVERIFY(window_->isActiveWindow());
}

void WindowTest::cleanup() {
    delete backend_;
    delete window_;
    backend_ = nullptr;
    window_ = nullptr;
}

// One row per control of window/definition.h's table, as Qt should show it.
void WindowTest::controlTable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");  // "default", "heiti" or "" (toolkit's GUI font)
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<QColor>("background");  // invalid: the window's button face
    QTest::addColumn<int>("alignment");
    auto colour = [](const std::optional<Colour>& colour) {
        return colour ? QColor(colour->red, colour->green, colour->blue) : QColor();
    };
    for (const ControlDefinition& row : kControls) {
        QString kind;
        int alignment = 0;
        switch (row.kind) {
            case ControlKind::label:
                kind = "label";
                alignment = row.alignment == Alignment::topCentre
                                ? int(Qt::AlignHCenter | Qt::AlignTop)
                                : int(Qt::AlignLeft | Qt::AlignVCenter);
                break;
            case ControlKind::lineBox:
                kind = "line";
                alignment = Qt::AlignHCenter | Qt::AlignVCenter;
                break;
            case ControlKind::multiLineBox:
                kind = "multi";
                alignment = Qt::AlignHCenter;
                break;
            case ControlKind::button:
                kind = "button";
                break;
            case ControlKind::pane:
                kind = "pane";
                break;
        }
        const char* face = row.font.face == FontFace::heiti   ? "heiti"
                           : row.font.face == FontFace::plain ? "default"
                                                              : "";
        QTest::newRow(std::string(row.name).c_str())
            << kind << QRect(row.rect.left, row.rect.top, row.rect.width, row.rect.height)
            << QString::fromUtf8(row.caption.data(), qsizetype(row.caption.size())) << face
            << (row.font.face == FontFace::gui ? 400 : row.font.weight) << row.font.pixelHeight
            << colour(row.textColour) << colour(row.backgroundColour) << alignment;
    }
}

void WindowTest::controlTable() {
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, weight);
    QFETCH(int, pixelHeight);
    QFETCH(QColor, textColour);
    QFETCH(QColor, background);
    QFETCH(int, alignment);

    QCOMPARE(window_->windowTitle(), QStringLiteral("Tovrel  Beta v1.0"));
    QCOMPARE(window_->size(), QSize(kClientWidth, kClientHeight));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window_->palette().color(QPalette::Window),
             window_->palette().color(QPalette::Button));
    QCOMPARE(window_->children().size() >= 12, true);

    QWidget* widget = control<QWidget>(QTest::currentDataTag());
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());

    if (kind == "label") {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        // A label on one line shows all of its text.
        if (!label->wordWrap())
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= geometry.width());
        QCOMPARE(int(label->alignment()), alignment);
        QCOMPARE(label->wordWrap(), kind == "label" && (alignment & Qt::AlignTop) != 0);
        QCOMPARE(label->palette().color(QPalette::WindowText), textColour);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QVERIFY(!label->autoFillBackground());
    } else if (kind == "line") {
        auto* box = qobject_cast<QLineEdit*>(widget);
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        QCOMPARE(int(box->alignment()), alignment);
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->echoMode(), QLineEdit::Normal);
        QCOMPARE(box->maxLength(), 32767);  // Qt's own ceiling; no limit set
        QCOMPARE(box->palette().color(QPalette::Text), textColour);
        QCOMPARE(box->palette().color(QPalette::Base), background);
    } else if (kind == "multi") {
        auto* box = qobject_cast<QTextEdit*>(widget);
        QVERIFY(box);
        QCOMPARE(box->toPlainText(), text);
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(int(box->document()->defaultTextOption().alignment()), alignment);
        QCOMPARE(box->palette().color(QPalette::Text), textColour);
        QCOMPARE(box->palette().color(QPalette::Base), background);
    } else if (kind == "button") {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QCOMPARE(button->font(), QApplication::font(button));
    } else if (kind == "pane") {
        auto* pane = dynamic_cast<BrowserPane*>(widget);
        QVERIFY(pane);
        QVERIFY(pane->image().isNull());  // nothing loaded
        QVERIFY(pane->acceptDrops());
        QCOMPARE(pane->contentsMargins(), QMargins(1, 1, 1, 1));
    }

    if (!face.isEmpty()) {
        const QFontInfo info(widget->font());
        QCOMPARE(info.pixelSize(), pixelHeight);
        QCOMPARE(info.weight(), weight);
        if (face == "heiti") {
            QVERIFY2(QFontMetrics(widget->font()).inFont(QChar(0x9ed1)), qPrintable(info.family()));
        } else {
            QCOMPARE(widget->font().family(), QApplication::font().family());
        }
    } else if (kind == "label") {
        QCOMPARE(widget->font(), QApplication::font());
    }

    // What is on the screen: the background inside the control, one pixel in
    // from its border, and the border itself.
    const QImage shot = window_->screen()->grabWindow(window_->winId()).toImage();
    const QColor inside = shot.pixelColor(geometry.topLeft() + QPoint(3, geometry.height() - 4));
    if (background.isValid()) QCOMPARE(inside, background);
    if (kind == "line" || kind == "multi" || kind == "pane")
        QCOMPARE(shot.pixelColor(geometry.topLeft() + QPoint(0, geometry.height() / 2)),
                 QColor(0, 0, 0));
    if (kind == "label" && alignment != int(Qt::AlignHCenter | Qt::AlignTop))
        QCOMPARE(shot.pixelColor(geometry.topLeft() + QPoint(geometry.width() - 1, 1)),
                 window_->palette().color(QPalette::Button));
}

// The stand-in face has no bold of its own; Qt must still draw it bold.
void WindowTest::heitiIsDrawnBold() {
    auto ink = [](const QFont& font) {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(2, 30, QStringLiteral("黑体验证码"));
        painter.end();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    QFont bold = window_->pageAddressBox()->font();
    QFont normal = bold;
    normal.setWeight(QFont::Normal);
    QVERIFY2(ink(bold) > ink(normal) * 11 / 10,
             qPrintable(QString("%1 vs %2").arg(ink(bold)).arg(ink(normal))));
}

void WindowTest::clicksFocusControlsButNotLabels() {
    const char* takers[] = {"pageAddressBox", "clearButton",        "getButton",  "copyButton",
                            "captchaBox",     "downloadAddressBox", "browserPane"};
    const char* labels[] = {"pageAddressLabel", "downloadAddressLabel", "creditsLabel",
                            "captchaLabel", "instructionLabel"};
    for (const char* name : takers) {
        QWidget* widget = control<QWidget>(name);
        // Away from the buttons that overlap the boxes.
        clickAt(widget, QPoint(6, widget->height() - 6));
        QTRY_VERIFY2(widget == QApplication::focusWidget() ||
                         widget->isAncestorOf(QApplication::focusWidget()),
                     name);
        for (const char* label : labels) {
            QWidget* before = QApplication::focusWidget();
            clickAt(control<QWidget>(label), QPoint(2, 2));
            QCOMPARE(QApplication::focusWidget(), before);
        }
    }
}

void WindowTest::getAndClearButtons() {
    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    setControlText(Control::downloadAddressBox, "http://dl.example/f");
    setControlText(Control::captchaBox, "ab12");
    currentFileId = "id";
    currentKey = "key";

    clickAt(control<QWidget>("getButton"), QPoint(40, 20));
    QCOMPARE(fetchCalls, 1);
    QCOMPARE(getControlText(Control::pageAddressBox), "http://share.example/f/1");

    // Clear sits over the right end of the page-address box and takes the click there.
    auto* clear = control<QPushButton>("clearButton");
    const QPoint overlap = clear->mapTo(window_, QPoint(20, 12));
    QCOMPARE(window_->childAt(overlap), clear);
    QVERIFY(window_->pageAddressBox()->geometry().contains(overlap));
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, overlap);
    QCOMPARE(getControlText(Control::pageAddressBox), "");
    QCOMPARE(getControlText(Control::downloadAddressBox), "http://dl.example/f");
    QCOMPARE(getControlText(Control::captchaBox), "ab12");
    QCOMPARE(currentFileId, "id");
    QCOMPARE(currentKey, "key");
    QCOMPARE(fetchCalls, 1);
    QCOMPARE(submitCalls, 0);
}

void WindowTest::copyButton() {
    if (!onDesktopClipboard()) QSKIP("needs the X server's clipboard");
    auto* copy = control<QPushButton>("copyButton");
    QCOMPARE(window_->childAt(copy->mapTo(window_, QPoint(10, 10))), copy);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The address the last Enter showed goes on the clipboard in the form it
    // was fetched from: here 中 of a UTF-8 page, shown in code page 936.
    currentDownloadAddress = {"http://dl.example/\xd6\xd0 1", "http://dl.example/%E4%B8%AD%201"};
    setControlText(Control::downloadAddressBox, currentDownloadAddress.shown);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, centre(copy));
    QTRY_COMPARE(clipboard->text(), QStringLiteral("http://dl.example/%E4%B8%AD%201"));

    // The box's current content, edits typed by the user included, encoded
    // from its code page 936 bytes (文件 is CE C4 BC FE).
    setControlText(Control::downloadAddressBox, "http://dl.example/");
    clickAt(window_->downloadAddressBox(), QPoint(20, 120));
    QTest::keyClick(window_->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    typeChinese(window_->downloadAddressBox(), QStringLiteral("文件"));
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, centre(copy));
    QTRY_COMPARE(clipboard->text(), QStringLiteral("http://dl.example/%CE%C4%BC%FE"));
    currentDownloadAddress = {};

    // An empty box leaves an empty text; the previous content is gone.
    setControlText(Control::downloadAddressBox, "");
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, centre(copy));
    QTRY_COMPARE(clipboard->text(), QString());
    QVERIFY(clipboard->ownsClipboard());
}

void WindowTest::captchaKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("repeats");  // auto-repeated press/release pairs before the release
    QTest::addColumn<int>("submits");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 0 << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << 1;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << 1;
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << 0 << 1;
    QTest::newRow("Return held") << int(Qt::Key_Return) << 0 << 5 << 1;
    QTest::newRow("letter") << int(Qt::Key_X) << 0 << 0 << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 0 << 0;
    QTest::newRow("keypad digit") << int(Qt::Key_3) << int(Qt::KeypadModifier) << 0 << 0;
}

void WindowTest::captchaKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, repeats);
    QFETCH(int, submits);
    QLineEdit* box = window_->captchaBox();
    clickAt(box, QPoint(10, 10));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, QStringLiteral("ab"));
    // The box still holds the typing when the submission runs.
    std::string seen;
    duringSubmit = [&] { seen = getControlText(Control::captchaBox); };

    QWindow* handle = window_->windowHandle();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QString text = key == Qt::Key_X ? QStringLiteral("x") : QString();
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, mods, text);
    for (int i = 0; i < repeats; ++i) {
        qt_handleKeyEvent(handle, QEvent::KeyRelease, key, mods, text, true);
        qt_handleKeyEvent(handle, QEvent::KeyPress, key, mods, text, true);
    }
    QCOMPARE(submitCalls, 0);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, mods, text);

    QCOMPARE(submitCalls, submits);
    if (submits > 0) {
        QCOMPARE(seen, "ab");
        QCOMPARE(box->text(), QString());
    } else {
        QCOMPARE(box->text(), key == Qt::Key_X ? QStringLiteral("abx") : QStringLiteral("ab"));
    }
}

void WindowTest::enterElsewhereSubmitsNothing() {
    for (const char* name : {"pageAddressBox", "downloadAddressBox", "getButton", "clearButton"}) {
        QWidget* widget = control<QWidget>(name);
        clickAt(widget, QPoint(4, widget->height() - 4));
        QTRY_VERIFY(QApplication::focusWidget() == widget);
        fetchCalls = 0;
        QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
        QTest::keyClick(window_->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    }
    QCOMPARE(submitCalls, 0);
    QCOMPARE(fetchCalls, 0);
}

void WindowTest::codePageRoundTrip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks kept") << QByteArray("  http://a.example/x  ");
    // "中文" and "€"
    QTest::newRow("Chinese and euro") << QByteArray("\xd6\xd0\xce\xc4 \x80");
    // user-defined areas and unassigned codes at their edges
    QTest::newRow("private-use codes")
        << QByteArray("\xaa\xa1\xaf\xfe\xf8\xa1\xfe\xfe\xa1\x40\xa7\xa0\xa2\xab\xfe\xa0\xd7\xfe");
    QTest::newRow("line breaks") << QByteArray("a\r\nb\nc\rd\r\n\r\n\te\r\n");
    QTest::newRow("every code") << QByteArray::fromStdString(everyCode());
}

void WindowTest::codePageRoundTrip() {
    QFETCH(QByteArray, text);
    const std::string bytes = text.toStdString();
    for (Control box :
         {Control::pageAddressBox, Control::captchaBox, Control::downloadAddressBox}) {
        setControlText(box, bytes);
        QVERIFY2(getControlText(box) == bytes, qPrintable(QString::number(int(box))));
    }
    QCOMPARE(qstringToText(textToQString(bytes)), bytes);
}

void WindowTest::edgeMapsKnownCharacters() {
    struct Row {
        std::string bytes;
        QString string;
    };
    const Row rows[] = {
        {"\xd6\xd0", QStringLiteral("中")},   {"\x80", QString(QChar(0x20ac))},
        {"\xaa\xa1", QString(QChar(0xe000))}, {"\xf8\xa1", QString(QChar(0xe234))},
        {"\xa1\x40", QString(QChar(0xe4c6))}, {"\xa2\xab", QString(QChar(0xe766))},
        {"\xfe\xa0", QString(QChar(0xe864))},
    };
    for (const Row& row : rows) {
        QCOMPARE(textToQString(row.bytes), row.string);
        QCOMPARE(qstringToText(row.string), row.bytes);
    }
    // A character code page 936 cannot hold becomes "?", never a look-alike
    // (U+00B5, micro, is not U+03BC, mu, A6 CC); so does a lone surrogate.
    QCOMPARE(qstringToText(QStringLiteral("a\U0001F600b")), std::string("a?b"));
    QCOMPARE(qstringToText(QStringLiteral("a\u00b5b\u03bc")), std::string("a?b\xa6\xcc"));
    QCOMPARE(qstringToText(QString(QChar(0xd800)) + QChar(u'c')), std::string("?c"));
}

// What the person types or pastes reaches the core in code page 936, a
// character it has no form for as "?" (the Windows window reads the same
// bytes: tests/windows/win32_window_test.cpp).
void WindowTest::typedTextReadsAsCodePage936() {
    clickAt(window_->pageAddressBox(), QPoint(10, 10));
    QTest::keyClicks(window_->pageAddressBox(), QStringLiteral(" "));
    typeChinese(window_->pageAddressBox(), QStringLiteral("网盘"));
    QTest::keyClicks(window_->pageAddressBox(), QStringLiteral(" x "));
    QCOMPARE(getControlText(Control::pageAddressBox), " \xcd\xf8\xc5\xcc x ");

    clickAt(window_->captchaBox(), QPoint(10, 10));
    typeChinese(window_->captchaBox(), QStringLiteral("a\u00b5b\U0001F600c"));
    QCOMPARE(getControlText(Control::captchaBox), "a?b?c");
    window_->downloadAddressBox()->setPlainText(QStringLiteral("\u00b5\u4e2d"));
    QCOMPARE(getControlText(Control::downloadAddressBox), "?\xd6\xd0");
}

// The image the pane is navigated to, at its natural size in the middle of
// the pane, scaled down (its shape kept) only when it is larger than the
// inside of the border (222 x 139). The request carries the process-wide
// cookies.
void WindowTest::paneShowsTheImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");  // empty: scaled down to fit
    QTest::newRow("a captcha") << QSize(120, 40) << QSize(120, 40);
    QTest::newRow("as large as the inside") << QSize(222, 139) << QSize(222, 139);
    QTest::newRow("one pixel too wide") << QSize(223, 139) << QSize();
    QTest::newRow("one pixel too high") << QSize(100, 140) << QSize();
    QTest::newRow("twice as wide") << QSize(444, 40) << QSize(222, 20);
}

void WindowTest::paneShowsTheImage() {
    QFETCH(QSize, size);
    QFETCH(QSize, shown);
    clearStoredCookies();
    net::storeCookie({.name = "sharesid", .value = "s1", .domain = "127.0.0.1"});
    ImageServer server;
    server.queue(png(size));
    StderrCaught stderrText;
    navigateBrowser(Control::browserPane, server.address());
    QCOMPARE(stderrText.text(), std::string());

    BrowserPane* pane = window_->browserPane();
    QCOMPARE(pane->image().size(), size);
    const QRect inside = pane->contentsRect();
    const QRect drawn = pane->imageRect();
    QVERIFY(inside.contains(drawn));
    QVERIFY(qAbs(drawn.center().x() - inside.center().x()) <= 1);
    QVERIFY(qAbs(drawn.center().y() - inside.center().y()) <= 1);
    if (shown.isValid()) {
        QCOMPARE(drawn.size(), shown);
    } else {
        QVERIFY(drawn.width() == inside.width() || drawn.height() == inside.height());
        const double aspect = double(size.width()) / size.height();
        QVERIFY(qAbs(drawn.width() - drawn.height() * aspect) <= aspect + 1);
    }
    QCOMPARE(server.requests.size(), 1);
    const QByteArray& request = server.requests.front();
    QVERIFY2(request.startsWith("GET /randcodeV2.php?fid=1&key=k HTTP/1.1\r\n"), request);
    QVERIFY2(request.contains("\r\nCookie: sharesid=s1\r\n"), request);

    // On the screen: the image's colour in its middle, the white page beside it.
    auto onScreen = [this, pane](QPoint inPane) {
        return window_->screen()
            ->grabWindow(window_->winId())
            .toImage()
            .pixelColor(pane->mapTo(window_, inPane));
    };
    QTRY_COMPARE(onScreen(drawn.center()), QColor(200, 30, 40));
    if (drawn.left() > 2) QCOMPARE(onScreen({2, drawn.center().y()}), QColor(Qt::white));
    clearStoredCookies();
}

void WindowTest::secondNavigationReplacesTheImage() {
    ImageServer server;
    server.queue(png({120, 40}, QColor(10, 200, 10)));
    server.queue(png({60, 30}, QColor(10, 10, 200)));
    BrowserPane* pane = window_->browserPane();
    navigateBrowser(Control::browserPane, server.address());
    QCOMPARE(pane->image().pixelColor(5, 5), QColor(10, 200, 10));
    navigateBrowser(Control::browserPane, server.address());
    QCOMPARE(pane->image().size(), QSize(60, 30));
    QCOMPARE(pane->image().pixelColor(5, 5), QColor(10, 10, 200));
    QCOMPARE(server.requests.size(), 2);
}

// An answer that is no image, or one Qt cannot decode, and a failed request:
// the image shown before goes, the pane is empty and one line says why.
void WindowTest::refusedAnswerLeavesThePaneEmpty_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("line");  // what the one line holds
    const QByteArray good = png({120, 40});
    // A PNG whose header (with its checksum) claims 8000 x 8000 pixels.
    QByteArray header("IHDR");
    for (const quint32 side : {8000u, 8000u})
        for (int shift = 24; shift >= 0; shift -= 8) header += char((side >> shift) & 0xff);
    header += QByteArray("\x08\x06\x00\x00\x00", 5);
    const quint32 crc = crc32(header);
    QByteArray claiming = good.left(12) + header;
    for (int shift = 24; shift >= 0; shift -= 8) claiming += char((crc >> shift) & 0xff);
    claiming += good.mid(33);
    QTest::newRow("html") << QByteArray("<html><body>no session</body></html>")
                          << QByteArray("text/html") << "is not an image";
    QTest::newRow("broken png") << good.left(40) + QByteArray(200, 'x') << QByteArray("image/png")
                                << "is not an image";
    QTest::newRow("png claiming 8000x8000")
        << claiming << QByteArray("image/png") << "is too large an image (8000x8000)";
    QTest::newRow("unreachable") << QByteArray() << QByteArray() << "failed: ";
}

void WindowTest::refusedAnswerLeavesThePaneEmpty() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, line);
    ImageServer server;
    server.queue(png({120, 40}));
    BrowserPane* pane = window_->browserPane();
    navigateBrowser(Control::browserPane, server.address());
    QVERIFY(!pane->image().isNull());

    std::string address = server.address();
    if (type.isEmpty()) {
        // A port that was free a moment ago refuses the connection.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/i.png";
        closed.close();
    } else {
        server.queue(body, type.constData());
    }
    StderrCaught stderrText;
    navigateBrowser(Control::browserPane, address);
    const QString said = QString::fromStdString(stderrText.text());
    QVERIFY(pane->image().isNull());
    QCOMPARE(pane->imageRect(), QRect());
    QVERIFY2(said.count('\n') == 1, qPrintable(said));
    QVERIFY2(said.endsWith('\n') && said.startsWith(QStringLiteral("tovrel: ")), qPrintable(said));
    QVERIFY2(said.contains(QString::fromStdString(address)), qPrintable(said));
    QVERIFY2(said.contains(line), qPrintable(said));
    QTRY_COMPARE(pane->grab().toImage().pixelColor(pane->rect().center()), QColor(Qt::white));
}

// The image's request waits for a slow server within the Get: the window
// paints meanwhile, and the Get returns with the image shown.
void WindowTest::paneLoadKeepsTheWindowAlive() {
    ImageServer server;
    server.queue(png({120, 40}), "image/png", 400);
    PaintCounter paints(window_->pageAddressBox());
    QTimer repaint;
    connect(&repaint, &QTimer::timeout, window_->pageAddressBox(),
            [this] { window_->pageAddressBox()->update(); });
    repaint.start(50);
    int paintsMeanwhile = -1;
    duringFetch = [&] {
        const int before = paints.paints;
        navigateBrowser(Control::browserPane, server.address());
        paintsMeanwhile = paints.paints - before;
    };
    QElapsedTimer took;
    took.start();
    clickAt(control<QWidget>("getButton"), QPoint(40, 20));
    QVERIFY(took.elapsed() >= 350);
    QVERIFY2(paintsMeanwhile >= 2, qPrintable(QString::number(paintsMeanwhile)));
    QCOMPARE(window_->browserPane()->image().size(), QSize(120, 40));
}

// Drops onto the pane, each as a QDropEvent after its QDragEnterEvent: a
// picture file is shown, an http link loaded and shown, and anything else
// gets one line while the pane keeps what it showed. Each row starts from
// the same picture shown.
void WindowTest::dropsOntoThePane_data() {
    QTest::addColumn<QString>("kind");  // "file", "url" or "text"
    QTest::addColumn<QString>("what");  // a file's name, or a link ("SERVER" for the image server)
    QTest::addColumn<QByteArray>("served");  // what the image server answers a link with
    QTest::addColumn<QSize>("shown");        // the image shown afterwards
    QTest::addColumn<QString>("line");       // what the one line on standard error holds
    const QSize before(50, 20);
    QTest::newRow("picture file") << "file"
                                  << "captcha.png" << QByteArray() << QSize(60, 30) << "";
    QTest::newRow("page file") << "file"
                               << "page.html" << QByteArray() << before
                               << "page.html is not an image";
    QTest::newRow("missing file") << "file"
                                  << "gone.png" << QByteArray() << before
                                  << "gone.png is a file that cannot be read";
    QTest::newRow("http link") << "url"
                               << "SERVER" << png({70, 35}) << QSize(70, 35) << "";
    QTest::newRow("link as text") << "text"
                                  << "SERVER" << png({80, 40}) << QSize(80, 40) << "";
    QTest::newRow("link to a page")
        << "url"
        << "SERVER" << QByteArray("<html></html>") << before << "is not an image";
    QTest::newRow("ftp link") << "url"
                              << "ftp://127.0.0.1/captcha.png" << QByteArray() << before
                              << "ftp://127.0.0.1/captcha.png is not a picture file or an http";
    QTest::newRow("plain words") << "text"
                                 << "no link here" << QByteArray() << before
                                 << "no link here is not a picture file or an http";
}

void WindowTest::dropsOntoThePane() {
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QFETCH(QByteArray, served);
    QFETCH(QSize, shown);
    QFETCH(QString, line);
    QTemporaryDir folder;
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("first.png"), png({50, 20})},
          std::pair{QStringLiteral("captcha.png"), png({60, 30})},
          std::pair{QStringLiteral("page.html"), QByteArray("<html></html>")}}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    BrowserPane* pane = window_->browserPane();
    auto drop = [pane](const QMimeData& data) {
        QDragEnterEvent enter(pane->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(pane->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &drop);
    };
    {
        QMimeData first;
        first.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("first.png")))});
        drop(first);
        QCOMPARE(pane->image().size(), QSize(50, 20));
    }

    ImageServer server;
    if (!served.isEmpty()) server.queue(served);
    const QString link =
        what == "SERVER" ? QString::fromStdString(server.address("/dropped.png")) : what;
    QMimeData data;
    if (kind == "file") data.setUrls({QUrl::fromLocalFile(folder.filePath(what))});
    if (kind == "url") data.setUrls({QUrl(link)});
    if (kind == "text") data.setText(link);
    StderrCaught stderrText;
    drop(data);
    const QString said = QString::fromStdString(stderrText.text());
    QCOMPARE(pane->image().size(), shown);
    QCOMPARE(said.count('\n'), line.isEmpty() ? 0 : 1);
    QVERIFY2(said.contains(line), qPrintable(said));
    QCOMPARE(server.requests.size(), served.isEmpty() ? 0 : 1);
    QTRY_COMPARE(pane->grab().toImage().pixelColor(pane->imageRect().center()),
                 QColor(200, 30, 40));
}

// Tab and Shift+Tab go through the boxes and buttons in the window's order
// and wrap around, passing the labels and the pane by; a box Tab reaches has
// its text selected, and the download-address box passes Tab on instead of
// typing it.
void WindowTest::tabOrder() {
    QWindow* handle = window_->windowHandle();
    QTRY_COMPARE(QApplication::focusWidget(), window_->pageAddressBox());
    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    setControlText(Control::downloadAddressBox, "http://dl.example/f");
    setControlText(Control::captchaBox, "12");
    const char* order[] = {"pageAddressBox",     "clearButton", "getButton",
                           "downloadAddressBox", "copyButton",  "captchaBox"};
    const int count = int(std::size(order));
    for (int step = 1; step <= count; ++step) {
        QTest::keyClick(handle, Qt::Key_Tab);
        QWidget* at = control<QWidget>(order[step % count]);
        QTRY_VERIFY2(QApplication::focusWidget() == at, order[step % count]);
        if (auto* line = qobject_cast<QLineEdit*>(at)) QCOMPARE(line->selectedText(), line->text());
        if (at == window_->downloadAddressBox())
            QCOMPARE(window_->downloadAddressBox()->textCursor().selectedText(),
                     QStringLiteral("http://dl.example/f"));
    }
    for (int step = count - 1; step >= 0; --step) {
        QTest::keyClick(handle, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY2(QApplication::focusWidget() == control<QWidget>(order[step]), order[step]);
    }
    QTest::keyClick(handle, Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), window_->captchaBox());
    // From the pane, clicked, Tab goes on to the first control.
    clickAt(window_->browserPane(), QPoint(20, 20));
    QTRY_COMPARE(QApplication::focusWidget(), window_->browserPane());
    QTest::keyClick(handle, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), window_->pageAddressBox());
    QCOMPARE(getControlText(Control::downloadAddressBox), "http://dl.example/f");
    QCOMPARE(getControlText(Control::pageAddressBox), "http://share.example/f/1");
    QCOMPARE(getControlText(Control::captchaBox), "12");
    QCOMPARE(window_->browserPane()->focusPolicy(), Qt::ClickFocus);
}

// Ctrl+A selects the whole text of each box, so that what is typed next
// replaces it.
void WindowTest::ctrlASelectsAll() {
    QWindow* handle = window_->windowHandle();
    for (const Control box :
         {Control::pageAddressBox, Control::downloadAddressBox, Control::captchaBox}) {
        QWidget* widget = box == Control::pageAddressBox ? window_->pageAddressBox()
                          : box == Control::downloadAddressBox
                              ? static_cast<QWidget*>(window_->downloadAddressBox())
                              : window_->captchaBox();
        setControlText(box, "old text");
        clickAt(widget, QPoint(8, widget->height() - 8));
        QTRY_COMPARE(QApplication::focusWidget(), widget);
        QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(widget, QStringLiteral("new"));
        QCOMPARE(getControlText(box), "new");
    }
}

// Space presses the button that has the focus; Enter there does nothing.
void WindowTest::spacePressesTheFocusedButton() {
    QWindow* handle = window_->windowHandle();
    setControlText(Control::pageAddressBox, "http://share.example/f/1");
    QTRY_COMPARE(QApplication::focusWidget(), window_->pageAddressBox());
    QTest::keyClick(handle, Qt::Key_Tab);
    QTest::keyClick(handle, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("getButton"));
    QTest::keyClick(handle, Qt::Key_Return);
    QCOMPARE(fetchCalls, 0);
    QTest::keyClick(handle, Qt::Key_Space);
    QCOMPARE(fetchCalls, 1);
    QTest::keyClick(handle, Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("clearButton"));
    QTest::keyClick(handle, Qt::Key_Space);
    QCOMPARE(getControlText(Control::pageAddressBox), "");
    QCOMPARE(fetchCalls, 1);
    QCOMPARE(submitCalls, 0);
}

// A button that Tab gives the focus to looks otherwise than without it.
void WindowTest::focusShows() {
    QWindow* handle = window_->windowHandle();
    QTRY_COMPARE(QApplication::focusWidget(), window_->pageAddressBox());
    const char* buttons[] = {"clearButton", "getButton", "copyButton"};
    QList<QImage> without;
    for (const char* name : buttons) without.push_back(control<QWidget>(name)->grab().toImage());
    int checked = 0;
    for (int step = 0; step < int(kTabOrder.size()); ++step) {
        QTest::keyClick(handle, Qt::Key_Tab);
        for (int i = 0; i < int(std::size(buttons)); ++i) {
            auto* button = control<QPushButton>(buttons[i]);
            if (QApplication::focusWidget() != button) continue;
            QVERIFY2(button->grab().toImage() != without[i], buttons[i]);
            ++checked;
        }
    }
    QCOMPARE(checked, 3);
}

void WindowTest::clipboard() {
    if (!onDesktopClipboard()) QSKIP("needs the X server's clipboard");
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("previous"));
    QVERIFY(setClipboardText("\xd6\xd0 http://x/"));
    QCOMPARE(clipboard->text(), QStringLiteral("中 http://x/"));
    QVERIFY(setClipboardText(""));
    QCOMPARE(clipboard->text(), QString());
}

// While a Get waits, the window repaints, and what the person types and clicks
// meanwhile is handled once the wait is over, in the order given: the focus
// follows the clicks, the keys land where the focus then was.
void WindowTest::waitPaintsAndHoldsInput() {
    QWindow* handle = window_->windowHandle();
    QLineEdit* page = window_->pageAddressBox();
    QLineEdit* captcha = window_->captchaBox();
    setControlText(Control::pageAddressBox, "http://a/");
    clickAt(page, QPoint(10, 10));
    QTRY_COMPARE(QApplication::focusWidget(), page);
    std::string seen;
    duringSubmit = [&] { seen = getControlText(Control::captchaBox); };
    auto givenMeanwhile = [&] {
        QTest::keyClick(handle, Qt::Key_X);
        QTest::mouseClick(handle, Qt::LeftButton, {}, centre(control<QWidget>("clearButton")));
        QTest::mouseClick(handle, Qt::LeftButton, {}, page->mapTo(window_, QPoint(10, 10)));
        QTest::keyClick(handle, Qt::Key_Y);
        QTest::mouseClick(handle, Qt::LeftButton, {}, centre(captcha));
        QTest::keyClick(handle, Qt::Key_1);
        QTest::keyClick(handle, Qt::Key_2);
        QTest::keyClick(handle, Qt::Key_Return);
    };

    PaintCounter paints(page);
    bool given = false, abandoned = true;
    int paintsMeanwhile = 0, submitsMeanwhile = -1;
    std::string pageMeanwhile, captchaMeanwhile;
    duringFetch = [&] {
        QTimer::singleShot(0, [&] {
            givenMeanwhile();
            given = true;
        });
        const int before = paints.paints;
        page->update();
        abandoned = waitLikeARequest([&] { return given && paints.paints > before; });
        paintsMeanwhile = paints.paints - before;
        pageMeanwhile = getControlText(Control::pageAddressBox);
        captchaMeanwhile = getControlText(Control::captchaBox);
        submitsMeanwhile = submitCalls;
    };
    clickAt(control<QWidget>("getButton"), QPoint(40, 20));

    QVERIFY(!abandoned);
    QVERIFY(given);
    QVERIFY(paintsMeanwhile > 0);
    QCOMPARE(pageMeanwhile, "http://a/");
    QCOMPARE(captchaMeanwhile, "");
    QCOMPARE(submitsMeanwhile, 0);
    QTRY_COMPARE(submitCalls, 1);
    QCOMPARE(seen, "12");
    QCOMPARE(getControlText(Control::pageAddressBox), "y");
    QCOMPARE(getControlText(Control::captchaBox), "");
    QCOMPARE(fetchCalls, 1);
    // Input after the wait is handled at once again.
    QTest::keyClick(handle, Qt::Key_Z);
    QCOMPARE(getControlText(Control::captchaBox), "z");
}

// The window manager's close during a wait abandons the request at the next
// turn and for good; what was typed meanwhile is not handled any more.
void WindowTest::closeDuringWait() {
    QWindow* handle = window_->windowHandle();
    clickAt(window_->pageAddressBox(), QPoint(10, 10));
    QTRY_COMPARE(QApplication::focusWidget(), window_->pageAddressBox());
    QElapsedTimer sinceClose;
    bool abandoned = false;
    qint64 abandonedAfter = -1;
    duringFetch = [&] {
        QTimer::singleShot(50, [&] {
            QTest::keyClick(handle, Qt::Key_Return);  // would submit nothing, but types
            QTest::keyClick(handle, Qt::Key_X);
            QCloseEvent close;
            sinceClose.start();
            QCoreApplication::sendEvent(handle, &close);
        });
        abandoned = waitLikeARequest([] { return false; });
        abandonedAfter = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    };
    clickAt(control<QWidget>("getButton"), QPoint(40, 20));

    QVERIFY(abandoned);
    QVERIFY2(abandonedAfter >= 0 && abandonedAfter < 1000,
             qPrintable(QString::number(abandonedAfter)));
    QVERIFY(window_->isHidden());
    QVERIFY(!keepAliveWhileWaiting());
    QTest::qWait(50);
    QCOMPARE(getControlText(Control::pageAddressBox), "");
    QCOMPARE(submitCalls, 0);
}

// A modal box opened while a Get waits (the fatal report is one) runs its own
// loop inside the wait: the person's keys reach it rather than being held
// for after the wait, which would never come.
void WindowTest::boxDuringWaitTakesInput() {
    int answer = 0;
    duringFetch = [&] {
        QTimer::singleShot(20, [&] {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("box"), QStringLiteral("text"),
                            QMessageBox::Ok, window_);
            QTimer::singleShot(100, &box,
                               [&box] { QTest::keyClick(box.windowHandle(), Qt::Key_Return); });
            // Should the key be held, the box is closed without it.
            QTimer::singleShot(3000, &box, [&box] { box.done(-1); });
            answer = box.exec();
        });
        waitLikeARequest([&] { return answer != 0; });
    };
    clickAt(control<QWidget>("getButton"), QPoint(40, 20));
    QCOMPARE(answer, static_cast<int>(QMessageBox::Ok));
}

// The real start-up and shut-down, each in a child process of this program.
void WindowTest::lifecycle_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QByteArray>("scale");  // QT_SCALE_FACTOR, when set
    QTest::newRow("closed") << "close" << true << 0
                            << "exit step runs: 1, session values empty: 1\n"
                            << "" << QByteArray();
    // The quit request met inside processEvents ends the main loop once the
    // handler has returned; the late writes neither fail nor report.
    QTest::newRow("closed inside processEvents")
        << "nested" << true << 0
        << "nested: cleared 1, gone 1, quick 1\nexit step runs: 1, session values empty: 1\n"
        << "" << QByteArray();
    QTest::newRow("fatal report")
        << "fatal" << true << 255
        << "box: 错误 | 1 | 1 | 运行时出错!\\n\\n错误代码：1\\n\\n错误信息："
           "数组成员引用下标超出定义范围\\n\n"
        << "" << QByteArray();
    QTest::newRow("no display") << "close" << false << 255 << ""
                                << "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"
                                << QByteArray();
    // At 150 % the window is the layout scaled, its client area 633 x 429
    // device pixels, and a 160 x 59 captcha takes 240 x 89, drawn smoothly,
    // in the pane's whole border.
    QTest::newRow("150 %") << "scaled" << true << 0
                           << "scaled: 1.5, window 633x429, image 240x89, smooth 1, border 1\n"
                              "exit step runs: 1, session values empty: 1\n"
                           << "" << QByteArray("1.5");
}

void WindowTest::lifecycle() {
    QFETCH(QString, mode);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QByteArray, scale);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildMode, mode);
    if (!display) {
        // Without a display the X11 platform cannot start.
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    if (!scale.isEmpty()) env.insert("QT_SCALE_FACTOR", QString::fromLatin1(scale));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    const QString stdoutText = QString::fromUtf8(child.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), status);
    QCOMPARE(stdoutText, out);
    if (!err.isEmpty()) QVERIFY2(stderrText.endsWith(err), qPrintable(stderrText));
    QVERIFY2(!stderrText.contains(QStringLiteral("运行时出错")) || !err.isEmpty(),
             qPrintable(stderrText));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
