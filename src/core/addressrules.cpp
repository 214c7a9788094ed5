#include "core/addressrules.h"

#include <QRegularExpression>
#include <QString>

namespace {

// Numbered thumbnail hosts under the search engine's static-content domain.
const QString thumbnailHostPattern = QStringLiteral("^encrypted-tbn[0-9]\\.gstatic\\.com$");
// The one host serving Pinterest's images.
const QString pinterestImageHost = QStringLiteral("i.pinimg.com");
// The search engine's web domains (any country suffix), static-content and user-content
// domains, each with every subdomain.
const QString searchEngineHostPattern =
    QStringLiteral("(?:^|\\.)(?:google\\.[a-z.]+|gstatic\\.com|googleusercontent\\.com)$");

const QString previewDataPrefixPattern = QStringLiteral("^data:image/(png|jpe?g|webp|gif|avif);base64$");
// A size folder such as 236x or 736x1104, three folders of two hex digits, then the image name.
const QString pinterestPreviewPathPattern =
    QStringLiteral("^/[1-9][0-9]{1,3}x(?:[1-9][0-9]{1,3})?/(?:[a-f0-9]{2}/){3}[a-f0-9]{32}"
                   "\\.(?:jpe?g|png|webp|gif|avif)$");
const QString pinterestOriginalPathPattern =
    QStringLiteral("^/originals/[a-f0-9]{2}/[a-f0-9]{2}/[a-f0-9]{2}/[a-f0-9]{32}\\.jpe?g$");

const qsizetype maximumPreviewBytes = 750'000;

bool matches(const QString& pattern, const QString& text) {
    return QRegularExpression(pattern).match(text).hasMatch();
}

bool matchesIgnoringCase(const QString& pattern, const QString& text) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
}

// QUrl reports its path percent-encoded by default; the rules look at the decoded path.
QString decodedPath(const QUrl& url) {
    return url.path(QUrl::FullyDecoded);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Browsers send "|", "^", "{", "}", "`", the backslash and a "%" that starts no escape as they
// are, though an address must carry them escaped; escaped, they mean the same to the server.
// Nothing else is touched, so a space or a quote (which browsers always escape) stays refused.
QString escapedLikeBrowsers(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        const bool loneEscape = c == u'%' && !(at + 2 < text.size() && isHexDigit(text.at(at + 1)) &&
                                               isHexDigit(text.at(at + 2)));
        if (loneEscape || QStringView(u"|^{}`\\").contains(c))
            escaped += u'%' + QString::number(c.unicode(), 16).toUpper();
        else
            escaped += c;
    }
    return escaped;
}

// Every rule reads an address through here: escaped as above, then parsed strictly.
QUrl parsed(const QString& text) {
    return QUrl(escapedLikeBrowsers(text), QUrl::StrictMode);
}

// A host written with its trailing dot ("gstatic.com.") names the same host.
QString withoutTrailingDot(QString host) {
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

// Absent unless the text parses strictly as an address with a host.
std::optional<QUrl> parsedWithHost(const QString& text) {
    const QUrl url = parsed(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// A user-info part, even an empty one written as "@", counts as a user.
bool hasUserInfo(const QUrl& url) {
    return !url.userInfo().isNull();
}

} // namespace

std::optional<QByteArray> previewData(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > maximumPreviewBytes)
        return std::nullopt;
    const qsizetype comma = utf8.indexOf(',');
    if (comma < 0 || !matchesIgnoringCase(previewDataPrefixPattern, QString::fromUtf8(utf8.left(comma))))
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(utf8.mid(comma + 1), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QUrl> previewDownloadURL(const QString& text) {
    const auto url = parsedWithHost(text);
    // QUrl lower-cases the scheme it reports, so a scheme written in capitals shows only in the text.
    if (!url || url->scheme() != QLatin1String("https") || !text.startsWith(QLatin1String("https:")))
        return std::nullopt;
    if (url->port() != -1 || hasUserInfo(*url))
        return std::nullopt;
    const QString host = withoutTrailingDot(url->host().toLower());
    if (matches(thumbnailHostPattern, host))
        return decodedPath(*url) == QLatin1String("/images") ? url : std::nullopt;
    if (host == pinterestImageHost && matchesIgnoringCase(pinterestPreviewPathPattern, decodedPath(*url)))
        return url;
    return std::nullopt;
}

std::optional<QUrl> originalURL(const QString& text) {
    const auto url = parsedWithHost(text);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (hasUserInfo(*url) || matches(searchEngineHostPattern, withoutTrailingDot(url->host().toLower())))
        return std::nullopt;
    return url;
}

std::optional<QUrl> pinterestOriginalPNG(const QString& address) {
    const QUrl url = parsed(address);
    // QUrl reports scheme and host lower-cased; as written they must read exactly so.
    if (!address.startsWith(QStringLiteral("https://") + pinterestImageHost) ||
        url.scheme() != QLatin1String("https") || withoutTrailingDot(url.host()) != pinterestImageHost)
        return std::nullopt;
    if (url.port() != -1 || hasUserInfo(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString path = decodedPath(url);
    if (!matchesIgnoringCase(pinterestOriginalPathPattern, path))
        return std::nullopt;
    // Only the extension changes: escapes such as "%2F" stay as written. QUrl shows a "." always
    // unescaped, so the last one in the escaped path starts the extension.
    const QString written = url.path(QUrl::FullyEncoded);
    QUrl png = url;
    png.setPath(written.left(written.lastIndexOf(u'.')) + QStringLiteral(".png"), QUrl::StrictMode);
    return png;
}
