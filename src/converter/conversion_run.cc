#include "converter/conversion_run.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/counted_loop.h"
#include "converter/face_indices.h"
#include "converter/fixed_text.h"
#include "converter/output_items.h"
#include "converter/point_line.h"
#include "converter/point_text_cache.h"
#include "host/file_table.h"
#include "host/line_input.h"
#include "host/run_control.h"
#include "host/text_screen.h"

namespace converter {
namespace {

static_assert(std::endian::native == std::endian::little,
              "values are read into variables as they lie in the file");

using host::checkStatement;
using host::errorPending;

// The module data: every number 0, every string empty, until set.
std::string stlFileName;
std::string wrlFileName;
FixedText<80> headingLine;
// Unsigned, as STL's count is: a count of 2^31 or more is the large count it
// is, never a negative one that would pass for a valid empty mesh.
uint32_t facetCount = 0;
double readPosition = 0;
float facetValues[13] = {};  // elements 1 to 12: one facet's values
float readValue = 0;
float vertexX = 0, vertexY = 0, vertexZ = 0;
float facetCounter = 0;
float valueCounter = 0;
float vertexCounter = 0;
int32_t indexBase = 0;

// The largest count the single-precision facet counter can count to.
constexpr uint32_t kCountedLimit = 16'777'216;
// The largest count whose point numbers fit the signed 32-bit vertex numbers.
constexpr uint32_t kWideLimit = 715'827'882;

constexpr int32_t kDeclarationLines[] = {7,  8,  9,  10, 12, 13, 15, 16, 18, 19, 20, 21, 22, 23,
                                         25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                         40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50};

host::TextScreen& screen() { return host::textScreen(); }

// The print of one text: the fit check, the text, the line break.
void print(std::string_view text) {
  screen().wrapIfNoRoom(text);
  screen().printToScreen(text, false);
  screen().printToScreen("", true);
}

void emptyPrint() { screen().printToScreen("", true); }

// The input of one string variable; a stop request while it is typed stops
// the program before the statement's check.
void input(std::string& variable) {
  screen().printToScreen("? ", false);
  host::inputLine(variable, true);
  if (host::stopRequested()) host::stopProgramThread();
}

// The echo line: four pieces, each with its own fit check, then the break.
void printEcho() {
  for (std::string_view piece : {std::string_view(" "), std::string_view(stlFileName),
                                 std::string_view(" > "), std::string_view(wrlFileName)}) {
    if (errorPending()) return;
    screen().wrapIfNoRoom(piece);
    screen().printToScreen(piece, false);
  }
  if (!errorPending()) screen().printToScreen("", true);
}

void readInto(void* variable) {
  host::fileTable().getFromFile(kInputFile, host::roundToInt64(readPosition),
                                host::describeBytes(variable, 4), true);
}

bool writeLine(std::string_view text) { return writeText(text, true); }

// The number items of the point lines, made ahead on worker threads while
// the facets are read.
PointTextCache pointTexts;

// One statement of five items: the indent, three number items and `end`.
// Appended whole when the buffer has room, so that nothing can fail in
// between; item by item otherwise.
void writePointLine(float x, float y, float z, char end) {
  char line[kPointLineCapacity];
  std::memcpy(line, kPointIndent.data(), kPointIndent.size());
  std::size_t length = kPointIndent.size();
  length += pointTexts.nextItems(x, y, z, line + length);
  line[length++] = end;
  if (writeItemsIfRoom({line, length}, true)) return;
  writeText(kPointIndent) && writeSingle(x) && writeSingle(y) && writeSingle(z) &&
      writeText({&end, 1}, true);
}

// The subscripts of facetValues are always 1 to 12.
float& facetValue(float subscript) { return facetValues[host::roundToInt64(subscript)]; }

// One facet: its twelve values read one by one, then its three point lines.
void convertFacet() {
  for (CountedLoop values(12); values.pass(valueCounter); values.next(valueCounter)) {
    checkStatement(117);
    readInto(&readValue);                                  checkStatement(118);
    readPosition = readPosition + 4;                       checkStatement(119);
    facetValue(valueCounter) = readValue;                  checkStatement(120);
  }                                                        // 121
  for (CountedLoop vertices(3); vertices.pass(vertexCounter); vertices.next(vertexCounter)) {
    checkStatement(122);
    vertexX = facetValue(3 * vertexCounter + 1);           checkStatement(123);
    vertexY = facetValue(3 * vertexCounter + 2);           checkStatement(124);
    vertexZ = facetValue(3 * vertexCounter + 3);           checkStatement(125);
    writePointLine(vertexX, vertexY, vertexZ, ',');        checkStatement(126);
  }                                                        // 127
  readPosition = readPosition + 2;                         checkStatement(128);
}

void writeFace() {
  indexBase = indexBase + 3;                               checkStatement(139);
  writeFaceIndices(indexBase, indexBase + 1, indexBase + 2); checkStatement(140);
}

// How the facet and face loops meet the count. Above what the
// single-precision counter can count, a count that the file backs with
// every record (and whose point numbers fit) is counted with a wide
// counter; any other such count is an overflow, and the loop makes no pass.
enum class CountMode { kCounted, kWide, kOverflow };

CountMode countModeFor(uint32_t count) {
  if (count <= kCountedLimit) return CountMode::kCounted;
  const int64_t length = host::fileTable().fileLength(kInputFile);
  const int64_t needed = 84 + 50 * static_cast<int64_t>(count);
  if (count <= kWideLimit && length >= needed) return CountMode::kWide;
  return CountMode::kOverflow;
}

template <typename Body>
void facetLoop(CountMode mode, int32_t loopLine, Body body) {
  switch (mode) {
    case CountMode::kCounted:
      for (CountedLoop facets(facetCount); facets.pass(facetCounter); facets.next(facetCounter)) {
        checkStatement(loopLine);
        body();
      }
      break;
    case CountMode::kWide:
      for (int64_t f = 1; f <= facetCount; ++f) {
        facetCounter = static_cast<float>(f);
        checkStatement(loopLine);
        body();
      }
      break;
    case CountMode::kOverflow:
      host::raiseError(host::ErrorCode::kOverflow);
      checkStatement(loopLine);
      break;
  }
}

}  // namespace

void setHeadingLine() {
  headingLine = "# Software by Wendlow " + std::string(kContactAddress) + "     : STL to VRML 1.0 ";
}

void convertMesh() {
  facetCount = 0;                                           checkStatement(76);
  readPosition = 81;                                        checkStatement(77);
  readInto(&facetCount);                                    checkStatement(79);
  readPosition = readPosition + 4;                          checkStatement(80);

  writeLine("#VRML V1.0 ascii");                            checkStatement(83);
  writeLine(headingLine.view());                            checkStatement(84);
  writeLine("Separator {");                                 checkStatement(85);
  writeLine("                MaterialBinding {");           checkStatement(86);
  writeLine("                    value OVERALL");           checkStatement(87);
  writeLine("                 }");                          checkStatement(88);
  writeLine("                Material {");                  checkStatement(89);
  writeLine("                    ambientColor [ ");         checkStatement(90);
  writeLine("                         0.5 0.5 0.5,");       checkStatement(91);
  writeLine("                    ] ");                      checkStatement(92);
  writeLine("                    diffuseColor [ ");         checkStatement(93);
  writeLine("                         0.0 0.0 0.3,");       checkStatement(94);
  writeLine("                    ] ");                      checkStatement(95);
  writeLine("                    specularColor [ ");        checkStatement(96);
  writeLine("                         0.0 0.9 0.9,");       checkStatement(97);
  writeLine("                    ] ");                      checkStatement(98);
  writeLine("                    emissiveColor [ ");        checkStatement(99);
  writeLine("                         0.000 0.000 0.000,"); checkStatement(100);
  writeLine("                    ] ");                      checkStatement(101);
  writeLine("                    shininess [ ");            checkStatement(102);
  writeLine("                         0.000,");             checkStatement(103);
  writeLine("                    ] ");                      checkStatement(104);
  writeLine("                    transparency [ ");         checkStatement(105);
  writeLine("                         0.000,");             checkStatement(106);
  writeLine("                    ] ");                      checkStatement(107);
  writeLine("                 }");                          checkStatement(108);
  writeLine("  ShapeHints {");                              checkStatement(109);
  writeLine("       creaseAngle 0.7 ");                     checkStatement(110);
  writeLine("  }");                                         checkStatement(111);
  writeLine("  Coordinate3 {");                             checkStatement(112);
  writeText("       point    [");                           checkStatement(113);

  const CountMode countMode = countModeFor(facetCount);
  if (countMode != CountMode::kOverflow) {
    pointTexts.start(host::fileTable().duplicateForReading(kInputFile), facetCount);
  }
  facetLoop(countMode, 116, convertFacet);                  // 116 to 129
  host::fileTable().closeFile(kInputFile, true);
  pointTexts.stop();                                        checkStatement(130);

  writePointLine(0.0f, 0.0f, 0.0f, ']');                    checkStatement(131);
  writeLine("  }");                                         checkStatement(132);
  writeLine("  IndexedFaceSet {");                          checkStatement(134);
  writeText("       coordIndex [");                         checkStatement(135);
  valuesOnLine = 0;                                         checkStatement(136);
  indexBase = -2;                                           checkStatement(137);
  facetLoop(countMode, 138, writeFace);                     // 138 to 141
  writeFaceIndices(indexBase, indexBase + 1, indexBase + 2); checkStatement(142);
  writeFaceIndices(indexBase, indexBase + 1, indexBase + 2); checkStatement(143);
  writeLine("]");                                           checkStatement(145);
  writeLine("  }");                                         checkStatement(146);
  writeLine("}");                                           checkStatement(147);
  host::fileTable().closeFile(kOutputFile, true);           checkStatement(151);
}

void runConverter() {
  host::installArithmeticFaultHandler();
  for (int32_t line : kDeclarationLines) checkStatement(line);

  setHeadingLine();                                         checkStatement(52);
  print(" ");                                               checkStatement(53);
  print("Software by Wendlow " + std::string(kContactAddress)); checkStatement(54);
  print("Input files and output files must be 8 character prefix and "); checkStatement(55);
  print("3 character suffix (DOS standard). ");             checkStatement(56);
  print(" Beta software use at your own risk.");            checkStatement(57);
  print(" ");                                               checkStatement(58);
  print(" STL to Virtual Reality Modeling Language (WRL) 1.0 Utility"); checkStatement(59);
  print(" ");                                               checkStatement(60);
  emptyPrint();                                             checkStatement(63);
  print(" ENTER STL (.STL) file: ");                        checkStatement(64);
  input(stlFileName);                                       checkStatement(65);
  print(" ENTER Virtual Reality Modeling Language (.WRL) file (output): "); checkStatement(66);
  input(wrlFileName);                                       checkStatement(67);
  emptyPrint();                                             checkStatement(68);
  emptyPrint();                                             checkStatement(69);

  host::fileTable().openFile(stlFileName, host::FileMode::kBinary, host::FileAccess::kNone,
                             host::LockClause::kNone, kInputFile); checkStatement(71);
  host::fileTable().openFile(wrlFileName, host::FileMode::kOutput, host::FileAccess::kWrite,
                             host::LockClause::kNone, kOutputFile); checkStatement(72);
  printEcho();                                              checkStatement(74);

  convertMesh();                                            // 76 to 151

  print(" ");                                               checkStatement(152);
  print(" Done!");                                          checkStatement(153);
  host::endProgram();                                       // 155
}

}  // namespace converter
