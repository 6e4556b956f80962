#include "shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "shell/download_window.h"

namespace tovrel {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor qtColour(const Colour& colour) {
    return {colour.red, colour.green, colour.blue};
}

QString cssColour(const Colour& colour) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red).arg(colour.green).arg(colour.blue);
}

// kHeitiFace is a Windows face; where it is missing, a Debian face with
// Chinese glyphs and a bold weight stands in. The first that is installed,
// looked up once: a font that lists them all makes each control's first
// layout search for the missing ones again.
const QString& heitiFace() {
    static const QString face = [] {
        const QStringList faces{fromUtf8(kHeitiFace), QStringLiteral("SimHei"),
                                QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Noto Sans CJK SC")};
        for (const QString& candidate : faces)
            if (QFontDatabase::hasFamily(candidate)) return candidate;
        return faces.front();
    }();
    return face;
}

QFont qtFont(const Font& font) {
    if (font.face == FontFace::gui) return QApplication::font();
    QFont made = font.face == FontFace::heiti ? QFont() : QApplication::font();
    if (font.face == FontFace::heiti) made.setFamily(heitiFace());
    made.setWeight(static_cast<QFont::Weight>(font.weight));
    made.setPixelSize(font.pixelHeight);
    return made;
}

Qt::Alignment qtAlignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case Alignment::centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case Alignment::topCentre:
            return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const std::optional<Colour>& colour) {
    if (!colour) return;
    QPalette palette = widget->palette();
    palette.setColor(role, qtColour(*colour));
    widget->setPalette(palette);
}

QWidget* makeLabel(QWidget* parent, const ControlDefinition& row) {
    auto* label = new QLabel(fromUtf8(row.caption), parent);
    label->setAlignment(qtAlignment(row.alignment));
    label->setWordWrap(row.alignment == Alignment::topCentre);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setColour(label, QPalette::WindowText, row.textColour);
    return label;
}

QWidget* makeButton(QWidget* parent, const ControlDefinition& row) {
    auto* button = new QPushButton(fromUtf8(row.caption), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A plain one-pixel border around the box, with the row's colours.
QWidget* makeLineBox(QWidget* parent, const ControlDefinition& row) {
    auto* box = new QLineEdit(fromUtf8(row.caption), parent);
    box->setAlignment(qtAlignment(row.alignment));
    box->setFocusPolicy(Qt::StrongFocus);
    QString style =
        QStringLiteral("QLineEdit { border: 1px solid %1;").arg(cssColour(kBorderColour));
    if (row.backgroundColour)
        style += QStringLiteral(" background: %1;").arg(cssColour(*row.backgroundColour));
    if (row.textColour) style += QStringLiteral(" color: %1;").arg(cssColour(*row.textColour));
    box->setStyleSheet(style + QStringLiteral(" }"));
    return box;
}

// Lines wrapped at the box's width (anywhere in a word too long for a line),
// a plain one-pixel border, Enter typed into the text; Tab moves the focus on
// as in every other control.
QWidget* makeMultiLineBox(QWidget* parent, const ControlDefinition& row) {
    auto* box = new QTextEdit(parent);
    box->setAcceptRichText(false);
    if (!row.caption.empty()) box->setPlainText(fromUtf8(row.caption));
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(1);
    const Qt::Alignment across = qtAlignment(row.alignment) & Qt::AlignHorizontal_Mask;
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(across);
    box->document()->setDefaultTextOption(option);
    box->setAlignment(across);
    setColour(box, QPalette::Base, row.backgroundColour);
    setColour(box, QPalette::Text, row.textColour);
    setColour(box, QPalette::WindowText, kBorderColour);
    return box;
}

QWidget* makeControl(QWidget* parent, const ControlDefinition& row) {
    switch (row.kind) {
        case ControlKind::label:
            return makeLabel(parent, row);
        case ControlKind::lineBox:
            return makeLineBox(parent, row);
        case ControlKind::multiLineBox:
            return makeMultiLineBox(parent, row);
        case ControlKind::button:
            return makeButton(parent, row);
        case ControlKind::pane:
            return new BrowserPane(parent);
    }
    return nullptr;
}

// The handlers take a key as its virtual-key code; of those, only Enter's
// (main block and keypad alike) means anything to them.
int virtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    return key == Qt::Key_Return || key == Qt::Key_Enter ? kEnterKeyCode : 0;
}

}  // namespace

MainWindow::MainWindow(WindowActions actions) : QWidget(nullptr), actions_(std::move(actions)) {
    setObjectName(QString());  // its name in the window definition is empty
    setWindowTitle(fromUtf8(kWindowTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    // Later controls lie above earlier ones; a raised one above them all.
    for (const ControlDefinition& row : kControls) {
        QWidget* control = makeControl(this, row);
        control->setObjectName(fromUtf8(row.name));
        control->setGeometry(row.rect.left, row.rect.top, row.rect.width, row.rect.height);
        if (row.font.face != FontFace::gui || row.kind == ControlKind::label)
            control->setFont(qtFont(row.font));
        controls_[static_cast<std::size_t>(row.id)] = control;
        if (auto* button = qobject_cast<QPushButton*>(control))
            connect(button, &QPushButton::clicked, this,
                    [this, id = row.id] { onButtonClicked(id, actions_); });
    }
    for (const ControlDefinition& row : kControls)
        if (row.raised) control(row.id)->raise();
    // Tab's order; Qt's focus chain wraps around, passing by the controls
    // that take no focus from Tab (the labels, the pane).
    for (std::size_t i = 1; i < kTabOrder.size(); ++i)
        setTabOrder(control(kTabOrder[i - 1]), control(kTabOrder[i]));
    control(kTabOrder.front())->setFocus(Qt::OtherFocusReason);
    captchaBox()->installEventFilter(this);
    downloadAddressBox()->installEventFilter(this);
    addDownloadActions(*this);
}

QLineEdit* MainWindow::pageAddressBox() const {
    return static_cast<QLineEdit*>(control(ControlId::pageAddressBox));
}

QTextEdit* MainWindow::downloadAddressBox() const {
    return static_cast<QTextEdit*>(control(ControlId::downloadAddressBox));
}

QLineEdit* MainWindow::captchaBox() const {
    return static_cast<QLineEdit*>(control(ControlId::captchaBox));
}

BrowserPane* MainWindow::browserPane() const {
    return static_cast<BrowserPane*>(control(ControlId::browserPane));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Tab into the multi-line box selects its text, as it does in the
    // one-line boxes (QLineEdit's own).
    if (watched == downloadAddressBox() && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            downloadAddressBox()->selectAll();
    }
    if (watched == captchaBox() && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers();
        // Holding a key sends repeated releases; only the real one counts.
        if (!key->isAutoRepeat())
            onCaptchaKeyReleased(
                virtualKeyCode(*key),
                modifierBits(held.testFlag(Qt::ControlModifier), held.testFlag(Qt::ShiftModifier),
                             held.testFlag(Qt::AltModifier)),
                actions_);
    }
    // The box goes on with the key's ordinary processing.
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayCloseWithDownloads(*this))
        QWidget::closeEvent(event);
    else
        event->ignore();
}

QPoint startPosition(const QRect& screenGeometry) {
    const Point corner = tovrel::startPosition(Rect{
        screenGeometry.x(), screenGeometry.y(), screenGeometry.width(), screenGeometry.height()});
    return {corner.x, corner.y};
}

}  // namespace tovrel
