#pragma once

#include "core/photo.h"

#include <QWidget>
#include <optional>

// Shows one photo twice, fitted whole on the left and filling its box on the right, so the
// operator sees both crop choices before making one. Takes no input.
class FitComparison : public QWidget {
    Q_OBJECT

public:
    explicit FitComparison(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Plain value: whoever sets it also calls update().
    std::optional<Photo> photo;

protected:
    void paintEvent(QPaintEvent* event) override;
};
