#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// How a work's photos are laid out on paper. A plain value; absent optionals differ from false.
struct PageSettings {
    QString paper = QStringLiteral("A4");
    qint64 count = 4;
    qint64 margin = 8;
    qint64 gap = 3;
    qint64 aspect = 0;
    bool horizontal = false;
    std::optional<bool> equalSize;
    std::optional<double> photoWidth;
    std::optional<double> photoHeight;
    std::optional<bool> cropToFill;
    std::optional<bool> automaticLayout;
    std::optional<bool> cutMarks;

    // Two A5 notebook covers side by side on landscape A4.
    static const PageSettings a5NotebookCovers;

    bool matchesA5NotebookCovers() const;
    double commonWidth() const { return photoWidth.value_or(100.0); }
    double commonHeight() const { return photoHeight.value_or(140.0); }

    // Throws the first failing rule's Error; changes nothing.
    void validate() const;

    QJsonObject toJson() const;
    // Strict: required keys with their JSON types, optional keys missing or null, no defaults.
    static PageSettings fromJson(const QJsonObject& object);

    friend bool operator==(const PageSettings&, const PageSettings&) = default;
};

// The sheet in millimetres for a paper name and orientation; invalid for an unknown paper.
QSizeF pageSize(const QString& paper, bool horizontal);

// How many boxes of the common photo size fit on the sheet, at most settings.count.
qint64 equalCapacity(QSizeF sheet, const PageSettings& settings);

// Boxes of the common photo size for `used` photos, centred on the sheet row by row.
QList<QRectF> equalCells(QSizeF sheet, const PageSettings& settings, qint64 used);
