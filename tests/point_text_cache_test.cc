// The point texts made ahead on worker threads. Whatever the workers do and
// however the program thread's points relate to the file, every text is
// the one that the number text routine makes for that point.
#include "converter/point_text_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "converter/point_line.h"
#include "support/temp_dir.h"

namespace {

using converter::PointTextCache;
using Point = std::array<uint32_t, 3>;

constexpr int32_t kFacets = 20'000;

// A binary STL of `count` facets whose values are random bit patterns, and
// its points in the order of the point lines.
struct Mesh {
  std::string bytes;
  std::vector<Point> points;
};

Mesh scatteredMesh(int32_t count, uint32_t seed) {
  Mesh mesh;
  mesh.bytes.assign(80, ' ');
  mesh.bytes.append(reinterpret_cast<const char*>(&count), 4);
  std::mt19937 random(seed);
  for (int32_t f = 0; f < count; ++f) {
    uint32_t values[12];
    for (uint32_t& value : values) value = static_cast<uint32_t>(random());
    mesh.bytes.append(reinterpret_cast<const char*>(values), sizeof values);
    mesh.bytes.append(2, '\0');
    for (int v = 0; v < 3; ++v) {
      mesh.points.push_back({values[3 + 3 * v], values[4 + 3 * v], values[5 + 3 * v]});
    }
  }
  return mesh;
}

std::string expectedText(const Point& p) {
  char text[converter::kPointItemsCapacity];
  const std::size_t length =
      converter::pointItemsText(std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1]),
                                std::bit_cast<float>(p[2]), text);
  return std::string(text, length);
}

// Asks for the text of each point in turn, pausing now and then so that the
// ring fills; returns the number of wrong texts.
int consume(PointTextCache& cache, const std::vector<Point>& points, std::size_t pauseEvery) {
  int wrong = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (pauseEvery != 0 && i % pauseEvery == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Point& p = points[i];
    char text[converter::kPointItemsCapacity];
    const std::size_t length = cache.nextItems(
        std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1]), std::bit_cast<float>(p[2]), text);
    if (std::string(text, length) != expectedText(p)) ++wrong;
  }
  return wrong;
}

class PointTextCacheTest : public ::testing::Test {
 protected:
  int openMesh(const Mesh& mesh, const std::string& name) {
    const std::string path = dir.file(name);
    testsupport::writeFile(path, mesh.bytes);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }

  testsupport::TempDir dir;
  PointTextCache cache;
};

TEST_F(PointTextCacheTest, TextsOfTheFilesPointsComeFromTheWorkers) {
  const Mesh mesh = scatteredMesh(kFacets, 1);
  for (const std::size_t pauseEvery : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(pauseEvery == 0 ? "without pauses" : "with pauses");
    const int64_t takenBefore = cache.linesTaken();
    cache.start(openMesh(mesh, "in.stl"), kFacets);
    // Time for the workers to fill the ring before the first line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(consume(cache, mesh.points, pauseEvery), 0);
    cache.stop();
    EXPECT_GT(cache.linesTaken(), takenBefore);
  }
}

// Points that are not the file's (values changed after a failed read, a
// file that changed under the workers) get their own texts.
TEST_F(PointTextCacheTest, OtherPointsThanTheFilesGetTheirOwnTexts) {
  const Mesh mesh = scatteredMesh(kFacets, 2);
  const Mesh other = scatteredMesh(kFacets, 3);
  cache.start(openMesh(mesh, "in.stl"), kFacets);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(consume(cache, other.points, 0), 0);
  EXPECT_EQ(cache.linesTaken(), 0);
  cache.stop();
}

// Stopped in the middle, started again on another file, given more points
// than the file has, or a count above them: every text stays right.
TEST_F(PointTextCacheTest, StopsRestartsAndShortFilesKeepTheTextsRight) {
  const Mesh first = scatteredMesh(kFacets, 4);
  const Mesh second = scatteredMesh(kFacets / 2, 5);
  const std::vector<Point> half(first.points.begin(), first.points.begin() + 3 * kFacets / 2);
  cache.start(openMesh(first, "first.stl"), kFacets);
  EXPECT_EQ(consume(cache, half, 0), 0);
  cache.stop();
  EXPECT_EQ(consume(cache, half, 0), 0);

  // The count says twice the facets that the file holds.
  cache.start(openMesh(second, "second.stl"), kFacets);
  std::vector<Point> beyond = second.points;
  beyond.insert(beyond.end(), first.points.begin(), first.points.end());
  EXPECT_EQ(consume(cache, beyond, 3000), 0);
  cache.stop();
  cache.stop();  // a second stop does nothing
}

// A handle that is no regular file, or none at all: no worker starts.
TEST_F(PointTextCacheTest, WithoutAWorkerTheTextsAreMadeHere) {
  const Mesh mesh = scatteredMesh(kFacets, 6);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  cache.start(ends[0], kFacets);
  EXPECT_EQ(consume(cache, mesh.points, 0), 0);
  cache.start(-1, kFacets);
  EXPECT_EQ(consume(cache, mesh.points, 0), 0);
  cache.start(openMesh(mesh, "few.stl"), 10);  // too few facets to be worth a thread
  EXPECT_EQ(consume(cache, mesh.points, 0), 0);
  cache.stop();
  EXPECT_EQ(cache.linesTaken(), 0);
}

}  // namespace
