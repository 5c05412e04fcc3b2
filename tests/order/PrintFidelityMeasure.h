#pragma once
// How faithful a print is to its picture, for the print tests and the
// imaging benchmark: a reference print made from the full-resolution
// picture (a Lanczos-3 kernel, three lobes stretched by the reduction,
// straight to the print's pixels around the centre), and the mean SSIM
// (luma) and PSNR (RGB) of a print against it; the zone plate that shows
// what a reduction makes of fine texture.
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace printfidelity {

// A zone plate: grey rings cos(pi k r^2) around the centre, their frequency
// k r growing with the distance r to half a cycle a pixel (the finest a
// picture holds) at the corners. A faithful reduction leaves smooth grey
// where the rings are finer than the print's pixels; an aliased one draws
// false rings there.
inline QImage zonePlate(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double k = 0.5 / std::hypot(cx, cy);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const int v = int(std::lround(127.5 + 127.0 * std::cos(M_PI * k * (dx * dx + dy * dy))));
            line[x] = qRgb(v, v, v);
        }
    }
    return img;
}

// The Lanczos-3 taps of one axis: output pixel i of `to` takes the input
// pixels around (i + 0.5 - to / 2) / scale + from / 2 - 0.5 (centres held
// on each other), the kernel stretched by the reduction, the weights summing
// to one, taps past the edges folded onto the edge pixel.
struct RefTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::vector<std::pair<int, double>>> taps;
};

// The Lanczos-3 kernel (three lobes).
inline double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1;
    if (x >= 3)
        return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

inline RefTaps refTaps(int from, int to, double scale)
{
    RefTaps t;
    t.taps.resize(size_t(to));
    const double stretch = std::max(1.0, 1.0 / scale);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5 - to / 2.0) / scale + from / 2.0 - 0.5;
        const int j0 = int(std::floor(centre - 3 * stretch));
        const int j1 = int(std::ceil(centre + 3 * stretch));
        double sum = 0;
        std::vector<std::pair<int, double>>& taps = t.taps[size_t(i)];
        for (int j = j0; j <= j1; ++j) {
            const double w = lanczos3((j - centre) / stretch);
            if (w == 0)
                continue;
            taps.emplace_back(std::clamp(j, 0, from - 1), w);
            sum += w;
        }
        for (auto& tap : taps)
            tap.second /= sum;
    }
    return t;
}

// The reference print of a plain print of `printSize` from the picture: the full-resolution picture resampled to cover the print and
// centred on it; turned a quarter clockwise when the print's orientation is
// not the picture's (as the print is).
inline QImage referencePrint(const QImage& picture, QSize printSize)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    const bool turned = (printSize.width() >= printSize.height()) != (src.width() >= src.height());
    const QSize frame = turned ? printSize.transposed() : printSize;
    const double scale = std::max(double(frame.width()) / src.width(), double(frame.height()) / src.height());
    const RefTaps hx = refTaps(src.width(), frame.width(), scale);
    const RefTaps vy = refTaps(src.height(), frame.height(), scale);
    // Across first, each source row into floats (3 channels).
    std::vector<float> across(size_t(src.height()) * size_t(frame.width()) * 3);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* o = across.data() + size_t(y) * size_t(frame.width()) * 3;
        for (int x = 0; x < frame.width(); ++x) {
            double r = 0, g = 0, b = 0;
            for (const auto& [j, w] : hx.taps[size_t(x)]) {
                r += w * qRed(line[j]);
                g += w * qGreen(line[j]);
                b += w * qBlue(line[j]);
            }
            o[3 * x] = float(r);
            o[3 * x + 1] = float(g);
            o[3 * x + 2] = float(b);
        }
    }
    QImage out(frame, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            double c[3] = {};
            for (const auto& [j, w] : vy.taps[size_t(y)]) {
                const float* p = across.data() + (size_t(j) * size_t(frame.width()) + size_t(x)) * 3;
                for (int k = 0; k < 3; ++k)
                    c[k] += w * p[k];
            }
            auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgb(level(c[0]), level(c[1]), level(c[2]));
        }
    }
    return turned ? out.transformed(QTransform().rotate(90)) : out;
}

struct Fidelity {
    double ssim = 0;
    double psnr = 0;
};

// Mean SSIM of the luma (11 x 11 Gaussian window, sigma 1.5, over the
// windows inside the picture) and PSNR of the RGB channels of a print
// against its reference; SSIM 0 when the sizes differ.
inline Fidelity fidelity(const QImage& printFile, const QImage& reference)
{
    Fidelity f;
    const QImage print = printFile.convertToFormat(QImage::Format_RGB32);
    const QImage ref = reference.convertToFormat(QImage::Format_RGB32);
    if (print.size() != ref.size())
        return f;
    const int w = ref.width();
    const int h = ref.height();
    const size_t n = size_t(w) * size_t(h);
    std::vector<float> a(n), b(n);
    double squares = 0;
    for (int y = 0; y < h; ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(print.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = pa[x], q = pb[x];
            a[size_t(y) * size_t(w) + size_t(x)] = 0.299f * qRed(p) + 0.587f * qGreen(p) + 0.114f * qBlue(p);
            b[size_t(y) * size_t(w) + size_t(x)] = 0.299f * qRed(q) + 0.587f * qGreen(q) + 0.114f * qBlue(q);
            for (int d : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q) })
                squares += double(d) * d;
        }
    }
    const double mse = squares / (3.0 * double(n));
    f.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    // The five local sums, blurred across then down (valid windows only).
    constexpr int r = 5;
    float g[2 * r + 1];
    float gs = 0;
    for (int i = -r; i <= r; ++i)
        gs += g[i + r] = std::exp(-float(i * i) / (2 * 1.5f * 1.5f));
    for (float& v : g)
        v /= gs;
    const int vw = w - 2 * r;
    const int vh = h - 2 * r;
    if (vw <= 0 || vh <= 0)
        return f;
    std::vector<float> across[5];
    for (auto& v : across)
        v.resize(size_t(vw) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < vw; ++x) {
            float s[5] = {};
            for (int i = 0; i <= 2 * r; ++i) {
                const size_t at = size_t(y) * size_t(w) + size_t(x + i);
                const float p = a[at], q = b[at];
                s[0] += g[i] * p;
                s[1] += g[i] * q;
                s[2] += g[i] * p * p;
                s[3] += g[i] * q * q;
                s[4] += g[i] * p * q;
            }
            for (int k = 0; k < 5; ++k)
                across[k][size_t(y) * size_t(vw) + size_t(x)] = s[k];
        }
    constexpr double c1 = (0.01 * 255) * (0.01 * 255);
    constexpr double c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < vw; ++x) {
            double s[5] = {};
            for (int i = 0; i <= 2 * r; ++i)
                for (int k = 0; k < 5; ++k)
                    s[k] += g[i] * across[k][size_t(y + i) * size_t(vw) + size_t(x)];
            const double va = s[2] - s[0] * s[0];
            const double vb = s[3] - s[1] * s[1];
            const double cov = s[4] - s[0] * s[1];
            total += ((2 * s[0] * s[1] + c1) * (2 * cov + c2)) / ((s[0] * s[0] + s[1] * s[1] + c1) * (va + vb + c2));
        }
    f.ssim = total / (double(vw) * vh);
    return f;
}

} // namespace printfidelity
