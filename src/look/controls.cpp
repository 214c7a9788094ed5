#include "look/controls.h"

#include "look/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

Card::Card(QWidget* content, int inset, const QColor& fill, QWidget* parent) : QWidget(parent), m_fill(fill) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds, 18, 18);
    painter.fillPath(outline, m_fill);
    // The border lies inside the bounds, as a layer border does.
    painter.setPen(QPen(Theme::line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
}

BrandMark::BrandMark(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BrandMark::sizeHint() const {
    return {46, 46};
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBrandMark(painter, rect());
}

void paintBrandMark(QPainter& painter, const QRectF& bounds) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.topLeft());
    painter.scale(bounds.width() / 46, bounds.height() / 46);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent);
    painter.drawRoundedRect(QRectF(0, 0, 46, 46), 13, 13);
    painter.setBrush(Qt::white);
    for (const QPointF corner : {QPointF(11, 11), QPointF(25, 11), QPointF(11, 25), QPointF(25, 25)})
        painter.drawRoundedRect(QRectF(corner, QSizeF(10, 10)), 2, 2);
    painter.restore();
}

QIcon brandIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintBrandMark(painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

FlippedDocument::FlippedDocument(QWidget* parent) : QWidget(parent) {
    // As tall as the view at least; the content's own layout decides where the content sits.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

namespace {

constexpr int scrollerWidth = 8;

// A scroll area whose scroller sits beside the view, as an overlay scroller does on other
// desktops: the view keeps its width whether or not the content needs scrolling. The area's
// own vertical bar stays hidden but still holds the range, so wheel and focus scrolling work.
class GutterScrollArea : public QScrollArea {
public:
    explicit GutterScrollArea(QWidget* parent)
        : QScrollArea(parent), m_scroller(new QScrollBar(Qt::Vertical, this)) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, scrollerGutter, 0);
        m_scroller->setFocusPolicy(Qt::NoFocus);
        m_scroller->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                           "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(scrollerWidth)
                .arg(Theme::muted.name())
                .arg(scrollerWidth / 2));
        m_scroller->hide();
        QScrollBar* own = verticalScrollBar();
        connect(own, &QScrollBar::rangeChanged, this, [this, own](int minimum, int maximum) {
            m_scroller->setRange(minimum, maximum);
            m_scroller->setPageStep(own->pageStep());
            m_scroller->setSingleStep(own->singleStep());
            m_scroller->setVisible(maximum > minimum);
        });
        connect(own, &QScrollBar::valueChanged, m_scroller, &QScrollBar::setValue);
        connect(m_scroller, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        const QRect view = viewport()->geometry();
        m_scroller->setGeometry(view.right() + 1 + (scrollerGutter - scrollerWidth) / 2, view.top(),
                                scrollerWidth, view.height());
    }

private:
    QScrollBar* m_scroller;
};

} // namespace

QScrollArea* inspectorScroll(QWidget* content, QWidget* parent, bool fill) {
    QScrollArea* scroll = new GutterScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // A click on the controls inside must not hand the keyboard to the scroll view either.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidgetResizable(true); // the document is as wide as the viewport

    auto* document = new FlippedDocument;
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    if (!fill)
        layout->addStretch(1); // content starts at the top and keeps its own height
    scroll->setWidget(document);

    // No background of its own: the card shows through.
    document->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}
