// Draws the program's icon: a shaded orange-brown stellated octahedron (two interpenetrating tetrahedra) on
// a transparent background. Without --size it writes the window's icon MAINICON.png, 64 by 64 pixels with an
// 8-bit palette and one palette entry transparent; with --size it draws the same star at that size in full
// colour with a smooth alpha edge, for the desktop's icon theme. Deterministic: the same program always
// writes the same pixels.
//
//   vellomar_make_icon <output.png>
//   vellomar_make_icon --size <pixels> <output.png>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct Vec {
  double x, y, z;
};

Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Normalised(Vec a) {
  return a * (1.0 / std::sqrt(Dot(a, a)));
}

Vec Rotate(Vec v) {
  // A view from slightly above and to the side, so that several points and their shading show.
  const double ay = 0.55, ax = 0.42;
  const Vec r1{v.x * std::cos(ay) + v.z * std::sin(ay), v.y, -v.x * std::sin(ay) + v.z * std::cos(ay)};
  return {r1.x, r1.y * std::cos(ax) - r1.z * std::sin(ax), r1.y * std::sin(ax) + r1.z * std::cos(ax)};
}

struct Triangle {
  std::array<Vec, 3> v;
  double shade;  // 0 (darkest) .. 1 (lightest)
};

std::vector<Triangle> StellatedOctahedron() {
  std::vector<Triangle> triangles;
  const Vec light = Normalised({-0.5, -0.7, -0.9});  // towards the light: upper left, in front (z grows away)
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      for (int sz : {-1, 1}) {
        // A tetrahedral point on each face of the inner octahedron.
        const Vec apex{double(sx), double(sy), double(sz)};
        const Vec a{double(sx), 0, 0}, b{0, double(sy), 0}, c{0, 0, double(sz)};
        for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
          Triangle t{{Rotate(apex), Rotate(p), Rotate(q)}, 0};
          Vec n = Normalised(Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]));
          const Vec centre = (t.v[0] + t.v[1] + t.v[2]) * (1.0 / 3);
          if (Dot(n, centre) < 0) {
            n = n * -1;
          }
          const double diffuse = std::max(0.0, Dot(n, light));
          t.shade = std::clamp(0.22 + 0.78 * diffuse, 0.0, 1.0);
          triangles.push_back(t);
        }
      }
    }
  }
  return triangles;
}

// The star's shade at each of size*sub by size*sub samples: 0 (darkest) .. 1 (lightest), -1 where the
// background shows.
std::vector<double> SampleShades(int size, int sub) {
  const int big = size * sub;
  const double scale = big * 0.30;  // the points reach about 1.6 units from the centre
  std::vector<double> depth(std::size_t(big) * big, std::numeric_limits<double>::infinity());
  std::vector<double> shade(std::size_t(big) * big, -1.0);
  for (const Triangle& t : StellatedOctahedron()) {
    std::array<double, 3> px, py;
    for (int i = 0; i < 3; ++i) {
      px[i] = big / 2.0 + t.v[i].x * scale;
      py[i] = big / 2.0 + t.v[i].y * scale;
    }
    const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (std::abs(area) < 1e-12) {
      continue;
    }
    for (int y = 0; y < big; ++y) {
      for (int x = 0; x < big; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double w0 = ((px[1] - cx) * (py[2] - cy) - (px[2] - cx) * (py[1] - cy)) / area;
        const double w1 = ((px[2] - cx) * (py[0] - cy) - (px[0] - cx) * (py[2] - cy)) / area;
        const double w2 = 1.0 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) {
          continue;
        }
        const double z = w0 * t.v[0].z + w1 * t.v[1].z + w2 * t.v[2].z;
        const std::size_t i = std::size_t(y) * big + x;
        if (z < depth[i]) {
          depth[i] = z;
          shade[i] = t.shade;
        }
      }
    }
  }
  return shade;
}

// From dark brown (0) to light orange (1).
QRgb ShadeColour(double s) {
  return qRgb(int(std::lround(60 + 195 * s)), int(std::lround(26 + 150 * s)), int(std::lround(6 + 70 * s)));
}

// Coverage and mean shade of one output pixel's sub by sub samples.
struct PixelSamples {
  int covered = 0;
  double shadeSum = 0;
};

PixelSamples Samples(const std::vector<double>& shade, int size, int sub, int x, int y) {
  const int big = size * sub;
  PixelSamples p;
  for (int sy = 0; sy < sub; ++sy) {
    for (int sx = 0; sx < sub; ++sx) {
      const double s = shade[std::size_t(y * sub + sy) * big + std::size_t(x) * sub + sx];
      if (s >= 0) {
        ++p.covered;
        p.shadeSum += s;
      }
    }
  }
  return p;
}

// The window's icon: 64 by 64, entry 0 transparent, entries 1..255 the shades.
QImage PaletteIcon() {
  constexpr int kSize = 64;
  constexpr int kSub = 4;  // samples per pixel along each axis
  const std::vector<double> shade = SampleShades(kSize, kSub);
  QImage image(kSize, kSize, QImage::Format_Indexed8);
  QList<QRgb> palette{qRgba(0, 0, 0, 0)};
  for (int i = 1; i < 256; ++i) {
    palette << ShadeColour((i - 1) / 254.0);
  }
  image.setColorTable(palette);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const PixelSamples p = Samples(shade, kSize, kSub, x, y);
      // One-bit transparency: a pixel is solid when most of it is covered.
      const bool solid = p.covered * 2 >= kSub * kSub;
      image.setPixel(x, y, solid ? 1 + int(std::lround(254 * p.shadeSum / p.covered)) : 0);
    }
  }
  return image;
}

// A theme icon: the same star at size by size, alpha from the covered share of each pixel.
QImage ThemeIcon(int size) {
  // Small icons get more samples per pixel, so that their edges are as smooth as the large ones'.
  const int sub = std::max(4, 64 / size);
  const std::vector<double> shade = SampleShades(size, sub);
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const PixelSamples p = Samples(shade, size, sub, x, y);
      if (p.covered == 0) {
        image.setPixel(x, y, qRgba(0, 0, 0, 0));
        continue;
      }
      const QRgb colour = ShadeColour(p.shadeSum / p.covered);
      const int alpha = int(std::lround(255.0 * p.covered / (sub * sub)));
      image.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const bool themeSize = argc == 4 && std::strcmp(argv[1], "--size") == 0;
  if (argc != 2 && !themeSize) {
    std::fprintf(stderr, "usage: %s [--size <pixels>] <output.png>\n", argv[0]);
    return 2;
  }
  QImage image;
  if (themeSize) {
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "%s: the size must be a number of pixels from 1 to 1024, not '%s'\n", argv[0],
                   argv[2]);
      return 2;
    }
    image = ThemeIcon(int(size));
  } else {
    image = PaletteIcon();
  }
  const char* output = argv[argc - 1];
  if (!image.save(QString::fromLocal8Bit(output), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", output);
    return 1;
  }
  return 0;
}
