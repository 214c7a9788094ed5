/*
 * Builds a zip archive in memory in which every entry is stored uncompressed. The add methods only
 * queue a name, a content and a Unix mode. bytes() then writes each local header followed by its
 * data, gathers the matching central-directory records as it goes, and closes with the end record
 * that points back at them. Each call rebuilds the whole archive from the queued entries.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

// A stored (uncompressed) zip archive written by hand, so a test can put in entries that no
// archiver would make: "../" names, absolute names and links pointing anywhere.
class ZipArchive {
public:
    void addFile(const QByteArray& name, const QByteArray& content) { add(name, content, 0100644); }
    void addProgram(const QByteArray& name, const QByteArray& content) { add(name, content, 0100755); }
    // A folder entry has no content, so its checksum and both sizes come out as 0. Its name gets a
    // trailing slash if it lacks one.
    void addFolder(const QByteArray& name) { add(name.endsWith('/') ? name : name + '/', {}, 040755); }
    void addLink(const QByteArray& name, const QByteArray& target) { add(name, target, 0120777); }

    QByteArray bytes() const {
        QByteArray out;
        QByteArray central;
        for (const Entry& entry : entries) {
            // This is where the entry's local header starts, and its central record must give this
            // offset. A local header is 30 bytes plus the name and content, so after an entry
            // named "a" holding "hi" the next one starts at 33.
            const quint32 offset = quint32(out.size());
            out += u32(0x04034b50) + u16(10) + u16(0) + u16(0) + u16(0) + u16(0x21) + u32(crc(entry.content)) +
                   u32(entry.content.size()) + u32(entry.content.size()) + u16(entry.name.size()) + u16(0) +
                   entry.name + entry.content;
            // Made by Unix (3), so the mode in the external attributes counts.
            central += u32(0x02014b50) + u16(0x031e) + u16(10) + u16(0) + u16(0) + u16(0) + u16(0x21) +
                       u32(crc(entry.content)) + u32(entry.content.size()) + u32(entry.content.size()) +
                       u16(entry.name.size()) + u16(0) + u16(0) + u16(0) + u16(0) + u32(entry.mode << 16) +
                       u32(offset) + entry.name;
        }
        const quint32 start = quint32(out.size());
        out += central;
        out += u32(0x06054b50) + u16(0) + u16(0) + u16(entries.size()) + u16(entries.size()) +
               u32(central.size()) + u32(start) + u16(0);
        return out;
    }

private:
    struct Entry {
        QByteArray name;
        QByteArray content;
        quint32 mode;
    };
    QList<Entry> entries;

    void add(const QByteArray& name, const QByteArray& content, quint32 mode) { entries.append({name, content, mode}); }

    static QByteArray u16(qsizetype value) {
        QByteArray b(2, 0);
        qToLittleEndian(quint16(value), b.data());
        return b;
    }
    static QByteArray u32(qint64 value) {
        QByteArray b(4, 0);
        qToLittleEndian(quint32(value), b.data());
        return b;
    }
    static quint32 crc(const QByteArray& data) {
        quint32 c = 0xffffffffu;
        for (const char byte : data) {
            c ^= quint8(byte);
            // The expression 0u - (c & 1u) is all ones when the low bit is set and zero otherwise,
            // so the polynomial is XORed in without a branch.
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    }
};
