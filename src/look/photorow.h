#pragma once

#include <QImage>
#include <QStyledItemDelegate>
#include <QVariant>

struct Photo;

// What one entry of the photo list shows, taken from a photo and its 0-based index.
// A list model answers data() with PhotoRow(photo, row).data(role).
class PhotoRow {
public:
    // The role under which a model hands the whole row to the delegate.
    static constexpr int Role = Qt::UserRole + 1;

    PhotoRow() = default;
    PhotoRow(const Photo& photo, qint64 index);

    const QImage& thumbnail() const { return m_thumbnail; }
    const QString& titleText() const { return m_title; }   // "1. a.jpg"
    const QString& detailText() const { return m_detail; } // "4000 × 3000 · %100"
    const QString& accessibleText() const { return m_accessible; }

    // Display: the title line; AccessibleTextRole: the spoken label; Role: the row itself.
    QVariant data(int role) const;
    // Draws thumbnail and text lines into a row's rectangle.
    void paint(QPainter* painter, const QRectF& rect) const;

    // zoom × 100 rounded to a whole number, halves away from zero.
    static QString zoomPercent(double zoom);

private:
    QImage m_thumbnail;
    QString m_title;
    QString m_detail;
    QString m_accessible;
};
Q_DECLARE_METATYPE(PhotoRow)

// Paints the rows of the photo list: the selection outline for selected rows, then the row.
class PhotoTableRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The selection drawing alone, for a row's rectangle.
    static void paintSelection(QPainter* painter, const QRectF& rect);
};
