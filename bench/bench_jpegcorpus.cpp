// Two corpora of JPEG files, and how this build reads them against djpeg:
//   bench_jpegcorpus make FOLDER            writes the files, their references and manifest.tsv
//   bench_jpegcorpus read FOLDER > A.tsv    reads each with Photo::read and compares its pixels
//   bench_jpegcorpus summary FOLDER A.tsv [B.tsv...]   counts the outcomes of each build
// "whole": valid files in many codings and forms (stray bytes the decoder skips, no end marker,
// scan scripts that leave coefficient bits unsent, other encoders); each must read as djpeg
// decodes the same file. "damaged": the same pictures as cjpeg and Qt code them, with flipped bits,
// overwritten, inserted and deleted bytes, cuts; each must be refused, or read with the pixels
// djpeg decodes from the undamaged file. Needs cjpeg and djpeg (libjpeg-turbo-progs).
#include "calmscene.h"
#include "core/error.h"
#include "core/imagereading.h"
#include "core/photo.h"
#include "scene.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {

// The standard output and standard error of one finished child process, kept whole.
struct Ran {
    QByteArray out;
    QByteArray err;
};

// Starts the program and waits up to 60 seconds. It stops this program with qFatal only if the
// child times out or crashes. A non-zero exit code still returns its output, so djpeg's complaint
// about a damaged file reaches the manifest.
Ran run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("%s did not finish", qPrintable(program));
    return {process.readAllStandardOutput(), process.readAllStandardError()};
}

// Truncates or creates the file and stops the program if it cannot be opened or takes fewer bytes
// than given.
void save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The bytes from the first scan's coded data to the end marker (or the file's end), and each
// scan's coded data.
struct Layout {
    // Both stay -1 when no scan is found; otherwise they span from the first scan's data to the
    // end of the last.
    qsizetype dataStart = -1;
    qsizetype dataEnd = -1;
    // Each pair is the offset just past a scan header and the offset of the first marker after its
    // data.
    QList<std::pair<qsizetype, qsizetype>> scans;
    qsizetype restartSegment = -1; // where a DRI segment begins
};

// Walks the marker segments from just after the start marker, using each segment's two-byte
// big-endian length, until the end marker or the last four bytes. It does not check that a 0xff
// stands at each position it reads as a marker.
Layout layout(const QByteArray& jpeg) {
    // Reading past the end yields 0xd9, so a cut file looks as if the end marker came next, and
    // the walk and the scan search both stop.
    const auto byte = [&jpeg](qsizetype at) { return at < jpeg.size() ? uchar(jpeg[at]) : 0xd9; };
    Layout found;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && byte(at + 1) != 0xd9;) {
        // The length counts its own two bytes but not the marker's; for example, a DQT of length
        // 67 at offset 20 gives a next segment at 89.
        const qsizetype next = at + 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (byte(at + 1) == 0xdd)
            found.restartSegment = at;
        if (byte(at + 1) != 0xda) {
            at = next;
            continue;
        }
        qsizetype end = next;
        // Scan data runs until a 0xff followed by a byte that is neither a stuffed zero nor a
        // restart marker 0xd0 to 0xd7, since those two occur inside coded data.
        while (end < jpeg.size() &&
               !(byte(end) == 0xff && byte(end + 1) != 0 && (byte(end + 1) & 0xf8) != 0xd0))
            ++end;
        found.scans.append({next, end});
        at = end;
    }
    if (!found.scans.isEmpty()) {
        found.dataStart = found.scans.first().first;
        found.dataEnd = found.scans.last().second;
    }
    return found;
}

struct Entry {
    QString file, set, coding, form, reference, djpeg;
};

class Maker {
public:
    // Creates the folder if needed and empties any earlier manifest, so each make writes the
    // corpus afresh.
    explicit Maker(const QString& folder) : m_dir(folder) {
        m_dir.mkpath(QStringLiteral("."));
        m_manifest.setFileName(m_dir.filePath(QStringLiteral("manifest.tsv")));
        if (!m_manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the manifest");
    }

    // The PPM files are cjpeg's input. Every coding of both pictures goes through addCoding, which
    // stops the program on output without an end marker or without a scan.
    void make() {
        writeScripts();
        const std::pair<const char*, QImage> pictures[] = {{"busy", scene({640, 480})},
                                                           {"calm", calmScene({640, 480})}};
        for (const auto& [picture, image] : pictures) {
            const QString ppm = m_dir.filePath(QStringLiteral("%1.ppm").arg(QLatin1String(picture)));
            image.save(ppm, "PPM");
            for (const auto& [name, options] : codings())
                addCoding(QStringLiteral("%1 %2").arg(QLatin1String(picture), name),
                          run(QStringLiteral("cjpeg"), options + QStringList{ppm}).out);
            addQtCodings(QLatin1String(picture), image);
        }
    }

private:
    QDir m_dir;
    QFile m_manifest;
    int m_count = 0;
    // With a fixed seed, the damage places, bit choices and random bytes repeat from one make to
    // the next as long as the calls come in the same order.
    QRandomGenerator m_random{1105};

    QString script(const char* name) const {
        return m_dir.filePath(QStringLiteral("%1.txt").arg(QLatin1String(name)));
    }

    // Scan scripts for cjpeg -scans. Each entry lists components, then the first and last
    // coefficient, then Ah and Al.
    void writeScripts() {
        save(script("components"), "0;\n1;\n2;\n");
        // Progressive scripts that leave coefficient bits unsent, as an encoder may choose.
        save(script("dconly"), "0,1,2: 0-0, 0, 0;\n");
        // The DC scan sends all but its lowest bit (Al 1), and no later scan refines it.
        // Components 1 and 2 also keep Al 1 for their AC coefficients, and component 0 ends at a
        // refinement that still leaves Al 1.
        save(script("norefine"), "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n"
                                 "0: 6-63, 0, 2;\n0: 1-63, 2, 1;\n");
        save(script("lowbands"), "0,1,2: 0-0, 0, 0;\n0: 1-9, 0, 0;\n1: 1-63, 0, 0;\n2: 1-2, 0, 0;\n");
    }

    // Each coding's name becomes the manifest's coding column after the picture name. Its options
    // go to cjpeg before the PPM path.
    QList<std::pair<QString, QStringList>> codings() const {
        const auto scans = [this](const char* name) {
            return QStringList{QStringLiteral("-scans"), script(name)};
        };
        const QString arith = QStringLiteral("-arithmetic");
        return {
            {QStringLiteral("baseline"), {}},
            {QStringLiteral("baseline q50 optimized 4:4:4"),
             {QStringLiteral("-quality"), QStringLiteral("50"), QStringLiteral("-optimize"),
              QStringLiteral("-sample"), QStringLiteral("1x1")}},
            {QStringLiteral("grayscale"), {QStringLiteral("-grayscale")}},
            {QStringLiteral("restart rows"), {QStringLiteral("-restart"), QStringLiteral("1")}},
            {QStringLiteral("restart 7 blocks"), {QStringLiteral("-restart"), QStringLiteral("7B")}},
            {QStringLiteral("restart 20 rows"), {QStringLiteral("-restart"), QStringLiteral("20")}},
            {QStringLiteral("progressive"), {QStringLiteral("-progressive")}},
            {QStringLiteral("component scans"), scans("components")},
            {QStringLiteral("partial: DC only"), scans("dconly")},
            {QStringLiteral("partial: no last refinement"), scans("norefine")},
            {QStringLiteral("partial: low bands"), scans("lowbands")},
            {QStringLiteral("arithmetic"), {arith}},
            {QStringLiteral("arithmetic restart rows"),
             {arith, QStringLiteral("-restart"), QStringLiteral("1")}},
            {QStringLiteral("arithmetic restart 20 rows"),
             {arith, QStringLiteral("-restart"), QStringLiteral("20")}},
            {QStringLiteral("arithmetic progressive"), {arith, QStringLiteral("-progressive")}},
            {QStringLiteral("arithmetic partial: no last refinement"),
             QStringList{arith} + scans("norefine")},
        };
    }

    // Four Qt encodings, quality 50 and 95, each sequential and progressive with optimized Huffman
    // tables. A grayscale one follows at quality 80.
    void addQtCodings(const QString& picture, const QImage& image) {
        for (const int quality : {50, 95}) {
            for (const bool progressive : {false, true}) {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                writer.setQuality(quality);
                writer.setProgressiveScanWrite(progressive);
                writer.setOptimizedWrite(true);
                writer.write(image);
                addCoding(QStringLiteral("%1 Qt q%2%3")
                              .arg(picture)
                              .arg(quality)
                              .arg(progressive ? " progressive" : ""),
                          bytes);
            }
        }
        QByteArray gray;
        QBuffer buffer(&gray);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "JPEG", 80);
        addCoding(picture + QStringLiteral(" Qt grayscale"), gray);
    }

    // Writes one corpus file, decodes it with djpeg next to it and appends its manifest line. The
    // line has six tab-separated columns: file, set, coding, form, reference image and djpeg's
    // stderr.
    QString add(const QString& set, const QString& coding, const QString& form, const QByteArray& bytes,
                const QString& reference = {}) {
        // One counter numbers files across both sets, so the first call gives whole/00001.jpg and
        // no two files share a number.
        const QString name = QStringLiteral("%1/%2.jpg").arg(set).arg(++m_count, 5, 10, QLatin1Char('0'));
        m_dir.mkpath(set);
        save(m_dir.filePath(name), bytes);
        const Ran djpeg = run(QStringLiteral("djpeg"),
                              {QStringLiteral("-outfile"), m_dir.filePath(name + QStringLiteral(".pnm")),
                               m_dir.filePath(name)});
        // Collapsing whitespace keeps djpeg's message on one manifest line and out of the
        // tab-separated columns.
        QString said = QString::fromLocal8Bit(djpeg.err).simplified();
        said.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // Damaged files name the undamaged file's decode as their reference, and their own decode
        // is deleted. Whole files keep their own decode as the reference.
        QString ref = reference.isEmpty() ? name + QStringLiteral(".pnm") : reference;
        if (!reference.isEmpty())
            QFile::remove(m_dir.filePath(name + QStringLiteral(".pnm")));
        QTextStream(&m_manifest) << name << '\t' << set << '\t' << coding << '\t' << form << '\t' << ref
                                 << '\t' << said << '\n';
        return name;
    }

    QByteArray randomBytes(int count) {
        QByteArray bytes(count, '\0');
        for (char& c : bytes)
            c = char(m_random.bounded(256));
        return bytes;
    }

    // Writes the coding as written, then its whole variants, then its damaged variants. Every
    // damaged file is judged against the as-written file's djpeg decode.
    void addCoding(const QString& coding, const QByteArray& jpeg) {
        const Layout parts = layout(jpeg);
        if (!jpeg.endsWith("\xff\xd9") || parts.scans.isEmpty())
            qFatal("%s: not a whole JPEG", qPrintable(coding));
        const QByteArray end("\xff\xd9");
        const QByteArray body = jpeg.chopped(2);
        // The explicit length of 20 keeps the leading zero bytes, which would otherwise end the
        // literal.
        const QByteArray text("\0\0\0\0\0\0\0\0 padding \x12\x34\x56", 20);
        // Whole files.
        const QString original = add(QStringLiteral("whole"), coding, QStringLiteral("as written"), jpeg);
        const QString reference = original + QStringLiteral(".pnm");
        // Each tail replaces the end marker of the body, so the bytes sit between the last scan's
        // data and the end marker, after it, or replace it.
        const std::pair<const char*, QByteArray> tails[] = {
            {"a zero byte before the end marker", QByteArray(1, '\0') + end},
            {"16 zero bytes before the end marker", QByteArray(16, '\0') + end},
            {"4 KB of zeros before the end marker", QByteArray(4096, '\0') + end},
            {"text before the end marker", text + end},
            {"fill bytes before the end marker", QByteArray("\xff\xff\xff\xff") + end},
            {"a stray byte 0x5a before the end marker", QByteArray("\x5a") + end},
            {"no end marker", {}},
            {"garbage after the end marker", end + randomBytes(1000)},
            {"zeros after the end marker", end + QByteArray(4096, '\0')},
        };
        for (const auto& [form, tail] : tails)
            add(QStringLiteral("whole"), coding, QLatin1String(form), body + tail);
        if (parts.scans.size() > 1) {
            // The insertion point is where the middle scan's data ends, just before the next
            // marker. With 10 scans that is scans[5].second.
            const qsizetype between = parts.scans[parts.scans.size() / 2].second;
            add(QStringLiteral("whole"), coding, QStringLiteral("16 zero bytes between scans"),
                QByteArray(jpeg).insert(between, QByteArray(16, '\0')));
            add(QStringLiteral("whole"), coding, QStringLiteral("text between scans"),
                QByteArray(jpeg).insert(between, text));
        }
        // Damaged files: each kind of damage at stratified random places in the coded data.
        constexpr int places = 10;
        // The coded data is split into 10 equal strata, and place i falls uniformly inside stratum
        // i. For a span of 1000 bytes starting at 600, place 3 lies in 900 to 999.
        const qsizetype span = parts.dataEnd - parts.dataStart;
        const auto at = [&](int i) {
            return parts.dataStart + qsizetype(double(span) * (i + m_random.generateDouble()) / places);
        };
        for (int i = 0; i < places; ++i) {
            QByteArray flipped = jpeg;
            const qsizetype p = at(i);
            // Flips one random bit of the byte at that place. The place is always before the end
            // marker, so the index is inside the file.
            flipped[p] = char(flipped[p] ^ (1 << m_random.bounded(8)));
            add(QStringLiteral("damaged"), coding, QStringLiteral("bit flip"), flipped, reference);
        }
        for (int i = 0; i < places; ++i) {
            QByteArray over = jpeg;
            // Near the end, the replaced range can reach past the file's end and lengthen it; left
            // then cuts the file back to its original length.
            over.replace(at(i), 8, randomBytes(8));
            add(QStringLiteral("damaged"), coding, QStringLiteral("8 bytes overwritten"),
                over.left(jpeg.size()), reference);
        }
        for (int i = 0; i < places; ++i)
            add(QStringLiteral("damaged"), coding, QStringLiteral("bytes inserted"),
                QByteArray(jpeg).insert(at(i), randomBytes(1 + m_random.bounded(16))), reference);
        for (int i = 0; i < places; ++i)
            add(QStringLiteral("damaged"), coding, QStringLiteral("bytes deleted"),
                QByteArray(jpeg).remove(at(i), 1 + m_random.bounded(16)), reference);
        for (int i = 0; i < places; ++i)
            add(QStringLiteral("damaged"), coding, QStringLiteral("cut"), jpeg.left(at(i)), reference);
        for (int i = 0; i < places; ++i)
            add(QStringLiteral("damaged"), coding, QStringLiteral("cut, end marker after it"),
                jpeg.left(at(i)) + end, reference);
        // A DRI segment is six bytes: the marker, a length of 4 and the interval. Removing it
        // leaves the restart markers in the data with no interval declared.
        if (parts.restartSegment >= 0)
            add(QStringLiteral("damaged"), coding, QStringLiteral("restart markers without an interval"),
                QByteArray(jpeg).remove(parts.restartSegment, 6), reference);
    }
};

// Both images in three bytes a pixel, so compare can walk their scan lines channel by channel.
QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// Pixels that differ from the reference, and the peak signal-to-noise ratio in dB (inf when equal).
std::pair<qint64, double> compare(const QImage& image, const QImage& reference) {
    // A size mismatch counts every reference pixel as wrong, with 0 dB.
    if (image.size() != reference.size())
        return {qint64(reference.width()) * reference.height(), 0};
    const QImage a = rgb(image), b = rgb(reference);
    qint64 wrong = 0;
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x, p += 3, q += 3) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                const int d = int(p[c]) - int(q[c]);
                squares += d * d;
                differs = differs || d != 0;
            }
            wrong += differs;
        }
    }
    // The mean is over every channel sample. A mean squared error of 65.025 gives 10·log10(65025 /
    // 65.025) = 30 dB.
    const double mean = squares / (3.0 * a.width() * a.height());
    return {wrong, mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean)};
}

// Prints one line per manifest entry: file, "read" or "refused", the count of wrong pixels and
// PSNR. Refused lines leave the last two columns empty.
int readAll(const QString& folder) {
    prepareImageReading();
    const QDir dir(folder);
    QTextStream out(stdout);
    const QList<QByteArray> lines = load(dir.filePath(QStringLiteral("manifest.tsv"))).split('\n');
    QHash<QString, QImage> references;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // This also skips the empty piece after the manifest's final newline.
        if (fields.size() < 6)
            continue;
        const QString file = QString::fromUtf8(fields[0]), reference = QString::fromUtf8(fields[4]);
        // Reference images are loaded once and shared by every file that names them.
        if (!references.contains(reference))
            references.insert(reference, QImage(dir.filePath(reference)));
        QImage full;
        // A thrown Error and a null image both count as refused.
        try {
            full = Photo::read(dir.filePath(file), QStringLiteral("p")).fullImage();
        } catch (const Error&) {
        }
        if (full.isNull()) {
            out << file << "\trefused\t\t\n";
            continue;
        }
        const auto [wrong, psnr] = compare(full, references.value(reference));
        out << file << "\tread\t" << wrong << '\t' << psnr << '\n';
    }
    return 0;
}

// One result line. A file missing from a result file gets the default value, which counts as
// refused.
struct Outcome {
    bool read = false;
    qint64 wrong = 0;
    double psnr = 0;
    // Only files read with at least one differing pixel count as faulty. Refusals and exact reads
    // do not.
    bool faulty() const { return read && wrong > 0; }
};

QHash<QString, Outcome> outcomes(const QString& path) {
    QHash<QString, Outcome> found;
    for (const QByteArray& line : load(path).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Refused lines split into four fields with empty numbers, which parse as 0.
        if (f.size() >= 4)
            found.insert(QString::fromUtf8(f[0]), {f[1] == "read", f[2].toLongLong(), f[3].toDouble()});
    }
    return found;
}

// Prints, for each result file in the order given, the whole and damaged tallies and the faulty
// reads grouped by damage and by coding. Each later result is then compared with the first.
int summary(const QString& folder, const QStringList& results) {
    QTextStream out(stdout);
    QList<QHash<QString, Outcome>> trees;
    for (const QString& path : results)
        trees.append(outcomes(path));
    QList<QStringList> entries;
    for (const QByteArray& line : load(QDir(folder).filePath(QStringLiteral("manifest.tsv"))).split('\n')) {
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f.size() >= 6)
            entries.append(f);
    }
    for (int t = 0; t < trees.size(); ++t) {
        // worst stays infinite when no damaged file reads with wrong pixels.
        int whole = 0, wholeExact = 0, damaged = 0, refused = 0, exact = 0, faulty = 0, below20 = 0;
        double worst = INFINITY;
        qint64 worstWrong = 0;
        QMap<QString, int> byKind, byCoding;
        for (const QStringList& e : entries) {
            // Entries from the manifest are matched to results by file name, so a result file from
            // another corpus counts its missing entries as refused.
            const Outcome o = trees[t].value(e[0]);
            if (e[1] == QLatin1String("whole")) {
                ++whole;
                if (o.read && o.wrong == 0)
                    ++wholeExact;
                else
                    out << "  whole not as djpeg: " << e[0] << " (" << e[2] << ", " << e[3] << ") "
                        << (o.read ? "read differently" : "refused") << '\n';
                continue;
            }
            ++damaged;
            refused += !o.read;
            exact += o.read && o.wrong == 0;
            if (o.faulty()) {
                ++faulty;
                below20 += o.psnr < 20;
                if (o.psnr < worst) {
                    worst = o.psnr;
                    worstWrong = o.wrong;
                }
                ++byKind[e[3]];
                // Dropping the first word removes the picture name, so "busy restart rows" and
                // "calm restart rows" count together as "restart rows".
                ++byCoding[e[2].section(QLatin1Char(' '), 1)];
            }
        }
        out << results[t] << ": whole " << wholeExact << " of " << whole << " read as djpeg; damaged "
            << damaged << ": refused " << refused << ", read exactly " << exact << ", read with wrong pixels "
            << faulty << " (" << below20 << " below 20 dB, worst " << worst << " dB with " << worstWrong
            << " pixels wrong)\n";
        out << "  wrong reads by damage:";
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            out << " " << it.key() << " " << it.value() << ";";
        out << "\n  wrong reads by coding:";
        for (auto it = byCoding.cbegin(); it != byCoding.cend(); ++it)
            out << " " << it.key() << " " << it.value() << ";";
        out << '\n';
    }
    // Files that one build reads with wrong pixels and the first refuses, or the other way round.
    for (int t = 1; t < trees.size(); ++t) {
        // A file counts as not faulty in a build when that build refused it or read it exactly.
        int onlyHere = 0, onlyFirst = 0;
        for (const QStringList& e : entries) {
            if (e[1] != QLatin1String("damaged"))
                continue;
            const bool here = trees[t].value(e[0]).faulty(), first = trees[0].value(e[0]).faulty();
            onlyHere += here && !first;
            onlyFirst += first && !here;
        }
        out << results[t] << " against " << results[0] << ": " << onlyHere
            << " damaged files read wrongly only by " << results[t] << ", " << onlyFirst << " only by "
            << results[0] << '\n';
    }
    return 0;
}

} // namespace

// The arguments after the program name pick the mode. make and read take exactly one folder, and
// summary takes the folder and at least one result file. Anything else prints the usage and
// returns 2.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("make")) {
        Maker(arguments[1]).make();
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("read"))
        return readAll(arguments[1]);
    if (arguments.size() >= 3 && arguments[0] == QLatin1String("summary"))
        return summary(arguments[1], arguments.mid(2));
    std::fprintf(stderr,
                 "usage: bench_jpegcorpus make FOLDER | read FOLDER | summary FOLDER RESULTS.tsv...\n");
    return 2;
}
