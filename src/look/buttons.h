#pragma once

#include <QAbstractButton>

// The window's command button: a rounded fill, optionally chosen (outline and tick) or
// primary (accent fill, white title). The title also serves as its accessible name.
class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ActionButton(const QString& title, bool primary = false, QWidget* parent = nullptr);
    template <typename Target, typename Action>
    ActionButton(const QString& title, bool primary, Target* target, Action action)
        : ActionButton(title, primary) {
        connect(this, &QAbstractButton::clicked, target, action);
    }

    bool chosen() const { return m_chosen; }
    void setChosen(bool chosen); // redraws when it changes
    qint64 layoutIcon() const { return m_layoutIcon; }
    void setLayoutIcon(qint64 bars);
    bool primary() const { return m_primary; }
    void setPrimary(bool primary); // set before showing; does not redraw

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_chosen = false;
    qint64 m_layoutIcon = 0;
    bool m_primary = false;
};

// An n-up layout choice drawn as a small grid of tiles under its count. Its text
// ("4’li düzen") is never drawn; it names the button for accessibility.
class LayoutButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LayoutButton(qint64 count, QWidget* parent = nullptr);
    template <typename Target, typename Action>
    LayoutButton(qint64 count, Target* target, Action action) : LayoutButton(count) {
        connect(this, &QAbstractButton::clicked, target, action);
    }

    qint64 count() const { return m_count; }
    bool chosen() const { return m_chosen; }
    void setChosen(bool chosen); // redraws when it changes

    // Columns (width) and rows (height) of the tile grid drawn for `count`.
    static QSize grid(qint64 count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const qint64 m_count;
    bool m_chosen = false;
};
