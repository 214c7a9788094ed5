/*
 * Parses record text into a QJsonObject and reads its fields strictly, throwing the Error built by
 * issue() whenever a field is absent or has the wrong JSON type. object() parses the whole text.
 * Each public reader pairs required() or present() with one as-converter. A required reader throws
 * on a missing or null key. The optional readers, through the optional template, return nullopt
 * for both but still throw on a wrong type. standardUuid accepts UUID text and uuidText writes it
 * back, and integers are checked so that no fraction or out-of-range number comes back rounded.
 */
#include "core/jsonread.h"

#include "core/error.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace jsonread {
namespace {

// Both message builders return the Error for the caller to throw, with the key quoted into the
// text.
Error missing(const QString& key) {
    return issue(QStringLiteral("Kayıtta \"%1\" alanı eksik.").arg(key));
}

Error wrongType(const QString& key) {
    return issue(QStringLiteral("Kayıttaki \"%1\" alanının türü geçersiz.").arg(key));
}

// A null value counts as missing, so a required key written as null throws the same error as an
// absent one.
QJsonValue required(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        throw missing(key);
    return *it;
}

// Absent for a missing key or null; the value otherwise.
std::optional<QJsonValue> present(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

QString asString(const QJsonValue& value, const QString& key) {
    if (!value.isString())
        throw wrongType(key);
    return value.toString();
}

qint64 asInteger(const QJsonValue& value, const QString& key) {
    if (!value.isDouble())
        throw wrongType(key);
    // Integers come back exactly; a number with a fraction or beyond 64 bits is refused.
    const double d = value.toDouble();
    // toInteger returns its default when the double is not an exact 64-bit integer, so the
    // smallest qint64 serves as the default and is accepted only when the double itself is -2^63.
    // For example, 1.5 or 9223372036854775808 yields the sentinel with a different double and
    // throws.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 i = value.toInteger(sentinel);
    if (i == sentinel && d != static_cast<double>(sentinel))
        throw wrongType(key);
    return i;
}

double asNumber(const QJsonValue& value, const QString& key) {
    if (!value.isDouble())
        throw wrongType(key);
    return value.toDouble();
}

bool asBoolean(const QJsonValue& value, const QString& key) {
    if (!value.isBool())
        throw wrongType(key);
    return value.toBool();
}

QJsonObject asObject(const QJsonValue& value, const QString& key) {
    if (!value.isObject())
        throw wrongType(key);
    return value.toObject();
}

// Braced or otherwise non-standard text is reported as a wrong type, not as missing.
QUuid asUuid(const QJsonValue& value, const QString& key) {
    const auto id = standardUuid(asString(value, key));
    if (!id)
        throw wrongType(key);
    return *id;
}

// Shared body of the optional readers: absent or null yields nullopt without calling convert,
// while a present value of the wrong type still throws through convert.
template <typename T, typename F>
std::optional<T> optional(const QJsonObject& object, const QString& key, F convert) {
    if (const auto value = present(object, key))
        return convert(*value, key);
    return std::nullopt;
}

// Qt reads every number whose double is exactly -2^63 as the smallest 64-bit integer, so a
// literal below the 64-bit range that merely rounds to it would pass as that integer.
bool holdsRoundedSmallestInteger(const QByteArray& bytes) {
    // Characters that can continue a number literal; the scan takes the longest such run after a
    // minus sign.
    const auto inNumber = [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    };
    // Minus signs inside strings are skipped, and a backslash skips the next character so an
    // escaped quote does not end the string.
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '-') {
            qsizetype end = i + 1;
            while (end < bytes.size() && inNumber(bytes.at(end)))
                ++end;
            // For example, -9223372036854775809 rounds to exactly -2^63 as a double and is caught
            // here, while the exact literal -9223372036854775808 is let through.
            const QByteArray literal = bytes.mid(i, end - i);
            if (literal != "-9223372036854775808" &&
                literal.toDouble() == static_cast<double>(std::numeric_limits<qint64>::min()))
                return true;
            // The loop's increment then resumes just after the literal.
            i = end - 1;
        }
    }
    return false;
}

} // namespace

QJsonObject object(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The scan runs only once parsing has succeeded, and such a literal anywhere refuses the whole
    // record, even in a field never read as an integer.
    if (error.error != QJsonParseError::NoError || holdsRoundedSmallestInteger(bytes))
        throw issue(QStringLiteral("Kayıt geçerli bir JSON metni değil."));
    if (!doc.isObject())
        throw issue(QStringLiteral("Kayıt bir JSON nesnesi değil."));
    return doc.object();
}

QString string(const QJsonObject& o, const QString& key) { return asString(required(o, key), key); }
qint64 integer(const QJsonObject& o, const QString& key) { return asInteger(required(o, key), key); }
double number(const QJsonObject& o, const QString& key) { return asNumber(required(o, key), key); }
bool boolean(const QJsonObject& o, const QString& key) { return asBoolean(required(o, key), key); }
QJsonObject child(const QJsonObject& o, const QString& key) { return asObject(required(o, key), key); }
QUuid uuid(const QJsonObject& o, const QString& key) { return asUuid(required(o, key), key); }

QJsonArray array(const QJsonObject& o, const QString& key) {
    const QJsonValue value = required(o, key);
    if (!value.isArray())
        throw wrongType(key);
    return value.toArray();
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
    return optional<QString>(o, key, asString);
}
std::optional<qint64> optionalInteger(const QJsonObject& o, const QString& key) {
    return optional<qint64>(o, key, asInteger);
}
std::optional<double> optionalNumber(const QJsonObject& o, const QString& key) {
    return optional<double>(o, key, asNumber);
}
std::optional<bool> optionalBoolean(const QJsonObject& o, const QString& key) {
    return optional<bool>(o, key, asBoolean);
}
std::optional<QJsonObject> optionalChild(const QJsonObject& o, const QString& key) {
    return optional<QJsonObject>(o, key, asObject);
}
std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key) {
    return optional<QUuid>(o, key, asUuid);
}

QJsonObject objectAt(const QJsonArray& array, qsizetype index, const QString& key) {
    return asObject(array.at(index), key);
}

std::optional<QUuid> standardUuid(const QString& text) {
    // QUuid also takes braces; only the plain 36-character form counts.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString gives a null UUID for text it cannot parse, so a null result is refused unless
    // the text spells the null UUID itself.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// standardUuid(uuidText(id)) gives id back, since both use the 36-character form without braces.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace jsonread
