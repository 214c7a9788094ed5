/*
 * Compares rectangles in tests with a relative tolerance, so tiny rounding differences still
 * match; COMPARE_RECT fails and prints both rectangles when they don't.
 */
#pragma once

#include <QRectF>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>

inline QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline bool near(double a, double b) {
    // The allowed gap scales with b once |b| is above 1. For b = 1000 it is 1e-6; for b = 0.5 it
    // stays 1e-9.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

// Close to the last bits: recentring a frame on the sheet may round its position.
inline bool nearRect(const QRectF& a, const QRectF& b) {
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) &&
           near(a.height(), b.height());
}

#define COMPARE_RECT(actual, expected)                                                                       \
    QVERIFY2(nearRect(actual, expected),                                                                     \
             qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))
