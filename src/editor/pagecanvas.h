#pragma once

#include <QPointer>
#include <QWidget>

class Controller;

// The page view of a work. It holds no document state: it shows its owner's current page,
// or every page when made for printing.
class PageCanvas : public QWidget {
    Q_OBJECT

public:
    explicit PageCanvas(QWidget* parent = nullptr);

    QPointer<Controller> owner;
    bool forPrint = false;
};
