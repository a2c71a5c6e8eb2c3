// Point in polygon: the vertex cases where a ray grazes or passes through a
// corner, and random points against an independent implementation.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "dbselect/dbtrims.h"

namespace keb {
namespace {

// Checks inside(), which takes a point, a vertex array and its length and answers 1 or 0.
// Hand-made shapes cover the places where a ray to the right of the point meets a corner or runs
// along an edge. A larger random run then compares the answers with those of shapely, started as a
// separate Python process. The polygons are listed without repeating their first vertex at the
// end.
struct Case {
    const char* name;
    std::vector<PolyPoint> poly;
    PolyPoint point;
    int expected;
};

TEST(Inside, VertexAndEdgeCases) {
    const std::vector<PolyPoint> triangle{{0, 0}, {0, 10}, {10, 0}};
    const std::vector<PolyPoint> diamond{{0, 5}, {5, 10}, {10, 5}, {5, 0}};
    // The same diamond listed from its top corner, so the corner the ray touches is vertex 0,
    // where the closing edge meets the first one.
    const std::vector<PolyPoint> diamond_from_top{{5, 10}, {10, 5}, {5, 0}, {0, 5}};
    // A top edge that lies along the ray, both its neighbours below it.
    const std::vector<PolyPoint> trapezoid{{0, 0}, {3, 10}, {7, 10}, {10, 0}};
    const std::vector<PolyPoint> triangle_reversed{{0, 0}, {10, 0}, {0, 10}};
    // A corner on the ray has to count as one crossing when the outline passes through it. From
    // {-1, 5} the ray meets (0, 5) and (10, 5), two crossings, so outside; from {1, 5} it meets
    // just (10, 5), so inside. At {1, 10} the point lies within the diamond's bounding box, so a
    // box test alone cannot settle it.
    const Case cases[] = {
        {"triangle inside", triangle, {2, 2}, 1},
        {"triangle beyond hypotenuse", triangle, {8, 8}, 0},
        {"triangle below", triangle, {-1, 5}, 0},
        {"ray through two opposite corners", diamond, {-1, 5}, 0},
        {"ray through one corner", diamond, {1, 5}, 1},
        {"ray grazing a corner", diamond, {-1, 10}, 0},
        {"ray grazing the first corner", diamond_from_top, {-1, 10}, 0},
        {"ray through the first corner", diamond_from_top, {1, 5}, 1},
        {"ray grazing the first corner, within the box", diamond_from_top, {1, 10}, 0},
        {"ray along an edge", trapezoid, {1, 10}, 0},
        {"below the edge along the ray", trapezoid, {5, 5}, 1},
        // A point on an edge gets one answer however the polygon is listed.
        {"on the hypotenuse", triangle, {5, 5}, 1},
        {"on the hypotenuse, listed the other way", triangle_reversed, {5, 5}, 1},
        {"on the near side", triangle, {0, 5}, 0},
        {"on the near side, listed the other way", triangle_reversed, {0, 5}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inside(c.point, c.poly.data(), static_cast<int>(c.poly.size())), c.expected) << c.name;
}

// 10,000 random points against shapely's Polygon.contains, computed when the
// test runs; points within 1e-3 of the boundary are left out.
TEST(Inside, AgreesWithShapely) {
    // A concave outline, where a horizontal ray can cross more than two edges.
    const std::vector<PolyPoint> poly{{0, 0}, {2, 8}, {0, 10}, {5, 7}, {10, 10}, {7, 5}, {10, 0}, {5, 3}, {5, -2}, {3, 3}};
    std::mt19937 gen(12345);
    // The range reaches past the polygon on all sides, so both answers occur.
    std::uniform_real_distribution<float> u(-3.0f, 13.0f);
    std::vector<PolyPoint> points(10000);
    for (PolyPoint& p : points) p = {u(gen), u(gen)};
    char path[] = "/tmp/kebinside.XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp has created the file; it is reopened by name below, so this descriptor is not
    // needed.
    close(fd);
    {
        std::FILE* f = std::fopen(path, "w");
        // Nine significant digits carry a float through text without loss, so both implementations
        // judge the same coordinates.
        for (const PolyPoint& p : poly) std::fprintf(f, "%.9g %.9g ", p.x, p.y);
        std::fprintf(f, "\n");
        for (const PolyPoint& p : points) std::fprintf(f, "%.9g %.9g\n", p.x, p.y);
        std::fclose(f);
    }
    // The script prints one character per point in input order, which lets answer[i] be matched
    // with points[i].
    const std::string script =
        "/usr/bin/python3 -c \"import sys\n"
        "from shapely.geometry import Polygon, Point\n"
        "lines = open(sys.argv[1]).read().split('\\n')\n"
        "v = [float(x) for x in lines[0].split()]\n"
        "poly = Polygon(list(zip(v[0::2], v[1::2])))\n"
        "out = []\n"
        "for line in lines[1:]:\n"
        "    if not line: continue\n"
        "    x, y = map(float, line.split())\n"
        "    p = Point(x, y)\n"
        "    out.append('-' if poly.exterior.distance(p) < 1e-3 else ('1' if poly.contains(p) else '0'))\n"
        "print(''.join(out))\" " +
        std::string(path);
    std::FILE* pipe = popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string answer;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) answer += buf;
    // A non-zero status, for instance when shapely cannot be imported, fails the test instead of
    // leaving nothing compared.
    ASSERT_EQ(pclose(pipe), 0);
    std::remove(path);
    // The answer is longer than the points by the newline that print adds.
    ASSERT_GE(answer.size(), points.size());
    int compared = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (answer[i] == '-') continue;
        ++compared;
        EXPECT_EQ(inside(points[i], poly.data(), static_cast<int>(poly.size())), answer[i] - '0')
            << points[i].x << " " << points[i].y;
    }
    // At most 99 points may be skipped as too near the boundary, so the comparison cannot quietly
    // become empty.
    EXPECT_GT(compared, 9900);
}

}  // namespace
}  // namespace keb
