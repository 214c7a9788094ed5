#pragma once

#include <QByteArray>
#include <QUrl>
#include <optional>

class QString;

// Fixed rules for the images a browser job may name, applied before every download and again
// to each download's final address. Pure functions: absent means refused.

// The bytes of an inline image preview ("data:image/<type>;base64,<data>", at most 750,000 bytes).
std::optional<QByteArray> previewData(const QString& text);

// A preview address: a thumbnail on the search engine's thumbnail hosts or a sized image on
// Pinterest's image host, over https with no port or user info.
std::optional<QUrl> previewDownloadURL(const QString& text);

// An original image address: http or https with no user info, on any host but the search
// engine's own (their pages and thumbnails are not originals).
std::optional<QUrl> originalURL(const QString& text);

// For an original JPEG on Pinterest's image host, the same image as PNG. Takes the address as
// written, since a scheme or host written in capitals has no twin and QUrl would hide them.
std::optional<QUrl> pinterestOriginalPNG(const QString& address);
