#include "look/controls.h"

#include "look/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

Card::Card(QWidget* content, int inset, const QColor& fill, QWidget* parent) : QWidget(parent), mFill(fill) {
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
    painter.fillPath(outline, mFill);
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent);
    painter.drawRoundedRect(QRectF(rect()), 13, 13);
    painter.setBrush(Qt::white);
    for (const QPointF corner : {QPointF(11, 11), QPointF(25, 11), QPointF(11, 25), QPointF(25, 25)})
        painter.drawRoundedRect(QRectF(corner, QSizeF(10, 10)), 2, 2);
}

FlippedDocument::FlippedDocument(QWidget* parent) : QWidget(parent) {
    // As tall as the content, never stretched to the viewport: content starts at the top.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QScrollArea* inspectorScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidgetResizable(true); // the document is as wide as the viewport

    auto* document = new FlippedDocument;
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    scroll->setWidget(document);

    // No background of its own: the card shows through.
    document->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}
