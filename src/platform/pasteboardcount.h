#pragma once

#include <QObject>
#include <QtGlobal>

// A number that changes whenever the clipboard gets new content.
class PasteboardCount {
public:
    virtual ~PasteboardCount() = default;
    virtual qint64 changeCount() = 0;
};

// Counts the system clipboard's changes from the moment it is made.
class ClipboardChangeCount : public QObject, public PasteboardCount {
    Q_OBJECT

public:
    explicit ClipboardChangeCount(QObject* parent = nullptr);
    qint64 changeCount() override { return m_changes; }

private:
    qint64 m_changes = 0;
};
