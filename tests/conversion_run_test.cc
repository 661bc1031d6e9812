// The whole program end to end: the real binary through the plain console,
// real files in a temporary folder, the output compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "converter/number_text.h"
#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"
#include "support/vrml_golden.h"

namespace {

using testsupport::crlfLines;
using testsupport::firstDifference;
using testsupport::goldenHeaderLines;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::StlFacet;
using testsupport::stlBytes;
using testsupport::TempDir;
using testsupport::writeFile;

struct Conversion {
  RunResult run;
  std::string output;
};

// Writes `input` as in.stl, answers the two prompts and then `answers`.
Conversion convert(const TempDir& dir, const std::string& input, const std::string& answers = "") {
  writeFile(dir.file("in.stl"), input);
  Conversion c;
  c.run = testsupport::runBinary(dir.file("in.stl") + "\n" + dir.file("out.wrl") + "\n" + answers);
  if (testsupport::fileExists(dir.file("out.wrl"))) c.output = readFile(dir.file("out.wrl"));
  return c;
}

void expectSameBytes(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  const long at = firstDifference(actual, expected);
  EXPECT_EQ(at, -1) << "first difference at byte " << at << "\nactual:\n"
                    << actual.substr(at < 0 ? 0 : static_cast<size_t>(at), 80);
}

StlFacet facet(std::array<float, 9> vertices) {
  StlFacet f;
  f.vertices = vertices;
  return f;
}

const std::vector<StlFacet> kTwoFacets = {
    facet({0, 0, 0, 1, 0, 0, 0, 1, 0}),
    facet({0, 0, 1.5f, -2.25f, 0.001f, 10, 12345678, 0.5f, -0.5f}),
};

const std::vector<std::string> kNoFacetTail = {
    "       point    [                   0  0  0 ]",
    "  }",
    "  IndexedFaceSet {",
    "       coordIndex [-3 ,-2 ,-1 ,-1 ,-3 ,-2 ,-1 ,-1 , ",
    "           ]",
    "  }",
    "}",
};

TEST(ConversionRun, WorkedExamplesByteForByte) {
  struct Case {
    const char* name;
    std::vector<StlFacet> facets;
    std::vector<std::string> tail;  // output lines 31 on
    size_t lines;
    size_t bytes;  // 0: not stated
  };
  const Case cases[] = {
      {"two facets", kTwoFacets,
       {"       point    [                   0  0  0 ,",
        "                   1  0  0 ,",
        "                   0  1  0 ,",
        "                   0  0  1.5 ,",
        "                  -2.25  .001  10 ,",
        "                   1.234568E+07  .5 -.5 ,",
        "                   0  0  0 ]",
        "  }",
        "  IndexedFaceSet {",
        "       coordIndex [ 0 , 1 , 2 ,-1 , 3 , 4 , 5 ,-1 , ",
        "            3 , 4 , 5 ,-1 , 3 , 4 , 5 ,-1 , ",
        "           ]",
        "  }",
        "}"},
       44, 1303},
      {"no facets", {}, kNoFacetTail, 37, 1055},
      {"one facet", {facet({0, 0, 0, 1, 0, 0, 0, 1, 0})},
       {"       point    [                   0  0  0 ,",
        "                   1  0  0 ,",
        "                   0  1  0 ,",
        "                   0  0  0 ]",
        "  }",
        "  IndexedFaceSet {",
        "       coordIndex [ 0 , 1 , 2 ,-1 , 0 , 1 , 2 ,-1 , ",
        "            0 , 1 , 2 ,-1 ,]",
        "  }",
        "}"},
       40, 0},
      {"three facets",
       {facet({1, 2, 3, 4, 5, 6, 7, 8, 9}), facet({-1, -2, -3, -4, -5, -6, -7, -8, -9}),
        facet({0.5f, 0.25f, 0.125f, 100, 1000, 1e7f, 0, 0, 0})},
       {"       point    [                   1  2  3 ,",
        "                   4  5  6 ,",
        "                   7  8  9 ,",
        "                  -1 -2 -3 ,",
        "                  -4 -5 -6 ,",
        "                  -7 -8 -9 ,",
        "                   .5  .25  .125 ,",
        "                   100  1000  1E+07 ,",
        "                   0  0  0 ,",
        "                   0  0  0 ]",
        "  }",
        "  IndexedFaceSet {",
        "       coordIndex [ 0 , 1 , 2 ,-1 , 3 , 4 , 5 ,-1 , ",
        "            6 , 7 , 8 ,-1 , 6 , 7 , 8 ,-1 , ",
        "            6 , 7 , 8 ,-1 ,]",
        "  }",
        "}"},
       47, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Conversion result = convert(dir, stlBytes(c.facets));
    EXPECT_EQ(result.run.exitStatus, 0);
    EXPECT_EQ(result.run.err, "");
    expectSameBytes(result.output, goldenHeaderLines() + crlfLines(c.tail));
    const size_t n = c.facets.size();
    EXPECT_EQ(c.lines, 36 + 3 * n + (n + 2) / 2);
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), static_cast<long>(c.lines));
    if (c.bytes != 0) {
      EXPECT_EQ(result.output.size(), c.bytes);
    }
  }
  EXPECT_EQ(goldenHeaderLines().size(), 907u);
}

// A mesh large enough for the point texts to be made ahead while the facets
// are read, and for the output to fill many buffers, each ending at another
// place of a line: every line is what its items make, with the number texts
// of the values, whatever their kind.
TEST(ConversionRun, LargeMeshOfEveryKindOfNumberByteForByte) {
  constexpr int32_t kCount = 30'000;
  std::mt19937 random(99);
  std::vector<StlFacet> facets(kCount);
  for (StlFacet& f : facets) {
    for (float& value : f.vertices) value = std::bit_cast<float>(static_cast<uint32_t>(random()));
  }

  auto number = [](auto value) {
    char text[converter::kNumberTextCapacity];
    if constexpr (std::is_same_v<decltype(value), float>) {
      return std::string(text, converter::singleToText(value, text));
    } else {
      return std::string(text, converter::integerToText(value, text));
    }
  };
  const std::string indent(18, ' ');
  std::string expected = goldenHeaderLines() + "       point    [";
  for (const StlFacet& f : facets) {
    for (int v = 0; v < 3; ++v) {
      expected += indent;
      for (int k = 0; k < 3; ++k) expected += number(f.vertices[3 * v + k]) + " ";
      expected += ",\r\n";
    }
  }
  expected += indent + " 0  0  0 ]\r\n  }\r\n  IndexedFaceSet {\r\n       coordIndex [";
  std::vector<int32_t> values;
  for (int32_t f = 0; f < kCount; ++f) values.insert(values.end(), {3 * f, 3 * f + 1, 3 * f + 2, -1});
  for (int twice = 0; twice < 2; ++twice) {
    values.insert(values.end(), {3 * kCount - 3, 3 * kCount - 2, 3 * kCount - 1, -1});
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    expected += number(values[i]) + " ,";
    if (i % 8 == 7) expected += " \r\n" + std::string(11, ' ');
  }
  expected += "]\r\n  }\r\n}\r\n";

  TempDir dir;
  const Conversion result = convert(dir, stlBytes(facets));
  EXPECT_EQ(result.run.exitStatus, 0);
  EXPECT_EQ(result.run.err, "");
  expectSameBytes(result.output, expected);
}

// Inputs whose count or records are odd; each gives the point lines shown.
TEST(ConversionRun, CountsAndRecordsAsTheFileHasThem) {
  const std::string twoFacets = stlBytes(kTwoFacets);
  std::string cutRecord = stlBytes(1, {});
  cutRecord += std::string(12, '\0');  // the normal
  cutRecord += std::string("\x01\x00", 2);  // vertex 1 x cut after two bytes
  std::string countBytes82 = std::string(80, ' ') + std::string("\x01\x01", 2);  // count 257

  StlFacet special = facet({-0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 0});
  StlFacet noisy = kTwoFacets[0];
  noisy.normal = {std::numeric_limits<float>::quiet_NaN(), 7, -1e30f};
  noisy.attribute = 0xBEEF;

  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> pointLines;  // from line 31 to the closing point
  };
  const Case cases[] = {
      {"empty file", "", {"       point    [                   0  0  0 ]"}},
      {"80 bytes", std::string(80, 'x'), {"       point    [                   0  0  0 ]"}},
      {"83 bytes, count 0", std::string(80, ' ') + std::string(3, '\0'),
       {"       point    [                   0  0  0 ]"}},
      {"count 0", stlBytes(0, kTwoFacets), {"       point    [                   0  0  0 ]"}},
      {"count below the records", stlBytes(1, kTwoFacets),
       {"       point    [                   0  0  0 ,", "                   1  0  0 ,",
        "                   0  1  0 ,", "                   0  0  0 ]"}},
      {"count above the records", stlBytes(2, {kTwoFacets[0]}),
       {"       point    [                   0  0  0 ,", "                   1  0  0 ,",
        "                   0  1  0 ,", "                   0  0  0 ,", "                   0  0  0 ,",
        "                   0  0  0 ,", "                   0  0  0 ]"}},
      {"last record cut short", cutRecord,
       {"       point    [                   1.401298E-45  0  0 ,", "                   0  0  0 ,",
        "                   0  0  0 ,", "                   0  0  0 ]"}},
      {"negative zero, NaN and infinities", stlBytes({special}),
       {"       point    [                   0  0  3.402823E+38 ,",
        "                  -3.402823E+38  0  0 ,", "                   0  0  0 ,",
        "                   0  0  0 ]"}},
      {"header, normal and attribute play no part", stlBytes(1, {noisy}, '\xff'),
       {"       point    [                   0  0  0 ,", "                   1  0  0 ,",
        "                   0  1  0 ,", "                   0  0  0 ]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Conversion result = convert(dir, c.input);
    EXPECT_EQ(result.run.exitStatus, 0);
    EXPECT_EQ(result.run.err, "");
    const std::string expectedStart = goldenHeaderLines() + crlfLines(c.pointLines);
    EXPECT_EQ(result.output.substr(0, expectedStart.size()), expectedStart);
  }

  // A file of 82 bytes: the two bytes present are the count's low bytes.
  TempDir dir;
  const Conversion partialCount = convert(dir, countBytes82);
  const size_t n = 257;
  EXPECT_EQ(std::count(partialCount.output.begin(), partialCount.output.end(), '\n'),
            static_cast<long>(36 + 3 * n + (n + 2) / 2));
}

TEST(ConversionRun, TranscriptShowsTheDialogueRowByRow) {
  TempDir dir;
  const Conversion result = convert(dir, stlBytes(kTwoFacets));
  const std::string in = dir.file("in.stl"), out = dir.file("out.wrl");
  const std::string expected =
      " \n"
      "Software by Wendlow wendlow@example.com\n"
      "Input files and output files must be 8 character prefix and \n"
      "3 character suffix (DOS standard). \n"
      " Beta software use at your own risk.\n"
      " \n"
      " STL to Virtual Reality Modeling Language (WRL) 1.0 Utility\n"
      " \n"
      "\n"
      " ENTER STL (.STL) file: \n"
      "? " + in + "\n"
      " ENTER Virtual Reality Modeling Language (.WRL) file (output): \n"
      "? " + out + "\n"
      "\n"
      "\n"
      " " + in + " > " + out + "\n"
      " \n"
      " Done!\n"
      "\n"
      "Press any key to continue\n";
  EXPECT_EQ(result.run.out, expected);
  EXPECT_EQ(result.run.exitStatus, 0);
}

// The error boxes of a run whose output folder does not exist, one facet.
std::string box(int code, int line, const char* message) {
  return "Unhandled Error #" + std::to_string(code) + "\nLine:" + std::to_string(line) + "\n" +
         message + "\nContinue?\n";
}

TEST(ConversionRun, MissingOutputFolderGivesOneBoxPerWriteStatement) {
  TempDir dir;
  writeFile(dir.file("in.stl"), stlBytes({kTwoFacets[0]}));
  const std::string names = dir.file("in.stl") + "\n" + dir.file("missing/out.wrl") + "\n";

  std::string expected = box(76, 72, "Path not found");
  std::vector<int> lines;
  for (int line = 83; line <= 113; ++line) lines.push_back(line);
  for (int line : {126, 126, 126, 131, 132, 134, 135}) lines.push_back(line);
  for (int face = 1; face <= 3; ++face) {
    for (int line : {239, 246, 253, 260}) lines.push_back(line);
    if (face == 2) lines.insert(lines.end(), {262, 263});
  }
  for (int line : {145, 146, 147}) lines.push_back(line);
  for (int line : lines) expected += box(52, line, "Bad file name or number");

  const RunResult yes = testsupport::runBinary(names + std::string(lines.size() + 1, 'y'));
  EXPECT_EQ(yes.err, expected);
  EXPECT_NE(yes.out.find(" \n Done!\n\nPress any key to continue"), std::string::npos) << yes.out;
  EXPECT_EQ(yes.exitStatus, 1);

  const RunResult no = testsupport::runBinary(names + "n");
  EXPECT_EQ(no.err, box(76, 72, "Path not found"));
  EXPECT_EQ(no.out.find("Done!"), std::string::npos);
  EXPECT_EQ(no.out.find("Press any key"), std::string::npos);
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(ConversionRun, EndOfInputInAnErrorBoxIsNo) {
  TempDir dir;
  writeFile(dir.file("in.stl"), "");
  const RunResult r = testsupport::runBinary(dir.file("in.stl") + "\n" + dir.file("no/out.wrl") + "\n");
  EXPECT_EQ(r.err, box(76, 72, "Path not found"));
  EXPECT_EQ(r.exitStatus, 1);
}

// A mistyped input name is reported at the opening and creates nothing.
// Yes goes on as after any failed opening: the count cannot be read, and
// the output holds the world of no facets. Relative names resolve beside
// the program.
TEST(ConversionRun, MissingInputIsReportedAndNothingIsCreated) {
  struct Case {
    const char* what;
    std::string input;  // as typed; "@" stands for the temporary folder
    std::string box;
  };
  const Case cases[] = {
      {"a missing file beside the program", "mistyped.stl", box(53, 71, "File not found")},
      {"a missing file in another folder", "@/mistyped.stl", box(53, 71, "File not found")},
      {"a missing folder beside the program", "parts/mistyped.stl",
       box(76, 71, "Path not found")},
      {"a missing folder elsewhere", "@/parts/mistyped.stl", box(76, 71, "Path not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    std::filesystem::copy_file(CONVERTER_BINARY, dir.file("bin/stl-to-vrml1"));
    testsupport::RunOptions options;
    options.binary = dir.file("bin/stl-to-vrml1");
    std::string input = c.input;
    if (input[0] == '@') input.replace(0, 1, dir.path());
    const std::string names = input + "\nout.wrl\n";

    const RunResult yes = testsupport::runBinary(names + "yy", options);
    EXPECT_EQ(yes.err, c.box + box(52, 79, "Bad file name or number"));
    EXPECT_NE(yes.out.find(" \n Done!\n\nPress any key to continue"), std::string::npos) << yes.out;
    EXPECT_EQ(yes.exitStatus, 1);
    expectSameBytes(readFile(dir.file("bin/out.wrl")), goldenHeaderLines() + crlfLines(kNoFacetTail));

    std::filesystem::remove(dir.file("bin/out.wrl"));
    const RunResult no = testsupport::runBinary(names + "n", options);
    EXPECT_EQ(no.err, c.box);
    EXPECT_EQ(no.out.find("Done!"), std::string::npos);
    EXPECT_EQ(no.exitStatus, 1);

    // Nothing but the program itself.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      left.push_back(entry.path().lexically_relative(dir.path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bin", "bin/stl-to-vrml1"}));
  }
}

TEST(ConversionRun, SameFileForBothNamesIsRefusedAndTheInputKept) {
  TempDir dir;
  const std::string input = stlBytes(kTwoFacets);
  writeFile(dir.file("in.stl"), input);
  const RunResult r = testsupport::runBinary(dir.file("in.stl") + "\n" + dir.path() + "/./in.stl\nn");
  EXPECT_EQ(r.err, box(55, 72, "File already open"));
  EXPECT_EQ(readFile(dir.file("in.stl")), input);
}

TEST(ConversionRun, RelativeNamesResolveBesideTheExecutable) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("bin"));
  std::filesystem::create_directory(dir.file("elsewhere"));
  std::filesystem::copy_file(CONVERTER_BINARY, dir.file("bin/stl-to-vrml1"));
  writeFile(dir.file("bin/part.stl"), stlBytes(kTwoFacets));
  testsupport::RunOptions options;
  options.binary = dir.file("bin/stl-to-vrml1");
  options.workingDirectory = dir.file("elsewhere");
  const RunResult r = testsupport::runBinary("part.stl\npart.wrl\n", options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("bin/part.wrl")).size(), 1303u);
  EXPECT_FALSE(testsupport::fileExists(dir.file("elsewhere/part.wrl")));
}

// STL's count is unsigned: from 2^31 on it is the large count it is, never a
// negative one that would read as a valid empty mesh.
TEST(ConversionRun, CountAboveTheCounterLimit) {
  constexpr int32_t kCount = 16'777'217;
  // Without the records behind it: one Overflow box at each facet loop, and
  // after Yes the loops make no pass.
  for (const uint32_t count : {16'777'217u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    TempDir dir;
    const Conversion c = convert(dir, stlBytes(static_cast<int32_t>(count), kTwoFacets), "yy");
    EXPECT_EQ(c.run.exitStatus, 1);
    EXPECT_EQ(c.run.err, box(6, 116, "Overflow") + box(6, 138, "Overflow"));
    expectSameBytes(c.output, goldenHeaderLines() + crlfLines(kNoFacetTail));
  }
  // 2^31 records (a sparse file of zeros) back the count, yet their point
  // numbers would not fit: the same two boxes.
  {
    TempDir dir;
    writeFile(dir.file("in.stl"), stlBytes(static_cast<int32_t>(0x80000000u), {}));
    std::error_code tooLarge;
    std::filesystem::resize_file(dir.file("in.stl"), 84 + 50ull * 0x80000000u, tooLarge);
    if (!tooLarge) {
      const RunResult r =
          testsupport::runBinary(dir.file("in.stl") + "\n" + dir.file("out.wrl") + "\nyy");
      EXPECT_EQ(r.err, box(6, 116, "Overflow") + box(6, 138, "Overflow"));
      expectSameBytes(readFile(dir.file("out.wrl")), goldenHeaderLines() + crlfLines(kNoFacetTail));
    }
  }
  // With every record present (a sparse file of zeros): all are converted.
  {
    TempDir dir;
    writeFile(dir.file("in.stl"), stlBytes(kCount, {}));
    std::filesystem::resize_file(dir.file("in.stl"), 84 + 50ull * kCount);
    testsupport::RunOptions options;
    options.timeoutSeconds = 600;
    const RunResult r = testsupport::runBinary(dir.file("in.stl") + "\n/dev/null\n", options);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" Done!"), std::string::npos);
  }
}

}  // namespace
