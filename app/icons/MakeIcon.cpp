// Draws the program's icon MAINICON.png: a shaded orange-brown stellated octahedron (two interpenetrating
// tetrahedra) on a transparent background, 64 by 64 pixels, 8-bit palette, one palette entry transparent.
// Deterministic: the same program always writes the same pixels.
//
//   vellomar_make_icon <output.png>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  constexpr int kSize = 64;
  constexpr int kSub = 4;  // samples per pixel along each axis
  constexpr int kBig = kSize * kSub;
  const double scale = kBig * 0.30;  // the points reach about 1.6 units from the centre

  std::vector<double> depth(kBig * kBig, std::numeric_limits<double>::infinity());
  std::vector<double> shade(kBig * kBig, -1.0);
  for (const Triangle& t : StellatedOctahedron()) {
    std::array<double, 3> px, py;
    for (int i = 0; i < 3; ++i) {
      px[i] = kBig / 2.0 + t.v[i].x * scale;
      py[i] = kBig / 2.0 + t.v[i].y * scale;
    }
    const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (std::abs(area) < 1e-12) {
      continue;
    }
    for (int y = 0; y < kBig; ++y) {
      for (int x = 0; x < kBig; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double w0 = ((px[1] - cx) * (py[2] - cy) - (px[2] - cx) * (py[1] - cy)) / area;
        const double w1 = ((px[2] - cx) * (py[0] - cy) - (px[0] - cx) * (py[2] - cy)) / area;
        const double w2 = 1.0 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) {
          continue;
        }
        const double z = w0 * t.v[0].z + w1 * t.v[1].z + w2 * t.v[2].z;
        const int i = y * kBig + x;
        if (z < depth[i]) {
          depth[i] = z;
          shade[i] = t.shade;
        }
      }
    }
  }

  // Entry 0 is transparent; entries 1..255 run from dark brown to light orange.
  QImage image(kSize, kSize, QImage::Format_Indexed8);
  QList<QRgb> palette{qRgba(0, 0, 0, 0)};
  for (int i = 1; i < 256; ++i) {
    const double s = (i - 1) / 254.0;
    palette << qRgb(int(std::lround(60 + 195 * s)), int(std::lround(26 + 150 * s)),
                    int(std::lround(6 + 70 * s)));
  }
  image.setColorTable(palette);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int covered = 0;
      double sum = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double s = shade[(y * kSub + sy) * kBig + x * kSub + sx];
          if (s >= 0) {
            ++covered;
            sum += s;
          }
        }
      }
      // One-bit transparency: a pixel is solid when most of it is covered.
      const bool solid = covered * 2 >= kSub * kSub;
      image.setPixel(x, y, solid ? 1 + int(std::lround(254 * sum / covered)) : 0);
    }
  }
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
