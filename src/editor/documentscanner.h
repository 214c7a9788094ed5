#pragma once

class QImage;

// Whitens the paper of a photographed or scanned document: the paper colour is estimated on a
// coarse grid, every pixel is divided by its local paper colour and mapped through a smoothstep
// curve, so paper turns white, ink dark, and uneven lighting evens out.
namespace DocumentScanner {

// A new opaque image of the same pixel size, or the input itself when it cannot be processed.
QImage enhance(const QImage& image);

} // namespace DocumentScanner
