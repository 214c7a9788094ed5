#include "platform/atspiaccessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace {

constexpr int busTimeoutMs = 2000;

// Takes the error, if any; true when there was one.
bool failed(GError*& error) {
    if (!error)
        return false;
    g_error_free(std::exchange(error, nullptr));
    return true;
}

QString takeText(gchar* text) {
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QDBusMessage callBus(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                          QStringLiteral("/org/a11y/bus"), interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, busTimeoutMs);
}

class AtspiElement : public AccessibleElement {
public:
    explicit AtspiElement(AtspiAccessible* object) : m_object(object) {} // takes the reference
    ~AtspiElement() override { g_object_unref(m_object); }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    std::optional<QString> identifier() override {
        GError* error = nullptr;
        gchar* id = atspi_accessible_get_accessible_id(m_object, &error);
        if (failed(error) || !id)
            return std::nullopt;
        return takeText(id);
    }

    std::optional<int> childCount() override {
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_object, &error);
        if (failed(error) || count < 0)
            return std::nullopt;
        return count;
    }

    std::unique_ptr<AccessibleElement> child(int index) override {
        GError* error = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_object, index, &error);
        if (failed(error) || !child)
            return nullptr;
        return std::make_unique<AtspiElement>(child);
    }

    bool press() override {
        AtspiAction* action = atspi_accessible_get_action_iface(m_object);
        if (!action)
            return false;
        bool pressed = false;
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action, &error);
        for (gint i = 0; !failed(error) && i < count && !pressed; ++i) {
            const QString name = takeText(atspi_action_get_action_name(action, i, &error));
            if (failed(error))
                break;
            if (name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0) {
                pressed = atspi_action_do_action(action, i, &error) && !failed(error);
                break;
            }
        }
        g_object_unref(action);
        return pressed;
    }

private:
    AtspiAccessible* m_object;
};

class AtspiAccessibility : public Accessibility {
public:
    // The accessibility bus answers, is switched on and can be joined.
    bool trusted() override {
        const QDBusMessage enabled =
            callBus(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
        if (enabled.type() != QDBusMessage::ReplyMessage || enabled.arguments().isEmpty() ||
            !enabled.arguments().constFirst().value<QDBusVariant>().variant().toBool())
            return false;
        const QDBusMessage address = callBus(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty() ||
            address.arguments().constFirst().toString().isEmpty())
            return false;
        const int status = atspi_init(); // 1: joined before
        return status == 0 || status == 1;
    }

    std::unique_ptr<AccessibleElement> application(qint64 pid, int timeoutMs) override {
        atspi_set_timeout(timeoutMs, timeoutMs);
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop)
            return nullptr;
        std::unique_ptr<AccessibleElement> found;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop, &error);
        for (gint i = 0; !failed(error) && i < count && !found; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (failed(error) || !app)
                continue;
            const guint appPid = atspi_accessible_get_process_id(app, &error);
            if (!failed(error) && pid > 0 && qint64(appPid) == pid)
                found = std::make_unique<AtspiElement>(app);
            else
                g_object_unref(app);
        }
        g_object_unref(desktop);
        return found;
    }
};

} // namespace

std::unique_ptr<Accessibility> atspiAccessibility() {
    return std::make_unique<AtspiAccessibility>();
}
