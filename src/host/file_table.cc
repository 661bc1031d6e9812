#include "host/file_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "host/run_control.h"
#include "host/text_encoding.h"

namespace host {
namespace {

// Longest run of spaces one item can end with: the number's space, the zone
// item's space and up to 13 more to the next zone.
constexpr char kSpaces[] = "                ";
constexpr int64_t kZoneWidth = 14;

// What a failed system call means to the user. `onOpen` is the code of a
// failed open (the last attempt's reason decides); `onTransfer` the code of a
// failed read or write. Reasons missing from the table give the last row.
struct Reason {
  int error;
  ErrorCode onOpen;
  ErrorCode onTransfer;
};
constexpr Reason kReasons[] = {
    {ENOENT, ErrorCode::kPathNotFound, ErrorCode::kPathFileAccessError},
    {ENOTDIR, ErrorCode::kPathNotFound, ErrorCode::kPathFileAccessError},
    {EACCES, ErrorCode::kPermissionDenied, ErrorCode::kPermissionDenied},
    {EPERM, ErrorCode::kPermissionDenied, ErrorCode::kPermissionDenied},
    {EROFS, ErrorCode::kPermissionDenied, ErrorCode::kPathFileAccessError},
    {ETXTBSY, ErrorCode::kPermissionDenied, ErrorCode::kPathFileAccessError},
    {EISDIR, ErrorCode::kPermissionDenied, ErrorCode::kPathFileAccessError},
    // EAGAIN is EWOULDBLOCK: a lock held elsewhere.
    {EAGAIN, ErrorCode::kPermissionDenied, ErrorCode::kPathFileAccessError},
    {ENOLCK, ErrorCode::kPermissionDenied, ErrorCode::kPathFileAccessError},
    {ENXIO, ErrorCode::kDeviceUnavailable, ErrorCode::kPathFileAccessError},
    {ENODEV, ErrorCode::kDeviceUnavailable, ErrorCode::kPathFileAccessError},
    {0, ErrorCode::kFileNotFound, ErrorCode::kPathFileAccessError},
};

const Reason& reasonOf(int error) {
  const Reason* r = kReasons;
  while (r->error != 0 && r->error != error) ++r;
  return *r;
}

ErrorCode openCode(int error) { return reasonOf(error).onOpen; }
ErrorCode transferCode(int error) { return reasonOf(error).onTransfer; }

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  bool regular = false;
};

// Opens `path` and reads its identity; returns the handle, or -errno. The
// open never waits: a FIFO without a partner would hold the program where no
// signal can end it, so it opens at once or fails (ENXIO). Transfers wait as
// usual. A folder is refused (EISDIR) in every mode: the system would open
// one for reading, and every read of it would then fail.
int openIdentified(const char* path, int flags, FileIdentity& identity) {
  const int handle = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (handle < 0) return -errno;
  struct stat status {};
  const int statusFlags = ::fcntl(handle, F_GETFL);
  if (statusFlags < 0 || ::fcntl(handle, F_SETFL, statusFlags & ~O_NONBLOCK) != 0 ||
      ::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(handle);
    return -error;
  }
  identity = {status.st_dev, status.st_ino, static_cast<int64_t>(status.st_size),
              S_ISREG(status.st_mode)};
  return handle;
}

// An input that is not there: the file itself is missing when its folder
// exists, or else a folder on its way is. `path` is only borrowed.
ErrorCode missingInputCode(std::string& path) {
  const size_t slash = path.rfind('/');
  if (path.empty() || slash + 1 == path.size()) return ErrorCode::kPathNotFound;
  if (slash == std::string::npos || slash == 0) return ErrorCode::kFileNotFound;
  path[slash] = '\0';
  struct stat status {};
  const bool folder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  path[slash] = '/';
  return folder ? ErrorCode::kFileNotFound : ErrorCode::kPathNotFound;
}

// The system lock of a regular file, which keeps other runs from emptying a
// file that this run reads or writes (not the open statement's lock clause,
// which asks for nothing). Any number of runs read one input, each with a
// shared lock; an output is this run's alone from before it is emptied.
// Returns 0, or the errno that refuses the file. Only a lock held elsewhere
// refuses it; where the file system takes no locks the run goes on without
// one. The lock ends when the handle is closed.
int lockAgainstOtherRuns(int handle, FileMode mode) {
  if (::flock(handle, (mode == FileMode::kOutput ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// True when the regular file `identity` is where standard output or error
// goes: emptying it as an output would lose what the transcript or the error
// boxes wrote there, and the two would then overwrite each other.
bool isTranscript(const FileIdentity& identity) {
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status {};
    if (::fstat(standard, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_dev == identity.device && status.st_ino == identity.inode) {
      return true;
    }
  }
  return false;
}

// Reads up to `count` bytes at `start`, stopping early only at the end of
// the file. Returns 0, or the errno of the failed call; `moveRefused` tells
// which call failed.
int readAt(int handle, int64_t start, char* dest, int64_t count, int64_t& got,
           bool& moveRefused) {
  got = 0;
  moveRefused = false;
  if (::lseek(handle, static_cast<off_t>(start), SEEK_SET) < 0) {
    moveRefused = true;
    return errno;
  }
  while (got < count) {
    const ssize_t n = ::read(handle, dest + got, static_cast<size_t>(count - got));
    if (n > 0) {
      got += n;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR || stopRequested()) {
      // A read that waits (a device) gives way to a stop request.
      return errno;
    }
  }
  return 0;
}

// Copies `count` bytes to `dest`, which has room for them, and tells whether
// every one of them is a space or a printable ASCII character, so that each
// moves the column by one. False only means "look closer": the caller then
// writes the item the general way, over these same bytes. Eight (or four)
// bytes at a time, the last ones overlapping.
bool copyPrintable(char* dest, const char* source, int64_t count) {
  // Nonzero when some byte of a word is below 0x20 or from 0x80 up (a borrow
  // may flag a byte above such a one too, which only costs the closer look).
  auto controls = [](auto bytes) {
    using Word = decltype(bytes);
    constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xff;  // 0x0101...
    return ((bytes - kOnes * 0x20) | bytes) & (kOnes * 0x80);
  };
  if (count >= 8) {
    uint64_t seen = 0;
    for (int64_t i = 0; i + 8 < count; i += 8) {
      uint64_t bytes;
      std::memcpy(&bytes, source + i, 8);
      seen |= controls(bytes);
      std::memcpy(dest + i, &bytes, 8);
    }
    uint64_t last;
    std::memcpy(&last, source + count - 8, 8);
    std::memcpy(dest + count - 8, &last, 8);
    if ((seen | controls(last)) == 0) return true;
  } else if (count >= 4) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, source, 4);
    std::memcpy(&last, source + count - 4, 4);
    std::memcpy(dest, &first, 4);
    std::memcpy(dest + count - 4, &last, 4);
    if ((controls(first) | controls(last)) == 0) return true;
  } else {
    bool printable = true;
    for (int64_t i = 0; i < count; ++i) {
      dest[i] = source[i];
      printable &= static_cast<unsigned char>(source[i]) >= 0x20;
    }
    if (printable) return true;
  }
  return false;
}

// When an output's bytes reach the system.
enum class HandOver {
  // The first write statement's bytes go at that statement's end, so an
  // output that takes nothing is reported at its first write.
  kFirstStatement,
  // When the buffer fills, at a flush, at the closing.
  kBuffered,
  // After a failed hand-over: each item at once, so that every write
  // statement that fails reports its own failure.
  kEachItem,
};

}  // namespace

struct FileTable::Entry {
  OpenFileRecord record;
  bool linked = false;
  FileIdentity identity;
  std::unique_ptr<char[]> block;
  // Output: `block` holds bytes [0, filled), of which those from `flushed`
  // on are not yet handed to the system; the record's offset counts them.
  // Byte i of `block` always falls on the file's offset i modulo
  // kBlockSize, so each full buffer starts on a 64 KiB boundary of the file:
  // the system takes such writes in whole pages, which costs it a fraction
  // of what writes astride its pages do, even after the first statement's
  // early hand-over or a flush before a box.
  int64_t filled = 0;
  int64_t flushed = 0;
  HandOver handOver = HandOver::kBuffered;
  // How much of `block` the fast way of printToFile may fill: none unless
  // the output is buffered, so every item of any other takes print().
  int64_t room = kBlockSize;
  // Binary: `block` holds the file's bytes [blockStart, blockStart +
  // blockLength) as one read-ahead found them.
  int64_t blockStart = 0;
  int64_t blockLength = 0;

  void handOverAt(HandOver when) {
    handOver = when;
    room = when == HandOver::kBuffered ? kBlockSize : 0;
  }

  // Hands the buffered bytes to the system. On a failure the bytes the system
  // took stay in the file, the rest is dropped, the code is raised, and from
  // then on each item goes to the system at once.
  bool flush() {
    while (flushed < filled) {
      const ssize_t n = ::write(record.handle, block.get() + flushed,
                                static_cast<size_t>(filled - flushed));
      if (n > 0) {
        flushed += n;
        continue;
      }
      // A write that waits (a FIFO whose reader stalls) gives way to a stop
      // request, which interrupts it; the process then ends without waiting
      // for these bytes.
      if (n < 0 && errno == EINTR && !stopRequested()) continue;
      const ErrorCode code = n < 0 ? transferCode(errno) : ErrorCode::kPathFileAccessError;
      handOverAt(HandOver::kEachItem);
      // Its code would be dropped behind the pending one, so the bytes stay
      // for the next hand-over, which reports its own failure; after a stop
      // there is none, and a write that waits would hold the end.
      if (errorPending() && !stopRequested()) return false;
      // The dropped bytes are the buffer's last ones, so the offset and the
      // buffer still fall on each other.
      record.offset -= filled - flushed;
      filled = flushed;
      raiseError(code);
      return false;
    }
    if (filled == kBlockSize) filled = flushed = 0;
    return true;
  }

  bool append(const char* data, int64_t count) {
    while (count > 0) {
      if (filled == kBlockSize && !flush()) return false;
      const int64_t part = std::min(count, kBlockSize - filled);
      std::memcpy(block.get() + filled, data, static_cast<size_t>(part));
      filled += part;
      record.offset += part;
      data += part;
      count -= part;
    }
    return true;
  }

  bool blockHolds(int64_t start, int64_t count) const {
    return start >= blockStart && start - blockStart <= blockLength &&
           count <= blockLength - (start - blockStart);
  }

  // Any read that the conversion's own fast way does not serve.
  [[gnu::noinline]] void read(int64_t start, char* dest, int64_t count) {
    // Reads longer than a block go straight to the target; any other read the
    // block cannot serve refills it from `start`. Either way the system sees one
    // move and reads up to the end of the file, as a read per value would.
    const bool direct = count > kBlockSize;
    int64_t delivered = 0;
    if (direct || !blockHolds(start, count)) {
      int64_t got = 0;
      bool moveRefused = false;
      const int error = readAt(record.handle, start, direct ? dest : block.get(),
                               direct ? count : kBlockSize, got, moveRefused);
      if (error != 0) {
        blockLength = 0;
        if (moveRefused) return raiseError(ErrorCode::kBadFileMode);
        record.offset = start;
        return raiseError(transferCode(error));
      }
      if (direct) {
        delivered = got;
      } else {
        blockStart = start;
        blockLength = got;
      }
    }
    if (!direct) {
      const int64_t inBlock = start - blockStart;
      delivered = std::min(count, blockLength - inBlock);
      if (delivered > 0) std::memcpy(dest, block.get() + inBlock, static_cast<size_t>(delivered));
    }
    if (delivered < count) std::memset(dest + delivered, 0, static_cast<size_t>(count - delivered));
    record.offset = start + delivered;
    record.endOfFile = delivered < count;
  }

  // Any item that the fast way does not take: byte by byte for the column,
  // the spaces of a zone item, and a flush wherever the buffer fills.
  [[gnu::noinline]] void print(std::string_view text, bool numberItem, bool zoneItem,
                               bool lineBreak) {
    if (handOver == HandOver::kFirstStatement) {
      // The check after this statement then hands its bytes over.
      handOverAt(HandOver::kBuffered);
      requestStatementCheck();
    }
    if (!append(text.data(), static_cast<int64_t>(text.size()))) return;
    for (const char c : text) {
      if (c == '\r') {
        record.column = 1;
      } else if (c != '\n') {
        ++record.column;
      }
    }
    int64_t spaces = 0;
    if (numberItem) ++spaces;
    if (zoneItem) {
      ++spaces;
      const int64_t past = (record.column + spaces - 1) % kZoneWidth;
      if (past != 0) spaces += kZoneWidth - past;
    }
    record.column += spaces;
    if (spaces != 0 && !append(kSpaces, spaces)) return;
    if (lineBreak) {
      if (!append("\r\n", 2)) return;
      record.column = 1;
    }
    if (handOver == HandOver::kEachItem) flush();
  }

  void release() {
    ::close(record.handle);  // its answer changes nothing for the user
    linked = false;
    record = OpenFileRecord{};
    filled = 0;
    flushed = 0;
    handOverAt(HandOver::kBuffered);
    blockStart = 0;
    blockLength = 0;
  }
};

// Normally every file is closed before the process ends; this only makes
// sure that the output keeps its bytes if a way out forgot to.
FileTable::~FileTable() {
  for (auto& e : entries_) {
    if (e == nullptr || !e->linked) continue;
    if (e->record.mode == FileMode::kOutput) e->flush();
    ::close(e->record.handle);
  }
}

FileTable::Entry* FileTable::entry(int32_t fileNumber) const {
  if (fileNumber < 1 || static_cast<size_t>(fileNumber) >= entries_.size()) return nullptr;
  Entry* e = entries_[static_cast<size_t>(fileNumber)].get();
  return e != nullptr && e->linked ? e : nullptr;
}

const OpenFileRecord* FileTable::record(int32_t fileNumber) const {
  const Entry* e = entry(fileNumber);
  return e != nullptr ? &e->record : nullptr;
}

// The lock clause asks other openers for nothing and is not looked at; the
// system lock that keeps other runs off this file is taken below.
void FileTable::openFile(std::string_view name, FileMode mode, FileAccess access,
                         LockClause /*lockClause*/, int32_t fileNumber) {
  if (errorPending()) return;
  if (fileNumber < 1) return raiseError(ErrorCode::kBadFileNameOrNumber);
  if (entry(fileNumber) != nullptr) return raiseError(ErrorCode::kFileAlreadyOpen);

  // The name goes to the system as the UTF-8 of the glyphs that the screen
  // shows for it; "/" is already this system's separator.
  std::string path;
  Entry* e = nullptr;
  try {
    path = glyphsToUtf8(name);
    const auto index = static_cast<size_t>(fileNumber);
    if (index >= entries_.size()) entries_.resize(index + 1);
    if (entries_[index] == nullptr) entries_[index] = std::make_unique<Entry>();
    e = entries_[index].get();
    if (e->block == nullptr) e->block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  } catch (const std::bad_alloc&) {
    return raiseError(ErrorCode::kOutOfMemoryOther);
  }

  FileIdentity identity;
  int handle = -1;
  bool readable = false;
  bool writable = false;
  if (mode == FileMode::kBinary) {
    struct Attempt {
      int flags;
      bool readable;
      bool writable;
    };
    // Without an access clause a file that refuses one kind of access still
    // opens for the other; only the last attempt's reason is reported.
    static constexpr Attempt kFallBacks[] = {
        {O_RDWR, true, true}, {O_RDONLY, true, false}, {O_WRONLY, false, true}};
    static constexpr Attempt kWriteOnly[] = {{O_WRONLY, false, true}};
    const std::span<const Attempt> attempts =
        access == FileAccess::kWrite ? std::span<const Attempt>(kWriteOnly)
                                     : std::span<const Attempt>(kFallBacks);
    // A binary open creates nothing: a mistyped input name is reported, not
    // made into an empty file.
    for (const Attempt& attempt : attempts) {
      handle = openIdentified(path.c_str(), attempt.flags, identity);
      readable = attempt.readable;
      writable = attempt.writable;
      if (handle >= 0) break;
    }
    if (handle == -ENOENT) return raiseError(missingInputCode(path));
    if (handle < 0) return raiseError(openCode(-handle));
    // Only a regular file can be emptied under a reader, or needs a lock.
    if (identity.regular) {
      if (const int error = lockAgainstOtherRuns(handle, mode); error != 0) {
        ::close(handle);
        return raiseError(openCode(error));
      }
    }
  } else {
    // Opened without emptying it: it is emptied only once it is this run's.
    handle = openIdentified(path.c_str(), O_WRONLY | O_CREAT, identity);
    if (handle < 0) return raiseError(openCode(-handle));
    // Emptying a file that is open here under any spelling of its name, as
    // an input or as the transcript's standard output or error, would
    // destroy what is being read from it or written to it.
    bool openHere = identity.regular && isTranscript(identity);
    for (const auto& other : entries_) {
      openHere |= other != nullptr && other->linked && sameFile(other->identity, identity);
    }
    if (openHere) {
      ::close(handle);
      return raiseError(ErrorCode::kFileAlreadyOpen);
    }
    // Only a regular file holds data to empty, or needs a lock: two runs may
    // well write one device or FIFO.
    if (identity.regular) {
      int error = lockAgainstOtherRuns(handle, mode);
      if (error == 0 && identity.size != 0 && ::ftruncate(handle, 0) != 0) error = errno;
      if (error != 0) {
        ::close(handle);
        return raiseError(openCode(error));
      }
    }
    writable = true;
  }

  e->linked = true;
  e->identity = identity;
  e->record = OpenFileRecord{};
  e->record.fileNumber = fileNumber;
  e->record.mode = mode;
  e->record.readable = readable;
  e->record.writable = writable;
  e->record.handle = handle;
  e->handOverAt(mode == FileMode::kOutput ? HandOver::kFirstStatement : HandOver::kBuffered);
}

// The check that every transfer makes first: while an error is pending
// nothing happens; a number not open raises 52, a file of the other mode 54,
// one opened without the access that the transfer needs 75. Null in each of
// these cases.
[[gnu::always_inline]] inline FileTable::Entry* FileTable::transferEntry(
    int32_t fileNumber, FileMode mode, bool OpenFileRecord::*access) {
  if (errorPending()) return nullptr;
  Entry* e = entry(fileNumber);
  ErrorCode refusal = ErrorCode::kBadFileNameOrNumber;
  if (e != nullptr) {
    if (e->record.mode != mode) {
      refusal = ErrorCode::kBadFileMode;
    } else if (!(e->record.*access)) {
      refusal = ErrorCode::kPathFileAccessError;
    } else {
      return e;
    }
  }
  raiseError(refusal);
  return nullptr;
}

void FileTable::readAnyWay(int32_t fileNumber, int64_t position, ByteBlock target,
                           bool positionGiven) {
  window_ = {};
  Entry* e = transferEntry(fileNumber, FileMode::kBinary, &OpenFileRecord::readable);
  if (e == nullptr) return;
  OpenFileRecord& r = e->record;
  int64_t start = r.offset;
  if (positionGiven) {
    if (position < 1) return raiseError(ErrorCode::kBadRecordNumber);
    start = position - 1;
  }
  const int64_t count = target.byteCount > 0 ? target.byteCount : 0;
  e->read(start, static_cast<char*>(target.address), count);
  if (e->blockLength >= 4) {
    window_ = {fileNumber, e->block.get(), e->blockStart, e->blockStart + e->blockLength - 4, &r};
  }
}

void FileTable::printToFile(int32_t fileNumber, std::string_view text, bool numberItem,
                            bool zoneItem, bool lineBreak) {
  Entry* e = transferEntry(fileNumber, FileMode::kOutput, &OpenFileRecord::writable);
  if (e == nullptr) return;
  OpenFileRecord& r = e->record;

  // Nearly every item is a short text without control characters that fits
  // the buffer whole: it is copied in one go and moves the column by its
  // length. Anything else takes the general way (Entry::print), which
  // writes the same bytes at the same moments.
  const auto size = static_cast<int64_t>(text.size());
  if (!zoneItem && size <= e->room - e->filled - 3) {
    char* const start = e->block.get() + e->filled;
    if (copyPrintable(start, text.data(), size)) {
      char* end = start + size;
      r.column += size;
      if (numberItem) {
        *end++ = ' ';
        ++r.column;
      }
      if (lineBreak) {
        *end++ = '\r';
        *end++ = '\n';
        r.column = 1;
      }
      e->filled += end - start;
      r.offset += end - start;
      return;
    }
  }

  e->print(text, numberItem, zoneItem, lineBreak);
  if (e->handOver != HandOver::kBuffered && output_.record == &r) output_ = {};
}

bool FileTable::appendAnyWay(int32_t fileNumber, std::string_view bytes, bool lineBreak) {
  if (errorPending()) return false;
  Entry* e = entry(fileNumber);
  if (e == nullptr || e->record.mode != FileMode::kOutput || !e->record.writable ||
      e->handOver != HandOver::kBuffered) {
    return false;
  }
  output_ = {fileNumber, e->block.get(), &e->filled, &e->record};
  const int64_t total = static_cast<int64_t>(bytes.size()) + (lineBreak ? 2 : 0);
  if (total > kBlockSize - e->filled) return false;
  return appendIfRoom(fileNumber, bytes, lineBreak);  // now through the window
}

void FileTable::closeFile(int32_t fileNumber, bool oneFile) {
  if (errorPending()) return;
  window_ = {};
  output_ = {};
  // A failed flush raises its code, and the file is closed all the same; the
  // other files of a closing of all are still flushed and closed.
  auto close = [](Entry& e) {
    if (e.record.mode == FileMode::kOutput) e.flush();
    e.release();
  };
  if (oneFile) {
    if (Entry* e = entry(fileNumber)) close(*e);
    return;
  }
  for (auto& e : entries_) {
    if (e != nullptr && e->linked) close(*e);
  }
}

// This runs even while an error is pending: after No in the error box the
// files are never closed, yet the output must hold every item written. A
// failure then raises nothing, since the pending error is the one reported.
void FileTable::flushAll() {
  for (auto& e : entries_) {
    if (e == nullptr || !e->linked || e->flushed == e->filled) continue;
    if (!e->flush() && output_.record == &e->record) output_ = {};
  }
}

int FileTable::duplicateForReading(int32_t fileNumber) const {
  const Entry* e = entry(fileNumber);
  if (e == nullptr || e->record.mode != FileMode::kBinary || !e->record.readable) return -1;
  return ::fcntl(e->record.handle, F_DUPFD_CLOEXEC, 0);
}

int64_t FileTable::fileLength(int32_t fileNumber) const {
  const Entry* e = entry(fileNumber);
  if (e == nullptr) return -1;
  struct stat status {};
  if (::fstat(e->record.handle, &status) != 0) return -1;
  // Buffered output counts: it is in the file as far as the program can tell.
  const auto length = static_cast<int64_t>(status.st_size);
  return e->record.mode == FileMode::kOutput ? std::max(length, e->record.offset) : length;
}

constinit FileTable processFileTable;

// Rounds as the processor's conversion in its default mode does: ties to
// even, and the "integer indefinite" (the lowest value) for NaN and for
// values out of range.
int64_t roundPartToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  double whole = std::floor(value);
  const double fraction = value - whole;  // exact
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (!(whole >= -kLimit && whole < kLimit)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(whole);
}

}  // namespace host
