// Our output read back by a real VRML 1.0 reader (Coin3D): the faces and the
// extent of the mesh survive the round trip.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetPrimitiveCountAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::StlFacet;

// A wavy strip of triangles over [1, 21] x [-3, 3], heights in [2, 4].
std::vector<StlFacet> strip(int columns) {
  auto height = [](int i, int j) { return 3.0f + std::sin(0.7f * static_cast<float>(i + 2 * j)); };
  std::vector<StlFacet> facets;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float x0 = 1 + 20.0f * i / columns, x1 = 1 + 20.0f * (i + 1) / columns;
      const float y0 = -3 + 2.0f * j, y1 = y0 + 2;
      StlFacet a, b;
      a.vertices = {x0, y0, height(i, j), x1, y0, height(i + 1, j), x1, y1, height(i + 1, j + 1)};
      b.vertices = {x0, y0, height(i, j), x1, y1, height(i + 1, j + 1), x0, y1, height(i, j + 1)};
      facets.push_back(a);
      facets.push_back(b);
    }
  }
  return facets;
}

TEST(VrmlReadback, CoinReadsEveryFaceAndTheMeshExtent) {
  SoDB::init();
  testsupport::TempDir dir;
  const std::vector<StlFacet> facets = strip(50);  // 300 facets
  testsupport::writeFile(dir.file("strip.stl"), testsupport::stlBytes(facets));
  const auto run = testsupport::runBinary(dir.file("strip.stl") + "\n" + dir.file("strip.wrl") + "\n");
  ASSERT_EQ(run.err, "");

  SoInput in;
  ASSERT_TRUE(in.openFile(dir.file("strip.wrl").c_str()));
  EXPECT_FALSE(in.isFileVRML2());
  SoSeparator* root = SoDB::readAll(&in);
  ASSERT_NE(root, nullptr);
  root->ref();

  SbViewportRegion viewport(640, 400);
  SoGetPrimitiveCountAction count(viewport);
  count.apply(root);
  // Every facet, and the last one twice more.
  EXPECT_EQ(count.getTriangleCount(), static_cast<int>(facets.size()) + 2);

  float minZ = 1e9f, maxZ = -1e9f;
  for (const StlFacet& f : facets)
    for (int k = 2; k < 9; k += 3) {
      minZ = std::min(minZ, f.vertices[k]);
      maxZ = std::max(maxZ, f.vertices[k]);
    }
  SoGetBoundingBoxAction box(viewport);
  box.apply(root);
  float x0, y0, z0, x1, y1, z1;
  box.getBoundingBox().getBounds(x0, y0, z0, x1, y1, z1);
  // Seven significant digits keep the extent to well within 1e-5.
  EXPECT_NEAR(x0, 1, 1e-5);
  EXPECT_NEAR(x1, 21, 1e-5);
  EXPECT_NEAR(y0, -3, 1e-5);
  EXPECT_NEAR(y1, 3, 1e-5);
  EXPECT_NEAR(z0, minZ, 1e-5);
  EXPECT_NEAR(z1, maxZ, 1e-5);
  root->unref();
}

}  // namespace
