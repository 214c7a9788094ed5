// The update window: built in code for each offer, laid out on a fixed 540 x 390 canvas.
#include "window/updatewindow.h"

#include "look/controls.h"
#include "window/uilocale.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

namespace {

// The window is fixed to this size; place() flips its y axis against the height.
constexpr int windowWidth = 540;
constexpr int windowHeight = 390;

QString rgb(double r, double g, double b, double a = 1.0) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRound(r * 255))
        .arg(qRound(g * 255))
        .arg(qRound(b * 255))
        .arg(a);
}

// Starts from the application font, or the system's fixed-width font, then rounds the pixel size:
// 13.5 becomes 14.
QFont systemFont(double pixels, QFont::Weight weight, bool fixed = false) {
    QFont f = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    f.setPixelSize(qRound(pixels));
    f.setWeight(weight);
    return f;
}

// Frames are given with the origin at the bottom left of a parent `height` tall.
void place(QWidget* widget, int x, int y, int width, int height, int parentHeight = windowHeight) {
    // Converts to Qt's top-left origin. For place(icon, 28, 304, 56, 56) the top is 390 − 304 − 56
    // = 30. Inside the 118-tall notes box, place(notes, 16, 12, 452, 70, 118) puts the top at 36.
    widget->setGeometry(x, parentHeight - y - height, width, height);
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, const QFont& f, const QString& colour) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Versions, notes and error texts come from the update server: shown as written, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(f);
    // The badge passes an empty colour and then replaces this stylesheet entirely.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

// The longest start of `text` that fits `width` with an ellipsis after it.
QString elided(const QString& text, const QFont& font, qreal width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// A one-line text around a version from the server: the version is cut short so that the
// words around it stay whole.
void setVersionText(QLabel* label, const QString& before, const QString& version, const QString& after) {
    const QFontMetricsF metrics(label->font());
    // Room for the version is the label width minus the surrounding words. With a 414 px heading
    // and 300 px of words, the version gets 114 px. Negative room is clamped to 0. The label must
    // already be placed, or its width is not the final one.
    const qreal room = label->width() - metrics.horizontalAdvance(before + after);
    label->setText(before + elided(version, label->font(), std::max<qreal>(room, 0)) + after);
}

// The lines of `text` in a wrapping label: as the label wraps it when it fits, else the lines
// that fit the label, broken anywhere a word is too long, the last one ending in an ellipsis.
QString fittedLines(const QString& text, const QFont& font, QSizeF box) {
    // Whole lines that fit the box height, at least 1. A 70 px box with 17 px line spacing holds
    // 4.
    const int room = std::max(1, int(box.height() / QFontMetricsF(font).lineSpacing()));
    QString flowing = text;
    // Newlines become line separators, so QTextLayout breaks there within one paragraph.
    flowing.replace(u'\n', QChar::LineSeparator);
    struct Line {
        int start;
        int length;
    };
    // Lays the text out once in `mode`, recording where each line starts and how long it is.
    // `wide` is set when any line's natural width exceeds the box, which happens under WordWrap
    // when a single word is too long.
    const auto lay = [&](QTextOption::WrapMode mode, bool& wide) {
        QList<Line> lines;
        QTextLayout layout(flowing, font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            wide = wide || line.naturalTextWidth() > box.width();
            lines.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        return lines;
    };
    bool wide = false;
    // When word wrapping fits in both height and width, the original text is returned and QLabel
    // wraps it itself.
    if (lay(QTextOption::WordWrap, wide).size() <= room && !wide)
        return text;
    // Second pass allows breaks inside words.
    const QList<Line> lines = lay(QTextOption::WrapAtWordBoundaryOrAnywhere, wide);
    QStringList shown;
    for (qsizetype i = 0; i < lines.size() && i < room; ++i) {
        if (i == room - 1) {
            const QString rest = flowing.mid(lines[i].start).replace(QChar::LineSeparator, u' ');
            shown.append(elided(rest, font, box.width()));
            break;
        }
        QString line = flowing.mid(lines[i].start, lines[i].length);
        // The forced-break character is dropped, because join adds a real newline.
        if (line.endsWith(QChar::LineSeparator))
            line.chop(1);
        shown.append(line);
    }
    return shown.join(u'\n');
}

void setWrappedText(QLabel* label, const QString& text) {
    // Uses the label's current size, so it must be placed first.
    label->setText(fittedLines(text, label->font(), label->size()));
}

} // namespace

UpdateWindow::UpdateWindow(const UpdatePrompt& prompt)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Vellumo Güncelleme"));
    setWindowIcon(brandIcon());
    setFixedSize(windowWidth, windowHeight);
    setWindowModality(Qt::ApplicationModal);
    // The palette colour below is only painted because auto-fill is on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.965f, 0.953f, 0.925f));
    setPalette(palette);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(windowIcon().pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    place(icon, 28, 304, 56, 56);

    // `mandatory` switches the badge text and colours, the info text and the left button between
    // "Çıkış" and "Daha Sonra".
    const bool mandatory = prompt.mandatory;
    QLabel* badge = label(this, QStringLiteral("badge"),
                          mandatory ? QStringLiteral("  ZORUNLU GÜNCELLEME  ") : QStringLiteral("  YENİ SÜRÜM HAZIR  "),
                          systemFont(11, QFont::Bold), QString());
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px;")
                             .arg(mandatory ? rgb(0.65, 0.20, 0.20) : rgb(0.15, 0.42, 0.28),
                                  mandatory ? rgb(0.96, 0.89, 0.89) : rgb(0.90, 0.94, 0.91)));
    place(badge, 98, 340, 175, 22);

    QLabel* heading =
        label(this, QStringLiteral("heading"), QString(), systemFont(18, QFont::Bold), rgb(0.16, 0.15, 0.13));
    place(heading, 98, 306, 414, 28);
    // The heading is placed before its text is set, so setVersionText measures the final width.
    setVersionText(heading, QStringLiteral("Vellumo v"), prompt.version,
                   QStringLiteral(" Güncellemesi Hazır"));
    QLabel* versionLine = label(this, QStringLiteral("versionLine"), QString(),
                                systemFont(12, QFont::Medium, true), rgb(0.45, 0.42, 0.39));
    place(versionLine, 28, 274, 484, 20);
    // Only the new version is elided; the current version is part of the fixed words before it.
    setVersionText(versionLine,
                   QStringLiteral("Mevcut sürüm: v") + appVersion() + QStringLiteral("   →   Yeni sürüm: v"),
                   prompt.version, QString());

    auto* notesBox = new QWidget(this);
    notesBox->setObjectName(QStringLiteral("notesBox"));
    // Without WA_StyledBackground a plain QWidget would not paint its stylesheet background. The
    // #notesBox selector keeps the border off the child labels.
    notesBox->setAttribute(Qt::WA_StyledBackground);
    notesBox->setStyleSheet(QStringLiteral("#notesBox { background: %1; border: 1px solid %2; border-radius: 11px; }")
                                .arg(rgb(1, 1, 1, 0.9), rgb(0.85, 0.82, 0.77)));
    place(notesBox, 28, 146, 484, 118);
    // Children use the box's own height, 118, as their parent height.
    place(label(notesBox, QStringLiteral("notesHeading"), QStringLiteral("Bu sürümdeki yenilikler:"),
                systemFont(12, QFont::DemiBold), rgb(0.32, 0.30, 0.27)),
          16, 88, 452, 18, 118);
    QLabel* notes = label(notesBox, QStringLiteral("notes"), QString(), systemFont(13.5, QFont::Normal),
                          rgb(0.16, 0.15, 0.13));
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(notes, 16, 12, 452, 70, 118);
    // Empty notes are replaced by a default sentence.
    setWrappedText(notes, prompt.notes.isEmpty()
                              ? QStringLiteral("Performans iyileştirmeleri ve hata düzeltmeleri içerir.")
                              : prompt.notes);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Stays hidden until showProgress is first called.
    m_progress->hide();
    place(m_progress, 28, 112, 484, 18);

    m_info =
        label(this, QStringLiteral("info"), QString(), systemFont(12, QFont::Normal), rgb(0.45, 0.42, 0.39));
    m_info->setWordWrap(true);
    place(m_info, 28, 74, 484, 32);
    setInfo(mandatory ? QStringLiteral("Devam etmek için güncellemeyi yükleyin. İşlem birkaç saniye sürer ve "
                                       "uygulama otomatik yeniden açılır.")
                      : QStringLiteral(
                            "Güncelleme indirilir ve Vellumo yeni sürümüyle otomatik yeniden başlatılır."));

    m_laterButton = new QPushButton(mandatory ? QStringLiteral("Çıkış") : QStringLiteral("Daha Sonra"), this);
    m_laterButton->setObjectName(QStringLiteral("later"));
    // With auto-default off, a focused button ignores Return, so the key reaches keyPressEvent and
    // triggers install.
    m_laterButton->setAutoDefault(false);
    place(m_laterButton, 28, 24, 135, 38);
    m_installButton = new QPushButton(QStringLiteral("Şimdi İndir ve Yükle"), this);
    m_installButton->setObjectName(QStringLiteral("install"));
    m_installButton->setAutoDefault(false);
    place(m_installButton, 312, 24, 200, 38);
    connect(m_laterButton, &QPushButton::clicked, this, [this] { controller.later(); });
    connect(m_installButton, &QPushButton::clicked, this, [this] { controller.installNow(); });

    // Wired last, once every member the UpdateView overrides use has been created.
    controller.wire(*this, prompt.downloadUrl, prompt.expectedSha256);
}

void UpdateWindow::runModal() {
    // Centred on the primary screen's available area, when a primary screen exists.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    // Blocks until stopModal or an accepted close quits the loop. The controller is told before
    // the window hides.
    m_loop.exec();
    controller.loopEnded();
    hide();
}

void UpdateWindow::setInfo(const QString& text) {
    // Error texts may carry the server's own words, of any length.
    setWrappedText(m_info, text);
}

void UpdateWindow::setButtonsEnabled(bool enabled) {
    m_laterButton->setEnabled(enabled);
    m_installButton->setEnabled(enabled);
}

void UpdateWindow::setInstallTitle(const QString& title) {
    m_installButton->setText(title);
}

void UpdateWindow::showProgress(double percent) {
    m_progress->show();
    // Shows the bar on the first call and rounds the percentage: 42.6 becomes 43.
    m_progress->setValue(qRound(percent));
}

void UpdateWindow::resetProgress() {
    m_progress->setValue(0);
    m_progress->hide();
}

void UpdateWindow::stopModal() {
    // Ends the exec in runModal, which then returns.
    m_loop.quit();
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
    // Return is the install button's key, wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        m_installButton->click();
    else
        QWidget::keyPressEvent(event);
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // A refused close leaves the window open and the loop running.
    if (!controller.mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    m_loop.quit();
}

bool runUpdateWindow(const UpdatePrompt& prompt) {
    // The window lives on the stack; the result is read from the controller after the loop ends,
    // before the window is destroyed.
    UpdateWindow window(prompt);
    window.runModal();
    return window.controller.completed;
}
