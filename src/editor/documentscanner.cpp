#include "editor/documentscanner.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float startEstimate = 220.0f;
constexpr float lowestEstimate = 95.0f;

// One paper-colour value per grid cell and channel, row-major.
struct PaperGrid {
    int rows = 0;
    int cols = 0;
    std::array<std::vector<float>, 3> channel;

    PaperGrid(int r, int c) : rows(r), cols(c) {
        for (auto& values : channel)
            values.assign(std::size_t(r) * std::size_t(c), startEstimate);
    }
    float& at(int ch, int r, int c) {
        return channel[ch][std::size_t(r) * std::size_t(cols) + std::size_t(c)];
    }
    float at(int ch, int r, int c) const {
        return channel[ch][std::size_t(r) * std::size_t(cols) + std::size_t(c)];
    }
};

// Stored bytes R, G, B, A (premultiplied).
float luminance(const uchar* p) {
    return 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]);
}

// First pixel of cell i of n along an axis of the given length; integer arithmetic.
int cellStart(int length, int i, int n) {
    return int(qint64(length) * i / n);
}

// The paper is the brightest part of a cell: the mean colour of the samples whose luminance is
// close to the brightest sample. A sparse sample is enough and keeps this pass cheap.
void estimateCell(const QImage& image, int y0, int y1, int x0, int x1, PaperGrid& grid, int r, int c) {
    const int rowStep = std::max(1, (y1 - y0) / 14);
    const int colStep = std::max(1, (x1 - x0) / 14);
    float highest = 0.0f;
    for (int y = y0; y < y1; y += rowStep) {
        const uchar* line = image.constScanLine(y);
        for (int x = x0; x < x1; x += colStep)
            highest = std::max(highest, luminance(line + 4 * x));
    }
    const float threshold = 0.86f * highest;
    qint64 sum[3] = {0, 0, 0};
    qint64 count = 0;
    for (int y = y0; y < y1; y += rowStep) {
        const uchar* line = image.constScanLine(y);
        for (int x = x0; x < x1; x += colStep) {
            const uchar* p = line + 4 * x;
            if (luminance(p) < threshold)
                continue;
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += p[ch];
            ++count;
        }
    }
    if (count == 0)
        return;
    for (int ch = 0; ch < 3; ++ch)
        grid.at(ch, r, c) = std::max(float(sum[ch]) / float(count), lowestEstimate);
}

PaperGrid estimatePaper(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    PaperGrid grid(std::clamp(h / 32, 4, 28), std::clamp(w / 32, 4, 28));
    for (int r = 0; r < grid.rows; ++r) {
        const int y0 = cellStart(h, r, grid.rows);
        const int y1 = cellStart(h, r + 1, grid.rows);
        for (int c = 0; c < grid.cols; ++c)
            estimateCell(image, y0, y1, cellStart(w, c, grid.cols), cellStart(w, c + 1, grid.cols), grid, r,
                         c);
    }
    return grid;
}

// Mean over the 3 x 3 block of existing cells around each cell.
PaperGrid smoothed(const PaperGrid& grid) {
    PaperGrid result(grid.rows, grid.cols);
    for (int ch = 0; ch < 3; ++ch) {
        for (int r = 0; r < grid.rows; ++r) {
            for (int c = 0; c < grid.cols; ++c) {
                float sum = 0.0f;
                int count = 0;
                for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, grid.rows - 1); ++nr) {
                    for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, grid.cols - 1); ++nc) {
                        sum += grid.at(ch, nr, nc);
                        ++count;
                    }
                }
                result.at(ch, r, c) = sum / float(count);
            }
        }
    }
    return result;
}

uchar curve(uchar byte, float paper) {
    const float v = float(byte) / paper;
    if (v >= 0.87f)
        return 255;
    if (v <= 0.12f)
        return 0;
    const float s = (v - 0.12f) / 0.75f;
    const float value = std::round((3.0f - 2.0f * s) * (s * s) * 255.0f);
    return uchar(std::clamp(value, 0.0f, 255.0f));
}

// Where a pixel position falls between two grid lines.
struct GridStep {
    int lower;
    int upper;
    float t;
};

std::vector<GridStep> gridSteps(int length, int cells) {
    std::vector<GridStep> steps(static_cast<std::size_t>(length));
    const float span = float(std::max(length - 1, 1));
    for (int i = 0; i < length; ++i) {
        const float f = float(i) * float(cells - 1) / span;
        const int lower = int(std::floor(f));
        steps[std::size_t(i)] = {lower, std::min(lower + 1, cells - 1), f - float(lower)};
    }
    return steps;
}

void whiten(QImage& image, const PaperGrid& paper) {
    const std::vector<GridStep> rowSteps = gridSteps(image.height(), paper.rows);
    const std::vector<GridStep> colSteps = gridSteps(image.width(), paper.cols);
    for (int y = 0; y < image.height(); ++y) {
        const GridStep& row = rowSteps[std::size_t(y)];
        const float ty = row.t;
        uchar* p = image.scanLine(y);
        for (const GridStep& col : colSteps) {
            const float tx = col.t;
            for (int ch = 0; ch < 3; ++ch) {
                const float local = (1.0f - ty) * (1.0f - tx) * paper.at(ch, row.lower, col.lower) +
                                    (1.0f - ty) * tx * paper.at(ch, row.lower, col.upper) +
                                    ty * (1.0f - tx) * paper.at(ch, row.upper, col.lower) +
                                    ty * tx * paper.at(ch, row.upper, col.upper);
                p[ch] = curve(p[ch], local);
            }
            p[3] = 255;
            p += 4;
        }
    }
}

} // namespace

QImage DocumentScanner::enhance(const QImage& image) {
    if (image.width() < 1 || image.height() < 1)
        return image;
    // R, G, B, A bytes with premultiplied alpha: transparent areas read as black paper.
    QImage working = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // bits() detaches from the input when no conversion was needed; null when memory ran out.
    if (working.isNull() || working.bits() == nullptr)
        return image;
    const PaperGrid paper = smoothed(estimatePaper(working));
    whiten(working, paper);
    return working;
}
