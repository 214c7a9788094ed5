/*
 * Counts clipboard content changes, adding one on each dataChanged signal of the application's
 * clipboard.
 */
#include "platform/pasteboardcount.h"

#include <QClipboard>
#include <QGuiApplication>

ClipboardChangeCount::ClipboardChangeCount(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++m_changes; });
}
