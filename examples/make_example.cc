// Writes the example mesh, a unit cube of 12 facets, as a binary STL file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using Vertex = std::array<float, 3>;

// Write errors are not checked here; only the result of fclose sets the exit status.
void put(std::FILE* out, const void* bytes, std::size_t n) { std::fwrite(bytes, 1, n, out); }

// The bytes go out in little-endian order, as binary STL stores them, whatever the host's byte
// order.
void putFloat(std::FILE* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const unsigned char le[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                               static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  put(out, le, 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.stl\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const Vertex c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Two triangles per side, wound counter-clockwise seen from outside.
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  // One normal per side, in the order of the face pairs: z=0, z=1, y=0, x=1, y=1, x=0.
  const Vertex normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  char header[80];
  std::memset(header, ' ', sizeof header);
  std::memcpy(header, "example unit cube", 17);
  put(out, header, sizeof header);
  // The facet count 12 as a little-endian 32-bit integer.
  const unsigned char count[4] = {12, 0, 0, 0};
  put(out, count, 4);
  for (int f = 0; f < 12; ++f) {
    // Facets f and f+1 share a side, so f/2 picks its normal: facets 4 and 5 use vertices 0, 1, 5,
    // 4 on y=0, giving (0, -1, 0).
    for (float v : normals[f / 2]) putFloat(out, v);
    for (int k : faces[f])
      for (float v : c[k]) putFloat(out, v);
    const unsigned char attribute[2] = {0, 0};
    put(out, attribute, 2);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
