#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <optional>

// Strict reading of JSON records: required keys must be present with the right JSON type,
// optional keys may be missing or null (both read as absent), other keys are ignored and
// no defaults are filled in. Every failure throws an Error naming the key in one sentence.
namespace jsonread {

// The whole text must be one JSON object.
QJsonObject object(const QByteArray& bytes);

QString string(const QJsonObject& object, const QString& key);
qint64 integer(const QJsonObject& object, const QString& key);
double number(const QJsonObject& object, const QString& key);
bool boolean(const QJsonObject& object, const QString& key);
QJsonArray array(const QJsonObject& object, const QString& key);
QJsonObject child(const QJsonObject& object, const QString& key);
// An upper- or lower-case UUID string in the standard textual form.
QUuid uuid(const QJsonObject& object, const QString& key);

std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key);
std::optional<double> optionalNumber(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBoolean(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalChild(const QJsonObject& object, const QString& key);
std::optional<QUuid> optionalUuid(const QJsonObject& object, const QString& key);

// Elements of an array, each of the named kind; `key` names the array in messages.
QJsonObject objectAt(const QJsonArray& array, qsizetype index, const QString& key);

// A UUID in the standard 36-character textual form, either case; nullopt for any other text.
std::optional<QUuid> standardUuid(const QString& text);

// The UUID's upper-case standard text, as records store identifiers.
QString uuidText(const QUuid& id);

} // namespace jsonread
